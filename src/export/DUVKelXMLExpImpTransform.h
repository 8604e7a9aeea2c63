// The writer of the exchange document as internal functions: DUVKelXMLExpImp's export builds its DOM here.
#ifndef DUVKelXMLExpImpTransform_H
#define DUVKelXMLExpImpTransform_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSessionRecords.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

class DUVKelTransactionInfos;

namespace duvkel {

// A new flat exchange document of the records in oDocument: the root "Components" with the header's four
// attributes (empty without a header), then one "Component" per record (null entries skipped). E_FAIL when a live
// product has no position; otherwise the last placement query's code. ioMessage is left as it is.
HRESULT TransformDocToDOM(const DUVListPtrDUVSiLaProductInfos& iList, const DUVKelTransactionInfos* iHeader,
                          DOM_Document& oDocument, DUVUnicodeString& ioMessage);
// A new grouped exchange document: one group "Components" per non-empty list of the iCount at iLists, named by
// its first record, holding the components of the others. E_FAIL as above, and for iCount > 0 without lists.
HRESULT TransformDocToDOM(DUVListPtrDUVSiLaProductInfos* const* iLists, int iCount,
                          const DUVKelTransactionInfos* iHeader, DOM_Document& oDocument, DUVUnicodeString& ioMessage);

}  // namespace duvkel

#endif
