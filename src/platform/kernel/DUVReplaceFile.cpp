/*
 * Replaces a file whole. A uniquely named file is created exclusively, filled by the caller,
 * flushed and closed, then renamed over the target. NewFile removes that file on every way out, an
 * exception from iWrite included, unless the rename succeeded.
 */
#include "kernel/DUVReplaceFile.h"

#include "kernel/DUVFileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// The new file, removed unless it took the target's place.
class NewFile {
public:
  explicit NewFile(std::string iPath) : _path(std::move(iPath)) {}
  ~NewFile() {
    if (!_placed) unlink(_path.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  bool RenameOver(const std::string& iTarget) {
    _placed = std::rename(_path.c_str(), iTarget.c_str()) == 0;
    return _placed;
  }

private:
  std::string _path;
  bool _placed = false;
};

}  // namespace

bool DUVReplaceFile(const std::string& iTarget, const std::string& iTemporaryStem, mode_t iMode,
                    const std::function<bool(int iFd, const std::string& iPath)>& iWrite) {
  static std::atomic<unsigned> counter{0};
  std::string path;
  DUVFileDescriptor fd;
  // O_EXCL makes creation fail on a name already taken, and EEXIST moves on to the next counter
  // value, up to 100 names. Any other error stops at once.
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    path = iTemporaryStem + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fd = DUVFileDescriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, iMode));
    if (!fd && errno != EEXIST) return false;
  }
  if (!fd) return false;
  NewFile file(path);
  bool written = iWrite(fd.Get(), path) && fsync(fd.Get()) == 0;
  if (!fd.Close()) written = false;
  return written && file.RenameOver(iTarget);
}
