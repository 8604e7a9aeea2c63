// The import of an exchange document into a new product document, as duvkel's import, clash and export commands
// make it: shapes from the folder the user names (by identifier as ID.wvt or as a mesh file ID.stl, ID.obj, ...),
// what could not be built as the import reports it, and the products built.
#ifndef DUVKEL_TOOL_SESSION_H
#define DUVKEL_TOOL_SESSION_H

#include "Documents.h"

#include <DUVKelXMLExportUtils.h>

#include <string>
#include <vector>

namespace duvtool {

class Progress;

// Makes iDir the shape repository folder of the process, shapes found by identifier as ID.wvt or as a mesh file
// (DUVKelWvtRepository::SetMeshFileLookup). JobError when iDir is not a directory.
void UseShapesFolder(const std::string& iDir);

// The products an import built, and the component each came from (in step).
struct ImportedSession {
  DUVDocument_var document;
  DUVListValDUVBaseUnknown_var products;
  DUVListValDUVUnicodeString componentIds;
  // What could not be built, one line each as the import traces it (without its "ERROR: import: ").
  std::vector<std::string> problems;
};

// Imports the flat exchange document into a new product document. Each product gets its component identifier as
// PDM identifier, so that clash results name the components. JobError when the document is not a flat exchange
// document, or when components are there and none could be built.
ImportedSession ImportSession(Document& ioDocument, Progress& ioProgress);

struct ImportedShape {
  std::string name;     // the representation's name (the document's "ShapeType")
  std::string shapeId;  // the identifier it was fetched by
  std::string file;     // the file it came from in the shapes folder
};

struct ImportedParameter {
  std::string name, type, value;
};

// What the platform holds of one imported product.
struct ImportedProduct {
  std::string alias, productId, componentId, type;
  bool placed = false;
  double position[12] = {};
  std::vector<ImportedShape> shapes;
  std::vector<ImportedParameter> parameters;
};

std::vector<ImportedProduct> DescribeProducts(const ImportedSession& iSession);

// The part number of the document's root product.
std::string RootPartNumber(const ImportedSession& iSession);

}  // namespace duvtool

#endif
