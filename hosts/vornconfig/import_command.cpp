#include "import_command.h"

#include "import_batch.h"
#include "import_progress.h"
#include "workflows.h"

namespace vornconfig {

namespace {

const char kUsage[] =
    "import [--kind N] [--address A.B.C.D] [--description TEXT] [--replace] FILE...";

bool parse(const std::vector<std::string>& arguments, ImportOptions& options) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool valued =
            argument == "--kind" || argument == "--address" || argument == "--description";
        if (valued && i + 1 >= arguments.size()) {
            return false;
        }
        if (argument == "--kind") {
            const std::string& text = arguments[++i];
            if (text != "0" && text != "1") {
                return false;
            }
            options.kind = text[0] - '0';
        } else if (argument == "--address") {
            vorn_nodeid_t node{};
            const std::string& text = arguments[++i];
            if (text.find('.') == std::string::npos || !parse_node_text(text, 1, node)) {
                return false;
            }
            options.node = node;
        } else if (argument == "--description") {
            options.description = arguments[++i];
        } else if (argument == "--replace") {
            options.replace = true;
        } else if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            return false;
        } else {
            options.files.push_back(argument);
        }
    }
    return !options.files.empty();
}

} // namespace

Outcome import_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    ImportOptions options;
    if (!parse(arguments, options)) {
        put_text(err, std::string("vornconfig: usage: vornconfig ") + kUsage + "\n");
        return {Ending::usage, 0};
    }
    std::vector<std::string> unread;
    const std::vector<ImportPiece> pieces = gather_pieces(options, unread);
    ImportProgress progress(err, pieces.size());
    const ImportOutcome outcome =
        store_pieces(pieces, options, [&progress] { progress.advance(); });
    progress.clear();
    for (const std::string& line : unread) {
        put_text(err, "vornconfig: " + line + "\n");
    }
    for (const std::string& line : outcome.refusals) {
        put_text(err, "vornconfig: " + line + "\n");
    }
    if (outcome.stopped) {
        put_text(err, "vornconfig: the import stopped there; what was not tried was not stored\n");
    }
    const std::size_t total = pieces.size() + unread.size();
    const std::size_t kept = outcome.stored;
    progress.finish(kept, total);
    put_text(out, "imported=" + std::to_string(kept) + "\nrefused=" + std::to_string(total - kept) +
                      "\n");
    return {Ending::ran, kept == total ? 0 : 2};
}

} // namespace vornconfig
