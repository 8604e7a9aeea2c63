// The XML dump service of the platform.
#ifndef DUVXMLDump_H
#define DUVXMLDump_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

// The XML dump service: writes a DOM document to a file. Reference counted: make it with new (count 1)
// and release it with Release().
class DUV_API DUVSiLaXMLServices : public DUVSelfQuery<DUVSiLaXMLServices, DUVBaseUnknown> {
public:
  DUV_DECLARE_INTERFACE(DUVSiLaXMLServices)
  // A new service with a count of 1 (the caller releases it).
  DUVSiLaXMLServices() = default;

  // Writes the document iNode, whose root element must be tagged iRootName, to iPath as UTF-8 with a
  // declaration and indentation. The file is replaced only once complete: on failure (negative result)
  // an existing file is left as it was and no partial file remains. iReserved1, iReserved2 must be
  // empty and iFlag1, iFlag2 zero (E_INVALIDARG otherwise).
  HRESULT DumpDocument(const DOM_Node& iNode, const DUVUnicodeString& iPath, const DUVUnicodeString& iReserved1,
                       const DUVUnicodeString& iReserved2, const DUVUnicodeString& iRootName, int iFlag1, int iFlag2);

protected:
  ~DUVSiLaXMLServices() override = default;
};

#endif
