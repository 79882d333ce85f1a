// Many key, certificate and public-value files stored at once without dialogs, every
// certificate of a PEM bundle on its own, from several connections so that the key manager
// writes them in batches, read a window of pieces at a time (pem_bundle.h) so that memory
// stays bounded. What `vornconfig import` and a drop on the main window share.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "secure/locked_memory.h"
#include "tolvak32.h"

namespace vornconfig {

struct ImportOptions {
    int kind = 1; // 0: private key files; anything else: certificates or public values
    // Files dropped on the main window: a file named as a private key is one (others are
    // certificates or public values), and without an address it is named by its public
    // value's digest, as a created key is; kind is then not used.
    bool dropped = false;
    std::optional<vorn_nodeid_t> node;
    std::optional<std::string> description; // else each piece's file name
    bool replace = false;
    std::vector<std::string> files; // host paths
};

// One thing to store: a file, or one certificate of a bundle.
struct ImportPiece {
    std::string label;               // the file, with " #N" for the Nth certificate of a bundle
    vorn::secure::LockedString data; // a key file's bytes among them
    std::string description;
    int kind = 1; // as ImportOptions::kind
};

// Whether the file's name says it holds a private key (".key"), as the key file chooser's
// filter does.
bool looks_like_private_key(const std::string& fileName);

// The pieces the files hold, each file (or rest of one) that is refused counted as one:
// every file read through once, a piece at a time, so that an import can tell how far it is.
std::size_t count_pieces(const std::vector<std::string>& files);

struct ImportOutcome {
    std::size_t tried = 0; // pieces, and files (or rests of files) refused
    std::size_t stored = 0;
    // Why each refused file or piece was not stored, one line each naming it, in the files'
    // order.
    std::vector<std::string> refusals;
    // What the key manager said of stored pieces (an expired certificate, the name given to
    // one without an address), each said once: the pieces that got the same words together.
    std::vector<std::string> notes;
    // The key manager would have refused the rest too (gone, locked, disk full): the
    // pieces not yet tried were not.
    bool stopped = false;
};

// Reads the files a window of pieces at a time, so that memory stays bounded whatever their
// size, and stores each window; advanced is called (from the storing threads) after each
// piece and after each file refused.
ImportOutcome import_files(const ImportOptions& options, const std::function<void()>& advanced);

// The whole import on a thread of its own, for a window that shows how far it is.
class ImportRun {
public:
    explicit ImportRun(ImportOptions options);
    ~ImportRun(); // waits for the import to end
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Pieces done and pieces in all (0 until the files were counted).
    std::size_t done() const { return m_done; }
    std::size_t total() const { return m_total; }
    bool finished() const { return m_finished; }
    // Once finished: how it ended.
    const ImportOutcome& outcome() const { return m_outcome; }

private:
    void run();

    ImportOptions m_options;
    ImportOutcome m_outcome;
    std::atomic<std::size_t> m_done{0};
    std::atomic<std::size_t> m_total{0};
    std::atomic<bool> m_finished{false};
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace vornconfig
