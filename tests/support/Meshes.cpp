/*
 * Builds simple test solids as indexed polygon or triangle meshes and writes them as OBJ, OFF, PLY
 * or STL. Triangulated fans polygon faces into triangles, and Polygons turns triangles back into
 * three-corner faces, so the polygon writers also serve triangle meshes. Translated and
 * Concatenated combine bodies by shifting coordinates or renumbering indices.
 */
#include "Meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace duvtest {

PolygonMesh BoxQuads(const Point3& iLo, const Point3& iHi) {
  PolygonMesh mesh;
  // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z from iHi instead of iLo, so corner 5
  // (binary 101) is (hi x, lo y, hi z).
  for (int i = 0; i < 8; ++i)
    mesh.vertices.push_back({i & 1 ? iHi[0] : iLo[0], i & 2 ? iHi[1] : iLo[1], i & 4 ? iHi[2] : iLo[2]});
  // Each quad turns counter-clockwise seen from outside: the bottom face 0, 2, 3, 1 steps along +y
  // and then +x, and y × x points to -z.
  mesh.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return mesh;
}

PolygonMesh GridBoxQuads(const Point3& iLo, const Point3& iHi, int iCuts) {
  const int n = iCuts;
  PolygonMesh mesh;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      // base is where this side's points start; sides share no points, so edge and corner points
      // repeat, and each side adds (n+1)² points and n² quads.
      const int base = static_cast<int>(mesh.vertices.size());
      for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
          Point3 p;
          p[axis] = side ? iHi[axis] : iLo[axis];
          p[u] = iLo[u] + (iHi[u] - iLo[u]) * i / n;
          p[w] = iLo[w] + (iHi[w] - iLo[w]) * j / n;
          mesh.vertices.push_back(p);
        }
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // Points are stored row by row, n + 1 to a row, so b is the point one row on from a;
          // with n = 2, i = 1 and j = 0, a = base + 3 and b = base + 6.
          const int a = base + i * (n + 1) + j, b = a + n + 1;
          mesh.faces.push_back({a, b, b + 1, a + 1});
        }
    }
  return mesh;
}

Mesh Triangulated(const PolygonMesh& iMesh) {
  Mesh mesh;
  mesh.vertices = iMesh.vertices;
  for (const std::vector<int>& f : iMesh.faces)
    for (std::size_t k = 1; k + 1 < f.size(); ++k) mesh.triangles.push_back({f[0], f[k], f[k + 1]});
  return mesh;
}

PolygonMesh Polygons(const Mesh& iMesh) {
  PolygonMesh mesh;
  mesh.vertices = iMesh.vertices;
  for (const auto& t : iMesh.triangles) mesh.faces.push_back({t[0], t[1], t[2]});
  return mesh;
}

Mesh BoxMesh(const Point3& iLo, const Point3& iHi) { return Triangulated(BoxQuads(iLo, iHi)); }

Mesh SphereMesh(double iRadius, int iRings, int iSegments) {
  const double pi = std::acos(-1.0);
  Mesh mesh;
  // Index 0 is the north pole, rings 1 to iRings - 1 follow with iSegments points each at polar
  // angle π·i/iRings, and the south pole comes last; 2 rings of 4 make the six-point octahedron.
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
    mesh.triangles.push_back({0, k + 1, k});          // bottom, seen from below
    mesh.triangles.push_back({n, n + k, n + k + 1});  // top
  }
  // Each profile edge from k to next becomes the side quad k, next, n + next, n + k, split in two;
  // n corners give 2(n - 2) cap and 2n side triangles, 12 for a square.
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
  // The corners lie on the circle, starting at (r, 0), so the solid is the inscribed prism of
  // volume iSides · ½r² sin(2π/iSides) · iHeight: 4 for r = 1, height 2 and four sides.
  for (int k = 0; k < iSides; ++k)
    profile.push_back({iRadius * std::cos(2 * pi * k / iSides), iRadius * std::sin(2 * pi * k / iSides)});
  return Prism(profile, iHeight);
}

// Legs of thickness t run along x and y from the origin and rise to iWidth, so the cross-section
// area is a·t + t·(b − t), for example 2.25 for 2, 3 and 0.5.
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
    // base is the vertex count gathered so far and is added to this body's indices; bodies are not
    // joined, so equal points stay separate.
    const int base = static_cast<int>(all.vertices.size());
    all.vertices.insert(all.vertices.end(), body.vertices.begin(), body.vertices.end());
    for (const auto& t : body.triangles) all.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  return all;
}

namespace {

// "x y z" lines (after iPrefix) with iDigits significant digits.
void PutVertices(std::ostream& oText, const std::vector<Point3>& iVertices, const char* iPrefix, int iDigits) {
  oText.precision(iDigits);
  for (const Point3& v : iVertices) oText << iPrefix << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
}

// The bytes of a value in the given order (the machine is little-endian).
template <typename T>
void PutBytes(std::string& oBytes, T iValue, bool iBigEndian) {
  // Copies the value's stored bytes; reversing them turns little-endian into big-endian, so int32
  // 1 goes from 01 00 00 00 to 00 00 00 01.
  std::string bytes(reinterpret_cast<const char*>(&iValue), sizeof iValue);
  if (iBigEndian) std::reverse(bytes.begin(), bytes.end());
  oBytes += bytes;
}

}  // namespace

std::string ObjText(const PolygonMesh& iMesh, int iDigits) {
  std::ostringstream s;
  PutVertices(s, iMesh.vertices, "v ", iDigits);
  for (const std::vector<int>& f : iMesh.faces) {
    s << 'f';
    // OBJ counts vertices from 1: the second of two boxes has base 8, so its first triangle (8,
    // 10, 11) is written f 9 11 12.
    for (int corner : f) s << ' ' << corner + 1;
    s << '\n';
  }
  return s.str();
}

std::string ObjText(const Mesh& iMesh, int iDigits) { return ObjText(Polygons(iMesh), iDigits); }

std::string OffText(const PolygonMesh& iMesh, int iDigits) {
  std::ostringstream s;
  s << "OFF\n" << iMesh.vertices.size() << ' ' << iMesh.faces.size() << " 0\n";
  PutVertices(s, iMesh.vertices, "", iDigits);
  for (const std::vector<int>& f : iMesh.faces) {
    s << f.size();
    for (int corner : f) s << ' ' << corner;
    s << '\n';
  }
  return s.str();
}

std::string PlyText(const PolygonMesh& iMesh, const PlyForm& iForm) {
  static const char* const formats[] = {"ascii", "binary_little_endian", "binary_big_endian"};
  std::ostringstream header;
  // formats is indexed by the encoding's integer value, so its order must follow that of
  // PlyEncoding.
  header << "ply\nformat " << formats[static_cast<int>(iForm.encoding)] << " 1.0\n";
  if (!iForm.comment.empty()) header << "comment " << iForm.comment << '\n';
  header << "element vertex " << iMesh.vertices.size()
         << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << iMesh.faces.size()
         << "\nproperty list uchar int vertex_indices\nend_header\n";
  if (iForm.encoding == PlyEncoding::Ascii) {
    PutVertices(header, iMesh.vertices, "", iForm.digits);
    for (const std::vector<int>& f : iMesh.faces) {
      header << f.size();
      for (int corner : f) header << ' ' << corner;
      header << '\n';
    }
    return header.str();
  }
  const bool big = iForm.encoding == PlyEncoding::BinaryBigEndian;
  std::string s = header.str();
  for (const Point3& v : iMesh.vertices)
    for (double c : v) PutBytes(s, static_cast<float>(c), big);
  for (const std::vector<int>& f : iMesh.faces) {
    s += static_cast<char>(f.size());
    for (int corner : f) PutBytes(s, static_cast<std::int32_t>(corner), big);
  }
  return s;
}

std::string StlText(const Mesh& iMesh, StlNormals iNormals) {
  std::ostringstream s;
  s.precision(kAllDigits);
  s << "solid box\n";
  for (const auto& t : iMesh.triangles) {
    s << " facet normal ";
    if (iNormals == StlNormals::Zero) {
      s << "0 0 0";
    } else {
      const Point3 &p = iMesh.vertices[t[0]], &q = iMesh.vertices[t[1]], &r = iMesh.vertices[t[2]];
      const Point3 u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
      // The normal is (q − p) × (r − p) scaled to unit length, so it follows the triangle's
      // turning: (0,0,0), (0,1,0), (1,1,0) gives 0 0 -1.
      const Point3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      s << n[0] / length << ' ' << n[1] / length << ' ' << n[2] / length;
    }
    s << "\n  outer loop\n";
    for (int corner : t) {
      const Point3& p = iMesh.vertices[corner];
      s << "   vertex " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    s << "  endloop\n endfacet\n";
  }
  s << "endsolid box\n";
  return s.str();
}

std::string StlBinary(const Mesh& iMesh) {
  // Binary STL is an 80-byte header, a little-endian uint32 triangle count, then 50 bytes per
  // triangle: a zero normal, three float corners and a two-byte zero attribute. A box of 12
  // triangles takes 684 bytes.
  std::string s(80, ' ');
  PutBytes(s, static_cast<std::uint32_t>(iMesh.triangles.size()), false);
  for (const auto& t : iMesh.triangles) {
    for (int k = 0; k < 3; ++k) PutBytes(s, 0.0f, false);
    for (int corner : t)
      for (double c : iMesh.vertices[corner]) PutBytes(s, static_cast<float>(c), false);
    s.append(2, '\0');
  }
  return s;
}

}  // namespace duvtest
