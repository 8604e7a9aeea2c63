// The import job: shape repository set-up, import of the exported session, and the product tree it built.
#include "ImportJob.h"

#include "SampleJob.h"
#include "ToolSupport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

namespace duvtool {

namespace {

std::string ReadWhole(const std::string& iPath) {
  // Binary mode keeps the shape bytes unchanged. The open error includes the system's reason from
  // errno.
  std::ifstream in(iPath, std::ios::binary);
  if (!in) throw JobError{iPath + ": cannot open: " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) throw JobError{iPath + ": cannot read"};
  return text.str();
}

// "Body (Base plate.Body.wvt), ..." for the representations of a product: name and file name of each.
std::string ShapesOf(const DUVIProduct_var& iProduct) {
  DUVListValDUVUnicodeString* raw = nullptr;
  // The list allocated by ListShapeNames is owned by names at once, so it is freed on every
  // return. The answer is "(none)" when listing fails or yields nothing.
  const HRESULT listed = iProduct->ListShapeNames(raw, 0, 1);
  std::unique_ptr<DUVListValDUVUnicodeString> names(raw);
  if (FAILED(listed) || !names || names->Size() == 0) return "(none)";
  DUVProduct_var concrete(iProduct);
  std::string out;
  for (int i = 1; i <= names->Size(); ++i) {
    const DUVUnicodeString& name = (*names)[i];
    if (!out.empty()) out += ", ";
    out += name.ToStdString();
    // The file name is added only when the product converts to the concrete product type.
    if (concrete)
      out += " (" + std::filesystem::path(concrete->ShapePath(name).ToStdString()).filename().string() + ")";
  }
  return out;
}

// Rows "product, name, type, value" of a product's parameters, in creation order.
void AddParameters(Table& ioTable, const std::string& iAlias, const DUVIProduct_var& iProduct) {
  // No rows are added when there is no reference product, no parameter set, or the count fails.
  // The alias goes only on the row of item 1, so a product's rows read as one group. If item 1
  // cannot be fetched, no row carries the alias.
  DUVIAProduct_var reference(iProduct->ReferenceProduct());
  DUVIAParameters_var parameters;
  if (reference) reference->Parameters(parameters);
  int count = 0;
  if (!parameters || FAILED(parameters->Count(count))) return;
  for (int k = 1; k <= count; ++k) {
    DUVIAParameter_var parameter;
    if (FAILED(parameters->Item(k, parameter)) || !parameter) continue;
    DUVBstr name, value;
    parameter->Name(name.Out());
    parameter->ValueText(value.Out());
    ioTable.Add({k == 1 ? iAlias : "", name.Text().ToStdString(), parameter->TypeName().ToStdString(),
                 value.Text().ToStdString()});
  }
}

}  // namespace

void FillShapeRepository(const std::string& iSamplesDir, const std::string& iRepositoryDir) {
  RequireOutputDirectory(iRepositoryDir);
  DUVKelWvtRepository::SetRepositoryPath(DUVUnicodeString(iRepositoryDir));
  const std::vector<SampleShape> shapes = SampleShapes();
  for (const SampleShape& shape : shapes) {
    const std::string file = iSamplesDir + "/shapes/" + shape.file;
    Check(DUVKelWvtRepository::Store(shape.id, ReadWhole(file)), iRepositoryDir,
          std::string("storing the shape ") + shape.id);
  }
  std::cout << "Shape repository: " << shapes.size() << " shapes stored in " << iRepositoryDir << "\n\n";
}

ImportedSession ImportSampleSession(const std::string& iPath) {
  ImportedSession session;
  // A failed import that built no products raises at once. One that built some products prints the
  // tree first and raises at the final Check, so the caller still gets no session.
  session.document = DUVDocument_var::Adopt(DUVDocument::Create(true, "Imported", "Imported"));
  DUVDocument* document = session.document.Get();
  HRESULT hr = E_FAIL;
  Guarded(iPath, [&] {
    hr = DUVKelXMLExpImp::ImportDocFromXML(DUVUnicodeString(iPath), document, session.products, session.componentIds);
  });
  // Nothing built at all is a failure of the job; a missing shape is shown in the tree first.
  if (FAILED(hr) && session.products.Size() == 0) Check(hr, iPath, "ImportDocFromXML");

  std::cout << "== Imported " << session.products.Size() << " products from " << iPath << " ("
            << (SUCCEEDED(hr) ? "every shape found" : "some shapes missing") << ")\n";
  Table tree({"Alias", "Product id", "Component id", "Type", "Translation (x, y, z)", "Rotation", "Shapes"});
  Table parameters({"Product", "Parameter", "Type", "Value"});
  for (int n = 1; n <= session.products.Size(); ++n) {
    DUVIProduct_var product(session.products[n]);
    if (!product) continue;
    // componentIds runs parallel to products, with the same 1-based index.
    const DUVUnicodeString& componentId = session.componentIds[n];
    // The component identifier comes back beside the product: it becomes the product's PDM identifier here.
    DUVProduct_var concrete(product);
    if (concrete) concrete->SetPDMId(componentId);
    DUVIAlias_var alias(product);
    DUVIInstance_var instance(product);
    DUVIType_var type = instance ? instance->GetType() : DUVIType_var();
    DUVIMovable_var movable(product);
    DUVMathTransformation placement;
    double position[12];
    const bool placed = movable && SUCCEEDED(movable->GetPosition(placement));
    // position is filled even when the product has no placement, but it is only read when placed
    // is true.
    placement.GetCoef(position, 12);
    const std::string aliasText = alias ? alias->GetAlias().ToStdString() : std::string();
    tree.Add({aliasText, product->GetProductId().ToStdString(), componentId.ToStdString(),
              type ? type->Name().ToStdString() : "-", placed ? Translation(position) : "-",
              placed ? Rotation(position) : "-", ShapesOf(product)});
    AddParameters(parameters, aliasText, product);
  }
  DUVIProduct_var root(session.document->Root());
  // An empty part number is printed when the document has no root product.
  std::cout << "  Under the root product (part number \"" << (root ? root->GetPartNumber().ToStdString() : "")
            << "\"):\n\n";
  tree.Print(std::cout, "  ");
  std::cout << "\n  Parameters:\n\n";
  parameters.Print(std::cout, "  ");
  std::cout << '\n';
  Check(hr, iPath, "ImportDocFromXML (a shape could not be fetched from the repository)");
  return session;
}

}  // namespace duvtool
