/*
 * Gets an entry's PEM from the key manager and writes it to a file. A failed write becomes a
 * failed result that names the file.
 */
#include "export_file.h"

#include "output_file.h"

namespace vornconfig {

WorkflowResult export_to_file(const vorn_name_t& name, const std::string& file, bool force) {
    std::string pem;
    WorkflowResult result = export_entry(name, pem);
    if (result.status != Status::done) {
        return result;
    }
    if (std::string why = write_output_file(file, pem, force); !why.empty()) {
        result.status = Status::failed;
        result.lines.push_back(file + ": " + why + " (nothing was exported)");
        // An existing file tells the caller to ask about overwriting. Any other write failure asks
        // for nothing.
        result.need = why == kExistsAlready ? Need::overwrite : Need::nothing;
        return result;
    }
    result.summary = "Exported " + entry_name_text(name) + " to " + file + ".";
    return result;
}

} // namespace vornconfig
