/*
 * Flattens a WorkflowResult into ordered report lines; report_lines ends with outcome_sentence.
 */
#include "workflow_report.h"

namespace vornconfig {

std::string outcome_sentence(const WorkflowResult& result, bool withResult) {
    if (result.status == Status::failed) {
        return "";
    }
    // The stock sentence is used only for a cancelled dialog with no summary; otherwise the
    // summary, possibly empty, is returned.
    if (result.summary.empty() && withResult && result.status == Status::cancelled) {
        return "Cancelled: nothing was changed.";
    }
    return result.summary;
}

std::vector<ReportLine> report_lines(const WorkflowResult& result, bool withResult) {
    std::vector<ReportLine> lines;
    if (withResult) {
        // result= is 0 when done, 1 when cancelled, -1 when failed.
        const int shown = result.status == Status::done        ? 0
                          : result.status == Status::cancelled ? 1
                                                               : -1;
        lines.push_back({false, "result=" + std::to_string(shown)});
    }
    for (const auto& [name, value] : result.values) {
        lines.push_back({false, name + "=" + value});
    }
    for (const std::string& line : result.lines) {
        lines.push_back(
            {true, (result.status == Status::done ? "warning: " : "vornconfig: ") + line});
    }
    if (const std::string sentence = outcome_sentence(result, withResult); !sentence.empty()) {
        lines.push_back({false, sentence});
    }
    return lines;
}

} // namespace vornconfig
