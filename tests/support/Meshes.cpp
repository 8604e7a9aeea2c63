#include "Meshes.h"

#include <cmath>
#include <sstream>

namespace duvtest {

Mesh BoxMesh(const Point3& iLo, const Point3& iHi) {
  Mesh mesh;
  for (int i = 0; i < 8; ++i)
    mesh.vertices.push_back({i & 1 ? iHi[0] : iLo[0], i & 2 ? iHi[1] : iLo[1], i & 4 ? iHi[2] : iLo[2]});
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    mesh.triangles.push_back({q[0], q[1], q[2]});
    mesh.triangles.push_back({q[0], q[2], q[3]});
  }
  return mesh;
}

Mesh SphereMesh(double iRadius, int iRings, int iSegments) {
  const double pi = std::acos(-1.0);
  Mesh mesh;
  mesh.vertices.push_back({0, 0, iRadius});
  for (int i = 1; i < iRings; ++i)
    for (int j = 0; j < iSegments; ++j) {
      const double theta = pi * i / iRings, phi = 2 * pi * j / iSegments;
      mesh.vertices.push_back({iRadius * std::sin(theta) * std::cos(phi), iRadius * std::sin(theta) * std::sin(phi),
                               iRadius * std::cos(theta)});
    }
  mesh.vertices.push_back({0, 0, -iRadius});
  const auto at = [&](int ring, int j) { return 1 + (ring - 1) * iSegments + (j % iSegments); };
  const int south = 1 + (iRings - 1) * iSegments;
  for (int j = 0; j < iSegments; ++j) {
    mesh.triangles.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i + 1 < iRings; ++i) {
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
    mesh.triangles.push_back({at(iRings - 1, j), south, at(iRings - 1, j + 1)});
  }
  return mesh;
}

// A prism: the counter-clockwise polygon iProfile (seen from +z, fanned from its first corner, which must see every
// other corner) drawn from z = 0 to z = iHeight.
Mesh Prism(const std::vector<std::array<double, 2>>& iProfile, double iHeight) {
  Mesh mesh;
  const int n = static_cast<int>(iProfile.size());
  for (int level = 0; level < 2; ++level)
    for (const auto& p : iProfile) mesh.vertices.push_back({p[0], p[1], level ? iHeight : 0.0});
  for (int k = 1; k + 1 < n; ++k) {
    mesh.triangles.push_back({0, k + 1, k});           // bottom, seen from below
    mesh.triangles.push_back({n, n + k, n + k + 1});   // top
  }
  for (int k = 0; k < n; ++k) {
    const int next = (k + 1) % n;
    mesh.triangles.push_back({k, next, n + next});
    mesh.triangles.push_back({k, n + next, n + k});
  }
  return mesh;
}

Mesh CylinderMesh(double iRadius, double iHeight, int iSides) {
  const double pi = std::acos(-1.0);
  std::vector<std::array<double, 2>> profile;
  for (int k = 0; k < iSides; ++k)
    profile.push_back({iRadius * std::cos(2 * pi * k / iSides), iRadius * std::sin(2 * pi * k / iSides)});
  return Prism(profile, iHeight);
}

Mesh LBracketMesh(double iLengthX, double iLengthY, double iThickness, double iWidth) {
  const double a = iLengthX, b = iLengthY, t = iThickness;
  // Fanned from the outer corner (0, 0), which sees every other corner of the L.
  return Prism({{0, 0}, {a, 0}, {a, t}, {t, t}, {t, b}, {0, b}}, iWidth);
}

Mesh Translated(Mesh iMesh, const Point3& iOffset) {
  for (Point3& v : iMesh.vertices)
    for (int k = 0; k < 3; ++k) v[k] += iOffset[k];
  return iMesh;
}

Mesh Concatenated(const std::vector<Mesh>& iBodies) {
  Mesh all;
  for (const Mesh& body : iBodies) {
    const int base = static_cast<int>(all.vertices.size());
    all.vertices.insert(all.vertices.end(), body.vertices.begin(), body.vertices.end());
    for (const auto& t : body.triangles) all.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  return all;
}

std::string ObjText(const Mesh& iMesh) {
  std::ostringstream s;
  s.precision(17);
  for (const Point3& v : iMesh.vertices) s << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  for (const auto& t : iMesh.triangles) s << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
  return s.str();
}

}  // namespace duvtest
