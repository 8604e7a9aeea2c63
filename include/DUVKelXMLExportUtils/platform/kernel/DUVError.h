// The platform's error type and its error-catching context.
#ifndef DUVError_H
#define DUVError_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include <stdexcept>
#include <string>

// Base of every error the platform raises.
class DUV_API DUVError : public std::runtime_error {
public:
  explicit DUVError(const std::string& iMessage) : std::runtime_error(iMessage) {}
};

// Raised when an operation is called through a null object handle.
class DUV_API DUVNullHandleError : public DUVError {
public:
  explicit DUVNullHandleError(const std::string& iInterface)
      : DUVError("operation called through a null " + iInterface + " handle") {}
};

// Raised by an index past the end of a platform list.
class DUV_API DUVIndexError : public DUVError {
public:
  DUVIndexError(const std::string& iList, int iIndex, int iSize)
      : DUVError(iList + ": position " + std::to_string(iIndex) + " outside 1.." + std::to_string(iSize)) {}
};

// Raised by the XML services when a document is not well-formed or is refused
// (external entity, entity expansion past the limit). Carries the parser's message
// and where it stopped (line and column are 1-based; 0 when unknown).
class DUV_API DUVXMLParseError : public DUVError {
public:
  DUVXMLParseError(const std::string& iMessage, const std::string& iSystemId, unsigned long iLine,
                   unsigned long iColumn)
      : DUVError(Format(iMessage, iSystemId, iLine, iColumn)),
        _parserMessage(iMessage),
        _systemId(iSystemId),
        _line(iLine),
        _column(iColumn) {}
  // The parser's own message.
  const std::string& ParserMessage() const { return _parserMessage; }
  // The document's system identifier (file path, or the buffer's identifier).
  const std::string& SystemId() const { return _systemId; }
  unsigned long Line() const { return _line; }
  unsigned long Column() const { return _column; }

private:
  static std::string Format(const std::string& m, const std::string& id, unsigned long l, unsigned long c) {
    return "XML error in " + (id.empty() ? std::string("document") : id) + " at line " + std::to_string(l) +
           ", column " + std::to_string(c) + ": " + m;
  }
  std::string _parserMessage, _systemId;
  unsigned long _line, _column;
};

// Error-catching context: platform code guards calls that may raise with
//   DUVTry { ... } DUVCatch(DUVError, error) { ... } DUVEndTry
#define DUVTry try
#define DUVCatch(Type, name) catch (Type & name)
#define DUVCatchOthers catch (...)
#define DUVEndTry

#endif
