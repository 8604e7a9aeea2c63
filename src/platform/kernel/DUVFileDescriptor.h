// Owner of a file descriptor: closed when the owner goes.
#ifndef DUVFileDescriptor_H
#define DUVFileDescriptor_H

#include <cerrno>
#include <cstddef>
#include <unistd.h>

class DUVFileDescriptor {
public:
  // Owns iFd (a negative value: none).
  explicit DUVFileDescriptor(int iFd = -1) noexcept : _fd(iFd) {}
  ~DUVFileDescriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  DUVFileDescriptor(DUVFileDescriptor&& ioOther) noexcept : _fd(ioOther._fd) { ioOther._fd = -1; }
  DUVFileDescriptor& operator=(DUVFileDescriptor&& ioOther) noexcept {
    if (this != &ioOther) {
      if (_fd >= 0) ::close(_fd);
      _fd = ioOther._fd;
      ioOther._fd = -1;
    }
    return *this;
  }
  DUVFileDescriptor(const DUVFileDescriptor&) = delete;
  DUVFileDescriptor& operator=(const DUVFileDescriptor&) = delete;

  int Get() const noexcept { return _fd; }
  explicit operator bool() const noexcept { return _fd >= 0; }
  // Closes now; false when the close reports an error (a write that did not reach the file).
  bool Close() noexcept {
    const int fd = _fd;
    _fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int _fd;
};

// Writes iSize bytes at iData to iFd whole (retrying interrupted and partial writes); false on an error.
inline bool DUVWriteAll(int iFd, const void* iData, std::size_t iSize) {
  const char* at = static_cast<const char*>(iData);
  while (iSize > 0) {
    const ssize_t n = ::write(iFd, at, iSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    iSize -= static_cast<std::size_t>(n);
  }
  return true;
}

#endif
