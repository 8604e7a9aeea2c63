// The clash job of duvkel-index: clashes of the imported sample assembly, printed as tables and written as clash
// result documents.
#ifndef DUVKEL_TOOL_CLASH_JOB_H
#define DUVKEL_TOOL_CLASH_JOB_H

#include "ImportJob.h"

#include <string>

namespace duvtool {

// Sets the session's document up for clash analyses, then computes
//   - the interferences among all its products (single form, DOM result) into iOutDir/clash-result.xml, and
//   - the pump housing and the bolt, each against the products around it, contacts included (list form, text
//     result) into iOutDir/clash-result-merged.xml,
// printing each result as a table, then the products it could not check (with the reason), and the pairs found
// clear (a pair with an unchecked product is only counted). Raises JobError when a computation fails.
void RunSampleClashes(const ImportedSession& iSession, const std::string& iOutDir);

}  // namespace duvtool

#endif
