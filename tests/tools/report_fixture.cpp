// Writes the clash report of a small assembly for the browser test: four boxes (names with markup, quotes and
// non-ASCII text), a clash with a location and a contact without one.
#include "HtmlReport.h"

#include <exception>
#include <iostream>

namespace {

// Uses the same corner numbering and triangle list as the test's Box, with separate bounds per
// axis: bit 0 selects x1, bit 1 selects y1, bit 2 selects z1.
duvtool::ReportProduct Box(const char* iName, float x0, float y0, float z0, float x1, float y1, float z1,
                           bool iClashing) {
  duvtool::ReportProduct box;
  box.name = iName;
  box.clashing = iClashing;
  for (int corner = 0; corner < 8; ++corner) {
    box.positions.push_back(corner & 1 ? x1 : x0);
    box.positions.push_back(corner & 2 ? y1 : y0);
    box.positions.push_back(corner & 4 ? z1 : z0);
  }
  box.triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return box;
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 when writing fails (after printing the error), and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: duvkel-report-fixture REPORT.html\n";
    return 2;
  }
  const std::vector<duvtool::ReportProduct> products{Box("Base plate </script><b>", 0, 0, 0, 200, 120, 10, false),
                                                     Box("Bracket \"L\" & 'R'", 20, 20, 10, 60, 40, 80, true),
                                                     Box("Welle \xC3\xB8"
                                                         "12 \xE2\x80\x94 \xE8\xBD\xB4",
                                                         40, 25, 50, 160, 35, 60, true),
                                                     Box("Cover", 120, 60, 10, 190, 110, 40, false)};
  // Clash between the bracket (product 1) and the shaft (product 2). Their boxes overlap over x
  // 40–60, y 25–35, z 50–60, and (50, 30, 55) is the centre of that overlap.
  duvtool::ReportInterference clash{"clash", 6.5, 1, 2};
  clash.hasLocation = true;
  clash.location[0] = 50;
  clash.location[1] = 30;
  clash.location[2] = 55;
  // The cover starts at z = 10, the top of the base plate, so products 0 and 3 touch, hence figure
  // 0 and no location.
  const std::vector<duvtool::ReportInterference> items{clash, {"contact", 0.0, 0, 3}};
  try {
    duvtool::WriteHtmlReport(argv[1], "Fixture assembly <clash report>", products, items);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
