// The DOM handles, the safe parser and the writers against a bare Xerces-C DOM (tests/support/ReferenceDOM.h): the
// same bytes give the same tree or the same failure, the same tree is written to the same bytes, and the same
// building operations give the same document. Generated cases are named by their seed: GeneratedDocument(seed,
// malformed) and Builder(seed) make the same case again.
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "ReferenceDOM.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using duvtest::FirstDifference;
using duvtest::RefDocument;
using duvtest::Show;
using xercesc::DOMNode;

constexpr unsigned kGeneratedDocuments = 300;
constexpr unsigned kBuiltDocuments = 200;
constexpr unsigned kBuildSteps = 60;

std::u16string Units(const DOMString& iText) { return std::u16string(iText.rawBuffer(), iText.length()); }

// Where two texts part, with some text around it.
std::string Mismatch(const std::u16string& iHandle, const std::u16string& iReference) {
  std::size_t at = 0;
  while (at < iHandle.size() && at < iReference.size() && iHandle[at] == iReference[at]) ++at;
  const std::size_t from = at > 40 ? at - 40 : 0;
  const auto around = [&](const std::u16string& s) { return Show(DOMString(s.substr(from, 100).c_str())); };
  return "first difference at unit " + std::to_string(at) + ": handle " + around(iHandle) + ", reference " +
         around(iReference);
}

// --- parse and write agreement -----------------------------------------------------------------------------------

// An input source over the bytes (which must outlive it).
std::unique_ptr<DUVInputSource> MemorySource(const std::string& iBytes) {
  DUVInputSource* source = nullptr;
  EXPECT_EQ(S_OK,
            DUVXMLParser::CreateMemBufInputSource(iBytes.data(), static_cast<int>(iBytes.size()), "memory", 0, source));
  return std::unique_ptr<DUVInputSource>(source);
}

// The platform's answer to a parse: the document, or the error's position.
struct PlatformParse {
  DOM_Document doc;
  bool refused = false;
  std::string message;
  unsigned long line = 0;
  unsigned long column = 0;
};

template <class Source>
PlatformParse ParseWith(DUVDOMParser& ioParser, const Source& iSource) {
  PlatformParse result;
  try {
    ioParser.parse(iSource);
    result.doc = ioParser.getDocument();
  } catch (const DUVXMLParseError& e) {
    result.refused = true;
    result.message = e.ParserMessage();
    result.line = e.Line();
    result.column = e.Column();
  }
  return result;
}

// The one place where the platform's writer departs from the reference on purpose: a CDATA section holding "]]>"
// is split there as "]]]]><![CDATA[>", keeping every character, where the reference writes "]]><![CDATA[" and
// loses the "]]>". Mapped back to the reference's form before comparing; CDATASplitKeepsEveryCharacter checks that
// the platform's form reads back whole.
template <class Text>
Text AsReferenceSplitsCData(Text iText) {
  const Text ours = {']', ']', ']', ']', '>', '<', '!', '[', 'C', 'D', 'A', 'T', 'A', '[', '>'};
  const Text theirs = {']', ']', '>', '<', '!', '[', 'C', 'D', 'A', 'T', 'A', '['};
  for (std::size_t at = iText.find(ours); at != Text::npos; at = iText.find(ours, at + theirs.size()))
    iText.replace(at, ours.size(), theirs);
  return iText;
}

// Both write the node as a file (at iPath for the platform), or both fail. Answers whether the reference wrote.
bool ExpectSameFile(const DOM_Node& iNode, const DOMNode* iRef, const std::string& iPath) {
  std::remove(iPath.c_str());
  const HRESULT written = DUVXMLParser::WriteXMLFile(iNode, iPath.c_str());
  const std::optional<std::string> expected = duvtest::RefWriteFile(iRef);
  EXPECT_EQ(expected.has_value(), written == S_OK)
      << "file form: the reference serialiser " << (expected ? "writes" : "fails");
  if (expected && written == S_OK) {
    EXPECT_EQ(*expected, AsReferenceSplitsCData(duvtest::ReadFile(iPath))) << "file form";
  }
  return expected.has_value();
}

// Both write the node as a string, or both fail. Answers whether the reference wrote.
bool ExpectSameString(const DOM_Node& iNode, const DOMNode* iRef) {
  DOMString text;
  const HRESULT written = DUVXMLParser::WriteXML(iNode, text);
  const std::optional<std::u16string> expected = duvtest::RefWriteString(iRef);
  EXPECT_EQ(expected.has_value(), written == S_OK)
      << "string form: the reference serialiser " << (expected ? "writes" : "fails");
  if (expected && written == S_OK) {
    const auto units = AsReferenceSplitsCData(Units(text));
    EXPECT_TRUE(units == *expected) << "string form: " << Mismatch(units, *expected);
  }
  return expected.has_value();
}

// One parser of each kind, reused from document to document as a program would.
struct Parsers {
  Parsers() { validating.setDoValidation(true); }
  DUVDOMParser plain;
  DUVDOMParser validating;
};

// Checks a document (iBytes, also held in the file iPath) on the platform against the reference: parsed from the
// file and from memory, without and with validation, then written both ways. Answers whether the reference parsed
// it.
bool CheckDocument(Parsers& ioParsers, const std::string& iBytes, const std::string& iPath,
                   const std::string& iScratch) {
  bool parsed = false;
  for (const bool validate : {false, true}) {
    SCOPED_TRACE(validate ? "validating" : "not validating");
    DUVDOMParser& parser = validate ? ioParsers.validating : ioParsers.plain;
    const duvtest::RefParse ref = duvtest::RefParseBytes(iBytes, validate);
    const std::unique_ptr<DUVInputSource> source = MemorySource(iBytes);
    const PlatformParse fromFile = ParseWith(parser, iPath.c_str());
    const PlatformParse fromMemory = ParseWith(parser, *source);
    for (const PlatformParse* platform : {&fromFile, &fromMemory}) {
      SCOPED_TRACE(platform == &fromFile ? "parsed from the file" : "parsed from memory");
      EXPECT_EQ(ref.doc == nullptr, platform->refused)
          << "platform: " << (platform->refused ? platform->message : "parsed")
          << "; reference: " << (ref.doc ? "parsed" : ref.message);
      if (!ref.doc && platform->refused) {
        EXPECT_EQ(ref.line, platform->line) << platform->message;
        EXPECT_EQ(ref.column, platform->column) << platform->message;
      }
      if (ref.doc && !platform->refused) {
        EXPECT_EQ("", FirstDifference(platform->doc, ref.doc.get()));
      }
    }
    if (!ref.doc || fromMemory.refused) continue;
    parsed = true;
    if (validate) continue;
    ExpectSameFile(fromMemory.doc, ref.doc.get(), iScratch + "/written.xml");
    ExpectSameString(fromMemory.doc, ref.doc.get());
    ExpectSameString(fromMemory.doc.getDocumentElement(), ref.doc->getDocumentElement());
  }
  return parsed;
}

// Every committed XML document of the tests and every seed of the XML harnesses (tests/data/fuzz/<harness> holds
// the kept findings).
std::vector<fs::path> CommittedDocuments() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(DUVKEL_TEST_DATA_DIR))
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
  for (const char* harness : {"reader", "index", "import", "merge"}) {
    for (const fs::path& dir : {fs::path(DUVKEL_SOURCE_DIR) / "fuzz" / "corpus" / harness,
                                fs::path(DUVKEL_TEST_DATA_DIR) / "fuzz" / harness}) {
      if (!fs::is_directory(dir)) continue;
      for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The comparison tells trees apart by each thing it compares, and names where.
TEST(DOMReference, ComparisonFindsTheFirstDifference) {
  const struct {
    const char* handles;
    const char* reference;
    const char* difference;  // "" when the trees are the same
  } cases[] = {
      {"<a x='1'>t<b/><!--c--></a>", "<a x = \"1\">t<b></b><!--c--></a>", ""},
      {"<a>x</a>", "<a>y</a>", "/a[0]/#text[0]: value differs: handle \"x\", reference \"y\""},
      {"<a><b/></a>", "<a><c/></a>", "/a[0]/c[0]: name differs: handle \"b\", reference \"c\""},
      {"<a><!--x--></a>", "<a><?x?></a>", "/a[0]/x[0]: node type differs: handle 8, reference 7"},
      {"<a>x<b/></a>", "<a><b/>x</a>", "/a[0]/b[0]: node type differs: handle 3, reference 1"},
      {"<a><b/></a>", "<a><b/><b/></a>", "/a[0]: child count differs: handle 1, reference 2"},
      {"<a x='1' y='2'/>", "<a x='1'/>", "/a[0]: attribute count differs: handle 2, reference 1"},
      {"<a x='1'/>", "<a x='2'/>", "/a[0]/@x: value differs: handle \"1\", reference \"2\""},
      {"<a x='1'/>", "<a y='1'/>", "/a[0]/@y: name (order) differs: handle \"x\", reference \"y\""},
      {"<!--c--><a/>", "<a/>", "/: child count differs: handle 2, reference 1"},
      {"<a>&#x1F529;</a>", "<a>&#x1F52A;</a>",
       "/a[0]/#text[0]: value differs: handle \"\xF0\x9F\x94\xA9\", "
       "reference \"\xF0\x9F\x94\xAA\""},
  };
  DUVDOMParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.handles) + " against " + c.reference);
    const std::string bytes = c.handles;
    parser.parse(*MemorySource(bytes));
    const duvtest::RefParse ref = duvtest::RefParseBytes(c.reference);
    ASSERT_TRUE(ref.doc) << ref.message;
    EXPECT_EQ(c.difference, FirstDifference(parser.getDocument(), ref.doc.get()));
  }
}

TEST(DOMReference, CommittedDocumentsParseAndWriteAlike) {
  const std::string scratch = duvtest::ScratchDir();
  Parsers parsers;
  const std::vector<fs::path> files = CommittedDocuments();
  ASSERT_FALSE(files.empty());
  int parsed = 0;
  std::set<std::string> seen;  // the harnesses share many seeds: each content is checked once
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string bytes = duvtest::ReadFile(file.string());
    if (!seen.insert(bytes).second) continue;
    parsed += CheckDocument(parsers, bytes, file.string(), scratch);
    // A merge seed holds two documents apart from each other by a cut line: each is also read alone.
    const std::string cut = "\n--8<--\n";
    const std::size_t at = bytes.find(cut);
    if (at == std::string::npos) continue;
    const std::string parts[] = {bytes.substr(0, at), bytes.substr(at + cut.size())};
    for (const std::string& part : parts) {
      SCOPED_TRACE(&part == &parts[0] ? "the part before the cut" : "the part after the cut");
      parsed += CheckDocument(parsers, part, duvtest::WriteFileIn(scratch, "part.xml", part), scratch);
    }
  }
  // Most committed documents are well-formed: the trees and the writers are compared, not only the refusals.
  EXPECT_GT(parsed, static_cast<int>(seen.size()) / 2);
}

// --- the document generator ----------------------------------------------------------------------------------------

class Rng {
public:
  explicit Rng(unsigned iSeed) : _engine(iSeed) {}
  unsigned Below(std::size_t n) { return static_cast<unsigned>(_engine() % n); }
  bool OneIn(unsigned n) { return Below(n) == 0; }
  template <class T, std::size_t N>
  const T& Pick(const T (&iChoices)[N]) {
    return iChoices[Below(N)];
  }

private:
  std::mt19937 _engine;
};

const char* const kElementNames[] = {
    "a", "b", "Component", "x.y-z_1", "ns:el", "\xC3\xA9l\xC3\xA9ment", "\xE5\x90\x8D\xE5\x89\x8D", "_u"};
const char* const kAttributeNames[] = {"id", "Alias", "x", "ns:at", "\xC3\xA9", "\xE5\x90\x8D", "d", "f", "n"};
// Pieces of attribute values in double quotes (a single quote stands for itself, a double one is escaped).
const char* const kValuePieces[] = {"plain",
                                    "&amp;",
                                    "&lt;",
                                    ">",
                                    "&gt;",
                                    "&quot;",
                                    "'",
                                    "&apos;",
                                    "\t",
                                    "\n",
                                    "&#9;",
                                    "&#10;",
                                    "&#13;",
                                    "&#x20AC;",
                                    "&#x1F529;",
                                    "\xC3\xA9",
                                    "\xF0\x9F\x94\xA9",
                                    " ",
                                    "  two  spaces  ",
                                    "&#38;#60;"};
const char* const kTextPieces[] = {"text",        "&amp;",    "&lt;",
                                   ">",           "&gt;",     "\"",
                                   "'",           "\t",       "\n",
                                   "\r",          "&#13;",    "&#x10000;",
                                   "&#x1F529;",   "\xC3\xA9", "\xF0\x9F\x94\xA9",
                                   "]]",          "  ",       "&#60;not-a-tag&#62;",
                                   "\xEF\xBF\xBD"};
const char* const kCDataPieces[] = {"x", "<&>", "]]", "]", "\xC3\xA9", "\n", "\xF0\x9F\x94\xA9", "&amp;"};
const char* const kCDataEnds[] = {"", "]", "]]"};
const char* const kCommentPieces[] = {" note ", " <raw> & ", "\xC3\xA9", "a-b", "\n", "\xF0\x9F\x94\xA9"};
const char* const kInstructions[] = {"<?pi?>", "<?pi data?>", "<?duv-target x='1' & <y> ?>",
                                     "<?\xC3\xA9t spaced  data ?>", "<?pi \xF0\x9F\x94\xA9?>"};
// What a malformation puts into a document.
const char* const kBadPieces[] = {"\x01",         "\xFF",     "\xC3", "\xED\xA0\x80", "<",    "&",
                                  "&undeclared;", "]]>",      "</x>", "\xEF\xBF\xBE", "<!--", "<?xml version=\"1.0\"?>",
                                  "&#0;",         "&#xD800;", "=\""};

// Writes a small document from a seed: elements, attributes and text with markup characters, references and
// characters beyond ASCII and beyond 16 bits, whitespace between elements, CDATA sections, comments, processing
// instructions; some with a declaration (XML 1.0 or 1.1, standalone), an internal DTD (attribute defaults, #FIXED
// and tokenised attributes, entities of text and of markup), a BOM, CRLF line ends.
class DocumentWriter {
public:
  explicit DocumentWriter(unsigned iSeed) : _rng(iSeed) {}

  std::string Write() {
    _xml11 = _rng.OneIn(5);
    _dtd = _rng.OneIn(2);
    const std::string root = _rng.Pick(kElementNames);
    std::string out;
    if (_rng.OneIn(6)) out += "\xEF\xBB\xBF";
    if (_xml11 || !_rng.OneIn(3)) {
      out += std::string("<?xml version=\"") + (_xml11 ? "1.1" : "1.0") + "\"";
      if (_rng.OneIn(2)) out += " encoding=\"UTF-8\"";
      if (_rng.OneIn(3)) out += " standalone=\"yes\"";
      out += "?>\n";
    }
    if (_dtd) out += Doctype(root);
    out += Misc();
    out += Element(root, 0);
    out += Misc();
    if (_rng.OneIn(4)) {
      std::string crlf;
      for (const char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      out = crlf;
    }
    return out;
  }

private:
  static std::string Doctype(const std::string& iRoot) {
    return "<!DOCTYPE " + iRoot +
           " [\n"
           "  <!ENTITY txt \"ent&#233; &#38;amp; \xF0\x9F\x94\xA9 text\">\n"
           "  <!ENTITY mark \"<b x='1'>in &txt;</b> tail<!--c--><?pi x?>\">\n"
           "  <!ATTLIST a d CDATA \"default\" f CDATA #FIXED \"fixed\">\n"
           "  <!ATTLIST Component d CDATA \"d&#233;f &amp; more\" n NMTOKENS \"  t1   t2 \" x CDATA #IMPLIED>\n"
           "  <!ATTLIST b id ID #IMPLIED f CDATA #FIXED \"&#x1F529;\">\n"
           "  <!-- in the subset -->\n"
           "  <?pi in the subset?>\n"
           "]>\n";
  }

  std::string Misc() {
    std::string out;
    for (unsigned i = _rng.Below(3); i > 0; --i) {
      switch (_rng.Below(3)) {
        case 0:
          out += Comment();
          break;
        case 1:
          out += _rng.Pick(kInstructions);
          break;
        default:
          out += "\n";
          break;
      }
    }
    return out;
  }

  std::string Comment() {
    std::string out = "<!--";
    for (unsigned i = _rng.Below(4); i > 0; --i) out += _rng.Pick(kCommentPieces);
    return out + "-->";
  }

  std::string Value() {
    const char quote = _rng.OneIn(3) ? '\'' : '"';
    std::string out(1, quote);
    for (unsigned i = _rng.Below(5); i > 0; --i) {
      std::string piece = _dtd && _rng.OneIn(8) ? "&txt;" : _rng.Pick(kValuePieces);
      if (piece == std::string(1, quote)) piece = quote == '"' ? "&quot;" : "&apos;";
      out += piece;
    }
    return out + quote;
  }

  std::string Text() {
    std::string out;
    for (unsigned i = _rng.Below(5) + 1; i > 0; --i) {
      std::string piece = _rng.Pick(kTextPieces);
      if (_dtd && _rng.OneIn(6)) piece = _rng.OneIn(2) ? "&txt;" : "&mark;";
      if (_xml11 && _rng.OneIn(6)) piece = _rng.OneIn(2) ? "&#x1;" : "\xC2\x85";
      if (piece[0] == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0) continue;
      out += piece;
    }
    return out;
  }

  std::string Element(const std::string& iName, unsigned iDepth) {
    std::string out = "<" + iName;
    std::vector<std::string> names;
    for (unsigned i = _rng.Below(4); i > 0; --i) {
      const std::string name = _rng.Pick(kAttributeNames);
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
      out += std::string(_rng.OneIn(4) ? "\n\t" : " ") + name + (_rng.OneIn(4) ? " = " : "=") + Value();
    }
    if (iDepth >= 3 || _rng.OneIn(4)) return out + (_rng.OneIn(2) ? "/>" : "></" + iName + ">");
    out += ">";
    for (unsigned i = _rng.Below(5); i > 0; --i) {
      switch (_rng.Below(7)) {
        case 0:
        case 1:
          out += Element(_rng.Pick(kElementNames), iDepth + 1);
          break;
        case 2:
          out += Text();
          break;
        case 3:
          out += "\n" + std::string(2 * iDepth + 2, ' ');
          break;
        case 4: {
          out += "<![CDATA[";
          for (unsigned k = _rng.Below(4); k > 0; --k) out += _rng.Pick(kCDataPieces);
          out += std::string(_rng.Pick(kCDataEnds)) + "]]>";
          break;
        }
        case 5:
          out += Comment();
          break;
        default:
          out += _rng.Pick(kInstructions);
          break;
      }
    }
    return out + "</" + iName + ">";
  }

  Rng _rng;
  bool _xml11 = false;
  bool _dtd = false;
};

// The document of a seed; malformed: cut short, or with a byte or piece that does not belong put in or over it.
std::string GeneratedDocument(unsigned iSeed, bool iMalformed) {
  std::string doc = DocumentWriter(iSeed).Write();
  if (!iMalformed) return doc;
  Rng rng(iSeed ^ 0x5A5A5A5Au);
  const std::size_t at = rng.Below(doc.size());
  switch (rng.Below(3)) {
    case 0:
      doc.resize(at);
      break;
    case 1:
      doc.insert(at, rng.Pick(kBadPieces));
      break;
    default:
      doc.replace(at, 1, rng.Pick(kBadPieces));
      break;
  }
  return doc;
}

TEST(DOMReference, GeneratedDocumentsParseAndWriteAlike) {
  const std::string scratch = duvtest::ScratchDir();
  Parsers parsers;
  unsigned parsed[2] = {0, 0};
  for (unsigned seed = 0; seed < kGeneratedDocuments; ++seed) {
    for (const bool malformed : {false, true}) {
      const std::string bytes = GeneratedDocument(seed, malformed);
      SCOPED_TRACE("GeneratedDocument(" + std::to_string(seed) + ", " + (malformed ? "true" : "false") + "):\n" +
                   bytes);
      parsed[malformed] += CheckDocument(parsers, bytes, duvtest::WriteFileIn(scratch, "doc.xml", bytes), scratch);
    }
    if (HasFailure()) return;  // the first seed that fails is the one to look at
  }
  // The generator's documents are well-formed and most malformations are refused: both sides are compared.
  EXPECT_EQ(kGeneratedDocuments, parsed[false]);
  EXPECT_LT(parsed[true], kGeneratedDocuments / 2);
}

// --- documents built through the handles ---------------------------------------------------------------------------

const char16_t* const kBuildNames[] = {
    u"a",      u"Component", u"\u00E9l\u00E9ment", u"ns:x", u"x.y-z_1", u"d\U00010000", u"1bad", u"a b", u"",
    u"\xD800", u"\u540D"};
const char16_t* const kBuildValues[] = {u"",           u"plain",     u"a & b < c > d \" ' ]]> -- ?>",
                                        u"\t\n\r",     u"\r\n",      u"\u00E9\u540D",
                                        u"\U0001F529", u"\x7F\x85",  u"  two  ",
                                        u"-",          u"\U0010FFFF"};
// Values XML cannot hold: lone surrogates, a control character, a non-character.
const char16_t* const kUnwritableValues[] = {u"x\xD800", u"\xDC00y", u"\x01", u"\xFFFE"};

// A node on the handles' side and on the reference's side.
struct Pair {
  DOM_Node h;
  DOMNode* r;
};

// Collects a tree's nodes pairwise, the handle tree and the reference tree walked together.
void CollectPairs(const DOM_Node& iNode, DOMNode* iRef, std::vector<Pair>& oPairs) {
  oPairs.push_back({iNode, iRef});
  const DOM_NodeList list = iNode.getChildNodes();
  DOMNode* r = iRef->getFirstChild();
  for (unsigned i = 0; i < list.getLength() && r; ++i, r = r->getNextSibling()) CollectPairs(list.item(i), r, oPairs);
}

// Applies the same random operations of a seed to a document of handles and to a reference document: every
// operation either succeeds on both or is refused by both (DUVError, DOMException). One seed in four also gives
// values XML cannot hold.
class Builder {
public:
  explicit Builder(unsigned iSeed)
      : _rng(iSeed),
        _unwritable(iSeed % 4 == 3),
        _doc(DOM_Document::createDocument()),
        _ref(duvtest::RefCreateDocument()) {
    _nodes.push_back({_doc, _ref.get()});
    // The document element, for the tree to grow from.
    DOM_Element root = _doc.createElement(u"Root");
    xercesc::DOMElement* refRoot = _ref->createElement(u"Root");
    _doc.appendChild(root);
    _ref->appendChild(refRoot);
    _nodes.push_back({root, refRoot});
    // A parsed document to import from (and to be refused nodes of).
    static const std::string kForeign =
        "<f a='1' b='&#x1F529;'><g>text<!--c--></g><?pi d?><![CDATA[x]]>tail<h c=''/></f>";
    DUVDOMParser parser;
    parser.parse(*MemorySource(kForeign));
    _foreignDoc = parser.getDocument();
    _foreignRef = std::move(duvtest::RefParseBytes(kForeign).doc);
    CollectPairs(_foreignDoc.getDocumentElement(), _foreignRef->getDocumentElement(), _foreign);
  }

  // Applies one operation; answers false when only one side refused it (described in oWhat).
  bool Step(std::string& oWhat) {
    const char16_t* name = _rng.Pick(kBuildNames);
    const char16_t* value = _unwritable && _rng.OneIn(8) ? _rng.Pick(kUnwritableValues) : _rng.Pick(kBuildValues);
    const bool counted = _rng.OneIn(2);
    const DOMString hName(name),
        hValue = counted ? DOMString(value, std::char_traits<char16_t>::length(value)) : DOMString(value);
    // Any node but the document (the document element now and then); an element of the document, or now and then the
    // document, to put it in.
    const std::size_t nodeIndex = _nodes.size() == 2 || _rng.OneIn(50) ? 1 : 2 + _rng.Below(_nodes.size() - 2);
    const std::size_t parentIndex = _rng.OneIn(10) ? 0 : AnElement();
    Pair node = _nodes[nodeIndex], parent = _nodes[parentIndex];
    const std::string n = Show(hName), v = Show(hValue), at = "node " + std::to_string(nodeIndex),
                      in = "node " + std::to_string(parentIndex);
    switch (_rng.Below(15)) {
      case 0:
      case 1:
        oWhat = "createElement(" + n + ")";
        return Both([&] { return DOM_Node(_doc.createElement(hName)); }, [&] { return _ref->createElement(name); });
      case 2:
        oWhat = "createTextNode(" + v + ")";
        return Both([&] { return _doc.createTextNode(hValue); }, [&] { return _ref->createTextNode(value); });
      case 3:
        oWhat = "createComment(" + v + ")";
        return Both([&] { return _doc.createComment(hValue); }, [&] { return _ref->createComment(value); });
      case 4:
      case 5: {
        const std::size_t e = AnElement();
        oWhat = "node " + std::to_string(e) + ".setAttribute(" + n + ", " + v + ")";
        return Both([&] { return DOM_Element(_nodes[e].h).setAttribute(hName, hValue), DOM_Node(); },
                    [&] { return static_cast<xercesc::DOMElement*>(_nodes[e].r)->setAttribute(name, value), nullptr; });
      }
      case 6: {
        const std::size_t e = AnElement();
        const xercesc::DOMNamedNodeMap* attributes = _nodes[e].r->getAttributes();
        const DOMString gone = attributes->getLength() && !_rng.OneIn(4)
                                   ? DOMString(attributes->item(_rng.Below(attributes->getLength()))->getNodeName())
                                   : hName;
        oWhat = "node " + std::to_string(e) + ".removeAttribute(" + Show(gone) + ")";
        return Both(
            [&] { return DOM_Element(_nodes[e].h).removeAttribute(gone), DOM_Node(); },
            [&] { return static_cast<xercesc::DOMElement*>(_nodes[e].r)->removeAttribute(gone.rawBuffer()), nullptr; });
      }
      case 7:
      case 8:
      case 9: {
        // Xerces-C does not refuse a node inserted into itself (the tree gets a cycle): that is never asked.
        if (node.r == parent.r) return true;
        Pair child = _rng.OneIn(8) ? _foreign[_rng.Below(_foreign.size())] : node;
        oWhat = in + ".appendChild(" + (child.r == node.r ? at : std::string("a foreign node")) + ")";
        return Both([&] { return parent.h.appendChild(child.h); }, [&] { return parent.r->appendChild(child.r); });
      }
      case 10: {
        if (node.r == parent.r) return true;
        Pair ref = ChildOf(parent);
        oWhat = in + ".insertBefore(" + at + ", " + (ref.r ? "a child" : "null") + ")";
        return Both([&] { return parent.h.insertBefore(node.h, ref.h); },
                    [&] { return parent.r->insertBefore(node.r, ref.r); });
      }
      case 11: {
        Pair child = _rng.OneIn(4) ? node : ChildOf(parent);
        if (!child.r) return true;
        oWhat = in + ".removeChild(" + (child.r == node.r ? at : std::string("a child")) + ")";
        return Both([&] { return parent.h.removeChild(child.h); }, [&] { return parent.r->removeChild(child.r); });
      }
      case 12: {
        const bool null = _rng.OneIn(6);
        oWhat = at + ".setNodeValue(" + (null ? std::string("null") : v) + ")";
        return Both([&] { return node.h.setNodeValue(null ? DOMString() : hValue), DOM_Node(); },
                    [&] { return node.r->setNodeValue(null ? nullptr : value), nullptr; });
      }
      case 13: {
        // Xerces-C gives the clone of a first child the first child's mark: once inserted after another node, the
        // clone answers no previous sibling. That is never asked.
        if (node.r->getParentNode() && !node.r->getPreviousSibling()) return true;
        const bool deep = _rng.OneIn(2);
        oWhat = at + ".cloneNode(" + (deep ? "true" : "false") + ")";
        return Both([&] { return node.h.cloneNode(deep); }, [&] { return node.r->cloneNode(deep); });
      }
      default: {
        Pair source = _rng.OneIn(4) ? node : _foreign[_rng.Below(_foreign.size())];
        const bool deep = _rng.OneIn(2);
        oWhat = "importNode(" + std::string(source.r == node.r ? at : "a foreign node") + ", " +
                (deep ? "true" : "false") + ")";
        return Both([&] { return _doc.importNode(source.h, deep); }, [&] { return _ref->importNode(source.r, deep); });
      }
    }
  }

  const std::vector<Pair>& Nodes() const { return _nodes; }
  const DOM_Document& Doc() const { return _doc; }
  const xercesc::DOMDocument* Ref() const { return _ref.get(); }

private:
  // The index of one of the elements made so far (the document element is one).
  std::size_t AnElement() {
    std::vector<std::size_t> elements;
    for (std::size_t i = 0; i < _nodes.size(); ++i)
      if (_nodes[i].r->getNodeType() == DOMNode::ELEMENT_NODE) elements.push_back(i);
    return elements[_rng.Below(elements.size())];
  }

  // A child of iParent, or no node (both sides).
  Pair ChildOf(const Pair& iParent) {
    const unsigned count = iParent.h.getChildNodes().getLength();
    const unsigned i = _rng.Below(count + 1);
    return i == count ? Pair{DOM_Node(), nullptr}
                      : Pair{iParent.h.getChildNodes().item(i), iParent.r->getChildNodes()->item(i)};
  }

  // Runs an operation on both sides; a node made by both is kept for the next operations.
  template <class OnHandles, class OnReference>
  bool Both(OnHandles&& iOnHandles, OnReference&& iOnReference) {
    DOM_Node made;
    DOMNode* madeRef = nullptr;
    bool refused = false, refusedRef = false;
    try {
      made = iOnHandles();
    } catch (const DUVError&) {
      refused = true;
    }
    try {
      madeRef = iOnReference();
    } catch (const xercesc::DOMException&) {
      refusedRef = true;
    }
    if (refused != refusedRef) return false;
    if (!refused && madeRef && !made.isNull() &&
        std::none_of(_nodes.begin(), _nodes.end(), [&](const Pair& p) { return p.r == madeRef; }))
      _nodes.push_back({made, madeRef});
    return true;
  }

  Rng _rng;
  bool _unwritable;  // whether values XML cannot hold are given
  DOM_Document _doc;
  RefDocument _ref;
  DOM_Document _foreignDoc;
  RefDocument _foreignRef;
  std::vector<Pair> _foreign;
  std::vector<Pair> _nodes;
};

TEST(DOMReference, BuiltDocumentsMatchAndWriteAlike) {
  const std::string scratch = duvtest::ScratchDir();
  unsigned written = 0, refusedWrites = 0;
  for (unsigned seed = 0; seed < kBuiltDocuments; ++seed) {
    SCOPED_TRACE("Builder(" + std::to_string(seed) + ")");
    Builder builder(seed);
    for (unsigned step = 0; step < kBuildSteps; ++step) {
      std::string what;
      const bool agreed = builder.Step(what);
      ASSERT_TRUE(agreed) << "step " << step << ": " << what << " is refused on one side only";
    }
    ASSERT_EQ("", FirstDifference(builder.Doc(), builder.Ref()));
    for (std::size_t i = 0; i < builder.Nodes().size(); ++i) {
      const Pair& node = builder.Nodes()[i];
      SCOPED_TRACE("node " + std::to_string(i));
      EXPECT_EQ("", FirstDifference(node.h, node.r));
      ++(ExpectSameString(node.h, node.r) ? written : refusedWrites);
    }
    ++(ExpectSameFile(builder.Doc(), builder.Ref(), scratch + "/built.xml") ? written : refusedWrites);
    if (HasFailure()) return;
  }
  // Some built documents hold what XML cannot: both sides of the writers' comparison are exercised.
  EXPECT_GT(written, 0u);
  EXPECT_GT(refusedWrites, 0u);
}

// --- UTF-16 through the XMLCh constructors -------------------------------------------------------------------------

// A CDATA section holding "]]>" (possible once its value is set through a handle) is written split, and every
// character reads back.
TEST(DOMReference, CDATASplitKeepsEveryCharacter) {
  const std::string scratch = duvtest::ScratchDir();
  for (const char* value : {"a]]>b", "]]>", "x]]>]]>y]]>", "]]]]>>"}) {
    SCOPED_TRACE(value);
    DUVDOMParser parser;
    parser.parse(*MemorySource("<r><![CDATA[x]]></r>"));
    DOM_Document doc = parser.getDocument();
    doc.getDocumentElement().getFirstChild().setNodeValue(DOMString(value));
    DOMString text;
    ASSERT_EQ(S_OK, DUVXMLParser::WriteXML(doc, text));
    const std::string path = scratch + "/cdata.xml";
    ASSERT_EQ(S_OK, DUVXMLParser::WriteXMLFile(doc, path.c_str()));
    for (const std::string& written : {text.toUTF8(), duvtest::ReadFile(path)}) {
      DUVDOMParser again;
      again.parse(*MemorySource(written));
      std::string read;
      const DOM_NodeList sections = again.getDocument().getDocumentElement().getChildNodes();
      for (unsigned i = 0; i < sections.getLength(); ++i) {
        EXPECT_EQ(DOM_Node::CDATA_SECTION_NODE, sections.item(i).getNodeType());
        read += sections.item(i).getNodeValue().toUTF8();
      }
      EXPECT_EQ(value, read) << written;
    }
  }
}

TEST(DOMReference, UTF16GivenComesBackUnchanged) {
  const std::u16string texts[] = {u"",           u"plain",       u"\U0001F529 pair",  u"\U00010000\U0010FFFF",
                                  u"\xD800",     u"lone \xDBFF", u"\xDC00 low first", u"\xDC00\xD800 reversed",
                                  u"\xFFFE\x01", u"\u00E9\u540D"};
  for (const std::u16string& text : texts) {
    for (const bool counted : {false, true}) {
      const DOMString given = counted ? DOMString(text.data(), text.size()) : DOMString(text.c_str());
      SCOPED_TRACE(Show(given) + (counted ? ", counted" : ", NUL-terminated"));
      DOM_Document doc = DOM_Document::createDocument();
      RefDocument ref = duvtest::RefCreateDocument();
      DOM_Element element = doc.createElement(u"e");
      xercesc::DOMElement* refElement = ref->createElement(u"e");
      doc.appendChild(element);
      ref->appendChild(refElement);
      element.setAttribute(u"v", given);
      refElement->setAttribute(u"v", text.c_str());
      DOM_Node nodes[] = {element.appendChild(doc.createTextNode(given)), element.appendChild(doc.createComment(given)),
                          element.appendChild(doc.createTextNode(u"x"))};
      refElement->appendChild(ref->createTextNode(text.c_str()));
      refElement->appendChild(ref->createComment(text.c_str()));
      refElement->appendChild(ref->createTextNode(u"x"))->setNodeValue(text.c_str());
      nodes[2].setNodeValue(given);
      EXPECT_TRUE(Units(element.getAttribute(u"v")) == text) << Show(element.getAttribute(u"v"));
      EXPECT_TRUE(Units(element.getAttributes().item(0).getNodeValue()) == text);
      // The UTF-8 accessors answer what toUTF8 makes of the UTF-16 value (an unpaired surrogate becomes U+FFFD).
      EXPECT_EQ(element.getAttribute(u"v").toUTF8(), element.getAttributeUTF8(u"v"));
      EXPECT_EQ(element.getAttribute(u"v").toUTF8(), element.getAttributes().item(0).getNodeValueUTF8());
      EXPECT_EQ("", element.getAttributeUTF8(u"absent"));
      for (const DOM_Node& node : nodes) {
        EXPECT_TRUE(Units(node.getNodeValue()) == text) << Show(node.getNodeValue());
        EXPECT_FALSE(node.getNodeValue().isNull());
        EXPECT_EQ(node.getNodeValue().toUTF8(), node.getNodeValueUTF8());
      }
      EXPECT_EQ("", FirstDifference(doc, ref.get()));
    }
  }
  // Names beyond 16 bits: made or refused alike, and given back unchanged when made.
  for (const char16_t* name : {u"e\U00010000", u"\U00010000", u"\u00E9\u540D", u"e\xD800", u"e\xDC00"}) {
    SCOPED_TRACE(Show(DOMString(name)));
    DOM_Document doc = DOM_Document::createDocument();
    RefDocument ref = duvtest::RefCreateDocument();
    bool refused = false, refusedRef = false;
    DOM_Element element;
    xercesc::DOMElement* refElement = nullptr;
    try {
      element = doc.createElement(name);
    } catch (const DUVError&) {
      refused = true;
    }
    try {
      refElement = ref->createElement(name);
    } catch (const xercesc::DOMException&) {
      refusedRef = true;
    }
    ASSERT_EQ(refusedRef, refused);
    if (refused) continue;
    doc.appendChild(element);
    ref->appendChild(refElement);
    element.setAttribute(name, u"1");
    refElement->setAttribute(name, u"1");
    EXPECT_TRUE(Units(element.getNodeName()) == name) << Show(element.getNodeName());
    EXPECT_TRUE(Units(element.getTagName()) == name);
    EXPECT_TRUE(Units(element.getAttributes().item(0).getNodeName()) == name);
    EXPECT_TRUE(element.hasAttribute(name));
    EXPECT_EQ("", FirstDifference(doc, ref.get()));
  }
}

}  // namespace
