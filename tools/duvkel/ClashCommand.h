// The clash command in two steps, so that the sample job runs it on its own session document.
#ifndef DUVKEL_TOOL_CLASH_COMMAND_H
#define DUVKEL_TOOL_CLASH_COMMAND_H

#include "ClashRun.h"
#include "Commands.h"
#include "Session.h"

#include <memory>
#include <string>

namespace duvtool {

// What one clash command computed: the document read, the session imported from it, the computation.
struct ClashOutcome {
  std::unique_ptr<Document> document;
  ImportedSession session;
  ClashRun run;
};

// Reads iFile, imports it with the shapes of --shapes and computes its clashes as the options say. Raises
// UsageError for bad options, JobError when a step cannot be done.
ClashOutcome ImportAndClash(const Invocation& iInvocation, const std::string& iFile, Progress& ioProgress);

// Writes --out, shows the result in the chosen format and answers the exit code: 3 when interferences or
// unchecked products were found, 1 when the computation failed, else 0.
int ShowClashes(const Invocation& iInvocation, ClashOutcome& ioOutcome, Progress& ioProgress);

}  // namespace duvtool

#endif
