#include "import_batch.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

#include "encoding.h"
#include "pem_bundle.h"
#include "workflows.h"

namespace vornconfig {

namespace {

// The name space of a key named by its public value's digest (MD5/UDH).
constexpr std::uint8_t kDigestSpace = 8;
// Pieces sent in one request, which the key manager writes in one transaction, and requests
// in flight at once, so that it reads and judges one batch while it writes another.
constexpr std::size_t kBatch = 64;
constexpr unsigned kWorkers = 4;

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

kmi_addition addition_of(const ImportPiece& piece, const ImportOptions& options) {
    kmi_addition addition;
    addition.expected = piece.kind == 0 ? KMI_KIND_KEY : KMI_KIND_CERTIFICATE;
    addition.data = piece.data;
    addition.nsid = options.dropped && piece.kind == 0 && !options.node ? kDigestSpace : 1;
    addition.nodeGiven = options.node.has_value();
    addition.node = options.node.value_or(vorn_nodeid_t{});
    addition.description = piece.description;
    addition.replace = options.replace;
    return addition;
}

// An answer that every other piece would get too: the import stops there.
bool stops_all(kmi_err error) {
    return error == KMI_ERR_UNREACHABLE || error == KMI_ERR_LOCKED || error == KMI_ERR_DISK_FULL ||
           error == KMI_ERR_PROTOCOL;
}

// What the workers share: the next piece to take, and what became of each.
struct Batch {
    const std::vector<ImportPiece>& pieces;
    const ImportOptions& options;
    const std::function<void()>& advanced;
    std::vector<std::string> refusals; // why piece i was not stored
    std::vector<char> stored;          // whether it was
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};

    // Takes a batch of pieces at a time until none is left or the import stopped.
    void work() {
        for (std::size_t first = next.fetch_add(kBatch); first < pieces.size() && !stopped;
             first = next.fetch_add(kBatch)) {
            const std::size_t end = std::min(pieces.size(), first + kBatch);
            std::vector<kmi_addition> additions;
            for (std::size_t i = first; i < end; ++i) {
                additions.push_back(addition_of(pieces[i], options));
            }
            std::vector<kmi_err> statuses;
            std::vector<kmi_added> added;
            kmi_osT_ os{{-1, 0, 0}};
            keymgr_cli client(20, os);
            const kmi_err exchanged = client.entryAddBatch(additions, statuses, added);
            // What stops the import is said once, by the first request it stopped, for the
            // first piece it left unanswered; the others were not tried.
            const bool stopping = exchanged != KMI_OK && stops_all(exchanged);
            bool unsaid = stopping && !stopped.exchange(true);
            for (std::size_t k = 0; k < additions.size(); ++k) {
                const std::size_t i = first + k;
                stored[i] = statuses[k] == KMI_OK;
                if (stopping && statuses[k] == exchanged && !std::exchange(unsaid, false)) {
                    continue;
                }
                if (statuses[k] != KMI_OK) {
                    refusals[i] =
                        pieces[i].label + ": " + key_manager_refusal(statuses[k], added[k].message);
                    stopped = stopped || stops_all(statuses[k]);
                }
                advanced();
            }
        }
    }
};

} // namespace

bool looks_like_private_key(const std::string& fileName) {
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".key") == 0;
}

std::vector<ImportPiece> gather_pieces(const ImportOptions& options,
                                       std::vector<std::string>& unread) {
    std::vector<ImportPiece> pieces;
    for (const std::string& file : options.files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream contents;
        if (!in || !(contents << in.rdbuf())) {
            unread.push_back(file + ": cannot be read");
            continue;
        }
        const std::vector<std::string> split = import_pieces(contents.str());
        const int kind = !options.dropped ? options.kind : looks_like_private_key(file) ? 0 : 1;
        for (std::size_t i = 0; i < split.size(); ++i) {
            const std::string number = split.size() > 1 ? " #" + std::to_string(i + 1) : "";
            // A description is code-page text; a dropped file's name is this host's UTF-8.
            const std::string named = base_name(file) + number;
            pieces.push_back(
                {file + number, split[i],
                 options.description.value_or(options.dropped ? utf8_in_code_page(named) : named),
                 kind});
        }
    }
    return pieces;
}

ImportOutcome store_pieces(const std::vector<ImportPiece>& pieces, const ImportOptions& options,
                           const std::function<void()>& advanced) {
    Batch batch{pieces, options, advanced, {}, {}};
    batch.refusals.assign(pieces.size(), {});
    batch.stored.assign(pieces.size(), 0);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&batch] { batch.work(); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    ImportOutcome outcome;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        outcome.stored += batch.stored[i] ? 1 : 0;
        if (!batch.refusals[i].empty()) {
            outcome.refusals.push_back(std::move(batch.refusals[i]));
        }
    }
    outcome.stopped = batch.stopped;
    return outcome;
}

ImportRun::ImportRun(ImportOptions options)
    : m_options(std::move(options)), m_thread([this] { run(); }) {}

ImportRun::~ImportRun() {
    m_thread.join();
}

void ImportRun::run() {
    std::vector<std::string> unread;
    const std::vector<ImportPiece> pieces = gather_pieces(m_options, unread);
    m_total = pieces.size();
    ImportOutcome outcome = store_pieces(pieces, m_options, [this] { ++m_done; });
    outcome.refusals.insert(outcome.refusals.begin(), unread.begin(), unread.end());
    m_tried = pieces.size() + unread.size();
    m_outcome = std::move(outcome);
    m_finished = true;
}

} // namespace vornconfig
