// Where the clash geometry engine's shapes come from: the store that keeps them between computations, and the
// cache of one computation that reads each file once (internal to the library).
#ifndef DUVShapeStore_H
#define DUVShapeStore_H

#include "geometry/DUVFileIdentity.h"
#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVShape.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace duv_geometry {

// The shapes kept between computations, for the whole process: a shape is taken again only while its file has the
// identity it had when it was read. Entries are keyed by the file's path, followed for a placement that is not a
// rigid motion by a NUL and the bytes of the linear part; the least recently used go first once the shapes kept
// hold more than kMaxTriangles triangles.
class ShapeStore {
public:
  // At most this many triangles are kept; with every hierarchy built, a triangle takes about 600 bytes.
  static const std::size_t kMaxTriangles = 1000000;

  static ShapeStore& Instance();
  // The shape kept under iKey for a file of identity iFile; null when none is, or when the file changed since (its
  // entries are then dropped).
  std::shared_ptr<const Shape> Find(const std::string& iKey, const FileIdentity& iFile);
  // Keeps iShape under iKey for a file of identity iFile (an entry of another identity of the file goes), and
  // returns the shape to use: the one another computation kept meanwhile for the same file, if any, so that
  // computations running at once share one shape and build its hierarchy once.
  std::shared_ptr<const Shape> Keep(const std::string& iKey, const FileIdentity& iFile,
                                    const std::shared_ptr<const Shape>& iShape);
  void Clear();
  std::size_t Size();

private:
  struct Entry {
    FileIdentity file;
    std::shared_ptr<const Shape> shape;
    std::list<std::string>::iterator use;
  };
  static std::string PathOf(const std::string& iKey) { return iKey.substr(0, iKey.find('\0')); }
  // Drops the entries of the file at iPath (with the store locked).
  void DropLocked(const std::string& iPath);
  // Drops the entry at iAt (with the store locked).
  void EraseLocked(std::map<std::string, Entry>::iterator iAt);
  std::mutex _mutex;
  std::map<std::string, Entry> _entries;
  std::list<std::string> _order;  // most recently used first
  std::size_t _triangles = 0;
};

// The shapes of one computation: every file identified and, when the store does not hold its shape, read once;
// every shape made once, however many products use it.
class ShapeCache {
public:
  // The shape of the file as written (placed by a rigid motion).
  std::shared_ptr<const Shape> Rigid(const std::string& iPath);
  // The shape of the file with iLinear applied to its vertices (placements that scale, shear or mirror).
  std::shared_ptr<const Shape> Transformed(const std::string& iPath, const Mat3& iLinear);
  // Shape files this computation used.
  std::size_t FilesUsed() const { return _files.size(); }

  std::size_t filesRead = 0;

private:
  struct FileState {
    FileIdentity identity;
    bool keep = false;  // whether shapes of the file may be taken from and kept in the store
  };
  FileState& FileOf(const std::string& iPath);
  std::map<std::string, FileState> _files;
  std::map<std::string, std::shared_ptr<const Shape>> _shapes;
};

}  // namespace duv_geometry

#endif
