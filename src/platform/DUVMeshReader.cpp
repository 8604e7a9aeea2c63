// Shape files through assimp, confined to the one file asked for.
#include "platform/DUVMeshReader.h"

#include "DUVKelXMLExportUtils/platform/DUVError.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace {

// The file system as assimp sees it while one shape file is read: the one name it was asked to read, mapped onto
// the real file, and nothing else (no other file, no directory change, no writing or deleting).
class DUVOneFileIOSystem : public Assimp::DefaultIOSystem {
public:
  // Names other than iName that assimp asks for are appended to *oRefused (when not null), once each.
  DUVOneFileIOSystem(std::string iName, std::string iRealPath, std::vector<std::string>* oRefused)
      : _name(std::move(iName)), _realPath(std::move(iRealPath)), _refused(oRefused) {}

  bool Exists(const char* iFile) const override {
    if (!Allowed(iFile)) return false;
    return Assimp::DefaultIOSystem::Exists(_realPath.c_str());
  }
  Assimp::IOStream* Open(const char* iFile, const char* iMode) override {
    if (!Allowed(iFile) || !iMode || std::strpbrk(iMode, "wa+")) return nullptr;
    return Assimp::DefaultIOSystem::Open(_realPath.c_str(), "rb");
  }
  bool CreateDirectory(const std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }

private:
  bool Allowed(const char* iFile) const {
    if (iFile && _name == iFile) return true;
    const std::string name = iFile ? iFile : "";
    if (_refused && std::find(_refused->begin(), _refused->end(), name) == _refused->end()) _refused->push_back(name);
    return false;
  }
  std::string _name, _realPath;
  std::vector<std::string>* _refused;
};

[[noreturn]] void Fail(const std::string& iPath, const std::string& iReason) {
  throw DUVError("mesh file '" + iPath + "': " + iReason);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The triangle count of a binary STL file (an 80-byte header, a 32-bit little-endian count, 50 bytes per
// triangle), or -1 when the first bytes and the size do not make one.
long long BinaryStlCount(const std::string& iHead, std::uint64_t iSize) {
  if (iHead.size() < 84) return -1;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(iHead.data()) + 80;
  const std::uint64_t count =
      std::uint64_t(c[0]) | std::uint64_t(c[1]) << 8 | std::uint64_t(c[2]) << 16 | std::uint64_t(c[3]) << 24;
  return 84 + 50 * count == iSize ? static_cast<long long>(count) : -1;
}

// The format of a file whose name does not tell it, from its first bytes and its size: "" when it is none of
// those read here.
std::string SniffFormat(const std::string& head, std::uint64_t iSize) {
  if (BinaryStlCount(head, iSize) >= 0) return "stl";
  std::size_t start = 0;
  while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start]))) ++start;
  std::size_t end = start;
  while (end < head.size() && !std::isspace(static_cast<unsigned char>(head[end]))) ++end;
  const std::string first = Lower(head.substr(start, end - start));
  if (first == "ply") return "ply";
  if (first == "solid") return "stl";
  if (first.size() <= 5 && EndsWith(first, "off")) return "off";
  // Wavefront OBJ has no signature: take it when a line starts with a vertex ("v x y z").
  for (std::size_t pos = 0; pos < head.size();) {
    std::size_t line = pos;
    while (line < head.size() && (head[line] == ' ' || head[line] == '\t')) ++line;
    if (line + 1 < head.size() && head[line] == 'v' && (head[line + 1] == ' ' || head[line + 1] == '\t')) return "obj";
    pos = head.find('\n', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  return "";
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void AppendNode(const std::string& iPath, const aiScene& iScene, const aiNode& iNode, const aiMatrix4x4& iParent,
                DUVMesh& ioMesh) {
  const aiMatrix4x4 transform = iParent * iNode.mTransformation;
  for (unsigned m = 0; m < iNode.mNumMeshes; ++m) {
    if (iNode.mMeshes[m] >= iScene.mNumMeshes || !iScene.mMeshes[iNode.mMeshes[m]]) Fail(iPath, "broken scene");
    const aiMesh& mesh = *iScene.mMeshes[iNode.mMeshes[m]];
    std::size_t triangles = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
      if (mesh.mFaces[f].mNumIndices == 3) ++triangles;
    if (triangles == 0) continue;
    if (ioMesh.TriangleCount() + triangles > DUVMeshReader::MaxTriangles)
      Fail(iPath, "more than " + std::to_string(DUVMeshReader::MaxTriangles) + " triangles");
    const std::size_t base = ioMesh.VertexCount();
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D p = transform * mesh.mVertices[v];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        Fail(iPath, "a vertex coordinate is not a finite number");
      ioMesh.vertices.insert(ioMesh.vertices.end(), {double(p.x), double(p.y), double(p.z)});
    }
    if (ioMesh.VertexCount() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      Fail(iPath, "too many vertices");
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3) continue;  // points and lines bound no volume
      int index[3];
      for (int k = 0; k < 3; ++k) {
        if (face.mIndices[k] >= mesh.mNumVertices) Fail(iPath, "a face refers to a missing vertex");
        index[k] = static_cast<int>(base + face.mIndices[k]);
      }
      if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2]) continue;  // collapsed
      ioMesh.triangles.insert(ioMesh.triangles.end(), {index[0], index[1], index[2]});
    }
  }
  for (unsigned c = 0; c < iNode.mNumChildren; ++c)
    if (iNode.mChildren[c]) AppendNode(iPath, iScene, *iNode.mChildren[c], transform, ioMesh);
}

}  // namespace

DUVMesh DUVMeshReader::Read(const std::string& iPath, std::vector<std::string>* oRefused) {
  std::string format;
  {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(iPath.c_str(), "rb"));
    if (!file) Fail(iPath, std::strerror(errno));
    struct stat status;
    if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) Fail(iPath, "not a regular file");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::string head(65536, '\0');
    head.resize(std::fread(&head[0], 1, head.size(), file.get()));
    const std::string lower = Lower(iPath);
    for (const char* known : {"stl", "obj", "ply", "off"})
      if (EndsWith(lower, std::string(".") + known)) format = known;
    if (format.empty()) format = SniffFormat(head, size);
    if (format.empty()) Fail(iPath, "not a mesh file of a known format (STL, OBJ, PLY or OFF)");
    // A binary STL announces its size: refuse a huge one before reading it.
    if (format == "stl" && BinaryStlCount(head, size) > static_cast<long long>(MaxTriangles))
      Fail(iPath, "more than " + std::to_string(MaxTriangles) + " triangles");
  }
  // assimp picks its reader from the name's extension: a name that does not end with the format's own extension
  // is given one, and the file system handed to assimp answers that one name only.
  std::string name = iPath;
  if (!EndsWith(Lower(name), "." + format)) name += "." + format;

  Assimp::Importer importer;
  importer.SetIOHandler(new DUVOneFileIOSystem(name, iPath, oRefused));  // the importer owns and deletes it
  const aiScene* scene = nullptr;
  try {
    scene = importer.ReadFile(name.c_str(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                aiProcess_ValidateDataStructure);
  } catch (const std::exception& e) {
    Fail(iPath, e.what());
  }
  if (!scene) {
    const char* message = importer.GetErrorString();
    Fail(iPath, message && *message ? message : "cannot be read");
  }
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE || !scene->mRootNode) Fail(iPath, "incomplete scene");

  DUVMesh mesh;
  AppendNode(iPath, *scene, *scene->mRootNode, aiMatrix4x4(), mesh);
  if (mesh.TriangleCount() == 0) Fail(iPath, "holds no triangle");
  return mesh;
}
