// Filtering of a computed clash analysis by PDM identifiers: the clashes of listed products are removed, the others
// are marked with the process mode "DAREVAD5", and the analysis keeps only the remaining ones. The products the
// computation could not check stay listed in the result, listed products included: that a product went unchecked is
// not one of its clashes, and taking it out would hide that its clashes were never looked for.
#include "clash/DUVKelXMLExpImpFilter.h"

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include <memory>

namespace {

// The clash records listed by the platform for this operation; whatever is still listed when the operation ends,
// also through an error raised by the platform, is freed.
struct ClashRecords {
  DUVListPtrResClash list;

  ClashRecords() = default;
  ClashRecords(const ClashRecords&) = delete;
  ClashRecords& operator=(const ClashRecords&) = delete;
  ~ClashRecords() {
    for (int p = list.Size(); p >= 1; --p) delete list[p];
  }

  // Cleans the record at p through the platform, frees it when the platform did not, and unlists it.
  void Discard(int p) {
    if (list[p]) {
      DUVSiLaGeneralServices::CleanResClash(list[p]);
      delete list[p];
      list[p] = nullptr;
    }
    list.RemovePosition(p);
  }
};

void AddProcessMode(ResClash& ioRecord, const char* iName) {
  std::unique_ptr<ATTresClash> attribute(new ATTresClash());
  attribute->AttrName = iName;
  attribute->AttrType = "String";
  attribute->AttrValue = "DAREVAD5";
  ioRecord.Attributes.Append(attribute.get());
  attribute.release();
}

// Hands the remaining clashes back to the analysis through the clash factory of its document. The result stays
// iResult when the analysis has no document; otherwise it is the factory query's, then the reimport's.
HRESULT Reimport(DUVISpecObject_var& iClashResult, const DUVListPtrResClash& iClashes, HRESULT iResult) {
  DUVILinkableObject_var linkable(iClashResult);
  if (!linkable) return iResult;
  DUVDocument* document = linkable->DocumentOf();
  if (!document) return iResult;
  void* factoryItf = nullptr;
  HRESULT hr = document->QueryInterface(IID_DUVIPrivateClashFactory, &factoryItf);
  if (FAILED(hr)) return hr;
  DUVVar<DUVIPrivateClashFactory> factory =
      DUVVar<DUVIPrivateClashFactory>::Adopt(static_cast<DUVIPrivateClashFactory*>(factoryItf));
  void* resultItf = nullptr;
  if (FAILED(iClashResult->QueryInterface(IID_DUVIClashResult, &resultItf))) return hr;
  DUVIClashResult_var result = DUVIClashResult_var::Adopt(static_cast<DUVIClashResult*>(resultItf));
  DUVIClashResult* resultPtr = result.Get();
  hr = factory->ReimportClashes(iClashes, resultPtr);
  DUVTrace("Reimport clashes finished");
  return hr;
}

HRESULT Filter(DUVISpecObject_var& iClashResult, const DUVListValDUVUnicodeString& iPDMIds) {
  DUVTrace("Nb of Instances to Filter:%d\n", iPDMIds.Size());
  ClashRecords records;
  HRESULT hr = DUVSiLaGeneralServices::GetInterferenceFromFeature(iClashResult, records.list);
  if (FAILED(hr)) {
    DUVTrace("ERROR: GetInterferenceFromFeature FAILED");
    return hr;
  }
  DUVTrace("About to filter clashes");
  const int nBefore = records.list.Size();
  DUVTrace("Nb of Clashes before filtering:%d\n", nBefore);
  // From the last record to the first, so that a removal does not shift the positions still to be visited.
  for (int p = nBefore; p >= 1; --p) {
    ResClash* record = records.list[p];
    if (!record) continue;
    const DUVUnicodeString first = record->IdentPDM1, second = record->IdentPDM2;
    DUVTrace("IdentPDM1:(%s)\n", first.ConvertToChar());
    DUVTrace("IdentPDM2:(%s)\n", second.ConvertToChar());
    if (iPDMIds.Locate(second) || iPDMIds.Locate(first)) {
      DUVTrace("Removing Clash...");
      records.Discard(p);
    } else {
      AddProcessMode(*record, "ProcessMode1");
      AddProcessMode(*record, "ProcessMode2");
    }
  }
  const int nAfter = records.list.Size();
  DUVTrace("Nb of Clashes after filtering:%d\n", nAfter);
  if (nAfter != nBefore) {
    DUVTrace("Some Clashes have been filtered");
    DUVTrace("About to Reimport clashes");
    hr = Reimport(iClashResult, records.list, hr);
  }
  DUVTrace("Nb of Clashes after filtering:%d\n", records.list.Size());
  for (int p = records.list.Size(); p >= 1; --p) records.Discard(p);
  return hr;
}

}  // namespace

HRESULT duvkel::FilterClashesWithProductPDMIds(DUVISpecObject_var& iClashResult,
                                               const DUVListValDUVUnicodeString& iPDMIds) {
  DUVTrace("->DUVKelXMLExpImp::_FilterClashesWithProductPDMIds()");
  HRESULT hr = S_OK;
  if (iPDMIds.Size() == 0) DUVTrace("Nothing to filter...");
  else hr = Filter(iClashResult, iPDMIds);
  DUVTrace("<-DUVKelXMLExpImp::_FilterClashesWithProductPDMIds");
  return hr;
}

HRESULT DUVKelXMLExpImp::_FilterClashesWithProductPDMIds(DUVISpecObject_var& iClashResult,
                                                         const DUVListValDUVUnicodeString& iPDMIds) {
  return duvkel::FilterClashesWithProductPDMIds(iClashResult, iPDMIds);
}
