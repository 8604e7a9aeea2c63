// Helpers shared by the test programs: scratch files, small readers, settings as committed.
#ifndef DUVKEL_TEST_SUPPORT_H
#define DUVKEL_TEST_SUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

namespace duvtest {

// A fresh, empty scratch directory for the running test (removed at the next call for the same test). Every scratch
// directory and file of a test program lies in one folder of its own, removed when the program exits.
std::string ScratchDir();
// Writes text to a file of the program's scratch folder and answers the full path.
std::string WriteFile(const std::string& name, const std::string& content);
// Writes content (any bytes) to dir/name, replacing the file, and answers its path.
std::string WriteFileIn(const std::string& dir, const std::string& name, const std::string& content);
// Whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Path of a file under tests/data.
std::string DataPath(const std::string& name);
// Committed value of a setting: -999 when the repository or the value is missing, -998 when a change is pending.
int CommittedSetting(const char* repository, const char* key);

// Lines of text, as a trace file holds them.
using Lines = std::vector<std::string>;
// The pieces one after the other (for expected traces built from named pieces).
Lines Concat(std::initializer_list<Lines> iPieces);

// The library's trace file (_TraceFileName) pointed at an empty iDir/trace.txt while the object lives.
class TraceFile {
public:
  explicit TraceFile(const std::string& iDir);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  // The lines written so far, each without its "\n".
  std::vector<std::string> Lines() const;
  // The same, and the file emptied.
  std::vector<std::string> Take();

private:
  std::string _path;
};

}  // namespace duvtest

#endif
