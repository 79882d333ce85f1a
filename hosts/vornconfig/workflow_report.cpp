#include "workflow_report.h"

namespace vornconfig {

std::vector<ReportLine> report_lines(const WorkflowResult& result, bool withResult) {
    std::vector<ReportLine> lines;
    if (withResult) {
        const int shown = result.status == Status::done        ? 0
                          : result.status == Status::cancelled ? 1
                                                               : -1;
        lines.push_back({false, "result=" + std::to_string(shown)});
    }
    for (const auto& [name, value] : result.values) {
        lines.push_back({false, name + "=" + value});
    }
    if (result.status == Status::done && !result.summary.empty()) {
        lines.push_back({false, result.summary});
    }
    for (const std::string& line : result.lines) {
        lines.push_back(
            {true, (result.status == Status::done ? "warning: " : "vornconfig: ") + line});
    }
    return lines;
}

} // namespace vornconfig
