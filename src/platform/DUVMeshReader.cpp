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

// Checks the header of a PLY file before assimp sees it: assimp's PLY reader can loop forever on a header that never
// ends or on a declaration it does not understand. The header must end with "end_header" within the first iHead
// bytes, and every line before must be a declaration the format knows, well formed.
void CheckPlyHeader(const std::string& iPath, const std::string& iHead) {
  static const char* const scalarTypes[] = {"char",  "uchar",  "short", "ushort",  "int",    "uint",
                                            "float", "double", "int8",  "uint8",   "int16",  "uint16",
                                            "int32", "uint32", "float32", "float64"};
  auto isScalar = [](const std::string& t) {
    return std::find_if(std::begin(scalarTypes), std::end(scalarTypes), [&](const char* s) { return t == s; }) !=
           std::end(scalarTypes);
  };
  auto isCount = [](const std::string& t) {
    return !t.empty() && t.size() <= 10 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoull(t) <= static_cast<unsigned long long>(std::numeric_limits<int>::max());
  };
  std::size_t pos = 0;
  int line = 0;
  bool inElement = false;
  for (;;) {
    const std::size_t end = iHead.find('\n', pos);
    if (end == std::string::npos)
      Fail(iPath, "PLY header without \"end_header\" in its first " + std::to_string(iHead.size()) + " bytes");
    std::string text = iHead.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::vector<std::string> words;
    for (std::size_t w = 0; w < text.size();) {
      while (w < text.size() && (text[w] == ' ' || text[w] == '\t')) ++w;
      std::size_t e = w;
      while (e < text.size() && text[e] != ' ' && text[e] != '\t') ++e;
      if (e > w) words.push_back(text.substr(w, e - w));
      w = e;
    }
    const auto bad = [&](const char* what) {
      Fail(iPath, "PLY header line " + std::to_string(line) + ": " + what);
    };
    if (line == 1) {
      if (words.size() != 1 || words[0] != "ply") bad("\"ply\" expected");
      continue;
    }
    if (line == 2) {
      if (words.size() != 3 || words[0] != "format" ||
          (words[1] != "ascii" && words[1] != "binary_little_endian" && words[1] != "binary_big_endian") ||
          words[2] != "1.0")
        bad("\"format ascii|binary_little_endian|binary_big_endian 1.0\" expected");
      continue;
    }
    if (words.empty()) continue;
    const std::string& keyword = words[0];
    if (keyword == "comment" || keyword == "obj_info") continue;
    if (keyword == "end_header") {
      if (words.size() != 1) bad("\"end_header\" takes nothing after it");
      return;
    }
    if (keyword == "element") {
      if (words.size() != 3 || !isCount(words[2])) bad("\"element <name> <count>\" expected");
      inElement = true;
    } else if (keyword == "property") {
      if (!inElement) bad("a property before any element");
      const bool list = words.size() == 5 && words[1] == "list" && isScalar(words[2]) && isScalar(words[3]);
      const bool scalar = words.size() == 3 && isScalar(words[1]);
      if (!list && !scalar) bad("\"property <type> <name>\" or \"property list <type> <type> <name>\" expected");
    } else {
      bad("unknown declaration");
    }
  }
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
    if (format == "ply") CheckPlyHeader(iPath, head);
  }
  // assimp picks its reader from the name's extension: a name that does not end with the format's own extension
  // is given one, and the file system handed to assimp answers that one name only.
  std::string name = iPath;
  if (!EndsWith(Lower(name), "." + format)) name += "." + format;

  Assimp::Importer importer;
  importer.SetIOHandler(new DUVOneFileIOSystem(name, iPath, oRefused));  // the importer owns and deletes it
  const aiScene* scene = nullptr;
  const auto failed = [&]() {
    const char* message = importer.GetErrorString();
    Fail(iPath, message && *message ? message : "cannot be read");
  };
  try {
    // Read and validate first; polygons are split and vertices merged only once the faces are known to be sound:
    // assimp's triangulation aborts the process on a face without corners (a truncated face list gives those).
    scene = importer.ReadFile(name.c_str(), aiProcess_ValidateDataStructure);
    if (!scene) failed();
    if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE || !scene->mRootNode) Fail(iPath, "incomplete scene");
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      aiMesh* mesh = scene->mMeshes[m];
      if (!mesh) Fail(iPath, "broken scene");
      unsigned types = 0;
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const unsigned corners = mesh->mFaces[f].mNumIndices;
        if (corners == 0 || !mesh->mFaces[f].mIndices) Fail(iPath, "a face has no corners (truncated face list?)");
        types |= corners == 1 ? aiPrimitiveType_POINT
                 : corners == 2 ? aiPrimitiveType_LINE
                 : corners == 3 ? aiPrimitiveType_TRIANGLE
                                : aiPrimitiveType_POLYGON;
      }
      mesh->mPrimitiveTypes = types;  // what the triangulation trusts, made to say what the faces are
    }
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  } catch (const DUVError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(iPath, e.what());
  }
  if (!scene) failed();
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE || !scene->mRootNode) Fail(iPath, "incomplete scene");

  DUVMesh mesh;
  AppendNode(iPath, *scene, *scene->mRootNode, aiMatrix4x4(), mesh);
  if (mesh.TriangleCount() == 0) Fail(iPath, "holds no triangle");
  return mesh;
}
