// Reader of exchange documents: loading, header, component, shape, position and clash result accessors.
//
// The reader keeps nothing but the root element of the loaded document; every accessor walks the
// tree again. Walks below a root child go from sibling to sibling (never through a child list),
// so that the indexed child list of the root stays the only list in use while callers run through
// all its positions.
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"

#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVClashResultVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>

namespace {

// DOM form of a platform name (UTF-8 in, UTF-16 out).
DOMString ToDOM(const DUVUnicodeString& iName) { return DOMString(iName.ConvertToChar()); }

// DOM forms of the names the reader looks for, converted once: the accessors run once per component
// and per shape, and converting the same few names again on every call would cost more than the walk.
struct DOMNames {
  DOMNames()
      : attributes(ToDOM(strCOMPO_ATTRIBUTES)),
        attribute(ToDOM(strCOMPO_ATTRIBUTE)),
        attrName(ToDOM(strATTRIBUTE_NAME)),
        attrType(ToDOM(strATTRIBUTE_TYPE)),
        attrValue(ToDOM(strATTRIBUTE_VALUE)),
        position(ToDOM(strCOMPO_POSITION)),
        vectors{ToDOM(strPOSITION_Rx), ToDOM(strPOSITION_Ry), ToDOM(strPOSITION_Rz), ToDOM(strPOSITION_T)},
        coords{ToDOM(strPOS_COORD_Ux), ToDOM(strPOS_COORD_Uy), ToDOM(strPOS_COORD_Uz)},
        shapes(ToDOM(strCOMPO_SHAPES)),
        shape(ToDOM(strCOMPO_SHAPE)),
        feature("Feature"),
        clashResult(strCLASH_RESULT),
        error(ToDOM(strERROR)),
        name(strCLASH_NAME),
        nbInterf(strCLASH_NB_INTERF),
        nbUnchecked(strCLASH_NB_UNCHECKED),
        message(ToDOM(strERROR_MSG)),
        errorId(ToDOM(strERROR_ID)) {
    const DUVUnicodeString* asked[] = {&strCOMPONENTS,  &strCOMPONENT,    &strCOMPO_ALIAS,   &strCOMPO_ID,
                                       &strCOMPO_TYPE,  &strCOMPO_SHAPE,  &strSHAPE_ID,      &strSHAPE_TYPE,
                                       &strSHAPE_NAME,  &strSHAPE_ONDISK, &strSERVER_MARKER, &strSERVER_HOST,
                                       &strTRANSACTION, &strPRC_NAME};
    for (std::size_t i = 0; i < kAsked; ++i) askedNames[i] = {asked[i]->ToStdString(), ToDOM(*asked[i])};
  }

  // The DOM form of a name a caller gives: one converted above when the text is one of the
  // vocabulary's, otherwise converted into iScratch.
  const DOMString& Of(const DUVUnicodeString& iName, DOMString& iScratch) const {
    const std::string& text = iName.ToStdString();
    for (const Asked& a : askedNames)
      if (a.text == text) return a.dom;
    iScratch = ToDOM(iName);
    return iScratch;
  }

  DOMString attributes, attribute, attrName, attrType, attrValue, position, vectors[4], coords[3], shapes, shape,
      feature, clashResult, error, name, nbInterf, nbUnchecked, message, errorId;

private:
  struct Asked {
    std::string text;
    DOMString dom;
  };
  static constexpr std::size_t kAsked = 14;
  Asked askedNames[kAsked];
};

const DOMNames& Names() {
  static const DOMNames names;
  return names;
}

// True when the node is an element whose tag is exactly iTag.
bool IsElementTagged(const DOM_Node& iNode, const DOMString& iTag) {
  return iNode.getNodeType() == DOM_Node::ELEMENT_NODE && iNode.nodeNameEquals(iTag);
}

// The node at iIndex of the list; a null node for a negative index or one past the end.
DOM_Node NodeAt(const DOM_NodeList& iList, int iIndex) {
  if (iIndex < 0 || static_cast<unsigned int>(iIndex) >= iList.getLength()) return DOM_Node();
  return iList.item(static_cast<unsigned int>(iIndex));
}

// Value of the named attribute of a node; empty when the node has no such attribute.
DUVUnicodeString AttributeOf(const DOM_Node& iNode, const DOMString& iName) {
  return DUVUnicodeString(DOM_Element(iNode).getAttributeUTF8(iName));
}

// Calls iVisit(grandchild) for every element tagged iInner inside every child element of iNode tagged
// iOuter, in document order, until iVisit answers true. Answers true when the walk was stopped.
template <class Visit>
bool ForEachNested(const DOM_Node& iNode, const DOMString& iOuter, const DOMString& iInner, Visit&& iVisit) {
  for (DOM_Node block = iNode.getFirstChild(); !block.isNull(); block = block.getNextSibling()) {
    if (!IsElementTagged(block, iOuter)) continue;
    for (DOM_Node item = block.getFirstChild(); !item.isNull(); item = item.getNextSibling())
      if (IsElementTagged(item, iInner) && iVisit(item)) return true;
  }
  return false;
}

// Shapes of a component: the "ComponentShape" elements of its "ComponentShapes" blocks.
template <class Visit>
bool ForEachShape(const DOM_Node& iComponent, Visit&& iVisit) {
  return ForEachNested(iComponent, Names().shapes, Names().shape, iVisit);
}

// Attribute entries of a component: the "ComponentAttribute" elements of its "ComponentAttributes" blocks.
template <class Visit>
bool ForEachAttributeEntry(const DOM_Node& iComponent, Visit&& iVisit) {
  return ForEachNested(iComponent, Names().attributes, Names().attribute, iVisit);
}

// The first child element of iNode tagged iTag; null when there is none.
DOM_Node FirstChildElement(const DOM_Node& iNode, const DOMString& iTag) {
  for (DOM_Node child = iNode.getFirstChild(); !child.isNull(); child = child.getNextSibling())
    if (IsElementTagged(child, iTag)) return child;
  return DOM_Node();
}

// A count read as a double, cut toward zero; NaN gives 0 and values past the int range are held at its ends.
int TruncateToInt(double iValue) {
  if (std::isnan(iValue)) return 0;
  if (iValue >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (iValue <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(iValue);
}

// Parses the reader's source into oDocument. iTestFile asks for the readability test of a path first.
// Malformed XML raises DUVXMLParseError from the DOM parser; everything made here is released on the way.
HRESULT ParseSource(const char* iPath, const char* iBuffer, int iLength, bool iTestFile, DOM_Document& oDocument) {
  DUVXMLParser::Initialize();
  DUVDOMParser parser;
  parser.setDoValidation(false);
  if (iPath) {
    if (iTestFile && DUVFileAccess(iPath, 4) != 0) return E_FAIL;
    parser.parse(iPath);
  } else {
    const DUVUnicodeString identifier("VEZAzazoKTO");
    DUVInputSource* raw = nullptr;
    const HRESULT rc = DUVXMLParser::CreateMemBufInputSource(iBuffer, iLength, identifier, 0, raw);
    if (FAILED(rc)) return rc;
    std::unique_ptr<DUVInputSource> source(raw);
    if (source) parser.parse(*source);
  }
  oDocument = parser.getDocument();
  return S_OK;
}

}  // namespace

// --- construction -------------------------------------------------------------------------------

DUVKelDiskParser::DUVKelDiskParser(char* iFilePath)
    : _FilePath(iFilePath), _Buffer(nullptr), _BufferLength(0), _Root() {}

DUVKelDiskParser::DUVKelDiskParser(char* iBuffer, const int& iLength)
    : _FilePath(nullptr), _Buffer(iBuffer), _BufferLength(iLength), _Root() {}

DUVKelDiskParser::DUVKelDiskParser(DUVKelDiskParser&)
    : _FilePath(nullptr), _Buffer(nullptr), _BufferLength(0), _Root() {}

DUVKelDiskParser& DUVKelDiskParser::operator=(DUVKelDiskParser&) { return *this; }

DUVKelDiskParser::~DUVKelDiskParser() {
  _FilePath = nullptr;
  _Buffer = nullptr;
  _BufferLength = 0;
  _Root = nullptr;
}

// --- loading ------------------------------------------------------------------------------------

HRESULT DUVKelDiskParser::LoadSequence(DUVUnicodeString& oName) {
  DOM_Document document;
  const HRESULT rc = ParseSource(_FilePath, _Buffer, _BufferLength, true, document);
  if (FAILED(rc)) return rc;

  _Root = document.getDocumentElement();
  if (_Root.isNull()) {
    oName = "Unknown";
    return E_FAIL;
  }
  const DUVUnicodeString tag = GetDOMName(_Root);
  if (tag == strCOMPONENTS || tag == strCLASH_ELEMENT || tag == strERRORS) oName = tag;
  else oName = "Unknown";
  return S_OK;
}

HRESULT DUVKelDiskParser::LoadSequence(DOM_Document& oDocument, DUVUnicodeString& oName) {
  DOM_Document document;
  const HRESULT rc = ParseSource(_FilePath, _Buffer, _BufferLength, false, document);
  if (FAILED(rc)) return rc;

  oDocument = document;
  const DOM_Element root = document.getDocumentElement();
  // A document without a root element has no name to give: the out-name is emptied.
  oName = root.isNull() ? DUVUnicodeString() : GetDOMName(static_cast<const DOM_Node&>(root));
  return root.isNull() ? E_FAIL : S_OK;
}

DUVUnicodeString DUVKelDiskParser::GetRootName() { return _Root.isNull() ? DUVUnicodeString() : GetDOMName(_Root); }

// --- names and header ---------------------------------------------------------------------------

DUVUnicodeString DUVKelDiskParser::GetDOMName(const DOM_Element& iElement) { return GetDOMName(iElement.getTagName()); }

DUVUnicodeString DUVKelDiskParser::GetDOMName(const DOM_Node& iNode) { return GetDOMName(iNode.getNodeName()); }

DUVUnicodeString DUVKelDiskParser::GetDOMName(const DOMString& iText) { return DUVUnicodeString(iText.toUTF8()); }

DUVUnicodeString DUVKelDiskParser::GetServerMarker() {
  if (_Root.isNull()) return DUVUnicodeString();
  DOMString scratch;
  return (AttributeOf(_Root, Names().Of(strSERVER_MARKER, scratch)));
}

DUVUnicodeString DUVKelDiskParser::GetServerHost() {
  if (_Root.isNull()) return DUVUnicodeString();
  DOMString scratch;
  return (AttributeOf(_Root, Names().Of(strSERVER_HOST, scratch)));
}

DUVUnicodeString DUVKelDiskParser::GetTransaction() {
  if (_Root.isNull()) return DUVUnicodeString();
  DOMString scratch;
  return (AttributeOf(_Root, Names().Of(strTRANSACTION, scratch)));
}

DUVUnicodeString DUVKelDiskParser::GetPRCName() {
  if (_Root.isNull()) return DUVUnicodeString();
  DOMString scratch;
  return (AttributeOf(_Root, Names().Of(strPRC_NAME, scratch)));
}

// --- components ---------------------------------------------------------------------------------

int DUVKelDiskParser::GetNbProd() {
  if (_Root.isNull()) return 0;
  return static_cast<int>(_Root.getChildNodes().getLength());
}

DOM_NodeList DUVKelDiskParser::GetChildrenOfRootElement() { return _Root.getChildNodes(); }

int DUVKelDiskParser::IsValideNode(const int& iIndex, const DUVUnicodeString& iName) {
  if (_Root.isNull()) return 0;
  return IsValideNode(_Root.getChildNodes(), iIndex, iName);
}

int DUVKelDiskParser::IsValideNode(const DOM_NodeList& iList, const int& iIndex, const DUVUnicodeString& iName) {
  DOMString scratch;
  return IsElementTagged(NodeAt(iList, iIndex), Names().Of(iName, scratch)) ? 1 : 0;
}

int DUVKelDiskParser::GetNbSubProds(const int& iIndex) {
  if (_Root.isNull()) return 0;
  // Counted from sibling to sibling: the group's own child list is built only when someone reads it.
  int count = 0;
  const DOM_Node node = NodeAt(_Root.getChildNodes(), iIndex);
  for (DOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling()) ++count;
  return count;
}

DOM_NodeList DUVKelDiskParser::GetChild(const DOM_NodeList& iList, const int& iIndex) {
  return NodeAt(iList, iIndex).getChildNodes();
}

DUVUnicodeString DUVKelDiskParser::GetPrdType(const int& iIndex) { return GetCompoAttr(iIndex, strCOMPO_TYPE); }

DUVUnicodeString DUVKelDiskParser::GetPrdName(const int& iIndex) { return GetCompoAttr(iIndex, strCOMPO_ALIAS); }

DUVUnicodeString DUVKelDiskParser::GetPrdId(const int& iIndex) { return GetCompoAttr(iIndex, strCOMPO_ALIAS); }

DUVUnicodeString DUVKelDiskParser::GetCompoAttr(const int& iIndex, const DUVUnicodeString& iName) {
  if (_Root.isNull()) return DUVUnicodeString();
  return GetCompoAttr(_Root.getChildNodes(), iIndex, iName);
}

DUVUnicodeString DUVKelDiskParser::GetCompoAttr(const DOM_NodeList& iList, const int& iIndex,
                                                const DUVUnicodeString& iName) {
  const DOM_Node node = NodeAt(iList, iIndex);
  if (node.isNull()) return DUVUnicodeString();
  DOMString scratch;
  return (AttributeOf(node, Names().Of(iName, scratch)));
}

DUVUnicodeString DUVKelDiskParser::GetAttrValue(const int& iIndex, const DUVUnicodeString& iName) {
  DUVUnicodeString answer;
  if (_Root.isNull()) return answer;
  const DOM_Node component = NodeAt(_Root.getChildNodes(), iIndex);
  if (component.isNull()) return answer;
  const DOMString wanted = ToDOM(iName);
  const DOMString& nameAttr = Names().attrName;
  const DOMString& valueAttr = Names().attrValue;
  // An entry without "Name" reads as an empty name, so it matches only an empty name.
  ForEachAttributeEntry(component, [&](const DOM_Node& entry) {
    const DOM_NamedNodeMap attributes = entry.getAttributes();
    const DOMString name = attributes.getNamedItem(nameAttr).getNodeValue();
    if (!(name.isNull() ? DOMString("") : name).equals(wanted)) return false;
    answer = DUVUnicodeString(attributes.getNamedItem(valueAttr).getNodeValueUTF8());
    return true;
  });
  return answer;
}

namespace {
// True when an entry is a real attribute: its "AttrType" (empty when absent) is not "Feature".
bool IsRealEntry(const DOM_NamedNodeMap& iAttributes, const DOMString& iTypeAttr, const DOMString& iFeature) {
  return !iAttributes.getNamedItem(iTypeAttr).getNodeValue().equals(iFeature);
}
}  // namespace

int DUVKelDiskParser::GetNbRealAttr(const int& iIndex) {
  if (_Root.isNull()) return 0;
  const DOM_Node component = NodeAt(_Root.getChildNodes(), iIndex);
  if (component.isNull()) return 0;
  const DOMString& typeAttr = Names().attrType;
  const DOMString& feature = Names().feature;
  int count = 0;
  ForEachAttributeEntry(component, [&](const DOM_Node& entry) {
    if (IsRealEntry(entry.getAttributes(), typeAttr, feature)) ++count;
    return false;
  });
  return count;
}

void DUVKelDiskParser::GetSetOfRealAttr(const int& iIndex, const int& iNumber, DUVUnicodeString& oName,
                                        DUVUnicodeString& oType, DUVUnicodeString& oValue) {
  oName = DUVUnicodeString();
  oType = DUVUnicodeString();
  oValue = DUVUnicodeString();
  if (_Root.isNull() || iNumber < 1) return;
  const DOM_Node component = NodeAt(_Root.getChildNodes(), iIndex);
  if (component.isNull()) return;
  const DOMString& nameAttr = Names().attrName;
  const DOMString& typeAttr = Names().attrType;
  const DOMString& valueAttr = Names().attrValue;
  const DOMString& feature = Names().feature;
  int counter = 0;
  ForEachAttributeEntry(component, [&](const DOM_Node& entry) {
    const DOM_NamedNodeMap attributes = entry.getAttributes();
    if (!IsRealEntry(attributes, typeAttr, feature) || ++counter != iNumber) return false;
    oName = DUVUnicodeString(attributes.getNamedItem(nameAttr).getNodeValueUTF8());
    oType = DUVUnicodeString(attributes.getNamedItem(typeAttr).getNodeValueUTF8());
    oValue = DUVUnicodeString(attributes.getNamedItem(valueAttr).getNodeValueUTF8());
    return true;
  });
}

// --- shapes and positions -----------------------------------------------------------------------

int DUVKelDiskParser::GetNbShapes(const int& iIndex) {
  if (_Root.isNull()) return 0;
  return GetNbShapes(_Root.getChildNodes(), iIndex);
}

int DUVKelDiskParser::GetNbShapes(const DOM_NodeList& iList, const int& iIndex) {
  const DOM_Node component = NodeAt(iList, iIndex);
  if (component.isNull()) return 0;
  int count = 0;
  ForEachShape(component, [&](const DOM_Node&) {
    ++count;
    return false;
  });
  return count;
}

int DUVKelDiskParser::IsValideNode(const int& iIndex, const int& iShape, const DUVUnicodeString& iName) {
  if (_Root.isNull()) return 0;
  return IsValideNode(_Root.getChildNodes(), iIndex, iShape, iName);
}

int DUVKelDiskParser::IsValideNode(const DOM_NodeList& iList, const int& iIndex, const int&, const DUVUnicodeString&) {
  const DOM_Node component = NodeAt(iList, iIndex);
  if (component.isNull()) return 0;
  return ForEachShape(component, [](const DOM_Node&) { return true; }) ? 1 : 0;
}

DUVUnicodeString DUVKelDiskParser::GetShapeAttrValue(const int& iIndex, const int& iShape,
                                                     const DUVUnicodeString& iAttr) {
  if (_Root.isNull()) return DUVUnicodeString();
  return GetShapeAttrValue(_Root.getChildNodes(), iIndex, iShape, iAttr);
}

DUVUnicodeString DUVKelDiskParser::GetShapeAttrValue(const DOM_NodeList& iList, const int& iIndex, const int& iShape,
                                                     const DUVUnicodeString& iAttr) {
  DUVUnicodeString answer;
  const DOM_Node component = NodeAt(iList, iIndex);
  if (component.isNull() || iShape < 0) return answer;
  DOMString scratch;
  const DOMString& attrName = Names().Of(iAttr, scratch);
  int counter = 0;
  ForEachShape(component, [&](const DOM_Node& shape) {
    if (counter++ != iShape) return false;
    answer = DUVUnicodeString(shape.getAttributes().getNamedItem(attrName).getNodeValueUTF8());
    return true;
  });
  return answer;
}

void DUVKelDiskParser::GetShapesAttrValues(const DOM_NodeList& iList, const int& iIndex, const DUVUnicodeString* iNames,
                                           int iNbNames, std::vector<DUVUnicodeString>& oValues) {
  oValues.clear();
  const DOM_Node component = NodeAt(iList, iIndex);
  if (component.isNull() || iNbNames <= 0 || !iNames) return;
  std::vector<DOMString> scratch(static_cast<std::size_t>(iNbNames));
  std::vector<const DOMString*> names;
  for (int n = 0; n < iNbNames; ++n) names.push_back(&Names().Of(iNames[n], scratch[static_cast<std::size_t>(n)]));
  ForEachShape(component, [&](const DOM_Node& shape) {
    const DOM_Element element(shape);
    for (const DOMString* name : names) oValues.emplace_back(element.getAttributeUTF8(*name));
    return false;
  });
}

void DUVKelDiskParser::GetPosition(const int& iIndex, double*& oPosition) {
  oPosition = nullptr;
  if (_Root.isNull()) return;
  GetPosition(_Root.getChildNodes(), iIndex, oPosition);
}

void DUVKelDiskParser::GetPosition(const DOM_NodeList& iList, const int& iIndex, double*& oPosition) {
  // Handed out at once and zero-filled: slots the document does not give read as 0.0.
  double* position = new double[12]();
  oPosition = position;
  const DOM_Node component = NodeAt(iList, iIndex);
  if (component.isNull()) return;

  const DOMString& positionTag = Names().position;
  const DOMString* const vectorTags = Names().vectors;
  const DOMString* const coords = Names().coords;
  for (DOM_Node block = component.getFirstChild(); !block.isNull(); block = block.getNextSibling()) {
    if (!IsElementTagged(block, positionTag)) continue;
    // Every block and every vector is applied: the last one of a kind in document order decides its slots.
    for (DOM_Node vector = block.getFirstChild(); !vector.isNull(); vector = vector.getNextSibling()) {
      if (vector.getNodeType() != DOM_Node::ELEMENT_NODE) continue;
      for (int v = 0; v < 4; ++v) {
        if (!vector.nodeNameEquals(vectorTags[v])) continue;
        const DOM_Element element(vector);
        for (int c = 0; c < 3; ++c) position[v * 3 + c] = TransDouble(element, coords[c]);
      }
    }
  }
}

double DUVKelDiskParser::TransDouble(const DOM_Element& iElement, const DOMString& iName) {
  // A missing attribute or a text that is not a number leaves the value at 0.0.
  double value = 0.0;
  const DUVUnicodeString text(iElement.getAttributeUTF8(iName));
  text.ConvertToNum(&value, "%le");
  return value;
}

// --- clash result and error documents -----------------------------------------------------------

void DUVKelDiskParser::GetClashGeneralInfos(DUVUnicodeString& oName, int& oNbInterferences) {
  oNbInterferences = 0;
  oName = DUVUnicodeString();
  if (_Root.isNull()) return;
  const DOM_Node result = FirstChildElement(_Root, Names().clashResult);
  if (result.isNull()) return;
  const DOM_NamedNodeMap attributes = result.getAttributes();
  oName = DUVUnicodeString(attributes.getNamedItem(Names().name).getNodeValueUTF8());
  oNbInterferences = ClashResultCount(Names().nbInterf);
}

void DUVKelDiskParser::GetClashUncheckedCount(int& oNbUnchecked) {
  oNbUnchecked = ClashResultCount(Names().nbUnchecked);
}

int DUVKelDiskParser::ClashResultCount(const DOMString& iAttribute) {
  if (_Root.isNull()) return 0;
  const DOM_Node result = FirstChildElement(_Root, Names().clashResult);
  if (result.isNull()) return 0;
  double count = 0.0;
  DUVUnicodeString(result.getAttributes().getNamedItem(iAttribute).getNodeValueUTF8()).ConvertToNum(&count, "%le");
  return TruncateToInt(count);
}

void DUVKelDiskParser::GetErrorId(DUVUnicodeString& oMessage, int& oErrorId) {
  oErrorId = -1;
  oMessage = DUVUnicodeString();
  if (_Root.isNull()) return;
  const DOM_Node error = FirstChildElement(_Root, Names().error);
  if (error.isNull()) return;
  const DOM_NamedNodeMap attributes = error.getAttributes();
  oMessage = DUVUnicodeString(attributes.getNamedItem(Names().message).getNodeValueUTF8());
  DUVUnicodeString(attributes.getNamedItem(Names().errorId).getNodeValueUTF8()).ConvertToNum(&oErrorId, "%d");
}
