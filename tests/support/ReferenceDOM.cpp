/*
 * Produces reference results with plain Xerces-C so that tests can check the platform's DOM
 * handles against them. RefParseBytes sets up a XercesDOMParser whose error handler and entity
 * resolver both throw a private Stop value. The first fatal error or any external entity therefore
 * unwinds out of parse() and becomes a RefParse carrying a message and a position. The two writers
 * share Serialise, which builds a fresh serialiser for each call and turns Xerces exceptions into
 * an empty optional. FirstDifference walks the handle tree and the reference tree in step through
 * TreeComparison and reports only the first mismatch.
 */
#include "ReferenceDOM.h"

#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstdio>
#include <stdexcept>

using namespace xercesc;

namespace duvtest {

namespace {

// How a reference parse stops.
struct Stop {
  std::string message;
  // Both line and column are 0 when no position applies, as for a refused external entity.
  unsigned long line;
  unsigned long column;
};

std::string Utf8(const XMLCh* iText) { return DOMString(iText).toUTF8(); }

// Warnings and errors return so the parse goes on; only fatalError throws Stop, which unwinds out
// of parser.parse() and is caught in RefParseBytes.
class StoppingErrorHandler : public ErrorHandler {
public:
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException&) override {}
  void fatalError(const SAXParseException& e) override {
    throw Stop{Utf8(e.getMessage()), static_cast<unsigned long>(e.getLineNumber()),
               static_cast<unsigned long>(e.getColumnNumber())};
  }
  void resetErrors() override {}
};

class RefusingResolver : public XMLEntityResolver {
public:
  InputSource* resolveEntity(XMLResourceIdentifier*) override { throw Stop{"external entity refused", 0, 0}; }
};

void Initialize() {
  if (FAILED(DUVXMLParser::Initialize())) throw std::runtime_error("the XML subsystem does not start");
}

// iFeatures is the feature string, "LS" for the writers and "Core" for new documents; the
// subsystem is started first, and a missing implementation throws rather than returning null.
DOMImplementation* Implementation(const char16_t* iFeatures) {
  Initialize();
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(iFeatures);
  if (!impl) throw std::runtime_error("no DOM implementation");
  return impl;
}

// Runs iWrite with a serialiser set up for the given form; nothing when the serialiser raises.
template <class Write>
auto Serialise(bool iPrettyPrint, bool iDeclaration, Write&& iWrite) -> decltype(iWrite(nullptr)) {
  DOMImplementation* impl = Implementation(u"LS");
  try {
    // The serialiser is released on every way out, including a Xerces exception thrown from
    // iWrite.
    std::unique_ptr<DOMLSSerializer, XercesRelease> serializer(impl->createLSSerializer());
    DOMConfiguration* config = serializer->getDomConfig();
    config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, iPrettyPrint);
    config->setParameter(XMLUni::fgDOMXMLDeclaration, iDeclaration);
    return iWrite(serializer.get());
  } catch (const XMLException&) {
    return {};
  } catch (const DOMException&) {
    return {};
  } catch (const OutOfMemoryException&) {
    return {};
  }
}

}  // namespace

RefParse RefParseBytes(const std::string& iBytes, bool iValidate) {
  Initialize();
  RefParse result;
  StoppingErrorHandler errors;
  RefusingResolver resolver;
  // The manager is a local that outlives parse() and caps entity expansion at the same limit the
  // platform parser uses.
  SecurityManager security;
  security.setEntityExpansionLimit(DUVXMLParser::EntityExpansionLimit);
  XercesDOMParser parser;
  // Val_Auto validates only when the document declares a DTD, so iValidate has no effect on a
  // document without one.
  parser.setValidationScheme(iValidate ? XercesDOMParser::Val_Auto : XercesDOMParser::Val_Never);
  parser.setDoNamespaces(false);
  parser.setDoSchema(false);
  parser.setLoadExternalDTD(false);
  parser.setLoadSchema(false);
  // With default resolution off, the throwing resolver is the only route to an external entity.
  parser.setDisableDefaultEntityResolution(true);
  // Entity references are replaced by their expansion, so no EntityReference nodes appear in the
  // tree.
  parser.setCreateEntityReferenceNodes(false);
  parser.setXMLEntityResolver(&resolver);
  parser.setSecurityManager(&security);
  parser.setErrorHandler(&errors);
  // The buffer is not adopted: iBytes still owns the bytes and outlives the parse.
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(iBytes.data()), iBytes.size(), u"reference", false);
  try {
    parser.parse(source);
  } catch (const Stop& stop) {
    result.message = stop.message;
    result.line = stop.line;
    result.column = stop.column;
    return result;
  } catch (const XMLException& e) {
    result.message = Utf8(e.getMessage());
    return result;
  } catch (const DOMException& e) {
    result.message = Utf8(e.getMessage());
    return result;
  }
  // Without validation, an error the parser reports but goes on after still refuses the document.
  if (parser.getErrorCount() != 0 && !iValidate) {
    result.message = "document is not well-formed";
    return result;
  }
  // The document is taken out of the parser so it survives the parser's destruction; RefDocument
  // releases it.
  result.doc.reset(parser.adoptDocument());
  return result;
}

// The new document has no children and is released by RefDocument.
RefDocument RefCreateDocument() { return RefDocument(Implementation(u"Core")->createDocument()); }

std::optional<std::string> RefWriteFile(const DOMNode* iNode) {
  return Serialise(true, true, [&](DOMLSSerializer* iSerializer) -> std::optional<std::string> {
    // A new output object is made for each call and released on return; it writes UTF-8 into the
    // memory target.
    std::unique_ptr<DOMLSOutput, XercesRelease> output(Implementation(u"LS")->createLSOutput());
    output->setEncoding(u"UTF-8");
    MemBufFormatTarget target;
    output->setByteStream(&target);
    if (!iSerializer->write(iNode, output.get())) return std::nullopt;
    // All getLen() bytes are copied, so embedded zero bytes are kept.
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
  });
}

std::optional<std::u16string> RefWriteString(const DOMNode* iNode) {
  return Serialise(false, false, [&](DOMLSSerializer* iSerializer) -> std::optional<std::u16string> {
    // The returned text belongs to the caller; it is copied into the u16string first and then
    // freed with XMLString::release.
    XMLCh* text = iSerializer->writeToString(iNode);
    if (!text) return std::nullopt;
    std::u16string out(text);
    XMLString::release(&text);
    return out;
  });
}

// At most 200 UTF-16 units are shown, followed by "..." after the closing quote; for example, a
// 250-unit string shows units 0 to 199 and then "\"...".
std::string Show(const DOMString& iText) {
  if (iText.isNull()) return "null";
  const std::u16string text(iText.rawBuffer(), iText.length());
  std::string out = "\"";
  const std::size_t shown = text.size() < 200 ? text.size() : 200;
  for (std::size_t i = 0; i < shown; ++i) {
    const char16_t c = text[i];
    // A high surrogate followed by a low one is written as one UTF-8 character, and i skips the
    // low half; the lookahead uses the full length, so a pair starting at unit 199 is still shown
    // whole.
    const bool pair =
        c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out += static_cast<char>(c);
    } else if (pair) {
      out += DOMString(text.data() + i, 2).toUTF8();
      ++i;
    } else if (c >= 0xA0 && (c < 0xD800 || c > 0xDFFF) && c < 0xFFFE) {
      out += DOMString(text.data() + i, 1).toUTF8();
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out + (shown < text.size() ? "\"..." : "\"");
}

namespace {

// Compares a tree of handles with a reference tree, node by node.
class TreeComparison {
public:
  // Every handle visited must report this document as its owner.
  explicit TreeComparison(DOM_Document iDocument) : _document(std::move(iDocument)) {}

  // Checks run in a fixed order (presence, type, name, nodeNameEquals, value, owner, element view,
  // attributes, children, document element), and the first failure is returned; both sides null
  // counts as agreement.
  std::string Node(const DOM_Node& h, const DOMNode* r, const std::string& path) const {
    if (h.isNull() != (r == nullptr))
      return At(path, h.isNull() ? "null handle, the reference has a node" : "a node, the reference has none");
    if (!r) return {};
    if (h.getNodeType() != r->getNodeType())
      return At(path, "node type differs: handle " + std::to_string(h.getNodeType()) + ", reference " +
                          std::to_string(r->getNodeType()));
    const DOMString name(r->getNodeName());
    if (h.getNodeName() != name) return At(path, Differs("name", h.getNodeName(), name));
    if (!h.nodeNameEquals(name)) return At(path, "nodeNameEquals(" + Show(name) + ") is false");
    if (h.getNodeValue() != DOMString(r->getNodeValue()))
      return At(path, Differs("value", h.getNodeValue(), DOMString(r->getNodeValue())));
    if (h.getOwnerDocument() != _document) return At(path, "owner document is not the tree's document");
    const bool element = r->getNodeType() == DOMNode::ELEMENT_NODE;
    // The handle's element view must be null exactly when the reference node is not an element.
    if (DOM_Element(h).isNull() == element) return At(path, "DOM_Element of the node is wrong");
    if (element && DOM_Element(h).getTagName() != name)
      return At(path, Differs("tag name", DOM_Element(h).getTagName(), name));
    std::string difference = Attributes(h, r, path);
    // Children are compared only once the attributes agree, and the document element only once the
    // children agree, because DocumentElement matches children by index.
    if (difference.empty()) difference = Children(h, r, path);
    if (difference.empty() && r->getNodeType() == DOMNode::DOCUMENT_NODE) difference = DocumentElement(h, r, path);
    return difference;
  }

private:
  // The root is passed an empty path, and it is printed as "/".
  static std::string At(const std::string& path, const std::string& what) {
    return (path.empty() ? "/" : path) + ": " + what;
  }
  static std::string Differs(const char* what, const DOMString& h, const DOMString& r) {
    return std::string(what) + " differs: handle " + Show(h) + ", reference " + Show(r);
  }

  // Each index is compared for name (so order counts), value and getNamedItem identity;
  // getAttribute and hasAttribute are checked only when the reference node is an element.
  static std::string Attributes(const DOM_Node& h, const DOMNode* r, const std::string& path) {
    const DOM_NamedNodeMap map = h.getAttributes();
    const DOMNamedNodeMap* rmap = r->getAttributes();
    if (map.isNull() != (rmap == nullptr))
      return At(path,
                map.isNull() ? "no attribute map, the reference has one" : "an attribute map, the reference none");
    if (!rmap) return {};
    if (map.getLength() != rmap->getLength())
      return At(path, "attribute count differs: handle " + std::to_string(map.getLength()) + ", reference " +
                          std::to_string(rmap->getLength()));
    const DOM_Element element(h);
    const DOMElement* relement =
        r->getNodeType() == DOMNode::ELEMENT_NODE ? static_cast<const DOMElement*>(r) : nullptr;
    for (XMLSize_t i = 0; i < rmap->getLength(); ++i) {
      const DOM_Node a = map.item(static_cast<unsigned>(i));
      const DOMNode* ra = rmap->item(i);
      const DOMString name(ra->getNodeName()), value(ra->getNodeValue());
      const std::string where = path + "/@" + name.toUTF8();
      if (a.isNull()) return At(where, "item(" + std::to_string(i) + ") is null");
      if (a.getNodeType() != DOM_Node::ATTRIBUTE_NODE) return At(where, "not an attribute node");
      if (a.getNodeName() != name) return At(where, Differs("name (order)", a.getNodeName(), name));
      if (a.getNodeValue() != value) return At(where, Differs("value", a.getNodeValue(), value));
      if (map.getNamedItem(name) != a) return At(where, "getNamedItem answers another node than item(i)");
      if (!relement) continue;
      if (element.getAttribute(name) != DOMString(relement->getAttribute(name.rawBuffer())))
        return At(where, Differs("getAttribute", element.getAttribute(name), relement->getAttribute(name.rawBuffer())));
      if (!element.hasAttribute(name)) return At(where, "hasAttribute is false");
    }
    // One past the end, at index getLength(), the handle map must answer null.
    if (!map.item(map.getLength()).isNull()) return At(path, "attribute item past the end is not null");
    // '-' is appended until the reference lacks the name, so if "duv-absent" exists then
    // "duv-absent-" is tried next.
    std::u16string absent = u"duv-absent";
    while (rmap->getNamedItem(absent.c_str())) absent += u'-';
    const DOMString none(absent.c_str());
    if (!map.getNamedItem(none).isNull()) return At(path, "getNamedItem of an absent name is not null");
    if (!relement) return {};
    if (element.getAttribute(none) != DOMString(relement->getAttribute(none.rawBuffer())))
      return At(path, Differs("getAttribute of an absent name", element.getAttribute(none),
                              relement->getAttribute(none.rawBuffer())));
    if (element.hasAttribute(none)) return At(path, "hasAttribute of an absent name is true");
    return {};
  }

  // Each child is checked for its parent and sibling links and then compared recursively through
  // Node; path steps read name[index], for example "/Components[0]/#text[2]".
  std::string Children(const DOM_Node& h, const DOMNode* r, const std::string& path) const {
    const DOM_NodeList list = h.getChildNodes();
    const DOMNodeList* rlist = r->getChildNodes();
    const unsigned n = list.getLength();
    if (n != rlist->getLength())
      return At(path, "child count differs: handle " + std::to_string(n) + ", reference " +
                          std::to_string(rlist->getLength()));
    if (h.hasChildNodes() != (n != 0)) return At(path, "hasChildNodes differs from the child count");
    // When n is 0, item(0) is also null, so getFirstChild must be null as well.
    if (!list.item(n).isNull()) return At(path, "child item past the end is not null");
    if (h.getFirstChild() != list.item(0)) return At(path, "first child is not item(0)");
    if (h.getLastChild() != (n ? list.item(n - 1) : DOM_Node())) return At(path, "last child is not the last item");
    for (unsigned i = 0; i < n; ++i) {
      const DOM_Node c = list.item(i);
      const DOMNode* rc = rlist->item(i);
      const std::string where = path + "/" + DOMString(rc->getNodeName()).toUTF8() + "[" + std::to_string(i) + "]";
      if (c.isNull()) return At(where, "item(" + std::to_string(i) + ") is null");
      if (c.getParentNode() != h) return At(where, "parent is not the node listing it");
      if (c.getPreviousSibling() != (i ? list.item(i - 1) : DOM_Node()))
        return At(where, "previous sibling is not the item before");
      // item(i + 1) is null for the last child, so that child's next sibling must be null.
      if (c.getNextSibling() != list.item(i + 1)) return At(where, "next sibling is not the item after");
      std::string difference = Node(c, rc, where);
      if (!difference.empty()) return difference;
    }
    return {};
  }

  // The reference document element's index among the reference children selects the expected
  // handle child; that stays null when the reference has none.
  static std::string DocumentElement(const DOM_Node& h, const DOMNode* r, const std::string& path) {
    const DOMElement* relement = static_cast<const DOMDocument*>(r)->getDocumentElement();
    DOM_Node expected;
    const DOMNodeList* rlist = r->getChildNodes();
    for (XMLSize_t i = 0; i < rlist->getLength(); ++i)
      if (rlist->item(i) == relement) expected = h.getChildNodes().item(static_cast<unsigned>(i));
    if (DOM_Document(h).getDocumentElement() != expected)
      return At(path, "document element is not the child the reference has as document element");
    return {};
  }

  DOM_Document _document;
};

}  // namespace

// The owner document is the node itself when it is a document, and its owner otherwise.
std::string FirstDifference(const DOM_Node& iNode, const DOMNode* iRef) {
  const DOM_Document document =
      iNode.getNodeType() == DOM_Node::DOCUMENT_NODE ? DOM_Document(iNode) : iNode.getOwnerDocument();
  const TreeComparison comparison(document);
  std::string difference = comparison.Node(iNode, iRef, "");
  // Children already checks parents below the top, so only the top node's parent presence is
  // compared here, and only when a reference exists.
  if (difference.empty() && iRef && iNode.getParentNode().isNull() != (iRef->getParentNode() == nullptr))
    difference = "/: parent differs in presence";
  return difference;
}

}  // namespace duvtest
