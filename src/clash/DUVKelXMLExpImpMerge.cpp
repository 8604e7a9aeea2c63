// Merging of the per-pair clash result documents of the list form into one clash result document.
#include "clash/DUVKelXMLExpImpMerge.h"

#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"

DOM_Document duvkel::MergeXML(const DOM_Document* iDocuments, int iNb) {
  DUVClashParsing merger(nullptr);
  DOM_Document merged;
  DUVUnicodeString message;
  for (int i = 0; iDocuments && i < iNb; ++i) {
    DOM_Document next = iDocuments[i];
    if (!next.isNull()) merger.MergeDocuments(merged, next, message);
  }
  return merged;
}

DOM_Document DUVKelXMLExpImp::MergeXML(DOM_Document*& iDocuments, const int& iNb) {
  return duvkel::MergeXML(iDocuments, iNb);
}
