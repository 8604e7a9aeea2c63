// Owner of a file descriptor: closed when the owner goes.
#ifndef DUVFileDescriptor_H
#define DUVFileDescriptor_H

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

#endif
