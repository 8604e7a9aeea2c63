// Export entry points: session records, a platform document or indexed records written as an exchange
// document file through the platform's XML dump service.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"

#include <memory>
#include <new>

namespace {

// Writes a built exchange document to iPath with the platform's dump service.
HRESULT Dump(const DOM_Document& iDocument, const DUVUnicodeString& iPath) {
  DOM_Node node = iDocument;
  DUVVar<DUVSiLaXMLServices> services = DUVVar<DUVSiLaXMLServices>::Adopt(new DUVSiLaXMLServices());
  return services->DumpDocument(node, iPath, DUVUnicodeString(), DUVUnicodeString(), strCOMPONENTS, 0, 0);
}

// Releases a list of records built here: positions from the last to the first, each record through
// DeallocateProductsData in a one-element array, then the list itself.
void ReleaseBuiltList(DUVListPtrDUVSiLaProductInfos* ioList) noexcept {
  if (!ioList) return;
  for (int i = ioList->Size(); i >= 1; --i) {
    DUVSiLaProductInfos* record = (*ioList)[i];
    if (record) {
      DUVSiLaProductInfos** one = new (std::nothrow) DUVSiLaProductInfos*[1];
      if (one) {
        one[0] = record;
        DeallocateProductsData(one, 1);
      } else {
        delete record;
      }
    }
    ioList->RemovePosition(i);
  }
  delete ioList;
}

struct BuiltListRelease {
  void operator()(DUVListPtrDUVSiLaProductInfos* iList) const noexcept { ReleaseBuiltList(iList); }
};
typedef std::unique_ptr<DUVListPtrDUVSiLaProductInfos, BuiltListRelease> BuiltList;

// Owns the array of lists of the grouped form, and every list stored in it.
class BuiltLists {
public:
  explicit BuiltLists(int iCount) : _count(iCount), _lists(new DUVListPtrDUVSiLaProductInfos*[iCount]()) {}
  ~BuiltLists() {
    for (int k = 0; k < _count; ++k) ReleaseBuiltList(_lists[k]);
    delete[] _lists;
  }
  BuiltLists(const BuiltLists&) = delete;
  BuiltLists& operator=(const BuiltLists&) = delete;
  DUVListPtrDUVSiLaProductInfos**& Array() { return _lists; }

private:
  int _count;
  DUVListPtrDUVSiLaProductInfos** _lists;
};

// A session record with the texts and shapes of an indexed product; null for a null product, a null
// shape table or a negative shape count.
std::unique_ptr<DUVSiLaProductInfos> RecordOf(const DUVIndexedProduct* iIndexed) {
  if (!iIndexed) return nullptr;
  std::unique_ptr<DUVSiLaProductInfos> record(new DUVSiLaProductInfos());
  record->_Alias = iIndexed->_Alias;
  record->_ComponentUuid = iIndexed->_ComponentUuid;
  if (!iIndexed->_Shapes || iIndexed->_NbShapes < 0) return nullptr;
  // The table belongs to the record from the start, so a failure while filling it frees what was made.
  record->_Shapes = new DUVSiLaShapeInfos*[iIndexed->_NbShapes]();
  record->_NbShapes = iIndexed->_NbShapes;
  for (int j = 0; j < iIndexed->_NbShapes; ++j) {
    DUVSiLaShapeInfos* shape = new DUVSiLaShapeInfos();
    record->_Shapes[j] = shape;
    if (const DUVIndexedShape* indexed = iIndexed->_Shapes[j]) {
      shape->_ShapeType = indexed->_ShapeType;
      shape->_ShapeId = indexed->_ShapeId;
    }
  }
  return record;
}

// Appends to ioList a record for each indexed product at positions 1.. of iIndexed; false on the first
// that cannot be written.
bool AppendRecords(const DUVListPtrDUVIndexedProduct& iIndexed, DUVListPtrDUVSiLaProductInfos& ioList) {
  for (int i = 1; i <= iIndexed.Size(); ++i) {
    std::unique_ptr<DUVSiLaProductInfos> record = RecordOf(iIndexed[i]);
    if (!record) return false;
    ioList.Append(record.get());
    record.release();
  }
  return true;
}

struct ListInfosRelease {
  void operator()(DUVListPtrDUVSiLaProductInfos* iList) const noexcept { DestroyListInfos(iList, 0, 0); }
};

}  // namespace

HRESULT DUVKelXMLExpImp::ExportDocToXML(const DUVListPtrDUVSiLaProductInfos& iRecords,
                                        const DUVKelTransactionInfos* iHeader, const DUVUnicodeString& iPath,
                                        DUVUnicodeString& ioMessage) {
  DOM_Document document;
  HRESULT hr = TransformDocToDOM(iRecords, iHeader, document, ioMessage);
  if (FAILED(hr)) return hr;
  return Dump(document, iPath);
}

HRESULT DUVKelXMLExpImp::ExportDocToXML(DUVListPtrDUVSiLaProductInfos**& iLists, int iCount,
                                        const DUVKelTransactionInfos* iHeader, const DUVUnicodeString& iPath,
                                        DUVUnicodeString& ioMessage) {
  DOM_Document document;
  HRESULT hr = TransformDocToDOM(iLists, iCount, iHeader, document, ioMessage);
  if (FAILED(hr)) return hr;
  return Dump(document, iPath);
}

HRESULT DUVKelXMLExpImp::ExportDocToXML(DUVDocument* iDocument, const DUVUnicodeString& iServerMarker,
                                        const DUVUnicodeString& iPath, DUVUnicodeString& ioMessage) {
  DUVListValDUVBaseUnknown_var products;
  DUVIPrdDocRoot_var docRoot(static_cast<DUVBaseUnknown*>(iDocument));
  if (docRoot) {
    std::unique_ptr<DUVListValDUVBaseUnknown_var> roots(docRoot->GetRootProducts());
    if (roots) {
      for (int i = 1; i <= roots->Size(); ++i) {
        const DUVBaseUnknown_var& handle = (*roots)[i];
        if (!handle) continue;
        void* raw = nullptr;
        if (SUCCEEDED(handle->QueryInterface(DUVIProduct::ClassId(), &raw)) && raw) {
          DUVIProduct_var product = DUVIProduct_var::Adopt(static_cast<DUVIProduct*>(raw));
          // A structure that cannot be expanded would be written without its products, as if it had none:
          // nothing is written then.
          if (FAILED(DUVTarvProductStructureServices::Expand(product.Get(), products))) return E_FAIL;
        }
      }
    }
  }

  std::unique_ptr<DUVListPtrDUVSiLaProductInfos, ListInfosRelease> records(new DUVListPtrDUVSiLaProductInfos(0));
  for (int i = 1; i <= products.Size(); ++i) {
    DUVICheckableComponent_var checkable(products[i]);
    if (!checkable) continue;
    std::unique_ptr<DUVSiLaProductInfos> record(checkable->GetProductInfos(1));
    if (!record) continue;
    records->Append(record.get());
    record.release();
  }

  DUVKelTransactionInfos header;
  header._ServerMarker = iServerMarker;
  header._Transaction = "Clash";
  return ExportDocToXML(*records, &header, iPath, ioMessage);
}

HRESULT DUVKelXMLExpImp::WriteDocFromIndex(DUVIndexedProduct** iProducts, int iCount, DUVUnicodeString iPath) {
  if (!iProducts) return E_FAIL;
  BuiltList list(new DUVListPtrDUVSiLaProductInfos(0));
  for (int i = 0; i < iCount; ++i) {
    std::unique_ptr<DUVSiLaProductInfos> record = RecordOf(iProducts[i]);
    if (!record) return E_FAIL;
    list->Append(record.get());
    record.release();
  }
  DUVKelTransactionInfos header;
  DUVUnicodeString message;
  return ExportDocToXML(*list, &header, iPath, message);
}

HRESULT DUVKelXMLExpImp::WriteDocFromIndex(DUVListPtrDUVIndexedProduct** iLists, const int& iCount,
                                           const DUVUnicodeString& iPath) {
  if (!iLists) return E_FAIL;
  const int count = iCount > 0 ? iCount : 0;
  BuiltLists lists(count);
  for (int k = 0; k < count; ++k) {
    // Stored at once, so that the list under construction is released with the others on failure.
    lists.Array()[k] = new DUVListPtrDUVSiLaProductInfos(0);
    if (!iLists[k] || !AppendRecords(*iLists[k], *lists.Array()[k])) return E_FAIL;
  }
  DUVKelTransactionInfos header;
  DUVUnicodeString message;
  return ExportDocToXML(lists.Array(), count, &header, iPath, message);
}
