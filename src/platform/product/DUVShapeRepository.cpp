// The shape repository: shape files in a folder, looked up by identifier and copied out.
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "kernel/DUVFileDescriptor.h"
#include "kernel/DUVReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const kEnvironmentVariable = "DUVKEL_WVT_REPOSITORY";
const char* const kShapeSuffix = ".wvt";
// The mesh file extensions a shape is also looked for with (SetMeshFileLookup), in their order of precedence.
const char* const kMeshExtensions[] = {"stl", "obj", "ply", "off"};

struct RepositoryState {
  std::mutex lock;
  std::string configured;        // SetRepositoryPath; empty: not set
  bool meshFiles = false;        // SetMeshFileLookup
  std::set<std::string> stored;  // files written by Store, removed by Clear
  // copies made by RetrieveWvtFromRepository: path -> (shape identifier, repository file)
  std::map<std::string, std::pair<std::string, std::string>> copies;
};

RepositoryState& State() {
  static RepositoryState s;
  return s;
}

// An identifier names one file directly inside the folder: no separator, no control character, not a
// relative step.
bool IsValidShapeId(const std::string& iId) {
  if (iId.empty() || iId == "." || iId == "..") return false;
  return std::all_of(iId.begin(), iId.end(), DUVIsFileNameByte);
}

// The canonical form of a path (links resolved); "" when it does not exist.
std::string Canonical(const std::string& iPath) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(iPath.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string DefaultFolder() {
  try {
    return DUVGetTempDirectory().ToStdString() + "/wvt-repository";
  } catch (const DUVError&) {
    return std::string();  // no private directory: no default repository either
  }
}

std::string CurrentFolder() {
  {
    RepositoryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.configured.empty()) return s.configured;
  }
  const char* fromEnvironment = DUVGetEnv(kEnvironmentVariable);
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return DefaultFolder();
}

bool MeshFileLookup() {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.meshFiles;
}

bool Exists(const std::string& iPath) {
  struct stat st;
  return lstat(iPath.c_str(), &st) == 0;
}

std::string Lower(std::string iText) {
  for (char& c : iText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return iText;
}

// The name in the folder iRoot that the shape iShapeId is taken from: "<ShapeId>.wvt", else (with the mesh file
// lookup) the first mesh file name of the precedence that exists (each extension in lower, then upper case; other
// spellings only after those, found by reading the folder); "<ShapeId>.wvt" when none does.
std::string ShapeFileName(const std::string& iRoot, const std::string& iShapeId) {
  const std::string wvt = iShapeId + kShapeSuffix;
  if (!MeshFileLookup() || Exists(iRoot + "/" + wvt)) return wvt;
  for (const char* extension : kMeshExtensions) {
    const std::string lower = iShapeId + "." + extension;
    if (Exists(iRoot + "/" + lower)) return lower;
    std::string upperCase = extension;
    for (char& c : upperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (Exists(iRoot + "/" + iShapeId + "." + upperCase)) return iShapeId + "." + upperCase;
  }
  // Other spellings of the extensions: the folder's names of the form "<ShapeId>.<extension in any case>".
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(iRoot.c_str()), &closedir);
  if (!directory) return wvt;
  std::string best;
  size_t bestRank = std::size(kMeshExtensions);
  while (const dirent* entry = readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (name.size() != iShapeId.size() + 4 || name.compare(0, iShapeId.size() + 1, iShapeId + ".") != 0) continue;
    const std::string extension = Lower(name.substr(iShapeId.size() + 1));
    for (size_t rank = 0; rank < std::size(kMeshExtensions); ++rank)
      if (extension == kMeshExtensions[rank] && (rank < bestRank || (rank == bestRank && name < best))) {
        best = name;
        bestRank = rank;
      }
  }
  return best.empty() ? wvt : best;
}

// Opens the shape file of iShapeId for reading; an invalid descriptor when the repository has no such shape.
// oFile receives the file's path in the folder as it was set.
DUVFileDescriptor OpenShape(const std::string& iShapeId, std::string& oFile) {
  if (!IsValidShapeId(iShapeId)) return DUVFileDescriptor();
  const std::string folder = CurrentFolder();
  const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
  oFile = folder + separator + iShapeId + kShapeSuffix;
  if (folder.empty()) return DUVFileDescriptor();
  const std::string root = Canonical(folder);
  if (root.empty()) return DUVFileDescriptor();
  const std::string name = ShapeFileName(root, iShapeId);
  oFile = folder + separator + name;
  const std::string resolved = Canonical(root + "/" + name);
  // The file, once its links are resolved, must still be inside the folder.
  const std::string prefix = root == "/" ? root : root + "/";
  if (resolved.size() <= prefix.size() || resolved.compare(0, prefix.size(), prefix) != 0) return DUVFileDescriptor();
  // Non-blocking, so that a FIFO planted in the folder cannot stall the open; refused below anyway.
  DUVFileDescriptor fd(open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return DUVFileDescriptor();
  return fd;
}

bool CopyAll(int iFrom, int iTo) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(iFrom, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!DUVWriteAll(iTo, buffer, static_cast<size_t>(n))) return false;
  }
}

void RememberCopy(const std::string& iPath, const std::string& iShapeId, const std::string& iSource) {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.copies[iPath] = std::make_pair(iShapeId, iSource);
}

void ForgetCopy(const std::string& iPath) {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.copies.erase(iPath);
}

}  // namespace

HRESULT DUVKelWvtRepository::RetrieveWvtFromRepository(const DUVUnicodeString& iShapeId,
                                                       const DUVUnicodeString& iDirectory,
                                                       const DUVUnicodeString& iFileName, DUVUnicodeString& oPath) {
  if (DUV_FAULT_POINT("DUVKelWvtRepository::RetrieveWvtFromRepository")) return E_FAIL;
  const std::string name = DUVSafeFileName(iFileName.ToStdString());
  if (name.empty() || name == "." || name == "..") return E_FAIL;
  const std::string directory = iDirectory.ToStdString();
  struct stat st;
  if (directory.empty() || directory.find('\0') != std::string::npos || stat(directory.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return E_FAIL;

  std::string sourceFile;
  DUVFileDescriptor source = OpenShape(iShapeId.ToStdString(), sourceFile);
  if (!source) return E_FAIL;

  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += name;
  // Never follows a link planted at the target; truncated only once known not to be the shape itself.
  DUVFileDescriptor target(open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  struct stat sourceStat, targetStat;
  if (!target || fstat(target.Get(), &targetStat) != 0 || fstat(source.Get(), &sourceStat) != 0) return E_FAIL;
  if (!S_ISREG(targetStat.st_mode)) return E_FAIL;
  if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) {
    // Asked to copy the shape onto itself (the directory is the repository folder): it is already there.
    RememberCopy(path, iShapeId.ToStdString(), sourceFile);
    oPath = DUVUnicodeString(path);
    return S_OK;
  }
  // A new file is empty already; truncating it anyway would make the file system flush it on close.
  bool ok = (targetStat.st_size == 0 || ftruncate(target.Get(), 0) == 0) && CopyAll(source.Get(), target.Get());
  if (!target.Close()) ok = false;
  if (!ok) {
    // No half-written copy is left behind.
    unlink(path.c_str());
    ForgetCopy(path);
    return E_FAIL;
  }
  RememberCopy(path, iShapeId.ToStdString(), sourceFile);
  oPath = DUVUnicodeString(path);
  return S_OK;
}

bool DUVKelWvtRepository::SourceOfCopy(const DUVUnicodeString& iPath, DUVUnicodeString& oShapeId,
                                       DUVUnicodeString& oSource) {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  const auto copy = s.copies.find(iPath.ToStdString());
  if (copy == s.copies.end()) return false;
  oShapeId = DUVUnicodeString(copy->second.first);
  oSource = DUVUnicodeString(copy->second.second);
  return true;
}

void DUVKelWvtRepository::SetRepositoryPath(const DUVUnicodeString& iPath) {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.configured = iPath.ToStdString();
}

void DUVKelWvtRepository::SetMeshFileLookup(bool iOn) {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.meshFiles = iOn;
}

DUVUnicodeString DUVKelWvtRepository::GetRepositoryPath() { return DUVUnicodeString(CurrentFolder()); }

HRESULT DUVKelWvtRepository::Store(const DUVUnicodeString& iShapeId, const std::string& iContent) {
  const std::string id = iShapeId.ToStdString();
  if (!IsValidShapeId(id)) return E_INVALIDARG;
  const std::string folder = CurrentFolder();
  if (folder.empty()) return E_FAIL;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return E_FAIL;

  // Written under a temporary name and renamed, so that a reader sees the old shape or the new one, whole.
  const std::string target = folder + "/" + id + kShapeSuffix;
  const auto write = [&](int iFd, const std::string&) { return DUVWriteAll(iFd, iContent.data(), iContent.size()); };
  if (!DUVReplaceFile(target, folder + "/.store", 0600, write)) return E_FAIL;
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.stored.insert(target);
  return S_OK;
}

void DUVKelWvtRepository::Clear() {
  RepositoryState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  for (const std::string& path : s.stored) unlink(path.c_str());
  s.stored.clear();
}
