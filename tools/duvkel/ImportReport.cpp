// The products of an import in each output format.
#include "ImportReport.h"

#include "ToolSupport.h"

#include <filesystem>

namespace duvtool {

namespace {

// Renders imported products in each output format: CSV rows under the columns ImportCsvHeader
// gives, JSON arrays of products and of unbuilt items, and text tables for the product tree and
// its parameters. A product's 12-value position holds the rotation in its first nine entries and
// the translation in entries 9 to 11. An unplaced product leaves these cells empty, writes null,
// or passes nullptr to the text helpers. ReportProblems runs after the main output and adds the
// unbuilt list in the form each format needs.
std::string ShapesText(const ImportedProduct& iProduct) {
  std::string out;
  for (const ImportedShape& shape : iProduct.shapes) {
    out += (out.empty() ? "" : ", ") + shape.name;
    if (!shape.file.empty()) out += " (" + std::filesystem::path(shape.file).filename().string() + ")";
  }
  return out.empty() ? "(none)" : out;
}

}  // namespace

std::vector<std::string> ImportCsvHeader() {
  return {"alias", "product_id", "component_id", "type", "x", "y", "z", "rotation", "shapes", "parameters"};
}

void WriteProductCsv(CsvWriter& ioCsv, const ImportedProduct& iProduct) {
  // Only indexes 9, 10 and 11 (the translation) reach the x, y and z cells, and an unplaced
  // product gets empty cells rather than zeros.
  const auto coordinate = [&](int k) { return iProduct.placed ? NumberText(iProduct.position[k]) : std::string(); };
  std::string rotation, shapes, parameters;
  // The rotation cell joins the first nine position values with spaces, e.g. an identity rotation
  // gives "1 0 0 0 1 0 0 0 1"; the loop condition leaves it empty for unplaced products.
  for (int k = 0; iProduct.placed && k < 9; ++k) rotation += (k ? " " : "") + NumberText(iProduct.position[k]);
  // Shapes and parameters are packed into one cell each with "; " between entries, so CsvWriter
  // quotes a cell only when some name, type or value holds a comma, quote or line break.
  for (const ImportedShape& shape : iProduct.shapes)
    shapes += (shapes.empty() ? "" : "; ") + shape.name + "=" + shape.file;
  for (const ImportedParameter& parameter : iProduct.parameters)
    parameters += (parameters.empty() ? "" : "; ") + parameter.name + ":" + parameter.type + "=" + parameter.value;
  // The cells follow the order of ImportCsvHeader; changing one means changing the other.
  ioCsv.Row({iProduct.alias, iProduct.productId, iProduct.componentId, iProduct.type, coordinate(9), coordinate(10),
             coordinate(11), rotation, shapes, parameters});
}

void WriteProductsJson(JsonWriter& ioJson, const std::vector<ImportedProduct>& iProducts) {
  ioJson.Key("products");
  ioJson.BeginArray();
  for (const ImportedProduct& product : iProducts) {
    ioJson.BeginObject();
    ioJson.Field("alias", product.alias);
    ioJson.Field("productId", product.productId);
    ioJson.Field("componentId", product.componentId);
    ioJson.Field("type", product.type);
    ioJson.Key("position");
    // The full 12-value position is written, and Numbers turns any non-finite entry into null.
    if (product.placed) ioJson.Numbers(product.position, 12);
    else ioJson.Null();
    ioJson.Key("shapes");
    ioJson.BeginArray();
    for (const ImportedShape& shape : product.shapes)
      ioJson.TextObject({{"name", shape.name}, {"shapeId", shape.shapeId}, {"file", shape.file}});
    ioJson.EndArray();
    ioJson.Key("parameters");
    ioJson.BeginArray();
    for (const ImportedParameter& parameter : product.parameters)
      ioJson.TextObject({{"name", parameter.name}, {"type", parameter.type}, {"value", parameter.value}});
    ioJson.EndArray();
    ioJson.EndObject();
  }
  ioJson.EndArray();
}

void WriteProblemsJson(JsonWriter& ioJson, const std::vector<std::string>& iProblems) {
  ioJson.Key("notBuilt");
  ioJson.BeginArray();
  for (const std::string& problem : iProblems) ioJson.String(problem);
  ioJson.EndArray();
}

void PrintProducts(std::ostream& os, const std::string& iFile, const ImportedSession& iSession,
                   const std::vector<ImportedProduct>& iProducts) {
  // The heading counts the products and says either that everything built or how many things were
  // not built.
  os << "== Imported " << Count(static_cast<long long>(iProducts.size()), "product", "products") << " from " << iFile
     << " ("
     << (iSession.problems.empty()
             ? std::string("everything built")
             : Count(static_cast<long long>(iSession.problems.size()), "thing", "things") + " not built")
     << ")\n";
  os << "  Under the root product (part number \"" << RootPartNumber(iSession) << "\"):\n\n";
  Table tree({"Alias", "Product id", "Component id", "Type", "Translation (x, y, z)", "Rotation", "Shapes"});
  Table parameters({"Product", "Parameter", "Type", "Value"});
  for (const ImportedProduct& product : iProducts) {
    tree.Add({product.alias, product.productId, product.componentId, product.type.empty() ? "-" : product.type,
              Translation(product.placed ? product.position : nullptr),
              Rotation(product.placed ? product.position : nullptr), ShapesText(product)});
    // Only the first parameter row of a product carries its alias, so each product's parameters
    // read as one block under its name.
    for (size_t k = 0; k < product.parameters.size(); ++k) {
      const ImportedParameter& parameter = product.parameters[k];
      parameters.Add({k == 0 ? product.alias : "", parameter.name, parameter.type, parameter.value});
    }
  }
  // Empty tables are skipped, so an import without parameters prints no Parameters heading.
  if (tree.Rows()) tree.Print(os, "  ");
  if (parameters.Rows()) {
    os << "\n  Parameters:\n\n";
    parameters.Print(os, "  ");
  }
  os << '\n';
}

void ReportProblems(const std::string& iFile, const std::vector<std::string>& iProblems, Output& ioOutput,
                    const std::string& iShapes, Progress& ioProgress) {
  // When every item built, nothing at all is written, in any format.
  if (iProblems.empty()) return;
  // The table section lists each problem and then a hint about how shape files are looked up in
  // the shapes folder.
  if (ioOutput.format == Format::Table) {
    std::ostream& os = ioOutput.text;
    os << "  Not built: " << iProblems.size() << "\n\n";
    for (const std::string& problem : iProblems) os << "  " << problem << '\n';
    os << "\n  (a shape ID is looked for in " << iShapes
       << " as ID.wvt, then as ID.stl, ID.obj, ID.ply or ID.off in any case)\n\n";
  }
  // CSV output has no column for problems, so each problem becomes its own error line, and the
  // summary line below is skipped.
  if (ioOutput.format == Format::Csv) {
    for (const std::string& problem : iProblems) ReportError(iFile + ": " + problem, ioProgress);
    return;
  }
  // For table and JSON output there is one summary line that points to where the full list is: the
  // "notBuilt" member or the "Not built" section.
  ReportError(iFile + ": " + Count(static_cast<long long>(iProblems.size()), "thing", "things") +
                  " could not be built (" + (ioOutput.format == Format::Json ? "\"notBuilt\"" : "\"Not built\"") +
                  " lists them)",
              ioProgress);
}

}  // namespace duvtool
