// What each fuzzing harness does with one input, shared by the libFuzzer harnesses and by the regression test
// that replays kept inputs with the ordinary build. Header only, so that the test program can include it
// without a library of its own.
//
// Every target runs an entry point that takes outside bytes, reads back everything it answers, checks the
// answers against each other and frees all of it. An expected refusal (malformed XML, an unreadable shape
// file) is a normal outcome; any other exception, crash, leak or failed check is a finding.
//
// A failed check calls DUV_FUZZ_FAIL(message): by default it prints the message and aborts, so that
// libFuzzer keeps the input; the regression test defines it as a test failure before including this file.
#ifndef DUVFuzzTargets_H
#define DUVFuzzTargets_H

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/records/DUVIndexedRecords.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#ifndef DUV_FUZZ_FAIL
#define DUV_FUZZ_FAIL(message)                                                     \
  do {                                                                             \
    std::fprintf(stderr, "fuzz check failed: %s\n", std::string(message).c_str()); \
    std::abort();                                                                  \
  } while (0)
#endif

#define DUV_FUZZ_CHECK(condition, what)                                                                   \
  do {                                                                                                    \
    if (!(condition))                                                                                     \
      DUV_FUZZ_FAIL(std::string(what) + " (" #condition ") at " __FILE__ ":" + std::to_string(__LINE__)); \
  } while (0)

namespace duvfuzz {

// --- helpers ------------------------------------------------------------------------------------------------------

// A private directory for the files a target writes, made on first use and removed with all it holds at exit.
// It lives under $TMPDIR (or /tmp); nothing else is ever written.
class ScratchFiles {
public:
  static ScratchFiles& Get() {
    static ScratchFiles files;
    return files;
  }
  // Writes the bytes to a file of this name in the private directory and answers its path.
  std::string Write(const std::string& iName, const std::uint8_t* iData, std::size_t iSize) {
    const std::string path = _dir + "/" + iName;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) DUV_FUZZ_FAIL("cannot create the scratch file " + path);
    const bool written = iSize == 0 || std::fwrite(iData, 1, iSize, f) == iSize;
    if (std::fclose(f) != 0 || !written) DUV_FUZZ_FAIL("cannot write the scratch file " + path);
    return path;
  }
  const std::string& Dir() const { return _dir; }
  // Names of the files now in the private directory.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(_dir.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }

private:
  ScratchFiles() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/duvkel-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) DUV_FUZZ_FAIL("cannot create a scratch directory from " + pattern);
    _dir = buffer.data();
  }
  ~ScratchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
  }
  std::string _dir;
};

// The input as the reader's own writable buffer (the reader takes char*, and the fuzzer's bytes are read-only).
inline std::vector<char> Bytes(const std::uint8_t* iData, std::size_t iSize) {
  return std::vector<char>(reinterpret_cast<const char*>(iData), reinterpret_cast<const char*>(iData) + iSize);
}

// The length as the reader takes it; inputs never come near the int range, but an oversized one is cut.
inline int Length(std::size_t iSize) {
  return iSize > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(iSize);
}

inline bool IsEmpty(const DUVUnicodeString& iText) { return iText.ToStdString().empty(); }

// Index probes around a list of iCount entries: every entry, then the hostile ones.
inline std::vector<int> Probes(int iCount) {
  std::vector<int> indexes;
  for (int i = 0; i < iCount; ++i) indexes.push_back(i);
  for (int hostile : {-1, INT_MIN, iCount, iCount + 1, INT_MAX}) indexes.push_back(hostile);
  return indexes;
}

inline bool InRange(int iIndex, int iCount) { return iIndex >= 0 && iIndex < iCount; }

// The 12 slots of a position from the reader; checks that it is a fresh array and frees it.
inline std::vector<double> TakePosition(double*& ioPosition, const char* iWhat) {
  DUV_FUZZ_CHECK(ioPosition != nullptr, std::string(iWhat) + ": no position array");
  std::vector<double> slots(ioPosition, ioPosition + 12);
  delete[] ioPosition;
  ioPosition = nullptr;
  return slots;
}

// Names that a caller may ask for besides the vocabulary's own.
inline const std::vector<DUVUnicodeString>& OddNames() {
  static const std::vector<DUVUnicodeString> names = {DUVUnicodeString(""), DUVUnicodeString("NoSuchName"),
                                                      DUVUnicodeString("\xC3\x89\x63rou")};
  return names;
}

// --- 1. the reader on a buffer -------------------------------------------------------------------------------------

// The component at iIndex of iList (the root's children when iRootIndex is set), through every list-form accessor,
// checked against the component-index forms when both exist.
inline void ReadListNode(DUVKelDiskParser& p, const DOM_NodeList& iList, int iIndex, bool iRootIndex) {
  const int length = static_cast<int>(iList.getLength());
  const bool inRange = InRange(iIndex, length);

  const int isComponent = p.IsValideNode(iList, iIndex, strCOMPONENT);
  const int isGroup = p.IsValideNode(iList, iIndex, strCOMPONENTS);
  DUV_FUZZ_CHECK(isComponent == 0 || isComponent == 1, "IsValideNode answers 0 or 1");
  DUV_FUZZ_CHECK(!(isComponent && isGroup), "a node is not both a component and a group");
  DUV_FUZZ_CHECK(inRange || (!isComponent && !isGroup), "IsValideNode outside the list answers 0");

  for (const DUVUnicodeString* name : {&strCOMPO_ALIAS, &strCOMPO_ID, &strCOMPO_TYPE, &strCOMPO_ALIEN}) {
    const DUVUnicodeString value = p.GetCompoAttr(iList, iIndex, *name);
    DUV_FUZZ_CHECK(inRange || IsEmpty(value), "GetCompoAttr outside the list answers an empty text");
    if (iRootIndex) DUV_FUZZ_CHECK(value == p.GetCompoAttr(iIndex, *name), "GetCompoAttr: list and index forms agree");
  }
  for (const DUVUnicodeString& name : OddNames()) p.GetCompoAttr(iList, iIndex, name);

  const DOM_NodeList children = p.GetChild(iList, iIndex);
  DUV_FUZZ_CHECK(inRange || children.isNull(), "GetChild outside the list answers a null list");

  const int nbShapes = p.GetNbShapes(iList, iIndex);
  DUV_FUZZ_CHECK(nbShapes >= 0, "GetNbShapes is not negative");
  DUV_FUZZ_CHECK(inRange || nbShapes == 0, "GetNbShapes outside the list answers 0");
  if (iRootIndex) DUV_FUZZ_CHECK(nbShapes == p.GetNbShapes(iIndex), "GetNbShapes: list and index forms agree");
  for (int shape : Probes(nbShapes)) {
    const int valid = p.IsValideNode(iList, iIndex, shape, strCOMPO_SHAPE);
    DUV_FUZZ_CHECK(valid == (nbShapes > 0 ? 1 : 0), "shape IsValideNode answers whether the component has shapes");
    if (iRootIndex) DUV_FUZZ_CHECK(valid == p.IsValideNode(iIndex, shape, strCOMPO_SHAPE), "shape IsValideNode forms");
    for (const DUVUnicodeString* attr : {&strSHAPE_ID, &strSHAPE_TYPE, &strSHAPE_ONDISK, &strSHAPE_NAME}) {
      const DUVUnicodeString value = p.GetShapeAttrValue(iList, iIndex, shape, *attr);
      DUV_FUZZ_CHECK(InRange(shape, nbShapes) || IsEmpty(value), "GetShapeAttrValue outside the shapes is empty");
      if (iRootIndex)
        DUV_FUZZ_CHECK(value == p.GetShapeAttrValue(iIndex, shape, *attr), "GetShapeAttrValue: list and index forms");
    }
    for (const DUVUnicodeString& name : OddNames()) p.GetShapeAttrValue(iList, iIndex, shape, name);
  }

  double* position = nullptr;
  p.GetPosition(iList, iIndex, position);
  const std::vector<double> slots = TakePosition(position, "GetPosition (list form)");
  if (!inRange)
    for (double v : slots) DUV_FUZZ_CHECK(v == 0.0, "GetPosition outside the list is a zero array");
  if (iRootIndex) {
    p.GetPosition(iIndex, position);
    if (iList.isNull()) {
      DUV_FUZZ_CHECK(position == nullptr, "GetPosition of an unloaded reader answers null");
    } else {
      const std::vector<double> again = TakePosition(position, "GetPosition (index form)");
      for (int s = 0; s < 12; ++s)
        DUV_FUZZ_CHECK(std::memcmp(&slots[s], &again[s], sizeof(double)) == 0, "GetPosition: list and index forms");
    }
  }
}

// The root child at iIndex through every component-index accessor.
inline void ReadRootChild(DUVKelDiskParser& p, int iIndex, int iNbProd) {
  const bool inRange = InRange(iIndex, iNbProd);
  DUV_FUZZ_CHECK(p.GetPrdName(iIndex) == p.GetPrdId(iIndex), "GetPrdName and GetPrdId answer the same alias");
  const DUVUnicodeString type = p.GetPrdType(iIndex);
  DUV_FUZZ_CHECK(inRange || (IsEmpty(type) && IsEmpty(p.GetPrdName(iIndex))), "names outside the root are empty");
  const int isComponent = p.IsValideNode(iIndex, strCOMPONENT);
  DUV_FUZZ_CHECK(inRange || isComponent == 0, "IsValideNode outside the root answers 0");

  const int nbSub = p.GetNbSubProds(iIndex);
  DUV_FUZZ_CHECK(nbSub >= 0 && (inRange || nbSub == 0), "GetNbSubProds is 0 outside the root");

  const int nbReal = p.GetNbRealAttr(iIndex);
  DUV_FUZZ_CHECK(nbReal >= 0 && (inRange || nbReal == 0), "GetNbRealAttr is 0 outside the root");
  std::vector<int> numbers = {0, -1, INT_MIN, nbReal + 1, INT_MAX};
  for (int n = 1; n <= nbReal; ++n) numbers.push_back(n);
  for (int number : numbers) {
    DUVUnicodeString name("stale"), type2("stale"), value("stale");
    p.GetSetOfRealAttr(iIndex, number, name, type2, value);
    const bool real = number >= 1 && number <= nbReal;
    if (!real)
      DUV_FUZZ_CHECK(IsEmpty(name) && IsEmpty(type2) && IsEmpty(value), "GetSetOfRealAttr outside 1..count is empty");
    if (real) {
      DUV_FUZZ_CHECK(!(type2 == "Feature"), "a real attribute is not typed Feature");
      // The first entry of that name answers GetAttrValue; it is this one unless an earlier entry has the name.
      p.GetAttrValue(iIndex, name);
    }
  }
  for (const DUVUnicodeString* name : {&strCOMPO_PART_NUMBER, &strCOMPO_FAKE_ZANUUID})
    DUV_FUZZ_CHECK(inRange || IsEmpty(p.GetAttrValue(iIndex, *name)), "GetAttrValue outside the root is empty");
  for (const DUVUnicodeString& name : OddNames()) p.GetAttrValue(iIndex, name);
}

// Loads the bytes with the reader, asks every accessor about every index (and hostile ones), then loads them again
// through the document form of LoadSequence.
inline void RunReader(const std::uint8_t* iData, std::size_t iSize) {
  std::vector<char> bytes = Bytes(iData, iSize);
  char* buffer = bytes.empty() ? nullptr : bytes.data();
  const int length = Length(iSize);
  {
    DUVKelDiskParser p(buffer, length);
    DUVUnicodeString name("untouched");
    HRESULT rc = E_FAIL;
    bool malformed = false;
    try {
      rc = p.LoadSequence(name);
    } catch (const DUVXMLParseError&) {
      malformed = true;  // the documented outcome for malformed XML; the reader stays unloaded
    }
    if (!malformed && SUCCEEDED(rc))
      DUV_FUZZ_CHECK(name == "Components" || name == "ClashElement" || name == "Errors" || name == "Unknown",
                     "LoadSequence classifies the root");

    const int nbProd = p.GetNbProd();
    DUV_FUZZ_CHECK(nbProd >= 0, "GetNbProd is not negative");
    const DOM_NodeList root = p.GetChildrenOfRootElement();
    DUV_FUZZ_CHECK(static_cast<int>(root.getLength()) == nbProd, "GetChildrenOfRootElement holds GetNbProd nodes");
    if (FAILED(rc) || malformed) DUV_FUZZ_CHECK(nbProd == 0 && root.isNull(), "an unloaded reader has no children");

    for (int i : Probes(nbProd)) {
      ReadRootChild(p, i, nbProd);
      ReadListNode(p, root, i, true);
      // One level down (the groups of a grouped document), through the list forms only.
      if (!InRange(i, nbProd)) continue;
      const DOM_NodeList group = p.GetChild(root, i);
      const int nbSub = static_cast<int>(group.getLength());
      DUV_FUZZ_CHECK(nbSub == p.GetNbSubProds(i), "GetNbSubProds counts the child list of GetChild");
      for (int k : Probes(nbSub)) ReadListNode(p, group, k, false);
    }

    DUVUnicodeString header[4] = {p.GetServerMarker(), p.GetServerHost(), p.GetTransaction(), p.GetPRCName()};
    if (FAILED(rc) || malformed)
      for (const DUVUnicodeString& h : header) DUV_FUZZ_CHECK(IsEmpty(h), "an unloaded reader has an empty header");

    DUVUnicodeString clashName("stale");
    int nbInterf = 12345;
    p.GetClashGeneralInfos(clashName, nbInterf);
    int nbUnchecked = 12345;
    p.GetClashUncheckedCount(nbUnchecked);
    DUVUnicodeString message("stale");
    int errorId = 12345;
    p.GetErrorId(message, errorId);
    if (FAILED(rc) || malformed) {
      DUV_FUZZ_CHECK(IsEmpty(clashName) && nbInterf == 0, "GetClashGeneralInfos defaults on an unloaded reader");
      DUV_FUZZ_CHECK(nbUnchecked == 0, "GetClashUncheckedCount defaults on an unloaded reader");
      DUV_FUZZ_CHECK(IsEmpty(message) && errorId == -1, "GetErrorId defaults on an unloaded reader");
    }
    // A copy has no source and no document.
    DUVKelDiskParser copy(p);
    DUV_FUZZ_CHECK(copy.GetNbProd() == 0, "a copy has no document");
  }
  {
    DUVKelDiskParser p(buffer, length);
    DOM_Document document;
    DUVUnicodeString name("untouched");
    try {
      const HRESULT rc = p.LoadSequence(document, name);
      DUV_FUZZ_CHECK(FAILED(rc) || !document.getDocumentElement().isNull(), "S_OK means a root element");
    } catch (const DUVXMLParseError&) {
    }
    DUV_FUZZ_CHECK(p.GetNbProd() == 0, "the document form leaves the reader unloaded");
  }
}

// --- 2. index parsing ---------------------------------------------------------------------------------------------

// Checks one record as the reader describes it: a fresh position and one slot per shape.
inline void CheckProduct(const DUVIndexedProduct& iProduct, const char* iWhat) {
  DUV_FUZZ_CHECK(iProduct._Position != nullptr, std::string(iWhat) + ": a record always has a position");
  DUV_FUZZ_CHECK(iProduct._NbShapes >= 0, std::string(iWhat) + ": shape count");
  DUV_FUZZ_CHECK(iProduct._Shapes != nullptr, std::string(iWhat) + ": a record always has a shape table");
  for (int j = 0; j < iProduct._NbShapes; ++j)
    DUV_FUZZ_CHECK(iProduct._Shapes[j] != nullptr, std::string(iWhat) + ": every shape slot is filled");
}

inline bool SameProduct(const DUVIndexedProduct* a, const DUVIndexedProduct* b) {
  if (!a || !b) return a == b;
  if (!(a->_Alias == b->_Alias) || !(a->_ComponentUuid == b->_ComponentUuid) || a->_NbShapes != b->_NbShapes)
    return false;
  if (std::memcmp(a->_Position, b->_Position, 12 * sizeof(double)) != 0) return false;
  for (int j = 0; j < a->_NbShapes; ++j) {
    const DUVIndexedShape& x = *a->_Shapes[j];
    const DUVIndexedShape& y = *b->_Shapes[j];
    if (!(x._ShapeId == y._ShapeId) || !(x._ShapeType == y._ShapeType) || !(x._ShapeOnDisk == y._ShapeOnDisk) ||
        !(x._ShapeName == y._ShapeName))
      return false;
  }
  return true;
}

// The buffer form of ParseXMLDocForIndex, then the flat and grouped path forms and the header on the same bytes
// written to a private file. The answers are checked against each other and against the reader, and freed.
inline void RunIndex(const std::uint8_t* iData, std::size_t iSize) {
  std::vector<char> bytes = Bytes(iData, iSize);
  char* buffer = bytes.empty() ? nullptr : bytes.data();
  const int length = Length(iSize);

  int count = -7;
  DUVIndexedProduct** products = nullptr;
  bool malformed = false;
  try {
    products = DUVKelXMLExpImp::ParseXMLDocForIndex(buffer, length, count);
  } catch (const DUVXMLParseError&) {
    malformed = true;
  }
  // Frees the buffer form's records on every way out of this function.
  struct Owner {
    DUVIndexedProduct**& products;
    int& count;
    ~Owner() { DUVReleaseIndexedProducts(products, count); }
  } owner{products, count};
  if (!products) DUV_FUZZ_CHECK(count == -7, "the count is untouched when no array comes back");

  // What the reader says about the same bytes.
  int nbProd = -1;
  std::vector<int> components;
  if (!malformed && products) {
    DUV_FUZZ_CHECK(count >= 0, "the count of an array is not negative");
    DUVKelDiskParser p(buffer, length);
    DUVUnicodeString name;
    DUV_FUZZ_CHECK(SUCCEEDED(p.LoadSequence(name)) && name == strCOMPONENTS, "an array only for an exchange document");
    nbProd = p.GetNbProd();
    DUV_FUZZ_CHECK(count == nbProd, "one slot per root child");
    for (int i = 0; i < count; ++i) {
      const bool isComponent = p.IsValideNode(i, strCOMPONENT) != 0;
      DUV_FUZZ_CHECK(isComponent == (products[i] != nullptr), "a record exactly for each Component");
      if (!products[i]) continue;
      CheckProduct(*products[i], "buffer form");
      DUV_FUZZ_CHECK(products[i]->_NbShapes == p.GetNbShapes(i), "the record's shape count is the reader's");
      DUV_FUZZ_CHECK(products[i]->_Alias == p.GetCompoAttr(i, strCOMPO_ALIAS), "the record's alias is the reader's");
    }
  }

  ScratchFiles& files = ScratchFiles::Get();
  const std::string path = files.Write("document.xml", iData, iSize);
  const DUVUnicodeString upath(path.c_str());

  // Flat path form: the same records as the buffer form.
  {
    DUVIndexedProduct** fromPath = nullptr;
    int pathCount = -7;
    bool pathMalformed = false;
    HRESULT rc = E_FAIL;
    try {
      rc = DUVKelXMLExpImp::ParseXMLDocForIndex(upath, fromPath, pathCount);
    } catch (const DUVXMLParseError&) {
      pathMalformed = true;
    }
    struct PathOwner {
      DUVIndexedProduct**& products;
      int& count;
      ~PathOwner() { DUVReleaseIndexedProducts(products, count); }
    } pathOwner{fromPath, pathCount};
    // An empty buffer is refused before it is parsed, while an empty file is parsed (and is malformed).
    if (iSize > 0) DUV_FUZZ_CHECK(pathMalformed == malformed, "buffer and path forms agree on well-formedness");
    if (!fromPath) DUV_FUZZ_CHECK(pathCount == -7, "the count is untouched when no array comes back");
    if (fromPath) DUV_FUZZ_CHECK(SUCCEEDED(rc), "an array only with S_OK");
    if (iSize > 0 && !malformed) {
      DUV_FUZZ_CHECK((fromPath != nullptr) == (products != nullptr), "buffer and path forms agree on the document");
      if (fromPath && products) {
        DUV_FUZZ_CHECK(pathCount == count, "buffer and path forms agree on the count");
        for (int i = 0; i < count && i < pathCount; ++i)
          DUV_FUZZ_CHECK(SameProduct(products[i], fromPath[i]), "buffer and path forms give equal records");
      }
    }
  }

  // Grouped path form.
  {
    DUVListPtrDUVIndexedProduct** lists = nullptr;
    int listCount = -7;
    HRESULT rc = E_FAIL;
    try {
      rc = DUVKelXMLExpImp::ParseXMLDocForIndex(upath, lists, listCount);
    } catch (const DUVXMLParseError&) {
    }
    struct ListOwner {
      DUVListPtrDUVIndexedProduct**& lists;
      int& count;
      ~ListOwner() { DUVReleaseIndexedProductLists(lists, count); }
    } listOwner{lists, listCount};
    if (!lists) DUV_FUZZ_CHECK(listCount == -7, "the count is untouched when no array comes back");
    if (lists) {
      DUV_FUZZ_CHECK(SUCCEEDED(rc) && listCount >= 0, "an array of lists only with S_OK");
      if (nbProd >= 0) DUV_FUZZ_CHECK(listCount == nbProd, "one slot per root child in the grouped form");
      for (int i = 0; i < listCount; ++i) {
        const DUVListPtrDUVIndexedProduct* list = lists[i];
        if (!list) continue;
        DUV_FUZZ_CHECK(list->Size() >= 1 && (*list)[1] != nullptr, "a group list starts with its head");
        const DUVIndexedProduct& head = *(*list)[1];
        DUV_FUZZ_CHECK(
            head._Position == nullptr && head._Shapes == nullptr && head._NbShapes == 0 && IsEmpty(head._ComponentUuid),
            "a group head carries only its alias");
        for (int k = 2; k <= list->Size(); ++k)
          if ((*list)[k]) CheckProduct(*(*list)[k], "grouped form");
      }
    }
  }

  // Transaction header of the same file.
  {
    DUVKelTransactionInfos* infos = nullptr;
    try {
      DUVKelXMLExpImp::RetrieveTransactionInfos(upath, infos);
    } catch (const DUVXMLParseError&) {
    }
    std::unique_ptr<DUVKelTransactionInfos> owned(infos);
    if (iSize > 0 && !malformed)
      DUV_FUZZ_CHECK((infos != nullptr) == (products != nullptr), "a header exactly for an exchange document");
  }
  std::remove(path.c_str());
}

}  // namespace duvfuzz

#endif
