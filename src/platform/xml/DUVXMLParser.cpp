#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

#include "xml/DUVDOMBuilder.h"
#include "xml/DUVDOMInternal.h"
#include "xml/DUVDOMWriter.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "kernel/DUVFileDescriptor.h"
#include "kernel/DUVReplaceFile.h"
#include "kernel/DUVUTF.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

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

HRESULT DUVXMLParser::WriteXML(const DOM_Node& iNode, DOMString& oText) {
  if (DUV_FAULT_POINT("DUVXMLParser::WriteXML")) return E_FAIL;
  const auto& tree = DUVDOMAccess::TreeOf(iNode);
  if (!tree) return E_FAIL;
  std::string text;
  const bool written = duv_dom::WriteNode(*tree, DUVDOMAccess::NodeOf(iNode), DUVDOMAccess::AttributeOf(iNode), {},
                                          [&](const char* iBytes, std::size_t iSize) {
                                            text.append(iBytes, iSize);
                                            return true;
                                          });
  if (!written) return E_FAIL;
  std::u16string wide;
  duv_utf::Utf8ToUtf16Exact(text.data(), text.size(), wide);
  oText = DOMString(wide.data(), wide.size());
  return S_OK;
}

HRESULT DUVXMLParser::WriteXMLFile(const DOM_Node& iNode, const char* iPath) {
  if (DUV_FAULT_POINT("DUVXMLParser::WriteXMLFile")) return E_FAIL;
  const auto& tree = DUVDOMAccess::TreeOf(iNode);
  if (!tree || !iPath || !*iPath) return E_FAIL;
  duv_dom::WriteOptions options;
  options.pretty = true;
  options.declaration = true;
  // The document goes to a new file beside the target, which then takes the target's place.
  const auto write = [&](int iFd, const std::string&) {
    return duv_dom::WriteNode(*tree, DUVDOMAccess::NodeOf(iNode), DUVDOMAccess::AttributeOf(iNode), options,
                              [&](const char* iBytes, std::size_t iSize) { return DUVWriteAll(iFd, iBytes, iSize); });
  };
  if (!DUVReplaceFile(iPath, std::string(iPath) + ".tmp", 0666, write)) return E_FAIL;
  return S_OK;
}

// --- parser ---------------------------------------------------------------------------------------

struct DUVDOMParser::Impl {
  Impl() {
    parser.setValidationScheme(SAXParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setLoadSchema(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setXMLEntityResolver(&resolver);
    security.setEntityExpansionLimit(DUVXMLParser::EntityExpansionLimit);
    parser.setSecurityManager(&security);
    parser.setErrorHandler(&errors);
  }

  // Runs iParse; the tree built is kept only when the parse succeeded whole.
  template <class F>
  void Parse(const std::string& id, F&& iParse) {
    document.reset();
    try {
      iParse();
    } catch (const XMLException& e) {
      parser.resetDocument();
      throw DUVXMLParseError(ToUtf8(e.getMessage()), id, 0, 0);
    } catch (...) {
      parser.resetDocument();
      throw;
    }
    std::shared_ptr<duv_dom::DUVDOMTree> tree = parser.Tree();
    parser.resetDocument();
    if (parser.getErrorCount() != 0 && parser.getValidationScheme() == SAXParser::Val_Never)
      throw DUVXMLParseError("document is not well-formed", id, 0, 0);
    document = std::move(tree);
  }

  DUVDOMBuilder parser;
  SecurityManager security;
  RaisingErrorHandler errors;
  RefusingEntityResolver resolver;
  std::shared_ptr<duv_dom::DUVDOMTree> document;
};

DUVDOMParser::DUVDOMParser() {
  if (FAILED(DUVXMLParser::Initialize())) throw DUVError("the XML subsystem cannot start");
  _impl = std::make_unique<Impl>();
}

DUVDOMParser::~DUVDOMParser() = default;

void DUVDOMParser::setDoValidation(bool iValidate) {
  _impl->parser.setValidationScheme(iValidate ? SAXParser::Val_Auto : SAXParser::Val_Never);
}

void DUVDOMParser::parse(const char* iPath) {
  _impl->document.reset();
  if (!iPath) throw DUVXMLParseError("no document path", "", 0, 0);
  // A local file source: the path is never taken as a URL, so no network access can follow from it.
  const std::u16string path = ToUtf16(iPath);
  _impl->Parse(iPath, [&] {
    LocalFileInputSource source(path.c_str());
    _impl->parser.parse(source);
  });
}

void DUVDOMParser::parse(const DUVInputSource& iSource) {
  MemBufInputSource& source = *iSource._impl->source;
  _impl->Parse(ToUtf8(source.getSystemId()), [&] { _impl->parser.parse(source); });
}

DOM_Document DUVDOMParser::getDocument() {
  if (!_impl->document) return DOM_Document();
  DOM_Document document = DUVDOMAccess::Adopt(_impl->document);
  _impl->document.reset();
  return document;
}
