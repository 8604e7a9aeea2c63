// Value-like DOM handles over the platform's document tree.
//
// Every handle holds a counted reference on its document: a document lives as long as any
// handle on it or on one of its nodes. Handles on nothing are null (isNull()); every accessor
// of a null handle answers a null or empty value instead of failing. DOMString is UTF-16
// (XMLCh) and converts to and from UTF-8, independently of the process locale.
//
// A parsed document holds the nodes a Xerces-C DOM parser makes of it with the same settings
// (whitespace text, comments, processing instructions, CDATA sections, the document type; entity
// references expanded; attributes in name order, DTD defaults included). The i-th child and the
// i-th attribute of a node are reached in constant time. Handles on one document are not safe to
// use from several threads at once.
#ifndef DUVDOM_H
#define DUVDOM_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <memory>
#include <string>

#include <cstdint>

namespace duv_dom {
class DUVDOMTree;
}
struct DUVDOMAccess;
class DOM_NodeList;
class DOM_NamedNodeMap;
class DOM_Document;

// DOM text: UTF-16, possibly null (distinct from empty).
class DUV_API DOMString {
public:
  // Null string.
  DOMString() = default;
  // From NUL-terminated UTF-8 text; a null pointer gives a null string. Malformed UTF-8 becomes U+FFFD.
  DOMString(const char* iUTF8);
  // From UTF-16 text (NUL-terminated); a null pointer gives a null string.
  DOMString(const XMLCh* iText);
  DOMString(const XMLCh* iText, std::size_t iLength);

  bool isNull() const { return _null; }
  // Number of UTF-16 units.
  unsigned int length() const { return static_cast<unsigned int>(_text.size()); }
  // NUL-terminated UTF-16 text ("" for a null string); valid while the string lives unchanged.
  const XMLCh* rawBuffer() const { return _text.c_str(); }
  // New NUL-terminated UTF-8 copy, made with array new: the caller releases it with delete[].
  // A null string gives an empty text.
  char* transcode() const;
  // UTF-8 copy.
  std::string toUTF8() const;

  bool equals(const DOMString& iOther) const { return _null == iOther._null && _text == iOther._text; }
  bool equals(const char* iUTF8) const { return equals(DOMString(iUTF8)); }
  friend bool operator==(const DOMString& a, const DOMString& b) { return a.equals(b); }
  friend bool operator!=(const DOMString& a, const DOMString& b) { return !a.equals(b); }
  DOMString& appendData(const DOMString& iOther);

private:
  friend struct DUVDOMAccess;
  std::u16string _text;
  bool _null = true;
};

// Handle on any node.
class DUV_API DOM_Node {
public:
  enum NodeType {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12
  };

  // Null handle.
  DOM_Node() = default;
  DOM_Node(std::nullptr_t) {}
  DOM_Node(const DOM_Node&) = default;
  DOM_Node(DOM_Node&&) noexcept = default;
  DOM_Node& operator=(const DOM_Node&) = default;
  DOM_Node& operator=(DOM_Node&&) noexcept = default;
  DOM_Node& operator=(std::nullptr_t);
  virtual ~DOM_Node() = default;

  bool isNull() const { return !_tree; }
  // Node type (NodeType); 0 for a null handle.
  short getNodeType() const;
  // Tag name of an element, "#text" for text, and so on; null string for a null handle.
  DOMString getNodeName() const;
  // Whether the node's name is exactly iName (no copy of the name is made).
  bool nodeNameEquals(const DOMString& iName) const;
  // Value of an attribute, text or comment node; null string otherwise.
  DOMString getNodeValue() const;
  // The same value as UTF-8 (getNodeValue().toUTF8() without the UTF-16 copy); empty when there is none.
  std::string getNodeValueUTF8() const;
  void setNodeValue(const DOMString& iValue);
  // The children, in document order (null list for a null handle).
  DOM_NodeList getChildNodes() const;
  // The attributes of an element (null map for other nodes).
  DOM_NamedNodeMap getAttributes() const;
  DOM_Node getParentNode() const;
  DOM_Node getFirstChild() const;
  DOM_Node getLastChild() const;
  DOM_Node getNextSibling() const;
  DOM_Node getPreviousSibling() const;
  bool hasChildNodes() const;
  // The document that owns the node (the document itself for a document handle).
  DOM_Document getOwnerDocument() const;

  // Appends iChild (a node of the same document) as the last child; answers iChild.
  // Raises DUVError on a null handle or a node of another document.
  DOM_Node appendChild(const DOM_Node& iChild);
  // Inserts iChild before iRef (null iRef appends); answers iChild.
  DOM_Node insertBefore(const DOM_Node& iChild, const DOM_Node& iRef);
  // Detaches iChild from this node; answers it.
  DOM_Node removeChild(const DOM_Node& iChild);
  // Copy of the node in the same document, detached (with its subtree when iDeep).
  DOM_Node cloneNode(bool iDeep) const;

  // Handles are equal when they designate the same node (or are both null).
  bool operator==(const DOM_Node& o) const {
    return _tree == o._tree && _node == o._node && _attribute == o._attribute;
  }
  bool operator!=(const DOM_Node& o) const { return !(*this == o); }
  bool operator==(std::nullptr_t) const { return !_tree; }
  bool operator!=(std::nullptr_t) const { return !!_tree; }

protected:
  friend struct DUVDOMAccess;
  std::shared_ptr<duv_dom::DUVDOMTree> _tree;  // null for a null handle
  std::uint32_t _node = 0;                     // the node; for an attribute, its element
  std::uint32_t _attribute = 0;                // an attribute: 1 + the id of its name; 0 otherwise
};

// Handle on an element.
class DUV_API DOM_Element : public DOM_Node {
public:
  DOM_Element() = default;
  DOM_Element(std::nullptr_t) {}
  // The node as an element; null when the node is not an element.
  explicit DOM_Element(const DOM_Node& iNode);

  DOMString getTagName() const;
  // Value of the attribute; an empty string when the attribute is absent.
  DOMString getAttribute(const DOMString& iName) const;
  // The same value as UTF-8 (getAttribute(iName).toUTF8() without the UTF-16 copy).
  std::string getAttributeUTF8(const DOMString& iName) const;
  bool hasAttribute(const DOMString& iName) const;
  // Sets (or replaces) the attribute. Raises DUVError on a null handle or an invalid name.
  void setAttribute(const DOMString& iName, const DOMString& iValue);
  void removeAttribute(const DOMString& iName);
};

// Handle on a document.
class DUV_API DOM_Document : public DOM_Node {
public:
  DOM_Document() = default;
  DOM_Document(std::nullptr_t) {}
  // The node as a document; null when it is not one.
  explicit DOM_Document(const DOM_Node& iNode);

  // A new empty document (no document element).
  static DOM_Document createDocument();

  DOM_Element getDocumentElement() const;
  // New element of this document, not attached. Raises DUVError on a null handle or an invalid name.
  DOM_Element createElement(const DOMString& iTagName);
  DOM_Node createTextNode(const DOMString& iData);
  DOM_Node createComment(const DOMString& iData);
  // Copy of a node of another document, owned by this one, not attached.
  DOM_Node importNode(const DOM_Node& iNode, bool iDeep);
};

// Handle on the child list of a node (live: it follows changes made through the handles).
class DUV_API DOM_NodeList {
public:
  DOM_NodeList() = default;
  bool isNull() const { return !_tree; }
  // Number of children; 0 for a null list.
  unsigned int getLength() const;
  // Child at a 0-based index; a null node past the end.
  DOM_Node item(unsigned int iIndex) const;

private:
  friend struct DUVDOMAccess;
  std::shared_ptr<duv_dom::DUVDOMTree> _tree;
  std::uint32_t _parent = 0;
};

// Handle on the attributes of an element.
class DUV_API DOM_NamedNodeMap {
public:
  DOM_NamedNodeMap() = default;
  bool isNull() const { return !_tree; }
  unsigned int getLength() const;
  DOM_Node item(unsigned int iIndex) const;
  // The attribute node of that name; a null node when absent.
  DOM_Node getNamedItem(const DOMString& iName) const;

private:
  friend struct DUVDOMAccess;
  std::shared_ptr<duv_dom::DUVDOMTree> _tree;
  std::uint32_t _element = 0;
};

#endif
