// duvkel import FILE --shapes DIR: the product tree and parameters an import builds, and what it could not build.
#include "Commands.h"
#include "ImportReport.h"
#include "Session.h"
#include "ToolSupport.h"

namespace duvtool {

// Runs the import subcommand. It requires --shapes and points shape lookup at that folder, then
// imports the first operand into a session and describes its products. The products go out as JSON
// (file, shapes folder, root part number, products and the not-built list), as CSV rows, or as
// text tables. After Finish, the problems are reported on their own, and the exit status is
// kExitDone only when nothing failed to build.
int RunImport(const Invocation& iInvocation, Progress& ioProgress) {
  if (!iInvocation.Has("shapes")) throw UsageError{"--shapes DIR is needed"};
  UseShapesFolder(iInvocation.Value("shapes"));
  Output output(iInvocation, ImportCsvHeader());
  Document document(iInvocation.operands[0]);
  ImportedSession session = ImportSession(document, ioProgress);
  const std::vector<ImportedProduct> products = DescribeProducts(session);
  if (JsonWriter* json = output.Json()) {
    json->Field("file", document.Name());
    json->Field("shapes", iInvocation.Value("shapes"));
    json->Field("rootPartNumber", RootPartNumber(session));
    WriteProductsJson(*json, products);
    WriteProblemsJson(*json, session.problems);
  } else if (CsvWriter* csv = output.Csv()) {
    for (const ImportedProduct& product : products) WriteProductCsv(*csv, product);
  } else {
    PrintProducts(output.text, document.Name(), session, products);
  }
  output.Finish();
  ReportProblems(document.Name(), session.problems, output, iInvocation.Value("shapes"), ioProgress);
  return session.problems.empty() ? kExitDone : kExitFailed;
}

}  // namespace duvtool
