// What the commands share: error reports, the output of a run, documents one after the other.
#include "Commands.h"

#include "ToolSupport.h"

namespace duvtool {

void ReportError(const std::string& iMessage, Progress& ioProgress) {
  // Standard output is flushed and the progress line cleared first, so the message lands after any
  // output already written and not inside the progress text.
  std::cout.flush();
  ioProgress.Clear();
  std::cerr << "duvkel: error: " << iMessage << '\n';
}

void ReportWarning(const std::string& iMessage, Progress& ioProgress) {
  // Flushes and clears in the same order as ReportError.
  std::cout.flush();
  ioProgress.Clear();
  std::cerr << "duvkel: warning: " << iMessage << '\n';
}

Output::Output(const Invocation& iInvocation, const std::vector<std::string>& iCsvHeader)
    : format(iInvocation.format), text(std::cout) {
  // JSON opens the top-level object and writes the command at once. CSV writes its header row at
  // once. Table output writes nothing here.
  if (format == Format::Json) {
    _json = std::make_unique<JsonWriter>(std::cout);
    _json->BeginObject();
    _json->Field("command", iInvocation.command);
  } else if (format == Format::Csv) {
    _csv = std::make_unique<CsvWriter>(std::cout);
    _csv->Row(iCsvHeader);
  }
}

void Output::Finish() {
  // Closes the JSON object opened by the constructor; for table and CSV there is nothing to close.
  if (!_json) return;
  _json->EndObject();
  _json->Finish();
}

int ForEachDocument(const Invocation& iInvocation, Progress& ioProgress, Output& ioOutput,
                    const std::function<void(Document&)>& iEach) {
  // One failing operand does not stop the others. It is reported, and the whole run then returns
  // kExitFailed.
  int status = kExitDone;
  if (JsonWriter* json = ioOutput.Json()) {
    json->Key("documents");
    json->BeginArray();
  }
  for (const std::string& file : iInvocation.operands) {
    try {
      ioProgress.Show("reading " + ShownName(file));
      Document document(file);
      // Progress is cleared before iEach, so the callback writes no output over the reading line.
      ioProgress.Clear();
      iEach(document);
    } catch (const JobError& e) {
      ReportError(e.message, ioProgress);
      // In JSON, a document that could not be handled still gets an entry in the documents array,
      // carrying its file and error message.
      if (JsonWriter* json = ioOutput.Json()) {
        json->BeginObject();
        json->Field("file", ShownName(file));
        json->Field("error", e.message);
        json->EndObject();
      }
      status = kExitFailed;
    }
  }
  if (JsonWriter* json = ioOutput.Json()) json->EndArray();
  return status;
}

void WriteHeaderJson(JsonWriter& ioJson, const Header& iHeader) {
  ioJson.Key("header").TextObject({{"serverMarker", iHeader.serverMarker},
                                   {"serverHost", iHeader.serverHost},
                                   {"transaction", iHeader.transaction},
                                   {"prcName", iHeader.prcName}});
}

void PrintHeader(std::ostream& os, const Header& iHeader) {
  Table header({"Server marker", iHeader.serverMarker});
  header.Add({"Server host", iHeader.serverHost});
  header.Add({"Transaction", iHeader.transaction});
  header.Add({"PRC name", iHeader.prcName});
  header.Print(os, "  ");
}

}  // namespace duvtool
