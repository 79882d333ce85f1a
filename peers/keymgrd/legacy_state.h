// The key manager's earlier state file, <state dir>/keymgr.state, read once to move its
// contents into the database. One record a line, fields separated by tabs, texts
// escaped, bytes in hex:
//   vorn-keymgr 2                      (files of version 1 hold password and attr only)
//   password <Argon2id hash string>
//   wrap <salt> <nonce and wrapped data key>
//   entry <nsid> <node> <kind> <data> <nonce and sealed secret>
//   attr <nsid> <node> <name> <value>
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "key_store.h"

namespace vorn::keymgr {

struct LegacyState {
    std::string passwordHash;
    WrappedKey wrapped;
    // An entry whose line could not be read keeps the line in `unreadable`.
    std::vector<Entry> entries;

    // The file's text; a malformed one (an empty or header-only one too) is an error
    // naming the line.
    bool parse(std::string_view text, std::string& error);
    // Read through the trust checks; false with the error naming the file.
    bool load(const std::string& file, std::string& error);

private:
    bool parse_line(const std::string& line, std::string& why);
    bool parse_attribute(const std::vector<std::string_view>& fields, std::string& why);
    bool parse_entry(const std::string& line, const std::vector<std::string_view>& fields,
                     std::string& why);
    bool parse_wrap(const std::vector<std::string_view>& fields, std::string& why);
    Entry* find(std::uint8_t nsid, std::string_view node);
};

} // namespace vorn::keymgr
