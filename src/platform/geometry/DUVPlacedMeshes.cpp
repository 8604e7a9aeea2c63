// A product's shapes placed as the clash computation places them, as one triangle mesh in world coordinates.
#include "geometry/DUVClashGeometry.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVMeshReader.h"
#include "geometry/DUVPlacement.h"
#include "geometry/DUVShapeStore.h"

#include <limits>
#include <memory>
#include <utility>

using namespace duv_geometry;

// Gathers the product's shape files, placed, into one list of float coordinates (three per vertex)
// and one list of vertex indexes (three per triangle); a product with no shape files gives two
// empty lists.
void DUVClashGeometry::PlacedMesh(const DUVClashProduct& iProduct, std::vector<float>& oPositions,
                                  std::vector<std::uint32_t>& oTriangles) {
  std::vector<float> positions;
  std::vector<std::uint32_t> triangles;
  if (!iProduct.shapeFiles.empty()) {
    const Placement placement = PlacementOf(iProduct);
    ShapeCache cache;
    for (std::size_t f = 0; f < iProduct.shapeFiles.size(); ++f) {
      const std::string& file = iProduct.shapeFiles[f];
      std::shared_ptr<const Shape> shape;
      try {
        shape = placement.rigid ? cache.Rigid(file) : cache.Transformed(file, placement.linear);
      } catch (const DUVMeshFileError& e) {
        // A mesh file error is raised again as DUVError naming the product and the shape.
        throw DUVError("product '" + iProduct.id + "': " + iProduct.ShapeName(f) + ": " + e.Reason());
      }
      // The index of this shape's first vertex in the combined list; for example, after shapes of
      // 4 and 6 vertices it is 10, and every triangle index of this shape is offset by it.
      const std::size_t first = positions.size() / 3;
      // The check is written as a subtraction so that it cannot itself overflow, and it keeps
      // first plus the count within 32-bit indexes.
      if (shape->Points().size() > std::numeric_limits<std::uint32_t>::max() - first)
        throw DUVError("product '" + iProduct.id + "': its shapes have more vertices than 32-bit indexes reach");
      for (const Vec3& p : shape->Points()) {
        // A rigid placement turns the file's mesh; otherwise the shape holds the linear part already.
        const Vec3 world = placement.rotation * p + placement.translation;
        for (int i = 0; i < 3; ++i) positions.push_back(static_cast<float>(world[i]));
      }
      for (const std::array<int, 3>& t : shape->Triangles())
        for (int v : t) triangles.push_back(static_cast<std::uint32_t>(first + static_cast<std::size_t>(v)));
    }
  }
  // The outputs are assigned only here, so a thrown error leaves them as they were.
  oPositions = std::move(positions);
  oTriangles = std::move(triangles);
}
