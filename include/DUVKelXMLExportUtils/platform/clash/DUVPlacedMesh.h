// Products' shapes as the clash computation places them, and glTF files of them.
//
// DUVGetPlacedMesh gives the triangles of every shape of a product (the files attached with
// DUVIProduct::AddShapeRepresentation, read as DUVIAClash::Compute reads them: STL, OBJ, PLY or OFF, whatever their
// name) placed by the product's 12-coefficient position (DUVIMovable::GetPosition) as the computation places them: a
// matrix within 1e-4 of a rotation as the nearest rotation, any other invertible matrix as it is, then the
// translation. DUVWriteGltf writes such meshes as one binary glTF 2.0 file (.glb), one named node per mesh.
//
// Fault points: "DUVGetPlacedMesh" and "DUVWriteGltf" (DUVFaultInjection): armed to fail, the function answers E_FAIL
// with a message saying so; armed to raise, it raises DUVError.
#ifndef DUVPlacedMesh_H
#define DUVPlacedMesh_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"

#include <cstdint>
#include <string>
#include <vector>

// A triangle mesh in world coordinates.
struct DUV_API DUVPlacedMesh {
  // x, y and z of each vertex, one vertex after the other.
  std::vector<float> positions;
  // Three 0-based vertex indexes per triangle.
  std::vector<std::uint32_t> triangles;
};

// The triangles of every shape of iProduct, placed by its position, shape after shape in the order the shapes were
// added, each with the vertices its file defines (equal vertices of one file merged). S_OK, and oMessage emptied;
// a product without shapes gives an empty mesh. E_FAIL, oMesh unchanged and oMessage saying why, when a shape file
// cannot be read (naming the shape and the file the user can open, never a private copy of the shape repository) or
// the position is not finite or singular; another failure result when iProduct is null (E_INVALIDARG), not a
// product of this platform (E_INVALIDARG) or its position cannot be read.
DUV_API HRESULT DUVGetPlacedMesh(DUVIProduct* iProduct, DUVPlacedMesh& oMesh, DUVUnicodeString& oMessage);

// Writes iMeshes as one binary glTF 2.0 file (.glb, its buffer inside the file) at iPath, replacing the file whole
// once written: under the scene's root node, one node per mesh, named by the entry of iNames at the same place and in
// the same order, holding the mesh's triangles with one default material (a mesh without triangles: a node without
// mesh). Coordinates are written as given, without a change of axes; vertices at the same place within a mesh are
// written once. S_OK, and oMessage emptied. E_INVALIDARG, with oMessage, when iNames and iMeshes differ in size;
// E_FAIL, with oMessage saying why and iPath left as it was, when a mesh has a coordinate count that is not a multiple
// of 3, a coordinate that is not finite or a triangle naming a vertex it does not have (naming the mesh), or when the
// file cannot be written (naming iPath).
DUV_API HRESULT DUVWriteGltf(const std::vector<DUVPlacedMesh>& iMeshes, const std::vector<std::string>& iNames,
                             const std::string& iPath, DUVUnicodeString& oMessage);

#endif
