/*
 * Provides test support: a scratch folder for each test under one root per process, file write and
 * read helpers, a reader for committed settings, and TraceFile. TraceFile points the global trace
 * file name at a file in a given folder for as long as the object lives.
 */
#include "TestSupport.h"

#include "DUVKelXMLExportUtils/platform/product/DUVSettingRepository.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace duvtest {

namespace {

// The process's own scratch folder, <temporary directory>/duvkel-test-<pid>: made on first use and removed with
// everything below it when the process exits, whether its tests passed or failed.
class ScratchRoot {
public:
  // The root is made on first use, and the pid that created it is recorded.
  const fs::path& Path() {
    if (_path.empty()) {
      _path = fs::temp_directory_path() / ("duvkel-test-" + std::to_string(getpid()));
      _owner = getpid();
    }
    return _path;
  }
  ~ScratchRoot() {
    if (_path.empty() || _owner != getpid()) return;  // a forked child leaves its parent's folder alone
    std::error_code ec;
    fs::remove_all(_path, ec);
  }

private:
  fs::path _path;
  pid_t _owner = 0;
};

ScratchRoot& Root() {
  static ScratchRoot root;
  return root;
}

}  // namespace

// The folder is named suite.test, with '/' in parameterised names turned into '_'; it is "global"
// outside a test. Each call empties and remakes it.
std::string ScratchDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = Root().Path() / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string();
}

// Every test shares the "files" folder, which is never cleared, so writing the same name
// overwrites the earlier file.
std::string WriteFile(const std::string& name, const std::string& content) {
  fs::path dir = Root().Path() / "files";
  fs::create_directories(dir);
  return WriteFileIn(dir.string(), name, content);
}

std::string WriteFileIn(const std::string& dir, const std::string& name, const std::string& content) {
  const std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string DataPath(const std::string& name) { return std::string(DUVKEL_TEST_DATA_DIR) + "/" + name; }

// The result is -999 when the repository cannot be had and -998 when the key has a pending change.
int CommittedSetting(const char* repository, const char* key) {
  DUVSettingRepository_var settings = DUVSettingRepository::GetRepository(repository, 0, 0, nullptr);
  if (!settings) return -999;
  if (settings->HasPending(key)) return -998;
  int value = -999;
  settings->Committed(key, value);
  return value;
}

Lines Concat(std::initializer_list<Lines> iPieces) {
  Lines all;
  for (const Lines& piece : iPieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

// Any stale trace file is removed first; _TraceFileName points into _path, which lives as long as
// this object.
TraceFile::TraceFile(const std::string& iDir) : _path(iDir + "/trace.txt") {
  std::remove(_path.c_str());
  _TraceFileName = _path.c_str();
}

TraceFile::~TraceFile() {
  // The global name is reset before _path is destroyed, so it is never left pointing at freed
  // text.
  _TraceFileName = "";
  std::remove(_path.c_str());
}

std::vector<std::string> TraceFile::Lines() const {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(_path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Removing the file means the next read sees only lines traced after this call.
std::vector<std::string> TraceFile::Take() {
  std::vector<std::string> lines = Lines();
  std::remove(_path.c_str());
  return lines;
}

}  // namespace duvtest
