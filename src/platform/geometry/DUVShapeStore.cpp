// The shapes kept between computations, and the shapes of one computation.
#include "geometry/DUVShapeStore.h"

#include "geometry/DUVMeshReader.h"

#include <utility>

namespace duv_geometry {

namespace {

// The shape of iMesh, read from the file at iPath.
std::shared_ptr<const Shape> ShapeOf(const std::string& iPath, const DUVMesh& iMesh) {
  const std::size_t count = iMesh.VertexCount();
  std::vector<Vec3> points(count);
  for (std::size_t v = 0; v < count; ++v)
    points[v] = Vec3(iMesh.vertices[3 * v], iMesh.vertices[3 * v + 1], iMesh.vertices[3 * v + 2]);
  std::vector<fcl::Triangle> triangles(iMesh.TriangleCount());
  for (std::size_t t = 0; t < triangles.size(); ++t)
    triangles[t].set(iMesh.triangles[3 * t], iMesh.triangles[3 * t + 1], iMesh.triangles[3 * t + 2]);
  return std::make_shared<const Shape>(iPath, std::move(points), std::move(triangles));
}

// The store's key of the shape of the file at iPath with iLinear applied: the path, a NUL and the bytes of the
// matrix, column by column.
std::string TransformedKey(const std::string& iPath, const Mat3& iLinear) {
  std::string key = iPath;
  key.push_back('\0');
  for (int k = 0; k < 9; ++k) {
    const double c = iLinear(k % 3, k / 3);
    key.append(reinterpret_cast<const char*>(&c), sizeof c);
  }
  return key;
}

}  // namespace

ShapeStore& ShapeStore::Instance() {
  static ShapeStore store;  // never destroyed before the computations that use it: they run in main's time
  return store;
}

std::shared_ptr<const Shape> ShapeStore::Find(const std::string& iKey, const FileIdentity& iFile) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _entries.find(iKey);
  if (found == _entries.end()) return nullptr;
  if (!(found->second.file == iFile)) {
    DropLocked(PathOf(iKey));
    return nullptr;
  }
  _order.splice(_order.begin(), _order, found->second.use);
  return found->second.shape;
}

std::shared_ptr<const Shape> ShapeStore::Keep(const std::string& iKey, const FileIdentity& iFile,
                                              const std::shared_ptr<const Shape>& iShape) {
  if (!iFile.valid || iShape->TriangleCount() > kMaxTriangles) return iShape;
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _entries.find(iKey);
  if (found != _entries.end() && found->second.file == iFile) {
    _order.splice(_order.begin(), _order, found->second.use);
    return found->second.shape;
  }
  if (found != _entries.end()) EraseLocked(found);
  _order.push_front(iKey);
  _entries.emplace(iKey, Entry{iFile, iShape, _order.begin()});
  _triangles += iShape->TriangleCount();
  // The least recently used go first.
  while (_triangles > kMaxTriangles) EraseLocked(_entries.find(_order.back()));
  return iShape;
}

void ShapeStore::Clear() {
  std::lock_guard<std::mutex> lock(_mutex);
  _entries.clear();
  _order.clear();
  _triangles = 0;
}

std::size_t ShapeStore::Size() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _entries.size();
}

void ShapeStore::DropLocked(const std::string& iPath) {
  // The path's own key, then the keys that start with the path and a NUL: they sort right after it.
  auto at = _entries.lower_bound(iPath);
  while (at != _entries.end() && at->first.compare(0, iPath.size(), iPath) == 0 &&
         (at->first.size() == iPath.size() || at->first[iPath.size()] == '\0'))
    EraseLocked(at++);
}

void ShapeStore::EraseLocked(std::map<std::string, Entry>::iterator iAt) {
  _triangles -= iAt->second.shape->TriangleCount();
  _order.erase(iAt->second.use);
  _entries.erase(iAt);
}

std::shared_ptr<const Shape> ShapeCache::Rigid(const std::string& iPath) {
  std::shared_ptr<const Shape>& shape = _shapes[iPath];
  if (shape) return shape;
  FileState& file = FileOf(iPath);
  shape = file.keep ? ShapeStore::Instance().Find(iPath, file.identity) : nullptr;
  if (shape) return shape;
  const DUVMesh mesh = DUVMeshReader::Read(iPath);
  ++filesRead;
  shape = ShapeOf(iPath, mesh);
  // Kept only when the file did not change while it was read; otherwise no shape of it is kept this time.
  file.keep = file.keep && Identify(iPath) == file.identity;
  if (file.keep) shape = ShapeStore::Instance().Keep(iPath, file.identity, shape);
  return shape;
}

std::shared_ptr<const Shape> ShapeCache::Transformed(const std::string& iPath, const Mat3& iLinear) {
  const std::string key = TransformedKey(iPath, iLinear);
  std::shared_ptr<const Shape>& shape = _shapes[key];
  if (shape) return shape;
  const FileState& file = FileOf(iPath);
  shape = file.keep ? ShapeStore::Instance().Find(key, file.identity) : nullptr;
  if (shape) return shape;
  const std::shared_ptr<const Shape> base = Rigid(iPath);  // reads the file when the store does not hold it
  shape = std::make_shared<const Shape>(*base, iLinear);
  if (file.keep) shape = ShapeStore::Instance().Keep(key, file.identity, shape);
  return shape;
}

ShapeCache::FileState& ShapeCache::FileOf(const std::string& iPath) {
  auto found = _files.find(iPath);
  if (found == _files.end()) {
    FileState state;
    state.identity = Identify(iPath);
    state.keep = state.identity.valid;
    found = _files.emplace(iPath, state).first;
  }
  return found->second;
}

}  // namespace duv_geometry
