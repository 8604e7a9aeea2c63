// The index jobs of duvkel-index: transaction header and components of flat and grouped exchange documents,
// read with the index parser and printed as tables.
#include "ToolSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace duvtool {

namespace {

// The flat index of one document: the slot array and the records in it.
class FlatIndex {
public:
  FlatIndex() = default;
  FlatIndex(const FlatIndex&) = delete;
  FlatIndex& operator=(const FlatIndex&) = delete;
  // The destructor hands the slots and their count back to the library, so the records are
  // released even when ReadFlat throws after filling part of the index. Copying is deleted so that
  // the slot array has one owner and is released once.
  ~FlatIndex() { DUVReleaseIndexedProducts(slots, count); }
  DUVIndexedProduct** slots = nullptr;
  int count = 0;
};

// The grouped index of one document: one list per group, each list's records.
class GroupedIndex {
public:
  GroupedIndex() = default;
  GroupedIndex(const GroupedIndex&) = delete;
  GroupedIndex& operator=(const GroupedIndex&) = delete;
  // Like FlatIndex, but it releases the per-group lists together with their count, also when
  // ReadGrouped throws.
  ~GroupedIndex() { DUVReleaseIndexedProductLists(lists, count); }
  DUVListPtrDUVIndexedProduct** lists = nullptr;
  int count = 0;
};

// Fails with the system's reason when the file cannot be opened for reading.
void RequireReadable(const std::string& iPath) {
  // The file is opened only to test it and is closed at once. errno is read straight after the
  // failed fopen, so the message gives the system's reason, for example "No such file or
  // directory".
  std::FILE* f = std::fopen(iPath.c_str(), "rb");
  if (!f) throw JobError{iPath + ": cannot open: " + std::strerror(errno)};
  std::fclose(f);
}

std::unique_ptr<DUVKelTransactionInfos> ReadHeader(const std::string& iPath) {
  // Checking readability first means a missing or unreadable file reports the system's reason
  // rather than the vaguer load failure below.
  RequireReadable(iPath);
  DUVKelTransactionInfos* infos = nullptr;
  HRESULT hr = E_FAIL;
  Guarded(iPath, [&] { hr = DUVKelXMLExpImp::RetrieveTransactionInfos(DUVUnicodeString(iPath), infos); });
  // Ownership is taken before either check, so whatever RetrieveTransactionInfos left in infos is
  // freed on both error paths too.
  std::unique_ptr<DUVKelTransactionInfos> owned(infos);
  if (FAILED(hr)) throw JobError{iPath + ": cannot be loaded (no root element)"};
  // A successful call that yields no infos is a different case from a failed call: the file
  // loaded, but its root element is not the expected one.
  if (!owned) throw JobError{iPath + ": not an exchange document (the root element is not \"Components\")"};
  return owned;
}

void ReadFlat(const std::string& iPath, FlatIndex& oIndex) {
  HRESULT hr = E_FAIL;
  // This overload is chosen by the slot type (DUVIndexedProduct**); ReadGrouped calls the same
  // function name with the list type and so gets the grouped form.
  Guarded(iPath,
          [&] { hr = DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(iPath), oIndex.slots, oIndex.count); });
  if (FAILED(hr)) throw JobError{iPath + ": cannot be indexed"};
}

void ReadGrouped(const std::string& iPath, GroupedIndex& oIndex) {
  HRESULT hr = E_FAIL;
  Guarded(iPath,
          [&] { hr = DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(iPath), oIndex.lists, oIndex.count); });
  if (FAILED(hr)) throw JobError{iPath + ": cannot be indexed"};
}

std::string Shapes(const DUVIndexedProduct& iProduct) {
  std::string out;
  for (int j = 0; j < iProduct._NbShapes; ++j) {
    // A null _Shapes array, or a null entry in it, is skipped. The kept shapes are joined as "type
    // id, type id", and a product with no shape left shows "(none)".
    const DUVIndexedShape* shape = iProduct._Shapes ? iProduct._Shapes[j] : nullptr;
    if (!shape) continue;
    if (!out.empty()) out += ", ";
    out += shape->_ShapeType.ToStdString() + " " + shape->_ShapeId.ToStdString();
  }
  return out.empty() ? "(none)" : out;
}

Table ComponentTable() { return Table({"Alias", "Component id", "Translation (x, y, z)", "Shapes"}); }

void AddComponent(Table& ioTable, const DUVIndexedProduct& iProduct) {
  // The cells are in the order of ComponentTable's four columns.
  ioTable.Add({iProduct._Alias.ToStdString(), iProduct._ComponentUuid.ToStdString(), Translation(iProduct._Position),
               Shapes(iProduct)});
}

void PrintHeader(const std::string& iPath, const DUVKelTransactionInfos& iInfos) {
  std::cout << "== " << iPath << '\n';
  // The first key/value pair goes into the constructor and the rest are added as rows, which gives
  // a two-column table.
  Table header({"Server marker", iInfos._ServerMarker.ToStdString()});
  header.Add({"Server host", iInfos._ServerHost.ToStdString()});
  header.Add({"Transaction", iInfos._Transaction.ToStdString()});
  header.Add({"PRC name", iInfos._PRCName.ToStdString()});
  header.Print(std::cout, "  ");
}

}  // namespace

void ShowHeader(const std::string& iPath) { PrintHeader(iPath, *ReadHeader(iPath)); }

void ShowFlat(const std::string& iPath) {
  // Both the header and the index are read before anything is printed, so a document that fails
  // either read prints nothing to standard output.
  std::unique_ptr<DUVKelTransactionInfos> infos = ReadHeader(iPath);
  FlatIndex index;
  ReadFlat(iPath, index);
  Table table = ComponentTable();
  for (int i = 0; i < index.count; ++i)
    if (index.slots[i]) AddComponent(table, *index.slots[i]);
  PrintHeader(iPath, *infos);
  std::cout << "  Components: " << table.Rows() << "\n\n";
  if (table.Rows()) table.Print(std::cout, "  ");
  std::cout << '\n';
}

void ShowGrouped(const std::string& iPath) {
  std::unique_ptr<DUVKelTransactionInfos> infos = ReadHeader(iPath);
  GroupedIndex index;
  ReadGrouped(iPath, index);
  PrintHeader(iPath, *infos);
  int groups = 0;
  for (int i = 0; i < index.count; ++i) {
    const DUVListPtrDUVIndexedProduct* list = index.lists[i];
    // Null or empty lists are neither printed nor counted as groups.
    if (!list || list->Size() == 0) continue;
    ++groups;
    // Entry 1 heads the group and carries its name; the components follow (null entries stand
    // for nodes between components, such as indentation).
    Table table = ComponentTable();
    // Lists are indexed from 1, so k runs from 2 up to and including Size(); entry 1, the head, is
    // left out of the table.
    for (int k = 2; k <= list->Size(); ++k)
      if (const DUVIndexedProduct* product = (*list)[k]) AddComponent(table, *product);
    const int components = table.Rows();
    const DUVIndexedProduct* head = (*list)[1];
    // A null head prints as an empty name (""). The count is pluralised: 1 gives "1 component", 0
    // and 2 give "0 components" and "2 components".
    std::cout << "\n  Group \"" << (head ? head->_Alias.ToStdString() : std::string()) << "\": " << components
              << " component" << (components == 1 ? "" : "s") << "\n";
    if (components) table.Print(std::cout, "    ");
  }
  // Shown only when every list was null or empty.
  if (!groups) std::cout << "\n  (no groups)\n";
  std::cout << '\n';
}

}  // namespace duvtool
