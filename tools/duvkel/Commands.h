// The commands of duvkel, one function each (answering the exit code), and what they share: error reports and the
// writers of the chosen output format.
#ifndef DUVKEL_TOOL_COMMANDS_H
#define DUVKEL_TOOL_COMMANDS_H

#include "CommandLine.h"
#include "Documents.h"
#include "Output.h"
#include "Progress.h"

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace duvtool {

int RunInfo(const Invocation& iInvocation, Progress& ioProgress);
int RunIndex(const Invocation& iInvocation, Progress& ioProgress);
int RunImport(const Invocation& iInvocation, Progress& ioProgress);
int RunClash(const Invocation& iInvocation, Progress& ioProgress);
int RunExport(const Invocation& iInvocation, Progress& ioProgress);
int RunMerge(const Invocation& iInvocation, Progress& ioProgress);
int RunFilter(const Invocation& iInvocation, Progress& ioProgress);
int RunSample(const Invocation& iInvocation, Progress& ioProgress);

// "duvkel: error: MESSAGE" on standard error (standard output flushed first, the status line cleared).
void ReportError(const std::string& iMessage, Progress& ioProgress);
// "duvkel: warning: MESSAGE" likewise.
void ReportWarning(const std::string& iMessage, Progress& ioProgress);

// The output of one run in the chosen format: a JSON document {"command": ..., ...} opened at construction and
// closed by Finish, or CSV rows after their header row, or plain text.
class Output {
public:
  Output(const Invocation& iInvocation, const std::vector<std::string>& iCsvHeader);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Format format;
  std::ostream& text;  // standard output
  // Set for the JSON format only.
  JsonWriter* Json() { return _json.get(); }
  // Set for the CSV format only.
  CsvWriter* Csv() { return _csv.get(); }
  // Closes the JSON document.
  void Finish();

private:
  std::unique_ptr<JsonWriter> _json;
  std::unique_ptr<CsvWriter> _csv;
};

// Runs iEach on each operand read as a Document. A file that fails is reported (and in JSON listed as
// {"file": ..., "error": ...} in the "documents" array) and the others go on; answers 1 when one failed.
int ForEachDocument(const Invocation& iInvocation, Progress& ioProgress, Output& ioOutput,
                    const std::function<void(Document&)>& iEach);

// The header of an exchange document as JSON members ("serverMarker", ...) and as a table.
void WriteHeaderJson(JsonWriter& ioJson, const Header& iHeader);
void PrintHeader(std::ostream& os, const Header& iHeader);

}  // namespace duvtool

#endif
