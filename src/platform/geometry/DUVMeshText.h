// Text shape files (Wavefront OBJ, OFF, ASCII STL) read into polygons by the library itself, so that every fault is
// reported with its line and nothing the file says is dropped or guessed (internal to the library).
#ifndef DUVMeshText_H
#define DUVMeshText_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace duv_mesh {

// A decimal number (an optional sign, digits with an optional point, an optional exponent; also "inf" and "nan",
// for the callers to refuse as not finite), whatever the locale: false when the word is something else. A magnitude
// too large for a double is infinite, one too small is 0.
bool ParseReal(std::string_view iWord, double& oValue);
// A whole number in decimal with an optional sign, of at most 18 digits: false for anything else.
bool ParseInteger(std::string_view iWord, long long& oValue);
// A count: decimal digits only, at most 10 of them; -1 for anything else.
long long PlainCount(std::string_view iWord);

// Bytes of a file read one after the other from an offset, through a buffer.
class ByteStream {
public:
  ByteStream(std::FILE* iFile, std::uint64_t iOffset);
  // The next byte, or -1 at the end of the file.
  int Get();
  // The bytes up to the next "\n" (left out) or the end of the file, in oLine; false at the end of the file.
  bool GetLine(std::string& oLine);
  // Passes over iCount bytes; false when the file ends first.
  bool Skip(std::uint64_t iCount);

private:
  bool Fill();
  std::FILE* _file;
  std::vector<char> _buffer;
  std::size_t _pos = 0, _length = 0;
  bool _ok = false;
};

// The polygons of a shape file, as the file gives them.
struct Polygons {
  // x, y, z of each vertex that a polygon uses, one after the other (vertices no polygon uses are left out).
  std::vector<double> vertices;
  // 0-based vertex indexes of the corners of every polygon, polygon after polygon.
  std::vector<std::uint32_t> corners;
  // Number of corners of each polygon, 3 or more.
  std::vector<std::uint32_t> sizes;
  // Points and lines (elements of one or two corners, an OBJ "l" or "p" of any length): left out, counted.
  std::uint64_t pointsAndLines = 0;
  // Names of other files the text refers to (an OBJ "mtllib"), once each, in file order; none is opened.
  std::vector<std::string> references;
};

// Each reads the file open in iFile, of iSize bytes, from its start. A fault raises DUVMeshFileError(iPath, reason),
// the reason naming the line ("line 7: face refers to vertex index 9, but only 8 vertices are defined"); so do a
// coordinate that is not a finite number, more than DUVMeshReader::MaxTriangles triangles once polygons are split,
// or more vertices than three per triangle allowed.
Polygons ReadObj(const std::string& iPath, std::FILE* iFile, std::uint64_t iSize);
Polygons ReadOff(const std::string& iPath, std::FILE* iFile, std::uint64_t iSize);
// iBinaryCount is the triangle count found where a binary STL keeps it (bytes 80 to 83), or -1 when the file is too
// short: said in the message when the file turns out to be neither text nor a binary STL of the right size.
Polygons ReadAsciiStl(const std::string& iPath, std::FILE* iFile, std::uint64_t iSize, long long iBinaryCount);

}  // namespace duv_mesh

#endif
