// Wavefront OBJ, OFF and ASCII STL read line by line, every fault reported with its line.
#include "geometry/DUVMeshText.h"

#include "geometry/DUVMeshReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/types.h>

namespace duv_mesh {

ByteStream::ByteStream(std::FILE* iFile, std::uint64_t iOffset) : _file(iFile), _buffer(1 << 16) {
  _ok = fseeko(iFile, static_cast<off_t>(iOffset), SEEK_SET) == 0;
}

int ByteStream::Get() {
  if (_pos == _length && !Fill()) return -1;
  return static_cast<unsigned char>(_buffer[_pos++]);
}

bool ByteStream::GetLine(std::string& oLine) {
  oLine.clear();
  for (;;) {
    if (_pos == _length && !Fill()) return !oLine.empty();
    const char* start = _buffer.data() + _pos;
    const void* newline = std::memchr(start, '\n', _length - _pos);
    const std::size_t n =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) : _length - _pos;
    oLine.append(start, n);
    _pos += n;
    if (newline) {
      ++_pos;
      return true;
    }
  }
}

bool ByteStream::Skip(std::uint64_t iCount) {
  while (iCount > 0) {
    if (_pos == _length && !Fill()) return false;
    const std::uint64_t step = std::min<std::uint64_t>(iCount, _length - _pos);
    _pos += static_cast<std::size_t>(step);
    iCount -= step;
  }
  return true;
}

bool ByteStream::Fill() {
  if (!_ok) return false;
  _pos = 0;
  _length = std::fread(_buffer.data(), 1, _buffer.size(), _file);
  return _length > 0;
}

bool ParseReal(std::string_view iWord, double& oValue) {
  std::string_view w = iWord;
  if (!w.empty() && w[0] == '+') {
    w.remove_prefix(1);
    if (!w.empty() && w[0] == '-') return false;
  }
  if (w.empty()) return false;
  const auto r = std::from_chars(w.data(), w.data() + w.size(), oValue, std::chars_format::general);
  if (r.ptr != w.data() + w.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small a magnitude is 0, too large is infinite.
    const std::size_t e = w.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < w.size() && w[e + 1] == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    oValue = w[0] == '-' ? -magnitude : magnitude;
    return true;
  }
  return r.ec == std::errc();
}

bool ParseInteger(std::string_view iWord, long long& oValue) {
  std::string_view w = iWord;
  bool negative = false;
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
    negative = w[0] == '-';
    w.remove_prefix(1);
  }
  if (w.empty() || w.size() > 18 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  long long value = 0;
  for (char c : w) value = 10 * value + (c - '0');
  oValue = negative ? -value : value;
  return true;
}

long long PlainCount(std::string_view iWord) {
  long long value = -1;
  if (iWord.size() <= 10 && iWord.find_first_of("+-") == std::string_view::npos) ParseInteger(iWord, value);
  return value;
}

namespace {

// Most vertices a file may define: three for every triangle allowed.
const std::uint64_t MaxVertices = 3 * std::uint64_t(DUVMeshReader::MaxTriangles);

[[noreturn]] void Fail(const std::string& iPath, const std::string& iReason) { throw DUVMeshFileError(iPath, iReason); }

std::string At(std::uint64_t iLine) { return "line " + std::to_string(iLine) + ": "; }

// "only 1 vertex is", "only 8 vertices are".
std::string Only(long long iVertices) {
  return "only " + std::to_string(iVertices) + (iVertices == 1 ? " vertex is" : " vertices are");
}

// A word of the file as a message shows it: quoted, at most 40 characters, what is not printable ASCII as '?'.
std::string Quote(std::string_view iWord) {
  std::string q = "'";
  for (std::size_t i = 0; i < iWord.size() && i < 40; ++i) {
    const unsigned char c = static_cast<unsigned char>(iWord[i]);
    q += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (iWord.size() > 40) q += "...";
  return q + "'";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool IsText(std::string_view iWord) {
  return std::all_of(iWord.begin(), iWord.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7f;
  });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The words of a line, up to a '#' when iComments.
void SplitWords(std::string_view iLine, bool iComments, std::vector<std::string_view>& oWords) {
  oWords.clear();
  if (iComments) iLine = iLine.substr(0, iLine.find('#'));
  for (std::size_t w = 0; w < iLine.size();) {
    while (w < iLine.size() && IsBlank(iLine[w])) ++w;
    std::size_t e = w;
    while (e < iLine.size() && !IsBlank(iLine[e])) ++e;
    if (e > w) oWords.push_back(iLine.substr(w, e - w));
    w = e;
  }
}

// The vertices and polygons of a file as it is read; what ends up in Polygons.
class Builder {
public:
  explicit Builder(const std::string& iPath) : _path(iPath) {}

  std::uint64_t VertexCount() const { return _vertices.size() / 3; }

  void AddVertex(double x, double y, double z) {
    if (VertexCount() >= MaxVertices) Fail(_path, "more than " + std::to_string(MaxVertices) + " vertices");
    _vertices.insert(_vertices.end(), {x, y, z});
  }

  // A polygon whose corners name vertices (0-based; checked by the caller, possibly once the file is read).
  void AddPolygon(const std::vector<std::uint32_t>& iCorners) {
    if (iCorners.size() < 3) {
      ++_polygons.pointsAndLines;
      return;
    }
    _triangles += iCorners.size() - 2;
    if (_triangles > DUVMeshReader::MaxTriangles)
      Fail(_path, "more than " + std::to_string(DUVMeshReader::MaxTriangles) + " triangles");
    _polygons.corners.insert(_polygons.corners.end(), iCorners.begin(), iCorners.end());
    _polygons.sizes.push_back(static_cast<std::uint32_t>(iCorners.size()));
  }

  void AddPointOrLine() { ++_polygons.pointsAndLines; }

  void AddReference(std::string_view iName) {
    std::vector<std::string>& names = _polygons.references;
    if (std::find(names.begin(), names.end(), iName) == names.end()) names.emplace_back(iName);
  }

  // The polygons, with the vertices they use only, numbered in the order of first use.
  Polygons Finish() {
    const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> renumber(VertexCount(), none);
    std::vector<double>& used = _polygons.vertices;
    for (std::uint32_t& c : _polygons.corners) {
      if (renumber[c] == none) {
        renumber[c] = static_cast<std::uint32_t>(used.size() / 3);
        used.insert(used.end(), _vertices.begin() + 3 * std::ptrdiff_t(c),
                    _vertices.begin() + 3 * std::ptrdiff_t(c) + 3);
      }
      c = renumber[c];
    }
    return std::move(_polygons);
  }

private:
  const std::string& _path;
  std::vector<double> _vertices;
  std::uint64_t _triangles = 0;
  Polygons _polygons;
};

// The words of a file, line after line, blank lines (and comments, when asked) passed over.
class Words {
public:
  Words(ByteStream& ioIn, bool iComments) : _in(ioIn), _comments(iComments) {}

  // The next word, on this line or the next that holds any; false at the end of the file.
  bool Next(std::string_view& oWord) {
    while (_next == _words.size())
      if (!NextLine()) return false;
    oWord = _words[_next++];
    return true;
  }
  // The words of the next line that holds any, all of them then taken; false at the end of the file.
  bool NextLine() {
    for (;;) {
      if (!_in.GetLine(_text)) {
        _words.clear();
        _next = 0;
        return false;
      }
      if (++_line == 1 && _text.compare(0, 3, "\xEF\xBB\xBF") == 0) _text.erase(0, 3);
      SplitWords(_text, _comments, _words);
      _next = 0;
      if (!_words.empty()) return true;
    }
  }
  // The words left on the current line, taken.
  std::vector<std::string_view> RestOfLine() {
    std::vector<std::string_view> rest(_words.begin() + std::ptrdiff_t(_next), _words.end());
    _next = _words.size();
    return rest;
  }
  const std::vector<std::string_view>& LineWords() const { return _words; }
  // The number of the line of the last word or line taken.
  std::uint64_t Line() const { return _line; }

private:
  ByteStream& _in;
  bool _comments;
  std::string _text;
  std::vector<std::string_view> _words;
  std::size_t _next = 0;
  std::uint64_t _line = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Wavefront OBJ: "v x y z" vertices (also "x y z w" and "x y z r g b"), "f" faces of "v", "v/vt", "v//vn" or
// "v/vt/vn" corners with 1-based or negative (counted back) indexes; "l" lines and "p" points left out; a "\" at the
// end of a line continues it. Texture coordinates and normals are not needed for the shape: their indexes in a corner
// must be whole numbers other than 0, but need not name ones the file defines. Other statements (groups, objects,
// materials, smoothing groups, free-form curves) do not change the shape and are passed over; a free-form surface
// ("surf") would, and is refused.

Polygons ReadObj(const std::string& iPath, std::FILE* iFile, std::uint64_t) {
  Builder mesh(iPath);
  ByteStream in(iFile, 0);
  std::string text, more;
  std::vector<std::string_view> words;
  std::vector<std::uint32_t> corners;
  // Lines whose largest vertex index goes past the vertices defined so far, each index larger than the one before:
  // the first of them whose index goes past all the vertices of the file is the first fault of that kind.
  struct Ahead {
    std::uint64_t line;
    long long index;
    const char* what;
  };
  std::vector<Ahead> ahead;
  std::uint64_t lineNumber = 0;
  while (in.GetLine(text)) {
    const std::uint64_t line = ++lineNumber;
    if (line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    for (;;) {
      while (!text.empty() && IsBlank(text.back())) text.pop_back();
      if (text.empty() || text.back() != '\\') break;
      text.back() = ' ';
      if (!in.GetLine(more)) break;
      ++lineNumber;
      text += more;
    }
    SplitWords(text, true, words);
    if (words.empty()) continue;
    const std::string_view key = words[0];
    if (key == "v") {
      const std::size_t n = words.size() - 1;
      if (n != 3 && n != 4 && n != 6)
        Fail(iPath,
             At(line) + "a vertex takes x y z, x y z w or x y z r g b; this one has " + std::to_string(n) + " values");
      double c[6];
      for (std::size_t k = 0; k < n; ++k) {
        if (!ParseReal(words[k + 1], c[k])) Fail(iPath, At(line) + Quote(words[k + 1]) + " is not a number");
        if (!std::isfinite(c[k]))
          Fail(iPath, At(line) + "coordinate " + Quote(words[k + 1]) + " is not a finite number");
      }
      if (n == 4) {
        if (c[3] == 0) Fail(iPath, At(line) + "a vertex of weight w 0");
        for (int k = 0; k < 3; ++k) c[k] /= c[3];
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
          Fail(iPath, At(line) + "x y z divided by w is not a finite number");
      }
      mesh.AddVertex(c[0], c[1], c[2]);
    } else if (key == "f" || key == "fo" || key == "l" || key == "p") {
      const char* what = key == "l" ? "line (l)" : key == "p" ? "point (p)" : "face";
      if (words.size() == 1) Fail(iPath, At(line) + "a " + what + " without corners");
      const long long defined = static_cast<long long>(mesh.VertexCount());
      long long largest = 0;
      corners.clear();
      for (std::size_t k = 1; k < words.size(); ++k) {
        const std::string_view corner = words[k];
        std::string_view part[3];
        std::size_t parts = 0;
        for (std::size_t start = 0;;) {
          const std::size_t slash = corner.find('/', start);
          if (parts == 3) Fail(iPath, At(line) + Quote(corner) + " is not a corner (v, v/vt, v//vn or v/vt/vn)");
          part[parts++] = corner.substr(start, slash == std::string_view::npos ? slash : slash - start);
          if (slash == std::string_view::npos) break;
          start = slash + 1;
        }
        long long index;
        if (!ParseInteger(part[0], index))
          Fail(iPath, At(line) + what + " corner " + Quote(corner) + ": " + Quote(part[0]) + " is not a vertex index");
        if (index == 0)
          Fail(iPath, At(line) + what + " refers to vertex index 0; indexes count from 1, or back from -1");
        for (std::size_t p = 1; p < parts; ++p) {
          long long other;
          if (!part[p].empty() && (!ParseInteger(part[p], other) || other == 0))
            Fail(iPath, At(line) + what + " corner " + Quote(corner) + ": " + Quote(part[p]) + " is not a " +
                            (p == 1 ? "texture coordinate" : "normal") + " index");
        }
        if (index < 0) {
          if (-index > defined)
            Fail(iPath, At(line) + what + " refers to vertex index " + std::to_string(index) + ", but " +
                            Only(defined) + " defined before it");
          index += defined + 1;
        } else if (static_cast<std::uint64_t>(index) > MaxVertices) {
          Fail(iPath, At(line) + what + " refers to vertex index " + std::to_string(index) +
                          ", but a file holds at most " + std::to_string(MaxVertices) + " vertices");
        }
        largest = std::max(largest, index);
        corners.push_back(static_cast<std::uint32_t>(index - 1));
      }
      if (largest > defined && (ahead.empty() || largest > ahead.back().index)) ahead.push_back({line, largest, what});
      if (what[0] == 'f') mesh.AddPolygon(corners);
      else mesh.AddPointOrLine();
    } else if (key == "mtllib") {
      for (std::size_t k = 1; k < words.size(); ++k) mesh.AddReference(words[k]);
    } else if (key == "surf") {
      Fail(iPath, At(line) + "a free-form surface (\"surf\"), which is not read: export the shape as a mesh");
    }
  }
  const long long defined = static_cast<long long>(mesh.VertexCount());
  for (const Ahead& a : ahead)
    if (a.index > defined)
      Fail(iPath, At(a.line) + a.what + " refers to vertex index " + std::to_string(a.index) + ", but " +
                      Only(defined) + " defined");
  return mesh.Finish();
}

// ---------------------------------------------------------------------------------------------------------------
// OFF: after blank lines and "#" comments, the keyword ("OFF", optionally prefixed "ST", "C", "N", "4", "n" in that
// order; with "n" the dimension follows) or none, then the vertex, face and optional edge counts as plain decimal
// numbers; then a line per vertex (its coordinates first: normals, colours and texture coordinates may follow), then a
// line per face (its corner count, 0-based vertex indexes, and an optional colour). Nothing but comments may follow.

Polygons ReadOff(const std::string& iPath, std::FILE* iFile, std::uint64_t iSize) {
  Builder mesh(iPath);
  ByteStream in(iFile, 0);
  Words words(in, true);
  std::string_view word;
  const auto next = [&](const char* iWhat) {
    if (!words.Next(word))
      Fail(iPath, "the file ends after line " + std::to_string(words.Line()) + ", where " + iWhat + " should be");
    return word;
  };
  bool homogeneous = false;
  long long dimension = 3;
  next("\"OFF\" or the vertex count");
  if (PlainCount(word) < 0) {
    std::size_t k = 0;
    if (word.compare(k, 2, "ST") == 0) k += 2;
    if (word.compare(k, 1, "C") == 0) ++k;
    if (word.compare(k, 1, "N") == 0) ++k;
    homogeneous = word.compare(k, 1, "4") == 0;
    if (homogeneous) ++k;
    const bool withDimension = word.compare(k, 1, "n") == 0;
    if (withDimension) ++k;
    if (word.substr(k) != "OFF")
      Fail(iPath, At(words.Line()) + "\"OFF\" or the vertex count expected, found " + Quote(word));
    if (withDimension) {
      const std::string keyword(word);
      dimension = PlainCount(next("the dimension"));
      if (dimension < 0) Fail(iPath, At(words.Line()) + "the dimension expected after \"" + keyword + "\"");
      if (dimension < 1 || dimension > 3)
        Fail(iPath, At(words.Line()) + "a dimension of " + std::to_string(dimension) + " (1 to 3 are read)");
    }
    next("the vertex count");
  } else if (word[0] == '4') {
    Fail(iPath,
         At(words.Line()) + "a vertex count starting with 4 is taken for a prefix; write the \"OFF\" keyword first");
  }
  const long long vertices = PlainCount(word);
  const long long faces = PlainCount(next("the face count"));
  if (vertices < 0 || faces < 0)
    Fail(iPath, At(words.Line()) + "vertex and face counts expected as plain numbers, found " + Quote(word));
  const std::vector<std::string_view> rest = words.RestOfLine();
  if (rest.size() > 1 || (rest.size() == 1 && PlainCount(rest[0]) < 0))
    Fail(iPath, At(words.Line()) + "only the edge count may follow the vertex and face counts");
  // Every vertex and every face takes a line of its own, at least two bytes.
  if (2 * static_cast<std::uint64_t>(vertices + faces) > iSize + 1)
    Fail(iPath, std::to_string(vertices) + " vertices and " + std::to_string(faces) + " faces cannot fit in " +
                    std::to_string(iSize) + " bytes");
  if (static_cast<std::uint64_t>(vertices) > MaxVertices)
    Fail(iPath, "more than " + std::to_string(MaxVertices) + " vertices");

  const std::size_t coordinates = static_cast<std::size_t>(dimension) + (homogeneous ? 1 : 0);
  for (long long v = 0; v < vertices; ++v) {
    if (!words.NextLine())
      Fail(iPath, "the file ends after " + std::to_string(v) + " of the " + std::to_string(vertices) +
                      " vertices its header announces");
    const std::vector<std::string_view>& values = words.LineWords();
    if (values.size() < coordinates)
      Fail(iPath, At(words.Line()) + "a vertex of " + std::to_string(values.size()) + " values, " +
                      std::to_string(coordinates) + " coordinates expected");
    double c[4] = {0, 0, 0, 1};
    for (std::size_t k = 0; k < coordinates; ++k) {
      double& value = k < static_cast<std::size_t>(dimension) ? c[k] : c[3];
      if (!ParseReal(values[k], value)) Fail(iPath, At(words.Line()) + Quote(values[k]) + " is not a number");
      if (!std::isfinite(value))
        Fail(iPath, At(words.Line()) + "coordinate " + Quote(values[k]) + " is not a finite number");
    }
    if (homogeneous) {
      if (c[3] == 0) Fail(iPath, At(words.Line()) + "a vertex of weight w 0");
      for (int k = 0; k < 3; ++k) c[k] /= c[3];
      if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
        Fail(iPath, At(words.Line()) + "the coordinates divided by w are not finite numbers");
    }
    mesh.AddVertex(c[0], c[1], c[2]);
  }
  std::vector<std::uint32_t> corners;
  for (long long f = 0; f < faces; ++f) {
    if (!words.NextLine())
      Fail(iPath, "the file ends after " + std::to_string(f) + " of the " + std::to_string(faces) +
                      " faces its header announces");
    const std::vector<std::string_view>& values = words.LineWords();
    const long long count = PlainCount(values[0]);
    if (count < 0) Fail(iPath, At(words.Line()) + Quote(values[0]) + " is not a face's corner count");
    if (count == 0) Fail(iPath, At(words.Line()) + "a face without corners");
    if (static_cast<std::uint64_t>(count) > values.size() - 1)
      Fail(iPath, At(words.Line()) + "a face announces " + std::to_string(count) + " corners but gives " +
                      std::to_string(values.size() - 1));
    corners.clear();
    for (long long k = 1; k <= count; ++k) {
      long long index;
      if (!ParseInteger(values[std::size_t(k)], index) || index < 0)
        Fail(iPath, At(words.Line()) + Quote(values[std::size_t(k)]) + " is not a vertex index");
      if (index >= vertices)
        Fail(iPath, At(words.Line()) + "face refers to vertex index " + std::to_string(index) + ", but " +
                        Only(vertices) + " defined (indexes count from 0)");
      corners.push_back(static_cast<std::uint32_t>(index));
    }
    mesh.AddPolygon(corners);
  }
  if (words.NextLine())
    Fail(iPath, At(words.Line()) + "more lines than the " + std::to_string(vertices) + " vertices and " +
                    std::to_string(faces) + " faces the header announces");
  return mesh.Finish();
}

// ---------------------------------------------------------------------------------------------------------------
// ASCII STL: "solid" and a name, then facets ("facet normal nx ny nz", "outer loop", three "vertex x y z",
// "endloop", "endfacet"), then "endsolid"; several solids may follow one another. Keywords in any case.

Polygons ReadAsciiStl(const std::string& iPath, std::FILE* iFile, std::uint64_t iSize, long long iBinaryCount) {
  Builder mesh(iPath);
  ByteStream in(iFile, 0);
  Words words(in, false);
  std::string_view word;
  // Bytes that are not text: the file was meant as a binary STL, and its size does not match.
  const auto notText = [&]() {
    std::string binary = "a binary STL has 84 bytes and 50 per triangle";
    if (iBinaryCount >= 0)
      binary += ": its header announces " + std::to_string(iBinaryCount) + " triangles (" +
                std::to_string(84 + 50 * iBinaryCount) + " bytes), the file has " + std::to_string(iSize);
    Fail(iPath, At(words.Line()) + "bytes that are not text, and the file is not a binary STL either (" + binary + ")");
  };
  const auto unexpected = [&](const std::string& iExpected) {
    if (!IsText(word)) notText();
    Fail(iPath, At(words.Line()) + iExpected + " expected, found " + Quote(word));
  };
  // Passes over the rest of a "solid" or "endsolid" line: the solid's name.
  const auto name = [&]() {
    for (std::string_view w : words.RestOfLine())
      if (!IsText(w)) notText();
  };
  const auto next = [&](const char* iWhat) {
    if (!words.Next(word))
      Fail(iPath, "the file ends after line " + std::to_string(words.Line()) + ", where " + iWhat + " should be");
  };
  const auto expect = [&](const char* iKeyword) {
    next((std::string("\"") + iKeyword + "\"").c_str());
    if (!EqualNoCase(word, iKeyword)) unexpected(std::string("\"") + iKeyword + "\"");
  };
  const auto number = [&]() {
    next("a number");
    double value;
    if (!ParseReal(word, value)) unexpected("a number");
    return value;
  };
  if (!words.Next(word)) Fail(iPath, "an empty file");
  if (!EqualNoCase(word, "solid")) unexpected("\"solid\" (the start of a text STL)");
  name();
  std::vector<std::uint32_t> corners;
  for (;;) {
    next("\"facet\" or \"endsolid\"");
    if (EqualNoCase(word, "endsolid")) {
      name();
      if (!words.Next(word)) break;
      if (!EqualNoCase(word, "solid")) unexpected("\"solid\" or the end of the file after \"endsolid\"");
      name();
      continue;
    }
    if (!EqualNoCase(word, "facet")) unexpected("\"facet\" or \"endsolid\"");
    const std::uint64_t facetLine = words.Line();
    next("\"normal\" or \"outer\"");
    if (EqualNoCase(word, "normal")) {
      for (int k = 0; k < 3; ++k) number();
      expect("outer");
    } else if (!EqualNoCase(word, "outer")) {
      unexpected("\"normal\" or \"outer\"");
    }
    expect("loop");
    double corner[3][3];
    std::size_t count = 0;
    for (;;) {
      next("\"vertex\" or \"endloop\"");
      if (EqualNoCase(word, "endloop")) break;
      if (!EqualNoCase(word, "vertex")) unexpected("\"vertex\" or \"endloop\"");
      double c[3];
      for (double& value : c) {
        value = number();
        if (!std::isfinite(value))
          Fail(iPath, At(words.Line()) + "coordinate " + Quote(word) + " is not a finite number");
      }
      if (count < 3) std::copy(c, c + 3, corner[count]);
      ++count;
    }
    if (count != 3)
      Fail(iPath, At(facetLine) + "a facet of " + std::to_string(count) + " vertices; an STL facet is a triangle");
    expect("endfacet");
    corners.clear();
    for (const double* c : corner) {
      corners.push_back(static_cast<std::uint32_t>(mesh.VertexCount()));
      mesh.AddVertex(c[0], c[1], c[2]);
    }
    mesh.AddPolygon(corners);
  }
  return mesh.Finish();
}

}  // namespace duv_mesh
