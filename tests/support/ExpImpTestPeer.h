// Shared by the test programs: the internal operations behind DUVKelXMLExpImp's entry points (the transform of
// records into the exchange document, clash generation, merging and filtering), called as the entry points call
// them, each checked to leave its text argument as it was.
#ifndef DUVKEL_EXPIMP_TEST_PEER_H
#define DUVKEL_EXPIMP_TEST_PEER_H

#include "clash/DUVKelXMLExpImpClash.h"
#include "clash/DUVKelXMLExpImpFilter.h"
#include "clash/DUVKelXMLExpImpMerge.h"
#include "export/DUVKelXMLExpImpTransform.h"

#include <gtest/gtest.h>

struct DUVKelXMLExpImpTestPeer {
  // The transforms answer -1 when they changed the message.
  static HRESULT Transform(const DUVListPtrDUVSiLaProductInfos& iList, const DUVKelTransactionInfos* iHeader,
                           DOM_Document& oDocument) {
    DUVUnicodeString message("unchanged");
    HRESULT hr = duvkel::TransformDocToDOM(iList, iHeader, oDocument, message);
    if (message != "unchanged") return -1;
    return hr;
  }
  static HRESULT Transform(DUVListPtrDUVSiLaProductInfos** iLists, int iCount, const DUVKelTransactionInfos* iHeader,
                           DOM_Document& oDocument) {
    DUVUnicodeString message("unchanged");
    HRESULT hr = duvkel::TransformDocToDOM(iLists, iCount, iHeader, oDocument, message);
    if (message != "unchanged") return -1;
    return hr;
  }
  // The list form of clash generation, without PDM identifiers.
  static HRESULT Generate(DUVDocument* iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                          DUVListValDUVBaseUnknown_var** iArray, int iNbLists, DOM_Document& oDocument) {
    DUVUnicodeString text("untouched");
    DUVListValDUVUnicodeString ids;
    HRESULT hr = duvkel::GenerateClashInstance(iDocument, iList1, iArray, iNbLists, oDocument, text, ids);
    EXPECT_EQ("untouched", text.ToStdString());
    return hr;
  }
  static DOM_Document MergeXML(DOM_Document* iDocuments, int iNb) { return duvkel::MergeXML(iDocuments, iNb); }
  static HRESULT Filter(DUVISpecObject_var& iClashResult, const DUVListValDUVUnicodeString& iPDMIds) {
    return duvkel::FilterClashesWithProductPDMIds(iClashResult, iPDMIds);
  }
};

#endif
