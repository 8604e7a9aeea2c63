// The sample session of duvkel sample: a small pump assembly built on the product platform from the shape files of
// the samples directory, exported as an exchange document, and its shapes stored in a shape repository folder.
#ifndef DUVKEL_TOOL_SAMPLE_SESSION_H
#define DUVKEL_TOOL_SAMPLE_SESSION_H

#include <DUVKelXMLExportUtils.h>

#include <string>
#include <vector>

namespace duvtool {

// One shape of a sample product: representation name (the exchange document's "ShapeType"), repository
// identifier ("ShapeId") and file under the samples directory.
struct SampleShape {
  const char* type;
  const char* id;
  const char* file;
};

// The shapes of the sample session, each once.
std::vector<SampleShape> SampleShapes();

// A new product document holding the sample session: its products under the root product, with aliases, PDM
// identifiers, stable session identifiers, types, knowledge attributes, positions and the shape files of
// iSamplesDir/shapes attached. Raises JobError naming a shape file that cannot be read.
DUVDocument_var BuildSampleSession(const std::string& iSamplesDir);

// Exports the products under the root of iDocument as a flat exchange document at iPath, each with its shape
// table naming the repository identifiers (so that the document can be imported again). Raises JobError.
void ExportSampleSession(const DUVDocument_var& iDocument, const std::string& iPath);

// Creates the output directory (and its parents) when missing. Raises JobError naming it.
void RequireOutputDirectory(const std::string& iDir);

// Stores every sample shape (the shape files of iSamplesDir/shapes under their repository identifiers) in the folder
// iRepositoryDir, made when missing. Raises JobError naming a shape that cannot be read or stored.
void FillShapeRepository(const std::string& iSamplesDir, const std::string& iRepositoryDir);

}  // namespace duvtool

#endif
