// Import of a flat exchange document, shapes from the user's folder, and what the import reports.
#include "Session.h"

#include "Progress.h"
#include "ToolSupport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace duvtool {

namespace {

// Marks the trace lines that ImportSession keeps as problems. The prefix is stripped from each
// line kept.
const char* const kImportProblem = "ERROR: import: ";

// The library's trace file pointed at a private file while the object lives; the lines it received are then
// read back.
class TraceCapture {
public:
  // The previous trace file name is saved for the destructor. A leftover file at the path is
  // removed, so Lines reads only what this import writes.
  TraceCapture() : _previous(_TraceFileName) {
    _path = DUVGetTempDirectory().ToStdString() + "/duvkel-import-trace.txt";
    std::remove(_path.c_str());
    _TraceFileName = DUVUnicodeString(_path);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  // The old trace name is restored before the private file is removed.
  ~TraceCapture() {
    _TraceFileName = _previous;
    std::remove(_path.c_str());
  }
  // Each line of the private file is read in order. The result is empty when the library wrote
  // nothing, because the file then does not exist.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(_path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

private:
  DUVUnicodeString _previous;
  std::string _path;
};

// The shapes of a product: representation name, and the repository's identifier and file of its copy.
std::vector<ImportedShape> ShapesOf(const DUVIProduct_var& iProduct) {
  std::vector<ImportedShape> shapes;
  DUVListValDUVUnicodeString* raw = nullptr;
  // The list comes back through raw and is owned by names from then on. A failed call or a null
  // list yields no shapes.
  const HRESULT listed = iProduct->ListShapeNames(raw, 0, 1);
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  if (FAILED(listed) || !names) return shapes;
  DUVProduct_var concrete(iProduct);
  for (int i = 1; i <= names->Size(); ++i) {
    const DUVUnicodeString& name = (*names)[i];
    ImportedShape shape{name.ToStdString(), "", ""};
    if (concrete) {
      const DUVUnicodeString copy = concrete->ShapePath(name);
      DUVUnicodeString id, source;
      // Messages name the user's file, never the private copy.
      if (DUVKelWvtRepository::SourceOfCopy(copy, id, source)) {
        shape.shapeId = id.ToStdString();
        shape.file = source.ToStdString();
      }
    }
    shapes.push_back(shape);
  }
  return shapes;
}

// A product's parameters, in creation order.
std::vector<ImportedParameter> ParametersOf(const DUVIProduct_var& iProduct) {
  std::vector<ImportedParameter> list;
  // The parameters are read from the reference product, not from the instance itself.
  DUVIAProduct_var reference(iProduct->ReferenceProduct());
  DUVIAParameters_var parameters;
  if (reference) reference->Parameters(parameters);
  int count = 0;
  // A missing collection or a failed count gives an empty list. A single failed item below is
  // skipped and the rest are kept.
  if (!parameters || FAILED(parameters->Count(count))) return list;
  for (int k = 1; k <= count; ++k) {
    DUVIAParameter_var parameter;
    if (FAILED(parameters->Item(k, parameter)) || !parameter) continue;
    DUVBstr name, value;
    parameter->Name(name.Out());
    parameter->ValueText(value.Out());
    list.push_back({name.Text().ToStdString(), parameter->TypeName().ToStdString(), value.Text().ToStdString()});
  }
  return list;
}

}  // namespace

void UseShapesFolder(const std::string& iDir) {
  std::error_code ec;
  // The message tells a missing folder apart from a path that exists but is not a directory.
  if (!std::filesystem::is_directory(iDir, ec))
    throw JobError{iDir + ": " + (std::filesystem::exists(iDir, ec) ? "not a directory" : "no such directory") +
                   " (--shapes names the folder of the shape files)"};
  DUVKelWvtRepository::SetRepositoryPath(DUVUnicodeString(iDir));
  // Shape files are looked up in the given folder, which becomes the process-wide repository path.
  DUVKelWvtRepository::SetMeshFileLookup(true);
}

ImportedSession ImportSession(Document& ioDocument, Progress& ioProgress) {
  ioDocument.RequireFlat("the import");
  const int components = ioDocument.ComponentCount();
  ioProgress.Show("importing " + Count(components, "component", "components") + " from " + ioDocument.Name());
  ImportedSession session;
  session.document = DUVDocument_var::Adopt(DUVDocument::Create(true, "Imported", "Imported"));
  DUVDocument* document = session.document.Get();
  HRESULT hr = E_FAIL;
  {
    // The inner scope limits trace capture to the import call. The trace is read inside it,
    // because the destructor deletes the file.
    TraceCapture trace;
    Guarded(ioDocument.Name(), [&] {
      hr = DUVKelXMLExpImp::ImportDocFromXML(ioDocument.Bytes(), ioDocument.Length(), document, session.products,
                                             session.componentIds);
    });
    for (const std::string& line : trace.Lines())
      if (line.compare(0, std::strlen(kImportProblem), kImportProblem) == 0)
        session.problems.push_back(line.substr(std::strlen(kImportProblem)));
  }
  ioProgress.Clear();
  // Only a failure that imported nothing from a document holding components raises. A partial
  // failure returns with its problems, and an empty document returns an empty session.
  if (FAILED(hr) && session.products.Size() == 0 && components > 0) {
    std::string message = ioDocument.Name() + ": no component could be imported";
    for (const std::string& problem : session.problems) message += "\n  " + problem;
    throw JobError{message};
  }
  // The component identifier comes back beside the product: it becomes the product's PDM identifier.
  for (int n = 1; n <= session.products.Size(); ++n) {
    DUVProduct_var concrete(session.products[n]);
    if (concrete) concrete->SetPDMId(session.componentIds[n]);
  }
  return session;
}

std::vector<ImportedProduct> DescribeProducts(const ImportedSession& iSession) {
  std::vector<ImportedProduct> described;
  // Products without the product interface are skipped, so the result can be shorter than
  // session.products.
  for (int n = 1; n <= iSession.products.Size(); ++n) {
    DUVIProduct_var product(iSession.products[n]);
    if (!product) continue;
    ImportedProduct out;
    out.alias = AliasOf(iSession.products[n]);
    out.productId = product->GetProductId().ToStdString();
    out.componentId = iSession.componentIds[n].ToStdString();
    DUVIInstance_var instance(product);
    DUVIType_var type = instance ? instance->GetType() : DUVIType_var();
    out.type = type ? type->Name().ToStdString() : std::string();
    DUVIMovable_var movable(product);
    DUVMathTransformation placement;
    // When placed is false, position is left as ImportedProduct initialises it.
    out.placed = movable && SUCCEEDED(movable->GetPosition(placement));
    if (out.placed) placement.GetCoef(out.position, 12);
    out.shapes = ShapesOf(product);
    out.parameters = ParametersOf(product);
    described.push_back(std::move(out));
  }
  return described;
}

std::string RootPartNumber(const ImportedSession& iSession) {
  DUVIProduct_var root(iSession.document->Root());
  // An empty string comes back when the root lacks the product interface.
  return root ? root->GetPartNumber().ToStdString() : std::string();
}

}  // namespace duvtool
