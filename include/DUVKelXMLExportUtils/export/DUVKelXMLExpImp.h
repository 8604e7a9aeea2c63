// Entry points of the library: export of sessions to exchange documents, index parsing,
// import into a product document, and clash instances. All operations are static.
//
// Ownership of what comes back is stated on each declaration. Exchange documents that are not
// well-formed raise DUVXMLParseError from the reading operations; nothing else raises.
#ifndef DUVKelXMLExpImp_H
#define DUVKelXMLExpImp_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "DUVKelXMLExportUtils/records/DUVIndexedRecords.h"
#include "DUVKelXMLExportUtils/platform/product/DUVSessionRecords.h"

class DUVDocument;
class DUVKelDiskParser;
class DUVMathVectorf;
class DUVMathPointf;
class DUVISpecObject;
typedef DUVVar<DUVISpecObject> DUVISpecObject_var;

class DUV_API DUVKelXMLExpImp : public DUVBaseUnknown {
public:
  DUVKelXMLExpImp();
  DUVKelXMLExpImp(const DUVKelXMLExpImp& iOther);
  DUVKelXMLExpImp& operator=(const DUVKelXMLExpImp& iOther);
  virtual ~DUVKelXMLExpImp();

  // --- Export -------------------------------------------------------------------------------
  // Writes a flat exchange document of the records (read only; they stay the caller's) to iPath.
  // iHeader may be null. Answers the writer's result, or E_FAIL when a live product has no position.
  static HRESULT ExportDocToXML(const DUVListPtrDUVSiLaProductInfos& iRecords, const DUVKelTransactionInfos* iHeader,
                                const DUVUnicodeString& iPath, DUVUnicodeString& ioMessage);
  // Writes a grouped exchange document: one group per list, named by the list's first record.
  static HRESULT ExportDocToXML(DUVListPtrDUVSiLaProductInfos**& iLists, int iCount,
                                const DUVKelTransactionInfos* iHeader, const DUVUnicodeString& iPath,
                                DUVUnicodeString& ioMessage);
  // Writes the products of a platform document (root products and what they expand to).
  static HRESULT ExportDocToXML(DUVDocument* iDocument, const DUVUnicodeString& iServerMarker,
                                const DUVUnicodeString& iPath, DUVUnicodeString& ioMessage);
  // Writes iCount indexed products (read only) as a flat exchange document. E_FAIL on a null
  // array, a null product or a product with a null _Shapes table; nothing is written then.
  static HRESULT WriteDocFromIndex(DUVIndexedProduct** iProducts, int iCount, DUVUnicodeString iPath);
  // Writes iCount lists of indexed products as a grouped exchange document (first entry of each
  // list: the group head, whose _Alias names the group).
  static HRESULT WriteDocFromIndex(DUVListPtrDUVIndexedProduct** iLists, const int& iCount,
                                   const DUVUnicodeString& iPath);

  // --- Reading and index parsing ----------------------------------------------------------
  // Reads the transaction header of the exchange document at iPath into a new record
  // (the caller deletes it). oInfos is untouched unless the file is an exchange document.
  static HRESULT RetrieveTransactionInfos(const DUVUnicodeString& iPath, DUVKelTransactionInfos*& oInfos);
  // Indexes an exchange document held in memory. Answers a new array (delete[]) of oCount slots,
  // one per child node of the root: a new record for each component, null elsewhere; null when
  // the buffer is not an exchange document (oCount untouched then).
  static DUVIndexedProduct** ParseXMLDocForIndex(char* iBuffer, const int& iLength, int& oCount);
  // Indexes the exchange document at iPath into a new array (as above) and its count.
  static HRESULT ParseXMLDocForIndex(const DUVUnicodeString& iPath, DUVIndexedProduct**& oProducts, int& oCount);
  // Indexes a grouped exchange document: one new list per group (head record, then its
  // components), null for other root children. The array (delete[]), lists (delete) and records
  // pass to the caller.
  static HRESULT ParseXMLDocForIndex(const DUVUnicodeString& iPath, DUVListPtrDUVIndexedProduct**& oLists, int& oCount);
  // As above, from iLength bytes at iBuffer (oLists and oCount untouched unless it is an exchange document).
  static HRESULT ParseXMLDocForIndex(char* iBuffer, const int& iLength, DUVListPtrDUVIndexedProduct**& oLists,
                                     int& oCount);
  // The two forms above on a document a reader has already loaded (LoadSequence), so that a program that looks at
  // a document first indexes it without parsing it again: null (flat form) or E_FAIL (grouped form), and oCount
  // and oLists untouched, unless the reader's root element is "Components". The reader stays the caller's.
  static DUVIndexedProduct** ParseLoadedDocForIndex(DUVKelDiskParser& iReader, int& oCount);
  static HRESULT ParseLoadedDocForIndex(DUVKelDiskParser& iReader, DUVListPtrDUVIndexedProduct**& oLists, int& oCount);

  // --- Import -----------------------------------------------------------------------------
  // Adds one product per component of the exchange document at iPath under the root product of
  // *iDocument. Appends the products and their component identifiers, in step, to the two lists.
  static HRESULT ImportDocFromXML(const DUVUnicodeString& iPath, DUVDocument*& iDocument,
                                  DUVListValDUVBaseUnknown_var& oProducts, DUVListValDUVUnicodeString& oComponentIds);
  // As above, from iLength bytes at iBuffer.
  static HRESULT ImportDocFromXML(const char* iBuffer, const int& iLength, DUVDocument*& iDocument,
                                  DUVListValDUVBaseUnknown_var& oProducts, DUVListValDUVUnicodeString& oComponentIds);

  // --- Clash instances --------------------------------------------------------------------
  // Computes the clashes of iList1 against iList2 (or within iList1 when iList2 is empty);
  // oNodeToPublish receives the clash result document, also when the computation fails (Status
  // "failed" with its "Message"; the answer is negative then). Selected products that could not be
  // checked are listed in it ("Unchecked") and do not fail the computation.
  static HRESULT CreateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                     const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oNodeToPublish,
                                     DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds);
  // As above; oBuffer receives the result document as NUL-terminated text (malloc: the caller frees it),
  // also with a negative answer when the platform produced one (its "failed" result); null otherwise.
  static HRESULT CreateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                     const DUVListValDUVBaseUnknown_var& iList2, char*& oBuffer,
                                     DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds);
  // Product i+1 of iList1 against the list *iListArray[i], for each i below iNbLists; the results
  // merged into one document, as text in oBuffer (malloc: the caller frees it), also with a negative
  // answer when the merged results are there (a "failed" one carries its "Message"); null otherwise.
  static HRESULT CreateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                     DUVListValDUVBaseUnknown_var**& iListArray, const int& iNbLists, char*& oBuffer,
                                     DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds);

private:
  static HRESULT TransformDocToDOM(const DUVListPtrDUVSiLaProductInfos& iList, const DUVKelTransactionInfos*& iHeader,
                                   DOM_Document& oDocument, DUVUnicodeString& ioMessage);
  static HRESULT TransformDocToDOM(DUVListPtrDUVSiLaProductInfos**& iLists, const int& iCount,
                                   const DUVKelTransactionInfos*& iHeader, DOM_Document& oDocument,
                                   DUVUnicodeString& ioMessage);

  static HRESULT GenerateSessionFromXML(DUVKelDiskParser* iParser, DUVDocument*& iDocument,
                                        DUVListValDUVBaseUnknown_var& oProducts,
                                        DUVListValDUVUnicodeString& oComponentIds);

  static HRESULT GenerateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                       const DUVListValDUVBaseUnknown_var& iList2, DOM_Document& oNodeToPublish,
                                       DUVUnicodeString& ioText, const DUVListValDUVUnicodeString& iPDMIds);
  static HRESULT GenerateClashInstance(DUVDocument*& iDocument, const DUVListValDUVBaseUnknown_var& iList1,
                                       DUVListValDUVBaseUnknown_var**& iListArray, const int& iNbLists,
                                       DOM_Document& oNodeToPublish, DUVUnicodeString& ioText,
                                       const DUVListValDUVUnicodeString& iPDMIds);
  static DOM_Document MergeXML(DOM_Document*& iDocuments, const int& iNb);
  static HRESULT _FilterClashesWithProductPDMIds(DUVISpecObject_var& iClashResult,
                                                 const DUVListValDUVUnicodeString& iPDMIds);

  static DOMString GetDOMString(const DUVUnicodeString& iText);
  static DOMString GetDOMString(const int& iValue);
  static DOMString GetDOMString(const double& iValue);
  static DOM_Element GetDOMVector(const DUVUnicodeString& iName, DOM_Document iDocument, const DUVMathVectorf& iVector);
  static DOM_Element GetDOMVector(const DUVUnicodeString& iName, DOM_Document iDocument, const DUVMathPointf& iPoint);
  // New system wide string (SysFreeString) of the text.
  static unsigned short* ConvToBstr(const DUVUnicodeString& iText);
};

#endif
