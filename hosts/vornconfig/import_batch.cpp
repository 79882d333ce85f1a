#include "import_batch.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "encoding.h"
#include "pem_bundle.h"
#include "workflows.h"

namespace vornconfig {

namespace {

// Pieces sent in one request, which the key manager writes in one transaction, and requests
// in flight at once, so that it reads and judges one batch while it writes another.
constexpr std::size_t kBatch = 64;
constexpr unsigned kWorkers = 4;
// Pieces read ahead of the storing: every worker's batch, and no more, held at once.
constexpr std::size_t kWindow = kBatch * kWorkers;

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

kmi_addition addition_of(const ImportPiece& piece, const ImportOptions& options) {
    kmi_addition addition;
    addition.expected = piece.kind == 0 ? KMI_KIND_KEY : KMI_KIND_CERTIFICATE;
    addition.data = piece.data;
    addition.nsid =
        options.dropped && piece.kind == 0 && !options.node ? KMI_NSID_DIGEST : KMI_NSID_ADDRESS;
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
    std::vector<std::string> notes;    // what the key manager said when it stored piece i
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
                if (stored[i] != 0) {
                    notes[i] = added[k].message;
                }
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

std::size_t count_pieces(const std::vector<std::string>& files) {
    std::size_t count = 0;
    vorn::secure::LockedString piece;
    for (const std::string& file : files) {
        ImportFile pieces(file);
        while (pieces.next(piece)) {
            ++count;
        }
        count += pieces.why().empty() ? 0 : 1;
    }
    return count;
}

namespace {

// The pieces read so far, stored a window at a time, and what became of them.
class Importer {
public:
    Importer(const ImportOptions& options, const std::function<void()>& advanced)
        : m_options(options), m_advanced(advanced) {}

    void add(ImportPiece piece) {
        m_window.push_back(std::move(piece));
        if (m_window.size() == kWindow) {
            store();
        }
    }

    // A file, or the rest of one, that was not read: said in its place among the others.
    void refuse(const std::string& line) {
        store();
        m_outcome.refusals.push_back(line);
        ++m_outcome.tried;
        m_advanced();
    }

    ImportOutcome finish() {
        store();
        for (const std::string& note : m_noteOrder) {
            const Note& said = m_notes[note];
            m_outcome.notes.push_back(
                said.first +
                (said.count > 1 ? " and " + std::to_string(said.count - 1) + " more" : "") + ": " +
                note);
        }
        return std::move(m_outcome);
    }

private:
    struct Note {
        std::string first; // the first piece it was said of
        std::size_t count = 0;
    };

    void store() {
        // Once stopped, what is still read is only counted: it was not tried.
        if (m_window.empty() || m_outcome.stopped) {
            m_outcome.tried += m_window.size();
            m_window.clear();
            return;
        }
        Batch batch{m_window, m_options, m_advanced, {}, {}, {}};
        batch.refusals.assign(m_window.size(), {});
        batch.notes.assign(m_window.size(), {});
        batch.stored.assign(m_window.size(), 0);
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < kWorkers && w * kBatch < m_window.size(); ++w) {
            workers.emplace_back([&batch] { batch.work(); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        for (std::size_t i = 0; i < m_window.size(); ++i) {
            m_outcome.stored += batch.stored[i] != 0 ? 1 : 0;
            if (!batch.refusals[i].empty()) {
                m_outcome.refusals.push_back(std::move(batch.refusals[i]));
            }
            // The key manager says each thing worth knowing on a line of its own.
            for (std::size_t at = 0; at < batch.notes[i].size();) {
                std::size_t end = batch.notes[i].find('\n', at);
                end = end == std::string::npos ? batch.notes[i].size() : end;
                const std::string line = batch.notes[i].substr(at, end - at);
                at = end + 1;
                Note& note = m_notes[line];
                if (note.count++ == 0) {
                    note.first = m_window[i].label;
                    m_noteOrder.push_back(line);
                }
            }
        }
        m_outcome.tried += m_window.size();
        m_outcome.stopped = batch.stopped;
        m_window.clear();
    }

    const ImportOptions& m_options;
    const std::function<void()>& m_advanced;
    std::vector<ImportPiece> m_window;
    ImportOutcome m_outcome;
    std::map<std::string, Note> m_notes;
    std::vector<std::string> m_noteOrder;
};

} // namespace

ImportOutcome import_files(const ImportOptions& options, const std::function<void()>& advanced) {
    Importer importer(options, advanced);
    for (const std::string& file : options.files) {
        ImportFile pieces(file);
        const int kind = !options.dropped ? options.kind : looks_like_private_key(file) ? 0 : 1;
        ImportPiece piece;
        for (std::size_t number = 1; pieces.next(piece.data); ++number) {
            const std::string suffix = pieces.several() ? " #" + std::to_string(number) : "";
            // A description is code-page text; a dropped file's name is this host's UTF-8.
            const std::string named = base_name(file) + suffix;
            piece.label = file + suffix;
            piece.description =
                options.description.value_or(options.dropped ? utf8_in_code_page(named) : named);
            piece.kind = kind;
            importer.add(std::move(piece));
            piece = ImportPiece();
        }
        if (!pieces.why().empty()) {
            const std::size_t refused = pieces.refused_piece();
            importer.refuse(file + (refused != 0 ? " #" + std::to_string(refused) : "") + ": " +
                            pieces.why());
        }
    }
    return importer.finish();
}

ImportRun::ImportRun(ImportOptions options)
    : m_options(std::move(options)), m_thread([this] { run(); }) {}

ImportRun::~ImportRun() {
    m_thread.join();
}

void ImportRun::run() {
    m_total = count_pieces(m_options.files);
    m_outcome = import_files(m_options, [this] { ++m_done; });
    m_finished = true;
}

} // namespace vornconfig
