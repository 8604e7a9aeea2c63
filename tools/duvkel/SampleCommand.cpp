// duvkel sample [DIR] [--out OUT]: the main job on the bundled samples, through the commands of the program.
//
//   1. index DIR/flat.xml DIR/grouped.xml
//   2. the sample session built from DIR/shapes, exported to OUT/session.xml; index OUT/session.xml
//   3. its shapes stored in OUT/wvt-repository; import OUT/session.xml --shapes OUT/wvt-repository
//   4. clash OUT/session.xml --shapes OUT/wvt-repository --containment -o OUT/clash-result.xml
//      --html OUT/clash-report.html
//   5. clash ... --against "Pump housing" "Bolt M8x40" --contacts 0 --containment -o OUT/clash-result-against.xml
//
// A step that fails is reported and the steps that do not need it still run; the job answers 1 when one failed.
#include "CommandTable.h"
#include "Commands.h"
#include "SampleSession.h"
#include "ToolSupport.h"

#include <filesystem>
#include <system_error>

#ifndef DUVKEL_SAMPLES_FROM_BIN
#define DUVKEL_SAMPLES_FROM_BIN "../share/DUVKelXMLExportUtils/samples"
#endif

namespace duvtool {

namespace {

const char* const kDefaultOut = "duvkel-sample-output";

// The samples installed with the program: DUVKEL_SAMPLES_FROM_BIN, relative to the folder of the running program.
std::string InstalledSamples() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw JobError{"cannot tell where the program is (" + ec.message() + "): give the samples directory"};
  const std::filesystem::path samples = (program.parent_path() / DUVKEL_SAMPLES_FROM_BIN).lexically_normal();
  if (!std::filesystem::is_directory(samples, ec))
    throw JobError{samples.string() + ": the bundled samples are not there: give the samples directory"};
  return samples.string();
}

}  // namespace

int RunSample(const Invocation& iInvocation, Progress& ioProgress) {
  const std::string dir = iInvocation.operands.empty() ? InstalledSamples() : iInvocation.operands[0];
  const std::string out = iInvocation.Has("out") ? iInvocation.Value("out") : kDefaultOut;
  const std::string session = out + "/session.xml", repository = out + "/wvt-repository";
  int status = kExitDone;
  const auto run = [&](const char* iCommand, std::vector<std::string> iArguments) {
    if (iInvocation.quiet) iArguments.push_back("--quiet");
    std::cout.flush();
    const int code = RunCommand(*FindCommand(iCommand), iArguments);
    std::cout.flush();
    // Interferences found are what the clash step is for, not a failure.
    if (code != kExitDone && code != kExitInterferences) status = kExitFailed;
  };
  const auto fail = [&](const std::string& iMessage) {
    ReportError(iMessage, ioProgress);
    status = kExitFailed;
  };

  run("index", {dir + "/flat.xml", dir + "/grouped.xml"});

  bool exported = false;
  try {
    RequireOutputDirectory(out);
    ioProgress.Show("building the sample session");
    DUVDocument_var document = BuildSampleSession(dir);
    ExportSampleSession(document, session);
    ioProgress.Clear();
    std::cout << "Sample session exported (" << document->Root()->ChildCount() << " products)\n\n";
    exported = true;
  } catch (const JobError& e) {
    fail(e.message);
  }
  if (exported) run("index", {session});

  bool stored = false;
  if (!exported) {
    fail("import skipped: the sample session was not exported");
  } else {
    try {
      FillShapeRepository(dir, repository);
      std::cout << "Shape repository: " << SampleShapes().size() << " shapes stored in " << repository << "\n\n";
      stored = true;
    } catch (const JobError& e) {
      fail(e.message);
    }
  }
  if (stored) run("import", {session, "--shapes", repository});

  if (!stored) {
    fail("clashes skipped: the sample session was not imported");
    return status;
  }
  run("clash", {session, "--shapes", repository, "--containment", "-o", out + "/clash-result.xml", "--html",
                out + "/clash-report.html"});
  run("clash", {session, "--shapes", repository, "--against", "Pump housing", "Bolt M8x40", "--contacts", "0",
                "--containment", "-o", out + "/clash-result-against.xml"});
  return status;
}

}  // namespace duvtool
