// Tables:
//   meta(name, value, checksum)     format, password hash, wrapped data key, the count of
//                                   changes and the notice of changes found missing; each
//                                   row carries its check (meta_checksum.h)
//   entries(nsid, node, kind, data, seal)
//   attributes(nsid, node, position, name, value), looked up by name and value too (a
//                                   certificate's issuer by its SUBJECT)
//   verdicts(nsid, node, ...)       the kept verdicts, read and written in verdict_cache.cpp
#include "key_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "hex_text.h"
#include "keymgr_wire.h"
#include "meta_checksum.h"
#include "store_file_check.h"

namespace vorn::keymgr {

namespace {

const char kFormat[] = "vorn-keymgr 3";
// The changes committed, one per transaction; the same count is kept beside the database.
const char kChanges[] = "changes";
const char kMissingChanges[] = "missing changes";
// A notice of missing changes kept at most; older ones give way to the newest.
constexpr std::size_t kMaxNotice = 1024;
// Entries read from the database at a time when walking all of them.
constexpr std::size_t kWalkPage = 256;

const char kSchema[] =
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value BLOB NOT NULL, checksum BLOB NOT NULL);"
    "CREATE TABLE entries(nsid INTEGER NOT NULL, node BLOB NOT NULL, kind INTEGER NOT NULL,"
    " data BLOB NOT NULL, seal BLOB NOT NULL, PRIMARY KEY(nsid, node)) WITHOUT ROWID;"
    "CREATE TABLE attributes(nsid INTEGER NOT NULL, node BLOB NOT NULL,"
    " position INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY(nsid, node, position)) WITHOUT ROWID;"
    "CREATE INDEX entries_by_kind ON entries(kind, nsid, node);";
// Made when a database is made or opened to serve, so one made before they were added gets
// them too. The verdicts are a cache: a store without them is judged anew. Only a subject
// and an issuer are looked up by value; an index of every attribute's value wrote a page
// at random for each fingerprint, serial and name of every certificate added.
const char kAddedSchema[] =
    "DROP INDEX IF EXISTS attributes_by_value;"
    "CREATE INDEX IF NOT EXISTS attributes_by_subject ON attributes(value) WHERE name = 'SUBJECT';"
    "CREATE INDEX IF NOT EXISTS attributes_by_issuer ON attributes(value) WHERE name = 'ISSUER';"
    "CREATE TABLE IF NOT EXISTS verdicts(nsid INTEGER NOT NULL, node BLOB NOT NULL,"
    " epoch BLOB NOT NULL, since INTEGER NOT NULL, until INTEGER NOT NULL,"
    " verdict TEXT NOT NULL, checked BLOB NOT NULL, PRIMARY KEY(nsid, node)) WITHOUT ROWID;";

// Whether the row's name (its first two columns) is one an entry can have.
bool name_reads(const Statement& row) {
    const std::int64_t nsid = row.integer(0);
    return nsid >= 0 && nsid <= kMaxNsid && row.is_blob(1) && row.bytes(1).size() <= kMaxNodeBytes;
}

// One stored row as an entry; what does not read as one is kept and said in unreadable.
Entry entry_from_row(const Statement& row) {
    Entry entry;
    std::int64_t nsid = row.integer(0);
    std::int64_t kind = row.integer(2);
    const bool kindRead = kind >= KMI_KIND_KEY && kind <= KMI_KIND_ATTRIBUTES;
    entry.nsid = static_cast<std::uint8_t>(nsid);
    entry.node = row.bytes(1);
    entry.kind = kindRead ? static_cast<kmi_kind>(kind) : KMI_KIND_KEY;
    entry.data = row.bytes(3);
    entry.seal = row.bytes(4);
    if (!name_reads(row)) {
        entry.unreadable =
            "bad name (name space " + std::to_string(nsid) + ", node " + to_hex(entry.node) + ")";
    } else if (!kindRead) {
        entry.unreadable = "bad kind " + std::to_string(kind);
    } else if (!row.is_blob(3) || !row.is_blob(4)) {
        entry.unreadable = "data or seal not stored as bytes";
    }
    return entry;
}

// A page's selection: the names after *after (all from the first without it), limit of
// them, of onlyKind when it is one.
void bind_page(Statement& row, const EntryName* after, std::size_t limit, int onlyKind) {
    // Before every name: no name space is below -1.
    row.bind(1, after != nullptr ? static_cast<std::int64_t>(after->nsid) : -1);
    row.bind(2, after != nullptr ? std::string_view(after->node) : std::string_view());
    row.bind(3, static_cast<std::int64_t>(limit));
    if (onlyKind >= 0) {
        row.bind(4, static_cast<std::int64_t>(onlyKind));
    }
}

// The entry named so among those whose names read, looked for from the one at from on, then
// from the first; entries.size() when there is none.
std::size_t owner_of(const std::vector<Entry>& entries, const std::vector<bool>& namesRead,
                     std::size_t from, std::int64_t nsid, std::string_view node) {
    const auto owns = [&](std::size_t at) {
        return namesRead[at] && entries[at].nsid == nsid && entries[at].node == node;
    };
    for (std::size_t at = from; at < entries.size(); ++at) {
        if (owns(at)) {
            return at;
        }
    }
    for (std::size_t at = 0; at < from && at < entries.size(); ++at) {
        if (owns(at)) {
            return at;
        }
    }
    return entries.size();
}

// SQLite's words for a page it cannot read as what it should hold.
bool damage_code(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = {};
    gmtime_r(&now, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::string missing_text(std::int64_t held, std::int64_t confirmed) {
    const std::int64_t missing = confirmed - held;
    return "on " + utc_now() + " the database held " + std::to_string(held) + " of the " +
           std::to_string(confirmed) + " changes confirmed: the last " + std::to_string(missing) +
           (missing == 1 ? " confirmed change is" : " confirmed changes are") +
           " missing (its write-ahead log was damaged or lost), so entries added, replaced, "
           "changed or removed by them may be missing, earlier versions or back; add again what "
           "is missing";
}

} // namespace

KeyStore::KeyStore(std::string directory) : m_directory(std::move(directory)) {}

bool KeyStore::create(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (!m_db.open(path, false) || !m_db.execute("PRAGMA synchronous=FULL") ||
        !m_db.execute("PRAGMA secure_delete=ON") || !begin() || !m_db.execute(kSchema) ||
        !m_db.execute(kAddedSchema) || !write_meta("format", kFormat) || !commit()) {
        error = failure_text();
        return false;
    }
    return true;
}

std::string KeyStore::schema() {
    return std::string(kSchema) + kAddedSchema;
}

bool KeyStore::check_format(std::string& error, Use use) {
    std::string format;
    bool damaged = false;
    if (!read_meta("format", format, damaged) || damaged || format != kFormat) {
        error = file() + ": not a key manager database" +
                (m_db.failure().empty() ? std::string() : " (" + m_db.failure() + ")") +
                "; refused, and left as it is";
        return false;
    }
    std::string hash;
    if (use == Use::serve && (!read_meta("password", hash, damaged) || damaged)) {
        error = file() +
                ": the stored password hash is damaged (its checksum does not match), so no "
                "password can be checked; refused, and left as it is. The entries are intact: "
                "keymgrd --show lists them and their attributes. To start over, move the "
                "file aside and add the certificates and keys again";
        return false;
    }
    return true;
}

bool KeyStore::open(std::string& error, Use use) {
    // Checked before SQLite opens the file (store_file_check.h).
    if (!store_file_trusted(file(), error) || !connect(error, use)) {
        return false;
    }
    if (use == Use::serve) {
        return check_confirmed(error);
    }
    // Shown before any start has compared them, changes missing are said all the same.
    bool damaged = false;
    read_meta(kMissingChanges, m_damageNotice, damaged);
    std::int64_t held = 0;
    std::int64_t confirmed = 0;
    std::string why;
    if (meta_number(kChanges, held) &&
        ConfirmedChanges(m_directory).read(confirmed, why) == ConfirmedChanges::Found::count &&
        confirmed > held) {
        m_damageNotice += (m_damageNotice.empty() ? "" : "; ") + missing_text(held, confirmed);
    }
    return true;
}

// Never takes a damaged log for a clean stop: the changes confirmed and not found are said
// in the log and kept as a notice in the database, and counting goes on from the confirmed
// count. Fewer confirmed than held is a change committed whose confirmation a stop cut
// short: nothing is missing.
bool KeyStore::check_confirmed(std::string& error) {
    auto confirmed = std::make_unique<ConfirmedChanges>(m_directory);
    std::int64_t held = 0;
    const bool heldRead = meta_number(kChanges, held);
    std::int64_t kept = 0;
    std::string why;
    const ConfirmedChanges::Found found = confirmed->read(kept, why);
    std::string notice;
    if (!heldRead) {
        notice = "on " + utc_now() +
                 " the database's count of its changes was damaged, so whether confirmed "
                 "changes are missing could not be told";
    } else if (found == ConfirmedChanges::Found::count && kept > held) {
        notice = missing_text(held, kept);
    } else if (found == ConfirmedChanges::Found::damaged) {
        std::fprintf(stderr,
                     "keymgrd: %s; whether confirmed changes are missing cannot be told at this "
                     "start, and the count is kept anew\n",
                     why.c_str());
    } else if (found == ConfirmedChanges::Found::missing && held > 0) {
        std::fprintf(stderr,
                     "keymgrd: %s: no count of confirmed changes beside the database; it is kept "
                     "from now\n",
                     confirmed->file().c_str());
    }
    const std::int64_t count =
        found == ConfirmedChanges::Found::count ? std::max(held, kept) : held;
    if (!notice.empty()) {
        std::fprintf(stderr, "keymgrd: %s: %s\n", file().c_str(), notice.c_str());
        std::string earlier;
        bool damaged = false;
        read_meta(kMissingChanges, earlier, damaged);
        if (!earlier.empty() && !damaged && earlier.size() + notice.size() + 2 <= kMaxNotice) {
            notice = earlier + "; " + notice;
        }
    }
    if ((!notice.empty() || count != held) &&
        (!begin() || !set_meta_number(kChanges, count) ||
         (!notice.empty() && !write_meta(kMissingChanges, notice)) || !commit())) {
        rollback();
        error = failure_text();
        return false;
    }
    if (!confirmed->open(count, why)) {
        error = why + "; refused, as no change could be confirmed";
        return false;
    }
    m_confirmed = std::move(confirmed);
    bool damaged = false;
    read_meta(kMissingChanges, m_damageNotice, damaged);
    return true;
}

bool KeyStore::forget_damage_notice() {
    Statement row = m_db.prepare("DELETE FROM meta WHERE name = ?1");
    row.bind_text(1, kMissingChanges);
    if (row.step() != SQLITE_DONE) {
        return m_db.fail();
    }
    m_damageNotice.clear();
    return true;
}

bool KeyStore::open_beside(const KeyStore& opened, std::string& error) {
    return opened.m_db.is_open() && connect(error, Use::serve);
}

bool KeyStore::connect(std::string& error, Use use) {
    if (!m_db.open(file(), false)) {
        error = file() + ": " + m_db.failure();
        return false;
    }
    if (!check_format(error, use)) {
        return false;
    }
    if (!m_db.execute("PRAGMA journal_mode=WAL") || !m_db.execute("PRAGMA synchronous=FULL") ||
        !m_db.execute("PRAGMA secure_delete=ON") ||
        (use == Use::serve && !m_db.execute(kAddedSchema))) {
        error = failure_text();
        return false;
    }
    return true;
}

bool KeyStore::read_meta(std::string_view name, std::string& value, bool& damaged) {
    Statement row = m_db.prepare("SELECT value, checksum FROM meta WHERE name = ?1");
    if (!row.ok()) {
        return false;
    }
    row.bind_text(1, name);
    int code = row.step();
    value.clear();
    damaged = false;
    if (code == SQLITE_DONE) {
        return true;
    }
    if (code != SQLITE_ROW) {
        return m_db.fail();
    }
    value = row.bytes(0);
    damaged = row.bytes(1) != meta_checksum(name, value);
    return true;
}

bool KeyStore::write_meta(std::string_view name, std::string_view value) {
    Statement row = m_db.prepare("INSERT OR REPLACE INTO meta(name, value, checksum) "
                                 "VALUES(?1, ?2, ?3)");
    row.bind_text(1, name).bind(2, value).bind(3, meta_checksum(name, value));
    return row.step() == SQLITE_DONE || m_db.fail();
}

bool KeyStore::has_password() {
    return !password_hash().empty();
}

KeyStore::PasswordRow KeyStore::password_row() {
    std::string hash;
    bool damaged = false;
    read_meta("password", hash, damaged);
    return damaged ? PasswordRow::damaged : hash.empty() ? PasswordRow::none : PasswordRow::set;
}

std::string KeyStore::password_hash() {
    std::string hash;
    bool damaged = false;
    // Checked at open; a row damaged since then checks no password.
    return read_meta("password", hash, damaged) && !damaged ? hash : std::string();
}

WrappedKey KeyStore::wrapped_key() {
    WrappedKey wrapped;
    bool damaged = false;
    read_meta("wrap salt", wrapped.salt, damaged);
    read_meta("wrap sealed", wrapped.sealed, damaged);
    return wrapped;
}

bool KeyStore::set_password_hash(std::string_view hash) {
    return write_meta("password", hash);
}

bool KeyStore::set_wrapped_key(const WrappedKey& wrapped) {
    return write_meta("wrap salt", wrapped.salt) && write_meta("wrap sealed", wrapped.sealed);
}

bool KeyStore::meta_number(std::string_view name, std::int64_t& value) {
    std::string text;
    bool damaged = false;
    if (!read_meta(name, text, damaged) || damaged) {
        return false;
    }
    value = text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

bool KeyStore::set_meta_number(std::string_view name, std::int64_t value) {
    return write_meta(name, std::to_string(value));
}

// Attributes on a damaged page make the entry unreadable, with what could be read.
bool KeyStore::read_attributes(Entry& entry) {
    Statement row = m_db.prepare("SELECT name, value FROM attributes WHERE nsid = ?1 AND "
                                 "node = ?2 ORDER BY position");
    row.bind(1, static_cast<std::int64_t>(entry.nsid)).bind(2, entry.node);
    int code = 0;
    while ((code = row.step()) == SQLITE_ROW) {
        entry.attributes.push_back(Attribute{row.bytes(0), row.bytes(1)});
    }
    if (damage_code(code)) {
        if (entry.unreadable.empty()) {
            entry.unreadable = "the database page holding its attributes is damaged";
        }
        m_pageMetDamage = true;
        return true;
    }
    return code == SQLITE_DONE || m_db.fail();
}

std::optional<Entry> KeyStore::find(std::uint8_t nsid, std::string_view node) {
    Statement row = m_db.prepare("SELECT nsid, node, kind, data, seal FROM entries WHERE "
                                 "nsid = ?1 AND node = ?2");
    row.bind(1, static_cast<std::int64_t>(nsid)).bind(2, node);
    if (row.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    Entry entry = entry_from_row(row);
    if (!read_attributes(entry)) {
        return std::nullopt;
    }
    return entry;
}

bool KeyStore::insert_entry_row(const Entry& entry) {
    Statement row = m_db.prepare("INSERT OR REPLACE INTO entries(nsid, node, kind, data, seal) "
                                 "VALUES(?1, ?2, ?3, ?4, ?5)");
    row.bind(1, static_cast<std::int64_t>(entry.nsid)).bind(2, entry.node);
    row.bind(3, static_cast<std::int64_t>(entry.kind)).bind(4, entry.data).bind(5, entry.seal);
    return row.step() == SQLITE_DONE || m_db.fail();
}

bool KeyStore::set_attribute(std::uint8_t nsid, std::string_view node, std::string_view name,
                             std::string_view value) {
    m_touched.push_back({nsid, std::string(node)});
    const auto space = static_cast<std::int64_t>(nsid);
    {
        Statement update = m_db.prepare("UPDATE attributes SET value = ?4 WHERE nsid = ?1 AND "
                                        "node = ?2 AND name = ?3");
        update.bind(1, space).bind(2, node).bind_text(3, name).bind_text(4, value);
        if (update.step() != SQLITE_DONE) {
            return m_db.fail();
        }
        if (m_db.changes() > 0) {
            return true;
        }
    }
    Statement count = m_db.prepare("SELECT count(*), coalesce(max(position) + 1, 0) FROM "
                                   "attributes WHERE nsid = ?1 AND node = ?2");
    count.bind(1, space).bind(2, node);
    if (count.step() != SQLITE_ROW) {
        return m_db.fail();
    }
    if (static_cast<std::size_t>(count.integer(0)) >= kMaxEntryAttributes) {
        return false;
    }
    Statement owner = m_db.prepare("INSERT OR IGNORE INTO entries(nsid, node, kind, data, seal) "
                                   "VALUES(?1, ?2, 3, x'', x'')");
    owner.bind(1, space).bind(2, node);
    if (owner.step() != SQLITE_DONE) {
        return m_db.fail();
    }
    Statement insert = m_db.prepare("INSERT INTO attributes(nsid, node, position, name, value) "
                                    "VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, space).bind(2, node).bind(3, count.integer(1));
    insert.bind_text(4, name).bind_text(5, value);
    return insert.step() == SQLITE_DONE || m_db.fail();
}

bool KeyStore::put(const Entry& entry) {
    m_touched.push_back({entry.nsid, entry.node});
    bool found = false;
    if (!delete_entry(entry.nsid, entry.node, found) || !insert_entry_row(entry)) {
        return false;
    }
    Statement insert = m_db.prepare("INSERT INTO attributes(nsid, node, position, name, value) "
                                    "VALUES(?1, ?2, ?3, ?4, ?5)");
    std::int64_t position = 0;
    for (const Attribute& attribute : entry.attributes) {
        insert.bind(1, static_cast<std::int64_t>(entry.nsid)).bind(2, entry.node);
        insert.bind(3, position++).bind_text(4, attribute.name).bind_text(5, attribute.value);
        if (insert.step() != SQLITE_DONE) {
            return m_db.fail();
        }
        insert.reset();
    }
    return true;
}

bool KeyStore::delete_entry(std::uint8_t nsid, std::string_view node, bool& found) {
    for (const char* sql : {"DELETE FROM attributes WHERE nsid = ?1 AND node = ?2",
                            "DELETE FROM verdicts WHERE nsid = ?1 AND node = ?2"}) {
        Statement rows = m_db.prepare(sql);
        rows.bind(1, static_cast<std::int64_t>(nsid)).bind(2, node);
        if (rows.step() != SQLITE_DONE) {
            return m_db.fail();
        }
    }
    Statement entry = m_db.prepare("DELETE FROM entries WHERE nsid = ?1 AND node = ?2");
    entry.bind(1, static_cast<std::int64_t>(nsid)).bind(2, node);
    if (entry.step() != SQLITE_DONE) {
        return m_db.fail();
    }
    found = m_db.changes() > 0;
    return true;
}

bool KeyStore::remove(std::uint8_t nsid, std::string_view node) {
    m_touched.push_back({nsid, std::string(node)});
    bool found = false;
    return delete_entry(nsid, node, found) && found;
}

bool KeyStore::page(const EntryName* after, std::size_t limit, std::vector<Entry>& entries,
                    int onlyKind) {
    Statement row = onlyKind < 0
                        ? m_db.prepare("SELECT nsid, node, kind, data, seal FROM entries WHERE "
                                       "(nsid, node) > (?1, ?2) ORDER BY nsid, node LIMIT ?3")
                        : m_db.prepare("SELECT nsid, node, kind, data, seal FROM entries WHERE "
                                       "kind = ?4 AND (nsid, node) > (?1, ?2) ORDER BY kind, "
                                       "nsid, node LIMIT ?3");
    bind_page(row, after, limit, onlyKind);
    entries.clear();
    m_pageMetDamage = false;
    std::vector<bool> namesRead;
    int code = 0;
    while ((code = row.step()) == SQLITE_ROW) {
        entries.push_back(entry_from_row(row));
        namesRead.push_back(name_reads(row));
    }
    row.reset();
    if (code == SQLITE_DONE) {
        return read_page_attributes(after, limit, onlyKind, namesRead, entries);
    }
    for (Entry& entry : entries) {
        if (!read_attributes(entry)) {
            return false;
        }
    }
    if (!damage_code(code)) {
        return m_db.fail();
    }
    m_pageMetDamage = true;
    return page_past_damage(after, limit, entries, onlyKind);
}

// The attributes of the whole page in one query, the page's names selected again as the page
// was; each row goes to the entry whose own look-up (read_attributes) binds its name. SQLite
// gives the rows entry by entry, in the page's order, each entry's in their order; an entry
// whose rows come otherwise or not at all, or whose name does not read, is read alone, as is
// every entry of the page when the query meets a damaged page of the database, so that
// only the entries it holds are unreadable.
bool KeyStore::read_page_attributes(const EntryName* after, std::size_t limit, int onlyKind,
                                    const std::vector<bool>& namesRead,
                                    std::vector<Entry>& entries) {
    // Neither ORDER BY nor DISTINCT: each would sort every row of the page.
    Statement row =
        onlyKind < 0
            ? m_db.prepare("SELECT a.nsid, a.node, a.position, a.name, a.value FROM (SELECT "
                           "nsid, node FROM entries WHERE (nsid, node) > (?1, ?2) ORDER BY nsid, "
                           "node LIMIT ?3) AS p JOIN attributes AS a ON a.nsid = CAST(p.nsid AS "
                           "INTEGER) AND a.node = CAST(p.node AS BLOB)")
            : m_db.prepare("SELECT a.nsid, a.node, a.position, a.name, a.value FROM (SELECT "
                           "nsid, node FROM entries WHERE kind = ?4 AND (nsid, node) > (?1, ?2) "
                           "ORDER BY kind, nsid, node LIMIT ?3) AS p JOIN attributes AS a ON "
                           "a.nsid = CAST(p.nsid AS INTEGER) AND a.node = CAST(p.node AS BLOB)");
    bind_page(row, after, limit, onlyKind);
    std::vector<bool> alone(entries.size());
    std::vector<std::int64_t> lastPosition(entries.size(), -1);
    std::size_t at = 0;
    int code = 0;
    while ((code = row.step()) == SQLITE_ROW) {
        const std::size_t owner = owner_of(entries, namesRead, at, row.integer(0), row.view(1));
        if (owner == entries.size()) {
            continue; // a name read alone, or an entry added since the page was read
        }
        at = owner;
        const std::int64_t position = row.integer(2);
        if (position <= lastPosition[at]) {
            alone[at] = true;
            continue;
        }
        lastPosition[at] = position;
        entries[at].attributes.push_back(Attribute{row.bytes(3), row.bytes(4)});
    }
    row.reset();
    if (code != SQLITE_DONE && !damage_code(code)) {
        return m_db.fail();
    }
    for (std::size_t each = 0; each < entries.size(); ++each) {
        // No rows: none there, or the page's selection moved on meanwhile (the two queries
        // see the store as it was at each), so that the entry's rows were not selected.
        const bool none = lastPosition[each] < 0;
        if (code != SQLITE_DONE || alone[each] || none || !namesRead[each]) {
            entries[each].attributes.clear();
            if (!read_attributes(entries[each])) {
                return false;
            }
        }
    }
    return true;
}

// The table's own order cannot be followed past a damaged page; the names after the last
// entry read are taken from the trees beside it (the index by kind and the attributes),
// and each is read alone, so whatever of it can be read is.
bool KeyStore::page_past_damage(const EntryName* after, std::size_t limit,
                                std::vector<Entry>& entries, int onlyKind) {
    EntryName from = after != nullptr ? *after : EntryName{};
    const bool fromStart = after == nullptr && entries.empty();
    if (!entries.empty()) {
        from = {entries.back().nsid, entries.back().node};
    }
    const auto left = static_cast<std::int64_t>(limit - std::min(limit, entries.size()));
    std::vector<std::pair<EntryName, int>> names; // and the kind the index gives, or -1
    const auto gather = [&](Statement row, int kind) {
        if (!row.ok()) {
            return;
        }
        row.bind(1, fromStart ? -1 : static_cast<std::int64_t>(from.nsid)).bind(2, from.node);
        row.bind(3, left);
        if (kind >= 0) {
            row.bind(4, static_cast<std::int64_t>(kind));
        }
        while (row.step() == SQLITE_ROW) {
            names.push_back({{static_cast<std::uint8_t>(row.integer(0)), row.bytes(1)}, kind});
        }
    };
    for (int kind = 0; kind <= KMI_KIND_ATTRIBUTES; ++kind) {
        if (onlyKind < 0 || onlyKind == kind) {
            gather(m_db.prepare("SELECT nsid, node FROM entries INDEXED BY entries_by_kind "
                                "WHERE kind = ?4 AND (nsid, node) > (?1, ?2) ORDER BY nsid, "
                                "node LIMIT ?3"),
                   kind);
        }
    }
    // Names the index lost; their kind is told only by their row.
    gather(m_db.prepare("SELECT DISTINCT nsid, node FROM attributes WHERE (nsid, node) > (?1, "
                        "?2) ORDER BY nsid, node LIMIT ?3"),
           -1);
    const auto order = [](const auto& a, const auto& b) {
        return std::tie(a.first.nsid, a.first.node) < std::tie(b.first.nsid, b.first.node);
    };
    std::stable_sort(names.begin(), names.end(), order);
    names.erase(
        std::unique(names.begin(), names.end(),
                    [&](const auto& a, const auto& b) { return !order(a, b) && !order(b, a); }),
        names.end());
    for (const auto& [name, kind] : names) {
        if (entries.size() >= limit) {
            break;
        }
        if (!read_named(name, kind, onlyKind, entries)) {
            return false;
        }
    }
    m_db.restore_failure({});
    return true;
}

// The entry of that name, when it is of onlyKind (or any); one whose row cannot be read
// comes unreadable, of the kind the index gave (indexedKind), else of attributes alone.
bool KeyStore::read_named(const EntryName& name, int indexedKind, int onlyKind,
                          std::vector<Entry>& entries) {
    Statement row = m_db.prepare("SELECT nsid, node, kind, data, seal FROM entries WHERE "
                                 "nsid = ?1 AND node = ?2");
    row.bind(1, static_cast<std::int64_t>(name.nsid)).bind(2, name.node);
    const int code = row.step();
    Entry entry;
    if (code == SQLITE_ROW) {
        entry = entry_from_row(row);
    } else if (code == SQLITE_DONE || damage_code(code)) {
        entry.nsid = name.nsid;
        entry.node = name.node;
        entry.unreadable = "the database page holding it is damaged";
    } else {
        return m_db.fail();
    }
    row.reset();
    if (code != SQLITE_ROW) {
        entry.kind = indexedKind >= 0 ? static_cast<kmi_kind>(indexedKind) : KMI_KIND_ATTRIBUTES;
    }
    if (onlyKind >= 0 && entry.kind != onlyKind) {
        return true;
    }
    if (!read_attributes(entry)) {
        return false;
    }
    entries.push_back(std::move(entry));
    return true;
}

bool KeyStore::certificates_with_subject(std::string_view subject, std::size_t limit,
                                         std::vector<std::string>& certificates) {
    Statement row = m_db.prepare("SELECT e.data FROM attributes AS a JOIN entries AS e ON "
                                 "e.nsid = a.nsid AND e.node = a.node WHERE a.name = 'SUBJECT' "
                                 "AND a.value = ?1 AND e.kind = ?3 LIMIT ?2");
    row.bind_text(1, subject).bind(2, static_cast<std::int64_t>(limit));
    row.bind(3, static_cast<std::int64_t>(KMI_KIND_CERTIFICATE));
    certificates.clear();
    int code = 0;
    while ((code = row.step()) == SQLITE_ROW) {
        certificates.push_back(row.bytes(0));
    }
    return code == SQLITE_DONE || m_db.fail();
}

bool KeyStore::first_with_subject(std::string_view subject, const EntryName& other,
                                  std::optional<EntryName>& found) {
    Statement row = m_db.prepare("SELECT e.nsid, e.node FROM attributes AS a JOIN entries AS e "
                                 "ON e.nsid = a.nsid AND e.node = a.node WHERE a.name = "
                                 "'SUBJECT' AND a.value = ?1 AND e.kind = ?2 AND NOT (e.nsid = "
                                 "?3 AND e.node = ?4) ORDER BY e.nsid, e.node LIMIT 1");
    row.bind_text(1, subject).bind(2, static_cast<std::int64_t>(KMI_KIND_CERTIFICATE));
    row.bind(3, static_cast<std::int64_t>(other.nsid)).bind(4, other.node);
    found.reset();
    const int code = row.step();
    if (code == SQLITE_ROW) {
        found = EntryName{static_cast<std::uint8_t>(row.integer(0)), row.bytes(1)};
    }
    return code == SQLITE_ROW || code == SQLITE_DONE || m_db.fail();
}

bool KeyStore::names_issuer(std::string_view name, std::uint8_t nsid, std::string_view node,
                            bool& named) {
    Statement row = m_db.prepare("SELECT 1 FROM attributes WHERE name = 'ISSUER' AND value = ?1 "
                                 "AND NOT (nsid = ?2 AND node = ?3) LIMIT 1");
    row.bind_text(1, name).bind(2, static_cast<std::int64_t>(nsid)).bind(3, node);
    const int code = row.step();
    named = code == SQLITE_ROW;
    return code == SQLITE_ROW || code == SQLITE_DONE || m_db.fail();
}

bool KeyStore::iterate(const std::function<bool(const Entry&)>& visit) {
    std::vector<Entry> entries;
    EntryName last;
    const EntryName* after = nullptr;
    for (;;) {
        if (!page(after, kWalkPage, entries)) {
            return false;
        }
        for (const Entry& entry : entries) {
            if (!visit(entry)) {
                return true;
            }
        }
        if (entries.size() < kWalkPage) {
            return true;
        }
        last = {entries.back().nsid, entries.back().node};
        after = &last;
    }
}

// BEGIN IMMEDIATE takes the write lock at once, so a batch never fails half-way for
// want of it.
bool KeyStore::begin() {
    m_touched.clear();
    m_touchedAll = false;
    return m_db.execute("BEGIN IMMEDIATE");
}

bool KeyStore::commit() {
    std::int64_t count = 0;
    if (!commit_counted(count)) {
        return false;
    }
    record_confirmed(count);
    return true;
}

// The count goes to the database inside the transaction.
bool KeyStore::commit_counted(std::int64_t& count) {
    count = 0;
    if (m_confirmed && (!meta_number(kChanges, count) || !set_meta_number(kChanges, ++count))) {
        return false;
    }
    return m_db.execute("COMMIT");
}

void KeyStore::record_confirmed(std::int64_t count) {
    if (m_confirmed && count > 0 && !m_confirmed->write(count)) {
        // The changes are on disk; only their loss could no longer be told.
        std::fprintf(stderr,
                     "keymgrd: %s: %s; a later loss of the changes just kept could not be told\n",
                     m_confirmed->file().c_str(), std::strerror(errno));
    }
}

void KeyStore::rollback() {
    Database::Failure kept = m_db.kept_failure();
    m_db.execute("ROLLBACK");
    m_db.restore_failure(std::move(kept));
}

bool KeyStore::mark() {
    return m_db.execute("SAVEPOINT change");
}

bool KeyStore::back_to_mark() {
    return m_db.execute("ROLLBACK TO change") && drop_mark();
}

bool KeyStore::drop_mark() {
    return m_db.execute("RELEASE change");
}

StoreFailure KeyStore::failure() const {
    switch (m_db.failure_code()) {
    case SQLITE_OK:
        return StoreFailure::none;
    case SQLITE_FULL:
        return StoreFailure::full;
    default:
        return StoreFailure::other;
    }
}

std::string KeyStore::failure_text() const {
    if (failure() == StoreFailure::full) {
        return m_directory + ": the disk is full; nothing of the change was kept";
    }
    return file() + ": " + m_db.failure();
}

void KeyStore::clear_failure() {
    m_db.restore_failure({});
}

} // namespace vorn::keymgr
