// keymgr_cli's calls for the packet service: handing a key to the engine, and the keys and
// peers the engine is set up with.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;

namespace {

// Declared ahead because read_engine_entry reads the name and then hands the remaining fields to
// this function.
bool read_engine_fields(wire::Reader& reply, kmi_engine_entry& entry);

// One listed entry: name record, kind, address, public value, note, description.
bool read_engine_entry(wire::Reader& reply, kmi_engine_entry& entry) {
    return wire::read_name(reply, entry.name) && read_engine_fields(reply, entry);
}

// An entry's fields after its name: kind, address, public value, note, description.
bool read_engine_fields(wire::Reader& reply, kmi_engine_entry& entry) {
    std::int32_t kind = 0;
    std::string_view address;
    std::string_view publicValue;
    std::string_view note;
    std::string_view description;
    // The kind must lie between KMI_KIND_KEY and KMI_KIND_PUBLIC. The public value must be empty
    // or exactly 32 bytes. Any failed read or check returns false before anything is stored.
    if (!reply.i32(kind) || kind < KMI_KIND_KEY || kind > KMI_KIND_PUBLIC ||
        !reply.field(address) || !reply.field(publicValue) || !reply.field(note) ||
        !reply.field(description) || (!publicValue.empty() && publicValue.size() != 32)) {
        return false;
    }
    // The fields are stored only after every check has passed, so a rejected reply leaves these
    // members as they were.
    entry.kind = static_cast<kmi_kind>(kind);
    entry.address.assign(address);
    entry.publicValue.assign(publicValue);
    entry.note.assign(note);
    entry.description.assign(description);
    return true;
}

// One page of the listing: the name to ask after next (empty: done), then entries. The
// next name must come after the asked one, so a listing always ends.
bool read_engine_page(wire::Reader& reply, const wire::NameRecord* asked, bool& more,
                      wire::NameRecord& next, std::vector<kmi_engine_entry>& entries) {
    std::string_view record;
    if (!reply.field(record)) {
        return false;
    }
    // An empty record means this is the last page and no further request follows.
    more = !record.empty();
    // The cursor is compared as the pair (nsid, node) and must be strictly greater than the one
    // asked after. For example, asked (3, "b") and given (3, "a") fails. The first page has
    // nothing to compare against, so asked is null there.
    if (more && (!wire::decode_name_record(record, next) ||
                 (asked != nullptr &&
                  std::tie(next.nsid, next.node) <= std::tie(asked->nsid, asked->node)))) {
        return false;
    }
    // Everything after the cursor is entries. Each one is appended before it is read, so a
    // malformed entry leaves a partial element behind; engineEntries clears the whole list on
    // failure.
    while (!reply.at_end()) {
        if (!read_engine_entry(reply, entries.emplace_back())) {
            return false;
        }
    }
    return true;
}

// The earliest end of a verdict on the page, in decimal seconds; empty for none. The
// earliest of all pages is kept.
bool read_verdicts_end(wire::Reader& reply, std::int64_t& verdictsEnd) {
    std::string_view text;
    if (!reply.field(text)) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    // from_chars must consume the whole text, so input such as "12x", or a value out of int64
    // range, fails the reply.
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return false;
    }
    // Callers start verdictsEnd at the int64 maximum, so the first value read always replaces it
    // and a reply with no verdicts leaves it at the maximum.
    verdictsEnd = std::min(verdictsEnd, value);
    return true;
}

} // namespace

kmi_err keymgr_cli::engineWait(const std::string& known, unsigned seconds,
                               std::string& generation) {
    // Checked before connecting, so an oversized generation never reaches the service.
    if (known.size() > wire::kMaxGeneration) {
        return KMI_ERR_INVALID;
    }
    return wire::call(
        m_socketPath, wire::Op::engine,
        [&](wire::Writer& request) {
            request.u8(wire::kEngineWait);
            request.field(known);
            // The wait is clamped to kMaxEngineWaitSeconds before it is narrowed to a single byte.
            request.u8(static_cast<std::uint8_t>(
                std::min<unsigned>(seconds, wire::kMaxEngineWaitSeconds)));
        },
        [&](wire::Reader& reply) {
            std::string_view given;
            // The reply must be one non-empty generation within kMaxGeneration and nothing else.
            if (!reply.field(given) || given.empty() || given.size() > wire::kMaxGeneration ||
                !reply.at_end()) {
                return false;
            }
            generation.assign(given);
            return true;
        });
}

kmi_err keymgr_cli::engineChanges(const std::string& known, std::string& generation, bool& whole,
                                  std::vector<kmi_engine_entry>& changed,
                                  std::vector<vorn_name_t>& gone, std::int64_t& verdictsEnd) {
    changed.clear();
    gone.clear();
    // Set to the maximum so that read_verdicts_end's min keeps the earliest end. If no verdict is
    // given, the maximum stands.
    verdictsEnd = std::numeric_limits<std::int64_t>::max();
    if (known.size() > wire::kMaxGeneration) {
        return KMI_ERR_INVALID;
    }
    const kmi_err result = wire::call(
        m_socketPath, wire::Op::engine,
        [&](wire::Writer& request) {
            request.u8(wire::kEngineChanges);
            request.field(known);
        },
        [&](wire::Reader& reply) {
            std::string_view given;
            std::uint8_t all = 0;
            // The reply's order is: the generation, the verdicts end, then a flag byte that must
            // be 0 or 1.
            if (!reply.field(given) || given.empty() || given.size() > wire::kMaxGeneration ||
                !read_verdicts_end(reply, verdictsEnd) || !reply.u8(all) || all > 1) {
                return false;
            }
            generation.assign(given);
            whole = all == 1;
            while (!reply.at_end()) {
                std::string_view record;
                wire::NameRecord decoded;
                std::uint8_t present = 0;
                // A reply flagged whole must end after its flag; any further change makes it
                // malformed. Otherwise each change is a name record followed by a presence byte of
                // 0 or 1.
                if (whole || !reply.field(record) || !wire::decode_name_record(record, decoded) ||
                    !reply.u8(present) || present > 1) {
                    return false;
                }
                // Presence 0 means the entry is gone, and only its name is recorded. Presence 1
                // means its fields follow the name.
                if (present == 0) {
                    gone.push_back(wire::from_record(decoded));
                } else if (kmi_engine_entry& entry = changed.emplace_back();
                           entry.name = wire::from_record(decoded),
                           !read_engine_fields(reply, entry)) {
                    return false;
                }
            }
            return true;
        });
    // Any failure empties both lists, so the caller never acts on part of a reply.
    if (result != KMI_OK) {
        changed.clear();
        gone.clear();
    }
    return result;
}

kmi_err keymgr_cli::engineKey(const vorn_name_t& key, const char* interfaceName,
                              vorn_name_t& used) {
    // A null interface name is passed on as an empty one; valid_interface_name decides whether
    // that is allowed.
    std::string_view name = interfaceName == nullptr ? std::string_view() : interfaceName;
    if (!wire::valid_interface_name(name)) {
        return KMI_ERR_INVALID;
    }
    return wire::call(
        m_socketPath, wire::Op::engine,
        [&](wire::Writer& request) {
            request.u8(wire::kEngineKey);
            wire::write_name(request, key);
            request.field(name);
        },
        [&](wire::Reader& reply) { return wire::read_name(reply, used); });
}

kmi_err keymgr_cli::engineEntries(std::vector<kmi_engine_entry>& entries) {
    // The earliest verdict end is read and then discarded.
    std::int64_t verdictsEnd = 0;
    return engineEntries(entries, verdictsEnd);
}

kmi_err keymgr_cli::engineEntries(std::vector<kmi_engine_entry>& entries,
                                  std::int64_t& verdictsEnd) {
    entries.clear();
    verdictsEnd = std::numeric_limits<std::int64_t>::max();
    wire::NameRecord after;
    bool first = true;
    // There is one exchange per page. read_engine_page sets more to false on the last page.
    for (bool more = true; more;) {
        wire::NameRecord next;
        kmi_err result = wire::call(
            m_socketPath, wire::Op::engine,
            [&](wire::Writer& request) {
                request.u8(wire::kEngineEntries);
                // The first request sends an empty cursor; each later one sends the encoded cursor
                // from the page before.
                request.field(first ? std::string() : wire::encode_name_record(after));
                request.u8(wire::kEngineVerdictTime);
            },
            [&](wire::Reader& reply) {
                return read_verdicts_end(reply, verdictsEnd) &&
                       read_engine_page(reply, first ? nullptr : &after, more, next, entries);
            });
        // A failed page discards every entry gathered so far, so the caller gets all entries or
        // none.
        if (result != KMI_OK) {
            entries.clear();
            return result;
        }
        // The cursor only moves forward, because read_engine_page rejects any next name that is
        // not after the one asked. This is why the loop ends.
        after = next;
        first = false;
    }
    return KMI_OK;
}
