// What the tests of duvkel share: a scratch folder of exchange documents and shape files made in code, and the
// program run on arguments with its exit code and both outputs.
#ifndef DUVKEL_TOOL_TEST_PROGRAM_H
#define DUVKEL_TOOL_TEST_PROGRAM_H

#include <string>
#include <vector>

namespace duvkeltest {

// The files of one test, under Folder():
//   shapes/        box-a.stl (ASCII STL), box-b.OBJ, box-c.ply, box-d.off: boxes [0, 10]^3; dup.wvt (a box at 500)
//                  and dup.stl (a box at the origin): ".wvt" comes first; mixed.Stl (another spelling); broken.stl
//                  (an STL file that ends within a facet)
//   flat.xml       "Block A" (box-a at 0), "Block, B" (box-b at 5, 0, 0: overlaps A by 5), "Écrou C" (box-c at 20,
//                  0, 0: 5 from B), "Lost D" (shape "missing-shape": not in the folder), "Far E" (box-d at 100, 0, 0)
//   clear.xml      "Block A" and "Far E" only: nothing interferes
//   precedence.xml "Block A", "Dup" (shape "dup" at 0: clear when dup.wvt is taken), "Mixed" (mixed.Stl at 300)
//   pairs.xml      three clashing pairs whose names made safe for a file name are "001-Pin_1--Sleeve" once and
//                  "Pin_1--Sleeve" twice ("001-Pin/1" and "Sleeve" at 0 and 5, 0, 0; "Pin/1" and "Sleeve" at 100 and
//                  105, and at 200 and 205), and "Broken" (shape "broken": found, but its file cannot be read)
//   grouped.xml    two groups ("Left": A and B, "Right": C) and an empty one ("None")
//   malformed.xml  an element not closed on line 4
//   données/été.xml  flat.xml under a non-ASCII path
struct Fixture {
  explicit Fixture(const std::string& iFolder);
  std::string folder;
  std::string Path(const std::string& iName) const { return folder + "/" + iName; }
};

// What one run of the program gave.
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;
};

// Runs the program with the arguments, standard input from iInput (empty: an empty input), in iWorkDir.
ProgramRun RunProgram(const std::vector<std::string>& iArguments, const std::string& iWorkDir,
                      const std::string& iInput = std::string());

// The same with standard error a terminal (a pseudo-terminal the test reads): err is what the terminal received.
ProgramRun RunProgramOnTerminal(const std::vector<std::string>& iArguments, const std::string& iWorkDir);

// The lines of a text (without their line ends, a CR before the LF included).
std::vector<std::string> Lines(const std::string& iText);

}  // namespace duvkeltest

#endif
