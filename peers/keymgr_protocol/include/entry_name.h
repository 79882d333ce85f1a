// An entry's name and kind as text, for the key manager and every client alike: one writer for each
// of the two forms and one reader of both, so that a name a program prints is a name every
// other one reads and matches.
//
// A name is a name space (KMI_NSID_*) and a node of the length the name space takes. The
// key form "NSID:HEX" ("8:00112233...", "1:c0000207") is how the packet service, its status
// file and the key manager's log name an entry; the shown form is how people see it: a node
// of KMI_NSID_ADDRESS as a dotted address ("1:192.0.2.7"), one of KMI_NSID_DIGEST in dashed
// groups of four digits ("8:0011-2233-..."), any other in hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keymgr_codes.h"

namespace vorn::keymgr {

// What an entry is, as people read it: "private key", "certificate", "public value",
// "attributes" ("unknown" for no kind).
const char* kind_text(kmi_kind kind);

// The node's length in bytes in name space nsid (0 in name space 0); -1 for a name space
// entries are not named in.
int node_length(std::uint8_t nsid);

// "NSID:HEX", the node in lower-case hex.
std::string entry_name_key(std::uint8_t nsid, std::string_view node);
// The shown form (above), the node as long as the name space takes (a short one completed
// with zeros; none for a name space entries are not named in).
std::string entry_name_text(std::uint8_t nsid, std::string_view node);

// Reads "NSID:NODE" in either form: the node as a dotted address written in full (name space
// 1 only) or as hex digits of either case, with or without dashes anywhere, a 0x prefix
// allowed, exactly as many as the name space takes. "" with nsid and node set, or why the
// text is no name, in words that show the text (nsid and node are then left alone).
std::string entry_name_problem(std::string_view text, std::uint8_t& nsid, std::string& node);
// The node alone, of name space nsid, as above: "" or why, in words.
std::string node_text_problem(std::string_view text, std::uint8_t nsid, std::string& node);

} // namespace vorn::keymgr
