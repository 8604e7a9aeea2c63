// duvkel clash FILE --shapes DIR: import, then the clash computation; the interferences, the unchecked products
// and the pairs found clear.
#include "ClashCommand.h"

#include "ClashReportOutput.h"
#include "HtmlReport.h"
#include "ImportReport.h"
#include "ToolSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

namespace duvtool {

namespace {

ClashSpec SpecOf(const Invocation& iInvocation) {
  ClashSpec spec;
  // --among is only checked against --against here; it is not copied into the spec. The check
  // comes before any other option is read.
  if (iInvocation.Has("among") && iInvocation.Has("against"))
    throw UsageError{"--among and --against exclude each other"};
  spec.against = iInvocation.Values("against");
  spec.containment = iInvocation.Has("containment");
  if (iInvocation.Has("contacts")) {
    const std::string text = iInvocation.Value("contacts");
    char* end = nullptr;
    // The end pointer rejects trailing text such as "1mm", and the empty test rejects "". isfinite
    // rejects "inf", "nan" and overflows such as "1e400", which strtod turns into infinity. So
    // "0.5" is accepted as 0.5, while "-1" is refused.
    spec.distance = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(spec.distance) || spec.distance < 0.0)
      throw UsageError{"--contacts takes a distance, a finite number >= 0, not \"" + text + "\""};
    // contacts is set only after the distance has passed every test.
    spec.contacts = true;
  }
  return spec;
}

void PrintPairs(std::ostream& os, const PairCounts& iPairs) {
  // The part about unchecked products is added only when withUnchecked is nonzero.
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
  // clearPairs may name fewer pairs than clear counts; the rest are summed up. For example, clear
  // 5 with three named pairs ends with "and 2 more". When clearPairs holds as many pairs as clear
  // or more, nothing is added.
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

// What --html and --gltf wrote, for the output.
struct SceneOutputs {
  std::string html, gltf;          // the options' values ("" when not given)
  std::vector<std::string> files;  // the .glb files written in gltf
  // Set to the number of products handed to the HTML report; it stays 0 without --html.
  size_t reportProducts = 0;
  std::vector<ReportedUnchecked> withoutGeometry;  // the products read without triangles, and why
};

// The clashing pairs (kind clash, each pair of products once, in the order of the result) as indexes of products.
std::vector<std::pair<size_t, size_t>> ClashingPairs(const ClashReport& iReport,
                                                     const std::vector<std::pair<size_t, size_t>>& iPlaces) {
  std::vector<std::pair<size_t, size_t>> pairs;
  std::set<std::pair<size_t, size_t>> seen;
  // iPlaces runs in step with iReport.interferences, so index k names the two products of
  // interference k.
  for (size_t k = 0; k < iPlaces.size(); ++k) {
    const auto& [first, second] = iPlaces[k];
    // The set keys on (min, max), so A/B and B/A count as one pair; the order of the first
    // occurrence is the one kept.
    if (iReport.interferences[k].kind == strCLASH_KIND_CLASH &&
        seen.insert({std::min(first, second), std::max(first, second)}).second)
      pairs.emplace_back(first, second);
  }
  return pairs;
}

// The file names of the pairs' scenes: "ALIAS1--ALIAS2.glb" made safe for a file name; names two pairs share are
// numbered "001-ALIAS1--ALIAS2.glb", "002-...", skipping any name another pair has.
std::vector<std::string> SceneFileNames(const std::vector<PlacedProduct>& iProducts,
                                        const std::vector<std::pair<size_t, size_t>>& iPairs) {
  std::vector<std::string> bases;
  std::map<std::string, int> uses;
  // First pass: make each pair's base name and count how many pairs share it.
  for (const auto& [first, second] : iPairs) {
    bases.push_back(DUVSafeFileName(iProducts[first].alias + "--" + iProducts[second].alias));
    ++uses[bases.back()];
  }
  // Base names used by a single pair are taken from the start, so a numbered name never reuses one
  // of them.
  std::set<std::string> taken;
  for (const std::string& base : bases)
    if (uses[base] == 1) taken.insert(base);
  std::map<std::string, int> numbers;
  std::vector<std::string> names;
  for (const std::string& base : bases) {
    std::string name = base;
    // Only bases shared by more than one pair are numbered, and the number rises until the name is
    // not taken yet. Example: "a--b" for two pairs and "001-a--b" for a third. The first a--b pair
    // tries 001-a--b, finds it taken and gets 002-a--b; the second gets 003-a--b, since
    // numbers[base] keeps counting across occurrences.
    while (uses[base] > 1 && (name == base || !taken.insert(name).second)) {
      char number[16];
      // %03d pads to three digits, and larger numbers simply grow wider; 16 bytes hold any int
      // with its "-".
      std::snprintf(number, sizeof number, "%03d-", ++numbers[base]);
      name = number + base;
    }
    names.push_back(name + ".glb");
  }
  return names;
}

// --gltf DIR: one .glb per clashing pair, its two products as named nodes. JobError naming DIR (or the file).
void WriteScenes(const std::string& iDir, const ImportedSession& iSession, const ClashReport& iReport,
                 const std::vector<std::pair<size_t, size_t>>& iPlaces, std::vector<PlacedProduct>& ioProducts,
                 SceneOutputs& ioOutputs) {
  std::error_code error;
  // The error_code form does not throw. The is_directory check also refuses a path that ends up
  // being something other than a folder.
  std::filesystem::create_directories(iDir, error);
  if (error || !std::filesystem::is_directory(iDir))
    throw JobError{iDir + ": cannot make the glTF folder" + (error ? " (" + error.message() + ")" : std::string())};
  const std::vector<std::pair<size_t, size_t>> pairs = ClashingPairs(iReport, iPlaces);
  const std::vector<std::string> names = SceneFileNames(ioProducts, pairs);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto& [first, second] = pairs[k];
    // Only the two meshes this pair needs are read, into ioProducts.
    ReadPlacedMesh(iSession, first, ioProducts);
    ReadPlacedMesh(iSession, second, ioProducts);
    const std::string path = (std::filesystem::path(iDir) / names[k]).string();
    DUVUnicodeString message;
    if (FAILED(DUVWriteGltf({ioProducts[first].mesh, ioProducts[second].mesh},
                            {ioProducts[first].alias, ioProducts[second].alias}, path, message)))
      throw JobError{message.ToStdString().empty() ? path + ": cannot write the glTF file" : message.ToStdString()};
    ioOutputs.files.push_back(names[k]);
  }
}

// --html REPORT: every product of the computation with its placed mesh, and the interferences. JobError naming it.
void WriteReport(const std::string& iPath, const std::string& iTitle, const ImportedSession& iSession,
                 const ClashReport& iReport, const std::vector<std::pair<size_t, size_t>>& iPlaces,
                 std::vector<PlacedProduct>& ioProducts) {
  // The meshes' positions and triangles are moved out of ioProducts, which leaves those meshes
  // empty. This is why WriteSceneOutputs writes the glTF scenes before the report.
  std::vector<ReportProduct> products(ioProducts.size());
  for (size_t i = 0; i < products.size(); ++i) {
    ReadPlacedMesh(iSession, i, ioProducts);
    products[i].name = ioProducts[i].alias;
    products[i].positions = std::move(ioProducts[i].mesh.positions);
    products[i].triangles = std::move(ioProducts[i].mesh.triangles);
  }
  std::vector<ReportInterference> items;
  for (size_t k = 0; k < iPlaces.size(); ++k) {
    const ReportedInterference& interference = iReport.interferences[k];
    ReportInterference item;
    item.kind = interference.kind;
    // An empty figure becomes NaN. Otherwise strtod takes the leading number and ignores the end
    // pointer.
    item.figure = interference.figure.empty() ? std::numeric_limits<double>::quiet_NaN()
                                              : std::strtod(interference.figure.c_str(), nullptr);
    item.first = iPlaces[k].first;
    item.second = iPlaces[k].second;
    // A clash is located at its point, a contact or a containment halfway between the nearest points.
    item.hasLocation = interference.hasPoint || interference.hasPoints;
    // When there is no location, the array is left as it is. A single point wins over a pair of
    // points; for the pair, (0,0,0) and (2,4,6) give the midpoint (1,2,3).
    for (int c = 0; c < 3 && item.hasLocation; ++c)
      item.location[c] =
          interference.hasPoint ? interference.point[c] : (interference.point1[c] + interference.point2[c]) / 2.0;
    // Only the clash kind marks both products as clashing; contacts and containments do not.
    if (item.kind == strCLASH_KIND_CLASH) products[item.first].clashing = products[item.second].clashing = true;
    items.push_back(item);
  }
  try {
    WriteHtmlReport(iPath, iTitle, products, items);
  } catch (const std::runtime_error&) {
    throw JobError{iPath + ": cannot write the HTML report"};
  }
}

void WriteScenesJson(JsonWriter& ioJson, const SceneOutputs& iScenes) {
  ioJson.Key("html");
  // A missing option is written as JSON null, not as an empty string.
  if (iScenes.html.empty()) ioJson.Null();
  else ioJson.String(iScenes.html);
  ioJson.Key("gltf");
  if (iScenes.gltf.empty()) {
    ioJson.Null();
  } else {
    ioJson.BeginObject();
    ioJson.Field("folder", iScenes.gltf);
    ioJson.Key("files");
    ioJson.BeginArray();
    for (const std::string& name : iScenes.files) ioJson.String(name);
    ioJson.EndArray();
    ioJson.EndObject();
  }
  // The withoutGeometry array is always written, even when it is empty.
  WriteProductReasonsJson(ioJson, "withoutGeometry", iScenes.withoutGeometry);
}

void PrintScenes(std::ostream& os, const SceneOutputs& iScenes, const ClashReport& iReport) {
  if (!iScenes.gltf.empty()) {
    os << "  glTF: " << Count(static_cast<long long>(iScenes.files.size()), "clashing pair", "clashing pairs")
       << " written to " << iScenes.gltf;
    std::string names;
    for (const std::string& name : iScenes.files) names += (names.empty() ? "" : ", ") + name;
    os << (names.empty() ? std::string() : ": " + names) << '\n';
  }
  if (!iScenes.html.empty())
    os << "  Report written to " << iScenes.html << " ("
       << Count(static_cast<long long>(iScenes.reportProducts), "product", "products") << ", "
       << Count(static_cast<long long>(iReport.interferences.size()), "interference", "interferences") << ")\n";
  // Filled only when at least one writer read meshes, so this prints nothing without --html or
  // --gltf.
  for (const ReportedUnchecked& product : iScenes.withoutGeometry)
    os << "  Without geometry (not drawn): " << product.alias << " (" << product.pdmId << "): " << product.reason
       << '\n';
}

// Writes what --gltf and --html ask for, the glTF files first.
SceneOutputs WriteSceneOutputs(const Invocation& iInvocation, const std::string& iTitle,
                               const ImportedSession& iSession, const ClashReport& iReport) {
  SceneOutputs outputs;
  outputs.html = iInvocation.Value("html");
  outputs.gltf = iInvocation.Value("gltf");
  // With neither option given, no product is read and withoutGeometry stays empty.
  if (outputs.html.empty() && outputs.gltf.empty()) return outputs;
  std::vector<PlacedProduct> products = ComputationProducts(iSession);
  // places runs in step with iReport.interferences, and both writers index them together.
  const std::vector<std::pair<size_t, size_t>> places = InterferingProducts(products, iReport);
  if (!outputs.gltf.empty()) WriteScenes(outputs.gltf, iSession, iReport, places, products, outputs);
  if (!outputs.html.empty()) {
    WriteReport(outputs.html, iTitle, iSession, iReport, places, products);
    outputs.reportProducts = products.size();
  }
  // Only products a writer actually read can be listed. A product that no glTF pair needed, and
  // that no report read, is left out even if it has no triangles.
  for (const PlacedProduct& product : products)
    if (product.read && !product.missing.empty())
      outputs.withoutGeometry.push_back({product.alias, product.pdmId, product.missing});
  return outputs;
}

}  // namespace

ClashOutcome ImportAndClash(const Invocation& iInvocation, const std::string& iFile, Progress& ioProgress) {
  // The options are checked before --shapes and before any file is touched, so a usage error is
  // raised before any work starts.
  const ClashSpec spec = SpecOf(iInvocation);
  if (!iInvocation.Has("shapes")) throw UsageError{"--shapes DIR is needed"};
  UseShapesFolder(iInvocation.Value("shapes"));
  ClashOutcome outcome;
  // Each step feeds the next: the document read from iFile, the session imported from it, then the
  // clash run on that session.
  outcome.document = std::make_unique<Document>(iFile);
  outcome.session = ImportSession(*outcome.document, ioProgress);
  outcome.run = ComputeClashes(outcome.session, spec, ioProgress);
  return outcome;
}

int ShowClashes(const Invocation& iInvocation, ClashOutcome& ioOutcome, Progress& ioProgress) {
  const std::string out = iInvocation.Value("out");
  // --out is written first, whatever output format is chosen, and before the computation's success
  // is checked.
  if (!out.empty()) WriteResultDocument(ioOutcome.run.result, out);

  const ClashRun& run = ioOutcome.run;
  const std::string& file = ioOutcome.document->Name();
  const std::string heading = "Clashes in " + file + ": " + run.selection + " (" + run.kinds + ")";
  // The same heading serves as the HTML report's title and as the text output's heading line.
  const SceneOutputs scenes = WriteSceneOutputs(iInvocation, heading, ioOutcome.session, run.report);
  Output output(iInvocation, ClashCsvHeader());
  // Exactly one format is produced: JSON when chosen, else CSV, else the text tables.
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
    WriteScenesJson(*json, scenes);
  } else if (CsvWriter* csv = output.Csv()) {
    WriteClashCsv(*csv, run.report);
  } else {
    std::ostream& os = output.text;
    os << "== " << heading << '\n';
    PrintClashReport(os, run.report);
    PrintPairs(os, run.pairs);
    if (!out.empty())
      os << "  Written to " << out << " ("
         << Count(static_cast<long long>(run.report.interferences.size()), "interference", "interferences") << ", "
         << run.report.unchecked.size() << " unchecked)\n";
    PrintScenes(os, scenes, run.report);
    os << '\n';
  }
  // Output is finished before problems and errors are reported, so the result is complete even
  // when the exit code shows failure.
  output.Finish();
  ReportProblems(file, ioOutcome.session.problems, output, iInvocation.Value("shapes"), ioProgress);
  // A failed computation returns kExitFailed even when some interferences were reported.
  if (!run.computed) {
    ReportError(file + ": the clash computation failed" +
                    (run.report.message.empty() ? std::string() : ": " + run.report.message),
                ioProgress);
    return kExitFailed;
  }
  return run.report.interferences.empty() && run.report.unchecked.empty() ? kExitDone : kExitInterferences;
}

int RunClash(const Invocation& iInvocation, Progress& ioProgress) {
  // The first operand is the file to import.
  ClashOutcome outcome = ImportAndClash(iInvocation, iInvocation.operands[0], ioProgress);
  return ShowClashes(iInvocation, outcome, ioProgress);
}

}  // namespace duvtool
