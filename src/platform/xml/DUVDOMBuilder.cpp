/*
 * Builds a DUVDOMTree from the callbacks of a Xerces scanner. The scanner feeds the builder
 * document events (elements, text, comments, processing instructions) and DTD events, and
 * startDocument must come first because it creates the tree. Children are not linked one by one.
 * Each depth has a list in _levels, and when an element closes, its whole list is handed to the
 * tree in one SetChildren call; _open is the stack of open elements. Consecutive character events
 * collect in _text and are written into the text node just before the next structural event.
 * Declarations of the internal subset are rebuilt as text in _subset. endDocument moves the
 * finished tree into _done.
 */
#include "xml/DUVDOMBuilder.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "kernel/DUVUTF.h"

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLNotationDecl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/DTD/DTDAttDef.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <cstring>
#include <utility>

using namespace XERCES_CPP_NAMESPACE;
using namespace duv_dom;

namespace {

// A null pointer counts as length 0, so absent scanner strings convert to "".
std::size_t Length(const XMLCh* iText) { return iText ? std::char_traits<char16_t>::length(iText) : 0; }

std::string Utf8(const XMLCh* iText, std::size_t iLength) {
  std::string out;
  duv_utf::Utf16ToUtf8Exact(iText, iLength, out);
  return out;
}
std::string Utf8(const XMLCh* iText) { return Utf8(iText, Length(iText)); }

}  // namespace

DUVDOMBuilder::DUVDOMBuilder() {
  // The member _unused is installed as the document and DTD handler.
  setDocumentHandler(&_unused);
  setDTDHandler(&_unused);
}

// --- names --------------------------------------------------------------------------------------------

NameId DUVDOMBuilder::Name(const XMLCh* iName, std::size_t iLength) {
  // The name count is taken before interning, so only a name that is new and pushes the total over
  // kDistinctNameLimit throws; names already seen never do.
  const std::size_t before = _tree->NameCount();
  const NameId id = _tree->Intern(std::u16string_view(iName, iLength));
  if (_tree->NameCount() > before && _tree->NameCount() > kDistinctNameLimit) {
    const Locator* where = getScanner().getLocator();
    // The error carries the scanner's current system id, line and column when a locator is
    // available, and empty/0 otherwise.
    throw DUVXMLParseError("more than " + std::to_string(kDistinctNameLimit) +
                               " different element, attribute and entity names in the document",
                           where ? Utf8(where->getSystemId()) : std::string(),
                           where ? static_cast<unsigned long>(where->getLineNumber()) : 0,
                           where ? static_cast<unsigned long>(where->getColumnNumber()) : 0);
  }
  return id;
}

NameId DUVDOMBuilder::ElementName(const XMLElementDecl& iElement) {
  // The scanner keeps one declaration per element name for the whole document: a small table keyed by its address
  // finds the name without hashing it.
  KnownElement& known = _elementNames[(reinterpret_cast<std::uintptr_t>(&iElement) >> 4) % kKnownElements];
  if (known.declaration == &iElement) return known.name;
  const XMLCh* name = iElement.getFullName();
  // A miss interns the full name through Name, so it counts toward the name limit, and the slot is
  // refilled.
  known = {&iElement, Name(name, Length(name))};
  return known.name;
}

bool DUVDOMBuilder::IsName(NameId iName, const XMLCh* iText, std::size_t iLength) const {
  const std::u16string& known = _tree->NameOf(iName).utf16;
  // The lengths are compared first, so memcmp never reads past the shorter name.
  return known.size() == iLength && std::memcmp(known.data(), iText, iLength * sizeof(XMLCh)) == 0;
}

// --- document -----------------------------------------------------------------------------------------

void DUVDOMBuilder::resetDocument() {
  _tree.reset();
  _done.reset();
  _levels.clear();
  _open.clear();
  _depth = 0;
  _current = kNoNode;
  _textOpen = false;
  _text.clear();
  _withinElement = false;
  _inInternalSubset = false;
  _subset.clear();
  // The cache is cleared because declarations of a later document may reuse the same addresses for
  // different names.
  for (KnownElement& known : _elementNames) known = KnownElement();
  _layouts.clear();
}

void DUVDOMBuilder::startDocument() {
  resetDocument();
  _tree = std::make_shared<DUVDOMTree>();
  // Level 0 collects the document node's own children.
  _levels.resize(1);
  _open.push_back(kDocumentNode);
  _current = kDocumentNode;
}

void DUVDOMBuilder::endDocument() {
  FlushText();
  const std::vector<NodeId>& children = _levels[0];
  // The document's children are linked only here, after any pending text has been written.
  _tree->SetChildren(kDocumentNode, children.data(), static_cast<std::uint32_t>(children.size()));
  _done = std::move(_tree);
  _tree.reset();
}

void DUVDOMBuilder::XMLDecl(const XMLCh* const iVersion, const XMLCh* const, const XMLCh* const iStandalone,
                            const XMLCh* const) {
  // A missing or empty version leaves the tree's default version in place.
  if (iVersion && *iVersion) {
    // The scanner reads any 1.x version as 1.0; a document knows only 1.0 and 1.1.
    if (!XMLString::equals(iVersion, XMLUni::fgVersion1_0) && !XMLString::equals(iVersion, XMLUni::fgVersion1_1))
      throw DUVXMLParseError("implementation does not support the requested type of object or operation",
                             Utf8(getScanner().getLocator()->getSystemId()), 0, 0);
    _tree->xmlVersion = Utf8(iVersion);
  }
  // Only "yes" sets standalone; "no" or no declaration leaves it false.
  _tree->standalone = iStandalone && XMLString::equals(iStandalone, XMLUni::fgYesString);
}

void DUVDOMBuilder::Append(NodeId iNode) {
  _levels[_depth].push_back(iNode);
  // _current always ends up on the last appended node. Every event other than character data
  // flushes text before it appends, so while a text node is open it is the last node appended, and
  // FlushText writes into it.
  _current = iNode;
}

// --- content ------------------------------------------------------------------------------------------

void DUVDOMBuilder::startElement(const XMLElementDecl& iElement, const unsigned int iUrlId, const XMLCh* const iPrefix,
                                 const RefVectorOf<XMLAttr>& iAttributes, const XMLSize_t iCount, const bool iEmpty,
                                 const bool iRoot) {
  FlushText();
  const NameId name = ElementName(iElement);
  const NodeId element = _tree->NewElement(name);
  // Elements of one name mostly carry the same attributes in the same order: the names and the name order of the
  // last element of this name are tried first.
  if (_layouts.size() <= name) _layouts.resize(name + 1);
  Layout& layout = _layouts[name];
  // The cached layout is a candidate only when the attribute count matches. A single differing
  // name at index i switches to interning for i and every later attribute.
  bool same = layout.names.size() == iCount;
  _attributes.clear();
  for (XMLSize_t i = 0; i < iCount; ++i) {
    const XMLAttr* a = iAttributes.elementAt(i);
    const XMLCh* attributeName = a->getName();
    const std::size_t nameLength = Length(attributeName);
    NameId id;
    if (same && IsName(layout.names[i], attributeName, nameLength)) {
      id = layout.names[i];
    } else {
      same = false;
      id = Name(attributeName, nameLength);
    }
    // The value goes straight into the document's text storage.
    const XMLCh* value = a->getValue();
    const std::size_t valueLength = Length(value);
    TextArena& text = _tree->Text();
    // Each UTF-16 unit needs at most 3 UTF-8 bytes, so 3 × length is enough. For example, a
    // 10-unit value reserves 30 bytes. Above 1024 units, the exact size is measured instead of
    // over-reserving.
    char* room = text.Reserve(valueLength > 1024 ? duv_utf::Utf8Size(value, valueLength) : 3 * valueLength);
    const std::size_t size = duv_utf::Utf16ToUtf8Exact(value, valueLength, room);
    text.Commit(room, size);
    // An empty value points at "" rather than the reserved room.
    _attributes.push_back(DUVDOMTree::StoredAttribute(id, size ? room : "", size, a->getSpecified()));
  }
  if (!same) {
    // In name order, as the DOM keeps them (a few attributes each: insertion).
    layout.names.resize(iCount);
    layout.order.resize(iCount);
    for (std::uint32_t i = 0; i < iCount; ++i) {
      layout.names[i] = _attributes[i].name;
      const std::u16string& attributeName = _tree->NameOf(_attributes[i].name).utf16;
      std::uint32_t at = i;
      while (at > 0 &&
             DUVDOMTree::CompareNames(_tree->NameOf(_attributes[layout.order[at - 1]].name).utf16, attributeName) > 0) {
        layout.order[at] = layout.order[at - 1];
        --at;
      }
      layout.order[at] = i;
    }
  }
  _sorted.resize(iCount);
  // The sorted list is built from this element's values using the cached or just-computed order.
  for (std::uint32_t i = 0; i < iCount; ++i) _sorted[i] = _attributes[layout.order[i]];
  _tree->SetAttributes(element, _sorted.data(), static_cast<std::uint32_t>(iCount));
  Append(element);
  ++_depth;
  // A level's vector is reused across elements, keeping its capacity, and is cleared before use.
  if (_levels.size() <= _depth) _levels.resize(_depth + 1);
  _levels[_depth].clear();
  _open.push_back(element);
  _withinElement = true;
  // An empty element closes at once, so its child list stays empty.
  if (iEmpty) endElement(iElement, iUrlId, iRoot, iPrefix);
}

void DUVDOMBuilder::CloseLevel() {
  const std::vector<NodeId>& children = _levels[_depth];
  const NodeId element = _open.back();
  // The closed element receives all its collected children in one call, and the depth returns to
  // its parent's level.
  _tree->SetChildren(element, children.data(), static_cast<std::uint32_t>(children.size()));
  _open.pop_back();
  --_depth;
  _current = element;
}

void DUVDOMBuilder::endElement(const XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) {
  FlushText();
  CloseLevel();
  // Once the document element closes, later character data is no longer kept.
  if (_depth == 0) _withinElement = false;
}

void DUVDOMBuilder::Characters(const XMLCh* iChars, std::size_t iLength) {
  // Characters outside the document element are not kept; consecutive ones make one text node.
  if (!_withinElement) return;
  if (!_textOpen) {
    // The text node is created empty; its value is set only at FlushText.
    Append(_tree->NewValueNode(kText, std::string_view()));
    _textOpen = true;
    _text.clear();
  }
  duv_utf::Utf16ToUtf8Exact(iChars, iLength, _text);
}

void DUVDOMBuilder::FlushText() {
  if (!_textOpen) return;
  _tree->SetValue(_current, _text);
  _textOpen = false;
  // A long text's room is given back rather than kept for the parser's life.
  if (_text.capacity() > (1u << 20)) std::string().swap(_text);
  else _text.clear();
}

void DUVDOMBuilder::docCharacters(const XMLCh* const iChars, const XMLSize_t iLength, const bool iCData) {
  if (!iCData) {
    Characters(iChars, iLength);
    return;
  }
  // A CDATA section always becomes its own node and never merges with neighbouring text. Outside
  // the document element it is dropped.
  if (!_withinElement) return;
  FlushText();
  Append(_tree->NewValueNode(kCData, Utf8(iChars, iLength)));
}

void DUVDOMBuilder::ignorableWhitespace(const XMLCh* const iChars, const XMLSize_t iLength, const bool) {
  // Ignorable whitespace is kept as ordinary text.
  Characters(iChars, iLength);
}

void DUVDOMBuilder::docComment(const XMLCh* const iText) {
  FlushText();
  // Comments, and processing instructions below, are appended even outside the document element,
  // at level 0.
  Append(_tree->NewValueNode(kComment, Utf8(iText)));
}

void DUVDOMBuilder::docPI(const XMLCh* const iTarget, const XMLCh* const iData) {
  FlushText();
  Append(_tree->NewProcessingInstruction(Utf8(iTarget), Utf8(iData)));
}

// --- document type ------------------------------------------------------------------------------------
// The internal subset is written back as the DOM writes it: declarations rebuilt from what the scanner read.

void DUVDOMBuilder::Subset(const XMLCh* iText) {
  if (iText) _subset.append(iText);
}
void DUVDOMBuilder::Subset(const XMLCh* iText, std::size_t iLength) { _subset.append(iText, iLength); }

void DUVDOMBuilder::SubsetIds(const XMLCh* iPublicId, const XMLCh* iSystemId) {
  using Id = std::pair<const XMLCh*, const XMLCh*>;  // keyword, identifier
  // Writes ` PUBLIC "id"` and ` SYSTEM "id"`, in that order, skipping each one whose identifier is
  // null.
  for (const Id& id : {Id(XMLUni::fgPubIDString, iPublicId), Id(XMLUni::fgSysIDString, iSystemId)}) {
    if (!id.second) continue;
    Subset(u" ");
    Subset(id.first);
    Subset(u" \"");
    Subset(id.second);
    Subset(u"\"");
  }
}

void DUVDOMBuilder::doctypeDecl(const DTDElementDecl& iRoot, const XMLCh* const iPublicId, const XMLCh* const iSystemId,
                                const bool, const bool) {
  FlushText();
  // The document type's name, public id and system id are stored once on the tree; the node
  // appended here only marks its position.
  _tree->doctype.name = Utf8(iRoot.getFullName());
  _tree->doctype.publicId = Utf8(iPublicId);
  _tree->doctype.systemId = Utf8(iSystemId);
  Append(_tree->NewDocumentType());
}

void DUVDOMBuilder::endIntSubset() {
  // The collected UTF-16 subset becomes the doctype's UTF-8 internal subset text.
  _tree->doctype.internalSubset = Utf8(_subset.data(), _subset.size());
  _inInternalSubset = false;
}

void DUVDOMBuilder::doctypeComment(const XMLCh* const iText) {
  // Comments are recorded only while the internal subset is being read.
  if (!_inInternalSubset || !iText) return;
  Subset(XMLUni::fgCommentString);
  Subset(u" ");
  Subset(iText);
  Subset(u" -->");
}

void DUVDOMBuilder::doctypePI(const XMLCh* const iTarget, const XMLCh* const iData) {
  if (!_inInternalSubset) return;
  Subset(u"<?");
  Subset(iTarget);
  Subset(u" ");
  Subset(iData);
  Subset(u"?>");
}

void DUVDOMBuilder::doctypeWhitespace(const XMLCh* const iChars, const XMLSize_t iLength) {
  if (_inInternalSubset) Subset(iChars, iLength);
}

void DUVDOMBuilder::elementDecl(const DTDElementDecl& iElement, const bool) {
  if (!_inInternalSubset) return;
  Subset(u"<!");
  Subset(XMLUni::fgElemString);
  Subset(u" ");
  Subset(iElement.getFullName());
  // The content model is written only when the scanner supplies a formatted one.
  if (const XMLCh* model = iElement.getFormattedContentModel()) {
    Subset(u" ");
    Subset(model);
  }
  Subset(u">");
}

void DUVDOMBuilder::startAttList(const DTDElementDecl& iElement) {
  if (!_inInternalSubset) return;
  Subset(u"<!");
  Subset(XMLUni::fgAttListString);
  Subset(u" ");
  Subset(iElement.getFullName());
}

void DUVDOMBuilder::attDef(const DTDElementDecl& iElement, const DTDAttDef& iAttribute, const bool) {
  // Every attribute name declared in the DTD is interned, inside the subset or not, so it counts
  // toward the distinct-name limit.
  Name(iAttribute.getFullName(), Length(iAttribute.getFullName()));
  if (!_inInternalSubset || !iElement.hasAttDefs()) return;
  Subset(iAttribute.getFullName());
  const XMLCh* type = nullptr;
  switch (iAttribute.getType()) {
    case XMLAttDef::CData:
      type = XMLUni::fgCDATAString;
      break;
    case XMLAttDef::ID:
      type = XMLUni::fgIDString;
      break;
    case XMLAttDef::IDRef:
      type = XMLUni::fgIDRefString;
      break;
    case XMLAttDef::IDRefs:
      type = XMLUni::fgIDRefsString;
      break;
    case XMLAttDef::Entity:
      type = XMLUni::fgEntityString;
      break;
    case XMLAttDef::Entities:
      type = XMLUni::fgEntitiesString;
      break;
    case XMLAttDef::NmToken:
      type = XMLUni::fgNmTokenString;
      break;
    case XMLAttDef::NmTokens:
      type = XMLUni::fgNmTokensString;
      break;
    case XMLAttDef::Notation:
      type = XMLUni::fgNotationString;
      break;
    case XMLAttDef::Enumeration: {
      Subset(u" ");
      const XMLCh* values = iAttribute.getEnumeration();
      const std::size_t length = Length(values);
      if (length > 0) {
        Subset(u"(");
        // The scanner gives the enumerated values separated by spaces, and they are written as an
        // XML choice. For example, "red green" becomes "(red|green)".
        for (std::size_t i = 0; i < length; ++i) _subset.push_back(values[i] == u' ' ? u'|' : values[i]);
        Subset(u")");
      }
      break;
    }
    default:
      break;
  }
  if (type) {
    Subset(u" ");
    Subset(type);
  }
  const XMLCh* presence = nullptr;
  // The default type adds #REQUIRED, #IMPLIED or #FIXED. Any other kind adds no keyword, only the
  // value below when one is present.
  switch (iAttribute.getDefaultType()) {
    case XMLAttDef::Required:
      presence = XMLUni::fgRequiredString;
      break;
    case XMLAttDef::Implied:
      presence = XMLUni::fgImpliedString;
      break;
    case XMLAttDef::Fixed:
      presence = XMLUni::fgFixedString;
      break;
    default:
      break;
  }
  if (presence) {
    Subset(u" ");
    Subset(presence);
  }
  if (const XMLCh* value = iAttribute.getValue()) {
    Subset(u" \"");
    Subset(value);
    Subset(u"\"");
  }
}

void DUVDOMBuilder::endAttList(const DTDElementDecl&) {
  if (_inInternalSubset) Subset(u">");
}

void DUVDOMBuilder::entityDecl(const DTDEntityDecl& iEntity, const bool, const bool) {
  // Entity names, like attribute names, are interned whether or not they are written to the
  // subset.
  Name(iEntity.getName(), Length(iEntity.getName()));
  if (!_inInternalSubset) return;
  Subset(u"<!");
  Subset(XMLUni::fgEntityString);
  Subset(u" ");
  Subset(iEntity.getName());
  SubsetIds(iEntity.getPublicId(), iEntity.getSystemId());
  if (const XMLCh* notation = iEntity.getNotationName()) {
    Subset(u" ");
    Subset(XMLUni::fgNDATAString);
    Subset(u" ");
    Subset(notation);
  }
  // When an entity has a value, it is written quoted after any external ids and notation.
  if (const XMLCh* value = iEntity.getValue()) {
    Subset(u" \"");
    Subset(value);
    Subset(u"\"");
  }
  Subset(u">");
}

void DUVDOMBuilder::notationDecl(const XMLNotationDecl& iNotation, const bool) {
  if (!_inInternalSubset) return;
  Subset(u"<!");
  Subset(XMLUni::fgNotationString);
  Subset(u" ");
  Subset(iNotation.getName());
  SubsetIds(iNotation.getPublicId(), iNotation.getSystemId());
  Subset(u">");
}
