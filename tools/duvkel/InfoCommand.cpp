// duvkel info FILE...: what each document is: its kind, header and size.
#include "Commands.h"
#include "ToolSupport.h"

namespace duvtool {

namespace {

// What info tells of one document.
struct Summary {
  // Summarises each document it is given: its kind and root element, plus the header and counts
  // for exchange documents, the analysis name, status and counts for clash results, or the error
  // id and message for error documents. Summarise fills one Summary from the document and its
  // parser. The text, JSON and CSV writers then choose which fields to show by comparing the kind
  // text with "grouped", "clash result", "error document" and "other", so these must match what
  // KindName returns. Fields that a kind does not fill keep their defaults.
  std::string file, kind, root;
  // Set only for flat and grouped documents; it decides whether the header and component count are
  // shown at all.
  bool exchange = false;
  Header header;
  int components = 0, groups = 0;
  // Clash result documents.
  std::string analysis, status;
  int interferences = 0, unchecked = 0;
  // Error documents.
  int errorId = -1;
  std::string message;
};

Summary Summarise(Document& ioDocument) {
  Summary summary;
  summary.file = ioDocument.Name();
  summary.kind = KindName(ioDocument.Kind());
  summary.root = ioDocument.RootName();
  // The parser is taken once here; the clash and error branches read directly through it instead
  // of through Document helpers.
  DUVKelDiskParser& reader = ioDocument.Reader();
  switch (ioDocument.Kind()) {
    case DocumentKind::Flat:
    case DocumentKind::Grouped:
      summary.exchange = true;
      summary.header = ioDocument.ReadHeader();
      summary.components = ioDocument.ComponentCount();
      summary.groups = ioDocument.GroupCount();
      break;
    case DocumentKind::ClashResult: {
      DUVUnicodeString name;
      // GetClashGeneralInfos fills both the analysis name and the interference count through its
      // out-parameters.
      reader.GetClashGeneralInfos(name, summary.interferences);
      reader.GetClashUncheckedCount(summary.unchecked);
      summary.analysis = name.ToStdString();
      // The status comes from the first root child that IsValideNode accepts as "ClashResult",
      // with GetNbProd as the loop bound; if no child matches, the status stays empty.
      const DOM_NodeList children = reader.GetChildrenOfRootElement();
      for (int i = 0; i < reader.GetNbProd(); ++i)
        if (reader.IsValideNode(children, i, "ClashResult")) {
          summary.status = reader.GetCompoAttr(children, i, "Status").ToStdString();
          break;
        }
      break;
    }
    case DocumentKind::Error: {
      DUVUnicodeString message;
      reader.GetErrorId(message, summary.errorId);
      summary.message = message.ToStdString();
      break;
    }
    // Other documents report only their file, kind and root element.
    case DocumentKind::Other:
      break;
  }
  return summary;
}

void PrintSummary(std::ostream& os, const Summary& iSummary) {
  os << "== " << iSummary.file << '\n';
  Table table({"Kind", iSummary.kind == "other" ? "other (root element \"" + iSummary.root + "\")" : iSummary.kind});
  if (iSummary.exchange) {
    table.Add({"Server marker", iSummary.header.serverMarker});
    table.Add({"Server host", iSummary.header.serverHost});
    table.Add({"Transaction", iSummary.header.transaction});
    table.Add({"PRC name", iSummary.header.prcName});
    // The group count is shown only for grouped documents, while the component count is shown for
    // both exchange kinds.
    if (iSummary.kind == "grouped") table.Add({"Groups", std::to_string(iSummary.groups)});
    table.Add({"Components", std::to_string(iSummary.components)});
  } else if (iSummary.kind == "clash result") {
    table.Add({"Analysis", iSummary.analysis});
    table.Add({"Status", iSummary.status});
    table.Add({"Interferences", std::to_string(iSummary.interferences)});
    table.Add({"Unchecked", std::to_string(iSummary.unchecked)});
  } else if (iSummary.kind == "error document") {
    table.Add({"Error id", std::to_string(iSummary.errorId)});
    table.Add({"Message", iSummary.message});
  }
  // The table is printed even when it holds nothing but the Kind row.
  table.Print(os, "  ");
  os << '\n';
}

void WriteSummaryJson(JsonWriter& ioJson, const Summary& iSummary) {
  ioJson.BeginObject();
  ioJson.Field("file", iSummary.file);
  ioJson.Field("kind", iSummary.kind);
  ioJson.Field("rootElement", iSummary.root);
  if (iSummary.exchange) {
    WriteHeaderJson(ioJson, iSummary.header);
    if (iSummary.kind == "grouped") ioJson.Field("groups", iSummary.groups);
    ioJson.Field("components", iSummary.components);
  } else if (iSummary.kind == "clash result") {
    ioJson.Field("analysis", iSummary.analysis);
    ioJson.Field("status", iSummary.status);
    ioJson.Field("interferences", iSummary.interferences);
    ioJson.Field("unchecked", iSummary.unchecked);
  } else if (iSummary.kind == "error document") {
    ioJson.Field("errorId", iSummary.errorId);
    ioJson.Field("message", iSummary.message);
  }
  ioJson.EndObject();
}

}  // namespace

int RunInfo(const Invocation& iInvocation, Progress& ioProgress) {
  Output output(iInvocation,
                {"file", "kind", "root_element", "server_marker", "server_host", "transaction", "prc_name", "groups",
                 "components", "analysis", "status", "interferences", "unchecked", "error_id", "message"});
  const int status = ForEachDocument(iInvocation, ioProgress, output, [&](Document& document) {
    const Summary s = Summarise(document);
    if (JsonWriter* json = output.Json()) {
      WriteSummaryJson(*json, s);
    } else if (CsvWriter* csv = output.Csv()) {
      // Every row has all fifteen columns. Numeric cells are filled only for the kinds that set
      // them, so defaults such as errorId -1 or zero counts do not appear as data.
      const bool clash = s.kind == "clash result", error = s.kind == "error document";
      csv->Row({s.file, s.kind, s.root, s.header.serverMarker, s.header.serverHost, s.header.transaction,
                s.header.prcName, s.kind == "grouped" ? std::to_string(s.groups) : "",
                s.exchange ? std::to_string(s.components) : "", s.analysis, s.status,
                clash ? std::to_string(s.interferences) : "", clash ? std::to_string(s.unchecked) : "",
                error ? std::to_string(s.errorId) : "", s.message});
    } else {
      PrintSummary(output.text, s);
    }
  });
  output.Finish();
  return status;
}

}  // namespace duvtool
