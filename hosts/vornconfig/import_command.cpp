/*
 * Runs `vornconfig import`. It parses the options, counts the pieces the files hold, and stores
 * them with import_files while a progress line runs on err. It then reports refusals, a stop and
 * the key manager's notes on err. The counts go to out as imported= and refused= lines. A bad
 * command line ends as usage; any refusal ends with status 2.
 */
#include "import_command.h"

#include "import_batch.h"
#include "import_progress.h"
#include "workflows.h"

namespace vornconfig {

namespace {

const char kUsage[] =
    "import [--kind N] [--address A.B.C.D] [--description TEXT] [--replace] FILE...";

// false on a bad command line, with what is wrong in problem when it is more than the form.
bool parse(const std::vector<std::string>& arguments, ImportOptions& options,
           std::string& problem) {
    // The first argument is skipped; options and files are read from the second on.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool valued =
            argument == "--kind" || argument == "--address" || argument == "--description";
        // A valued option with no value after it fails with problem left empty, so only the usage
        // line is printed.
        if (valued && i + 1 >= arguments.size()) {
            return false;
        }
        if (argument == "--kind") {
            const std::string& text = arguments[++i];
            if (text != "0" && text != "1") {
                problem =
                    "--kind " + text + ": 0 (private keys) or 1 (certificates, public values)";
                return false;
            }
            // Only "0" or "1" got past the check, so this gives 0 or 1.
            options.kind = text[0] - '0';
        } else if (argument == "--address") {
            vorn_nodeid_t node{};
            const std::string& text = arguments[++i];
            if (!parse_ipv4_address(text, node)) {
                problem = "--address " + text +
                          ": not an IPv4 address written in full (four numbers from 0 to 255, "
                          "e.g. 192.0.2.7)";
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
    // A command line with no file is a usage error.
    return !options.files.empty();
}

} // namespace

Outcome import_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    ImportOptions options;
    std::string problem;
    if (!parse(arguments, options, problem)) {
        if (!problem.empty()) {
            put_text(err, "vornconfig: " + problem + "\n");
        }
        put_text(err, std::string("vornconfig: usage: vornconfig ") + kUsage + "\n");
        return {Ending::usage, 0};
    }
    // The files are read through once here, before anything is stored. The total feeds both the
    // --address check and the progress line.
    const std::size_t total = count_pieces(options.files);
    // One address names one entry: it cannot be given to several.
    if (options.node && (options.files.size() > 1 || total > 1)) {
        put_text(err, "vornconfig: --address names one entry, so it is given with one file "
                      "holding one certificate or key" +
                          (options.files.size() > 1
                               ? std::string()
                               : "; " + options.files[0] + " holds " + std::to_string(total)) +
                          "; nothing was imported\n");
        put_text(out, "imported=0\nrefused=" + std::to_string(total) + "\n");
        return {Ending::ran, 2};
    }
    ImportProgress progress(err, total);
    const ImportOutcome outcome = import_files(options, [&progress] { progress.advance(); });
    // Clearing first keeps the refusal lines from running into the progress line.
    progress.clear();
    for (const std::string& line : outcome.refusals) {
        put_text(err, "vornconfig: " + line + "\n");
    }
    if (outcome.stopped) {
        put_text(err, "vornconfig: the import stopped there; what was not tried was not stored\n");
    }
    for (const std::string& line : outcome.notes) {
        put_text(err, "vornconfig: warning: " + line + "\n");
    }
    const std::size_t kept = outcome.stored;
    progress.finish(kept, outcome.tried);
    put_text(out, "imported=" + std::to_string(kept) +
                      "\nrefused=" + std::to_string(outcome.tried - kept) + "\n");
    // tried also counts refused files, so tried minus stored is the refused count. For example, 10
    // tried and 8 stored prints refused=2 and ends with status 2.
    return {Ending::ran, kept == outcome.tried ? 0 : 2};
}

} // namespace vornconfig
