// A new database is built under a temporary name and renamed into place whole, so a
// start killed at any moment leaves either no database (the next start builds it again
// from the same state file) or a complete one.
#include "store_setup.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "confirmed_changes.h"
#include "crash_point.h"
#include "legacy_state.h"
#include "secure/durable_rename.h"

namespace vorn::keymgr {

namespace {

std::string legacy_file(const std::string& directory) {
    return directory + "/keymgr.state";
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// One entry of the earlier file; a line that could not be read keeps its text where the
// seal goes, so it fails its check, is reported as damaged and stays for a person to see.
bool move_entry(KeyStore& store, Entry entry) {
    if (!entry.unreadable.empty()) {
        entry.data.clear();
        entry.seal = entry.unreadable;
    }
    return store.put(entry);
}

bool fill_from_legacy(KeyStore& fresh, const LegacyState& legacy) {
    if (!fresh.begin() || !fresh.set_password_hash(legacy.passwordHash) ||
        (!legacy.wrapped.empty() && !fresh.set_wrapped_key(legacy.wrapped))) {
        return false;
    }
    for (const Entry& entry : legacy.entries) {
        if (!move_entry(fresh, entry)) {
            fresh.rollback();
            return false;
        }
    }
    return fresh.commit();
}

// Builds the database under its temporary name, from the earlier file when there is one.
bool build(const std::string& directory, const std::string& path, std::string& error) {
    LegacyState legacy;
    const bool migrating = exists(legacy_file(directory));
    if (migrating && !legacy.load(legacy_file(directory), error)) {
        return false;
    }
    KeyStore fresh(directory);
    if (!fresh.create(path, error)) {
        return false;
    }
    if (migrating && !fill_from_legacy(fresh, legacy)) {
        error = fresh.failure_text();
        return false;
    }
    crash_point("migration-built");
    return true;
}

} // namespace

std::string migrated_state_file(const std::string& directory) {
    return legacy_file(directory) + ".migrated";
}

bool open_store(KeyStore& store, std::string& error) {
    const std::string& directory = store.directory();
    const std::string fresh = store.file() + ".new";
    // Left by a start that was killed while building it.
    ::unlink(fresh.c_str());
    ::unlink((fresh + "-journal").c_str());
    if (!exists(store.file())) {
        if (!build(directory, fresh, error)) {
            ::unlink(fresh.c_str());
            ::unlink((fresh + "-journal").c_str());
            return false;
        }
        // A count confirmed for a database that was moved aside is no count of this one; it
        // goes first, so a start killed before the rename finds neither.
        ::unlink(ConfirmedChanges(directory).file().c_str());
        if (!vorn::secure::durable_rename(fresh, store.file())) {
            error = store.file() + ": " + std::strerror(errno);
            return false;
        }
        crash_point("migration-renamed");
    }
    // The earlier file is kept, out of the way, once the database holds what it held.
    if (exists(legacy_file(directory))) {
        if (!vorn::secure::durable_rename(legacy_file(directory), migrated_state_file(directory))) {
            error = legacy_file(directory) + ": " + std::strerror(errno);
            return false;
        }
    }
    return store.open(error);
}

} // namespace vorn::keymgr
