// Clash report: one self-contained HTML file with a sortable table of the interferences and a 3D view of the
// assembly (three.js, inlined), the clashing products highlighted and each located interference marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duvtool {

struct ReportProduct {
  std::string name;
  std::vector<float> positions;          // x,y,z world coordinates (mm)
  std::vector<std::uint32_t> triangles;  // 3 indices per triangle
  bool clashing = false;
};

struct ReportInterference {
  std::string kind;  // "clash", "contact", "containment"
  double figure;
  std::size_t first, second;  // indexes into the products
  bool hasLocation = false;
  double location[3] = {0, 0, 0};
};

// The meshes of a report hold at most this many triangles in all. Products whose triangles do not fit their share
// of it are decimated by vertex clustering, or drawn as their bounding boxes when clustering cannot bring them under
// it; the rest of the file (names, boxes, table rows) grows with the numbers of products and interferences.
constexpr std::size_t kReportTriangleBudget = 200000;

// Writes one self-contained HTML file at iPath; raises std::runtime_error naming iPath when it cannot, and
// std::out_of_range (writing nothing) when an interference names a product that iProducts does not have. Triangles
// with an index past their product's vertices or a corner that is not finite are left out. The same input always
// gives the same bytes.
void WriteHtmlReport(const std::string& iPath, const std::string& iTitle, const std::vector<ReportProduct>& iProducts,
                     const std::vector<ReportInterference>& iItems);

// The page as a string (what WriteHtmlReport writes), with the triangle budget as a parameter.
std::string HtmlReportText(const std::string& iTitle, const std::vector<ReportProduct>& iProducts,
                           const std::vector<ReportInterference>& iItems,
                           std::size_t iTriangleBudget = kReportTriangleBudget);

}  // namespace duvtool
