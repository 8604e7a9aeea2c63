// Shape files through assimp, confined to the one file asked for.
#include "geometry/DUVMeshReader.h"

#include "geometry/DUVMeshText.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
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
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The file system as assimp sees it while one shape file is read: the one name it was asked to read, mapped onto
// the real file or onto bytes in memory, and nothing else (no other file, no directory change, no writing or
// deleting).
class DUVOneFileIOSystem : public Assimp::DefaultIOSystem {
public:
  // Names other than iName that assimp asks for are appended to *oRefused (when not null), once each. When iContent
  // is not null, iName reads as those bytes (which must outlive the importer) instead of the file at iRealPath.
  DUVOneFileIOSystem(std::string iName, std::string iRealPath, const std::string* iContent,
                     std::vector<std::string>* oRefused)
      : _name(std::move(iName)), _realPath(std::move(iRealPath)), _content(iContent), _refused(oRefused) {}

  bool Exists(const char* iFile) const override {
    if (!Allowed(iFile)) return false;
    return _content || Assimp::DefaultIOSystem::Exists(_realPath.c_str());
  }
  Assimp::IOStream* Open(const char* iFile, const char* iMode) override {
    if (!Allowed(iFile) || !iMode || std::strpbrk(iMode, "wa+")) return nullptr;
    if (_content)
      return new Assimp::MemoryIOStream(reinterpret_cast<const std::uint8_t*>(_content->data()), _content->size());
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
  const std::string* _content;
  std::vector<std::string>* _refused;
};

[[noreturn]] void Fail(const std::string& iPath, const std::string& iReason) { throw DUVMeshFileError(iPath, iReason); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The triangle count where a binary STL file keeps it (after an 80-byte header, 32 bits little-endian), or -1 when
// the file is shorter.
long long StlHeaderCount(const std::string& iHead) {
  if (iHead.size() < 84) return -1;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(iHead.data()) + 80;
  return static_cast<long long>(std::uint64_t(c[0]) | std::uint64_t(c[1]) << 8 | std::uint64_t(c[2]) << 16 |
                                std::uint64_t(c[3]) << 24);
}

// The triangle count of a binary STL file (the count above, then 50 bytes per triangle), or -1 when the first bytes
// and the size do not make one.
long long BinaryStlCount(const std::string& iHead, std::uint64_t iSize) {
  const long long count = StlHeaderCount(iHead);
  return count >= 0 && 84 + 50 * static_cast<std::uint64_t>(count) == iSize ? count : -1;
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

// The bytes one value of a PLY scalar type takes in a binary body (0 for an unknown type).
std::uint64_t PlyScalarSize(const std::string& iType) {
  static const struct {
    const char* type;
    std::uint64_t size;
  } sizes[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
               {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
               {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  for (const auto& s : sizes)
    if (iType == s.type) return s.size;
  return 0;
}

// The whitespace-separated words of one line.
std::vector<std::string> Words(const std::string& iLine) {
  std::vector<std::string> words;
  for (std::size_t w = 0; w < iLine.size();) {
    while (w < iLine.size() && (iLine[w] == ' ' || iLine[w] == '\t')) ++w;
    std::size_t e = w;
    while (e < iLine.size() && iLine[e] != ' ' && iLine[e] != '\t') ++e;
    if (e > w) words.push_back(iLine.substr(w, e - w));
    w = e;
  }
  return words;
}

// How the bytes of a PLY value make a number.
enum class PlyKind { Signed, Unsigned, Real };

// What a PLY header declares: the body's encoding, where it starts, and its elements.
struct PlyLayout {
  struct Property {
    std::uint64_t size = 0;       // bytes of the value (of a list: of each item)
    std::uint64_t countSize = 0;  // of a list: bytes of its count; 0 for a scalar
    bool countSigned = false;
    PlyKind kind = PlyKind::Unsigned;  // of the value (of a list: of each item)
    std::string name;
  };
  struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
  };
  bool ascii = false, bigEndian = false;
  std::uint64_t bodyOffset = 0;
  int headerLines = 0;
  std::vector<Element> elements;
};

// Reads the header of a PLY file (its first bytes in iHead). assimp's PLY reader can loop forever on a header that
// never ends or on a declaration it does not understand: the header must end with "end_header" within iHead, and
// every line before must be a declaration the format knows, well formed (a list's count of an integer type).
PlyLayout ReadPlyHeader(const std::string& iPath, const std::string& iHead) {
  auto isCount = [](const std::string& t) {
    const long long n = duv_mesh::PlainCount(t);
    return n >= 0 && n <= static_cast<long long>(std::numeric_limits<int>::max());
  };
  auto isInteger = [](const std::string& t) {
    return PlyScalarSize(t) && t.find("float") == std::string::npos && t != "double";
  };
  PlyLayout layout;
  std::size_t pos = 0;
  int line = 0;
  for (;;) {
    const std::size_t end = iHead.find('\n', pos);
    if (end == std::string::npos)
      Fail(iPath, "PLY header without \"end_header\" in its first " + std::to_string(iHead.size()) + " bytes");
    std::string text = iHead.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    const bool crlf = !text.empty() && text.back() == '\r';
    if (crlf) text.pop_back();
    const std::vector<std::string> words = Words(text);
    const auto bad = [&](const char* what) { Fail(iPath, "PLY header line " + std::to_string(line) + ": " + what); };
    if (line == 1) {
      if (words.size() != 1 || words[0] != "ply") bad("\"ply\" expected");
      continue;
    }
    if (line == 2) {
      if (words.size() != 3 || words[0] != "format" ||
          (words[1] != "ascii" && words[1] != "binary_little_endian" && words[1] != "binary_big_endian") ||
          words[2] != "1.0")
        bad("\"format ascii|binary_little_endian|binary_big_endian 1.0\" expected");
      layout.ascii = words[1] == "ascii";
      layout.bigEndian = words[1] == "binary_big_endian";
      continue;
    }
    if (words.empty()) continue;
    const std::string& keyword = words[0];
    if (keyword == "comment" || keyword == "obj_info") continue;
    if (keyword == "end_header") {
      if (words.size() != 1) bad("\"end_header\" takes nothing after it");
      // Binary values start right after the line's end: one that ends "\r\n" leaves where unclear.
      if (!layout.ascii && (crlf || text != "end_header"))
        bad("\"end_header\" alone on its line, then \"\\n\", expected");
      layout.bodyOffset = pos;
      layout.headerLines = line;
      return layout;
    }
    if (keyword == "element") {
      if (words.size() != 3 || !isCount(words[2])) bad("\"element <name> <count>\" expected");
      if (layout.elements.size() >= 1000) bad("more than 1000 elements");
      layout.elements.emplace_back();
      layout.elements.back().name = words[1];
      layout.elements.back().count = static_cast<std::uint64_t>(duv_mesh::PlainCount(words[2]));
    } else if (keyword == "property") {
      if (layout.elements.empty()) bad("a property before any element");
      const bool list = words.size() == 5 && words[1] == "list" && isInteger(words[2]) && PlyScalarSize(words[3]);
      const bool scalar = words.size() == 3 && PlyScalarSize(words[1]);
      if (!list && !scalar)
        bad("\"property <type> <name>\" or \"property list <integer type> <type> <name>\" expected");
      if (layout.elements.back().properties.size() >= 1000) bad("more than 1000 properties in one element");
      PlyLayout::Property property;
      const std::string& type = words[list ? 3 : 1];
      property.size = PlyScalarSize(type);
      property.kind = type.find("float") != std::string::npos || type == "double" ? PlyKind::Real
                      : type[0] == 'u'                                            ? PlyKind::Unsigned
                                                                                  : PlyKind::Signed;
      property.name = words.back();
      if (list) {
        property.countSize = PlyScalarSize(words[2]);
        property.countSigned = words[2][0] != 'u';
      }
      layout.elements.back().properties.push_back(property);
    } else {
      bad("unknown declaration");
    }
  }
}

// The value of a PLY scalar of iSize bytes and of kind iKind whose bytes, in the file's order, are at iBytes.
double PlyValue(const unsigned char* iBytes, std::uint64_t iSize, PlyKind iKind, bool iBigEndian) {
  std::uint64_t bits = 0;
  for (std::uint64_t k = 0; k < iSize; ++k) bits |= std::uint64_t(iBytes[iBigEndian ? iSize - 1 - k : k]) << (8 * k);
  if (iKind == PlyKind::Real && iSize == 4) {
    const std::uint32_t narrow = static_cast<std::uint32_t>(bits);
    float value;
    std::memcpy(&value, &narrow, sizeof value);
    return value;
  }
  if (iKind == PlyKind::Real) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  if (iKind == PlyKind::Signed && (bits >> (8 * iSize - 1)) != 0)
    return -static_cast<double>((~bits & (~std::uint64_t(0) >> (64 - 8 * iSize))) + 1);
  return static_cast<double>(bits);
}

// The vertex lists of the faces and triangle strips of a PLY file, as assimp reads them, and the check of the
// vertex indexes they hold.
class PlyCorners {
public:
  explicit PlyCorners(const PlyLayout& iLayout) {
    for (const PlyLayout::Element& e : iLayout.elements)
      if (e.name == "vertex") _vertices = static_cast<double>(e.count);
  }
  // Whether property p of element e lists the vertices of a face or strip.
  static bool Lists(const PlyLayout::Element& e, const PlyLayout::Property& p) {
    return p.countSize && (e.name == "face" || e.name == "tristrips") &&
           (p.name == "vertex_indices" || p.name == "vertex_index");
  }
  // What is wrong with a vertex index in such a list of element e, or "" when it names a vertex (or, in a strip,
  // is the -1 that starts a new one).
  std::string Fault(const PlyLayout::Element& e, double iIndex) const {
    if (iIndex >= 0 && iIndex < _vertices && iIndex == std::floor(iIndex)) return "";
    if (iIndex == -1 && e.name == "tristrips") return "";
    char index[32];
    std::snprintf(index, sizeof index, "%.17g", iIndex);
    if (!std::isfinite(iIndex) || iIndex != std::floor(iIndex))
      return std::string("vertex index ") + index + " is not a whole number";
    return std::string("refers to vertex index ") + index + ", but only " +
           std::to_string(static_cast<std::uint64_t>(_vertices)) + " vertices are defined (indexes count from 0)";
  }

private:
  double _vertices = 0;
};

// Refuses a PLY body too short for the counts of its header, from the counts alone: each value takes at least its
// binary size, or a character and a separator in ASCII, and an instance at least one byte. A huge count is refused
// without walking it. Counts are below 2^31 and an element has at most 1000 properties of at most 8 bytes: no sum
// overflows.
void CheckPlyBodySize(const std::string& iPath, const PlyLayout& iLayout, std::uint64_t iSize) {
  std::uint64_t needed = 0;
  for (const PlyLayout::Element& e : iLayout.elements) {
    std::uint64_t least = 0;
    for (const PlyLayout::Property& p : e.properties) least += iLayout.ascii ? 2 : (p.countSize ? p.countSize : p.size);
    needed += e.count * std::max<std::uint64_t>(least, 1);
  }
  const std::uint64_t body = iSize > iLayout.bodyOffset ? iSize - iLayout.bodyOffset : 0;
  if (needed > body + (iLayout.ascii ? 1 : 0))
    Fail(iPath, "PLY body of " + std::to_string(body) + " bytes cannot hold the elements its header announces (" +
                    std::to_string(needed) + " bytes at least)");
}

[[noreturn]] void FailShortPlyBody(const std::string& iPath, const PlyLayout::Element& e, std::uint64_t i) {
  Fail(iPath, "PLY body ends in " + e.name + " " + std::to_string(i + 1) + " of the " + std::to_string(e.count) +
                  " its header announces");
}

// A binary body holds every value its header announces (a list's items as many as its count says), and the
// vertex lists of its faces and strips name vertices the file defines.
void CheckBinaryPlyBody(const std::string& iPath, const PlyLayout& iLayout, std::FILE* iFile) {
  const PlyCorners corners(iLayout);
  duv_mesh::ByteStream in(iFile, iLayout.bodyOffset);
  const auto shortBody = [&](const PlyLayout::Element& e, std::uint64_t i) { FailShortPlyBody(iPath, e, i); };
  unsigned char raw[8];
  const auto read = [&](const PlyLayout::Element& e, std::uint64_t i, std::uint64_t iBytes) {
    for (std::uint64_t k = 0; k < iBytes; ++k) {
      const int c = in.Get();
      if (c < 0) shortBody(e, i);
      raw[k] = static_cast<unsigned char>(c);
    }
  };
  for (const PlyLayout::Element& e : iLayout.elements) {
    const bool fixed = std::all_of(e.properties.begin(), e.properties.end(),
                                   [](const PlyLayout::Property& p) { return p.countSize == 0; });
    if (fixed) {
      std::uint64_t bytes = 0;
      for (const PlyLayout::Property& p : e.properties) bytes += p.size;
      if (!in.Skip(bytes * e.count)) shortBody(e, e.count - 1);
      continue;
    }
    for (std::uint64_t i = 0; i < e.count; ++i) {
      for (const PlyLayout::Property& p : e.properties) {
        if (p.countSize == 0) {
          if (!in.Skip(p.size)) shortBody(e, i);
          continue;
        }
        read(e, i, p.countSize);
        const double count =
            PlyValue(raw, p.countSize, p.countSigned ? PlyKind::Signed : PlyKind::Unsigned, iLayout.bigEndian);
        if (count < 0) Fail(iPath, "PLY body: a negative list count in " + e.name + " " + std::to_string(i + 1));
        if (!PlyCorners::Lists(e, p)) {
          if (!in.Skip(static_cast<std::uint64_t>(count) * p.size)) shortBody(e, i);
          continue;
        }
        for (double k = 0; k < count; ++k) {
          read(e, i, p.size);
          const std::string bad = corners.Fault(e, PlyValue(raw, p.size, p.kind, iLayout.bigEndian));
          if (!bad.empty()) Fail(iPath, "PLY body, " + e.name + " " + std::to_string(i + 1) + ": " + bad);
        }
      }
    }
  }
}

// An ASCII body holds one line of printable characters per element instance, with one number per property and,
// after a list's count, at least that many numbers; the vertex lists of its faces and strips name vertices the file
// defines.
void CheckAsciiPlyBody(const std::string& iPath, const PlyLayout& iLayout, std::FILE* iFile) {
  const PlyCorners corners(iLayout);
  duv_mesh::ByteStream in(iFile, iLayout.bodyOffset);
  const auto shortBody = [&](const PlyLayout::Element& e, std::uint64_t i) { FailShortPlyBody(iPath, e, i); };
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> values;  // where each value of a line starts, and its length
  std::uint64_t lineNumber = 0;
  for (const PlyLayout::Element& e : iLayout.elements) {
    for (std::uint64_t i = 0; i < e.count; ++i) {
      if (!in.GetLine(text)) shortBody(e, i);
      ++lineNumber;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      const auto bad = [&](const std::string& what) {
        Fail(iPath, "line " + std::to_string(lineNumber + static_cast<std::uint64_t>(iLayout.headerLines)) +
                        ", PLY body line " + std::to_string(lineNumber) + " (" + e.name + " " + std::to_string(i + 1) +
                        "): " + what);
      };
      values.clear();
      for (std::size_t k = 0; k < text.size();) {
        const char ch = text[k];
        if ((ch < 0x20 && ch != '\t') || ch > 0x7e) bad("a character that is not printable ASCII");
        if (ch == ' ' || ch == '\t') {
          ++k;
          continue;
        }
        std::size_t end = k;
        while (end < text.size() && text[end] > 0x20 && text[end] <= 0x7e) ++end;
        values.emplace_back(k, end - k);
        k = end;
      }
      if (values.empty()) bad("an empty line");
      std::size_t next = 0;
      double number = 0;
      const auto value = [&](std::size_t v) {
        const std::string_view word(text.data() + values[v].first, values[v].second);
        if (!duv_mesh::ParseReal(word, number)) bad("'" + std::string(word) + "' is not a number");
        return number;
      };
      for (const PlyLayout::Property& p : e.properties) {
        if (next >= values.size()) bad("fewer values than properties");
        if (p.countSize == 0) {
          value(next++);
          continue;
        }
        const long long count = duv_mesh::PlainCount(text.substr(values[next].first, values[next].second));
        ++next;
        if (count < 0) bad("a list count that is not a plain number");
        if (static_cast<std::uint64_t>(count) > values.size() - next)
          bad("a list of " + std::to_string(count) + " items with " + std::to_string(values.size() - next) +
              " values after it");
        const bool listsVertices = PlyCorners::Lists(e, p);
        for (long long k = 0; k < count; ++k) {
          const double item = value(next++);
          if (!listsVertices) continue;
          const std::string wrong = corners.Fault(e, item);
          if (!wrong.empty()) bad(wrong);
        }
      }
    }
  }
}

// Checks that the body of a PLY file holds what its header announces, before assimp reads it: assimp sets aside
// room for every element instance and every list item as their counts say, before it reads them.
void CheckPlyBody(const std::string& iPath, const PlyLayout& iLayout, std::FILE* iFile, std::uint64_t iSize) {
  CheckPlyBodySize(iPath, iLayout, iSize);
  if (iLayout.ascii) CheckAsciiPlyBody(iPath, iLayout, iFile);
  else CheckBinaryPlyBody(iPath, iLayout, iFile);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// What a file held that is not a triangle, to say why it holds none.
struct LeftOut {
  std::uint64_t pointsAndLines = 0;  // faces of one or two corners
  std::uint64_t collapsed = 0;       // triangles with two corners at one place
};

std::string NoTriangle(const LeftOut& iLeftOut) {
  const auto count = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string reason = "holds no triangle";
  if (iLeftOut.pointsAndLines)
    reason +=
        ", only " + count(iLeftOut.pointsAndLines, "point or line", "points or lines") + ", which bound no volume";
  if (iLeftOut.collapsed)
    reason += std::string(iLeftOut.pointsAndLines ? " and " : ", only ") +
              count(iLeftOut.collapsed, "triangle", "triangles") + " with two corners at one place";
  return reason;
}

// The polygons of a text file as a binary PLY file (little-endian, double coordinates), for assimp to split the
// polygons into triangles and merge the vertices as it does for every format. assimp passes over white space after
// "end_header" before the body, so the body must not start with a byte that reads as white space, as the lowest
// byte of a coordinate may: it starts with a vertex of no face at 1, 1, 1 (whose first byte is zero), left out
// with the other vertices no triangle uses.
std::string PolygonsAsPly(const duv_mesh::Polygons& iPolygons) {
  const std::size_t vertices = iPolygons.vertices.size() / 3 + 1;
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
                    "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                    std::to_string(iPolygons.sizes.size()) + "\nproperty list uint uint vertex_indices\nend_header\n";
  ply.reserve(ply.size() + 8 * (iPolygons.vertices.size() + 3) +
              4 * (iPolygons.sizes.size() + iPolygons.corners.size()));
  const auto put = [&ply](std::uint64_t iBits, int iBytes) {
    for (int k = 0; k < iBytes; ++k) ply += static_cast<char>((iBits >> (8 * k)) & 0xff);
  };
  const auto putDouble = [&put](double iValue) {
    std::uint64_t bits;
    std::memcpy(&bits, &iValue, sizeof bits);
    put(bits, 8);
  };
  for (int k = 0; k < 3; ++k) putDouble(1.0);
  for (double c : iPolygons.vertices) putDouble(c);
  std::size_t corner = 0;
  for (std::uint32_t size : iPolygons.sizes) {
    put(size, 4);
    for (std::uint32_t k = 0; k < size; ++k) put(iPolygons.corners[corner++] + 1, 4);
  }
  return ply;
}

void AppendNode(const std::string& iPath, const aiScene& iScene, const aiNode& iNode, const aiMatrix4x4& iParent,
                DUVMesh& ioMesh, LeftOut& ioLeftOut) {
  const aiMatrix4x4 transform = iParent * iNode.mTransformation;
  std::vector<int> renumber;
  for (unsigned m = 0; m < iNode.mNumMeshes; ++m) {
    if (iNode.mMeshes[m] >= iScene.mNumMeshes || !iScene.mMeshes[iNode.mMeshes[m]]) Fail(iPath, "broken scene");
    const aiMesh& mesh = *iScene.mMeshes[iNode.mMeshes[m]];
    std::size_t triangles = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      if (mesh.mFaces[f].mNumIndices == 3) ++triangles;
      else ++ioLeftOut.pointsAndLines;  // points and lines bound no volume
    }
    for (unsigned v = 0; v < mesh.mNumVertices; ++v)
      if (!std::isfinite(mesh.mVertices[v].x) || !std::isfinite(mesh.mVertices[v].y) ||
          !std::isfinite(mesh.mVertices[v].z))
        Fail(iPath, "a vertex coordinate is not a finite number");
    if (triangles == 0) continue;
    if (ioMesh.TriangleCount() + triangles > DUVMeshReader::MaxTriangles)
      Fail(iPath, "more than " + std::to_string(DUVMeshReader::MaxTriangles) + " triangles");
    // Only the vertices of the triangles are kept, numbered in the order the triangles use them.
    renumber.assign(mesh.mNumVertices, -1);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3) continue;
      const unsigned* corner = face.mIndices;
      for (int k = 0; k < 3; ++k)
        if (corner[k] >= mesh.mNumVertices) Fail(iPath, "a face refers to a missing vertex");
      // Vertices at one place are one vertex by now.
      if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) {
        ++ioLeftOut.collapsed;
        continue;
      }
      int index[3];
      for (int k = 0; k < 3; ++k) {
        const unsigned v = corner[k];
        if (renumber[v] < 0) {
          if (ioMesh.VertexCount() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
            Fail(iPath, "too many vertices");
          const aiVector3D p = transform * mesh.mVertices[v];
          if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            Fail(iPath, "a vertex coordinate is not a finite number");
          renumber[v] = static_cast<int>(ioMesh.VertexCount());
          ioMesh.vertices.insert(ioMesh.vertices.end(), {double(p.x), double(p.y), double(p.z)});
        }
        index[k] = renumber[v];
      }
      ioMesh.triangles.insert(ioMesh.triangles.end(), {index[0], index[1], index[2]});
    }
  }
  for (unsigned c = 0; c < iNode.mNumChildren; ++c)
    if (iNode.mChildren[c]) AppendNode(iPath, iScene, *iNode.mChildren[c], transform, ioMesh, ioLeftOut);
}

// assimp's message with the name it was given for the file replaced by the caller's path.
std::string AssimpMessage(const std::string& iMessage, const std::string& iName, const std::string& iPath) {
  std::string message = iMessage;
  if (iName == iPath) return message;
  for (std::size_t at = message.find(iName); at != std::string::npos; at = message.find(iName, at + iPath.size()))
    message.replace(at, iName.size(), iPath);
  return message;
}

}  // namespace

DUVMesh DUVMeshReader::Read(const std::string& iPath, std::vector<std::string>* oRefused) {
  std::string format;
  // The polygons of a text format, read here, as the binary PLY file that assimp is given instead of the file.
  std::string polygons;
  LeftOut leftOut;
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
    const long long binaryStl = format == "stl" ? BinaryStlCount(head, size) : -1;
    if (binaryStl > static_cast<long long>(MaxTriangles))
      Fail(iPath, "more than " + std::to_string(MaxTriangles) + " triangles");
    if (format == "ply") CheckPlyBody(iPath, ReadPlyHeader(iPath, head), file.get(), size);
    // assimp's readers of the text formats guess where a file is wrong (an index out of range becomes the last
    // vertex, a face of more than 9 corners is dropped, a fourth vertex in a facet is ignored): they are read here.
    duv_mesh::Polygons text;
    bool readHere = true;
    if (format == "obj") text = duv_mesh::ReadObj(iPath, file.get(), size);
    else if (format == "off") text = duv_mesh::ReadOff(iPath, file.get(), size);
    else if (format == "stl" && binaryStl < 0)
      text = duv_mesh::ReadAsciiStl(iPath, file.get(), size, StlHeaderCount(head));
    else readHere = false;
    if (readHere) {
      if (oRefused)
        for (const std::string& name : text.references)
          if (std::find(oRefused->begin(), oRefused->end(), name) == oRefused->end()) oRefused->push_back(name);
      leftOut.pointsAndLines = text.pointsAndLines;
      if (text.sizes.empty()) Fail(iPath, NoTriangle(leftOut));
      polygons = PolygonsAsPly(text);
      format = "ply";
    }
  }
  // assimp picks its reader from the name's extension: a name that does not end with the format's own extension
  // is given one, and the file system handed to assimp answers that one name only.
  std::string name = iPath;
  if (!EndsWith(Lower(name), "." + format)) name += "." + format;

  Assimp::Importer importer;
  // The importer owns and deletes it.
  importer.SetIOHandler(new DUVOneFileIOSystem(name, iPath, polygons.empty() ? nullptr : &polygons, oRefused));
  const aiScene* scene = nullptr;
  const auto failed = [&]() {
    const char* message = importer.GetErrorString();
    Fail(iPath, message && *message ? AssimpMessage(message, name, iPath) : "cannot be read");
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
        types |= corners == 1   ? aiPrimitiveType_POINT
                 : corners == 2 ? aiPrimitiveType_LINE
                 : corners == 3 ? aiPrimitiveType_TRIANGLE
                                : aiPrimitiveType_POLYGON;
      }
      mesh->mPrimitiveTypes = types;  // what the triangulation trusts, made to say what the faces are
    }
    // Only positions matter here: without the normals, colours and texture coordinates that tell corners of
    // neighbouring faces apart (every STL facet has its own normal), the corners at one place become one vertex.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_COLORS | aiComponent_TEXCOORDS |
                                                            aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                            aiComponent_TEXTURES | aiComponent_LIGHTS |
                                                            aiComponent_CAMERAS | aiComponent_MATERIALS);
    scene = importer.ApplyPostProcessing(aiProcess_RemoveComponent | aiProcess_Triangulate |
                                         aiProcess_JoinIdenticalVertices);
  } catch (const DUVError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(iPath, AssimpMessage(e.what(), name, iPath));
  }
  if (!scene) failed();
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE || !scene->mRootNode) Fail(iPath, "incomplete scene");

  DUVMesh mesh;
  AppendNode(iPath, *scene, *scene->mRootNode, aiMatrix4x4(), mesh, leftOut);
  if (mesh.TriangleCount() == 0) Fail(iPath, NoTriangle(leftOut));
  return mesh;
}
