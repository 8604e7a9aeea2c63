// duvkel merge and duvkel filter: clash result documents merged into one, or rid of the interferences of products.
#include "ClashReportOutput.h"
#include "Commands.h"
#include "ToolSupport.h"

#include <DUVKelXMLExportUtils/platform/DUVClashPlatform.h>

#include <algorithm>

namespace duvtool {

namespace {

// The clash result document read from the file (a DOM of its own); JobError for any other document.
DOM_Document LoadResult(const std::string& iFile, Progress& ioProgress) {
  // The status line is shown only while the file is parsed, and it is cleared before the kind is
  // checked, so an error message raised here starts on a clean line of standard error.
  ioProgress.Show("reading " + ShownName(iFile));
  Document document(iFile);
  ioProgress.Clear();
  // A document of another known kind is named by its kind, for example "a flat document". Only a
  // document of kind Other is named by its root element, as in: the root element is "Foo".
  if (document.Kind() != DocumentKind::ClashResult)
    throw JobError{document.Name() + ": not a clash result document (" +
                   (document.Kind() == DocumentKind::Other
                        ? std::string("the root element is \"") + document.RootName() + "\""
                        : std::string("a ") + KindName(document.Kind()) + " document") +
                   ")"};
  DOM_Document result;
  DUVUnicodeString root;
  // hr starts at E_FAIL, so if the lambda never assigns it, Check still sees a failure and reports
  // it against the document name.
  HRESULT hr = E_FAIL;
  Guarded(document.Name(), [&] { hr = document.Reader().LoadSequence(result, root); });
  Check(hr, document.Name(), "reading the clash result document");
  return result;
}

// Writes --out when given, then shows the result in the chosen format.
int Show(const Invocation& iInvocation, const DOM_Document& iResult, const std::string& iWhat,
         const std::string& iHeading) {
  // An empty value means --out was not given. Nothing is written then, and the JSON output reports
  // "output" as null.
  const std::string out = iInvocation.Value("out");
  if (!out.empty()) WriteResultDocument(iResult, out);
  const ClashReport report = ReadClashReport(iResult, iWhat);
  Output output(iInvocation, ClashCsvHeader());
  // Json() and Csv() are tried in turn. When neither gives a writer, the aligned table text goes
  // to output.text.
  if (JsonWriter* json = output.Json()) {
    WriteClashJson(*json, report);
    // The "output" member is added after what WriteClashJson wrote and before Finish, so it lands
    // at the level where WriteClashJson left the writer.
    json->Key("output");
    if (out.empty()) json->Null();
    else json->String(out);
  } else if (CsvWriter* csv = output.Csv()) {
    WriteClashCsv(*csv, report);
  } else {
    output.text << "== " << iHeading << '\n';
    PrintClashReport(output.text, report);
    if (!out.empty()) output.text << "\n  Written to " << out << '\n';
    output.text << '\n';
  }
  // The answer is kExitDone whatever the report holds, including any interferences it lists.
  output.Finish();
  return kExitDone;
}

// The first "ClashResult" element of a clash result document.
DOM_Element FirstResult(const DOM_Document& iDocument) {
  // Only direct children of the root element are searched, and nodes that are not elements are
  // skipped. A null element comes back when there is none, which RunFilter checks.
  for (DOM_Node node = iDocument.getDocumentElement().getFirstChild(); !node.isNull(); node = node.getNextSibling())
    if (node.getNodeType() == DOM_Node::ELEMENT_NODE && node.getNodeName().equals(strCLASH_RESULT))
      return DOM_Element(node);
  return DOM_Element();
}

// Each call creates a new, unattached element in ioDocument. A DOM node has only one parent, so
// every kept interference needs its own pair of these elements.
DOM_Element ProcessMode(DOM_Document& ioDocument, const char* iName) {
  DOM_Element attribute = ioDocument.createElement(DOMString(strCLASH_ATTRIBUTE));
  attribute.setAttribute(DOMString(strCLASH_ATTRIBUTE_NAME), DOMString(iName));
  attribute.setAttribute(DOMString(strCLASH_ATTRIBUTE_TYPE), DOMString("String"));
  attribute.setAttribute(DOMString(strCLASH_ATTRIBUTE_VALUE), DOMString("DAREVAD5"));
  return attribute;
}

}  // namespace

int RunMerge(const Invocation& iInvocation, Progress& ioProgress) {
  // merged starts as an empty document and is handed to MergeDocuments with each operand in turn,
  // in operand order.
  DUVClashParsing merger(nullptr);
  DOM_Document merged;
  std::string names;
  for (const std::string& file : iInvocation.operands) {
    DOM_Document next = LoadResult(file, ioProgress);
    DUVUnicodeString message;
    // The first file that cannot be merged stops the whole command, with the library's message
    // appended.
    if (FAILED(merger.MergeDocuments(merged, next, message)))
      throw JobError{ShownName(file) + ": cannot be merged: " + message.ToStdString()};
    // The shown names are joined by ", " for the heading. For example, a.xml and b.xml give
    // "Merged a.xml, b.xml".
    names += (names.empty() ? "" : ", ") + ShownName(file);
  }
  return Show(iInvocation, merged, "the merged result", "Merged " + names);
}

int RunFilter(const Invocation& iInvocation, Progress& ioProgress) {
  const std::vector<std::string> ids = iInvocation.Values("pdm-id");
  if (ids.empty()) throw UsageError{"--pdm-id ID... is needed"};
  // The shown name is used in messages and as the report's subject, while the operand itself is
  // what gets loaded.
  const std::string file = ShownName(iInvocation.operands[0]);
  DOM_Document result = LoadResult(iInvocation.operands[0], ioProgress);
  DOM_Element first = FirstResult(result);
  if (first.isNull()) throw JobError{file + ": not a clash result document (no \"ClashResult\")"};
  // The library's filter of a computed analysis: an interference of a listed product goes; when any went, the
  // others are marked with the process mode "DAREVAD5". Unchecked products stay listed.
  const auto listed = [&](const DOM_Element& iInterference, const char* iAttribute) {
    // Ids are compared as exact UTF-8 text, so "PDM-1" and "pdm-1" are different products.
    const std::string id = iInterference.getAttribute(DOMString(iAttribute)).toUTF8();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  std::vector<DOM_Element> kept, removed;
  // Interferences are sorted first and removed afterwards, because removing a node during the
  // sibling walk would break the walk at that node.
  for (DOM_Node node = first.getFirstChild(); !node.isNull(); node = node.getNextSibling()) {
    if (node.getNodeType() != DOM_Node::ELEMENT_NODE || !node.getNodeName().equals(strCLASH_INTERFERENCE)) continue;
    const DOM_Element interference(node);
    (listed(interference, strCLASH_PDMID1) || listed(interference, strCLASH_PDMID2) ? removed : kept)
        .push_back(interference);
  }
  // When no interference matches, the document is shown unchanged: no process-mode elements are
  // added and the count attribute keeps its old value.
  if (!removed.empty()) {
    for (DOM_Element& interference : removed) first.removeChild(interference);
    for (DOM_Element& interference : kept) {
      interference.appendChild(ProcessMode(result, "ProcessMode1"));
      interference.appendChild(ProcessMode(result, "ProcessMode2"));
    }
    // The count attribute becomes the number kept. For example, 5 interferences with 2 removed
    // gives "3".
    first.setAttribute(DOMString(strCLASH_NB_INTERF), DOMString(std::to_string(kept.size()).c_str()));
  }
  // The heading reads, for example, "Filtered r.xml: 2 interferences removed".
  return Show(iInvocation, result, file,
              "Filtered " + file + ": " +
                  Count(static_cast<long long>(removed.size()), "interference", "interferences") + " removed");
}

}  // namespace duvtool
