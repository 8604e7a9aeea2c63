// duvkel index FILE...: the components of exchange documents as the library's index parsing records them, flat or
// grouped as each document is.
#include "Commands.h"
#include "ToolSupport.h"

namespace duvtool {

namespace {

// Lists the components of each exchange document it is given, as a table, JSON or CSV.
// ForEachDocument hands every document to a callback that first calls RequireExchange and then
// picks ShowGrouped or ShowFlat by the document's kind. Both read the header and the index, then
// write through one Output shared by all documents, so CSV rows from every file share the nine
// columns set in RunIndex. Each component's 12-value position carries its translation in indexes 9
// to 11: the table, the CSV x/y/z cells and the JSON "translation" member use these, while JSON
// also keeps the whole array.
std::string ShapesText(const IndexedComponent& iComponent) {
  std::string out;
  // Each shape is written as its type and id joined by a space, with ", " between shapes. An empty
  // list gives an empty string, which AddRow shows as "(none)" and CSV keeps empty.
  for (const auto& shape : iComponent.shapes) out += (out.empty() ? "" : ", ") + shape.first + " " + shape.second;
  return out;
}

// The flat table and every group's table use this one header, so their layouts match.
Table ComponentTable() { return Table({"Alias", "Component id", "Translation (x, y, z)", "Shapes"}); }

void AddRow(Table& ioTable, const IndexedComponent& iComponent) {
  ioTable.Add({iComponent.alias, iComponent.componentId, Translation(iComponent.placed ? iComponent.position : nullptr),
               iComponent.shapes.empty() ? "(none)" : ShapesText(iComponent)});
}

void WriteComponentJson(JsonWriter& ioJson, const IndexedComponent& iComponent) {
  ioJson.BeginObject();
  ioJson.Field("alias", iComponent.alias);
  ioJson.Field("componentId", iComponent.componentId);
  ioJson.Key("translation");
  // position + 9 points at the three translation values, the same values the text and CSV output
  // show.
  if (iComponent.placed) ioJson.Numbers(iComponent.position + 9, 3);
  else ioJson.Null();
  ioJson.Key("position");
  if (iComponent.placed) ioJson.Numbers(iComponent.position, 12);
  else ioJson.Null();
  ioJson.Key("shapes");
  ioJson.BeginArray();
  for (const auto& shape : iComponent.shapes) ioJson.TextObject({{"type", shape.first}, {"id", shape.second}});
  ioJson.EndArray();
  ioJson.EndObject();
}

void WriteComponentCsv(CsvWriter& ioCsv, const std::string& iFile, const std::string& iKind, const std::string& iGroup,
                       const IndexedComponent& iComponent) {
  // Only the translation indexes 9 to 11 are written, and the cells stay empty for an unplaced
  // component.
  const auto coordinate = [&](int k) { return iComponent.placed ? NumberText(iComponent.position[k]) : std::string(); };
  // The group cell is empty for flat documents, and the kind cell tells "flat" rows from "grouped"
  // rows when several files share one CSV stream.
  ioCsv.Row({iFile, iKind, iGroup, iComponent.alias, iComponent.componentId, coordinate(9), coordinate(10),
             coordinate(11), ShapesText(iComponent)});
}

// Opens the JSON object of a document: file, kind, header.
void BeginDocumentJson(JsonWriter& ioJson, Document& iDocument, const Header& iHeader) {
  // The object is left open: each caller adds its own array member and then closes it with
  // EndObject.
  ioJson.BeginObject();
  ioJson.Field("file", iDocument.Name());
  ioJson.Field("kind", KindName(iDocument.Kind()));
  WriteHeaderJson(ioJson, iHeader);
}

void ShowFlat(Document& ioDocument, Output& ioOutput) {
  // JSON writes the header fields and the table prints them, but CSV rows carry no header data.
  const Header header = ioDocument.ReadHeader();
  const std::vector<IndexedComponent> components = ioDocument.IndexFlat();
  if (JsonWriter* json = ioOutput.Json()) {
    BeginDocumentJson(*json, ioDocument, header);
    json->Key("components");
    json->BeginArray();
    for (const IndexedComponent& component : components) WriteComponentJson(*json, component);
    json->EndArray();
    json->EndObject();
    // Each format returns at once, so a document is written in exactly one form.
    return;
  }
  if (CsvWriter* csv = ioOutput.Csv()) {
    for (const IndexedComponent& component : components)
      WriteComponentCsv(*csv, ioDocument.Name(), "flat", "", component);
    return;
  }
  std::ostream& os = ioOutput.text;
  os << "== " << ioDocument.Name() << " (flat)\n";
  PrintHeader(os, header);
  os << "  Components: " << components.size() << "\n\n";
  Table table = ComponentTable();
  for (const IndexedComponent& component : components) AddRow(table, component);
  // A document without components still prints its count of zero, but no table.
  if (table.Rows()) table.Print(os, "  ");
  os << '\n';
}

void ShowGrouped(Document& ioDocument, Output& ioOutput) {
  const Header header = ioDocument.ReadHeader();
  const std::vector<IndexedGroup> groups = ioDocument.IndexGrouped();
  if (JsonWriter* json = ioOutput.Json()) {
    BeginDocumentJson(*json, ioDocument, header);
    json->Key("groups");
    json->BeginArray();
    for (const IndexedGroup& group : groups) {
      json->BeginObject();
      json->Field("name", group.name);
      json->Key("components");
      json->BeginArray();
      for (const IndexedComponent& component : group.components) WriteComponentJson(*json, component);
      json->EndArray();
      json->EndObject();
    }
    json->EndArray();
    json->EndObject();
    return;
  }
  if (CsvWriter* csv = ioOutput.Csv()) {
    for (const IndexedGroup& group : groups)
      for (const IndexedComponent& component : group.components)
        WriteComponentCsv(*csv, ioDocument.Name(), "grouped", group.name, component);
    return;
  }
  std::ostream& os = ioOutput.text;
  // The total is only needed for the text heading; the JSON and CSV forms give per-group lists
  // instead.
  size_t total = 0;
  for (const IndexedGroup& group : groups) total += group.components.size();
  os << "== " << ioDocument.Name() << " (grouped)\n";
  PrintHeader(os, header);
  os << "  Components: " << total << " in " << Count(static_cast<long long>(groups.size()), "group", "groups") << "\n";
  for (const IndexedGroup& group : groups) {
    Table table = ComponentTable();
    for (const IndexedComponent& component : group.components) AddRow(table, component);
    // Every group gets a line with its own count, even when it is empty, and its table is indented
    // one level deeper than in the flat layout.
    os << "\n  Group \"" << group.name << "\": " << Count(table.Rows(), "component", "components") << "\n";
    if (table.Rows()) table.Print(os, "    ");
  }
  os << '\n';
}

}  // namespace

int RunIndex(const Invocation& iInvocation, Progress& ioProgress) {
  Output output(iInvocation, {"file", "kind", "group", "alias", "component_id", "x", "y", "z", "shapes"});
  // RequireExchange runs before either show function, so only documents it accepts are indexed,
  // and the status ForEachDocument returns becomes the exit status.
  const int status = ForEachDocument(iInvocation, ioProgress, output, [&](Document& document) {
    document.RequireExchange();
    if (document.Kind() == DocumentKind::Grouped) ShowGrouped(document, output);
    else ShowFlat(document, output);
  });
  // Finish is called once, after every document has been shown, not once per document.
  output.Finish();
  return status;
}

}  // namespace duvtool
