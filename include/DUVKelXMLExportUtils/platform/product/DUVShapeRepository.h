// The shape repository: a folder of shape files, one per shape identifier, copied out on request.
//
// The folder is, by precedence: the one set with DUVKelWvtRepository::SetRepositoryPath; else the value of
// the environment variable "DUVKEL_WVT_REPOSITORY" (read at each use); else the folder "wvt-repository" in
// the process's private temporary directory (DUVGetTempDirectory), which holds only what Store put there.
//
// The shape "<ShapeId>" is the file "<ShapeId>.wvt" directly inside the folder. An identifier that could
// name anything else is not found, exactly like a missing shape: an empty identifier, "." or "..", one
// holding '/', '\', NUL or another control character, and one whose file resolves outside the folder (a
// link leading out) or is not a regular file.
//
// With the mesh file lookup on (SetMeshFileLookup), a shape without "<ShapeId>.wvt" is also looked for as a mesh
// file, so that a folder of shape files needs no renaming: "<ShapeId>.stl", "<ShapeId>.STL", then ".obj", ".OBJ",
// ".ply", ".PLY", ".off", ".OFF", then any other spelling of those extensions (".Stl", ...: in the same order of
// extensions, then in byte order). The first name of that precedence that exists in the folder is the shape, under
// the rules above. Its copy is read by its content, as a ".wvt" file is.
#ifndef DUVShapeRepository_H
#define DUVShapeRepository_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <string>

class DUV_API DUVKelWvtRepository {
public:
  // A view on the process-wide repository folder; holds nothing itself.
  DUVKelWvtRepository() = default;

  // Copies the shape iShapeId into iDirectory under iFileName and gives the copy's path in oPath.
  // The copy always lands directly in iDirectory: '/', '\' and control characters (NUL included) of
  // iFileName become '_', and an empty name, "." or ".." is refused. A link planted at the target is not
  // followed. E_FAIL (oPath untouched) for a shape that is not found, a missing directory or a failed
  // write; no partial copy remains.
  HRESULT RetrieveWvtFromRepository(const DUVUnicodeString& iShapeId, const DUVUnicodeString& iDirectory,
                                    const DUVUnicodeString& iFileName, DUVUnicodeString& oPath);

  // Where the copy at iPath (a path RetrieveWvtFromRepository gave in this process, as it gave it) came from:
  // the shape identifier and the repository file ("<folder>/<ShapeId>.wvt", the folder as it was set), which
  // messages name instead of the private copy. False, and both untouched, for any other path; a later copy to
  // the same path replaces what is known of it.
  static bool SourceOfCopy(const DUVUnicodeString& iPath, DUVUnicodeString& oShapeId, DUVUnicodeString& oSource);

  // Turns the mesh file lookup (see the top of this file) on or off for the whole process; off by default.
  static void SetMeshFileLookup(bool iOn);

  // Sets the repository folder for the whole process; the empty text returns to the environment variable
  // and then the default folder.
  static void SetRepositoryPath(const DUVUnicodeString& iPath);
  // The folder in use now, by the precedence above ("" when even the default folder cannot be had).
  static DUVUnicodeString GetRepositoryPath();

  // Writes iContent as the shape iShapeId into the repository folder (made, mode 0700, when missing),
  // replacing the shape of that identifier at once and whole. E_INVALIDARG for an identifier that the
  // repository would not find (see the top of this file); E_FAIL when the file cannot be written.
  static HRESULT Store(const DUVUnicodeString& iShapeId, const std::string& iContent);
  // Removes the shape files that Store wrote in this process (nothing else in the folder is touched).
  static void Clear();
};

#endif
