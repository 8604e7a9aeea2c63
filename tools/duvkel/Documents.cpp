// Reading documents once and recognising them.
#include "Documents.h"

#include "ToolSupport.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace duvtool {

namespace {

const char* const kStandardInput = "<stdin>";

// The whole content of an open stream; JobError naming iName when it cannot be read.
std::string ReadAll(std::FILE* iFile, const std::string& iName) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, iFile);
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
    if (bytes.size() > static_cast<size_t>(INT_MAX))
      throw JobError{iName + ": too large (the reader takes at most 2 GiB)"};
  }
  if (std::ferror(iFile)) throw JobError{iName + ": cannot read: " + std::strerror(errno)};
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    throw JobError{iName + ": too large (the reader takes at most 2 GiB)"};
  return bytes;
}

// Frees the index parsing's records whatever happens while they are copied.
struct FlatSlots {
  DUVIndexedProduct** slots = nullptr;
  int count = 0;
  ~FlatSlots() { DUVReleaseIndexedProducts(slots, count); }
};
struct GroupLists {
  DUVListPtrDUVIndexedProduct** lists = nullptr;
  int count = 0;
  ~GroupLists() { DUVReleaseIndexedProductLists(lists, count); }
};

IndexedComponent Copied(const DUVIndexedProduct& iProduct) {
  IndexedComponent component;
  component.alias = iProduct._Alias.ToStdString();
  component.componentId = iProduct._ComponentUuid.ToStdString();
  if (iProduct._Position) {
    component.placed = true;
    std::copy(iProduct._Position, iProduct._Position + 12, component.position);
  }
  for (int j = 0; j < iProduct._NbShapes; ++j) {
    const DUVIndexedShape* shape = iProduct._Shapes ? iProduct._Shapes[j] : nullptr;
    if (shape) component.shapes.emplace_back(shape->_ShapeType.ToStdString(), shape->_ShapeId.ToStdString());
  }
  return component;
}

}  // namespace

std::string ShownName(const std::string& iArgument) { return iArgument == "-" ? kStandardInput : iArgument; }

const char* KindName(DocumentKind iKind) {
  switch (iKind) {
    case DocumentKind::Flat:
      return "flat";
    case DocumentKind::Grouped:
      return "grouped";
    case DocumentKind::ClashResult:
      return "clash result";
    case DocumentKind::Error:
      return "error document";
    case DocumentKind::Other:
      break;
  }
  return "other";
}

Document::Document(const std::string& iArgument) : _name(ShownName(iArgument)) {
  struct stat status;
  if (iArgument != "-" && ::stat(iArgument.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    // A regular file is parsed from its path: its bytes are read into memory only if a command asks for them.
    std::FILE* file = std::fopen(iArgument.c_str(), "rb");
    if (!file) throw JobError{_name + ": cannot open: " + std::strerror(errno)};
    std::fclose(file);
    _path = iArgument;
    _reader = std::make_unique<DUVKelDiskParser>(&_path[0]);
  } else {
    // Standard input, a pipe or a device can be read once only: kept in memory.
    _bytes = ReadSource(iArgument);
    _bytesRead = true;
    _reader = std::make_unique<DUVKelDiskParser>(&_bytes[0], static_cast<int>(_bytes.size()));
  }
  DUVUnicodeString root;
  HRESULT hr = E_FAIL;
  Guarded(_name, [&] { hr = _reader->LoadSequence(root); });
  if (FAILED(hr)) throw JobError{_name + ": cannot be loaded (no root element)"};
  _rootName = root.ToStdString();
  if (_rootName == "Components") {
    _kind = DocumentKind::Flat;
    for (int i = 0; i < _reader->GetNbProd(); ++i)
      if (_reader->IsValideNode(i, "Components")) _kind = DocumentKind::Grouped;
  } else if (_rootName == "ClashElement") {
    _kind = DocumentKind::ClashResult;
  } else if (_rootName == "Errors") {
    _kind = DocumentKind::Error;
  }
}

std::string Document::ReadSource(const std::string& iArgument) const {
  if (iArgument == "-") return ReadAll(stdin, _name);
  std::FILE* file = std::fopen(iArgument.c_str(), "rb");
  if (!file) throw JobError{_name + ": cannot open: " + std::strerror(errno)};
  try {
    std::string bytes = ReadAll(file, _name);
    std::fclose(file);
    return bytes;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

char* Document::Bytes() {
  if (!_bytesRead) {
    _bytes = ReadSource(_path);
    _bytesRead = true;
  }
  return &_bytes[0];
}

int Document::Length() {
  Bytes();
  return static_cast<int>(_bytes.size());
}

Header Document::ReadHeader() {
  return {_reader->GetServerMarker().ToStdString(), _reader->GetServerHost().ToStdString(),
          _reader->GetTransaction().ToStdString(), _reader->GetPRCName().ToStdString()};
}

int Document::ComponentCount() {
  int count = 0;
  const DOM_NodeList children = _reader->GetChildrenOfRootElement();
  for (int i = 0; i < _reader->GetNbProd(); ++i) {
    if (_kind == DocumentKind::Flat && _reader->IsValideNode(i, "Component")) ++count;
    if (_kind != DocumentKind::Grouped || !_reader->IsValideNode(i, "Components")) continue;
    const DOM_NodeList members = _reader->GetChild(children, i);
    for (int k = 0; k < static_cast<int>(members.getLength()); ++k)
      if (_reader->IsValideNode(members, k, "Component")) ++count;
  }
  return count;
}

int Document::GroupCount() {
  int count = 0;
  for (int i = 0; i < _reader->GetNbProd(); ++i)
    if (_reader->IsValideNode(i, "Components")) ++count;
  return count;
}

void Document::RequireExchange() {
  if (_kind == DocumentKind::Flat || _kind == DocumentKind::Grouped) return;
  if (_kind == DocumentKind::Other)
    throw JobError{_name + ": not an exchange document (the root element is not \"Components\")"};
  throw JobError{_name + ": not an exchange document (a " + KindName(_kind) + " document)"};
}

void Document::RequireFlat(const std::string& iCommand) {
  RequireExchange();
  if (_kind == DocumentKind::Grouped)
    throw JobError{_name + ": a grouped exchange document: " + iCommand + " takes flat documents only"};
}

std::vector<IndexedComponent> Document::IndexFlat() {
  RequireExchange();
  if (_kind != DocumentKind::Flat) throw JobError{_name + ": not a flat exchange document"};
  FlatSlots index;
  Guarded(_name, [&] { index.slots = DUVKelXMLExpImp::ParseLoadedDocForIndex(*_reader, index.count); });
  if (!index.slots) throw JobError{_name + ": cannot be indexed"};
  std::vector<IndexedComponent> components;
  for (int i = 0; i < index.count; ++i)
    if (index.slots[i]) components.push_back(Copied(*index.slots[i]));
  return components;
}

std::vector<IndexedGroup> Document::IndexGrouped() {
  RequireExchange();
  if (_kind != DocumentKind::Grouped) throw JobError{_name + ": not a grouped exchange document"};
  GroupLists index;
  HRESULT hr = E_FAIL;
  Guarded(_name, [&] { hr = DUVKelXMLExpImp::ParseLoadedDocForIndex(*_reader, index.lists, index.count); });
  if (FAILED(hr) || !index.lists) throw JobError{_name + ": cannot be indexed"};
  std::vector<IndexedGroup> groups;
  for (int i = 0; i < index.count; ++i) {
    const DUVListPtrDUVIndexedProduct* list = index.lists[i];
    if (!list || list->Size() == 0) continue;
    // Entry 1 heads the group and carries its name; the components follow (null entries stand for nodes between
    // components, such as indentation).
    IndexedGroup group;
    if (const DUVIndexedProduct* head = (*list)[1]) group.name = head->_Alias.ToStdString();
    for (int k = 2; k <= list->Size(); ++k)
      if (const DUVIndexedProduct* product = (*list)[k]) group.components.push_back(Copied(*product));
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace duvtool
