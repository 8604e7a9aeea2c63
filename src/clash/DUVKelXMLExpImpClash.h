// Clash instances as internal functions: DUVKelXMLExpImp's clash entry points compute their results here.
#ifndef DUVKelXMLExpImpClash_H
#define DUVKelXMLExpImpClash_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

class DUVDocument;

namespace duvkel {

// Computes the clashes of iList1 against iList2 (or within iList1 when iList2 is empty) with a temporary analysis
// of iDocument; oNodeToPublish receives its clash result document, also when the computation fails. ioText and
// iPDMIds are left as they are.
HRESULT GenerateClashInstance(DUVDocument* iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                              const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oNodeToPublish,
                              DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds);
// Product i+1 of iList1 against *iListArray[i] (a null entry: an empty list) for each i below iNbLists; the results
// merged (MergeXML) into oNodeToPublish, which stays as it is when the clash collection cannot be reached. The
// answer is that of the last index. ioText and iPDMIds are left as they are.
HRESULT GenerateClashInstance(DUVDocument* iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                              DUVListValDUVBaseUnknown_var* const* iListArray, int iNbLists,
                              DOM_Document& oNodeToPublish, DUVUnicodeString& ioText,
                              const DUVListValDUVUnicodeString& iPDMIds);

}  // namespace duvkel

#endif
