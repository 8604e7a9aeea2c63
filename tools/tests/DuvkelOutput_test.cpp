// The JSON and CSV output of duvkel read back: valid, and saying what the tables say; and the commands chained on
// the files they write (clash results merged and filtered, an export indexed again).
#include "DuvkelProgram.h"
#include "JsonReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace duvkeltest {

namespace {

// Rebuilds the text the program prints, with the printf format it uses ("%.3f", "%g", "%f",
// "%.0f").
std::string Fixed(double iValue, const char* iFormat) {
  char text[64];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

// "x, y, z" as the tables print it.
std::string TableTriple(const JsonValue& iArray) {
  std::string out;
  // Joins the array items with ", ". For example, [1, -2.5, 0] gives "1.000, -2.500, 0.000".
  for (const JsonValue& value : iArray.items) out += (out.empty() ? "" : ", ") + Fixed(value.number, "%.3f");
  return out;
}

// A line matches when each cell is found in it after the end of the previous cell's match. The
// cells need not start the line nor be adjacent, so {"  Kind", "clash result"} matches "  Kind
// clash result".
bool HasLineStartingWith(const std::vector<std::string>& iLines, const std::vector<std::string>& iCells) {
  for (const std::string& line : iLines) {
    size_t at = 0;
    bool all = true;
    for (const std::string& cell : iCells) {
      // Searching from the end of the previous match keeps the cells in order and stops one
      // occurrence from counting twice.
      const size_t found = line.find(cell, at);
      if (found == std::string::npos) {
        all = false;
        break;
      }
      at = found + cell.size();
    }
    if (all) return true;
  }
  return false;
}

// RFC 4180 records of a CSV text (CRLF line ends, quoted fields with doubled quotes).
std::vector<std::vector<std::string>> ReadCsv(const std::string& iText) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < iText.size(); ++i) {
    const char c = iText[i];
    if (quoted) {
      // A doubled quote inside a quoted field gives one quote; the second character is skipped.
      if (c == '"' && i + 1 < iText.size() && iText[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      // A quote opens quoting anywhere in an unquoted field, and the text before it stays in the
      // field.
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < iText.size() && iText[i + 1] == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
      ++i;
    } else {
      field += c;
    }
  }
  // A leftover field or row means the text did not end with CRLF, and that partial record is not
  // returned. Empty text gives no rows and passes.
  EXPECT_TRUE(field.empty() && row.empty()) << "the last record is not ended by CRLF";
  return rows;
}

// The text between iOpen (after its first occurrence from iFrom) and the next iClose; iFrom moves past iClose. ""
// and iFrom at npos when either is missing.
std::string Between(const std::string& iText, const std::string& iOpen, const std::string& iClose, size_t& ioFrom) {
  // npos carries through, so once a search fails every later call on the same ioFrom returns "".
  const size_t open = ioFrom == std::string::npos ? ioFrom : iText.find(iOpen, ioFrom);
  const size_t close = open == std::string::npos ? open : iText.find(iClose, open + iOpen.size());
  if (close == std::string::npos) {
    ioFrom = std::string::npos;
    return "";
  }
  // For example, on "<b>x</b><b>y</b>" from 0 the calls return "x" (ioFrom 8), then "y" (ioFrom
  // 16), then "" with npos.
  ioFrom = close + iClose.size();
  return iText.substr(open + iOpen.size(), close - open - iOpen.size());
}

// The cells of the rows of the report's interference table (the cells' text as written, entities kept).
std::vector<std::vector<std::string>> ReportRows(const std::string& iPage) {
  size_t at = 0;
  // Only the first tbody is read.
  const std::string body = Between(iPage, "<tbody>", "</tbody>", at);
  std::vector<std::vector<std::string>> rows;
  at = 0;
  // The loop stops on at reaching npos, not on empty text, so a row with an empty body is still
  // collected.
  for (std::string row = Between(body, "<tr ", "</tr>", at); at != std::string::npos;
       row = Between(body, "<tr ", "</tr>", at)) {
    std::vector<std::string> cells;
    size_t cell = 0;
    for (std::string text = Between(row, "<td ", "</td>", cell); cell != std::string::npos;
         text = Between(row, "<td ", "</td>", cell))
      cells.push_back(text.substr(text.find('>') + 1));
    rows.push_back(cells);
  }
  return rows;
}

// The names of the nodes under the scene's root node of a .glb file, read from its JSON chunk.
std::vector<std::string> GlbNodeNames(const std::string& iFile) {
  // Reads a little-endian 32-bit word at iAt; at() throws std::out_of_range on a short file.
  const auto word = [&](size_t iAt) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
      value = value << 8 | static_cast<unsigned char>(iFile.at(iAt + static_cast<size_t>(k)));
    return value;
  };
  // The binary glTF header: magic, version 2 at byte 4, and the whole file length at byte 8.
  EXPECT_EQ("glTF", iFile.substr(0, 4));
  EXPECT_EQ(2u, word(4)) << "version";
  EXPECT_EQ(iFile.size(), word(8)) << "length";
  // The first chunk's length is at byte 12 and its type at 16; its JSON text starts at 20.
  EXPECT_EQ("JSON", iFile.substr(16, 4));
  const JsonValue gltf = ParseJson(iFile.substr(20, word(12)));
  // "scene" picks the default scene, and its first node is taken as the root; the root's children
  // are the product nodes.
  const JsonValue& scene = gltf["scenes"].items.at(static_cast<size_t>(gltf["scene"].number));
  const JsonValue& root = gltf["nodes"].items.at(static_cast<size_t>(scene["nodes"].items.at(0).number));
  std::vector<std::string> names;
  for (const JsonValue& child : root["children"].items) {
    const JsonValue& node = gltf["nodes"].items.at(static_cast<size_t>(child.number));
    // Each product node must carry a mesh.
    EXPECT_TRUE(node.Has("mesh")) << node["name"].text;
    names.push_back(node["name"].text);
  }
  return names;
}

// One clash run with --html report.html --gltf scenes, and what the files must hold.
struct SceneCase {
  std::string name;
  std::vector<std::string> args;  // clash FILE --shapes shapes and the options that choose the computation
  // The exit code the run must end with.
  int exit;
  std::vector<std::string> products;           // the report's products, in order: every product of the computation
  std::vector<std::string> withoutGeometry;    // those without a mesh
  std::vector<std::string> clashing;           // those in a clash
  std::vector<std::vector<std::string>> rows;  // kind, first and second product
  std::vector<std::pair<std::string, std::vector<std::string>>> scenes;  // .glb file and its node names
};

// Lets gtest print a case by its name instead of the struct's bytes.
void PrintTo(const SceneCase& iCase, std::ostream* os) { *os << iCase.name; }

const std::vector<SceneCase>& SceneCases() {
  // The names test a comma, a non-ASCII letter and a '/'. The expected files show '/' turned into
  // '_' and a number prefix that keeps three same-named pairs apart, one of whose products is
  // itself named "001-Pin/1".
  static const std::vector<SceneCase> cases = {
      {"clash_and_contact",
       {"clash", "flat.xml", "--shapes", "shapes", "--contacts", "6"},
       3,
       {"Block A", "Block, B", "Écrou C", "Lost D", "Far E"},
       {"Lost D"},
       {"Block A", "Block, B"},
       {{"clash", "Block A", "Block, B"}, {"contact", "Block, B", "Écrou C"}},
       {{"Block A--Block, B.glb", {"Block A", "Block, B"}}}},
      {"against_one_product",
       {"clash", "flat.xml", "--shapes", "shapes", "--against", "c-c", "--contacts", "6"},
       3,
       {"Block A", "Block, B", "Écrou C", "Lost D", "Far E"},
       {"Lost D"},
       {},
       {{"contact", "Écrou C", "Block, B"}},
       {}},
      {"names_shared_and_unsafe",
       {"clash", "pairs.xml", "--shapes", "shapes"},
       3,
       {"001-Pin/1", "Sleeve", "Pin/1", "Sleeve", "Pin/1", "Sleeve", "Broken"},
       {"Broken"},
       {"001-Pin/1", "Sleeve", "Pin/1", "Sleeve", "Pin/1", "Sleeve"},
       {{"clash", "001-Pin/1", "Sleeve"}, {"clash", "Pin/1", "Sleeve"}, {"clash", "Pin/1", "Sleeve"}},
       {{"001-Pin_1--Sleeve.glb", {"001-Pin/1", "Sleeve"}},
        {"002-Pin_1--Sleeve.glb", {"Pin/1", "Sleeve"}},
        {"003-Pin_1--Sleeve.glb", {"Pin/1", "Sleeve"}}}},
      {"nothing_interferes", {"clash", "clear.xml", "--shapes", "shapes"}, 0, {"Block A", "Far E"}, {}, {}, {}, {}},
  };
  return cases;
}

class DuvkelScenes : public ::testing::TestWithParam<SceneCase> {};

TEST_P(DuvkelScenes, ReportAndGltfFilesHoldTheComputation) {
  const SceneCase& c = GetParam();
  const Fixture fixture(duvtest::ScratchDir());
  std::vector<std::string> args = c.args;
  // The report, the scenes and JSON output are asked for on top of each case's own options.
  args.insert(args.end(), {"--html", "report.html", "--gltf", "scenes", "--format", "json"});
  const ProgramRun run = RunProgram(args, fixture.folder);
  // Every failure below then shows both output streams.
  SCOPED_TRACE("stdout:\n" + run.out + "stderr:\n" + run.err);
  ASSERT_EQ(c.exit, run.exitCode);

  // The report: titled by the document, a table row per interference, every product in the embedded data.
  const std::string page = duvtest::ReadFile(fixture.Path("report.html"));
  size_t at = 0;
  // c.args[1] is the document file, so the title must begin with "Clashes in flat.xml: " or the
  // like.
  EXPECT_EQ(0u, Between(page, "<title>", "</title>", at).find("Clashes in " + c.args[1] + ": "));
  std::vector<std::vector<std::string>> rows;
  for (const std::vector<std::string>& row : ReportRows(page)) {
    // Each report row has six cells; cells 1, 3 and 4 are the kind, the first product and the
    // second product.
    ASSERT_EQ(6u, row.size());
    rows.push_back({row[1], row[3], row[4]});
  }
  EXPECT_EQ(c.rows, rows);
  at = 0;
  const JsonValue data =
      ParseJson(Between(page, "<script type=\"application/json\" id=\"report-data\">", "</script>", at));
  std::vector<std::string> products, withoutGeometry, clashing;
  for (const JsonValue& product : data["products"].items) {
    products.push_back(product["name"].text);
    // A null mesh marks a product without geometry.
    if (product["mesh"].kind == JsonValue::Null) withoutGeometry.push_back(product["name"].text);
    if (product["clashing"].boolean) clashing.push_back(product["name"].text);
  }
  EXPECT_EQ(c.products, products);
  EXPECT_EQ(c.withoutGeometry, withoutGeometry);
  EXPECT_EQ(c.clashing, clashing);
  // One item per table row, each with a three-coordinate location.
  ASSERT_EQ(c.rows.size(), data["items"].items.size());
  for (const JsonValue& item : data["items"].items) EXPECT_EQ(3u, item["location"].items.size());

  // The scenes: one .glb per clashing pair, its nodes named by the products.
  std::vector<std::string> files;
  // Directory order is unspecified, so the names are sorted. This means c.scenes must be listed in
  // sorted order.
  for (const auto& entry : std::filesystem::directory_iterator(fixture.Path("scenes")))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected;
  for (const auto& scene : c.scenes) {
    expected.push_back(scene.first);
    EXPECT_EQ(scene.second, GlbNodeNames(duvtest::ReadFile(fixture.Path("scenes/" + scene.first)))) << scene.first;
  }
  // Exact equality, so no extra file may be written.
  EXPECT_EQ(expected, files);

  // The JSON output says what was written.
  const JsonValue json = ParseJson(run.out);
  EXPECT_EQ("report.html", json["html"].text);
  EXPECT_EQ("scenes", json["gltf"]["folder"].text);
  std::vector<std::string> listed, missing;
  for (const JsonValue& file : json["gltf"]["files"].items) listed.push_back(file.text);
  // Products without geometry are listed by alias, in the report's order.
  for (const JsonValue& product : json["withoutGeometry"].items) missing.push_back(product["alias"].text);
  EXPECT_EQ(expected, listed);
  EXPECT_EQ(c.withoutGeometry, missing);
}

// Test names come from the case names, which stay letters and underscores as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, DuvkelScenes, ::testing::ValuesIn(SceneCases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

// Each test gets a fresh scratch folder, and Do runs the program inside it.
class DuvkelOutput : public ::testing::Test {
protected:
  DuvkelOutput() : fixture(duvtest::ScratchDir()) {}
  ProgramRun Do(const std::vector<std::string>& iArguments) { return RunProgram(iArguments, fixture.folder); }
  // A parse failure is recorded without stopping the test, and an empty JsonValue is returned, so
  // later checks fail on its contents instead.
  JsonValue Json(const ProgramRun& iRun) {
    try {
      return ParseJson(iRun.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << iRun.out;
      return JsonValue();
    }
  }
  Fixture fixture;
};

TEST_F(DuvkelOutput, IndexJsonSaysWhatTheTableSays) {
  // The third path has a non-ASCII folder and file name.
  const std::vector<std::string> files = {"flat.xml", "grouped.xml", "données/été.xml"};
  std::vector<std::string> json = {"index", "--format", "json"}, table = {"index"};
  json.insert(json.end(), files.begin(), files.end());
  table.insert(table.end(), files.begin(), files.end());
  // The same files are run twice, once as JSON and once as the table, and each JSON value must
  // appear in the table.
  const ProgramRun jsonRun = Do(json), tableRun = Do(table);
  ASSERT_EQ(0, jsonRun.exitCode) << jsonRun.err;
  ASSERT_EQ(0, tableRun.exitCode) << tableRun.err;
  const JsonValue document = Json(jsonRun);
  EXPECT_EQ("index", document["command"].text);
  const JsonValue& documents = document["documents"];
  ASSERT_EQ(files.size(), documents.items.size());
  const std::vector<std::string> lines = tableRun.OutLines();
  for (size_t d = 0; d < files.size(); ++d) {
    const JsonValue& entry = documents.items[d];
    SCOPED_TRACE(files[d]);
    EXPECT_EQ(files[d], entry["file"].text);
    // Each document's block opens with "== FILE (KIND)".
    EXPECT_TRUE(HasLineStartingWith(lines, {"== " + files[d] + " (" + entry["kind"].text + ")"}));
    EXPECT_TRUE(HasLineStartingWith(lines, {"  Transaction", entry["header"]["transaction"].text}));
    std::vector<JsonValue> components;
    if (entry["kind"].text == "grouped") {
      for (const JsonValue& group : entry["groups"].items) {
        // Grouped documents print one line per group with its component count. Components from
        // every group are gathered in order.
        EXPECT_TRUE(HasLineStartingWith(lines, {"  Group \"" + group["name"].text + "\": " +
                                                std::to_string(group["components"].items.size()) + " component"}));
        components.insert(components.end(), group["components"].items.begin(), group["components"].items.end());
      }
    } else {
      components = entry["components"].items;
      EXPECT_TRUE(HasLineStartingWith(lines, {"  Components: " + std::to_string(components.size())}));
    }
    EXPECT_FALSE(components.empty());
    for (const JsonValue& component : components) {
      // An ASSERT here ends the test at the first component without 12 coefficients or exactly one
      // shape.
      ASSERT_EQ(12u, component["position"].items.size());
      ASSERT_EQ(1u, component["shapes"].items.size());
      const JsonValue& shape = component["shapes"].items[0];
      // The component's table line holds the alias, the identifier, the translation at three
      // decimals and "TYPE ID", in that order.
      EXPECT_TRUE(HasLineStartingWith(
          lines, {component["alias"].text, component["componentId"].text, TableTriple(component["translation"]),
                  shape["type"].text + " " + shape["id"].text}))
          << component["alias"].text;
    }
  }
}

TEST_F(DuvkelOutput, IndexCsvHasARowPerComponentOfTheJson) {
  const ProgramRun csvRun = Do({"index", "--format", "csv", "flat.xml", "grouped.xml"});
  const ProgramRun jsonRun = Do({"index", "--format", "json", "flat.xml", "grouped.xml"});
  ASSERT_EQ(0, csvRun.exitCode);
  const std::vector<std::vector<std::string>> rows = ReadCsv(csvRun.out);
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string> header = rows[0];
  // The header must match exactly, column order included.
  ASSERT_EQ((std::vector<std::string>{"file", "kind", "group", "alias", "component_id", "x", "y", "z", "shapes"}),
            header);
  std::vector<std::vector<std::string>> expected;
  const JsonValue json = Json(jsonRun);
  for (const JsonValue& entry : json["documents"].items) {
    const auto add = [&](const std::string& iGroup, const JsonValue& iComponent) {
      const JsonValue& t = iComponent["translation"];
      const JsonValue& shape = iComponent["shapes"].items[0];
      // CSV coordinates use %g: 12.5 gives "12.5", 100 gives "100", 0.00001 gives "1e-05".
      expected.push_back({entry["file"].text, entry["kind"].text, iGroup, iComponent["alias"].text,
                          iComponent["componentId"].text, Fixed(t.items[0].number, "%g"),
                          Fixed(t.items[1].number, "%g"), Fixed(t.items[2].number, "%g"),
                          shape["type"].text + " " + shape["id"].text});
    };
    // The presence of "groups" chooses the layout; flat documents get an empty group cell.
    if (entry.Has("groups")) {
      for (const JsonValue& group : entry["groups"].items)
        for (const JsonValue& component : group["components"].items) add(group["name"].text, component);
    } else {
      for (const JsonValue& component : entry["components"].items) add("", component);
    }
  }
  // The header row is skipped; every other row must match the JSON in order.
  EXPECT_EQ(expected, std::vector<std::vector<std::string>>(rows.begin() + 1, rows.end()));
}

TEST_F(DuvkelOutput, ClashJsonSaysWhatTheTableSays) {
  const std::vector<std::string> args = {"clash", "flat.xml", "--shapes", "shapes", "--contacts", "6"};
  std::vector<std::string> json = args;
  json.insert(json.end(), {"--format", "json"});
  const ProgramRun jsonRun = Do(json), tableRun = Do(args);
  // Interferences are found, so both runs end with 3.
  ASSERT_EQ(3, jsonRun.exitCode) << jsonRun.err;
  ASSERT_EQ(3, tableRun.exitCode) << tableRun.err;
  const JsonValue document = Json(jsonRun);
  EXPECT_EQ("clash", document["command"].text);
  EXPECT_EQ("computed", document["analysis"]["status"].text);
  const std::vector<std::string> lines = tableRun.OutLines();
  const JsonValue& interferences = document["interferences"];
  // flat.xml with --contacts 6 gives one clash and one contact.
  ASSERT_EQ(2u, interferences.items.size());
  EXPECT_TRUE(HasLineStartingWith(lines, {"  Analysis \"" + document["analysis"]["name"].text + "\": computed, 2 "}));
  for (const JsonValue& interference : interferences.items) {
    const std::string kind = interference["kind"].text;
    const JsonValue& first = interference["product1"];
    const JsonValue& second = interference["product2"];
    EXPECT_TRUE(
        HasLineStartingWith(lines, {"  " + kind, Fixed(interference["figure"].number, "%f"), first["alias"].text,
                                    first["pdmId"].text, second["alias"].text, second["pdmId"].text}))
        << kind;
    // A clash shows a point and a direction; a contact shows the two points it joins.
    if (kind == "clash") {
      EXPECT_EQ(3u, interference["point"].items.size());
      EXPECT_TRUE(HasLineStartingWith(lines, {"(" + TableTriple(interference["point"]) + ") along (" +
                                              TableTriple(interference["direction"]) + ")"}));
    } else {
      EXPECT_TRUE(HasLineStartingWith(
          lines, {"(" + TableTriple(interference["point1"]) + ") to (" + TableTriple(interference["point2"]) + ")"}));
    }
  }
  const JsonValue& unchecked = document["unchecked"];
  ASSERT_EQ(1u, unchecked.items.size());
  EXPECT_TRUE(HasLineStartingWith(lines, {"  " + unchecked.items[0]["alias"].text, unchecked.items[0]["pdmId"].text,
                                          unchecked.items[0]["reason"].text}));
  const JsonValue& pairs = document["pairs"];
  // flat.xml's 5 products give 5·4/2 = 10 compared pairs.
  EXPECT_EQ(10, pairs["compared"].number);
  EXPECT_EQ(2, pairs["interfering"].number);
  // The counts are whole numbers, so "%.0f" prints them as the table does.
  EXPECT_TRUE(HasLineStartingWith(
      lines, {"  Clear (" + Fixed(pairs["clear"].number, "%.0f") + " of " + Fixed(pairs["compared"].number, "%.0f") +
              " pairs compared, " + Fixed(pairs["withUnchecked"].number, "%.0f") + " with an unchecked product)"}));
  // One component could not be built, and its problem text names "missing-shape".
  ASSERT_EQ(1u, document["notBuilt"].items.size());
  EXPECT_NE(std::string::npos, document["notBuilt"].items[0].text.find("missing-shape"));
}

// info goes on past failing files: each gets an "error" entry, and the run ends with 1.
TEST_F(DuvkelOutput, JsonListsTheFilesThatFailed) {
  const ProgramRun run = Do({"info", "--format", "json", "flat.xml", "malformed.xml", "gone.xml"});
  EXPECT_EQ(1, run.exitCode);
  const JsonValue document = Json(run);
  const JsonValue& documents = document["documents"];
  ASSERT_EQ(3u, documents.items.size());
  EXPECT_EQ(5, documents.items[0]["components"].number);
  EXPECT_EQ(0u, documents.items[1]["error"].text.find("malformed.xml:5:"));
  EXPECT_EQ("gone.xml: cannot open: No such file or directory", documents.items[2]["error"].text);
}

TEST_F(DuvkelOutput, ClashResultsMergedAndFiltered) {
  // among.xml checks every two products; around-c.xml checks only against c-c, with contacts.
  ASSERT_EQ(3, Do({"clash", "flat.xml", "--shapes", "shapes", "-o", "among.xml"}).exitCode);
  ASSERT_EQ(3,
            Do({"clash", "flat.xml", "--shapes", "shapes", "--against", "c-c", "--contacts", "6", "-o", "around-c.xml"})
                .exitCode);
  const ProgramRun info = Do({"info", "among.xml"});
  EXPECT_EQ(0, info.exitCode);
  EXPECT_TRUE(HasLineStartingWith(info.OutLines(), {"  Kind", "clash result"}));
  // The default run over flat.xml keeps only the clash.
  EXPECT_TRUE(HasLineStartingWith(info.OutLines(), {"  Interferences", "1"}));

  const ProgramRun merged = Do({"merge", "among.xml", "around-c.xml", "-o", "merged.xml", "--format", "json"});
  ASSERT_EQ(0, merged.exitCode) << merged.err;
  const JsonValue mergedJson = Json(merged);
  // The interferences come in argument order: the clash from among.xml, then the contact from
  // around-c.xml.
  ASSERT_EQ(2u, mergedJson["interferences"].items.size());
  EXPECT_EQ("clash", mergedJson["interferences"].items[0]["kind"].text);
  EXPECT_EQ("contact", mergedJson["interferences"].items[1]["kind"].text);
  // The same unchecked product of both results is listed once.
  EXPECT_EQ(1u, mergedJson["unchecked"].items.size());

  // Dropping c-a's interferences leaves the contact, whose first product is c-c.
  const ProgramRun filtered = Do({"filter", "merged.xml", "--pdm-id", "c-a", "-o", "filtered.xml", "--format", "json"});
  ASSERT_EQ(0, filtered.exitCode) << filtered.err;
  const JsonValue filteredJson = Json(filtered);
  ASSERT_EQ(1u, filteredJson["interferences"].items.size());
  EXPECT_EQ("c-c", filteredJson["interferences"].items[0]["product1"]["pdmId"].text);
  EXPECT_EQ(1u, filteredJson["unchecked"].items.size());
  const std::string written = duvtest::ReadFile(fixture.Path("filtered.xml"));
  // The written file carries the new count, and the parameters of the source are kept.
  EXPECT_NE(std::string::npos, written.find("NbInterf=\"1\""));
  EXPECT_NE(std::string::npos, written.find("Name=\"ProcessMode1\""));
  EXPECT_NE(std::string::npos, written.find("Value=\"DAREVAD5\""));

  // Nothing listed goes: the result stays as it was.
  const ProgramRun kept = Do({"filter", "merged.xml", "--pdm-id", "nobody", "--format", "json"});
  EXPECT_EQ(2u, Json(kept)["interferences"].items.size());
}

// An export read back by index must give the same transaction, the same components in order, and
// the same shapes.
TEST_F(DuvkelOutput, ExportedDocumentIndexesAsTheOriginal) {
  ASSERT_EQ(0, Do({"export", "clear.xml", "--shapes", "shapes", "-o", "again.xml"}).exitCode);
  const JsonValue original = Json(Do({"index", "--format", "json", "clear.xml"}))["documents"].items.at(0);
  const JsonValue again = Json(Do({"index", "--format", "json", "again.xml"}))["documents"].items.at(0);
  EXPECT_EQ(original["header"]["transaction"].text, again["header"]["transaction"].text);
  ASSERT_EQ(original["components"].items.size(), again["components"].items.size());
  for (size_t i = 0; i < original["components"].items.size(); ++i) {
    const JsonValue& a = original["components"].items[i];
    const JsonValue& b = again["components"].items[i];
    EXPECT_EQ(a["alias"].text, b["alias"].text);
    EXPECT_EQ(a["componentId"].text, b["componentId"].text);
    // Translations are compared at three decimals, so drift below that passes.
    EXPECT_EQ(TableTriple(a["translation"]), TableTriple(b["translation"]));
    EXPECT_EQ(a["shapes"].items.at(0)["id"].text, b["shapes"].items.at(0)["id"].text);
  }
}

TEST_F(DuvkelOutput, ProgressGoesToATerminalOnlyAndNeverToStandardOutput) {
  const std::vector<std::string> args = {"clash", "clear.xml", "--shapes", "shapes"};
  const ProgramRun plain = Do(args);
  EXPECT_EQ(0, plain.exitCode);
  // With standard error on a pipe, no progress is written at all.
  EXPECT_EQ("", plain.err) << "standard error is no terminal here";

  const ProgramRun shown = RunProgramOnTerminal(args, fixture.folder);
  EXPECT_EQ(0, shown.exitCode);
  // On a terminal the progress names the component and product counts.
  EXPECT_NE(std::string::npos, shown.err.find("duvkel: importing 2 components from clear.xml...")) << shown.err;
  EXPECT_NE(std::string::npos, shown.err.find("duvkel: computing clashes (every two of the 2 products)..."));
  // The status line is cleared at the end.
  EXPECT_EQ("\r\033[K", shown.err.substr(shown.err.size() - 4));
  // Progress never changes standard output.
  EXPECT_EQ(plain.out, shown.out);

  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  // --quiet silences progress even on a terminal.
  const ProgramRun silenced = RunProgramOnTerminal(quiet, fixture.folder);
  EXPECT_EQ(0, silenced.exitCode);
  EXPECT_EQ("", silenced.err);
  EXPECT_EQ(plain.out, silenced.out);
}

}  // namespace

}  // namespace duvkeltest
