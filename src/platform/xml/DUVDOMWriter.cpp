#include "xml/DUVDOMWriter.h"

#include <xercesc/util/XMLChar.hpp>

#include <vector>

namespace duv_dom {

namespace {

using XERCES_CPP_NAMESPACE::XMLChar1_0;
using XERCES_CPP_NAMESPACE::XMLChar1_1;

// A character XML cannot carry (for the version), or an unpaired surrogate.
class CharacterCheck {
public:
  explicit CharacterCheck(bool iXml11) : _xml11(iXml11) {}

  bool Valid(std::string_view iText, bool iSurrogatesOnly = false) const {
    const auto* s = reinterpret_cast<const unsigned char*>(iText.data());
    const std::size_t n = iText.size();
    for (std::size_t i = 0; i < n;) {
      const unsigned char c = s[i];
      if (c < 0x80) {
        if (!iSurrogatesOnly && !Ascii(c)) return false;
        ++i;
        continue;
      }
      char32_t cp;
      std::size_t extra;
      if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
      else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
      else cp = c & 0x07, extra = 3;
      for (std::size_t k = 1; k <= extra && i + k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      i += extra + 1;
      if (cp >= 0xD800 && cp <= 0xDFFF) return false;
      if (iSurrogatesOnly || cp >= 0x10000) continue;
      const XMLCh unit = static_cast<XMLCh>(cp);
      if (!(_xml11 ? XMLChar1_1::isXMLChar(unit) : XMLChar1_0::isXMLChar(unit))) return false;
    }
    return true;
  }

private:
  bool Ascii(unsigned char c) const {
    if (c >= 0x20) return !(_xml11 && c == 0x7F);
    return c == '\t' || c == '\n' || c == '\r';
  }
  bool _xml11;
};

class Writer {
public:
  Writer(const DUVDOMTree& iTree, const WriteOptions& iOptions, const WriteSink& iSink)
      : _tree(iTree),
        _pretty(iOptions.pretty),
        _declaration(iOptions.declaration),
        _sink(iSink),
        _check(iTree.IsXml11()) {
    _buffer.reserve(kFlushAt + 4096);
  }

  bool Write(NodeId iNode, std::uint32_t iAttribute) {
    if (iAttribute) WriteAttributeNode(iNode, iAttribute - 1);
    else Process(iNode, 0);
    return !_failed && Flush();
  }

private:
  static constexpr std::size_t kFlushAt = 64 * 1024;

  void Put(std::string_view iText) {
    _buffer.append(iText.data(), iText.size());
    if (_buffer.size() >= kFlushAt) Flush();
  }
  void Put(char c) { _buffer.push_back(c); }
  bool Flush() {
    if (_failed) return false;
    if (!_buffer.empty() && !_sink(_buffer.data(), _buffer.size())) _failed = true;
    _buffer.clear();
    return !_failed;
  }
  bool Require(std::string_view iText, bool iSurrogatesOnly = false) {
    if (!_check.Valid(iText, iSurrogatesOnly)) _failed = true;
    return !_failed;
  }

  void NewLine() {
    if (!_pretty) return;
    ++_line;
    Put('\n');
  }
  void Indent(unsigned iLevel) {
    if (!_pretty) return;
    if (_lastWhitespace) {
      // Spaces already written by a whitespace text node count as indentation, two a level.
      const unsigned written = _lastWhitespace / 2;
      _lastWhitespace = 0;
      iLevel = written < iLevel ? iLevel - written : 0;
    }
    _buffer.append(2 * static_cast<std::size_t>(iLevel), ' ');
  }

  void Escaped(std::string_view iText, bool iAttribute) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < iText.size(); ++i) {
      const char c = iText[i];
      const char* ref = nullptr;
      switch (c) {
        case '&':
          ref = "&amp;";
          break;
        case '<':
          ref = "&lt;";
          break;
        case '>':
          ref = iAttribute ? nullptr : "&gt;";
          break;
        case '"':
          ref = iAttribute ? "&quot;" : nullptr;
          break;
        case '\r':
          ref = "&#xD;";
          break;
        case '\t':
          ref = iAttribute ? "&#x9;" : nullptr;
          break;
        case '\n':
          ref = iAttribute ? "&#xA;" : nullptr;
          break;
        default:
          break;
      }
      if (!ref) continue;
      Put(iText.substr(run, i - run));
      Put(ref);
      run = i + 1;
    }
    Put(iText.substr(run));
  }

  void WriteAttributeNode(NodeId iElement, NameId iName) {
    const long at = _tree.FindAttribute(iElement, _tree.NameOf(iName).utf16);
    if (at < 0) return;
    WriteAttribute(_tree.AttributeAt(iElement, static_cast<std::uint32_t>(at)));
  }
  void WriteAttribute(const Attribute& iAttribute) {
    if (!Require(iAttribute.Value())) return;
    Put(_tree.NameOf(iAttribute.name).utf8);
    Put("=\"");
    Escaped(iAttribute.Value(), true);
    Put('"');
  }

  bool HasElementSibling(NodeId iNode) const {
    const Node& n = _tree.At(iNode);
    if (n.parent == kNoNode) return false;
    const std::uint32_t count = _tree.ChildCount(n.parent);
    for (std::uint32_t i = 0; i < count; ++i)
      if (i != n.index && _tree.TypeOf(_tree.Child(n.parent, i)) == kElement) return true;
    return false;
  }

  void Text(NodeId iNode) {
    const std::string_view value = _tree.Value(iNode);
    if (!Require(value)) return;
    if (_pretty) {
      _lineFeedInText = false;
      _lastWhitespace = 0;
      if (value.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        std::size_t at = value.rfind('\n');
        if (at == std::string_view::npos) at = value.rfind('\r');
        if (at != std::string_view::npos) {
          _lineFeedInText = true;
          _lastWhitespace = static_cast<unsigned>(value.size() - at);
        }
      }
    }
    Escaped(value, false);
  }

  void CData(NodeId iNode) {
    const std::string_view value = _tree.Value(iNode);
    if (!Require(value, true)) return;
    Put("<![CDATA[");
    std::size_t from = 0;
    for (std::size_t at = value.find("]]>"); at != std::string_view::npos; at = value.find("]]>", from)) {
      Put(value.substr(from, at + 2 - from));
      Put("]]><![CDATA[");
      from = at + 2;
    }
    Put(value.substr(from));
    Put("]]>");
  }

  void Comment(NodeId iNode, unsigned iLevel) {
    const std::string_view value = _tree.Value(iNode);
    if (!Require(value)) return;
    // Comments among elements go on a line of their own; among text only they stay where they are.
    if (iLevel == 0 || HasElementSibling(iNode)) {
      if (iLevel == 1) NewLine();
      NewLine();
      Indent(iLevel);
    }
    Put("<!--");
    Put(value);
    Put("-->");
  }

  void ProcessingInstruction(NodeId iNode, unsigned iLevel) {
    const std::string_view target = _tree.Target(iNode), data = _tree.Value(iNode);
    if (!Require(target) || !Require(data)) return;
    if (iLevel == 1) NewLine();
    NewLine();
    Indent(iLevel);
    Put("<?");
    Put(target);
    if (!data.empty()) {
      Put(' ');
      Put(data);
    }
    Put("?>");
  }

  void DocumentType(unsigned iLevel) {
    const DUVDOMTree::DocumentType& d = _tree.doctype;
    NewLine();
    Indent(iLevel);
    Put("<!DOCTYPE ");
    Put(d.name);
    if (!d.publicId.empty()) {
      if (d.systemId.empty()) {
        _failed = true;
        return;
      }
      Put(" PUBLIC \"");
      Put(d.publicId);
      Put("\" \"");
      Put(d.systemId);
      Put('"');
    } else if (!d.systemId.empty()) {
      Put(" SYSTEM \"");
      Put(d.systemId);
      Put('"');
    }
    if (!d.internalSubset.empty()) {
      Put(" [");
      Put(d.internalSubset);
      Put(']');
    }
    Put('>');
  }

  // Writes the start of an element; answers whether it has children (whose end tag is then due).
  bool StartElement(NodeId iNode, unsigned iLevel) {
    if (!_lineFeedInText) {
      if (iLevel == 1) NewLine();
      NewLine();
    } else {
      _lineFeedInText = false;
    }
    Indent(iLevel);
    Put('<');
    const Node& n = _tree.At(iNode);
    Put(_tree.NameOf(n.tree.name).utf8);
    const std::uint32_t count = _tree.AttributeCount(iNode);
    for (std::uint32_t i = 0; i < count && !_failed; ++i) {
      const Attribute& a = _tree.AttributeAt(iNode, i);
      if (!a.Specified()) continue;
      Put(' ');
      WriteAttribute(a);
    }
    if (_tree.ChildCount(iNode) == 0) {
      Put("/>");
      return false;
    }
    Put('>');
    return true;
  }

  void EndElement(NodeId iNode, unsigned iLevel, long iStartLine) {
    if (iStartLine != _line) {
      if (!_lineFeedInText) NewLine();
      else _lineFeedInText = false;
      if (iLevel == 0) NewLine();
      Indent(iLevel);
    }
    Put("</");
    Put(_tree.NameOf(_tree.At(iNode).tree.name).utf8);
    Put('>');
  }

  // A leaf, or the start of an element or document whose children are then due.
  bool Open(NodeId iNode, unsigned iLevel) {
    switch (_tree.TypeOf(iNode)) {
      case kElement:
        return StartElement(iNode, iLevel);
      case kDocument:
        if (_declaration) {
          Put("<?xml version=\"");
          Put(_tree.xmlVersion);
          Put("\" encoding=\"UTF-8\" standalone=\"");
          Put(_tree.standalone ? "yes" : "no");
          Put("\" ?>");
        }
        return _tree.ChildCount(iNode) > 0;
      case kText:
        Text(iNode);
        return false;
      case kCData:
        CData(iNode);
        return false;
      case kComment:
        Comment(iNode, iLevel);
        return false;
      case kProcessingInstruction:
        ProcessingInstruction(iNode, iLevel);
        return false;
      case kDocumentType:
        DocumentType(iLevel);
        return false;
      default:
        return false;
    }
  }

  void Close(NodeId iNode, unsigned iLevel, long iStartLine) {
    if (_tree.TypeOf(iNode) == kElement) EndElement(iNode, iLevel, iStartLine);
    else NewLine();  // the end of a document
  }

  // Depth first, without recursion: documents may nest deeper than the stack allows.
  void Process(NodeId iNode, unsigned iLevel) {
    struct Frame {
      NodeId node;
      unsigned level;
      long startLine;
      std::uint32_t next;  // the next child to write
    };
    std::vector<Frame> stack;
    const long startLine = _line;
    const bool isDocument = _tree.TypeOf(iNode) == kDocument;
    if (Open(iNode, iLevel)) {
      // An element's start line is taken after its indentation; a document's children stay at its level.
      stack.push_back({iNode, iLevel, isDocument ? startLine : _line, 0});
    } else {
      if (isDocument) NewLine();
      return;
    }
    while (!stack.empty() && !_failed) {
      Frame& f = stack.back();
      if (f.next == _tree.ChildCount(f.node)) {
        const Frame done = f;
        stack.pop_back();
        Close(done.node, done.level, done.startLine);
        continue;
      }
      const NodeId child = _tree.Child(f.node, f.next++);
      const unsigned childLevel = _tree.TypeOf(f.node) == kDocument ? f.level : f.level + 1;
      if (Open(child, childLevel)) stack.push_back({child, childLevel, _line, 0});
    }
  }

  const DUVDOMTree& _tree;
  const bool _pretty, _declaration;
  const WriteSink& _sink;
  const CharacterCheck _check;
  std::string _buffer;
  bool _failed = false;
  long _line = 0;
  bool _lineFeedInText = false;
  unsigned _lastWhitespace = 0;
};

}  // namespace

bool WriteNode(const DUVDOMTree& iTree, NodeId iNode, std::uint32_t iAttribute, const WriteOptions& iOptions,
               const WriteSink& iSink) {
  return Writer(iTree, iOptions, iSink).Write(iNode, iAttribute);
}

}  // namespace duv_dom
