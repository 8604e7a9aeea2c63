// The platform's XML services: subsystem start-up, input sources, the safe DOM parser and serialisation.
//
// Every parser made here refuses what an exchange document never needs: it loads no external DTD,
// resolves no external entity (no file or network access), caps entity expansion (EntityExpansionLimit),
// refuses documents of more than 10,000 different element, attribute and entity names (a bound on each
// document's name table), and raises DUVXMLParseError at the first fatal error instead of keeping a partial tree.
#ifndef DUVXMLParser_H
#define DUVXMLParser_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include <memory>

// A parser input source over bytes in memory. Made by DUVXMLParser::CreateMemBufInputSource;
// deleted by whoever asked for it. Does not own the bytes unless adopted.
class DUV_API DUVInputSource {
public:
  virtual ~DUVInputSource();
  DUVInputSource(const DUVInputSource&) = delete;
  DUVInputSource& operator=(const DUVInputSource&) = delete;

private:
  friend class DUVXMLParser;
  friend class DUVDOMParser;
  struct Impl;
  explicit DUVInputSource(std::unique_ptr<Impl> iImpl);
  std::unique_ptr<Impl> _impl;
};

class DUV_API DUVXMLParser {
public:
  // Starts the XML subsystem; any number of calls, from any thread. Answers S_OK, or E_FAIL when it cannot start.
  static HRESULT Initialize();

  // Wraps iLength bytes at iBytes as an input source named iId. iAdopt non-zero hands the bytes
  // (allocated with new[]) to the source. A null buffer or a negative length answers E_FAIL and
  // leaves oSource untouched; on success oSource receives a new source that the caller deletes.
  static HRESULT CreateMemBufInputSource(const char* iBytes, int iLength, const DUVUnicodeString& iId, int iAdopt,
                                         DUVInputSource*& oSource);

  // Serialises a node (a document gives its whole text, without declaration) into oText.
  // Answers E_FAIL for a null node.
  static HRESULT WriteXML(const DOM_Node& iNode, DOMString& oText);

  // Writes a document to a file as UTF-8 with a declaration and indentation. The text goes to a
  // temporary file beside the target, which replaces the target only once complete: on failure
  // an existing file is left as it was and no partial file remains. Answers S_OK or E_FAIL.
  static HRESULT WriteXMLFile(const DOM_Node& iNode, const char* iPath);

  // Entity expansion limit of every parser made here.
  static const unsigned int EntityExpansionLimit = 10000;
};

// DOM parser with the safe configuration above. Validation is off by default.
class DUV_API DUVDOMParser {
public:
  DUVDOMParser();
  ~DUVDOMParser();
  DUVDOMParser(const DUVDOMParser&) = delete;
  DUVDOMParser& operator=(const DUVDOMParser&) = delete;

  // Validation against a DTD held in the document itself (never against an external one).
  void setDoValidation(bool iValidate);
  // Parses a file. Raises DUVXMLParseError when the document is not well-formed or is refused.
  void parse(const char* iPath);
  // Parses an input source (not adopted). Raises DUVXMLParseError as above.
  void parse(const DUVInputSource& iSource);
  // The document of the last parse (null before any); the handle owns it from then on.
  DOM_Document getDocument();

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

#endif
