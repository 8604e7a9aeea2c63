// Reader of exchange documents (and of clash result and error documents).
//
// Build it on a file path or on a memory buffer (both stay the caller's and must outlive
// LoadSequence), call LoadSequence once, then ask the accessors any number of times. Indexes of
// components are 0-based positions among all child nodes of the root (whitespace included);
// test each with IsValideNode before reading it. Every accessor answers an empty default
// (0, empty text, null list) before a successful load or for an index out of range.
//
// Malformed XML raises DUVXMLParseError from LoadSequence; nothing else here raises.
#ifndef DUVKelDiskParser_H
#define DUVKelDiskParser_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <vector>

class DUV_API DUVKelDiskParser {
public:
  // Reader of the file at iFilePath (UTF-8 path, not copied).
  DUVKelDiskParser(char* iFilePath);
  // Reader of iLength bytes at iBuffer (not copied).
  DUVKelDiskParser(char* iBuffer, const int& iLength);
  // Copies nothing: the new reader has no source and no document.
  DUVKelDiskParser(DUVKelDiskParser& iOriginal);
  // Changes nothing on either reader.
  DUVKelDiskParser& operator=(DUVKelDiskParser& iOriginal);
  virtual ~DUVKelDiskParser();

  // Parses the source and keeps its root. oName receives "Components", "ClashElement", "Errors" or
  // "Unknown". E_FAIL for an unreadable file (oName and the loaded document untouched); the input
  // source's failure code for a bad buffer.
  HRESULT LoadSequence(DUVUnicodeString& oName);
  // Parses the source into oDocument (the reader's own document is not changed); oName receives
  // the root's tag. S_OK when the document has a root element.
  HRESULT LoadSequence(DOM_Document& oDocument, DUVUnicodeString& oName);
  // Tag of the loaded document's root element, whatever it is ("" before a successful LoadSequence(oName)).
  DUVUnicodeString GetRootName();

  // Transaction header: the root's attributes (empty when unloaded or absent).
  DUVUnicodeString GetServerMarker();
  DUVUnicodeString GetServerHost();
  DUVUnicodeString GetTransaction();
  DUVUnicodeString GetPRCName();

  // Number of child nodes of the root (all kinds).
  int GetNbProd();
  // The root's child nodes (keeps the document alive); null list when unloaded.
  DOM_NodeList GetChildrenOfRootElement();
  // 1 when the root child at iIndex is an element tagged iName.
  int IsValideNode(const int& iIndex, const DUVUnicodeString& iName);
  // 1 when the list's node at iIndex is an element tagged iName.
  int IsValideNode(const DOM_NodeList& iList, const int& iIndex, const DUVUnicodeString& iName);
  // Number of child nodes of the root child at iIndex.
  int GetNbSubProds(const int& iIndex);
  // Child nodes of the list's node at iIndex (keeps the document alive).
  DOM_NodeList GetChild(const DOM_NodeList& iList, const int& iIndex);
  // "ComponentType" of the component.
  DUVUnicodeString GetPrdType(const int& iIndex);
  // "Alias" of the component.
  DUVUnicodeString GetPrdName(const int& iIndex);
  // "Alias" of the component, exactly as GetPrdName.
  DUVUnicodeString GetPrdId(const int& iIndex);
  // Attribute iName of the root child at iIndex.
  DUVUnicodeString GetCompoAttr(const int& iIndex, const DUVUnicodeString& iName);
  // Attribute iName of the list's node at iIndex.
  DUVUnicodeString GetCompoAttr(const DOM_NodeList& iList, const int& iIndex, const DUVUnicodeString& iName);
  // "AttrValue" of the component's first attribute entry named iName.
  DUVUnicodeString GetAttrValue(const int& iIndex, const DUVUnicodeString& iName);
  // Number of attribute entries whose "AttrType" is not "Feature".
  int GetNbRealAttr(const int& iIndex);
  // Name, type and value of the real attribute numbered iNumber (from 1); empty texts otherwise.
  void GetSetOfRealAttr(const int& iIndex, const int& iNumber, DUVUnicodeString& oName, DUVUnicodeString& oType,
                        DUVUnicodeString& oValue);

  // Number of "ComponentShape" elements of the component, across its "ComponentShapes" blocks.
  int GetNbShapes(const int& iIndex);
  int GetNbShapes(const DOM_NodeList& iList, const int& iIndex);
  // 1 when the component has at least one shape (iShape and iName do not change the answer).
  int IsValideNode(const int& iIndex, const int& iShape, const DUVUnicodeString& iName);
  int IsValideNode(const DOM_NodeList& iList, const int& iIndex, const int& iShape, const DUVUnicodeString& iName);
  // Attribute iAttr of the shape at the 0-based shape index iShape; empty when absent.
  DUVUnicodeString GetShapeAttrValue(const int& iIndex, const int& iShape, const DUVUnicodeString& iAttr);
  DUVUnicodeString GetShapeAttrValue(const DOM_NodeList& iList, const int& iIndex, const int& iShape,
                                     const DUVUnicodeString& iAttr);
  // The attributes iNames[0..iNbNames) of every shape of the list's component at iIndex, read in one walk:
  // oValues receives GetShapeAttrValue(iList, iIndex, shape, iNames[n]) at shape * iNbNames + n, for every shape.
  void GetShapesAttrValues(const DOM_NodeList& iList, const int& iIndex, const DUVUnicodeString* iNames, int iNbNames,
                           std::vector<DUVUnicodeString>& oValues);
  // oPosition receives a new double[12] (the caller delete[]s it) filled from "ShapePosition";
  // null when unloaded. Slots the document does not give are 0.0.
  void GetPosition(const int& iIndex, double*& oPosition);
  // As above on the list's node; always a new array.
  void GetPosition(const DOM_NodeList& iList, const int& iIndex, double*& oPosition);

  // "Name" and "NbInterf" of the first "ClashResult" under the root; "" and 0 when absent.
  void GetClashGeneralInfos(DUVUnicodeString& oName, int& oNbInterferences);
  // "NbUnchecked" of the first "ClashResult" under the root: how many selected products the computation did not
  // check; 0 when absent. Each "Unchecked" entry is read with the list forms: GetChild(GetChildrenOfRootElement(),
  // i) for the "ClashResult" at i, then IsValideNode(list, k, "Unchecked") and GetCompoAttr(list, k, "Alias"),
  // "PDMId" or "Reason" (likewise the "Interference" entries).
  void GetClashUncheckedCount(int& oNbUnchecked);
  // "Message" and "ErrorId" of the first "Error" under the root; "" and -1 when absent.
  void GetErrorId(DUVUnicodeString& oMessage, int& oErrorId);

private:
  DUVUnicodeString GetDOMName(const DOM_Element& iElement);
  DUVUnicodeString GetDOMName(const DOM_Node& iNode);
  DUVUnicodeString GetDOMName(const DOMString& iText);
  double TransDouble(const DOM_Element& iElement, const DOMString& iName);
  // The count in attribute iAttribute of the first "ClashResult" under the root, truncated; 0 when absent.
  int ClashResultCount(const DOMString& iAttribute);

  char* _FilePath;
  char* _Buffer;
  int _BufferLength;
  DOM_Element _Root;
};

#endif
