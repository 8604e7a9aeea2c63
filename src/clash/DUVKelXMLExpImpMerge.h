// The merger of clash result documents as an internal function: the list form of clash instances merges here.
#ifndef DUVKelXMLExpImpMerge_H
#define DUVKelXMLExpImpMerge_H

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

namespace duvkel {

// The first iNb documents at iDocuments (null ones skipped) merged, in order, by the platform's merger into one
// new clash result document; null when none is merged (no documents, iNb <= 0 or only null ones). The documents
// given are not changed.
DOM_Document MergeXML(const DOM_Document* iDocuments, int iNb);

}  // namespace duvkel

#endif
