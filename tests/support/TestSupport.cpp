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

std::string ScratchDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = fs::temp_directory_path() / ("duvkel-test-" + std::to_string(getpid())) / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string();
}

std::string WriteFile(const std::string& name, const std::string& content) {
  fs::path dir = fs::temp_directory_path() / ("duvkel-test-" + std::to_string(getpid())) / "files";
  fs::create_directories(dir);
  fs::path p = dir / name;
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string DataPath(const std::string& name) { return std::string(DUVKEL_TEST_DATA_DIR) + "/" + name; }

int CommittedSetting(const char* repository, const char* key) {
  DUVSettingRepository_var settings = DUVSettingRepository::GetRepository(repository, 0, 0, nullptr);
  if (!settings) return -999;
  if (settings->HasPending(key)) return -998;
  int value = -999;
  settings->Committed(key, value);
  return value;
}

TraceFile::TraceFile(const std::string& iDir) : _path(iDir + "/trace.txt") {
  std::remove(_path.c_str());
  _TraceFileName = _path.c_str();
}

TraceFile::~TraceFile() {
  _TraceFileName = "";
  std::remove(_path.c_str());
}

std::vector<std::string> TraceFile::Lines() const {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(_path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> TraceFile::Take() {
  std::vector<std::string> lines = Lines();
  std::remove(_path.c_str());
  return lines;
}

}  // namespace duvtest
