/*
 * Implements the tree's storage and its edits: block stores that append entries and never move
 * them, a text arena that copies strings into growing blocks and shares repeated whitespace, name
 * interning, and the child and attribute ranges of nodes. A range set exactly by SetChildren or
 * SetAttributes is moved to a fresh power-of-two range on the first insertion, then grows in place
 * until full. A range left behind is abandoned, never reused. Every edit keeps each child's parent
 * and index in step with its slot, and Copy builds a detached copy with an explicit stack instead
 * of recursion.
 */
#include "xml/DUVDOMTree.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "kernel/DUVUTF.h"

#include <algorithm>
#include <cstring>

namespace duv_dom {

namespace {

constexpr std::size_t kTextBlock = 64 * 1024;
constexpr std::size_t kOwnBlockAbove = 8 * 1024;
// Kept below kNoNode, so no valid index ever equals kNoNode.
constexpr std::uint32_t kMaxEntries = 0xFFFFFFF0u;

bool IsWhitespace(std::string_view iText) {
  for (char c : iText)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return false;
  return true;
}

// The capacity of a range of iCount entries that may grow in place (a power of two).
std::uint32_t Capacity(std::uint32_t iCount) {
  // Above 2^31 the doubling below would overflow to 0 and loop forever.
  if (iCount > (1u << 31)) throw DUVError("a node has too many children or attributes for the XML tree");
  std::uint32_t c = 1;
  while (c < iCount) c <<= 1;
  return c;
}

}  // namespace

template <class T>
std::uint32_t BlockStore<T>::Extend(std::uint32_t iCount) {
  // Written as a subtraction so that _size + iCount cannot wrap around before the check.
  if (iCount > kMaxEntries - _size) throw DUVError("the document is too large for the XML tree");
  const std::uint32_t first = _size;
  const std::uint32_t end = _size + iCount;
  while (_blocks.size() * kBlock < end) _blocks.emplace_back(new T[kBlock]);
  _size = end;
  return first;
}

// Extend is defined only here, so each element type the tree uses needs its instantiation in this
// file.
template class BlockStore<Node>;
template class BlockStore<NodeId>;
template class BlockStore<Attribute>;

// --- text ---------------------------------------------------------------------------------------------

char* TextArena::Allocate(std::size_t iSize, bool iReserve) {
  // A long text gets a block of its own; the current block keeps its free space.
  if (iSize > kOwnBlockAbove) {
    // Such a block is not recorded as current, so _free and _left still describe the shared block
    // and later short texts keep filling it.
    _blocks.emplace_back(new char[iSize]);
    return _blocks.back().get();
  }
  // The rest of the old block is abandoned. Block sizes run 4096, 8192, … up to 65536 and then
  // stay there; a request of up to 8192 bytes raises the first block to fit it.
  if (_left < iSize) {
    while (_nextBlock < iSize) _nextBlock *= 2;
    _blocks.emplace_back(new char[_nextBlock]);
    _free = _blocks.back().get();
    _left = _nextBlock;
    if (_nextBlock < kTextBlock) _nextBlock *= 2;
  }
  char* at = _free;
  // A reservation does not advance _free; Commit takes up what was used.
  if (iReserve) return at;
  _free += iSize;
  _left -= iSize;
  return at;
}

// Only a reservation made at _free in the current block moves the free pointer, by the bytes
// actually written.
void TextArena::Commit(const char* iStart, std::size_t iUsed) {
  // Reserved room in the current block is taken up to what was used; a block of its own stays as it is.
  if (iStart == _free) {
    _free += iUsed;
    _left -= iUsed;
  }
}

const char* TextArena::Store(std::string_view iText) {
  // An empty text needs no room, and every empty value then shares the same static string.
  if (iText.empty()) return "";
  char* at = Allocate(iText.size());
  std::memcpy(at, iText.data(), iText.size());
  return at;
}

const char* TextArena::StoreShared(std::string_view iText) {
  if (iText.empty()) return "";
  // Only short whitespace-only texts are shared; other text is copied every time.
  if (iText.size() > 256 || !IsWhitespace(iText)) return Store(iText);
  // Indentation repeats: the last whitespace text of the same length is tried first.
  Recent& last = _lastWhitespace[iText.size() % 64];
  // Lengths that differ by 64, such as 5 and 69, share a slot; the size check tells them apart.
  if (last.size == iText.size() && std::memcmp(last.text, iText.data(), iText.size()) == 0) return last.text;
  auto found = _whitespace.find(iText);
  const char* at = found != _whitespace.end() ? found->second : nullptr;
  if (!at) {
    at = Store(iText);
    // The map key is a view into the arena copy, which stays valid because the arena never moves
    // bytes.
    _whitespace.emplace(std::string_view(at, iText.size()), at);
  }
  last = {at, iText.size()};
  return at;
}

// --- document -----------------------------------------------------------------------------------------

DUVDOMTree::DUVDOMTree() { NewNode(kDocument); }

// Ids are indices into _names, given in the order names first appear. The map's keys point into
// the heap-held Name objects, so they stay valid when the vector grows.
NameId DUVDOMTree::Intern(std::u16string_view iName) {
  auto found = _nameIds.find(iName);
  if (found != _nameIds.end()) return found->second;
  auto name = std::make_unique<Name>();
  name->utf16.assign(iName.data(), iName.size());
  duv_utf::Utf16ToUtf8Exact(iName.data(), iName.size(), name->utf8);
  _names.push_back(std::move(name));
  const NameId id = static_cast<NameId>(_names.size() - 1);
  _nameIds.emplace(std::u16string_view(_names.back()->utf16), id);
  return id;
}

NodeId DUVDOMTree::NewNode(std::uint8_t iType) {
  // Zero-initialised: no owned ranges, no children, no attributes. The constructor's first call
  // thus makes the document node id 0, kDocumentNode.
  Node n{};
  n.type = iType;
  n.parent = kNoNode;
  return _nodes.Append(n);
}

NodeId DUVDOMTree::NewElement(NameId iName) {
  const NodeId id = NewNode(kElement);
  _nodes[id].tree.name = iName;
  return id;
}

NodeId DUVDOMTree::NewValueNode(NodeType iType, std::string_view iValue) {
  const NodeId id = NewNode(iType);
  SetValue(id, iValue);
  return id;
}

NodeId DUVDOMTree::NewProcessingInstruction(std::string_view iTarget, std::string_view iData) {
  const NodeId id = NewNode(kProcessingInstruction);
  StorePI(id, iTarget, iData);
  return id;
}

void DUVDOMTree::StorePI(NodeId iNode, std::string_view iTarget, std::string_view iData) {
  // Target and data are stored as one copy, so their sum must fit the size mask. The check is
  // written so that the sum cannot overflow.
  if (iTarget.size() > Attribute::kSizeMask || iData.size() > Attribute::kSizeMask - iTarget.size())
    throw DUVError("a processing instruction is too long for the XML tree");
  std::string both;
  both.reserve(iTarget.size() + iData.size());
  both.append(iTarget).append(iData);
  Node& n = _nodes[iNode];
  n.value.data = _text.Store(both);
  n.value.targetSize = static_cast<std::uint32_t>(iTarget.size());
  // For a PI, count is the data length only; Value skips targetSize bytes to reach it.
  n.count = static_cast<std::uint32_t>(iData.size());
}

NodeId DUVDOMTree::NewDocumentType() { return NewNode(kDocumentType); }

std::string_view DUVDOMTree::Value(NodeId iNode) const {
  const Node& n = _nodes[iNode];
  switch (n.type) {
    case kText:
    case kCData:
    case kComment:
      return {n.value.data, n.count};
    case kProcessingInstruction:
      return {n.value.data + n.value.targetSize, n.count};
    default:
      return {};
  }
}

std::string_view DUVDOMTree::Target(NodeId iNode) const {
  const Node& n = _nodes[iNode];
  return n.type == kProcessingInstruction ? std::string_view(n.value.data, n.value.targetSize) : std::string_view();
}

void DUVDOMTree::SetValue(NodeId iNode, std::string_view iValue) {
  Node& n = _nodes[iNode];
  if (n.type == kProcessingInstruction) {
    // Target and data live in one copy, so the target is stored again alongside the new data.
    const std::string target(Target(iNode));
    StorePI(iNode, target, iValue);
    return;
  }
  if (n.type != kText && n.type != kCData && n.type != kComment) return;
  if (iValue.size() > Attribute::kSizeMask) throw DUVError("a text is too long for the XML tree");
  // Text goes through StoreShared, so several nodes may point at the same whitespace bytes. This
  // holds because a value is replaced, never written in place, and the old bytes stay until the
  // tree is released.
  n.value.data = _text.StoreShared(iValue);
  n.value.targetSize = 0;
  n.count = static_cast<std::uint32_t>(iValue.size());
}

NodeId DUVDOMTree::DocumentElement() const {
  // The first element child of the document; comments, PIs and the document type before it are
  // skipped.
  const std::uint32_t count = ChildCount(kDocumentNode);
  for (std::uint32_t i = 0; i < count; ++i) {
    const NodeId c = Child(kDocumentNode, i);
    if (_nodes[c].type == kElement) return c;
  }
  return kNoNode;
}

// --- children -----------------------------------------------------------------------------------------

NodeId DUVDOMTree::Sibling(NodeId iNode, int iStep) const {
  const Node& n = _nodes[iNode];
  if (n.parent == kNoNode) return kNoNode;
  const std::uint32_t count = ChildCount(n.parent);
  // Computed as long so that index 0 with step -1 gives -1, and so kNoNode, instead of wrapping.
  const long at = static_cast<long>(n.index) + iStep;
  if (at < 0 || at >= static_cast<long>(count)) return kNoNode;
  return Child(n.parent, static_cast<std::uint32_t>(at));
}

bool DUVDOMTree::IsAncestorOrSelf(NodeId iAncestor, NodeId iNode) const {
  // Stops at the document or a detached node, whose parent is kNoNode.
  for (NodeId n = iNode; n != kNoNode; n = _nodes[n].parent)
    if (n == iAncestor) return true;
  return false;
}

template <class T>
std::uint32_t DUVDOMTree::Grow(BlockStore<T>& iStore, std::uint32_t iBegin, std::uint32_t iCount, bool iOwn) {
  // An owned range of n entries has Capacity(n) slots. For example, 5 entries in 8 slots grow in
  // place. An unowned range of 3 is copied to a new range of Capacity(4) = 4; a full owned range
  // of 4 moves to Capacity(5) = 8.
  if (iOwn && iCount < Capacity(iCount)) return iBegin;
  const std::uint32_t begin = iStore.Extend(Capacity(iCount + 1));
  for (std::uint32_t i = 0; i < iCount; ++i) iStore[begin + i] = iStore[iBegin + i];
  return begin;
}

void DUVDOMTree::Insert(NodeId iParent, NodeId iChild, std::uint32_t iPosition) {
  Node& p = _nodes[iParent];
  const std::uint32_t count = p.tree.childCount;
  // Growth must come before begin is read, since it may move the whole range.
  p.tree.childBegin = Grow(_slots, p.tree.childBegin, count, (p.flags & Node::kOwnChildRange) != 0);
  p.flags |= Node::kOwnChildRange;
  const std::uint32_t begin = p.tree.childBegin;
  // Shifts from the end backwards, so each slot is copied before it is overwritten, and each moved
  // child's index is updated.
  for (std::uint32_t i = count; i > iPosition; --i) {
    const NodeId moved = _slots[begin + i - 1];
    _slots[begin + i] = moved;
    _nodes[moved].index = i;
  }
  _slots[begin + iPosition] = iChild;
  p.tree.childCount = count + 1;
  Node& c = _nodes[iChild];
  c.parent = iParent;
  c.index = iPosition;
}

// Callers must pass a valid position. The range keeps its slots, and the stale slot past the new
// count is never read.
void DUVDOMTree::Remove(NodeId iParent, std::uint32_t iPosition) {
  Node& p = _nodes[iParent];
  const std::uint32_t begin = p.tree.childBegin;
  const std::uint32_t count = p.tree.childCount;
  Node& c = _nodes[_slots[begin + iPosition]];
  c.parent = kNoNode;
  c.index = 0;
  for (std::uint32_t i = iPosition + 1; i < count; ++i) {
    const NodeId moved = _slots[begin + i];
    _slots[begin + i - 1] = moved;
    _nodes[moved].index = i - 1;
  }
  p.tree.childCount = count - 1;
}

void DUVDOMTree::SetChildren(NodeId iParent, const NodeId* iChildren, std::uint32_t iCount) {
  // With no children the node keeps its zero range and stays as it is.
  if (iCount == 0) return;
  const std::uint32_t begin = _slots.Extend(iCount);
  for (std::uint32_t i = 0; i < iCount; ++i) {
    _slots[begin + i] = iChildren[i];
    Node& c = _nodes[iChildren[i]];
    c.parent = iParent;
    c.index = i;
  }
  Node& p = _nodes[iParent];
  p.tree.childBegin = begin;
  p.tree.childCount = iCount;
  // The range is exactly full, so the first Insert must copy it to a growable range.
  p.flags &= static_cast<std::uint8_t>(~Node::kOwnChildRange);
}

// --- attributes ---------------------------------------------------------------------------------------

long DUVDOMTree::FindAttribute(NodeId iElement, std::u16string_view iName) const {
  // Returns long so that -1 can sit beside every uint32 index.
  const std::uint32_t count = AttributeCount(iElement);
  if (count <= 8) {
    // A few attributes (the usual case): compared in turn, sizes first.
    for (std::uint32_t i = 0; i < count; ++i) {
      // Checks the size and first unit before memcmp, whose byte count is twice the UTF-16 length.
      const std::u16string& name = _names[AttributeAt(iElement, i).name]->utf16;
      if (name.size() == iName.size() && (iName.empty() || name[0] == iName[0]) &&
          std::memcmp(name.data(), iName.data(), iName.size() * 2) == 0)
        return i;
    }
    return -1;
  }
  // More than eight attributes: a binary search that relies on the order kept by SetAttribute and
  // required of SetAttributes.
  std::uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const std::uint32_t mid = (lo + hi) / 2;
    const int c = CompareNames(_names[AttributeAt(iElement, mid).name]->utf16, iName);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

Attribute DUVDOMTree::MakeAttribute(NameId iName, std::string_view iValue, bool iSpecified) {
  if (iValue.size() > Attribute::kSizeMask) throw DUVError("an attribute value is too long for the XML tree");
  return StoredAttribute(iName, _text.Store(iValue), iValue.size(), iSpecified);
}

Attribute DUVDOMTree::StoredAttribute(NameId iName, const char* iValue, std::size_t iSize, bool iSpecified) {
  if (iSize > Attribute::kSizeMask) throw DUVError("an attribute value is too long for the XML tree");
  Attribute a;
  a.name = iName;
  // For example, a 5-byte value given in the document packs to 0x80000005.
  a.sizeAndSpecified = static_cast<std::uint32_t>(iSize) | (iSpecified ? Attribute::kSpecifiedBit : 0u);
  a.value = iValue;
  return a;
}

void DUVDOMTree::SetAttribute(NodeId iElement, NameId iName, std::string_view iValue, bool iSpecified) {
  // The value is stored before the element is looked up; a failing size check leaves the element
  // unchanged.
  const Attribute fresh = MakeAttribute(iName, iValue, iSpecified);
  Node& e = _nodes[iElement];
  const std::u16string_view name = _names[iName]->utf16;
  const std::uint32_t count = e.count;
  std::uint32_t at = 0;
  while (at < count) {
    const int c = CompareNames(_names[AttributeAt(iElement, at).name]->utf16, name);
    if (c == 0) {
      // A replaced value's old bytes stay in the arena; the attribute keeps its sorted position.
      _attributes[e.tree.attributeBegin + at] = fresh;
      return;
    }
    if (c > 0) break;
    ++at;
  }
  e.tree.attributeBegin = Grow(_attributes, e.tree.attributeBegin, count, (e.flags & Node::kOwnAttributeRange) != 0);
  e.flags |= Node::kOwnAttributeRange;
  const std::uint32_t begin = e.tree.attributeBegin;
  for (std::uint32_t i = count; i > at; --i) _attributes[begin + i] = _attributes[begin + i - 1];
  _attributes[begin + at] = fresh;
  e.count = count + 1;
}

void DUVDOMTree::RemoveAttribute(NodeId iElement, std::uint32_t iIndex) {
  Node& e = _nodes[iElement];
  const std::uint32_t begin = e.tree.attributeBegin;
  // The range keeps its capacity and ownership; only the count drops.
  for (std::uint32_t i = iIndex + 1; i < e.count; ++i) _attributes[begin + i - 1] = _attributes[begin + i];
  --e.count;
}

void DUVDOMTree::SetAttributes(NodeId iElement, const Attribute* iAttributes, std::uint32_t iCount) {
  if (iCount == 0) return;
  const std::uint32_t begin = _attributes.Extend(iCount);
  for (std::uint32_t i = 0; i < iCount; ++i) _attributes[begin + i] = iAttributes[i];
  Node& e = _nodes[iElement];
  e.tree.attributeBegin = begin;
  e.count = iCount;
  e.flags &= static_cast<std::uint8_t>(~Node::kOwnAttributeRange);
}

// --- copies -------------------------------------------------------------------------------------------

NodeId DUVDOMTree::CopyOne(const DUVDOMTree& iFrom, NodeId iNode, bool iDefaults) {
  const Node& n = iFrom._nodes[iNode];
  switch (n.type) {
    case kElement: {
      // Names are interned again, because NameIds are only valid within their own tree; values are
      // copied into this tree's arena.
      const NodeId copy = NewElement(Intern(iFrom.NameOf(n.tree.name).utf16));
      const std::uint32_t count = iFrom.AttributeCount(iNode);
      std::vector<Attribute> attributes;
      attributes.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const Attribute& a = iFrom.AttributeAt(iNode, i);
        if (!iDefaults && !a.Specified()) continue;
        attributes.push_back(MakeAttribute(Intern(iFrom.NameOf(a.name).utf16), a.Value(), a.Specified()));
      }
      SetAttributes(copy, attributes.data(), static_cast<std::uint32_t>(attributes.size()));
      return copy;
    }
    case kText:
    case kCData:
    case kComment:
      return NewValueNode(static_cast<NodeType>(n.type), iFrom.Value(iNode));
    case kProcessingInstruction:
      return NewProcessingInstruction(iFrom.Target(iNode), iFrom.Value(iNode));
    case kDocumentType:
      // Only an empty document type node is made here.
      return NewDocumentType();
    default:
      throw DUVError("a document node cannot be copied into another document");
  }
}

NodeId DUVDOMTree::Copy(const DUVDOMTree& iFrom, NodeId iNode, bool iDeep, bool iDefaults) {
  const NodeId top = CopyOne(iFrom, iNode, iDefaults);
  if (!iDeep || iFrom.TypeOf(iNode) != kElement) return top;
  // Element by element, without recursion: a document may nest deeper than the stack allows.
  std::vector<std::pair<NodeId, NodeId>> pending{{iNode, top}};  // (source element, its copy)
  // Children are inserted at their source positions in order, so the copy keeps their order. Only
  // children that themselves have children are queued for a later pass.
  while (!pending.empty()) {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    const std::uint32_t count = iFrom.ChildCount(source);
    for (std::uint32_t i = 0; i < count; ++i) {
      const NodeId child = iFrom.Child(source, i);
      const NodeId childCopy = CopyOne(iFrom, child, iDefaults);
      Insert(copy, childCopy, i);
      if (iFrom.ChildCount(child) > 0) pending.emplace_back(child, childCopy);
    }
  }
  return top;
}

}  // namespace duv_dom
