// Documents as duvkel reads them: each file (or standard input) read into memory once, loaded by the library's
// reader from that buffer, recognised by kind, and indexed by the library's index parsing of the same buffer.
#ifndef DUVKEL_TOOL_DOCUMENTS_H
#define DUVKEL_TOOL_DOCUMENTS_H

#include <DUVKelXMLExportUtils.h>

#include <memory>
#include <string>
#include <vector>

namespace duvtool {

// The name a file is shown with: the argument as given, "<stdin>" for "-".
std::string ShownName(const std::string& iArgument);

enum class DocumentKind { Flat, Grouped, ClashResult, Error, Other };

// "flat", "grouped", "clash result", "error document" or "other".
const char* KindName(DocumentKind iKind);

// The four root attributes of an exchange document.
struct Header {
  std::string serverMarker, serverHost, transaction, prcName;
};

// One component as the index parsing records it.
struct IndexedComponent {
  std::string alias, componentId;
  bool placed = false;
  double position[12] = {};
  std::vector<std::pair<std::string, std::string>> shapes;  // type, identifier
};

// One group of a grouped document.
struct IndexedGroup {
  std::string name;
  std::vector<IndexedComponent> components;
};

// A document read once into memory (a file, or standard input for "-") and loaded by the library's reader.
// Raises JobError naming the file: it cannot be read, it is malformed (with line and column), or it has no root.
class Document {
public:
  explicit Document(const std::string& iArgument);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The name messages give the document.
  const std::string& Name() const { return _name; }
  DocumentKind Kind() const { return _kind; }
  // The root element's name.
  const std::string& RootName() const { return _rootName; }
  // The document's bytes, for the library's buffer entry points (they stay unchanged). Standard input and other
  // sources that can be read once only are held from the start; a regular file is read on the first call.
  char* Bytes();
  int Length();
  DUVKelDiskParser& Reader() { return *_reader; }

  Header ReadHeader();
  // Components of a flat document, or of the groups of a grouped one.
  int ComponentCount();
  int GroupCount();
  // The flat index (of the loaded reader: the document is not parsed again); JobError unless the document is flat.
  std::vector<IndexedComponent> IndexFlat();
  // The grouped index (of the loaded reader); JobError unless the document is grouped.
  std::vector<IndexedGroup> IndexGrouped();

  // JobError "NAME: <what it is>, not a flat exchange document" unless the document is a flat exchange document
  // (what the import takes).
  void RequireFlat(const std::string& iCommand);
  // JobError unless the document is an exchange document (flat or grouped).
  void RequireExchange();

private:
  std::string _name;
  std::string ReadSource(const std::string& iArgument) const;

  std::string _path;  // a regular file's path, which the reader parses; empty for other sources
  std::string _bytes;
  bool _bytesRead = false;
  std::unique_ptr<DUVKelDiskParser> _reader;
  DocumentKind _kind = DocumentKind::Other;
  std::string _rootName;
};

}  // namespace duvtool

#endif
