// Building a document tree from the Xerces-C scanner's events.
//
// The scanner checks and tokenises every byte; this handler turns its events into the nodes a Xerces-C DOM
// parser would make of them with the same settings (see DUVDOM.h), and keeps nothing of a document that fails.
#ifndef DUVDOMBuilder_H
#define DUVDOMBuilder_H

#include "xml/DUVDOMTree.h"

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DUVDOMBuilder : public XERCES_CPP_NAMESPACE::SAXParser {
public:
  // Documents may bring at most this many different element, attribute and entity names (a bound on the
  // document's name table; exchange documents use a few dozen).
  static constexpr std::size_t kDistinctNameLimit = 10000;

  DUVDOMBuilder();

  // The tree of the last document parsed whole; null before, and after a failed parse.
  std::shared_ptr<duv_dom::DUVDOMTree> Tree() const { return _done; }

  // Scanner events.
  void startDocument() override;
  void endDocument() override;
  void resetDocument() override;
  void XMLDecl(const XMLCh* const iVersion, const XMLCh* const iEncoding, const XMLCh* const iStandalone,
               const XMLCh* const iActualEncoding) override;
  void startElement(const XERCES_CPP_NAMESPACE::XMLElementDecl& iElement, const unsigned int iUrlId,
                    const XMLCh* const iPrefix,
                    const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& iAttributes,
                    const XMLSize_t iCount, const bool iEmpty, const bool iRoot) override;
  void endElement(const XERCES_CPP_NAMESPACE::XMLElementDecl& iElement, const unsigned int iUrlId, const bool iRoot,
                  const XMLCh* const iPrefix) override;
  void docCharacters(const XMLCh* const iChars, const XMLSize_t iLength, const bool iCData) override;
  void ignorableWhitespace(const XMLCh* const iChars, const XMLSize_t iLength, const bool iCData) override;
  void docComment(const XMLCh* const iText) override;
  void docPI(const XMLCh* const iTarget, const XMLCh* const iData) override;
  void startEntityReference(const XERCES_CPP_NAMESPACE::XMLEntityDecl&) override {}
  void endEntityReference(const XERCES_CPP_NAMESPACE::XMLEntityDecl&) override {}

  // Document type events: the node, and the text of the internal subset as the DOM writes it back.
  void doctypeDecl(const XERCES_CPP_NAMESPACE::DTDElementDecl& iRoot, const XMLCh* const iPublicId,
                   const XMLCh* const iSystemId, const bool iHasInternal, const bool iHasExternal) override;
  void startIntSubset() override { _inInternalSubset = true; }
  void endIntSubset() override;
  void startExtSubset() override {}
  void endExtSubset() override {}
  void doctypeComment(const XMLCh* const iText) override;
  void doctypePI(const XMLCh* const iTarget, const XMLCh* const iData) override;
  void doctypeWhitespace(const XMLCh* const iChars, const XMLSize_t iLength) override;
  void elementDecl(const XERCES_CPP_NAMESPACE::DTDElementDecl& iElement, const bool iIgnored) override;
  void startAttList(const XERCES_CPP_NAMESPACE::DTDElementDecl& iElement) override;
  void attDef(const XERCES_CPP_NAMESPACE::DTDElementDecl& iElement, const XERCES_CPP_NAMESPACE::DTDAttDef& iAttribute,
              const bool iIgnored) override;
  void endAttList(const XERCES_CPP_NAMESPACE::DTDElementDecl& iElement) override;
  void entityDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl& iEntity, const bool iParameter,
                  const bool iIgnored) override;
  void notationDecl(const XERCES_CPP_NAMESPACE::XMLNotationDecl& iNotation, const bool iIgnored) override;
  void resetDocType() override {}
  void TextDecl(const XMLCh* const, const XMLCh* const) override {}

private:
  duv_dom::NameId Name(const XMLCh* iName, std::size_t iLength);
  duv_dom::NameId ElementName(const XERCES_CPP_NAMESPACE::XMLElementDecl& iElement);
  bool IsName(duv_dom::NameId iName, const XMLCh* iText, std::size_t iLength) const;
  void Append(duv_dom::NodeId iNode);
  void Characters(const XMLCh* iChars, std::size_t iLength);
  void FlushText();
  void CloseLevel();
  void Subset(const XMLCh* iText);
  void Subset(const XMLCh* iText, std::size_t iLength);
  // " PUBLIC \"...\"" and " SYSTEM \"...\"" for the identifiers given.
  void SubsetIds(const XMLCh* iPublicId, const XMLCh* iSystemId);

  // Installed so that the scanner sends its document and document type events here; never called itself.
  XERCES_CPP_NAMESPACE::HandlerBase _unused;
  std::shared_ptr<duv_dom::DUVDOMTree> _tree;  // being built
  std::shared_ptr<duv_dom::DUVDOMTree> _done;  // built whole
  // The children gathered so far at each open level (0: the document), and the elements open.
  std::vector<std::vector<duv_dom::NodeId>> _levels;
  std::vector<duv_dom::NodeId> _open;
  std::size_t _depth = 0;
  duv_dom::NodeId _current = duv_dom::kNoNode;  // the last node made or closed
  bool _textOpen = false;                       // _current is a text node still taking characters
  std::string _text;                            // its characters so far
  bool _withinElement = false;
  bool _inInternalSubset = false;
  std::u16string _subset;
  struct KnownElement {
    const void* declaration = nullptr;
    duv_dom::NameId name = 0;
  };
  static constexpr std::size_t kKnownElements = 256;
  KnownElement _elementNames[kKnownElements];  // by the declaration's address
  // The attributes of the last element of each name: their names in document order, and that order sorted by name.
  struct Layout {
    std::vector<duv_dom::NameId> names;
    std::vector<std::uint32_t> order;
  };
  std::vector<Layout> _layouts;  // by element name
  std::vector<duv_dom::Attribute> _attributes, _sorted;
};

#endif
