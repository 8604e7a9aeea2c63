// The geometric engine of the clash service (internal to the library): which placed products interfere.
#ifndef DUVClashGeometry_H
#define DUVClashGeometry_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the clash service is asked to compute: the settings of one clash analysis.
//
// Type codes:
//   TypeInterferences (3): clashes, and containments when the flag word holds FlagContainment.
//   TypeWithContacts (4): the same, plus contacts: products that do not interfere but come within `distance`
//                         of each other (with distance 0.0: products that touch).
// Flag word: FlagContainment (0x20) reports a product wholly inside another; without it such a pair is not
// reported. The other bits are the platform's and are kept but not read.
// Distance: read for type code 4 only; must be a finite number >= 0.
struct DUVClashSpec {
  static const int CaseAmongFirst = 0;          // the first selection among itself (the second must be empty)
  static const int CaseFirstAgainstSecond = 3;  // every product of the first selection against the second
  static const int TypeInterferences = 3;
  static const int TypeWithContacts = 4;
  static const unsigned long FlagContainment = 0x20;

  int computationCase = CaseAmongFirst;
  int typeCode = TypeInterferences;
  unsigned long flagWord = FlagContainment;
  double distance = 0.0;
};

// One product as the clash service sees it: an identifier, its shapes and its placement.
struct DUVClashProduct {
  // Reported with each interference; it does not decide identity (the product's place in the table does).
  std::string id;
  // Shape files, each a closed triangle mesh in the product's own coordinates (formats: DUVMeshReader).
  std::vector<std::string> shapeFiles;
  // What messages call each shape file (for one fetched into a private copy: its shape id and the file the user
  // can open); a missing or empty entry: the file's path.
  std::vector<std::string> shapeNames;
  // What messages call shape file iFile.
  const std::string& ShapeName(std::size_t iFile) const {
    return iFile < shapeNames.size() && !shapeNames[iFile].empty() ? shapeNames[iFile] : shapeFiles[iFile];
  }
  // The 12-coefficient placement, in the order of the exchange document: "Rx" (c0..c2), "Ry" (c3..c5),
  // "Rz" (c6..c8), "T" (c9..c11). Rx, Ry and Rz are the COLUMNS of the 3x3 matrix R: the images of the product's
  // own x, y and z axes. A point p of a shape is placed at R*p + T, that is
  //   x' = c0*x + c3*y + c6*z + c9,  y' = c1*x + c4*y + c7*z + c10,  z' = c2*x + c5*y + c8*z + c11.
  // The identity by default.
  std::array<double, 12> position{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
};

// What two products do to each other.
enum class DUVInterferenceKind {
  Clash,        // their surfaces cross and their volumes overlap; figure: penetration depth (>= 0)
  Contact,      // their volumes do not overlap and they are within the asked distance; figure: minimum distance
  Containment,  // one lies wholly inside the other, surfaces apart; figure: the clearance between the surfaces
};

// One interfering pair of products.
struct DUVInterference {
  // Positions of the two products in the product table, and their identifiers.
  std::size_t first = 0, second = 0;
  std::string firstId, secondId;
  DUVInterferenceKind kind = DUVInterferenceKind::Clash;
  double figure = 0.0;
  // Where it is, in world coordinates. A clash: `point` lies in the overlap of the two volumes, and `direction` is
  // the unit vector along which moving the second product by `figure` frees it. A contact or a containment: `point`
  // is the nearest point of the first product's surface to the second's, `otherPoint` that of the second.
  std::array<double, 3> point{{0, 0, 0}}, otherPoint{{0, 0, 0}}, direction{{0, 0, 0}};
};

// A selected product that was not checked, or not wholly: it has no shape, or a shape file of it cannot be read
// (its other shapes are compared all the same).
struct DUVUncheckedProduct {
  std::size_t product = 0;  // position in the product table
  std::string id;
  std::string reason;  // names the shape (DUVClashProduct::shapeNames) and what is wrong with its file
};

// What one computation did: for traces, and to check that shape files are shared and far pairs never compared.
struct DUVClashStats {
  std::size_t filesRead = 0;         // shape files read (each once, however many products use it)
  std::size_t filesReused = 0;       // shape files whose shapes were kept from an earlier computation
  std::size_t hierarchiesBuilt = 0;  // bounding volume hierarchies built (one per file, plus one per file and
                                     // placement that is not a rigid motion; only for shapes that meet another,
                                     // and not again for kept shapes)
  std::size_t shapesPlaced = 0;      // shapes of the selected products
  std::size_t candidatePairs = 0;    // pairs of shapes of different products that the broad phase kept
};

// One mesh of a glTF file: the name of its node, and its vertices and triangles (as DUVClashGeometry::PlacedMesh
// gives them). The vectors stay the caller's.
struct DUVNamedMesh {
  std::string name;
  const std::vector<float>* positions = nullptr;
  const std::vector<std::uint32_t>* triangles = nullptr;
};

// The computation itself. Each shape file is read at most once per computation, however many products use it; a
// shape gets its bounding volume hierarchy only when the broad phase brings it near a shape of another product, and
// a placement that is not a rigid motion gets a hierarchy of its own. Shapes and hierarchies are kept for the whole
// process (up to about a million triangles, the least recently used going first) and taken again by later
// computations while their file is unchanged: same device, inode, size and modification time, and the same hash of
// its bytes, which each computation reads back. Computations may run on several threads at once.
//
// Which pairs: case 0, every two distinct products of the first selection; case 3, every product of the first
// selection with every distinct product of the second. A product is never paired with itself and a pair is
// reported once, even when both products are in both selections. In case 3 the first product of a pair is the one
// from the first selection (the lower table position when both could be); in case 0 it is the lower table position.
// Results come sorted by (first, second).
//
// Per pair of shapes: a clash when their volumes overlap by more than the tolerance, when a body of one touches the
// other's surface from within, or when some bodies of one lie inside the other and some outside; otherwise a
// containment (with FlagContainment) when every body of one lies inside the other, clear of its surface; otherwise
// a contact (type code 4) when the surfaces come within the distance, touching from outside included (figure 0).
// Bodies are the parts of a shape file not connected to each other; a body inside another of the same file is a
// cavity. Per pair of products, over all their shapes: a clash when any two shapes clash (figure: the largest
// depth), otherwise a containment (figure: the smallest clearance), otherwise a contact (the smallest distance).
//
// Penetration depth: the length of the shortest move of the second shape that frees it (leaves the two apart or
// touching). Exact for two convex shapes (their difference body's nearest face to the origin); for others the
// shortest of candidate moves each checked to free them (along the normals of crossing faces, the world and
// product axes, thirteen diagonals and the overlap's principal axes), so never below a move that frees them.
//
// Placement: a matrix R with R^T R within 1e-4 of the identity and a positive determinant (a rotation, as six
// printed decimals leave it) is used as the nearest rotation; any other invertible matrix (scale, shear, mirror) is
// applied to the shape's vertices, which then get a hierarchy of their own.
//
// Tolerance: shapes and placements travel in single precision, so lengths below
// max(1e-6, 4 * FLT_EPSILON * largest absolute coordinate of the two placed shapes) are taken as zero.
class DUVClashGeometry {
public:
  // The interferences among iProducts selected by iFirst and iSecond (positions in iProducts; a repeated position
  // counts once); what the computation did goes to *oStats when it is not null. Raises DUVError on bad settings
  // (unknown case or type code, negative or non-finite distance, a second selection in case 0), a position outside
  // the table, and a placement with a non-finite or a singular matrix.
  // When oUnchecked is not null, a selected product without shapes, or with a shape file that cannot be read (see
  // DUVMeshReader::Read), is appended to it, in table order, and the rest is computed; when it is null, such a
  // product is left out without a word when it has no shape, and a shape file that cannot be read raises DUVError.
  static std::vector<DUVInterference> Compute(const std::vector<DUVClashProduct>& iProducts,
                                              const std::vector<std::size_t>& iFirst,
                                              const std::vector<std::size_t>& iSecond, const DUVClashSpec& iSpec,
                                              DUVClashStats* oStats = nullptr,
                                              std::vector<DUVUncheckedProduct>* oUnchecked = nullptr);

  // The triangles of every shape of iProduct, placed as Compute places them: oPositions receives x, y and z of each
  // vertex in world coordinates, oTriangles three 0-based indexes into those vertices per triangle, shape after shape
  // in the order of iProduct.shapeFiles, each with the vertices the reader keeps (DUVMeshReader). Both are empty for a
  // product without shapes. Shapes are read through the store that Compute uses. Raises DUVError, and leaves both
  // outputs as they were, when a shape file cannot be read (the message names the product, the shape as
  // DUVClashProduct::ShapeName gives it and why), when the placement is not finite or singular, and when the vertices
  // are too many for 32-bit indexes.
  static void PlacedMesh(const DUVClashProduct& iProduct, std::vector<float>& oPositions,
                         std::vector<std::uint32_t>& oTriangles);

  // Writes iMeshes as one binary glTF 2.0 file (.glb: the buffer inside the file) at iPath with assimp's exporter:
  // under the scene's root node, one node per mesh, named as given and in the same order, holding the mesh's
  // triangles and one default material; a mesh without triangles is a node without mesh. Coordinates are written as
  // given (no change of axes); vertices at the same place within a mesh are written once. The file replaces iPath
  // whole once written (a reader never sees a part of it). Raises DUVError saying why when a mesh has a coordinate
  // count that is not a multiple of 3, a coordinate that is not finite or a triangle naming a vertex it does not
  // have (naming the mesh), or when the file cannot be written (naming iPath); iPath is then left as it was.
  static void WriteGlb(const std::vector<DUVNamedMesh>& iMeshes, const std::string& iPath);

  // Forgets the shapes kept between computations (the next computation reads every file again).
  static void ClearShapeCache();
  // How many shapes are kept between computations: for tests.
  static std::size_t CachedShapes();
};

#endif
