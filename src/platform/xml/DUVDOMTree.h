// The document tree behind the DOM handles: every node, name, attribute and text of one document, held in
// storage that the document owns and that never moves what it holds.
//
// Nodes are addressed by a 32-bit id (the document node is 0). An element's children and attributes are ranges of
// a shared slot store, so the i-th of either is reached in constant time; attributes are kept sorted by name in
// UTF-16 unit order, as the DOM presents them. Names are interned once per document, in UTF-8 and in UTF-16. Text
// is UTF-8 (unpaired surrogates given through the API kept exactly, see DUVUTF.h), stored once; whitespace-only
// text, the indentation between elements, is stored once per distinct string.
#ifndef DUVDOMTree_H
#define DUVDOMTree_H

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duv_dom {

using NodeId = std::uint32_t;
using NameId = std::uint32_t;
constexpr NodeId kNoNode = 0xFFFFFFFFu;
constexpr NodeId kDocumentNode = 0;

// The node types a tree holds, numbered as the DOM handles number them (attributes are not nodes of the tree).
enum NodeType : std::uint8_t {
  kElement = DOM_Node::ELEMENT_NODE,
  kText = DOM_Node::TEXT_NODE,
  kCData = DOM_Node::CDATA_SECTION_NODE,
  kProcessingInstruction = DOM_Node::PROCESSING_INSTRUCTION_NODE,
  kComment = DOM_Node::COMMENT_NODE,
  kDocument = DOM_Node::DOCUMENT_NODE,
  kDocumentType = DOM_Node::DOCUMENT_TYPE_NODE
};

// Storage of T in fixed-size blocks (small enough that a small document stays small): an index stays valid and
// an entry never moves.
template <class T>
class BlockStore {
public:
  static constexpr unsigned kShift = 9;
  static constexpr std::uint32_t kBlock = 1u << kShift;

  T& operator[](std::uint32_t i) { return _blocks[i >> kShift][i & (kBlock - 1)]; }
  const T& operator[](std::uint32_t i) const { return _blocks[i >> kShift][i & (kBlock - 1)]; }
  std::uint32_t size() const { return _size; }
  // Appends iCount default entries; answers the index of the first.
  std::uint32_t Extend(std::uint32_t iCount);
  std::uint32_t Append(const T& iValue) {
    const std::uint32_t at = Extend(1);
    (*this)[at] = iValue;
    return at;
  }

private:
  std::vector<std::unique_ptr<T[]>> _blocks;
  std::uint32_t _size = 0;
};

// Text storage: copies of byte strings in big blocks, released with the document.
class TextArena {
public:
  // A copy of iText (not NUL-terminated); an empty text gives a static empty string.
  const char* Store(std::string_view iText);
  // A copy of iText, or the earlier copy of the same whitespace-only text.
  const char* StoreShared(std::string_view iText);
  // Room for at most iSize bytes, to be filled and then closed by Commit with the size used (nothing else may be
  // stored in between).
  char* Reserve(std::size_t iSize) { return _left >= iSize ? _free : Allocate(iSize, true); }
  void Commit(const char* iStart, std::size_t iUsed);

private:
  char* Allocate(std::size_t iSize, bool iReserve = false);
  std::vector<std::unique_ptr<char[]>> _blocks;
  char* _free = nullptr;
  std::size_t _left = 0;
  std::size_t _nextBlock = 4096;  // blocks grow to kTextBlock
  std::unordered_map<std::string_view, const char*> _whitespace;
  struct Recent {
    const char* text = nullptr;
    std::size_t size = 0;
  };
  Recent _lastWhitespace[64];  // a whitespace text met last, by its length
};

struct Name {
  std::string utf8;
  std::u16string utf16;
};

struct Attribute {
  NameId name;
  std::uint32_t sizeAndSpecified;  // value length in bytes; top bit: given in the document (not a DTD default)
  const char* value;

  std::string_view Value() const { return {value, sizeAndSpecified & kSizeMask}; }
  bool Specified() const { return (sizeAndSpecified & kSpecifiedBit) != 0; }
  static constexpr std::uint32_t kSpecifiedBit = 0x80000000u;
  static constexpr std::uint32_t kSizeMask = 0x7FFFFFFFu;
};

struct Node {
  std::uint8_t type;
  std::uint8_t flags;  // kOwnChildRange, kOwnAttributeRange
  std::uint16_t spare;
  NodeId parent;        // kNoNode when detached (and for the document)
  std::uint32_t index;  // position among the parent's children
  std::uint32_t count;  // element: number of attributes; text, CDATA, comment, PI: value length in bytes
  union {
    struct {
      NameId name;  // elements only
      std::uint32_t childBegin;
      std::uint32_t childCount;
      std::uint32_t attributeBegin;
    } tree;  // element, document, document type (no children)
    struct {
      const char* data;          // a PI: its target, then its data
      std::uint32_t targetSize;  // a PI's target length; 0 otherwise
    } value;
  };

  // Ranges allocated with a power-of-two capacity, which may grow in place; other ranges are exactly full.
  static constexpr std::uint8_t kOwnChildRange = 1;
  static constexpr std::uint8_t kOwnAttributeRange = 2;
};

// One document. Not thread-safe; shared by the handles on it.
class DUVDOMTree {
public:
  DUVDOMTree();
  DUVDOMTree(const DUVDOMTree&) = delete;
  DUVDOMTree& operator=(const DUVDOMTree&) = delete;

  // --- names -----------------------------------------------------------------------------------------
  // The id of a name, interned on first use.
  NameId Intern(std::u16string_view iName);
  const Name& NameOf(NameId iName) const { return *_names[iName]; }
  std::size_t NameCount() const { return _names.size(); }

  // --- nodes -----------------------------------------------------------------------------------------
  const Node& At(NodeId iNode) const { return _nodes[iNode]; }
  std::uint8_t TypeOf(NodeId iNode) const { return _nodes[iNode].type; }
  NodeId NewElement(NameId iName);
  // A text, CDATA or comment node holding iValue (UTF-8).
  NodeId NewValueNode(NodeType iType, std::string_view iValue);
  NodeId NewProcessingInstruction(std::string_view iTarget, std::string_view iData);
  NodeId NewDocumentType();
  // A copy of iNode of iFrom (with its subtree when iDeep) in this document, detached. Attributes that a DTD gave
  // by default are copied only with iDefaults (a clone keeps them, an import into another document does not).
  NodeId Copy(const DUVDOMTree& iFrom, NodeId iNode, bool iDeep, bool iDefaults);

  // The value of a text, CDATA, comment or PI node (a PI's data); empty for others.
  std::string_view Value(NodeId iNode) const;
  // A PI's target.
  std::string_view Target(NodeId iNode) const;
  // Replaces the value of a text, CDATA, comment or PI node (a PI's data); nothing for others.
  void SetValue(NodeId iNode, std::string_view iValue);

  // --- children --------------------------------------------------------------------------------------
  std::uint32_t ChildCount(NodeId iNode) const { return HasChildren(iNode) ? _nodes[iNode].tree.childCount : 0; }
  NodeId Child(NodeId iNode, std::uint32_t iIndex) const {
    const Node& n = _nodes[iNode];
    return _slots[n.tree.childBegin + iIndex];
  }
  NodeId Parent(NodeId iNode) const { return _nodes[iNode].parent; }
  // The next or previous sibling; kNoNode at either end or without parent.
  NodeId Sibling(NodeId iNode, int iStep) const;
  // Whether iAncestor is iNode or one of its ancestors.
  bool IsAncestorOrSelf(NodeId iAncestor, NodeId iNode) const;
  // Inserts the detached node iChild at iPosition (0..ChildCount) among iParent's children.
  void Insert(NodeId iParent, NodeId iChild, std::uint32_t iPosition);
  // Detaches the child of iParent at iPosition.
  void Remove(NodeId iParent, std::uint32_t iPosition);
  // Sets the children of a node that has none yet, exactly (for the parser).
  void SetChildren(NodeId iParent, const NodeId* iChildren, std::uint32_t iCount);

  // --- attributes ------------------------------------------------------------------------------------
  std::uint32_t AttributeCount(NodeId iElement) const {
    return _nodes[iElement].type == kElement ? _nodes[iElement].count : 0;
  }
  const Attribute& AttributeAt(NodeId iElement, std::uint32_t iIndex) const {
    return _attributes[_nodes[iElement].tree.attributeBegin + iIndex];
  }
  // The index of the attribute named iName; -1 when absent.
  long FindAttribute(NodeId iElement, std::u16string_view iName) const;
  // Sets the attribute (inserted in name order, or its value replaced).
  void SetAttribute(NodeId iElement, NameId iName, std::string_view iValue, bool iSpecified);
  void RemoveAttribute(NodeId iElement, std::uint32_t iIndex);
  // Sets the attributes of an element that has none yet; iAttributes sorted by name, values already stored.
  void SetAttributes(NodeId iElement, const Attribute* iAttributes, std::uint32_t iCount);
  // A copy of text for this document's storage (values handed to SetAttributes).
  TextArena& Text() { return _text; }
  Attribute MakeAttribute(NameId iName, std::string_view iValue, bool iSpecified);
  // An attribute whose value is already in this document's text storage.
  static Attribute StoredAttribute(NameId iName, const char* iValue, std::size_t iSize, bool iSpecified);

  // --- document --------------------------------------------------------------------------------------
  // The document element; kNoNode when there is none.
  NodeId DocumentElement() const;
  bool IsXml11() const { return xmlVersion == "1.1"; }

  std::string xmlVersion = "1.0";  // of the declaration, as read (or "1.0")
  bool standalone = false;
  // The document type declaration, when there is one (its node is a child of the document).
  struct DocumentType {
    std::string name, publicId, systemId, internalSubset;  // empty: absent
  } doctype;

  // Compares names as the DOM orders attributes: by UTF-16 units.
  static int CompareNames(std::u16string_view a, std::u16string_view b) { return a.compare(b); }

private:
  NodeId NewNode(std::uint8_t iType);
  void StorePI(NodeId iNode, std::string_view iTarget, std::string_view iData);
  NodeId CopyOne(const DUVDOMTree& iFrom, NodeId iNode, bool iDefaults);
  bool HasChildren(NodeId iNode) const {
    const std::uint8_t t = _nodes[iNode].type;
    return t == kElement || t == kDocument;
  }
  // Makes room for one more entry in a range of iStore: moves the range to a new one of twice the capacity when full.
  template <class T>
  std::uint32_t Grow(BlockStore<T>& iStore, std::uint32_t iBegin, std::uint32_t iCount, bool iOwn);

  BlockStore<Node> _nodes;
  BlockStore<NodeId> _slots;
  BlockStore<Attribute> _attributes;
  TextArena _text;
  std::vector<std::unique_ptr<Name>> _names;                 // never moved once made
  std::unordered_map<std::u16string_view, NameId> _nameIds;  // views into _names
};

}  // namespace duv_dom

#endif
