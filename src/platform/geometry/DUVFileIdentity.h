// What identifies a shape file's content, so that a shape read from it may be kept while the file stays the same
// (internal to the library).
#ifndef DUVFileIdentity_H
#define DUVFileIdentity_H

#include <cstdint>
#include <string>

namespace duv_geometry {

// What identifies a file's content: where it is, its size and modification time, and a hash of its bytes. A file
// that cannot be opened or is not a regular file has no identity (valid false), and its shape is never kept.
struct FileIdentity {
  bool valid = false;
  std::uint64_t device = 0, inode = 0, size = 0, hash = 0;
  std::int64_t seconds = 0, nanoseconds = 0;

  bool operator==(const FileIdentity& o) const {
    return valid && o.valid && device == o.device && inode == o.inode && size == o.size && hash == o.hash &&
           seconds == o.seconds && nanoseconds == o.nanoseconds;
  }
};

// The identity of the file at iPath as it is now: its status and the hash of its bytes, read through one handle.
FileIdentity Identify(const std::string& iPath);

}  // namespace duv_geometry

#endif
