// What the merge harness does with one input (see DUVFuzzTargets.h): the input holds two clash result documents,
// split at the first MergeSeparator() (no separator: one document only). Each part is parsed with the platform's
// safe parser (a part it refuses counts as a null entry, like a pair whose export failed), then merged twice:
//   - step by step through the platform's merger, (null, first) then (accumulated, second), as the list form of
//     clash generation does, each step checked against the merger's contract;
//   - through the library's MergeXML on the array {first, null, second}, whose result must be the same document.
// After each merge that succeeds, the accumulated document, serialised and read back by DUVKelDiskParser as a user
// would, is a "ClashElement" whose first "ClashResult" counts ("NbInterf") exactly its "Interference" children,
// under the name of the first document merged, lists each unchecked product ("Unchecked": alias, PDM identifier
// and reason) once and, when it carries "NbUnchecked", counts them. The parsed inputs are never changed.
#ifndef DUVFuzzMerge_H
#define DUVFuzzMerge_H

#include "DUVFuzzTargets.h"

#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "clash/DUVKelXMLExpImpMerge.h"

#include <algorithm>
#include <set>
#include <utility>

namespace duvfuzz {

// The bytes between the two documents of one input (also in dict/clash.dict).
inline const std::string& MergeSeparator() {
  static const std::string separator = "\n--8<--\n";
  return separator;
}

// The document of the bytes, or a null document when the safe parser refuses them.
inline DOM_Document ParseClashPart(const std::string& iBytes) {
  if (iBytes.empty()) return DOM_Document();
  DUVInputSource* source = nullptr;
  if (FAILED(DUVXMLParser::CreateMemBufInputSource(iBytes.data(), Length(iBytes.size()), "merge-part", 0, source)) ||
      !source)
    DUV_FUZZ_FAIL("no input source over the bytes of a part");
  std::unique_ptr<DUVInputSource> owned(source);
  if (!owned) return DOM_Document();
  DUVDOMParser parser;
  try {
    parser.parse(*owned);
  } catch (const DUVXMLParseError&) {
    return DOM_Document();
  }
  return parser.getDocument();
}

// The serialised text of a document, "" for a null one.
inline std::string TextOf(const DOM_Document& iDocument) {
  if (iDocument.isNull()) return std::string();
  DOMString text;
  DUV_FUZZ_CHECK(SUCCEEDED(DUVXMLParser::WriteXML(iDocument, text)), "a parsed or merged document serialises");
  return text.toUTF8();
}

// What DUVKelDiskParser answers about a text: the root it reports, then the clash result's name and count.
struct ClashInfos {
  bool refused = false;
  std::string root, name;
  int count = -1;
  int unchecked = -1;
};

inline ClashInfos ReadClashInfos(const std::string& iText) {
  ClashInfos infos;
  std::vector<char> copy(iText.begin(), iText.end());
  DUVKelDiskParser p(copy.empty() ? nullptr : copy.data(), Length(copy.size()));
  DUVUnicodeString root, name;
  try {
    if (FAILED(p.LoadSequence(root))) return infos;
  } catch (const DUVXMLParseError&) {
    infos.refused = true;
    return infos;
  }
  infos.root = root.ToStdString();
  p.GetClashGeneralInfos(name, infos.count);
  p.GetClashUncheckedCount(infos.unchecked);
  infos.name = name.ToStdString();
  return infos;
}

// The first "ClashResult" of a clash result document (root "ClashElement"), or null: what the merger accepts.
inline DOM_Element FirstClashResult(const DOM_Document& iDocument) {
  if (iDocument.isNull()) return DOM_Element();
  const DOM_Element root = iDocument.getDocumentElement();
  if (root.isNull() || !root.getTagName().equals("ClashElement")) return DOM_Element();
  for (DOM_Node child = root.getFirstChild(); !child.isNull(); child = child.getNextSibling())
    if (child.getNodeType() == DOM_Node::ELEMENT_NODE && child.getNodeName().equals("ClashResult"))
      return DOM_Element(child);
  return DOM_Element();
}

// A node and everything under it as one text: names, every attribute (sorted, those given by a document type's
// defaults included, which a serialisation would leave out), text. Walked without recursion: depth is the input's.
inline std::string Describe(const DOM_Node& iNode) {
  std::string text;
  std::vector<std::pair<DOM_Node, bool>> pending{{iNode, false}};  // (node, closing)
  while (!pending.empty()) {
    const std::pair<DOM_Node, bool> next = pending.back();
    pending.pop_back();
    if (next.second) {
      text += ")";
      continue;
    }
    const DOM_Node& node = next.first;
    if (node.getNodeType() != DOM_Node::ELEMENT_NODE) {
      text += "'" + node.getNodeValue().toUTF8() + "'";
      continue;
    }
    std::vector<std::string> attributes;
    const DOM_NamedNodeMap map = node.getAttributes();
    for (unsigned int i = 0; i < map.getLength(); ++i)
      attributes.push_back(map.item(i).getNodeName().toUTF8() + "=" + map.item(i).getNodeValue().toUTF8());
    std::sort(attributes.begin(), attributes.end());
    text += node.getNodeName().toUTF8() + "[";
    for (const std::string& attribute : attributes) text += attribute + ";";
    text += "](";
    pending.emplace_back(node, true);
    std::vector<DOM_Node> children;
    for (DOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling())
      children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, false);
  }
  return text;
}

// The "Interference" children of a "ClashResult", each described in full.
inline std::vector<std::string> InterferencesOf(const DOM_Element& iResult) {
  std::vector<std::string> items;
  for (DOM_Node child = iResult.getFirstChild(); !child.isNull(); child = child.getNextSibling())
    if (child.getNodeType() == DOM_Node::ELEMENT_NODE && child.getNodeName().equals("Interference"))
      items.push_back(Describe(child));
  return items;
}

inline std::string AttributeOf(const DOM_Element& iElement, const char* iName) {
  return iElement.getAttribute(DOMString(iName)).toUTF8();
}

// One parsed part of the input, with what is known of it before any merge.
struct MergePart {
  std::string bytes;
  DOM_Document document;
  std::string text;  // serialised before any merge: it must stay so
  DOM_Element result;
  ClashInfos infos;  // the reader on the part's own bytes
};

inline MergePart MakeMergePart(std::string iBytes) {
  MergePart part;
  part.bytes = std::move(iBytes);
  part.document = ParseClashPart(part.bytes);
  part.text = TextOf(part.document);
  part.result = FirstClashResult(part.document);
  if (!part.result.isNull()) part.infos = ReadClashInfos(part.bytes);
  return part;
}

// What the accumulated document must hold after the merges so far.
struct MergeExpectation {
  std::string name;  // the reader's name of the first document merged
  std::vector<std::string> interferences;
  std::string status, message;
};

// The accumulated document, serialised and read back, against what it must hold.
inline void CheckMerged(const DOM_Document& iMerged, const MergeExpectation& iExpected, const char* iWhat) {
  const std::string what(iWhat);
  const DOM_Element result = FirstClashResult(iMerged);
  DUV_FUZZ_CHECK(!result.isNull(), what + ": the merged document is a clash result document");
  if (result.isNull()) return;
  const int count = static_cast<int>(iExpected.interferences.size());
  DUV_FUZZ_CHECK(InterferencesOf(result) == iExpected.interferences,
                 what + ": every interference merged whole, once, in order");
  DUV_FUZZ_CHECK(AttributeOf(result, "Status") == iExpected.status, what + ": the merged status");
  if (iExpected.status == "failed")
    DUV_FUZZ_CHECK(AttributeOf(result, "Message") == iExpected.message, what + ": the first failure's message");
  const ClashInfos infos = ReadClashInfos(TextOf(iMerged));
  DUV_FUZZ_CHECK(!infos.refused, what + ": the merged text is well-formed");
  DUV_FUZZ_CHECK(infos.root == "ClashElement", what + ": the merged text is read as a clash result");
  DUV_FUZZ_CHECK(infos.count == count, what + ": NbInterf counts the interferences of the merged text");
  DUV_FUZZ_CHECK(infos.name == iExpected.name, what + ": the merged text keeps the first document's name");
  std::set<std::string> unchecked;
  int nbUnchecked = 0;
  for (DOM_Node child = result.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
    if (child.getNodeType() != DOM_Node::ELEMENT_NODE || !child.getNodeName().equals("Unchecked")) continue;
    ++nbUnchecked;
    const DOM_Element entry(child);
    unchecked.insert(AttributeOf(entry, "Alias") + '\0' + AttributeOf(entry, "PDMId") + '\0' +
                     AttributeOf(entry, "Reason"));
  }
  DUV_FUZZ_CHECK(static_cast<int>(unchecked.size()) == nbUnchecked, what + ": each unchecked product listed once");
  if (result.hasAttribute(DOMString("NbUnchecked")))
    DUV_FUZZ_CHECK(infos.unchecked == nbUnchecked, what + ": NbUnchecked counts the unchecked products");
}

inline void RunMerge(const std::uint8_t* iData, std::size_t iSize) {
  const std::string input(reinterpret_cast<const char*>(iData), iSize);
  const std::size_t cut = input.find(MergeSeparator());
  MergePart parts[2] = {
      MakeMergePart(input.substr(0, cut)),
      MakeMergePart(cut == std::string::npos ? std::string() : input.substr(cut + MergeSeparator().size()))};

  // Step by step through the platform's merger, as the list form hands over its entries.
  DOM_Document merged;
  MergeExpectation expected;
  {
    DUVClashParsing merger(nullptr);
    DUVUnicodeString message;
    for (MergePart& part : parts) {
      if (part.document.isNull()) continue;
      const DOM_Document before = merged;
      const std::string beforeText = TextOf(merged), beforeMessage = message.ToStdString();
      const HRESULT rc = merger.MergeDocuments(merged, part.document, message);
      DUV_FUZZ_CHECK(TextOf(part.document) == part.text, "the merged-in document is not changed");
      if (part.result.isNull()) {
        DUV_FUZZ_CHECK(rc == E_FAIL, "E_FAIL for a document that is not a clash result document");
        DUV_FUZZ_CHECK(merged == before && TextOf(merged) == beforeText, "a refused merge leaves the result as it was");
        const std::string now = message.ToStdString();
        DUV_FUZZ_CHECK(now.size() > beforeMessage.size() && now.compare(0, beforeMessage.size(), beforeMessage) == 0,
                       "a refused merge adds its reason to the message");
        continue;
      }
      DUV_FUZZ_CHECK(rc == S_OK, "S_OK for the merge of a clash result document");
      DUV_FUZZ_CHECK(message.ToStdString() == beforeMessage, "a merge that succeeds adds no message");
      if (rc != S_OK) return;
      const std::string status = AttributeOf(part.result, "Status");
      if (before.isNull()) {
        DUV_FUZZ_CHECK(!merged.isNull() && merged != part.document, "the first merge makes a new document");
        expected.name = part.infos.name;
        expected.status = status;
        expected.message = AttributeOf(part.result, "Message");
      } else {
        DUV_FUZZ_CHECK(merged == before, "later merges extend the same document");
        if (expected.status != "failed") {
          if (status == "failed") {
            expected.status = status;
            expected.message = AttributeOf(part.result, "Message");
          } else if (status == "computed") {
            expected.status = status;
          }
        }
      }
      const std::vector<std::string> added = InterferencesOf(part.result);
      expected.interferences.insert(expected.interferences.end(), added.begin(), added.end());
      CheckMerged(merged, expected, before.isNull() ? "first merge" : "second merge");
    }
  }

  // The library's merge of the same entries, with a null entry between them as a pair that computed nothing.
  DOM_Document entries[3] = {parts[0].document, DOM_Document(), parts[1].document};
  const DOM_Document fromLibrary = duvkel::MergeXML(entries, 3);
  DUV_FUZZ_CHECK(fromLibrary.isNull() == merged.isNull(), "MergeXML merges exactly what the merger accepts");
  DUV_FUZZ_CHECK(TextOf(fromLibrary) == TextOf(merged), "MergeXML gives the step-by-step merge");
  for (const MergePart& part : parts) {
    DUV_FUZZ_CHECK(TextOf(part.document) == part.text, "MergeXML changes none of its entries");
    DUV_FUZZ_CHECK(fromLibrary.isNull() || fromLibrary != part.document, "MergeXML answers a document of its own");
  }
}

}  // namespace duvfuzz

#endif
