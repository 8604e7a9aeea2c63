// duvkel clash FILE --shapes DIR: import, then the clash computation; the interferences, the unchecked products
// and the pairs found clear.
#include "ClashCommand.h"

#include "ClashReportOutput.h"
#include "ImportReport.h"
#include "ToolSupport.h"

#include <cmath>
#include <cstdlib>

namespace duvtool {

namespace {

ClashSpec SpecOf(const Invocation& iInvocation) {
  ClashSpec spec;
  if (iInvocation.Has("among") && iInvocation.Has("against"))
    throw UsageError{"--among and --against exclude each other"};
  spec.against = iInvocation.Values("against");
  spec.containment = iInvocation.Has("containment");
  if (iInvocation.Has("contacts")) {
    const std::string text = iInvocation.Value("contacts");
    char* end = nullptr;
    spec.distance = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(spec.distance) || spec.distance < 0.0)
      throw UsageError{"--contacts takes a distance, a finite number >= 0, not \"" + text + "\""};
    spec.contacts = true;
  }
  return spec;
}

void PrintPairs(std::ostream& os, const PairCounts& iPairs) {
  os << "\n  Clear (" << iPairs.clear << " of " << Count(iPairs.compared, "pair", "pairs") << " compared"
     << (iPairs.withUnchecked ? ", " + std::to_string(iPairs.withUnchecked) + " with an unchecked product"
                              : std::string())
     << "): ";
  if (iPairs.clear == 0) {
    os << "none\n";
    return;
  }
  std::string names;
  for (const auto& pair : iPairs.clearPairs) names += (names.empty() ? "" : ", ") + pair.first + " / " + pair.second;
  const long long more = iPairs.clear - static_cast<long long>(iPairs.clearPairs.size());
  os << names << (more > 0 ? " and " + std::to_string(more) + " more" : std::string()) << '\n';
}

void WritePairsJson(JsonWriter& ioJson, const PairCounts& iPairs) {
  ioJson.Key("pairs");
  ioJson.BeginObject();
  ioJson.Field("compared", iPairs.compared);
  ioJson.Field("interfering", iPairs.interfering);
  ioJson.Field("withUnchecked", iPairs.withUnchecked);
  ioJson.Field("clear", iPairs.clear);
  ioJson.EndObject();
}

}  // namespace

ClashOutcome ImportAndClash(const Invocation& iInvocation, const std::string& iFile, Progress& ioProgress) {
  const ClashSpec spec = SpecOf(iInvocation);
  if (!iInvocation.Has("shapes")) throw UsageError{"--shapes DIR is needed"};
  UseShapesFolder(iInvocation.Value("shapes"));
  ClashOutcome outcome;
  outcome.document = std::make_unique<Document>(iFile);
  outcome.session = ImportSession(*outcome.document, ioProgress);
  outcome.run = ComputeClashes(outcome.session, spec, ioProgress);
  return outcome;
}

int ShowClashes(const Invocation& iInvocation, ClashOutcome& ioOutcome, Progress& ioProgress) {
  const std::string out = iInvocation.Value("out");
  if (!out.empty()) WriteResultDocument(ioOutcome.run.result, out);

  // Further outputs of one computation (the --html report, the --gltf scene) are written here, from the imported
  // session (ioOutcome.session), the computation (ioOutcome.run) and the command line.

  const ClashRun& run = ioOutcome.run;
  const std::string& file = ioOutcome.document->Name();
  Output output(iInvocation, ClashCsvHeader());
  if (JsonWriter* json = output.Json()) {
    json->Field("file", file);
    json->Field("shapes", iInvocation.Value("shapes"));
    json->Field("selection", run.selection);
    json->Field("kinds", run.kinds);
    WriteClashJson(*json, run.report);
    WritePairsJson(*json, run.pairs);
    WriteProblemsJson(*json, ioOutcome.session.problems);
    json->Key("output");
    if (out.empty()) json->Null();
    else json->String(out);
  } else if (CsvWriter* csv = output.Csv()) {
    WriteClashCsv(*csv, run.report);
  } else {
    std::ostream& os = output.text;
    os << "== Clashes in " << file << ": " << run.selection << " (" << run.kinds << ")\n";
    PrintClashReport(os, run.report);
    PrintPairs(os, run.pairs);
    if (!out.empty())
      os << "  Written to " << out << " ("
         << Count(static_cast<long long>(run.report.interferences.size()), "interference", "interferences") << ", "
         << run.report.unchecked.size() << " unchecked)\n";
    os << '\n';
  }
  output.Finish();
  ReportProblems(file, ioOutcome.session.problems, output, iInvocation.Value("shapes"), ioProgress);
  if (!run.computed) {
    ReportError(file + ": the clash computation failed" +
                    (run.report.message.empty() ? std::string() : ": " + run.report.message),
                ioProgress);
    return kExitFailed;
  }
  return run.report.interferences.empty() && run.report.unchecked.empty() ? kExitDone : kExitInterferences;
}

int RunClash(const Invocation& iInvocation, Progress& ioProgress) {
  ClashOutcome outcome = ImportAndClash(iInvocation, iInvocation.operands[0], ioProgress);
  return ShowClashes(iInvocation, outcome, ioProgress);
}

}  // namespace duvtool
