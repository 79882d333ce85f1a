// What a workflow gave back, as the lines a person reads: the commands print them, the
// menu draws them.
#pragma once

#include <string>
#include <vector>

#include "workflows.h"

namespace vornconfig {

struct ReportLine {
    bool told = false; // what the person is told (standard error): a warning, or why it failed
    std::string text;  // code-page text
};

// result=N first for a workflow that ran a dialog (withResult), then name=value lines; then
// the warnings of work that was done, or why work was not; last the sentence that says what
// happened (a dialog cancelled: "Cancelled: nothing was changed." unless it says more).
std::vector<ReportLine> report_lines(const WorkflowResult& result, bool withResult);

// The sentence that ends a workflow's report, or "" for a failure (its lines say it).
std::string outcome_sentence(const WorkflowResult& result, bool withResult);

} // namespace vornconfig
