// Fixture documents and shapes for the tests of duvkel, and the program run as a child process.
#include "DuvkelProgram.h"

#include "Meshes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is the POSIX process environment; Spawn hands it to posix_spawn unchanged, so the child
// sees the same variables as the test.
extern char** environ;

namespace duvkeltest {

namespace {

// Each fixture document starts with this text and closes the root itself with "</Components>\n".
// The header values SRV-T and TX-T-1 are what the info cases expect back.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Components ServerMarker=\"SRV-T\" ServerHost=\"host.test\" Transaction=\"TX-T-1\" PRCName=\"Test rig\">\n";

// One component at translation (x, y, z) with one shape ("" for none).
std::string Component(const std::string& iAlias, const std::string& iId, const std::string& iShape, double iX,
                      double iY, double iZ, const std::string& iIndent = "  ") {
  const std::string& in = iIndent;
  // The Rx, Ry and Rz rows are always the identity, so a component is only moved, never turned.
  // std::to_string writes six decimals, so 5 becomes "5.000000". Putting iIndent before every line
  // lets the same text sit one level deeper inside a group element.
  std::string text = in + "<Component ComponentUuid=\"" + iId + "\" ComponentType=\"Part\" Alias=\"" + iAlias +
                     "\" Alien=\"\">\n" + in + "  <ShapePosition>\n" + in + "    <T Ux=\"" + std::to_string(iX) +
                     "\" Uy=\"" + std::to_string(iY) + "\" Uz=\"" + std::to_string(iZ) + "\"/>\n" + in +
                     "    <Rx Ux=\"1\" Uy=\"0\" Uz=\"0\"/>\n" + in + "    <Ry Ux=\"0\" Uy=\"1\" Uz=\"0\"/>\n" + in +
                     "    <Rz Ux=\"0\" Uy=\"0\" Uz=\"1\"/>\n" + in + "  </ShapePosition>\n" + in +
                     "  <ComponentShapes>\n";
  // An empty iShape leaves ComponentShapes with no child, which gives a component without a shape.
  if (!iShape.empty()) text += in + "    <ComponentShape ShapeType=\"Body\" ShapeId=\"" + iShape + "\"/>\n";
  return text + in + "  </ComponentShapes>\n" + in + "</Component>\n";
}

// These are the corners of the box in every shape file except dup.wvt. With the documents'
// translations, a box at x 0 and one at x 5 share a slab 5 wide ([5, 10]). The box at 20 then lies
// 5 beyond the one at 5, whose far face is at 15.
const duvtest::Point3 kLo{0, 0, 0}, kHi{10, 10, 10};

}  // namespace

Fixture::Fixture(const std::string& iFolder) : folder(iFolder) {
  namespace fs = std::filesystem;
  // create_directories also makes the fixture folder itself when it does not exist yet, so the
  // writes below have somewhere to go.
  fs::create_directories(Path("shapes"));
  const std::string shapes = Path("shapes");
  const duvtest::Mesh box = duvtest::BoxMesh(kLo, kHi);
  duvtest::WriteFileIn(shapes, "box-a.stl", duvtest::StlText(box));
  duvtest::WriteFileIn(shapes, "box-b.OBJ", duvtest::ObjText(box));
  duvtest::WriteFileIn(shapes, "box-c.ply", duvtest::PlyText(duvtest::BoxQuads(kLo, kHi)));
  duvtest::WriteFileIn(shapes, "box-d.off", duvtest::OffText(duvtest::BoxQuads(kLo, kHi)));
  // Both dup files answer the shape name "dup" but hold different boxes: x 500 to 510 here,
  // against 0 to 10 in dup.stl. Whether "Dup" clashes with Block A at the origin therefore shows
  // which file the program took.
  duvtest::WriteFileIn(shapes, "dup.wvt", duvtest::StlText(duvtest::BoxMesh({500, 0, 0}, {510, 10, 10})));
  duvtest::WriteFileIn(shapes, "dup.stl", duvtest::StlText(box));
  // The same box as binary STL, under an extension spelled in mixed case.
  duvtest::WriteFileIn(shapes, "mixed.Stl", duvtest::StlBinary(box));
  // The text stops inside an open facet, with no endloop, endfacet or endsolid.
  duvtest::WriteFileIn(shapes, "broken.stl", "solid broken\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n");

  // "Block, B" holds a comma, so CSV output must quote it. "Écrou C" holds non-ASCII text, and
  // "missing-shape" names no file in shapes.
  const std::string flat = std::string(kHeader) + Component("Block A", "c-a", "box-a", 0, 0, 0) +
                           Component("Block, B", "c-b", "box-b", 5, 0, 0) +
                           Component("Écrou C", "c-c", "box-c", 20, 0, 0) +
                           Component("Lost D", "c-d", "missing-shape", 40, 0, 0) +
                           Component("Far E", "c-e", "box-d", 100, 0, 0) + "</Components>\n";
  duvtest::WriteFileIn(folder, "flat.xml", flat);
  // The same flat text is written under a folder and a file name with non-ASCII letters, so such a
  // path reaches the program as bytes.
  fs::create_directories(Path("données"));
  duvtest::WriteFileIn(Path("données"), "été.xml", flat);
  duvtest::WriteFileIn(folder, "clear.xml",
                       std::string(kHeader) + Component("Block A", "c-a", "box-a", 0, 0, 0) +
                           Component("Far E", "c-e", "box-d", 100, 0, 0) + "</Components>\n");
  duvtest::WriteFileIn(folder, "precedence.xml",
                       std::string(kHeader) + Component("Block A", "c-a", "box-a", 0, 0, 0) +
                           Component("Dup", "c-dup", "dup", 0, 0, 0) + Component("Mixed", "c-m", "mixed", 300, 0, 0) +
                           "</Components>\n");
  duvtest::WriteFileIn(
      folder, "pairs.xml",
      std::string(kHeader) + Component("001-Pin/1", "c-p0", "box-a", 0, 0, 0) +
          Component("Sleeve", "c-s0", "box-b", 5, 0, 0) + Component("Pin/1", "c-p1", "box-a", 100, 0, 0) +
          Component("Sleeve", "c-s1", "box-b", 105, 0, 0) + Component("Pin/1", "c-p2", "box-a", 200, 0, 0) +
          Component("Sleeve", "c-s2", "box-b", 205, 0, 0) + Component("Broken", "c-x", "broken", 400, 0, 0) +
          "</Components>\n");
  // Groups are nested Components elements carrying an Alias, with their components indented four
  // spaces. "None" is self-closed, a group with no component.
  duvtest::WriteFileIn(folder, "grouped.xml",
                       std::string(kHeader) + "  <Components Alias=\"Left\">\n" +
                           Component("Block A", "c-a", "box-a", 0, 0, 0, "    ") +
                           Component("Block, B", "c-b", "box-b", 5, 0, 0, "    ") + "  </Components>\n" +
                           "  <Components Alias=\"Right\">\n" + Component("Écrou C", "c-c", "box-c", 20, 0, 0, "    ") +
                           "  </Components>\n  <Components Alias=\"None\"/>\n</Components>\n");
  duvtest::WriteFileIn(folder, "malformed.xml",
                       std::string(kHeader) + "  <Component ComponentUuid=\"x\" Alias=\"x\">\n" +
                           "    <ComponentShapes>\n  </Component>\n</Components>\n");
}

// The text is split on LF only. "a\n\nb" gives "a", "" and "b". A final LF adds no empty line,
// because the loop stops once start reaches the size. An empty text gives no lines. Only one CR at
// the very end of a line is removed.
std::vector<std::string> Lines(const std::string& iText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < iText.size()) {
    size_t end = iText.find('\n', start);
    if (end == std::string::npos) end = iText.size();
    std::string line = iText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // For a last line without LF, end is the size, so start passes it and the loop ends.
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ProgramRun::OutLines() const { return Lines(out); }
std::vector<std::string> ProgramRun::ErrLines() const { return Lines(err); }

namespace {

// Runs the program with standard input from iIn, standard output to iOut and standard error to iErr (opened with
// iErrFlags); answers its exit code (128 + the signal when a signal ended it), -1 when it could not be started.
int Spawn(const std::vector<std::string>& iArguments, const std::string& iWorkDir, const std::string& iIn,
          const std::string& iOut, const std::string& iErr, int iErrFlags) {
  // argv[0] is the DUVKEL_PROGRAM path itself. The char pointers below point into these strings,
  // so argv must stay alive until posix_spawn returns. &argument[0] gives the non-const char* that
  // posix_spawn's argument list needs.
  std::vector<std::string> argv = {DUVKEL_PROGRAM};
  argv.insert(argv.end(), iArguments.begin(), iArguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(&argument[0]);
  // The argument list must end with a null pointer.
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order. The three opens replace descriptors 0, 1 and 2,
  // and the chdir comes last, so iIn, iOut and iErr are resolved from the test's own directory.
  // This is why RunProgram builds them with the iWorkDir prefix.
  posix_spawn_file_actions_addopen(&actions, 0, iIn.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, iOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, iErr.c_str(), iErrFlags, 0600);
  // posix_spawn_file_actions_addchdir_np is a non-standard extension. It makes relative arguments
  // such as "flat.xml" resolve in iWorkDir.
  posix_spawn_file_actions_addchdir_np(&actions, iWorkDir.c_str());
  pid_t pid = 0;
  // pointers[0] is used as a path with no PATH search. posix_spawn answers an error number, not
  // -1, so any nonzero value is a failure.
  const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << DUVKEL_PROGRAM;
    return -1;
  }
  int status = 0;
  // waitpid blocks until the child ends. A child killed by signal 11 is reported as 128 + 11 =
  // 139.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A name for the files of one run in iWorkDir (".run-N").
std::string RunName() {
  // The counter lives as long as the process, so runs in the same folder never reuse .in, .out or
  // .err names: ".run-1", ".run-2" and so on.
  static int serial = 0;
  return ".run-" + std::to_string(++serial);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& iArguments, const std::string& iWorkDir,
                      const std::string& iInput) {
  const std::string name = RunName();
  // Standard input is a file, so an empty iInput gives the program end of file at once.
  const std::string in = duvtest::WriteFileIn(iWorkDir, name + ".in", iInput);
  const std::string out = iWorkDir + "/" + name + ".out", err = iWorkDir + "/" + name + ".err";
  ProgramRun run;
  // Standard error is truncated like standard output, so leftovers from an earlier file cannot
  // show up.
  run.exitCode = Spawn(iArguments, iWorkDir, in, out, err, O_WRONLY | O_CREAT | O_TRUNC);
  run.out = duvtest::ReadFile(out);
  run.err = duvtest::ReadFile(err);
  return run;
}

ProgramRun RunProgramOnTerminal(const std::vector<std::string>& iArguments, const std::string& iWorkDir) {
  const std::string out = iWorkDir + "/" + RunName() + ".out";
  ProgramRun run;
  // grantpt and unlockpt must both succeed before the slave named by ptsname can be opened.
  // O_NOCTTY keeps the master from becoming the test's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    if (master >= 0) close(master);
    // exitCode keeps its default of -1, and both outputs stay empty.
    return run;
  }
  const std::string terminal = ptsname(master);
  // The slave becomes descriptor 2, opened read-write, so isatty holds for the child's standard
  // error while standard output stays a file and input comes from /dev/null.
  run.exitCode = Spawn(iArguments, iWorkDir, "/dev/null", out, terminal, O_RDWR | O_NOCTTY);
  // What the program wrote waits in the terminal; nothing more comes once the program is gone.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  // The loop ends when read gives 0 or -1. That happens once the buffered bytes are gone, whether
  // the cause is EAGAIN or an error from a slave with no process left. The terminal may turn each
  // LF into CR LF, which Lines removes again.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<size_t>(n));
  close(master);
  // The output file is read only after the child has ended, so it is complete.
  run.out = duvtest::ReadFile(out);
  return run;
}

}  // namespace duvkeltest
