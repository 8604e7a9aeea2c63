// What the shape file harness does with one input (see DUVFuzzTargets.h): the first byte chooses the file name's
// extension, the rest is the file. A refusal (DUVError) is a normal outcome; a mesh that comes back is checked.
#ifndef DUVFuzzMesh_H
#define DUVFuzzMesh_H

#include "DUVFuzzTargets.h"

#include "geometry/DUVMeshReader.h"

#include <algorithm>
#include <vector>

namespace duvfuzz {

// The names the shape file is given: each format's own extension, and one the reader recognises by content.
inline const char* MeshFileName(std::uint8_t iSelector) {
  static const char* const names[] = {"shape.stl", "shape.obj", "shape.ply", "shape.off", "shape.wvt", "SHAPE.STL"};
  return names[iSelector % (sizeof(names) / sizeof(names[0]))];
}

inline void RunMesh(const std::uint8_t* iData, std::size_t iSize) {
  if (iSize == 0) return;
  ScratchFiles& files = ScratchFiles::Get();
  const std::string name = MeshFileName(iData[0]);
  const std::string path = files.Write(name, iData + 1, iSize - 1);
  std::vector<std::string> before = files.List();
  std::sort(before.begin(), before.end());
  std::vector<std::string> refused;
  try {
    const DUVMesh mesh = DUVMeshReader::Read(path, &refused);
    DUV_FUZZ_CHECK(mesh.vertices.size() % 3 == 0 && mesh.triangles.size() % 3 == 0, "whole vertices and triangles");
    DUV_FUZZ_CHECK(mesh.TriangleCount() > 0, "a mesh that comes back holds a triangle");
    DUV_FUZZ_CHECK(mesh.TriangleCount() <= DUVMeshReader::MaxTriangles, "no more triangles than allowed");
    for (double v : mesh.vertices) DUV_FUZZ_CHECK(std::isfinite(v), "coordinates are finite");
    std::vector<bool> used(mesh.VertexCount(), false);
    for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
      const int a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
      for (int k : {a, b, c}) {
        DUV_FUZZ_CHECK(k >= 0 && static_cast<std::size_t>(k) < mesh.VertexCount(), "triangle corners are vertices");
        used[static_cast<std::size_t>(k)] = true;
      }
      DUV_FUZZ_CHECK(a != b && b != c && a != c, "no collapsed triangle");
    }
    DUV_FUZZ_CHECK(std::find(used.begin(), used.end(), false) == used.end(), "every vertex is a triangle's corner");
  } catch (const DUVError&) {
    // not a mesh the reader accepts: the documented outcome
  }
  // The names the reader refused are reported once each.
  for (const std::string& r : refused)
    DUV_FUZZ_CHECK(std::count(refused.begin(), refused.end(), r) == 1, "each refused name once");
  // Only the named file is ever touched: nothing appears beside it.
  std::vector<std::string> present = files.List();
  std::sort(present.begin(), present.end());
  DUV_FUZZ_CHECK(present == before, "the reader created no file");
  std::remove(path.c_str());
}

}  // namespace duvfuzz

#endif
