// Reading of shape files into triangle meshes for the clash service (internal to the library).
#ifndef DUVMeshReader_H
#define DUVMeshReader_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"

#include <cstddef>
#include <string>
#include <vector>

// Raised when a shape file cannot be read: the message names the file, Reason() says what is wrong without it.
class DUVMeshFileError : public DUVError {
public:
  DUVMeshFileError(const std::string& iPath, const std::string& iReason)
      : DUVError("mesh file '" + iPath + "': " + iReason), _reason(iReason) {}
  const std::string& Reason() const { return _reason; }

private:
  std::string _reason;
};

// A triangle mesh in the coordinates of its shape file: what the clash service places and compares.
struct DUVMesh {
  // x, y, z of each vertex, one after the other.
  std::vector<double> vertices;
  // Three 0-based vertex indexes per triangle.
  std::vector<int> triangles;

  std::size_t VertexCount() const { return vertices.size() / 3; }
  std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// Reads shape files. A shape file holds one closed triangle mesh in one of these formats:
//   STL (binary or ASCII), Wavefront OBJ, PLY (ASCII or binary), OFF.
// The format follows the file name's extension (".stl", ".obj", ".ply", ".off", any case); a file with another name,
// such as the shape repository's ".wvt" files, is recognised by its content. Polygons are split into triangles and
// equal vertices are merged; points and lines (faces of one or two corners, OBJ "l" and "p") are left out with the
// vertices only they use. The text formats (OBJ, OFF, ASCII STL) are read here, line by line (DUVMeshText.h): a
// refusal gives the line. What a binary file announces (PLY elements and list items, a binary STL's triangle count)
// must fit in the file before the mesh library sets room aside for it; a PLY header must end ("end_header") within
// the file's first 64 KiB and hold only declarations the format knows; a PLY face without corners, or naming a vertex
// the file does not define, is refused. Only the named file is ever opened: references to other files (an OBJ
// "mtllib", for one) are not followed.
class DUVMeshReader {
public:
  // Largest number of triangles accepted from one file.
  static const std::size_t MaxTriangles = 20000000;

  // The mesh of the file at iPath: its triangles and the vertices they use. Raises DUVMeshFileError naming the path
  // as given and the reason when the file cannot be read, is not one of the formats above, is malformed, holds no
  // triangle (the reason then says what it held), more than MaxTriangles triangles or a coordinate that is not a
  // finite number. When oRefused is not null, the names of the other files the format
  // referred to (and that were not opened) are appended to it, once each.
  static DUVMesh Read(const std::string& iPath, std::vector<std::string>* oRefused = nullptr);
};

#endif
