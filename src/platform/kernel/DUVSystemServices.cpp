/*
 * Gathers process-level helpers: environment lookup, a private temporary directory made on first
 * use, access checks, file-name cleaning and an append-only trace to the file named by
 * _TraceFileName. The directory is created once under call_once, and a failed creation is
 * remembered and thrown as a DUVError on every later request.
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

DUVUnicodeString _TraceFileName;

const char* DUVGetEnv(const char* iName) { return iName ? std::getenv(iName) : nullptr; }

namespace {

// The process's private directory, removed when the process exits normally.
class PrivateTempDirectory {
public:
  const std::string& Path() {
    std::call_once(_once, [this] { Create(); });
    if (_path.empty()) throw DUVError("cannot create a private temporary directory: " + _error);
    return _path;
  }
  ~PrivateTempDirectory() {
    // A forked child runs this destructor on exit too, but with another pid, so only the creating
    // process removes the directory.
    if (!_path.empty() && _owner == getpid()) {
      std::error_code ec;
      std::filesystem::remove_all(_path, ec);
    }
  }

private:
  void Create() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = (base && *base) ? base : "/tmp";
    std::string pattern = dir + "/duvkel-" + std::to_string(getpid()) + "-XXXXXX";
    std::string buffer(pattern);
    if (mkdtemp(&buffer[0]) == nullptr) {  // mkdtemp creates the directory with mode 0700
      _error = pattern + ": " + std::strerror(errno);
      return;
    }
    _path = buffer;
    _owner = getpid();
  }
  std::once_flag _once;
  std::string _path, _error;
  pid_t _owner = 0;
};

PrivateTempDirectory& TempDirectory() {
  static PrivateTempDirectory dir;
  return dir;
}

}  // namespace

DUVUnicodeString DUVGetTempDirectory() { return DUVUnicodeString(TempDirectory().Path()); }

int DUVFileAccess(const char* iPath, int iMode) {
  if (!iPath || !*iPath) return -1;
  int mode = 0;
  // iMode uses the bits 4 for read, 2 for write and 1 for execute. A mode of 0 checks only that
  // the path exists.
  if (iMode & 4) mode |= R_OK;
  if (iMode & 2) mode |= W_OK;
  if (iMode & 1) mode |= X_OK;
  if (access(iPath, mode == 0 ? F_OK : mode) != 0) return -1;
  // A directory cannot be read as a file.
  struct stat st;
  if ((iMode & 4) && (stat(iPath, &st) != 0 || S_ISDIR(st.st_mode))) return -1;
  return 0;
}

bool DUVIsFileNameByte(char iByte) {
  const unsigned char u = static_cast<unsigned char>(iByte);
  // Slashes, control bytes and DEL are refused, while bytes of 0x80 and above pass, so UTF-8 names
  // keep their characters; "a/b\t" becomes "a_b_".
  return iByte != '/' && iByte != '\\' && u >= 0x20 && u != 0x7f;
}

std::string DUVSafeFileName(std::string iName) {
  for (char& c : iName)
    if (!DUVIsFileNameByte(c)) c = '_';
  return iName;
}

void DUVTrace(const char* iFormat, ...) {
  if (!iFormat || _TraceFileName.IsNull()) return;
  // The file is opened and closed on each call, so each line reaches it at once and nothing stays
  // open between traces.
  FILE* f = std::fopen(_TraceFileName.ConvertToChar(), "a");
  if (!f) return;
  va_list args;
  va_start(args, iFormat);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vfprintf(f, iFormat, args);
#pragma GCC diagnostic pop
  va_end(args);
  std::fputs("\n", f);
  std::fclose(f);
}
