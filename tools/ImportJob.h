// The import job of duvkel-index: the sample shapes go into a shape repository folder, the exported sample
// session is imported into a fresh product document, and the product tree built is printed.
#ifndef DUVKEL_TOOL_IMPORT_JOB_H
#define DUVKEL_TOOL_IMPORT_JOB_H

#include <DUVKelXMLExportUtils.h>

#include <string>

namespace duvtool {

// Makes iRepositoryDir the shape repository folder of the process and stores every sample shape there (the
// shape files of iSamplesDir/shapes under their repository identifiers). Raises JobError naming a shape that
// cannot be read or stored.
void FillShapeRepository(const std::string& iSamplesDir, const std::string& iRepositoryDir);

// The products an import built, and the component each came from (in step).
struct ImportedSession {
  DUVDocument_var document;
  DUVListValDUVBaseUnknown_var products;
  DUVListValDUVUnicodeString componentIds;
};

// Imports the exchange document at iPath into a new product document and prints the result and the product
// tree it built. Each product gets its component identifier as PDM identifier, so that later results (clash
// reports) name the components. Raises JobError when the document cannot be imported at all; a shape that
// the repository cannot deliver is printed as missing and fails the job after the tree has been printed.
ImportedSession ImportSampleSession(const std::string& iPath);

}  // namespace duvtool

#endif
