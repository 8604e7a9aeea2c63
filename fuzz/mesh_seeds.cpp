// Writes the box seeds of the shape file harness (fuzz/corpus/mesh/) from the meshes of the tests, or checks that
// the committed ones are what it would write.
//
//   duvkel-mesh-seeds write DIR   writes the seeds into DIR
//   duvkel-mesh-seeds check DIR   exits with 1 when a seed in DIR differs from what would be written
//
// Every seed is the box [0, 1] x [0, 2] x [0, 3] in one format, after the harness's first byte, which chooses the
// file name: 0 "shape.stl", 1 "shape.obj", 2 "shape.ply", 3 "shape.off", 4 "shape.wvt" (the format found by
// content), 5 "SHAPE.STL". The other seeds of the folder are written by hand.
#include "Meshes.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> Seeds() {
  const duvtest::Mesh box = duvtest::BoxMesh({0, 0, 0}, {1, 2, 3});
  const duvtest::PolygonMesh faces = duvtest::Polygons(box);
  const std::string obj = "# box\nmtllib box.mtl\no box\nusemtl m\n" + duvtest::ObjText(box);
  const std::string off = duvtest::OffText(faces);
  duvtest::PlyForm ascii;
  ascii.comment = "box";
  const std::string ply = duvtest::PlyText(faces, ascii);
  duvtest::PlyForm binary;
  binary.encoding = duvtest::PlyEncoding::BinaryLittleEndian;
  const std::string plyBinary = duvtest::PlyText(faces, binary);
  const std::string stl = duvtest::StlText(box, duvtest::StlNormals::Zero);
  const std::string stlBinary = duvtest::StlBinary(box);
  const char kStl = 0, kObj = 1, kPly = 2, kOff = 3, kByContent = 4, kUpperStl = 5;
  return {{"obj", kObj + obj},
          {"off", kOff + off},
          {"ply-ascii", kPly + ply},
          {"ply-binary", kPly + plyBinary},
          {"stl-ascii", kStl + stl},
          {"stl-binary", kStl + stlBinary},
          {"upper-stl", kUpperStl + stl},
          {"wvt-obj", kByContent + obj},
          {"wvt-off", kByContent + off},
          {"wvt-ply", kByContent + ply},
          {"wvt-stl-ascii", kByContent + stl},
          {"wvt-stl-binary", kByContent + stlBinary}};
}

std::string Read(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "write" && mode != "check") {
    std::cerr << "usage: duvkel-mesh-seeds write|check DIR\n";
    return 2;
  }
  int differing = 0;
  for (const auto& seed : Seeds()) {
    const std::string path = std::string(argv[2]) + "/" + seed.first;
    if (mode == "write") {
      std::ofstream(path, std::ios::binary) << seed.second;
    } else if (Read(path) != seed.second) {
      std::cerr << path << ": not the seed the meshes make (duvkel-mesh-seeds write " << argv[2] << ")\n";
      ++differing;
    }
  }
  return differing ? 1 : 0;
}
