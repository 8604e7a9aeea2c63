/*
 * Implements the DOM-style handle classes on top of a shared DUVDOMTree. Each handle (node,
 * element, document, list, map) holds a shared pointer to the tree plus node ids, so copying a
 * handle is cheap and a change made through one handle is visible through every other. A node
 * handle names its node by _node and, for an attribute, by _attribute, which is the attribute's
 * name id plus one (0 for every other node), so an attribute is looked up by name on its element
 * each time it is used. The tree stores text as UTF-8, while DOMString holds UTF-16 with a
 * separate null flag, so values are converted on each call. Calls that change the tree check names
 * and structure first and throw DUVError (DUVNullHandleError for a null handle); reading calls on
 * a null handle return null or empty results.
 */
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

#include "xml/DUVDOMInternal.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "kernel/DUVUTF.h"

#include <xercesc/util/XMLChar.hpp>

#include <cstring>

using namespace duv_dom;

namespace {

using Tree = std::shared_ptr<DUVDOMTree>;

// Changing calls use this to turn a null handle into DUVNullHandleError, where reading calls would
// return a null result.
void RequireNode(bool iPresent, const char* iWhat) {
  if (!iPresent) throw DUVNullHandleError(iWhat);
}

// The DOM exceptions of the tree's checks, raised as the platform's error.
[[noreturn]] void DomError(const char* iOperation, int iCode, const char* iText) {
  // The message carries the operation, the DOM code and the text, for example "insertBefore: DOM
  // error 8: the reference node is not a child of this node".
  throw DUVError(std::string(iOperation) + ": DOM error " + std::to_string(iCode) + ": " + iText);
}
constexpr int kHierarchyRequest = 3;
constexpr int kInvalidCharacter = 5;
constexpr int kNotFound = 8;
constexpr int kNotSupported = 9;

// The result is never null, even for empty input, because DUVDOMAccess::Text clears the null flag
// before converting.
DOMString Utf16Of(std::string_view iUtf8) { return DUVDOMAccess::Text(iUtf8); }

// UTF-8 as DOMString::toUTF8 gives it: an unpaired surrogate kept by the tree becomes U+FFFD.
std::string PlainUtf8(std::string_view iUtf8) {
  // The loop looks for a 0xED lead byte followed by a byte in 0xA0–0xBF, which is how a surrogate
  // code point is written in UTF-8. The loop stops one byte before the end because the pair needs
  // two bytes. Only when such a pair is found does the text take the slower round trip through
  // UTF-16.
  for (std::size_t i = 0; i + 1 < iUtf8.size(); ++i) {
    if (static_cast<unsigned char>(iUtf8[i]) == 0xED && (static_cast<unsigned char>(iUtf8[i + 1]) & 0xE0) == 0xA0)
      return Utf16Of(iUtf8).toUTF8();
  }
  // Text without a surrogate is returned byte for byte, which is the same result toUTF8 would
  // give.
  return std::string(iUtf8);
}

std::string Utf8Of(const DOMString& iText) {
  std::string text;
  // This uses the Exact conversion, the same one DUVDOMAccess::Text reads back with, so the tree's
  // UTF-8 matches what later reads decode.
  duv_utf::Utf16ToUtf8Exact(iText.rawBuffer(), iText.length(), text);
  return text;
}

// The view points into iText's buffer, so it is valid only while that DOMString is alive and
// unchanged.
std::u16string_view ViewOf(const DOMString& iText) { return {iText.rawBuffer(), iText.length()}; }

// Whether iName is an XML name for the document's version.
bool IsXMLName(const DUVDOMTree& iTree, const DOMString& iName) {
  // An empty name is refused here, before the XML character tables are consulted.
  if (iName.length() == 0) return false;
  return iTree.IsXml11() ? XERCES_CPP_NAMESPACE::XMLChar1_1::isValidName(iName.rawBuffer(), iName.length())
                         : XERCES_CPP_NAMESPACE::XMLChar1_0::isValidName(iName.rawBuffer(), iName.length());
}

// The index of an attribute handle's attribute on its element; -1 once removed. Names are interned: the same
// name has the same id.
long AttributeIndex(const DUVDOMTree& iTree, NodeId iElement, std::uint32_t iAttribute) {
  // This is a linear scan over the element's current attributes. Because the scan runs on every
  // call, a handle keeps finding its attribute after other attributes are added or removed.
  const std::uint32_t count = iTree.AttributeCount(iElement);
  for (std::uint32_t i = 0; i < count; ++i)
    if (iTree.AttributeAt(iElement, i).name == iAttribute - 1) return i;
  return -1;
}

DOMString NameOfNode(const DUVDOMTree& iTree, NodeId iNode) {
  // These four names are built once and shared; each call returns a copy of one of them.
  static const DOMString text("#text"), cdata("#cdata-section"), comment("#comment"), document("#document");
  switch (iTree.TypeOf(iNode)) {
    case kElement: {
      const std::u16string& name = iTree.NameOf(iTree.At(iNode).tree.name).utf16;
      return DOMString(name.data(), name.size());
    }
    case kText:
      return text;
    case kCData:
      return cdata;
    case kComment:
      return comment;
    case kDocument:
      return document;
    case kDocumentType:
      // A document type is named by the tree's single doctype record, not by the node itself.
      return Utf16Of(iTree.doctype.name);
    case kProcessingInstruction:
      return Utf16Of(iTree.Target(iNode));
    default:
      // Other node types have no name here and get a null string.
      return DOMString();
  }
}

}  // namespace

// --- DOMString -------------------------------------------------------------------------------

DOMString DUVDOMAccess::Text(std::string_view iUtf8) {
  // The string is marked non-null before conversion, so an empty iUtf8 still gives an empty,
  // non-null string.
  DOMString text;
  text._null = false;
  duv_utf::Utf8ToUtf16Exact(iUtf8.data(), iUtf8.size(), text._text);
  return text;
}

DOMString::DOMString(const char* iUTF8) {
  // A null pointer leaves the string null; an empty C string gives an empty, non-null one.
  if (!iUTF8) return;
  _null = false;
  duv_utf::Utf8ToUtf16(iUTF8, std::strlen(iUTF8), _text);
}

DOMString::DOMString(const XMLCh* iText) {
  if (!iText) return;
  _null = false;
  _text.assign(iText);
}

DOMString::DOMString(const XMLCh* iText, std::size_t iLength) {
  if (!iText) return;
  _null = false;
  _text.assign(iText, iLength);
}

// The result is allocated with new[], and the caller owns it and must release it with delete[].
char* DOMString::transcode() const {
  std::string s = toUTF8();
  char* out = new char[s.size() + 1];
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// This uses the non-Exact conversion; by PlainUtf8's comment, that turns an unpaired surrogate
// into U+FFFD.
std::string DOMString::toUTF8() const {
  std::string s;
  duv_utf::Utf16ToUtf8(_text.data(), _text.size(), s);
  return s;
}

DOMString& DOMString::appendData(const DOMString& iOther) {
  // Appending a null string changes nothing. Appending an empty non-null string makes a null
  // string non-null.
  if (iOther._null) return *this;
  _null = false;
  _text += iOther._text;
  return *this;
}

// --- DOM_Node --------------------------------------------------------------------------------

DOM_Node& DOM_Node::operator=(std::nullptr_t) {
  _tree.reset();
  _node = 0;
  _attribute = 0;
  return *this;
}

short DOM_Node::getNodeType() const {
  // A null handle reports node type 0.
  if (!_tree) return 0;
  // An attribute handle always reports ATTRIBUTE_NODE; the type stored for _node is that of the
  // owning element.
  return _attribute ? static_cast<short>(ATTRIBUTE_NODE) : static_cast<short>(_tree->TypeOf(_node));
}

DOMString DOM_Node::getNodeName() const {
  if (!_tree) return DOMString();
  if (_attribute) {
    const std::u16string& name = _tree->NameOf(_attribute - 1).utf16;
    return DOMString(name.data(), name.size());
  }
  return NameOfNode(*_tree, _node);
}

// For attributes and elements, the interned UTF-16 name is compared directly, with no DOMString
// built. Other types fall back to getNodeName. A null iName never matches.
bool DOM_Node::nodeNameEquals(const DOMString& iName) const {
  if (!_tree || iName.isNull()) return false;
  if (_attribute) return _tree->NameOf(_attribute - 1).utf16 == ViewOf(iName);
  if (_tree->TypeOf(_node) == kElement) return _tree->NameOf(_tree->At(_node).tree.name).utf16 == ViewOf(iName);
  return getNodeName() == iName;
}

DOMString DOM_Node::getNodeValue() const {
  if (!_tree) return DOMString();
  if (_attribute) {
    const long at = AttributeIndex(*_tree, _node, _attribute);
    // If the attribute has been removed from its element, this gives a null string rather than an
    // error.
    if (at < 0) return DOMString();
    return Utf16Of(_tree->AttributeAt(_node, static_cast<std::uint32_t>(at)).Value());
  }
  // Elements, documents and document types carry no value, so they read as null.
  switch (_tree->TypeOf(_node)) {
    case kText:
    case kCData:
    case kComment:
    case kProcessingInstruction:
      return Utf16Of(_tree->Value(_node));
    default:
      return DOMString();
  }
}

std::string DOM_Node::getNodeValueUTF8() const {
  if (!_tree) return std::string();
  if (_attribute) {
    const long at = AttributeIndex(*_tree, _node, _attribute);
    return at < 0 ? std::string() : PlainUtf8(_tree->AttributeAt(_node, static_cast<std::uint32_t>(at)).Value());
  }
  // Unlike getNodeValue, this reads the tree's value for every node type without a type switch.
  return PlainUtf8(_tree->Value(_node));
}

void DOM_Node::setNodeValue(const DOMString& iValue) {
  RequireNode(!!_tree, "DOM_Node");
  if (_attribute) {
    // The attribute is written by its name id, the handle's _attribute minus one.
    _tree->SetAttribute(_node, _attribute - 1, Utf8Of(iValue), true);
    return;
  }
  _tree->SetValue(_node, Utf8Of(iValue));
}

DOM_NodeList DOM_Node::getChildNodes() const {
  if (!_tree || _attribute) return DOM_NodeList();
  // The list reads the child count on each call, so it tracks later inserts and removals under
  // this node.
  return DUVDOMAccess::MakeList(_tree, _node);
}

DOM_NamedNodeMap DOM_Node::getAttributes() const {
  if (!_tree || _attribute || _tree->TypeOf(_node) != kElement) return DOM_NamedNodeMap();
  return DUVDOMAccess::MakeMap(_tree, _node);
}

DOM_Node DOM_Node::getParentNode() const {
  if (!_tree || _attribute) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Parent(_node));
}

DOM_Node DOM_Node::getFirstChild() const {
  if (!_tree || _attribute || _tree->ChildCount(_node) == 0) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Child(_node, 0));
}

DOM_Node DOM_Node::getLastChild() const {
  if (!_tree || _attribute) return DOM_Node();
  const std::uint32_t count = _tree->ChildCount(_node);
  return count ? DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Child(_node, count - 1)) : DOM_Node();
}

DOM_Node DOM_Node::getNextSibling() const {
  if (!_tree || _attribute) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Sibling(_node, 1));
}

DOM_Node DOM_Node::getPreviousSibling() const {
  if (!_tree || _attribute) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Sibling(_node, -1));
}

bool DOM_Node::hasChildNodes() const { return _tree && !_attribute && _tree->ChildCount(_node) > 0; }

DOM_Document DOM_Node::getOwnerDocument() const {
  if (!_tree) return DOM_Document();
  // This returns a document handle on the same tree; for a document node, that is the node itself.
  return DUVDOMAccess::Adopt(_tree);
}

// A null reference node makes insertBefore append at the end.
DOM_Node DOM_Node::appendChild(const DOM_Node& iChild) { return insertBefore(iChild, DOM_Node()); }

DOM_Node DOM_Node::insertBefore(const DOM_Node& iChild, const DOM_Node& iRef) {
  static const char* const op = "insertBefore";
  RequireNode(!!_tree, "DOM_Node");
  RequireNode(!!iChild._tree, "DOM_Node (child)");
  if (iChild._tree != _tree) throw DUVError("insertBefore: the node belongs to another document");
  DUVDOMTree& tree = *_tree;
  // A parent or child that is an attribute counts as type 0, which every check below refuses.
  const std::uint8_t parentType = _attribute ? 0 : tree.TypeOf(_node);
  const std::uint8_t childType = iChild._attribute ? 0 : tree.TypeOf(iChild._node);
  if (parentType != kElement && parentType != kDocument)
    DomError(op, kHierarchyRequest, "this node cannot have children");
  // The whole document node and attribute nodes can never be inserted as children.
  if (childType == 0 || childType == kDocument) DomError(op, kHierarchyRequest, "this node cannot be a child");
  // Only a node with children can be an ancestor: a new leaf is put in place without walking up the tree.
  if (iChild._node == _node || (tree.ChildCount(iChild._node) > 0 && tree.IsAncestorOrSelf(iChild._node, _node)))
    DomError(op, kHierarchyRequest, "the node is this node or one of its ancestors");
  // Inside an element, a document type node is refused; it may only be a child of the document.
  if (parentType == kElement && childType == kDocumentType)
    DomError(op, kHierarchyRequest, "a document type belongs to the document");
  if (parentType == kDocument) {
    // Whitespace is the only text a document may hold (some, not none).
    const std::string_view text = childType == kText ? tree.Value(iChild._node) : std::string_view();
    // CDATA is always refused here. Text is refused when it is empty or contains any character
    // other than space, tab, CR or LF.
    if (childType == kCData ||
        (childType == kText && (text.empty() || text.find_first_not_of(" \t\r\n") != std::string_view::npos)))
      DomError(op, kHierarchyRequest, "a document holds no text but whitespace");
    // One element and one document type at most, even when the node given is that one.
    if (childType == kElement || childType == kDocumentType) {
      // This check runs before the child is taken from its old parent, so moving the existing
      // document element within the document is refused as well.
      const std::uint32_t count = tree.ChildCount(_node);
      for (std::uint32_t i = 0; i < count; ++i)
        if (tree.TypeOf(tree.Child(_node, i)) == childType)
          DomError(op, kHierarchyRequest, "a document holds one element and one document type");
    }
  }
  if (!iRef.isNull()) {
    // The reference node must be a child of this very node, in this tree, and must not be an
    // attribute.
    if (iRef._tree != _tree || iRef._attribute || tree.Parent(iRef._node) != _node)
      DomError(op, kNotFound, "the reference node is not a child of this node");
    // Inserting a node before itself leaves the tree unchanged.
    if (iRef._node == iChild._node) return iChild;
  }
  const NodeId oldParent = tree.Parent(iChild._node);
  // The child is first detached from its current parent, if it has one.
  if (oldParent != kNoNode) tree.Remove(oldParent, tree.At(iChild._node).index);
  // The position is read after the removal, so it accounts for the shift when the child was an
  // earlier sibling. For example, with children [A,B,C], insertBefore(A, C) removes A to give
  // [B,C], reads C's position as 1, and gives [B,A,C].
  const std::uint32_t position = iRef.isNull() ? tree.ChildCount(_node) : tree.At(iRef._node).index;
  tree.Insert(_node, iChild._node, position);
  return iChild;
}

DOM_Node DOM_Node::removeChild(const DOM_Node& iChild) {
  RequireNode(!!_tree, "DOM_Node");
  RequireNode(!!iChild._tree, "DOM_Node (child)");
  // Both handles must be non-attribute nodes of the same tree, and the child's parent must be this
  // node.
  if (iChild._tree != _tree || _attribute || iChild._attribute || _tree->Parent(iChild._node) != _node)
    DomError("removeChild", kNotFound, "the node is not a child of this node");
  // The returned handle still refers to the detached node in the same tree, so it can be inserted
  // again later.
  _tree->Remove(_node, _tree->At(iChild._node).index);
  return iChild;
}

DOM_Node DOM_Node::cloneNode(bool iDeep) const {
  // Attribute handles and null handles clone to a null node.
  if (!_tree || _attribute) return DOM_Node();
  if (_tree->TypeOf(_node) == kDocument) {
    // A copy of a document is a new document.
    auto copy = std::make_shared<DUVDOMTree>();
    copy->xmlVersion = _tree->xmlVersion;
    copy->standalone = _tree->standalone;
    copy->doctype = _tree->doctype;
    // A shallow copy of a document keeps its version, standalone flag and doctype record, but has
    // no children.
    if (iDeep) {
      const std::uint32_t count = _tree->ChildCount(kDocumentNode);
      for (std::uint32_t i = 0; i < count; ++i)
        copy->Insert(kDocumentNode, copy->Copy(*_tree, _tree->Child(kDocumentNode, i), true, true), i);
    }
    return DUVDOMAccess::Adopt(copy);
  }
  // A copy of any other node is made in the same tree and starts without a parent.
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Copy(*_tree, _node, iDeep, true));
}

// --- DOM_Element -----------------------------------------------------------------------------

DOM_Element::DOM_Element(const DOM_Node& iNode) {
  // A node that is not an element gives a null element handle, so the conversion can be used as a
  // type test.
  if (iNode.getNodeType() == ELEMENT_NODE) DOM_Node::operator=(iNode);
}

DOMString DOM_Element::getTagName() const { return getNodeName(); }

DOMString DOM_Element::getAttribute(const DOMString& iName) const {
  if (!_tree) return DOMString();
  const long at = _tree->FindAttribute(_node, ViewOf(iName));
  // When the tree exists but the attribute is absent, the result is an empty, non-null string; a
  // null element gives a null string.
  if (at < 0) return DOMString(u"");
  return Utf16Of(_tree->AttributeAt(_node, static_cast<std::uint32_t>(at)).Value());
}

std::string DOM_Element::getAttributeUTF8(const DOMString& iName) const {
  if (!_tree) return std::string();
  const long at = _tree->FindAttribute(_node, ViewOf(iName));
  return at < 0 ? std::string() : PlainUtf8(_tree->AttributeAt(_node, static_cast<std::uint32_t>(at)).Value());
}

bool DOM_Element::hasAttribute(const DOMString& iName) const {
  return _tree && _tree->FindAttribute(_node, ViewOf(iName)) >= 0;
}

void DOM_Element::setAttribute(const DOMString& iName, const DOMString& iValue) {
  RequireNode(!!_tree, "DOM_Element");
  // The name is checked against the rules of the document's own XML version (1.0 or 1.1). It is
  // interned before the value is stored.
  if (!IsXMLName(*_tree, iName)) DomError("setAttribute", kInvalidCharacter, "the name is not an XML name");
  _tree->SetAttribute(_node, _tree->Intern(ViewOf(iName)), Utf8Of(iValue), true);
}

void DOM_Element::removeAttribute(const DOMString& iName) {
  RequireNode(!!_tree, "DOM_Element");
  const long at = _tree->FindAttribute(_node, ViewOf(iName));
  // Removing an absent attribute is a no-op. Handles to a removed attribute then read as null.
  if (at >= 0) _tree->RemoveAttribute(_node, static_cast<std::uint32_t>(at));
}

// --- DOM_Document ----------------------------------------------------------------------------

DOM_Document::DOM_Document(const DOM_Node& iNode) {
  // A node that is not a document gives a null document handle.
  if (iNode.getNodeType() == DOCUMENT_NODE) DOM_Node::operator=(iNode);
}

DOM_Document DOM_Document::createDocument() { return DUVDOMAccess::Adopt(std::make_shared<DUVDOMTree>()); }

DOM_Element DOM_Document::getDocumentElement() const {
  if (!_tree) return DOM_Element();
  return DUVDOMAccess::Make<DOM_Element>(_tree, _tree->DocumentElement());
}

DOM_Element DOM_Document::createElement(const DOMString& iTagName) {
  RequireNode(!!_tree, "DOM_Document");
  if (!IsXMLName(*_tree, iTagName)) DomError("createElement", kInvalidCharacter, "the name is not an XML name");
  // The tag name is checked before interning, so an invalid name never enters the name table.
  return DUVDOMAccess::Make<DOM_Element>(_tree, _tree->NewElement(_tree->Intern(ViewOf(iTagName))));
}

DOM_Node DOM_Document::createTextNode(const DOMString& iData) {
  RequireNode(!!_tree, "DOM_Document");
  // The data is not checked: any text is stored as given, converted to UTF-8.
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->NewValueNode(kText, Utf8Of(iData)));
}

DOM_Node DOM_Document::createComment(const DOMString& iData) {
  RequireNode(!!_tree, "DOM_Document");
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->NewValueNode(kComment, Utf8Of(iData)));
}

DOM_Node DOM_Document::importNode(const DOM_Node& iNode, bool iDeep) {
  RequireNode(!!_tree, "DOM_Document");
  const Tree& source = DUVDOMAccess::TreeOf(iNode);
  RequireNode(!!source, "DOM_Node (imported)");
  // Only element, text and similar nodes are copied across. An attribute or a whole document
  // throws NOT_SUPPORTED, code 9.
  if (DUVDOMAccess::AttributeOf(iNode) || source->TypeOf(DUVDOMAccess::NodeOf(iNode)) == kDocument)
    DomError("importNode", kNotSupported, "documents and attributes are not imported");
  // The copy is built in this document's tree from the source tree, so afterwards the two
  // documents share nothing.
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Copy(*source, DUVDOMAccess::NodeOf(iNode), iDeep, false));
}

// --- DOM_NodeList, DOM_NamedNodeMap ----------------------------------------------------------

unsigned int DOM_NodeList::getLength() const { return _tree ? _tree->ChildCount(_parent) : 0; }

DOM_Node DOM_NodeList::item(unsigned int iIndex) const {
  // An index at or past the current child count gives a null node, not an error.
  if (!_tree || iIndex >= _tree->ChildCount(_parent)) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_tree, _tree->Child(_parent, iIndex));
}

unsigned int DOM_NamedNodeMap::getLength() const { return _tree ? _tree->AttributeCount(_element) : 0; }

DOM_Node DOM_NamedNodeMap::item(unsigned int iIndex) const {
  if (!_tree || iIndex >= _tree->AttributeCount(_element)) return DOM_Node();
  // The returned handle is bound to the attribute's name, not to its index, so it stays valid when
  // other attributes shift position.
  return DUVDOMAccess::MakeAttribute(_tree, _element, _tree->AttributeAt(_element, iIndex).name);
}

DOM_Node DOM_NamedNodeMap::getNamedItem(const DOMString& iName) const {
  if (!_tree) return DOM_Node();
  const long at = _tree->FindAttribute(_element, ViewOf(iName));
  if (at < 0) return DOM_Node();
  return DUVDOMAccess::MakeAttribute(_tree, _element,
                                     _tree->AttributeAt(_element, static_cast<std::uint32_t>(at)).name);
}
