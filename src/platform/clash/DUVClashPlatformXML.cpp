// XML services of the clash service: the blank clash result and the merger of clash result documents.
#include "DUVKelXMLExportUtils/platform/clash/DUVClashPlatform.h"

#include "DUVKelXMLExportUtils/platform/clash/DUVClashResultVocabulary.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The text of a blank result: <ClashElement><ClashResult Name="" NbInterf="0" Status="not computed"/></ClashElement>.
const std::string& BlankClash() {
  static const std::string text = std::string("<") + strCLASH_ELEMENT + "><" + strCLASH_RESULT + " " + strCLASH_NAME +
                                  "=\"\" " + strCLASH_NB_INTERF + "=\"0\" " + strCLASH_STATUS + "=\"" +
                                  strCLASH_STATUS_NOT_COMPUTED + "\"/></" + strCLASH_ELEMENT + ">";
  return text;
}

// The first child element of iParent tagged iTag, or null.
DOM_Element FirstChildElement(const DOM_Node& iParent, const char* iTag) {
  const DOMString tag(iTag);
  for (DOM_Node child = iParent.getFirstChild(); !child.isNull(); child = child.getNextSibling())
    if (child.getNodeType() == DOM_Node::ELEMENT_NODE && child.getNodeName() == tag) return DOM_Element(child);
  return DOM_Element();
}

// The "ClashResult" element of a clash result document, or null when the document is not one.
DOM_Element ClashResultOf(const DOM_Document& iDocument) {
  if (iDocument.isNull()) return DOM_Element();
  const DOM_Element root = iDocument.getDocumentElement();
  if (root.isNull() || !root.getTagName().equals(strCLASH_ELEMENT)) return DOM_Element();
  return FirstChildElement(root, strCLASH_RESULT);
}

// The child elements of iResult tagged iTag, in document order.
std::vector<DOM_Node> ChildrenTagged(const DOM_Element& iResult, const char* iTag) {
  std::vector<DOM_Node> items;
  const DOMString tag(iTag);
  for (DOM_Node child = iResult.getFirstChild(); !child.isNull(); child = child.getNextSibling())
    if (child.getNodeType() == DOM_Node::ELEMENT_NODE && child.getNodeName() == tag) items.push_back(child);
  return items;
}

// Whether a "ClashResult" lists unchecked products: it carries their count or one of them.
bool ListsUnchecked(const DOM_Element& iResult) {
  return iResult.hasAttribute(strCLASH_NB_UNCHECKED) || !ChildrenTagged(iResult, strCLASH_UNCHECKED).empty();
}

// What makes two "Unchecked" entries the same: the product (alias and PDM identifier) and the reason.
std::string UncheckedKey(const DOM_Node& iEntry) {
  const DOM_Element entry(iEntry);
  std::string key;
  for (const char* name : {strCLASH_UNCHECKED_ALIAS, strCLASH_UNCHECKED_PDMID, strCLASH_UNCHECKED_REASON}) {
    key += entry.getAttribute(name).toUTF8();
    key += '\0';  // never inside an XML attribute value
  }
  return key;
}

// A deep copy of iSource made in iTarget, with every attribute the source holds. A plain import keeps only the
// attributes written in the text: those that the source's document type gives by default would be lost, since the
// copy has no document type to give them back.
DOM_Node ImportWhole(DOM_Document& iTarget, const DOM_Node& iSource) {
  const DOM_Node copy = iTarget.importNode(iSource, true);
  // Source and copy walked side by side (the copy has the same children), without recursion: depth is the input's.
  std::vector<std::pair<DOM_Node, DOM_Node>> pending{{iSource, copy}};
  while (!pending.empty()) {
    const std::pair<DOM_Node, DOM_Node> next = std::move(pending.back());
    pending.pop_back();
    DOM_Element element(next.second);
    const DOM_NamedNodeMap attributes = next.first.getAttributes();
    for (unsigned int i = 0; i < attributes.getLength(); ++i) {
      const DOM_Node attribute = attributes.item(i);
      if (!element.hasAttribute(attribute.getNodeName()))
        element.setAttribute(attribute.getNodeName(), attribute.getNodeValue());
    }
    for (DOM_Node from = next.first.getFirstChild(), to = next.second.getFirstChild(); !from.isNull() && !to.isNull();
         from = from.getNextSibling(), to = to.getNextSibling())
      if (from.getNodeType() == DOM_Node::ELEMENT_NODE) pending.emplace_back(from, to);
  }
  return copy;
}

void SetCount(DOM_Element& ioResult, const char* iAttribute, std::size_t iCount) {
  DUVUnicodeString count;
  count.BuildFromNum(static_cast<int>(iCount), "%d");
  ioResult.setAttribute(iAttribute, DOMString(count.ConvertToChar()));
}

// Sets "NbInterf" of a "ClashResult" to the number of its "Interference" children, and "NbUnchecked" to the number
// of its "Unchecked" children when iListsUnchecked.
void Recount(DOM_Element& ioResult, bool iListsUnchecked) {
  SetCount(ioResult, strCLASH_NB_INTERF, ChildrenTagged(ioResult, strCLASH_INTERFERENCE).size());
  if (iListsUnchecked) SetCount(ioResult, strCLASH_NB_UNCHECKED, ChildrenTagged(ioResult, strCLASH_UNCHECKED).size());
}

void AddLine(DUVUnicodeString& ioMessage, const char* iLine) {
  if (!ioMessage.IsNull()) ioMessage += "\n";
  ioMessage += iLine;
}

}  // namespace

char* DUVSiMuXMLServices::FlushBlankClash() {
  if (DUV_FAULT_POINT("DUVSiMuXMLServices::FlushBlankClash")) return nullptr;
  const std::string& blank = BlankClash();
  char* text = static_cast<char*>(std::malloc(blank.size() + 1));
  if (!text) return nullptr;
  std::memcpy(text, blank.c_str(), blank.size() + 1);
  return text;
}

DUVClashParsing::DUVClashParsing(const char*) {}

DUVClashParsing::~DUVClashParsing() = default;

HRESULT DUVClashParsing::MergeDocuments(DOM_Document& ioMerged, DOM_Document& iNext, DUVUnicodeString& ioMessage) {
  if (DUV_FAULT_POINT("DUVClashParsing::MergeDocuments")) return E_FAIL;
  const DOM_Element next = ClashResultOf(iNext);
  if (next.isNull()) {
    AddLine(ioMessage, "the document to merge is not a clash result document");
    return E_FAIL;
  }
  if (ioMerged.isNull()) {
    DOM_Document copy = DOM_Document::createDocument();
    copy.appendChild(ImportWhole(copy, iNext.getDocumentElement()));
    DOM_Element result = ClashResultOf(copy);
    // An unchecked product is listed once, however often the first document lists it.
    std::set<std::string> listed;
    for (const DOM_Node& entry : ChildrenTagged(result, strCLASH_UNCHECKED))
      if (!listed.insert(UncheckedKey(entry)).second) result.removeChild(entry);
    // The counts are the merged document's own, whatever the first document claimed.
    Recount(result, ListsUnchecked(next));
    ioMerged = copy;
    return S_OK;
  }
  DOM_Element merged = ClashResultOf(ioMerged);
  if (merged.isNull()) {
    AddLine(ioMessage, "the merged document is not a clash result document");
    return E_FAIL;
  }
  // The next document's entries are taken before any is added, so that merging a document into itself doubles its
  // interferences once. Interferences go after the last one already there (before the unchecked products), and an
  // unchecked product already listed is not listed again.
  const std::vector<DOM_Node> items = ChildrenTagged(next, strCLASH_INTERFERENCE),
                              unchecked = ChildrenTagged(next, strCLASH_UNCHECKED);
  const bool listsUnchecked = ListsUnchecked(merged) || ListsUnchecked(next);
  const std::vector<DOM_Node> present = ChildrenTagged(merged, strCLASH_INTERFERENCE);
  std::vector<DOM_Node> listedEntries = ChildrenTagged(merged, strCLASH_UNCHECKED);
  DOM_Node anchor = !present.empty()         ? present.back().getNextSibling()
                    : !listedEntries.empty() ? listedEntries.front()
                                             : DOM_Node();
  for (const DOM_Node& item : items) merged.insertBefore(ImportWhole(ioMerged, item), anchor);
  std::set<std::string> listed;
  for (const DOM_Node& entry : listedEntries) listed.insert(UncheckedKey(entry));
  for (const DOM_Node& entry : unchecked)
    if (listed.insert(UncheckedKey(entry)).second) merged.appendChild(ImportWhole(ioMerged, entry));
  Recount(merged, listsUnchecked);

  const DOMString failed(strCLASH_STATUS_FAILED), computed(strCLASH_STATUS_COMPUTED);
  const DOMString mergedStatus = merged.getAttribute(strCLASH_STATUS), nextStatus = next.getAttribute(strCLASH_STATUS);
  if (mergedStatus == failed) return S_OK;
  if (nextStatus == failed) {
    merged.setAttribute(strCLASH_STATUS, failed);
    merged.setAttribute(strCLASH_MESSAGE, next.getAttribute(strCLASH_MESSAGE));
  } else if (nextStatus == computed) {
    merged.setAttribute(strCLASH_STATUS, computed);
  }
  return S_OK;
}
