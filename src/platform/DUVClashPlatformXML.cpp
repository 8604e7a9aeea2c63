// XML services of the clash service: the blank clash result and the merger of clash result documents.
#include "DUVKelXMLExportUtils/platform/DUVClashPlatform.h"

#include "DUVKelXMLExportUtils/platform/DUVFaultInjection.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const char* const kBlankClash =
    "<ClashElement><ClashResult Name=\"\" NbInterf=\"0\" Status=\"not computed\"/></ClashElement>";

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
  if (root.isNull() || !root.getTagName().equals("ClashElement")) return DOM_Element();
  return FirstChildElement(root, "ClashResult");
}

std::vector<DOM_Node> Interferences(const DOM_Element& iResult) {
  std::vector<DOM_Node> items;
  const DOMString tag("Interference");
  for (DOM_Node child = iResult.getFirstChild(); !child.isNull(); child = child.getNextSibling())
    if (child.getNodeType() == DOM_Node::ELEMENT_NODE && child.getNodeName() == tag) items.push_back(child);
  return items;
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

// Sets "NbInterf" of a "ClashResult" to the number of its "Interference" children.
void CountInterferences(DOM_Element& ioResult) {
  DUVUnicodeString count;
  count.BuildFromNum(static_cast<int>(Interferences(ioResult).size()), "%d");
  ioResult.setAttribute("NbInterf", DOMString(count.ConvertToChar()));
}

void AddLine(DUVUnicodeString& ioMessage, const char* iLine) {
  if (!ioMessage.IsNull()) ioMessage += "\n";
  ioMessage += iLine;
}

}  // namespace

char* DUVSiMuXMLServices::FlushBlankClash() {
  if (DUV_FAULT_POINT("DUVSiMuXMLServices::FlushBlankClash")) return nullptr;
  const std::size_t length = std::strlen(kBlankClash);
  char* text = static_cast<char*>(std::malloc(length + 1));
  if (!text) return nullptr;
  std::memcpy(text, kBlankClash, length + 1);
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
    // The count is the merged document's own, whatever the first document claimed.
    DOM_Element result = ClashResultOf(copy);
    CountInterferences(result);
    ioMerged = copy;
    return S_OK;
  }
  DOM_Element merged = ClashResultOf(ioMerged);
  if (merged.isNull()) {
    AddLine(ioMessage, "the merged document is not a clash result document");
    return E_FAIL;
  }
  // The next document's interferences are taken before any is added, so that merging a document into itself
  // doubles it once.
  for (const DOM_Node& item : Interferences(next)) merged.appendChild(ImportWhole(ioMerged, item));
  CountInterferences(merged);

  const DOMString failed("failed"), computed("computed");
  const DOMString mergedStatus = merged.getAttribute("Status"), nextStatus = next.getAttribute("Status");
  if (mergedStatus == failed) return S_OK;
  if (nextStatus == failed) {
    merged.setAttribute("Status", failed);
    merged.setAttribute("Message", next.getAttribute("Message"));
  } else if (nextStatus == computed) {
    merged.setAttribute("Status", computed);
  }
  return S_OK;
}
