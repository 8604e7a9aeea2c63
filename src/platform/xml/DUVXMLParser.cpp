#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

#include "xml/DUVDOMInternal.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "kernel/DUVReplaceFile.h"
#include "kernel/DUVUTF.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/validators/DTD/DTDAttDef.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <deque>
#include <string_view>
#include <unordered_set>

using namespace XERCES_CPP_NAMESPACE;

namespace {

std::string ToUtf8(const XMLCh* s) {
  std::string out;
  if (s) duv_utf::Utf16ToUtf8(s, XMLString::stringLen(s), out);
  return out;
}

std::u16string ToUtf16(const char* s) {
  std::u16string out;
  if (s) duv_utf::Utf8ToUtf16(s, std::strlen(s), out);
  return out;
}

// Turns the first fatal error into DUVXMLParseError; warnings and validity errors are not fatal.
class RaisingErrorHandler : public ErrorHandler {
public:
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException&) override {}
  void fatalError(const SAXParseException& e) override {
    throw DUVXMLParseError(ToUtf8(e.getMessage()), ToUtf8(e.getSystemId()),
                           static_cast<unsigned long>(e.getLineNumber()),
                           static_cast<unsigned long>(e.getColumnNumber()));
  }
  void resetErrors() override {}
};

// Refuses every external entity and external DTD: nothing outside the document is ever read.
class RefusingEntityResolver : public XMLEntityResolver {
public:
  InputSource* resolveEntity(XMLResourceIdentifier* id) override {
    std::string what = id ? ToUtf8(id->getSystemId()) : std::string();
    if (what.empty() && id) what = ToUtf8(id->getPublicId());
    throw DUVXMLParseError("external entity refused: \"" + what + "\"", id ? ToUtf8(id->getBaseURI()) : std::string(),
                           0, 0);
  }
};

std::once_flag gInitOnce;
std::atomic<bool> gInitialised{false};

}  // namespace

// --- input sources -----------------------------------------------------------------------------

struct DUVInputSource::Impl {
  std::unique_ptr<MemBufInputSource> source;
};

DUVInputSource::DUVInputSource(std::unique_ptr<Impl> iImpl) : _impl(std::move(iImpl)) {}
DUVInputSource::~DUVInputSource() = default;

// --- services ------------------------------------------------------------------------------------

HRESULT DUVXMLParser::Initialize() {
  std::call_once(gInitOnce, [] {
    try {
      XMLPlatformUtils::Initialize();
      gInitialised = true;
    } catch (const XMLException&) {
      gInitialised = false;
    }
  });
  return gInitialised ? S_OK : E_FAIL;
}

HRESULT DUVXMLParser::CreateMemBufInputSource(const char* iBytes, int iLength, const DUVUnicodeString& iId, int iAdopt,
                                              DUVInputSource*& oSource) {
  if (!iBytes || iLength < 0) return E_FAIL;
  if (FAILED(Initialize())) return E_FAIL;
  std::u16string id = ToUtf16(iId.ConvertToChar());
  auto impl = std::make_unique<DUVInputSource::Impl>();
  impl->source = std::make_unique<MemBufInputSource>(reinterpret_cast<const XMLByte*>(iBytes),
                                                     static_cast<XMLSize_t>(iLength), id.c_str(), iAdopt != 0);
  oSource = new DUVInputSource(std::move(impl));
  return S_OK;
}

namespace {

DOMImplementation* LSImplementation() {
  static const XMLCh ls[] = {u'L', u'S', 0};
  return DOMImplementationRegistry::getDOMImplementation(ls);
}

struct SerializerDeleter {
  void operator()(DOMLSSerializer* s) const {
    if (s) s->release();
  }
};
struct OutputDeleter {
  void operator()(DOMLSOutput* o) const {
    if (o) o->release();
  }
};

}  // namespace

HRESULT DUVXMLParser::WriteXML(const DOM_Node& iNode, DOMString& oText) {
  if (DUV_FAULT_POINT("DUVXMLParser::WriteXML")) return E_FAIL;
  DOMNode* node = DUVDOMAccess::Raw(iNode);
  if (!node || FAILED(Initialize())) return E_FAIL;
  DOMImplementation* impl = LSImplementation();
  if (!impl) return E_FAIL;
  try {
    std::unique_ptr<DOMLSSerializer, SerializerDeleter> ser(impl->createLSSerializer());
    DOMConfiguration* cfg = ser->getDomConfig();
    if (cfg->canSetParameter(XMLUni::fgDOMXMLDeclaration, false)) cfg->setParameter(XMLUni::fgDOMXMLDeclaration, false);
    XMLCh* text = ser->writeToString(node);
    if (!text) return E_FAIL;
    oText = DOMString(text);
    XMLString::release(&text);
    return S_OK;
  } catch (const XMLException&) {
    return E_FAIL;
  } catch (const DOMException&) {
    return E_FAIL;
  }
}

HRESULT DUVXMLParser::WriteXMLFile(const DOM_Node& iNode, const char* iPath) {
  if (DUV_FAULT_POINT("DUVXMLParser::WriteXMLFile")) return E_FAIL;
  DOMNode* node = DUVDOMAccess::Raw(iNode);
  if (!node || !iPath || !*iPath || FAILED(Initialize())) return E_FAIL;
  DOMImplementation* impl = LSImplementation();
  if (!impl) return E_FAIL;

  // The document goes to a new file beside the target, which then takes the target's place.
  const auto serialize = [&](int, const std::string& iTemporary) {
    try {
      std::unique_ptr<DOMLSSerializer, SerializerDeleter> ser(impl->createLSSerializer());
      DOMConfiguration* cfg = ser->getDomConfig();
      if (cfg->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
        cfg->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
      std::unique_ptr<DOMLSOutput, OutputDeleter> out(impl->createLSOutput());
      static const XMLCh utf8[] = {u'U', u'T', u'F', u'-', u'8', 0};
      out->setEncoding(utf8);
      std::u16string wideTmp = ToUtf16(iTemporary.c_str());
      LocalFileFormatTarget target(wideTmp.c_str());
      out->setByteStream(&target);
      const bool written = ser->write(node, out.get());
      target.flush();
      return written;
    } catch (const XMLException&) {
      return false;
    } catch (const DOMException&) {
      return false;
    } catch (const OutOfMemoryException&) {
      return false;
    }
  };
  if (!DUVReplaceFile(iPath, std::string(iPath) + ".tmp", 0666, serialize)) return E_FAIL;
  return S_OK;
}

// --- parser ---------------------------------------------------------------------------------------

namespace {

// The DOM parser, counting the different names a document brings: element and attribute names, and the names of
// the entities and attributes its DTD declares. Xerces-C keeps every name of a DOM document in a pool whose
// lookups get slower with each new name, so a document of many different names costs time growing with their
// square (100,000 attribute names on one element, 1 MB of text, took seconds). Past the limit the parse stops with
// DUVXMLParseError; exchange documents use a few dozen names.
class NameCountingDOMParser : public XercesDOMParser {
public:
  static constexpr std::size_t kDistinctNameLimit = 10000;

  void startDocument() override {
    _names.clear();
    _storage.clear();
    XercesDOMParser::startDocument();
  }
  void startElement(const XMLElementDecl& iElement, const unsigned int iUrlId, const XMLCh* const iPrefix,
                    const RefVectorOf<XMLAttr>& iAttributes, const XMLSize_t iCount, const bool iEmpty,
                    const bool iRoot) override {
    Count(iElement.getFullName());
    for (XMLSize_t i = 0; i < iCount; ++i) Count(iAttributes.elementAt(i)->getQName());
    XercesDOMParser::startElement(iElement, iUrlId, iPrefix, iAttributes, iCount, iEmpty, iRoot);
  }
  void attDef(const DTDElementDecl& iElement, const DTDAttDef& iAttribute, const bool iIgnoring) override {
    Count(iAttribute.getFullName());
    XercesDOMParser::attDef(iElement, iAttribute, iIgnoring);
  }
  void entityDecl(const DTDEntityDecl& iEntity, const bool iParameter, const bool iIgnored) override {
    Count(iEntity.getName());
    XercesDOMParser::entityDecl(iEntity, iParameter, iIgnored);
  }

private:
  void Count(const XMLCh* iName) {
    if (!iName) return;
    // Looked up as a view, so that a name already seen (nearly every one) costs no allocation.
    const std::u16string_view name(iName);
    if (_names.find(name) != _names.end()) return;
    _storage.emplace_back(name);
    _names.insert(std::u16string_view(_storage.back()));
    if (_names.size() <= kDistinctNameLimit) return;
    const Locator* where = getScanner() ? getScanner()->getLocator() : nullptr;
    throw DUVXMLParseError("more than " + std::to_string(kDistinctNameLimit) +
                               " different element, attribute and entity names in the document",
                           where ? ToUtf8(where->getSystemId()) : std::string(),
                           where ? static_cast<unsigned long>(where->getLineNumber()) : 0,
                           where ? static_cast<unsigned long>(where->getColumnNumber()) : 0);
  }
  std::unordered_set<std::u16string_view> _names;  // views into _storage
  std::deque<std::u16string> _storage;             // a deque never moves what it holds
};

}  // namespace

struct DUVDOMParser::Impl {
  Impl() {
    parser.setValidationScheme(XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setLoadSchema(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setCreateEntityReferenceNodes(false);
    parser.setXMLEntityResolver(&resolver);
    security.setEntityExpansionLimit(DUVXMLParser::EntityExpansionLimit);
    parser.setSecurityManager(&security);
    parser.setErrorHandler(&errors);
  }
  NameCountingDOMParser parser;
  SecurityManager security;
  RaisingErrorHandler errors;
  RefusingEntityResolver resolver;
};

DUVDOMParser::DUVDOMParser() {
  if (FAILED(DUVXMLParser::Initialize())) throw DUVError("the XML subsystem cannot start");
  _impl = std::make_unique<Impl>();
}

DUVDOMParser::~DUVDOMParser() = default;

void DUVDOMParser::setDoValidation(bool iValidate) {
  _impl->parser.setValidationScheme(iValidate ? XercesDOMParser::Val_Auto : XercesDOMParser::Val_Never);
}

namespace {
template <class F>
void ParseGuarded(XercesDOMParser& parser, const std::string& id, F&& f) {
  try {
    f();
  } catch (const XMLException& e) {
    throw DUVXMLParseError(ToUtf8(e.getMessage()), id, 0, 0);
  } catch (const DOMException& e) {
    throw DUVXMLParseError(ToUtf8(e.getMessage()), id, 0, 0);
  }
  if (parser.getErrorCount() != 0 && parser.getValidationScheme() == XercesDOMParser::Val_Never)
    throw DUVXMLParseError("document is not well-formed", id, 0, 0);
}
}  // namespace

void DUVDOMParser::parse(const char* iPath) {
  if (!iPath) throw DUVXMLParseError("no document path", "", 0, 0);
  // A local file source: the path is never taken as a URL, so no network access can follow from it.
  std::u16string path = ToUtf16(iPath);
  ParseGuarded(_impl->parser, iPath, [&] {
    LocalFileInputSource source(path.c_str());
    _impl->parser.parse(source);
  });
}

void DUVDOMParser::parse(const DUVInputSource& iSource) {
  MemBufInputSource* src = iSource._impl->source.get();
  ParseGuarded(_impl->parser, ToUtf8(src->getSystemId()), [&] { _impl->parser.parse(*src); });
}

DOM_Document DUVDOMParser::getDocument() { return DUVDOMAccess::Adopt(_impl->parser.adoptDocument()); }
