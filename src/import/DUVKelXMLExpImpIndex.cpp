// Reading exchange documents into records: the transaction header and the indexed products.
//
// Every record, list and array made here passes to the caller on success. Until then they are
// held by local owners, so an error raised half-way (a platform error, memory exhaustion) frees
// what was already built and leaves the caller's out-parameters as they were.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"

#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"

#include <memory>
#include <vector>

namespace {

struct ProductDeleter {
  void operator()(DUVIndexedProduct* iProduct) const { DUVReleaseIndexedProduct(iProduct); }
};
using ProductOwner = std::unique_ptr<DUVIndexedProduct, ProductDeleter>;

struct ListDeleter {
  void operator()(DUVListPtrDUVIndexedProduct* iList) const { DUVReleaseIndexedProductList(iList); }
};
using ListOwner = std::unique_ptr<DUVListPtrDUVIndexedProduct, ListDeleter>;

// An output array of iCount null slots, freed with its entries unless released.
template <class T, void (*Release)(T**&, int)>
class SlotArray {
public:
  explicit SlotArray(int iCount) : _count(iCount), _slots(new T*[iCount > 0 ? iCount : 0]()) {}
  ~SlotArray() { Release(_slots, _count); }
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;

  T*& operator[](int iIndex) { return _slots[iIndex]; }
  // Hands the array and its entries over.
  T** HandOver() {
    T** slots = _slots;
    _slots = nullptr;
    return slots;
  }

private:
  int _count;
  T** _slots;
};

using ProductArray = SlotArray<DUVIndexedProduct, DUVReleaseIndexedProducts>;
using ListArray = SlotArray<DUVListPtrDUVIndexedProduct, DUVReleaseIndexedProductLists>;

// Where a component is read from: a root child (component index), or a node of a list one level down.
struct ComponentAt {
  DUVKelDiskParser& parser;
  const DOM_NodeList* list;  // null: the root's children
  int index;

  DUVUnicodeString Attribute(const DUVUnicodeString& iName) const {
    return list ? parser.GetCompoAttr(*list, index, iName) : parser.GetCompoAttr(index, iName);
  }
  double* Position() const {
    // The reader hands the array over before it walks the document: it is ours even if the walk raises.
    double* position = nullptr;
    try {
      if (list) parser.GetPosition(*list, index, position);
      else parser.GetPosition(index, position);
    } catch (...) {
      delete[] position;
      throw;
    }
    return position;
  }
  // The identifier, type, on-disk flag and name of every shape, four values a shape.
  std::vector<DUVUnicodeString> Shapes() const {
    static const DUVUnicodeString names[] = {strSHAPE_ID, strSHAPE_TYPE, strSHAPE_ONDISK, strSHAPE_NAME};
    std::vector<DUVUnicodeString> values;
    parser.GetShapesAttrValues(list ? *list : parser.GetChildrenOfRootElement(), index, names, 4, values);
    return values;
  }
};

// A new indexed product of the component: alias, identifier, position and one shape per "ComponentShape".
ProductOwner BuildProduct(const ComponentAt& iAt) {
  ProductOwner product(new DUVIndexedProduct);
  product->_ComponentUuid = iAt.Attribute(strCOMPO_ID);
  product->_Alias = iAt.Attribute(strCOMPO_ALIAS);
  product->_Position = iAt.Position();

  std::vector<DUVUnicodeString> shapes = iAt.Shapes();
  const int nbShapes = static_cast<int>(shapes.size() / 4);
  product->_Shapes = new DUVIndexedShape*[nbShapes]();
  product->_NbShapes = nbShapes;
  for (int j = 0; j < nbShapes; ++j) {
    std::unique_ptr<DUVIndexedShape> shape(new DUVIndexedShape);
    DUVUnicodeString* values = &shapes[static_cast<std::size_t>(4 * j)];
    shape->_ShapeId = std::move(values[0]);
    shape->_ShapeType = std::move(values[1]);
    shape->_ShapeOnDisk = std::move(values[2]);
    shape->_ShapeName = std::move(values[3]);
    product->_Shapes[j] = shape.release();
  }
  return product;
}

// Loads the parser; answers the load result, and in iIsExchange whether the document is an exchange document.
HRESULT LoadExchange(DUVKelDiskParser& iParser, bool& oIsExchange) {
  DUVUnicodeString name;
  const HRESULT rc = iParser.LoadSequence(name);
  oIsExchange = SUCCEEDED(rc) && name == strCOMPONENTS;
  return rc;
}

// One slot per root child: a new product for each "Component" element, null elsewhere.
DUVIndexedProduct** IndexFlat(DUVKelDiskParser& iParser, int& oCount) {
  const int count = iParser.GetNbProd();
  ProductArray products(count);
  for (int i = 0; i < count; ++i) {
    if (!iParser.IsValideNode(i, strCOMPONENT)) continue;
    products[i] = BuildProduct(ComponentAt{iParser, nullptr, i}).release();
  }
  oCount = count;
  return products.HandOver();
}

}  // namespace

HRESULT DUVKelXMLExpImp::RetrieveTransactionInfos(const DUVUnicodeString& iPath, DUVKelTransactionInfos*& oInfos) {
  // The reader only reads its path.
  DUVKelDiskParser parser(const_cast<char*>(iPath.ConvertToChar()));
  bool isExchange = false;
  const HRESULT rc = LoadExchange(parser, isExchange);
  if (FAILED(rc)) return E_FAIL;
  if (!isExchange) return rc;

  std::unique_ptr<DUVKelTransactionInfos> infos(new DUVKelTransactionInfos);
  infos->_PRCName = parser.GetPRCName();
  infos->_Transaction = parser.GetTransaction();
  infos->_ServerMarker = parser.GetServerMarker();
  infos->_ServerHost = parser.GetServerHost();
  oInfos = infos.release();
  return rc;
}

DUVIndexedProduct** DUVKelXMLExpImp::ParseXMLDocForIndex(char* iBuffer, const int& iLength, int& oCount) {
  DUVKelDiskParser parser(iBuffer, iLength);
  bool isExchange = false;
  LoadExchange(parser, isExchange);
  if (!isExchange) return nullptr;
  return IndexFlat(parser, oCount);
}

HRESULT DUVKelXMLExpImp::ParseXMLDocForIndex(const DUVUnicodeString& iPath, DUVIndexedProduct**& oProducts,
                                             int& oCount) {
  DUVKelDiskParser parser(const_cast<char*>(iPath.ConvertToChar()));
  bool isExchange = false;
  const HRESULT rc = LoadExchange(parser, isExchange);
  if (!isExchange) return rc;
  int count = 0;
  oProducts = IndexFlat(parser, count);
  oCount = count;
  return rc;
}

namespace {

// For a loaded exchange document, one slot per root child: a new list for each group ("Components" element), null
// elsewhere.
void IndexGroupedLoaded(DUVKelDiskParser& parser, DUVListPtrDUVIndexedProduct**& oLists, int& oCount) {
  const int count = parser.GetNbProd();
  const DOM_NodeList children = parser.GetChildrenOfRootElement();

  // First the root's children (their kind, group name, and child list), then the groups one by one:
  // the root's child list is not needed again once a group's own list is in use.
  struct RootChild {
    bool group;
    DUVUnicodeString alias;
    int nbChildren;
    DOM_NodeList childList;
  };
  std::vector<RootChild> rootChildren;
  rootChildren.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    RootChild child{parser.IsValideNode(children, i, strCOMPONENTS) != 0, DUVUnicodeString(), 0, DOM_NodeList()};
    if (child.group) child.alias = parser.GetCompoAttr(children, i, strCOMPO_ALIAS);
    child.nbChildren = parser.GetNbSubProds(i);
    if (child.nbChildren > 0) child.childList = parser.GetChild(children, i);
    rootChildren.push_back(std::move(child));
  }

  ListArray lists(count);
  DUVListPtrDUVIndexedProduct* current = nullptr;
  for (int i = 0; i < count; ++i) {
    const RootChild& child = rootChildren[static_cast<size_t>(i)];
    if (child.group) {
      lists[i] = new DUVListPtrDUVIndexedProduct(0);
      current = lists[i];
      ProductOwner head(new DUVIndexedProduct);
      head->_Alias = child.alias;
      current->Append(head.get());
      head.release();
    } else {
      // Any other root child keeps adding to the list of the group before it: first a null
      // entry, then the components it holds. Before the first group there is no list to add to.
      if (!current) continue;
      current->Append(nullptr);
    }
    for (int k = 0; k < child.nbChildren; ++k) {
      if (!parser.IsValideNode(child.childList, k, strCOMPONENT)) continue;
      ProductOwner product = BuildProduct(ComponentAt{parser, &child.childList, k});
      current->Append(product.get());
      product.release();
    }
  }
  oLists = lists.HandOver();
  oCount = count;
}

// Loads the parser and indexes it as above when it is an exchange document. Answers the load result.
HRESULT IndexGrouped(DUVKelDiskParser& parser, DUVListPtrDUVIndexedProduct**& oLists, int& oCount) {
  bool isExchange = false;
  const HRESULT rc = LoadExchange(parser, isExchange);
  if (isExchange) IndexGroupedLoaded(parser, oLists, oCount);
  return rc;
}

}  // namespace

DUVIndexedProduct** DUVKelXMLExpImp::ParseLoadedDocForIndex(DUVKelDiskParser& iReader, int& oCount) {
  if (iReader.GetRootName() != strCOMPONENTS) return nullptr;
  return IndexFlat(iReader, oCount);
}

HRESULT DUVKelXMLExpImp::ParseLoadedDocForIndex(DUVKelDiskParser& iReader, DUVListPtrDUVIndexedProduct**& oLists,
                                                int& oCount) {
  if (iReader.GetRootName() != strCOMPONENTS) return E_FAIL;
  IndexGroupedLoaded(iReader, oLists, oCount);
  return S_OK;
}

HRESULT DUVKelXMLExpImp::ParseXMLDocForIndex(const DUVUnicodeString& iPath, DUVListPtrDUVIndexedProduct**& oLists,
                                             int& oCount) {
  DUVKelDiskParser parser(const_cast<char*>(iPath.ConvertToChar()));
  return IndexGrouped(parser, oLists, oCount);
}

HRESULT DUVKelXMLExpImp::ParseXMLDocForIndex(char* iBuffer, const int& iLength, DUVListPtrDUVIndexedProduct**& oLists,
                                             int& oCount) {
  DUVKelDiskParser parser(iBuffer, iLength);
  return IndexGrouped(parser, oLists, oCount);
}
