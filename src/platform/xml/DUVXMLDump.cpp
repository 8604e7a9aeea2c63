// The XML dump service.
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLDump.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

HRESULT DUVSiLaXMLServices::DumpDocument(const DOM_Node& iNode, const DUVUnicodeString& iPath,
                                         const DUVUnicodeString& iReserved1, const DUVUnicodeString& iReserved2,
                                         const DUVUnicodeString& iRootName, int iFlag1, int iFlag2) {
  if (DUV_FAULT_POINT("DUVSiLaXMLServices::DumpDocument")) return E_FAIL;
  if (!iReserved1.IsNull() || !iReserved2.IsNull() || iFlag1 != 0 || iFlag2 != 0) return E_INVALIDARG;
  if (iPath.IsNull()) return E_FAIL;
  // Only a whole document whose root is the expected element is written: a document left without
  // root by a failed build never replaces a good file.
  DOM_Document doc(iNode);
  DOM_Element root = doc.getDocumentElement();
  if (root.isNull() || !root.getTagName().equals(iRootName.ConvertToChar())) return E_FAIL;
  return DUVXMLParser::WriteXMLFile(doc, iPath.ConvertToChar());
}
