// How duvkel shows a clash result: the interferences (kind, figure, both products, location) and the unchecked
// products, as a table, JSON members or CSV rows. Used by clash, merge and filter.
#ifndef DUVKEL_TOOL_CLASH_REPORT_OUTPUT_H
#define DUVKEL_TOOL_CLASH_REPORT_OUTPUT_H

#include "ClashRun.h"
#include "Output.h"

#include <ostream>
#include <string>
#include <vector>

namespace duvtool {

// The CSV columns: one row per interference, then one per unchecked product (kind "unchecked", its reason).
std::vector<std::string> ClashCsvHeader();
void WriteClashCsv(CsvWriter& ioCsv, const ClashReport& iReport);
// A member iKey listing products with a reason, each {"alias", "pdmId", "reason"}.
void WriteProductReasonsJson(JsonWriter& ioJson, const std::string& iKey, const std::vector<ReportedUnchecked>& iList);
// "analysis", "interferences" and "unchecked" members.
void WriteClashJson(JsonWriter& ioJson, const ClashReport& iReport);
// The analysis line, the interferences and the unchecked products as tables.
void PrintClashReport(std::ostream& os, const ClashReport& iReport);

}  // namespace duvtool

#endif
