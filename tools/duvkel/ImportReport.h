// How duvkel shows an import: the products built (table, JSON, CSV) and what could not be built.
#ifndef DUVKEL_TOOL_IMPORT_REPORT_H
#define DUVKEL_TOOL_IMPORT_REPORT_H

#include "Commands.h"
#include "Session.h"

#include <ostream>
#include <string>
#include <vector>

namespace duvtool {

// The CSV columns of one imported product.
std::vector<std::string> ImportCsvHeader();
void WriteProductCsv(CsvWriter& ioCsv, const ImportedProduct& iProduct);
// "products": [...] members.
void WriteProductsJson(JsonWriter& ioJson, const std::vector<ImportedProduct>& iProducts);
// "notBuilt": [...] member.
void WriteProblemsJson(JsonWriter& ioJson, const std::vector<std::string>& iProblems);
// The tree of products and their parameters as tables.
void PrintProducts(std::ostream& os, const std::string& iFile, const ImportedSession& iSession,
                   const std::vector<ImportedProduct>& iProducts);
// What could not be built: a section of the table output (the JSON output carries them itself, WriteProblemsJson)
// and one error line on standard error; with CSV one error line each.
void ReportProblems(const std::string& iFile, const std::vector<std::string>& iProblems, Output& ioOutput,
                    const std::string& iShapes, Progress& ioProgress);

}  // namespace duvtool

#endif
