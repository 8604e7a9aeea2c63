// The XML dump service and the shape repository.
#include "DUVKelXMLExportUtils/platform/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/DUVXMLParser.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// --- DUVSiLaXMLServices ---

HRESULT DUVSiLaXMLServices::QueryInterface(const DUVIID& iIID, void** oPtr) {
  // Answers its own class identifier by handing out itself with one reference added; any other
  // identifier, or a null oPtr, goes to the base class.
  if (oPtr && iIID == ClassId()) {
    AddRef();
    *oPtr = this;
    return S_OK;
  }
  return DUVBaseUnknown::QueryInterface(iIID, oPtr);
}

HRESULT DUVSiLaXMLServices::DumpDocument(const DOM_Node& iNode, const DUVUnicodeString& iPath,
                                         const DUVUnicodeString& iReserved1, const DUVUnicodeString& iReserved2,
                                         const DUVUnicodeString& iRootName, int iFlag1, int iFlag2) {
  if (DUV_FAULT_POINT("DUVSiLaXMLServices::DumpDocument")) return E_FAIL;
  // Both reserved strings must be null and both flags zero; anything else is refused before the
  // path is looked at.
  if (!iReserved1.IsNull() || !iReserved2.IsNull() || iFlag1 != 0 || iFlag2 != 0) return E_INVALIDARG;
  if (iPath.IsNull()) return E_FAIL;
  // Only a whole document whose root is the expected element is written: a document left without
  // root by a failed build never replaces a good file.
  DOM_Document doc(iNode);
  DOM_Element root = doc.getDocumentElement();
  // The root's tag is compared as text with iRootName; on a mismatch or a missing root the file at
  // iPath is left as it was.
  if (root.isNull() || !root.getTagName().equals(iRootName.ConvertToChar())) return E_FAIL;
  return DUVXMLParser::WriteXMLFile(doc, iPath.ConvertToChar());
}

// --- DUVKelWvtRepository ---

namespace {

// Shape contents by identifier, shared by every repository call in the process; lock guards
// shapes.
struct ShapeStore {
  std::mutex lock;
  std::map<DUVUnicodeString, std::string> shapes;
};

// A function-local static, built on first use and kept for the life of the process.
ShapeStore& Shapes() {
  static ShapeStore s;
  return s;
}

// A file name that stays inside the directory: separators and control characters become '_'.
std::string SafeFileName(const std::string& iName) {
  std::string name = iName;
  // For example "a/../b" becomes "a_.._b". The names "." and ".." pass unchanged here and are
  // refused by the caller.
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return name;
}

bool WriteAll(int iFd, const std::string& iContent) {
  const char* p = iContent.data();
  size_t left = iContent.size();
  // write may take fewer bytes than asked, so this loops until none are left; an interrupted call
  // is retried, and an error or a zero write gives false.
  while (left > 0) {
    ssize_t n = write(iFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

HRESULT DUVKelWvtRepository::RetrieveWvtFromRepository(const DUVUnicodeString& iShapeId,
                                                       const DUVUnicodeString& iDirectory,
                                                       const DUVUnicodeString& iFileName, DUVUnicodeString& oPath) {
  if (DUV_FAULT_POINT("DUVKelWvtRepository::RetrieveWvtFromRepository")) return E_FAIL;
  std::string content;
  {
    ShapeStore& s = Shapes();
    std::lock_guard<std::mutex> g(s.lock);
    // The content is copied under the lock, so the file is written without holding it.
    auto it = s.shapes.find(iShapeId);
    if (it == s.shapes.end()) return E_FAIL;
    content = it->second;
  }
  std::string name = SafeFileName(iFileName.ToStdString());
  struct stat st;
  if (iDirectory.IsNull() || name.empty() || name == "." || name == ".." ||
      stat(iDirectory.ConvertToChar(), &st) != 0 || !S_ISDIR(st.st_mode))
    return E_FAIL;
  std::string path = iDirectory.ToStdString();
  if (path.back() != '/') path += '/';
  path += name;
  // Never follows a link planted at the target.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return E_FAIL;
  bool ok = WriteAll(fd, content);
  if (close(fd) != 0) ok = false;
  // A failed write or close removes the partial file, so oPath is set only when the whole content
  // is on disk.
  if (!ok) {
    unlink(path.c_str());
    return E_FAIL;
  }
  oPath = DUVUnicodeString(path);
  return S_OK;
}

void DUVKelWvtRepository::Store(const DUVUnicodeString& iShapeId, const std::string& iContent) {
  ShapeStore& s = Shapes();
  std::lock_guard<std::mutex> g(s.lock);
  // Storing again under the same identifier replaces the earlier content.
  s.shapes[iShapeId] = iContent;
}

void DUVKelWvtRepository::Clear() {
  ShapeStore& s = Shapes();
  std::lock_guard<std::mutex> g(s.lock);
  s.shapes.clear();
}
