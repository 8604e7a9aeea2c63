#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

#include "xml/DUVDOMInternal.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "kernel/DUVUTF.h"

#include <cstring>

using namespace XERCES_CPP_NAMESPACE;

namespace {

std::string DomErrorText(const DOMException& e) {
  std::string m;
  if (e.getMessage()) duv_utf::Utf16ToUtf8(e.getMessage(), XMLString::stringLen(e.getMessage()), m);
  return "DOM error " + std::to_string(static_cast<int>(e.code)) + (m.empty() ? "" : ": " + m);
}

// Runs a Xerces-C call, turning its DOM exceptions into the platform's error.
template <class F>
auto Guard(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const DOMException& e) {
    throw DUVError(std::string(what) + ": " + DomErrorText(e));
  }
}

void RequireNode(const void* p, const char* what) {
  if (!p) throw DUVNullHandleError(what);
}

}  // namespace

// --- holder ----------------------------------------------------------------------------------

DUVDOMDocumentHolder::~DUVDOMDocumentHolder() {
  if (doc) doc->release();
}

const std::vector<DOMNode*>& DUVDOMDocumentHolder::Children(DOMNode* iParent) {
  Slot* victim = &_slots[0];
  for (Slot& s : _slots) {
    if (s.parent == iParent && s.version == version) {
      s.lastUse = ++_clock;
      return s.children;
    }
    if (s.lastUse < victim->lastUse) victim = &s;
  }
  Slot& s = *victim;
  s.lastUse = ++_clock;
  s.parent = iParent;
  s.version = version;
  s.children.clear();
  for (DOMNode* c = iParent->getFirstChild(); c; c = c->getNextSibling()) s.children.push_back(c);
  return s.children;
}

DOM_NodeList DUVDOMAccess::MakeList(const Holder& iHolder, DOMNode* iParent) {
  DOM_NodeList l;
  if (iParent) {
    l._holder = iHolder;
    l._parent = iParent;
  }
  return l;
}

DOM_NamedNodeMap DUVDOMAccess::MakeMap(const Holder& iHolder, DOMNamedNodeMap* iMap) {
  DOM_NamedNodeMap m;
  if (iMap) {
    m._holder = iHolder;
    m._map = iMap;
  }
  return m;
}

DOM_Document DUVDOMAccess::Adopt(DOMDocument* iDoc) {
  if (!iDoc) return DOM_Document();
  auto holder = std::make_shared<DUVDOMDocumentHolder>(iDoc);
  return Make<DOM_Document>(holder, iDoc);
}

// --- DOMString -------------------------------------------------------------------------------

DOMString::DOMString(const char* iUTF8) {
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

char* DOMString::transcode() const {
  std::string s = toUTF8();
  char* out = new char[s.size() + 1];
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

std::string DOMString::toUTF8() const {
  std::string s;
  duv_utf::Utf16ToUtf8(_text.data(), _text.size(), s);
  return s;
}

DOMString& DOMString::appendData(const DOMString& iOther) {
  if (iOther._null) return *this;
  _null = false;
  _text += iOther._text;
  return *this;
}

// --- DOM_Node --------------------------------------------------------------------------------

DOM_Node& DOM_Node::operator=(std::nullptr_t) {
  _holder.reset();
  _node = nullptr;
  return *this;
}

short DOM_Node::getNodeType() const { return _node ? static_cast<short>(_node->getNodeType()) : 0; }
DOMString DOM_Node::getNodeName() const { return _node ? DOMString(_node->getNodeName()) : DOMString(); }
bool DOM_Node::nodeNameEquals(const DOMString& iName) const {
  if (!_node || iName.isNull()) return false;
  return XMLString::equals(_node->getNodeName(), iName.rawBuffer());
}
DOMString DOM_Node::getNodeValue() const { return _node ? DOMString(_node->getNodeValue()) : DOMString(); }

void DOM_Node::setNodeValue(const DOMString& iValue) {
  RequireNode(_node, "DOM_Node");
  Guard("setNodeValue", [&] { _node->setNodeValue(iValue.isNull() ? nullptr : iValue.rawBuffer()); });
}

DOM_NodeList DOM_Node::getChildNodes() const { return DUVDOMAccess::MakeList(_holder, _node); }

DOM_NamedNodeMap DOM_Node::getAttributes() const {
  return _node ? DUVDOMAccess::MakeMap(_holder, _node->getAttributes()) : DOM_NamedNodeMap();
}

DOM_Node DOM_Node::getParentNode() const {
  return _node ? DUVDOMAccess::Make<DOM_Node>(_holder, _node->getParentNode()) : DOM_Node();
}
DOM_Node DOM_Node::getFirstChild() const {
  return _node ? DUVDOMAccess::Make<DOM_Node>(_holder, _node->getFirstChild()) : DOM_Node();
}
DOM_Node DOM_Node::getLastChild() const {
  return _node ? DUVDOMAccess::Make<DOM_Node>(_holder, _node->getLastChild()) : DOM_Node();
}
DOM_Node DOM_Node::getNextSibling() const {
  return _node ? DUVDOMAccess::Make<DOM_Node>(_holder, _node->getNextSibling()) : DOM_Node();
}
DOM_Node DOM_Node::getPreviousSibling() const {
  return _node ? DUVDOMAccess::Make<DOM_Node>(_holder, _node->getPreviousSibling()) : DOM_Node();
}
bool DOM_Node::hasChildNodes() const { return _node && _node->hasChildNodes(); }

DOM_Document DOM_Node::getOwnerDocument() const {
  if (!_node) return DOM_Document();
  return DUVDOMAccess::Make<DOM_Document>(_holder, _holder ? _holder->doc : nullptr);
}

DOM_Node DOM_Node::appendChild(const DOM_Node& iChild) { return insertBefore(iChild, DOM_Node()); }

DOM_Node DOM_Node::insertBefore(const DOM_Node& iChild, const DOM_Node& iRef) {
  RequireNode(_node, "DOM_Node");
  RequireNode(iChild._node, "DOM_Node (child)");
  if (iChild._holder != _holder) throw DUVError("insertBefore: the node belongs to another document");
  Guard("insertBefore", [&] { return _node->insertBefore(iChild._node, iRef._node); });
  _holder->Changed();
  return iChild;
}

DOM_Node DOM_Node::removeChild(const DOM_Node& iChild) {
  RequireNode(_node, "DOM_Node");
  RequireNode(iChild._node, "DOM_Node (child)");
  Guard("removeChild", [&] { return _node->removeChild(iChild._node); });
  _holder->Changed();
  return iChild;
}

DOM_Node DOM_Node::cloneNode(bool iDeep) const {
  if (!_node) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_holder, Guard("cloneNode", [&] { return _node->cloneNode(iDeep); }));
}

// --- DOM_Element -----------------------------------------------------------------------------

DOM_Element::DOM_Element(const DOM_Node& iNode) {
  if (iNode.getNodeType() == ELEMENT_NODE) DOM_Node::operator=(iNode);
}

DOMString DOM_Element::getTagName() const { return getNodeName(); }

DOMString DOM_Element::getAttribute(const DOMString& iName) const {
  if (!_node) return DOMString();
  return DOMString(static_cast<DOMElement*>(_node)->getAttribute(iName.rawBuffer()));
}

bool DOM_Element::hasAttribute(const DOMString& iName) const {
  return _node && static_cast<DOMElement*>(_node)->getAttributeNode(iName.rawBuffer()) != nullptr;
}

void DOM_Element::setAttribute(const DOMString& iName, const DOMString& iValue) {
  RequireNode(_node, "DOM_Element");
  Guard("setAttribute", [&] { static_cast<DOMElement*>(_node)->setAttribute(iName.rawBuffer(), iValue.rawBuffer()); });
}

void DOM_Element::removeAttribute(const DOMString& iName) {
  RequireNode(_node, "DOM_Element");
  Guard("removeAttribute", [&] { static_cast<DOMElement*>(_node)->removeAttribute(iName.rawBuffer()); });
}

// --- DOM_Document ----------------------------------------------------------------------------

DOM_Document::DOM_Document(const DOM_Node& iNode) {
  if (iNode.getNodeType() == DOCUMENT_NODE) DOM_Node::operator=(iNode);
}

DOM_Document DOM_Document::createDocument() {
  if (FAILED(DUVXMLParser::Initialize())) throw DUVError("the XML subsystem cannot start");
  static const XMLCh core[] = {u'C', u'o', u'r', u'e', 0};
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(core);
  if (!impl) throw DUVError("no DOM implementation");
  return DUVDOMAccess::Adopt(Guard("createDocument", [&] { return impl->createDocument(); }));
}

DOM_Element DOM_Document::getDocumentElement() const {
  if (!_node) return DOM_Element();
  return DUVDOMAccess::Make<DOM_Element>(_holder, static_cast<DOMDocument*>(_node)->getDocumentElement());
}

DOM_Element DOM_Document::createElement(const DOMString& iTagName) {
  RequireNode(_node, "DOM_Document");
  return DUVDOMAccess::Make<DOM_Element>(_holder, Guard("createElement", [&] {
                                           return static_cast<DOMDocument*>(_node)->createElement(iTagName.rawBuffer());
                                         }));
}

DOM_Node DOM_Document::createTextNode(const DOMString& iData) {
  RequireNode(_node, "DOM_Document");
  return DUVDOMAccess::Make<DOM_Node>(_holder, Guard("createTextNode", [&] {
                                        return static_cast<DOMDocument*>(_node)->createTextNode(iData.rawBuffer());
                                      }));
}

DOM_Node DOM_Document::createComment(const DOMString& iData) {
  RequireNode(_node, "DOM_Document");
  return DUVDOMAccess::Make<DOM_Node>(_holder, Guard("createComment", [&] {
                                        return static_cast<DOMDocument*>(_node)->createComment(iData.rawBuffer());
                                      }));
}

DOM_Node DOM_Document::importNode(const DOM_Node& iNode, bool iDeep) {
  RequireNode(_node, "DOM_Document");
  DOMNode* src = DUVDOMAccess::Raw(iNode);
  RequireNode(src, "DOM_Node (imported)");
  return DUVDOMAccess::Make<DOM_Node>(
      _holder, Guard("importNode", [&] { return static_cast<DOMDocument*>(_node)->importNode(src, iDeep); }));
}

// --- DOM_NodeList, DOM_NamedNodeMap ----------------------------------------------------------

unsigned int DOM_NodeList::getLength() const {
  if (!_parent) return 0;
  return static_cast<unsigned int>(_holder->Children(_parent).size());
}

DOM_Node DOM_NodeList::item(unsigned int iIndex) const {
  if (!_parent) return DOM_Node();
  const auto& children = _holder->Children(_parent);
  if (iIndex >= children.size()) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_holder, children[iIndex]);
}

unsigned int DOM_NamedNodeMap::getLength() const { return _map ? static_cast<unsigned int>(_map->getLength()) : 0; }

DOM_Node DOM_NamedNodeMap::item(unsigned int iIndex) const {
  if (!_map) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_holder, _map->item(iIndex));
}

DOM_Node DOM_NamedNodeMap::getNamedItem(const DOMString& iName) const {
  if (!_map) return DOM_Node();
  return DUVDOMAccess::Make<DOM_Node>(_holder, _map->getNamedItem(iName.rawBuffer()));
}
