// XML services of the clash service: the blank clash result and the merger of clash result documents.
#include "DUVKelXMLExportUtils/platform/DUVClashPlatform.h"

#include "DUVKelXMLExportUtils/platform/DUVFaultInjection.h"

#include <cstdlib>
#include <cstring>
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
    copy.appendChild(copy.importNode(iNext.getDocumentElement(), true));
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
  for (const DOM_Node& item : Interferences(next)) merged.appendChild(ioMerged.importNode(item, true));
  DUVUnicodeString count;
  count.BuildFromNum(static_cast<int>(Interferences(merged).size()), "%d");
  merged.setAttribute("NbInterf", DOMString(count.ConvertToChar()));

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
