// The identity of a shape file: its status and a hash of its bytes.
#include "geometry/DUVFileIdentity.h"

#include "kernel/DUVFileDescriptor.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duv_geometry {

namespace {

// A 64-bit hash of a byte string, eight bytes at a time: it only has to tell an edited file from the one read.
class ContentHash {
public:
  explicit ContentHash(std::uint64_t iSeed) : _h(iSeed * kPrime1 + kPrime2) {}
  void Add(const unsigned char* iBytes, std::size_t iSize) {
    std::size_t at = 0;
    for (; at + 8 <= iSize; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, iBytes + at, 8);
      Mix(word);
    }
    if (at < iSize) {
      std::uint64_t word = 0;
      std::memcpy(&word, iBytes + at, iSize - at);
      Mix(word ^ (static_cast<std::uint64_t>(iSize - at) << 59));
    }
  }
  std::uint64_t Value() const {
    std::uint64_t h = _h;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    return h ^ (h >> 32);
  }

private:
  static const std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                             kPrime3 = 0x165667B19E3779F9ull;
  static std::uint64_t Rotate(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  void Mix(std::uint64_t iWord) {
    _h ^= Rotate(iWord * kPrime2, 31) * kPrime1;
    _h = Rotate(_h, 27) * kPrime1 + kPrime3;
  }
  std::uint64_t _h;
};

// Files above this size are not identified (and their shapes not kept): a million triangles take 50 MB as binary
// STL, and a few times that as text.
const std::uint64_t kMaxIdentifiedBytes = 256ull << 20;

// The hash of the iSize bytes of the open file fd, read to its end; false when it cannot be read or holds another
// number of bytes (it is changing while read).
bool HashOfFile(int fd, std::uint64_t iSize, std::uint64_t& oHash) {
  ContentHash hash(iSize);
  std::vector<unsigned char> buffer(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    hash.Add(buffer.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  if (total != iSize) return false;
  oHash = hash.Value();
  return true;
}

}  // namespace

FileIdentity Identify(const std::string& iPath) {
  FileIdentity identity;
  // Not blocking on open: a named pipe is not a shape file, and the reader refuses it.
  const DUVFileDescriptor file(::open(iPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) return identity;
  const int fd = file.Get();
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return identity;
  // A file this large holds more triangles than the store keeps: it is read by the computation, never hashed.
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > kMaxIdentifiedBytes) return identity;
  if (!HashOfFile(fd, size, identity.hash)) return identity;
  identity.valid = true;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = size;
  identity.seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  identity.nanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return identity;
}

}  // namespace duv_geometry
