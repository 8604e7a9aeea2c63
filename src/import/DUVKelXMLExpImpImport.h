// The import of an exchange document as an internal function: DUVKelXMLExpImp's import builds its products here.
#ifndef DUVKelXMLExpImpImport_H
#define DUVKelXMLExpImpImport_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"

class DUVDocument;
class DUVKelDiskParser;

namespace duvkel {

// Adds one product per component of the exchange document loaded in iParser under the root product of iDocument,
// and appends the products and their component identifiers, in step, to the two lists. E_FAIL when iDocument is
// not a document or a component could not be built whole; S_OK when there is nothing to build under.
HRESULT GenerateSessionFromXML(DUVKelDiskParser* iParser, DUVDocument* iDocument,
                               DUVListValDUVBaseUnknown_var& oProducts, DUVListValDUVUnicodeString& oComponentIds);

}  // namespace duvkel

#endif
