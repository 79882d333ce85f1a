// The key manager's stored state: the password hash, the wrapped data key and every
// entry (keys, certificates, peers' public values, and attributes alone), kept in
// <state dir>/keymgr.state and replaced whole on every change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tolvak32.h"

namespace vorn::keymgr {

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
    // The record line as it was read when it could not be: kept as it is, reported as
    // damaged.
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

class KeyStore {
public:
    explicit KeyStore(std::string directory);

    // A missing file is an empty store; a malformed one is an error naming file and line.
    bool load(std::string& error);
    // The state file's text into this store; a malformed one is an error naming the line.
    bool parse(std::string_view text, std::string& error);
    // A temporary file left by a service that was killed while saving.
    void remove_stale_temporary() const;
    // Writes a temporary file and renames it over the old one, so a crash keeps either.
    bool save(std::string& error) const;

    bool has_password() const { return !m_passwordHash.empty(); }
    const std::string& password_hash() const { return m_passwordHash; }
    void set_password_hash(std::string hash) { m_passwordHash = std::move(hash); }
    const WrappedKey& wrapped_key() const { return m_wrapped; }
    void set_wrapped_key(WrappedKey wrapped) { m_wrapped = std::move(wrapped); }

    // Replaces an attribute of the same name; false when the store is full.
    bool set_attribute(std::uint8_t nsid, std::string_view node, std::string_view name,
                       std::string_view value);
    const Entry* find(std::uint8_t nsid, std::string_view node) const;
    // Adds the entry, or replaces the one of the same name (attributes included); false
    // when the store is full.
    bool put(Entry entry);
    // False when there is no such entry.
    bool remove(std::uint8_t nsid, std::string_view node);

    // Everything but the password hash and the sealed secrets.
    void show(std::FILE* out) const;

    const std::vector<Entry>& entries() const { return m_entries; }

    std::string file() const { return m_directory + "/keymgr.state"; }
    std::string temporary() const { return file() + ".tmp"; }

private:
    bool parse_line(const std::string& line, std::string& why);
    bool parse_attribute(const std::vector<std::string_view>& fields, std::string& why);
    bool parse_entry(const std::string& line, const std::vector<std::string_view>& fields,
                     std::string& why);
    bool parse_wrap(const std::vector<std::string_view>& fields, std::string& why);
    std::size_t attribute_count() const;
    std::string text() const;

    std::string m_directory;
    std::string m_passwordHash;
    WrappedKey m_wrapped;
    std::vector<Entry> m_entries;
};

} // namespace vorn::keymgr
