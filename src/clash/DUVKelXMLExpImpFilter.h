// The filtering of a computed clash analysis by PDM identifiers as an internal function.
#ifndef DUVKelXMLExpImpFilter_H
#define DUVKelXMLExpImpFilter_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"

class DUVISpecObject;
typedef DUVVar<DUVISpecObject> DUVISpecObject_var;

namespace duvkel {

// Removes from the result of a computed analysis the clashes of the products whose PDM identifier is listed and
// marks the others with the process mode "DAREVAD5"; the analysis then keeps the remaining ones. S_OK with nothing
// listed; otherwise the answer of the listing of the clashes, or of their reimport when some were removed.
HRESULT FilterClashesWithProductPDMIds(DUVISpecObject_var& iClashResult, const DUVListValDUVUnicodeString& iPDMIds);

}  // namespace duvkel

#endif
