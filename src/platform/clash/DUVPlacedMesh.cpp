// Products' shapes as the clash computation places them, and glTF files of them.
#include "DUVKelXMLExportUtils/platform/clash/DUVPlacedMesh.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "clash/DUVClashProducts.h"
#include "geometry/DUVClashGeometry.h"

#include <utility>

// oMesh is set only on S_OK; on any failure it keeps its value and oMessage says why, while on
// success oMessage is emptied.
HRESULT DUVGetPlacedMesh(DUVIProduct* iProduct, DUVPlacedMesh& oMesh, DUVUnicodeString& oMessage) {
  // The fault point is checked before the argument, so it fires even for a null product.
  if (DUV_FAULT_POINT("DUVGetPlacedMesh")) {
    oMessage = DUVUnicodeString("fault injected at DUVGetPlacedMesh");
    return E_FAIL;
  }
  if (!iProduct) {
    oMessage = DUVUnicodeString("no product given");
    return E_INVALIDARG;
  }
  DUVClashProduct product;
  HRESULT hr = S_OK;
  std::string reason;
  if (!DUVDescribeClashProduct(DUVBaseUnknown_var(iProduct), product, hr, reason)) {
    oMessage = DUVUnicodeString(reason);
    // The result chosen by DUVDescribeClashProduct is passed on unchanged.
    return hr;
  }
  // Filled locally and moved in only after the engine returns, which leaves oMesh untouched when
  // it throws.
  DUVPlacedMesh mesh;
  try {
    DUVClashGeometry::PlacedMesh(product, mesh.positions, mesh.triangles);
  } catch (const DUVError& e) {
    // Engine messages may quote the private copy it read; they are rewritten to the repository
    // file the user can open.
    oMessage = DUVUnicodeString(DUVWithoutPrivateCopies(e.what(), {&product}));
    return E_FAIL;
  }
  oMesh = std::move(mesh);
  oMessage = DUVUnicodeString();
  return S_OK;
}

HRESULT DUVWriteGltf(const std::vector<DUVPlacedMesh>& iMeshes, const std::vector<std::string>& iNames,
                     const std::string& iPath, DUVUnicodeString& oMessage) {
  if (DUV_FAULT_POINT("DUVWriteGltf")) {
    oMessage = DUVUnicodeString("fault injected at DUVWriteGltf");
    return E_FAIL;
  }
  if (iNames.size() != iMeshes.size()) {
    oMessage = DUVUnicodeString("glTF file '" + iPath + "': " + std::to_string(iMeshes.size()) + " meshes but " +
                                std::to_string(iNames.size()) + " names");
    return E_INVALIDARG;
  }
  // Each named mesh points into iMeshes rather than copying it, which stays valid because iMeshes
  // outlives the WriteGlb call.
  std::vector<DUVNamedMesh> meshes(iMeshes.size());
  for (std::size_t m = 0; m < iMeshes.size(); ++m) {
    meshes[m].name = iNames[m];
    meshes[m].positions = &iMeshes[m].positions;
    meshes[m].triangles = &iMeshes[m].triangles;
  }
  try {
    DUVClashGeometry::WriteGlb(meshes, iPath);
  } catch (const DUVError& e) {
    oMessage = DUVUnicodeString(e.what());
    return E_FAIL;
  }
  oMessage = DUVUnicodeString();
  return S_OK;
}
