// Binary glTF 2.0 files of triangle meshes, written with assimp's exporter.
#include "geometry/DUVClashGeometry.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "kernel/DUVFileDescriptor.h"
#include "kernel/DUVReplaceFile.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace {

// Raises DUVError naming the mesh when iMesh cannot be written.
void CheckMesh(const DUVNamedMesh& iMesh) {
  // Checks one mesh, and runs on every mesh before any scene is built. MeshOf relies on these
  // checks and does no checking of its own.
  const std::vector<float>& positions = *iMesh.positions;
  const std::string which = "mesh '" + iMesh.name + "': ";
  if (positions.size() % 3 != 0)
    throw DUVError(which + std::to_string(positions.size()) + " coordinates, not three per vertex");
  for (float c : positions)
    if (!std::isfinite(c)) throw DUVError(which + "a coordinate is not a finite number");
  // For example, 9 floats give 3 vertices, so only indexes 0 to 2 are valid.
  const std::size_t vertices = positions.size() / 3;
  if (iMesh.triangles->size() % 3 != 0)
    throw DUVError(which + std::to_string(iMesh.triangles->size()) + " vertex indexes, not three per triangle");
  for (std::uint32_t v : *iMesh.triangles)
    if (v >= vertices)
      throw DUVError(which + "a triangle names vertex " + std::to_string(v) + " of " + std::to_string(vertices));
}

// The assimp mesh of iMesh (checked), with material 0.
aiMesh* MeshOf(const DUVNamedMesh& iMesh) {
  // The mesh stays in a unique_ptr until it is returned, so a new that raises while it is filled
  // frees it.
  auto mesh = std::make_unique<aiMesh>();
  mesh->mName = aiString(iMesh.name);
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  const std::vector<float>& positions = *iMesh.positions;
  mesh->mNumVertices = static_cast<unsigned>(positions.size() / 3);
  // The array is stored in the mesh as soon as it is made, so the mesh owns it if a later new
  // raises.
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v)
    mesh->mVertices[v] = aiVector3D(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
  const std::vector<std::uint32_t>& triangles = *iMesh.triangles;
  const unsigned count = static_cast<unsigned>(triangles.size() / 3);
  mesh->mFaces = new aiFace[count];
  mesh->mNumFaces = count;
  for (unsigned t = 0; t < count; ++t) {
    aiFace& face = mesh->mFaces[t];
    face.mIndices = new unsigned[3];
    face.mNumIndices = 3;
    for (unsigned k = 0; k < 3; ++k) face.mIndices[k] = triangles[3 * t + k];
  }
  return mesh.release();
}

// The scene of iMeshes (checked): a root node with one child node per mesh. Every array is owned by the scene as
// soon as it is made (filled with nulls first), so that the scene frees what was made when a step raises.
std::unique_ptr<aiScene> SceneOf(const std::vector<DUVNamedMesh>& iMeshes) {
  auto scene = std::make_unique<aiScene>();
  // The () fills the array with nulls, so a raise before the material is set leaves nothing
  // undefined.
  scene->mMaterials = new aiMaterial*[1]();
  scene->mNumMaterials = 1;
  scene->mMaterials[0] = new aiMaterial();
  scene->mRootNode = new aiNode("root");
  aiNode& root = *scene->mRootNode;
  // With no meshes, the scene is just the root and the one material.
  if (iMeshes.empty()) return scene;
  root.mChildren = new aiNode*[iMeshes.size()]();
  root.mNumChildren = static_cast<unsigned>(iMeshes.size());
  // Only meshes with triangles become assimp meshes. An empty mesh still gets a named node, with
  // no mesh.
  std::size_t withTriangles = 0;
  for (const DUVNamedMesh& mesh : iMeshes)
    if (!mesh.triangles->empty()) ++withTriangles;
  if (withTriangles > 0) {
    // When no mesh has triangles, mMeshes stays null and mNumMeshes stays 0.
    scene->mMeshes = new aiMesh*[withTriangles]();
    scene->mNumMeshes = static_cast<unsigned>(withTriangles);
  }
  unsigned made = 0;
  for (std::size_t m = 0; m < iMeshes.size(); ++m) {
    // Nodes follow iMeshes one for one, while made counts only the meshes with triangles. For
    // example, A (triangles), B (empty) and C (triangles) give nodes A, B and C, with A pointing
    // to mesh 0 and C to mesh 1.
    aiNode* node = root.mChildren[m] = new aiNode(iMeshes[m].name);
    node->mParent = &root;
    if (iMeshes[m].triangles->empty()) continue;
    scene->mMeshes[made] = MeshOf(iMeshes[m]);
    node->mMeshes = new unsigned[1];
    node->mMeshes[0] = made++;
    node->mNumMeshes = 1;
  }
  return scene;
}

}  // namespace

void DUVClashGeometry::WriteGlb(const std::vector<DUVNamedMesh>& iMeshes, const std::string& iPath) {
  for (const DUVNamedMesh& mesh : iMeshes) CheckMesh(mesh);
  const std::unique_ptr<aiScene> scene = SceneOf(iMeshes);
  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "glb2");
  // A binary glTF is one blob, so a chained next blob would be a second file.
  if (!blob || blob->next)
    throw DUVError("glTF file '" + iPath + "': the exporter made no single file (" + exporter.GetErrorString() + ")");
  int error = 0;
  // The bytes go to iPath + ".tmp" and replace iPath only when DUVReplaceFile succeeds. The
  // callback's result says whether every byte was written.
  const bool written = DUVReplaceFile(iPath, iPath + ".tmp", 0666, [&](int iFd, const std::string&) {
    const bool whole = DUVWriteAll(iFd, static_cast<const unsigned char*>(blob->data), blob->size);
    // errno is taken right after the write, before later calls can change it.
    error = whole ? 0 : errno;
    return whole;
  });
  if (!written) {
    // When the write itself succeeded, the failure came from the replacing step, whose errno is
    // used. A zero leaves the reason out of the message.
    if (error == 0) error = errno;
    throw DUVError("glTF file '" + iPath + "': cannot be written" +
                   (error ? " (" + std::system_category().message(error) + ")" : std::string()));
  }
}
