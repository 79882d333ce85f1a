// How many changes the key manager has confirmed, kept beside the database in a file of
// its own (<state dir>/keymgr.confirmed) and synced after each transaction, before the
// change is confirmed. SQLite reads its write-ahead log up to the first damaged frame and
// takes the rest for a write that was cut short; the database holds the same count, bumped
// in each transaction, so a start that finds fewer changes there than were confirmed knows
// that confirmed changes are missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "secure/descriptor.h"

namespace vorn::keymgr {

class ConfirmedChanges {
public:
    explicit ConfirmedChanges(std::string directory);

    const std::string& file() const { return m_file; }

    enum class Found { count, missing, damaged };
    // The count last written (count), no file (missing), or a file whose every copy fails
    // its check or that cannot be trusted (damaged, with why).
    Found read(std::int64_t& count, std::string& why) const;
    // Opens the file for writing, made (synced, durably named) holding count when it is
    // missing or damaged; false with why.
    bool open(std::int64_t count, std::string& why);
    // Writes count and syncs it; false when it could not be kept.
    bool write(std::int64_t count);

private:
    std::string m_file;
    std::optional<vorn::secure::Descriptor> m_descriptor;
    // The copy the next write goes to: never the one holding the last count written.
    int m_nextCopy = 0;
};

} // namespace vorn::keymgr
