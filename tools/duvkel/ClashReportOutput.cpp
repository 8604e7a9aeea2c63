// A clash result in each output format.
#include "ClashReportOutput.h"

#include "ToolSupport.h"

#include <cstdlib>

namespace duvtool {

namespace {

std::string Where(const ReportedInterference& iInterference) {
  // A pair of points wins and is shown as "(p1) to (p2)". Without it, the single point is shown,
  // followed by its direction when there is one. With neither, the cell is "-".
  if (iInterference.hasPoints)
    return "(" + Triple(iInterference.point1[0], iInterference.point1[1], iInterference.point1[2]) + ") to (" +
           Triple(iInterference.point2[0], iInterference.point2[1], iInterference.point2[2]) + ")";
  if (!iInterference.hasPoint) return "-";
  std::string where = "(" + Triple(iInterference.point[0], iInterference.point[1], iInterference.point[2]) + ")";
  if (iInterference.hasDirection)
    where +=
        " along (" + Triple(iInterference.direction[0], iInterference.direction[1], iInterference.direction[2]) + ")";
  return where;
}

std::vector<std::string> CoordinateCells(bool iHas, const double* iValues) {
  std::vector<std::string> cells;
  // When iHas is false, three blank cells still fill the columns, so every row keeps the header's
  // width.
  for (int k = 0; k < 3; ++k) cells.push_back(iHas ? NumberText(iValues[k]) : std::string());
  return cells;
}

}  // namespace

std::vector<std::string> ClashCsvHeader() {
  // 19 columns: six for the kind, figure and products, four groups of three coordinates, and the
  // reason.
  return {"kind",  "figure", "alias1", "pdm_id1", "alias2", "pdm_id2", "x",  "y",  "z",     "dir_x",
          "dir_y", "dir_z",  "x1",     "y1",      "z1",     "x2",      "y2", "z2", "reason"};
}

void WriteClashCsv(CsvWriter& ioCsv, const ClashReport& iReport) {
  for (const ReportedInterference& interference : iReport.interferences) {
    std::vector<std::string> row = {interference.kind,   interference.figure, interference.alias1,
                                    interference.pdmId1, interference.alias2, interference.pdmId2};
    // The four groups add 12 cells to the first six; the empty reason below brings the row to the
    // header's 19.
    for (const auto& cells : {CoordinateCells(interference.hasPoint, interference.point),
                              CoordinateCells(interference.hasDirection, interference.direction),
                              CoordinateCells(interference.hasPoints, interference.point1),
                              CoordinateCells(interference.hasPoints, interference.point2)})
      row.insert(row.end(), cells.begin(), cells.end());
    row.push_back("");
    ioCsv.Row(row);
  }
  for (const ReportedUnchecked& unchecked : iReport.unchecked) {
    // Sized from the header, so every cell the product does not fill (figure, second product,
    // coordinates) stays blank.
    std::vector<std::string> row(ClashCsvHeader().size());
    row[0] = "unchecked";
    // The product goes into the alias1 and pdm_id1 columns.
    row[2] = unchecked.alias;
    row[3] = unchecked.pdmId;
    row.back() = unchecked.reason;
    ioCsv.Row(row);
  }
}

void WriteProductReasonsJson(JsonWriter& ioJson, const std::string& iKey, const std::vector<ReportedUnchecked>& iList) {
  ioJson.Key(iKey);
  ioJson.BeginArray();
  for (const ReportedUnchecked& product : iList)
    ioJson.TextObject({{"alias", product.alias}, {"pdmId", product.pdmId}, {"reason", product.reason}});
  ioJson.EndArray();
}

void WriteClashJson(JsonWriter& ioJson, const ClashReport& iReport) {
  ioJson.Key("analysis").TextObject({{"name", iReport.name}, {"status", iReport.status}, {"message", iReport.message}});
  ioJson.Key("interferences");
  ioJson.BeginArray();
  for (const ReportedInterference& interference : iReport.interferences) {
    ioJson.BeginObject();
    ioJson.Field("kind", interference.kind);
    ioJson.Key("figure");
    // An empty figure is written as null; otherwise strtod turns the text into a JSON number.
    if (interference.figure.empty()) ioJson.Null();
    else ioJson.Number(std::strtod(interference.figure.c_str(), nullptr));
    ioJson.Key("product1").TextObject({{"alias", interference.alias1}, {"pdmId", interference.pdmId1}});
    ioJson.Key("product2").TextObject({{"alias", interference.alias2}, {"pdmId", interference.pdmId2}});
    // Point, direction and point-pair members are left out when absent rather than written as
    // null.
    if (interference.hasPoint) ioJson.Key("point").Numbers(interference.point, 3);
    if (interference.hasDirection) ioJson.Key("direction").Numbers(interference.direction, 3);
    if (interference.hasPoints) {
      ioJson.Key("point1").Numbers(interference.point1, 3);
      ioJson.Key("point2").Numbers(interference.point2, 3);
    }
    ioJson.EndObject();
  }
  ioJson.EndArray();
  WriteProductReasonsJson(ioJson, "unchecked", iReport.unchecked);
}

void PrintClashReport(std::ostream& os, const ClashReport& iReport) {
  os << "  Analysis \"" << iReport.name << "\": " << iReport.status << ", "
     << Count(static_cast<long long>(iReport.interferences.size()), "interference", "interferences")
     << (iReport.message.empty() ? "" : " (" + iReport.message + ")") << "\n\n";
  Table table({"Kind", "Figure", "Product 1", "PDM id 1", "Product 2", "PDM id 2", "Where"});
  for (const ReportedInterference& interference : iReport.interferences)
    table.Add({interference.kind, interference.figure.empty() ? "-" : interference.figure, interference.alias1,
               interference.pdmId1, interference.alias2, interference.pdmId2, Where(interference)});
  // With no interferences only the analysis line is printed, and no empty table.
  if (table.Rows()) {
    table.Print(os, "  ");
    os << '\n';
  }
  if (iReport.unchecked.empty()) {
    os << "  Unchecked products: none\n";
    return;
  }
  // The unchecked products get their own three-column table after the interferences.
  os << "  Unchecked products (not compared, or not wholly): " << iReport.unchecked.size() << "\n\n";
  Table unchecked({"Product", "PDM id", "Reason"});
  for (const ReportedUnchecked& product : iReport.unchecked)
    unchecked.Add({product.alias, product.pdmId, product.reason});
  unchecked.Print(os, "  ");
}

}  // namespace duvtool
