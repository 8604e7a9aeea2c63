// The clash report page as text: escaping of the data, the bound on its meshes, its table and its determinism. The
// page itself is run in a browser by check_report_in_browser.py.
#include "HtmlReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

using duvtool::HtmlReportText;
using duvtool::ReportInterference;
using duvtool::ReportProduct;

// Builds a cube spanning iLow to iHigh on all three axes. Bit 0 of the corner index picks the high
// x, bit 1 the high y and bit 2 the high z, so corner 5 (binary 101) is (iHigh, iLow, iHigh).
ReportProduct Box(const std::string& iName, float iLow, float iHigh, bool iClashing = false) {
  ReportProduct box;
  box.name = iName;
  box.clashing = iClashing;
  for (int corner = 0; corner < 8; ++corner) {
    for (int axis = 0; axis < 3; ++axis) box.positions.push_back(corner & (1 << axis) ? iHigh : iLow);
  }
  // Twelve triangles, two per face over the eight corners. Twelve is also the smallest mesh the
  // budget test accepts for a product.
  box.triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return box;
}

// A wavy sheet of iCells x iCells squares (2 * iCells^2 triangles) with its corner at iOffset.
ReportProduct Sheet(const std::string& iName, unsigned iCells, float iOffset = 0) {
  ReportProduct sheet;
  sheet.name = iName;
  for (unsigned j = 0; j <= iCells; ++j) {
    for (unsigned i = 0; i <= iCells; ++i) {
      const float x = iOffset + 100.0f * i / iCells, y = iOffset + 100.0f * j / iCells;
      sheet.positions.insert(sheet.positions.end(), {x, y, 10.0f * std::sin(x / 9.0f) * std::cos(y / 7.0f)});
    }
  }
  for (unsigned j = 0; j < iCells; ++j) {
    for (unsigned i = 0; i < iCells; ++i) {
      // a is the cell's lower-left vertex, b the one to its right, c the one a row above and d the
      // diagonal. For iCells = 2, j = 1, i = 0 this gives a = 3, b = 4, c = 6, d = 7.
      const std::uint32_t a = j * (iCells + 1) + i, b = a + 1, c = a + iCells + 1, d = c + 1;
      sheet.triangles.insert(sheet.triangles.end(), {a, b, d, a, d, c});
    }
  }
  return sheet;
}

std::size_t Count(const std::string& iText, const std::string& iPart) {
  std::size_t count = 0;
  // The next search starts one byte after the previous hit, so overlapping hits count: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = iText.find(iPart); at != std::string::npos; at = iText.find(iPart, at + 1)) ++count;
  return count;
}

std::string Lower(std::string iText) {
  // Converts to unsigned char before std::tolower, because bytes such as 0xFF would otherwise
  // reach it as negative values.
  for (char& c : iText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return iText;
}

// What the page says of its meshes: the triangles of each product's mesh (decoded from the length of its base64
// array) and how many products are drawn as boxes.
struct MeshSummary {
  // Triangle count of each drawn mesh, in the order the page lists them.
  std::vector<std::size_t> triangles;
  std::size_t boxes = 0;
  std::size_t Total() const {
    std::size_t total = 0;
    for (const std::size_t count : triangles) total += count;
    return total;
  }
};

// A product drawn as a box has "mesh":null. Every other product carries its triangles as one
// base64 string, read up to the next quote.
MeshSummary Meshes(const std::string& iPage) {
  MeshSummary summary;
  summary.boxes = Count(iPage, "\"mesh\":null");
  const std::string key = "\"triangles\":\"";
  for (std::size_t at = iPage.find(key); at != std::string::npos; at = iPage.find(key, at + 1)) {
    const std::size_t begin = at + key.size(), end = iPage.find('"', begin);
    const std::string base64 = iPage.substr(begin, end - begin);
    const std::size_t padding = Count(base64, "=");
    // Decoded bytes are size / 4 * 3 minus the '=' padding, and each triangle takes 12 bytes
    // (three 4-byte indices). For a 192-character string without padding: 192 / 4 * 3 = 144 bytes,
    // and 144 / 12 = 12 triangles.
    summary.triangles.push_back((base64.size() / 4 * 3 - padding) / 12);
  }
  return summary;
}

// Text from "<tbody>" up to, but not including, "</tbody>", or empty when either tag is missing.
// Limiting the search this way keeps table checks from matching the title or the heading.
std::string TableBody(const std::string& iPage) {
  const std::size_t begin = iPage.find("<tbody>"), end = iPage.find("</tbody>");
  return begin == std::string::npos || end == std::string::npos ? std::string() : iPage.substr(begin, end - begin);
}

TEST(HtmlReport, TextFromTheDataCannotBreakThePage) {
  struct Case {
    std::string name;
    std::string inTable;  // how the table cell shows it
    std::string inData;   // how the JSON data carries it
  };
  const std::vector<Case> cases{
      {"</script><script>alert(1)</script>", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;",
       "\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e"},
      {"</SCRIPT >", "&lt;/SCRIPT &gt;", "\\u003c/SCRIPT \\u003e"},
      {"a\"b'c&d\\e", "a&quot;b&#39;c&amp;d\\e", "a\\\"b'c\\u0026d\\\\e"},
      {"<!-- <script>", "&lt;!-- &lt;script&gt;", "\\u003c!-- \\u003cscript\\u003e"},
      {"Welle \xC3\xB8"
       "12 \xE2\x80\x94 \xE8\xBD\xB4",
       "Welle \xC3\xB8"
       "12 \xE2\x80\x94 \xE8\xBD\xB4",
       "Welle \xC3\xB8"
       "12 \xE2\x80\x94 \xE8\xBD\xB4"},
      {"line\xE2\x80\xA8sep", "line\xE2\x80\xA8sep", "line\\u2028sep"},
      {"bad\xFF\xC3(", "bad\xEF\xBF\xBD\xEF\xBF\xBD(", "bad\xEF\xBF\xBD\xEF\xBF\xBD("},
      {"tab\tbell\x07", "tab\tbell\xEF\xBF\xBD", "tab\\u0009bell\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReportProduct> products{Box(c.name, 0, 1, true), Box("other", 0.5f, 2, true)};
    const std::string page = HtmlReportText(c.name, products, {{c.name, 0.25, 0, 1}});
    // Five script elements (status, data, three.js, controls, page), each ended once; no comment can open.
    const std::string lower = Lower(page);
    // The tags are counted on the lowercased page, so an uppercase "</SCRIPT >" in the data would
    // show up as a sixth tag.
    EXPECT_EQ(Count(lower, "<script"), 5u);
    EXPECT_EQ(Count(lower, "</script"), 5u);
    EXPECT_EQ(Count(lower, "<!--"), 0u);
    // No raw 0xFF byte may reach the page: the invalid input bytes must have been replaced.
    EXPECT_EQ(Count(page, "\xFF"), 0u);
    // Kind and first product in the table, title in <title> and <h1>, name and kind in the data.
    EXPECT_EQ(Count(TableBody(page), ">" + c.inTable + "</td>"), 2u);
    EXPECT_EQ(Count(page, "<title>" + c.inTable + "</title>"), 1u);
    EXPECT_EQ(Count(page, "<h1>" + c.inTable + "</h1>"), 1u);
    // Only one product has this name, since the other is "other", so exactly one "name" entry
    // matches.
    EXPECT_EQ(Count(page, "\"name\":\"" + c.inData + "\""), 1u);
    EXPECT_EQ(Count(page, "\"kind\":\"" + c.inData + "\""), 1u);
  }
}

// Each case gives the expected counts of decimated and boxed products. "everything fits" is 12 +
// 800 = 812 triangles against a budget of exactly 812. "shares too small" gives 200 + 200 + 12
// triangles a budget of 30, so all three become boxes. A budget of 0 boxes everything.
TEST(HtmlReport, MeshesStayWithinTheTriangleBudget) {
  struct Case {
    const char* what;
    std::vector<ReportProduct> products;
    std::size_t budget;
    std::size_t decimated, boxed;
  };
  const std::vector<Case> cases{
      {"everything fits", {Box("a", 0, 1), Sheet("b", 20)}, 812, 0, 0},
      {"one large sheet beside boxes", {Box("a", 0, 1), Sheet("b", 100), Box("c", 2, 3)}, 2000, 1, 0},
      {"two sheets share evenly", {Sheet("a", 60), Sheet("b", 80, 50), Box("c", 0, 1)}, 3000, 2, 0},
      {"shares too small for a mesh", {Sheet("a", 10), Sheet("b", 10, 50), Box("c", 0, 1)}, 30, 0, 3},
      {"no budget at all", {Box("a", 0, 1), Box("b", 1, 2)}, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t input = 0;
    // The input triangle count is the indices divided by three, for comparison when nothing is
    // reduced.
    for (const ReportProduct& product : c.products) input += product.triangles.size() / 3;
    const std::string page = HtmlReportText("budget", c.products, {}, c.budget);
    const MeshSummary meshes = Meshes(page);
    EXPECT_LE(meshes.Total(), c.budget);
    EXPECT_EQ(meshes.boxes, c.boxed);
    // Every product is either a mesh or a box, never dropped.
    EXPECT_EQ(meshes.triangles.size() + meshes.boxes, c.products.size());
    // The trailing comma pins the whole number, so an expected 1 cannot match "decimated":12.
    EXPECT_EQ(Count(page, "\"decimated\":" + std::to_string(c.decimated) + ","), 1u);
    EXPECT_EQ(Count(page, "\"boxed\":" + std::to_string(c.boxed) + ","), 1u);
    if (c.decimated == 0 && c.boxed == 0) {
      EXPECT_EQ(meshes.Total(), input);
    }
    // A decimated product keeps a real shape, not a sliver.
    for (const std::size_t count : meshes.triangles) EXPECT_GE(count, 12u);
  }
}

// The sheets have 204800 and 217800 triangles. The total must fall under the default budget but
// stay above half of it, and the 12-triangle box, third in page order, is kept whole.
TEST(HtmlReport, DefaultBudgetBoundsALargeAssembly) {
  const std::vector<ReportProduct> products{Sheet("large", 320), Sheet("larger", 330, 40), Box("box", 0, 1)};
  const std::string page = HtmlReportText("large", products, {});
  const MeshSummary meshes = Meshes(page);
  ASSERT_EQ(meshes.triangles.size(), 3u);
  EXPECT_LE(meshes.Total(), duvtool::kReportTriangleBudget);
  EXPECT_GT(meshes.Total(), duvtool::kReportTriangleBudget / 2);
  EXPECT_EQ(meshes.triangles[2], 12u);
}

// Vertex 8 is NaN, and index 9 is past the last vertex. Triangle (0, 1, 9) points past the end,
// (0, 1, 8) uses the NaN vertex, (2, 2, 3) repeats a vertex, and 4, 5 leave an unfinished
// triangle. Only the cube's 12 triangles may remain.
TEST(HtmlReport, UnusableTrianglesAreLeftOut) {
  ReportProduct product = Box("box", 0, 1);
  const float nan = std::nanf("");
  product.positions.insert(product.positions.end(), {nan, 0, 0});                        // vertex 8
  product.triangles.insert(product.triangles.end(), {0, 1, 9, 0, 1, 8, 2, 2, 3, 4, 5});  // past the end, NaN, repeated,
                                                                                         // unfinished
  const MeshSummary meshes = Meshes(HtmlReportText("t", {product}, {}));
  ASSERT_EQ(meshes.triangles.size(), 1u);
  EXPECT_EQ(meshes.triangles[0], 12u);

  // The fields are name, positions, triangles and clashing: one vertex and no triangles. Such a
  // product gets neither a box nor a mesh.
  ReportProduct empty{"empty", {1, 2, 3}, {}, false};
  const std::string page = HtmlReportText("t", {empty}, {});
  EXPECT_EQ(Count(page, "\"box\":null,\"mesh\":null"), 1u);
}

// The rows are numbered from 1. Only "clash" and "contact" get their own kind class; any other
// kind gets kind-other. A NaN figure shows as "n/a" with an empty sort key and "figure":null. A
// location containing NaN shows as "none" and "location":null even when hasLocation is set. The
// summary counts all three products, including C, which is not clashing.
TEST(HtmlReport, TableHasARowPerInterference) {
  ReportInterference located{"clash", 1.25, 0, 1};
  located.hasLocation = true;
  located.location[0] = 1.5;
  located.location[1] = -2;
  located.location[2] = 1e-7;
  ReportInterference unknownKind{"overlap?", std::nan(""), 2, 0};
  unknownKind.hasLocation = true;
  unknownKind.location[1] = std::nan("");
  const std::vector<ReportInterference> items{located, {"contact", 0.1, 1, 2}, unknownKind};
  const std::string page =
      HtmlReportText("rows", {Box("A", 0, 1, true), Box("B", 0.5, 2, true), Box("C", 2, 3)}, items);
  const std::string body = TableBody(page);
  EXPECT_EQ(Count(body, "<tr "), 3u);
  const std::vector<std::string> rows{
      "<tr data-index=\"0\" tabindex=\"0\"><td data-sort=\"1\">1</td><td data-sort=\"clash\" class=\"kind-clash\">"
      "clash</td><td data-sort=\"1.25\">1.25</td><td data-sort=\"A\">A</td><td data-sort=\"B\">B</td>"
      "<td data-sort=\"1.5 -2 1e-07\">(1.5, -2, 1e-07)</td></tr>",
      "<tr data-index=\"1\" tabindex=\"0\"><td data-sort=\"2\">2</td><td data-sort=\"contact\" class=\"kind-contact\">"
      "contact</td><td data-sort=\"0.1\">0.1</td><td data-sort=\"B\">B</td><td data-sort=\"C\">C</td>"
      "<td data-sort=\"\">none</td></tr>",
      "<tr data-index=\"2\" tabindex=\"0\"><td data-sort=\"3\">3</td><td data-sort=\"overlap?\" class=\"kind-other\">"
      "overlap?</td><td data-sort=\"\">n/a</td><td data-sort=\"C\">C</td><td data-sort=\"A\">A</td>"
      "<td data-sort=\"\">none</td></tr>"};
  // Each search starts after the previous row, so the rows must also appear in this order.
  std::size_t at = 0;
  for (const std::string& row : rows) {
    const std::size_t found = body.find(row, at);
    ASSERT_NE(found, std::string::npos) << row;
    at = found + row.size();
  }
  EXPECT_EQ(Count(page, "\"location\":[1.5,-2,1e-07]"), 1u);
  EXPECT_EQ(Count(page, "\"location\":null"), 2u);
  EXPECT_EQ(Count(page, "\"figure\":null"), 1u);
  EXPECT_EQ(Count(page, "3 interferences between 3 products"), 1u);
}

TEST(HtmlReport, InterferenceNamingAMissingProductIsRefused) {
  const std::vector<ReportProduct> products{Box("A", 0, 1), Box("B", 0, 1)};
  // With two products, index 2 and index 5 are both out of range. The first call tests the second
  // index, the second call tests the first.
  EXPECT_THROW(HtmlReportText("t", products, {{"clash", 1, 0, 2}}), std::out_of_range);
  EXPECT_THROW(HtmlReportText("t", products, {{"clash", 1, 5, 1}}), std::out_of_range);
}

TEST(HtmlReport, SameInputGivesTheSameBytes) {
  ReportInterference item{"clash", 3, 0, 1};
  item.hasLocation = true;
  // Sheets of 90 cells (16200 triangles each) force decimation under the 5000 budget, so the
  // reduction itself must be deterministic.
  const std::vector<ReportProduct> products{Sheet("a", 90), Sheet("b", 90, 30), Box("c", 0, 1)};
  const std::string first = HtmlReportText("same", products, {item}, 5000);
  EXPECT_EQ(first, HtmlReportText("same", products, {item}, 5000));
  EXPECT_LE(Meshes(first).Total(), 5000u);
}

TEST(HtmlReport, WritesThePageOrNamesThePathItCannotWrite) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "duvkel-html-report-test";
  std::filesystem::create_directories(dir);
  const std::vector<ReportProduct> products{Box("A", 0, 1, true), Box("B", 0.5, 2, true)};
  const std::vector<ReportInterference> items{{"clash", 0.5, 0, 1}};
  const std::string path = (dir / "report.html").string();
  // The page is read back in binary mode, so it must equal HtmlReportText byte for byte with the
  // default budget.
  duvtool::WriteHtmlReport(path, "written", products, items);
  std::ifstream file(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, HtmlReportText("written", products, items));

  // The folder under the scratch directory is never created, so the write must fail with a
  // runtime_error whose message names the path.
  const std::string unwritable = (dir / "no-such-folder" / "report.html").string();
  try {
    duvtool::WriteHtmlReport(unwritable, "t", products, items);
    ADD_FAILURE() << "no error for " << unwritable;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(unwritable), std::string::npos) << error.what();
  }
  // Only EXPECT checks precede this line, so the directory is removed even when a check fails.
  std::filesystem::remove_all(dir);
}

}  // namespace
