// duvkel-index: the library's main job on the command line.
//
//   duvkel-index sample [DIR] [--out OUT]   the whole round: index DIR/flat.xml and DIR/grouped.xml, build the
//                                           sample session from the shape files of DIR/shapes, export it to
//                                           OUT/session.xml and index it back, import it into a new document
//                                           (shapes from the repository folder OUT/wvt-repository), compute
//                                           its clashes into OUT/clash-result.xml and OUT/clash-result-merged.xml
//   duvkel-index flat FILE...               flat exchange documents
//   duvkel-index grouped FILE...            grouped exchange documents
//   duvkel-index header FILE...             transaction header only
//
// Exit code: 0 when every step succeeded, 1 when one did not (the reason, naming the file and, for malformed
// XML, the parser's line and column, goes to standard error; the other steps still run), 2 for bad usage.
#include "ClashJob.h"
#include "ImportJob.h"
#include "SampleJob.h"
#include "ToolSupport.h"

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifndef DUVKEL_SAMPLES_DIR
#define DUVKEL_SAMPLES_DIR "samples"
#endif
#ifndef DUVKEL_SAMPLE_OUT_DIR
#define DUVKEL_SAMPLE_OUT_DIR "duvkel-sample-output"
#endif

namespace {

const char* const kProgram = "duvkel-index";

void Usage(std::ostream& os) {
  os << "usage: " << kProgram << " sample [DIR] [--out OUT]  index DIR/flat.xml and DIR/grouped.xml; build the\n"
     << "           sample session from DIR/shapes, export it to OUT/session.xml, index it, import it\n"
     << "           and compute its clashes into OUT/clash-result*.xml\n"
     << "           (defaults: DIR " << DUVKEL_SAMPLES_DIR << ", OUT " << DUVKEL_SAMPLE_OUT_DIR << ")\n"
     << "       " << kProgram << " flat FILE...                index flat exchange documents\n"
     << "       " << kProgram << " grouped FILE...             index grouped exchange documents\n"
     << "       " << kProgram << " header FILE...              print the transaction header\n";
}

// The steps of the sample job. The session document is shared by the steps that follow its building.
std::vector<std::function<void()>> SampleSteps(const std::string& iDir, const std::string& iOut) {
  struct Shared {
    std::string exported;
    std::unique_ptr<duvtool::ImportedSession> imported;
  };
  auto shared = std::make_shared<Shared>();
  return {
      [iDir] { duvtool::ShowFlat(iDir + "/flat.xml"); },
      [iDir] { duvtool::ShowGrouped(iDir + "/grouped.xml"); },
      [iDir, iOut, shared] {
        duvtool::RequireOutputDirectory(iOut);
        DUVDocument_var session = duvtool::BuildSampleSession(iDir);
        const std::string path = iOut + "/session.xml";
        duvtool::ExportSampleSession(session, path);
        std::cout << "Sample session exported (" << session->Root()->ChildCount() << " products)\n";
        duvtool::ShowFlat(path);
        shared->exported = path;
      },
      [iDir, iOut, shared] {
        if (shared->exported.empty()) throw duvtool::JobError{"import skipped: the sample session was not exported"};
        duvtool::FillShapeRepository(iDir, iOut + "/wvt-repository");
        shared->imported = std::make_unique<duvtool::ImportedSession>(duvtool::ImportSampleSession(shared->exported));
      },
      [iOut, shared] {
        if (!shared->imported) throw duvtool::JobError{"clashes skipped: the sample session was not imported"};
        duvtool::RunSampleClashes(*shared->imported, iOut);
      },
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    Usage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  std::vector<std::string> files(args.begin() + 1, args.end());

  const std::map<std::string, std::function<void(const std::string&)>> perFile = {
      {"flat", duvtool::ShowFlat}, {"grouped", duvtool::ShowGrouped}, {"header", duvtool::ShowHeader}};
  std::vector<std::function<void()>> steps;
  if (command == "sample") {
    std::string dir = DUVKEL_SAMPLES_DIR, out = DUVKEL_SAMPLE_OUT_DIR;
    bool dirGiven = false;
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i] == "--out" && i + 1 < files.size() && !files[i + 1].empty()) {
        out = files[++i];
      } else if (!dirGiven && !files[i].empty() && files[i][0] != '-') {
        dir = files[i];
        dirGiven = true;
      } else {
        Usage(std::cerr);
        return 2;
      }
    }
    steps = SampleSteps(dir, out);
  } else if (auto it = perFile.find(command); it != perFile.end()) {
    if (files.empty()) {
      Usage(std::cerr);
      return 2;
    }
    for (const std::string& file : files) steps.push_back([fn = it->second, file] { fn(file); });
  } else {
    std::cerr << kProgram << ": unknown command \"" << command << "\"\n";
    Usage(std::cerr);
    return 2;
  }

  int status = 0;
  for (const auto& step : steps) {
    try {
      step();
    } catch (const duvtool::JobError& e) {
      std::cout.flush();
      std::cerr << kProgram << ": error: " << e.message << '\n';
      status = 1;
    } catch (const DUVError& e) {
      std::cout.flush();
      std::cerr << kProgram << ": error: " << e.what() << '\n';
      status = 1;
    } catch (const std::bad_alloc&) {
      std::cerr << kProgram << ": error: out of memory\n";
      return 1;
    }
  }
  return status;
}
