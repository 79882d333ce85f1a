// The key manager's stored state in <state dir>/keymgr.db (SQLite): the password hash,
// the wrapped data key and every entry (keys, certificates, peers' public values, and
// attributes alone) with its attributes. Each connection is one KeyStore; changes are
// made between begin() and commit(), so a batch reaches the disk whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "confirmed_changes.h"
#include "keymgr_codes.h"
#include "sqlite_db.h"

namespace vorn::keymgr {

// One entry's attributes at most: every one of them fits one listing reply.
constexpr std::size_t kMaxEntryAttributes = 32;

struct Attribute {
    std::string name;
    std::string value;
};

struct Entry {
    std::uint8_t nsid = 0;
    std::string node; // the meaningful bytes of the node identifier
    kmi_kind kind = KMI_KIND_ATTRIBUTES;
    // A certificate's DER, or the 32-byte public value of a key or a peer.
    std::string data;
    // Nonce and authenticated ciphertext under the data key: a key's secret, or nothing
    // for the others; it binds name, kind and data, so any change on disk shows.
    std::string seal;
    // Why the stored row could not be read as an entry; it is kept as it is and
    // reported as damaged.
    std::string unreadable;
    std::vector<Attribute> attributes;

    bool same_name(std::uint8_t otherNsid, std::string_view otherNode) const {
        return nsid == otherNsid && node == otherNode;
    }
};

// The data key as the password wraps it: the Argon2id salt, and nonce with ciphertext.
struct WrappedKey {
    std::string salt;
    std::string sealed;
    bool empty() const { return sealed.empty(); }
};

// Where a listing goes on: after the entry of this name.
struct EntryName {
    std::uint8_t nsid = 0;
    std::string node;
};

enum class StoreFailure { none, full, other };

class KeyStore {
public:
    explicit KeyStore(std::string directory);

    std::string file() const { return m_directory + "/keymgr.db"; }
    const std::string& directory() const { return m_directory; }

    // Opens the existing database after the trust checks; an empty file or one that is no
    // key manager database is an error naming it, and for serving so is a damaged
    // password row (showing it still lists the entries). To serve, the count of changes
    // the database holds is compared with the count confirmed (confirmed_changes.h):
    // confirmed changes found missing are logged and kept in the database as a notice,
    // and from then on each commit keeps the confirmed count.
    enum class Use { serve, show };
    bool open(std::string& error, Use use = Use::serve);
    // What is known of damage to the store as a whole, in words (empty when nothing):
    // confirmed changes found missing at a start, this one or an earlier one.
    const std::string& damage_notice() const { return m_damageNotice; }
    // Forgets the notice of missing changes, once a person has seen to them.
    bool forget_damage_notice();
    // A second connection to the database another store has opened: no descriptor of
    // its own is opened and closed for the checks, which would drop the first one's locks.
    bool open_beside(const KeyStore& opened, std::string& error);
    // Makes a new database at path (no file may be there), for a fresh store or a
    // migration, in the rollback journal's mode until it is renamed into place.
    bool create(const std::string& path, std::string& error);
    // The store's tables and indexes as SQL, for the bench's floor to store the same rows
    // in the same tables.
    static std::string schema();

    bool has_password();
    std::string password_hash();
    // Whether the password row is there, and whether it passes its check.
    enum class PasswordRow { none, set, damaged };
    PasswordRow password_row();
    WrappedKey wrapped_key();
    bool set_password_hash(std::string_view hash);
    bool set_wrapped_key(const WrappedKey& wrapped);
    // A number kept beside them (0 when there is none); false when the database failed or
    // the row is damaged.
    bool meta_number(std::string_view name, std::int64_t& value);
    bool set_meta_number(std::string_view name, std::int64_t value);

    // Replaces an attribute of the same name (making an entry of attributes alone when
    // there is none); false when the entry holds kMaxEntryAttributes already or the
    // database failed (failure() tells which).
    bool set_attribute(std::uint8_t nsid, std::string_view node, std::string_view name,
                       std::string_view value);
    std::optional<Entry> find(std::uint8_t nsid, std::string_view node);
    // Adds the entry, or replaces the one of the same name (attributes included).
    bool put(const Entry& entry);
    // False when there is no such entry.
    bool remove(std::uint8_t nsid, std::string_view node);

    // Up to limit entries in name order, those named after *after (all from the first
    // without it), of one kind when onlyKind is one (-1: every kind); false when the
    // database failed. Two queries a page: the entries, then the attributes of them all. A
    // damaged page of the database stays local: the entries on it that the other tables
    // name come as unreadable entries, the rest as they are, and page_met_damage() tells
    // that some could not be read at all.
    bool page(const EntryName* after, std::size_t limit, std::vector<Entry>& entries,
              int onlyKind = -1);
    bool page_met_damage() const { return m_pageMetDamage; }
    // The DER of up to limit certificates whose SUBJECT attribute is subject; false when
    // the database failed.
    bool certificates_with_subject(std::string_view subject, std::size_t limit,
                                   std::vector<std::string>& certificates);
    // The first certificate in name order, other than the one named, whose SUBJECT
    // attribute is subject (nothing when none); false when the database failed.
    bool first_with_subject(std::string_view subject, const EntryName& other,
                            std::optional<EntryName>& found);
    // Whether a stored entry other than the one named has an ISSUER attribute of name.
    bool names_issuer(std::string_view name, std::uint8_t nsid, std::string_view node, bool& named);
    // Every entry in name order, a page at a time; visit returns false to stop.
    bool iterate(const std::function<bool(const Entry&)>& visit);

    // A change: begin, any of the changes above, then commit (or rollback). Within it, a
    // mark and back_to_mark undo one change of a batch. When serving, commit counts the
    // change in the database and, once it is on disk, in the file beside it.
    bool begin();
    bool commit();
    // The same in two steps, so that the count beside the database is written while the
    // next transaction is made: commit_counted commits, with count the changes the
    // database now holds (0 when not serving); record_confirmed(count) keeps the count
    // beside it, before those changes are confirmed. Only one thread records at a time.
    bool commit_counted(std::int64_t& count);
    void record_confirmed(std::int64_t count);
    void rollback();
    bool mark();
    bool back_to_mark();
    bool drop_mark();
    // The entries the change begun last touched (set_attribute, put, remove), so that what
    // the key manager serves may differ for them after it; kept verdicts and the password's
    // rows do not count. touch_all: the change may alter what is served of any entry (a
    // certificate that may issue others changed).
    const std::vector<EntryName>& touched() const { return m_touched; }
    bool touched_all() const { return m_touchedAll; }
    void touch_all() { m_touchedAll = true; }

    StoreFailure failure() const;
    // Forgets the last failure, before a change that is to report its own.
    void clear_failure();
    // The last failure in words, naming the file.
    std::string failure_text() const;

    // The connection, for the table kept beside the entries in a file of its own
    // (verdict_cache.h).
    Database& database() { return m_db; }

private:
    bool read_meta(std::string_view name, std::string& value, bool& damaged);
    bool write_meta(std::string_view name, std::string_view value);
    bool connect(std::string& error, Use use);
    bool check_format(std::string& error, Use use);
    bool check_confirmed(std::string& error);
    bool read_attributes(Entry& entry);
    bool read_page_attributes(const EntryName* after, std::size_t limit, int onlyKind,
                              const std::vector<bool>& namesRead, std::vector<Entry>& entries);
    bool read_named(const EntryName& name, int indexedKind, int onlyKind,
                    std::vector<Entry>& entries);
    bool page_past_damage(const EntryName* after, std::size_t limit, std::vector<Entry>& entries,
                          int onlyKind);
    bool insert_entry_row(const Entry& entry);
    bool delete_entry(std::uint8_t nsid, std::string_view node, bool& found);

    std::string m_directory;
    Database m_db;
    // Set when serving, on the connection that writes.
    std::unique_ptr<ConfirmedChanges> m_confirmed;
    std::string m_damageNotice;
    bool m_pageMetDamage = false;
    std::vector<EntryName> m_touched;
    bool m_touchedAll = false;
};

} // namespace vorn::keymgr
