#include "import_command.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "encoding.h"
#include "import_progress.h"
#include "pem_bundle.h"
#include "tolvak32.h"
#include "workflows.h"

namespace vornconfig {

namespace {

const char kUsage[] =
    "import [--kind N] [--address A.B.C.D] [--description TEXT] [--replace] FILE...";
// Requests in flight at once: the key manager writes those that meet in one transaction.
constexpr unsigned kWorkers = 8;

struct ImportOptions {
    int kind = 1; // 0: private key files; anything else: certificates or public values
    std::optional<vorn_nodeid_t> node;
    std::optional<std::string> description;
    bool replace = false;
    std::vector<std::string> files;
};

// One thing to store: a file, or one certificate of a bundle.
struct Piece {
    std::string label; // the file, with " #N" for the Nth certificate of a bundle
    std::string data;
    std::string description;
};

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

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every piece of every file; a file that cannot be read is refused at once.
void gather(const ImportOptions& options, std::vector<Piece>& pieces,
            std::vector<std::string>& refusals) {
    for (const std::string& file : options.files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream contents;
        if (!in || !(contents << in.rdbuf())) {
            refusals.push_back(file + ": cannot be read");
            continue;
        }
        const std::vector<std::string> split = import_pieces(contents.str());
        for (std::size_t i = 0; i < split.size(); ++i) {
            const std::string number = split.size() > 1 ? " #" + std::to_string(i + 1) : "";
            pieces.push_back(
                {file + number, split[i], options.description.value_or(base_name(file) + number)});
        }
    }
}

kmi_err store(const Piece& piece, const ImportOptions& options, std::string& message) {
    kmi_addition addition;
    addition.expected = options.kind == 0 ? KMI_KIND_KEY : KMI_KIND_CERTIFICATE;
    addition.data = piece.data;
    addition.nsid = 1;
    addition.nodeGiven = options.node.has_value();
    addition.node = options.node.value_or(vorn_nodeid_t{});
    addition.description = piece.description;
    addition.replace = options.replace;
    kmi_added added;
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    const kmi_err stored = client.entryAdd(addition, added);
    message = added.message;
    return stored;
}

// An answer that every other piece would get too: the import stops there.
bool stops_all(kmi_err error) {
    return error == KMI_ERR_UNREACHABLE || error == KMI_ERR_LOCKED || error == KMI_ERR_DISK_FULL ||
           error == KMI_ERR_PROTOCOL;
}

// What the workers share: the next piece to take, and what became of each.
struct Batch {
    const std::vector<Piece>& pieces;
    const ImportOptions& options;
    ImportProgress& progress;
    std::vector<std::string> refusals; // why piece i was not stored
    std::vector<char> stored;          // whether it was
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};

    // Takes pieces until none is left or the import stopped.
    void work() {
        for (std::size_t i = next++; i < pieces.size() && !stopped; i = next++) {
            std::string message;
            const kmi_err result = store(pieces[i], options, message);
            stored[i] = result == KMI_OK;
            if (result != KMI_OK) {
                refusals[i] = pieces[i].label + ": " + key_manager_refusal(result, message);
                stopped = stopped || stops_all(result);
            }
            progress.advance();
        }
    }
};

// Stores the pieces from several connections at once.
void store_all(Batch& batch) {
    batch.refusals.assign(batch.pieces.size(), {});
    batch.stored.assign(batch.pieces.size(), 0);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&batch] { batch.work(); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

} // namespace

Outcome import_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    ImportOptions options;
    if (!parse(arguments, options)) {
        put_text(err, std::string("vornconfig: usage: vornconfig ") + kUsage + "\n");
        return {Ending::usage, 0};
    }
    std::vector<Piece> pieces;
    std::vector<std::string> unread;
    gather(options, pieces, unread);
    ImportProgress progress(err, pieces.size());
    Batch batch{pieces, options, progress, {}, {}};
    store_all(batch);
    progress.clear();
    for (const std::string& line : unread) {
        put_text(err, "vornconfig: " + line + "\n");
    }
    for (const std::string& line : batch.refusals) {
        if (!line.empty()) {
            put_text(err, "vornconfig: " + line + "\n");
        }
    }
    if (batch.stopped) {
        put_text(err, "vornconfig: the import stopped there; what was not tried was not stored\n");
    }
    const std::size_t total = pieces.size() + unread.size();
    const auto kept =
        static_cast<std::size_t>(std::count(batch.stored.begin(), batch.stored.end(), 1));
    progress.finish(kept, total);
    put_text(out, "imported=" + std::to_string(kept) + "\nrefused=" + std::to_string(total - kept) +
                      "\n");
    return {Ending::ran, kept == total ? 0 : 2};
}

} // namespace vornconfig
