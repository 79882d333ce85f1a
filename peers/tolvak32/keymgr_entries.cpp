// keymgr_cli's operations on whole entries: locking, creating a key, adding, exporting and
// removing a key or certificate. Each is one exchange, as the others are.
#include <string>
#include <string_view>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;

namespace {

// These are the kinds that answers to additions may carry, from KMI_KIND_KEY through
// KMI_KIND_ATTRIBUTES.
bool known_kind(std::int32_t kind) {
    return kind >= KMI_KIND_KEY && kind <= KMI_KIND_ATTRIBUTES;
}

// One addition's answer after its status: name record, kind, message.
kmi_err read_addition(kmi_err status, wire::Reader& reply, kmi_added& added) {
    vorn_name_t name{};
    std::int32_t kind = 0;
    std::string_view message;
    // A malformed field turns the result into KMI_ERR_PROTOCOL and leaves added untouched.
    // Otherwise the status is returned unchanged, so callers compare the result with status to
    // learn whether the fields were read.
    if (!wire::read_name(reply, name) || !reply.i32(kind) || !known_kind(kind) ||
        !reply.field(message)) {
        return KMI_ERR_PROTOCOL;
    }
    added.name = name;
    added.kind = static_cast<kmi_kind>(kind);
    added.message.assign(message);
    return status;
}

// The reply after entryAdd's status.
kmi_err read_added(kmi_err status, wire::Reader& reply, kmi_added& added) {
    // An unreachable service, or a refusal with an empty body, is returned as it is. A KMI_OK with
    // an empty body still goes on to read_addition and fails there as a protocol error.
    if (status == KMI_ERR_UNREACHABLE || (reply.at_end() && status != KMI_OK)) {
        return status; // refused before the addition was looked at (locked, malformed)
    }
    const kmi_err read = read_addition(status, reply, added);
    // Once the fields have been read, anything left over makes the reply malformed.
    return read == status && !reply.at_end() ? KMI_ERR_PROTOCOL : read;
}

// False, with why in added, for an addition beyond what the key manager takes.
bool addition_fits(const kmi_addition& addition, kmi_added& added) {
    if (addition.data.size() > wire::kMaxEntryData) {
        // Integer division, so the limit is shown rounded down to whole KiB.
        added.message = "the file is larger than " + std::to_string(wire::kMaxEntryData / 1024) +
                        " KiB, more than any key or certificate this key manager takes";
        return false;
    }
    if (addition.description.size() > wire::kMaxAttributeValue) {
        added.message =
            "the description is longer than " + std::to_string(wire::kMaxAttributeValue) + " bytes";
        return false;
    }
    return true;
}

// entryAdd's fields: expected kind, flags, name record, description, data.
void write_addition(wire::Writer& request, const kmi_addition& addition) {
    vorn_name_t name{};
    name.nsid = addition.nsid;
    name.node = addition.node;
    const std::uint8_t flags =
        (addition.nodeGiven ? wire::kAddNodeGiven : 0) | (addition.replace ? wire::kAddReplace : 0);
    request.i32(addition.expected);
    request.u8(flags);
    wire::write_name(request, name);
    request.field(addition.description);
    request.blob(addition.data);
}

// The bytes write_addition takes.
std::size_t addition_size(const kmi_addition& addition) {
    // This must match write_addition byte for byte: 4 for the kind, 1 for the flags, 2+32 for the
    // name field, 2 plus the description, and 4 plus the data. For example, a 10-byte description
    // and 1000 bytes of data give 4+1+34+12+1004 = 1055.
    return 4 + 1 + (2 + 32) + (2 + addition.description.size()) + (4 + addition.data.size());
}

// One entryAddBatch request of the additions numbered in batch, their answers into
// statuses and added.
kmi_err add_batch(const char* path, const std::vector<kmi_addition>& additions,
                  const std::vector<std::size_t>& batch, std::vector<kmi_err>& statuses,
                  std::vector<kmi_added>& added) {
    return wire::call(
        path, wire::Op::entryAddBatch,
        [&](wire::Writer& request) {
            // The count is sent as a single byte. entryAddBatch keeps each batch within
            // kMaxBatchAdditions.
            request.u8(static_cast<std::uint8_t>(batch.size()));
            for (const std::size_t i : batch) {
                write_addition(request, additions[i]);
            }
        },
        [&](wire::Reader& reply) {
            for (const std::size_t i : batch) {
                std::int32_t status = 0;
                // Answers arrive in the order of batch. A negative status, or fields that
                // read_addition rejects, fails the whole reply. Statuses already stored for
                // earlier additions in this batch are kept.
                if (!reply.i32(status) || status < 0 ||
                    read_addition(static_cast<kmi_err>(status), reply, added[i]) !=
                        static_cast<kmi_err>(status)) {
                    return false;
                }
                statuses[i] = static_cast<kmi_err>(status);
            }
            return true;
        });
}

} // namespace

kmi_err keymgr_cli::lock() {
    // The lock request has no fields, and its reply is a status alone.
    return wire::call(m_socketPath, wire::Op::lock, [](wire::Writer&) {});
}

kmi_err keymgr_cli::keyCreate(const void* pool, std::size_t poolSize, const char* description,
                              vorn_name_t& name) {
    std::string_view text = description == nullptr ? std::string_view() : description;
    // A null pool is accepted only with a size of zero. All limits are checked before connecting.
    if ((pool == nullptr && poolSize != 0) || poolSize > wire::kMaxPool ||
        text.size() > wire::kMaxAttributeValue) {
        return KMI_ERR_INVALID;
    }
    vorn_name_t created{};
    const kmi_err result = wire::call(
        m_socketPath, wire::Op::keyCreate,
        [&](wire::Writer& request) {
            request.field(pool, poolSize);
            request.field(text);
        },
        [&](wire::Reader& reply) { return wire::read_name(reply, created); });
    // name is written only on success; on failure the caller's value stays as it was.
    if (result == KMI_OK) {
        name = created;
    }
    return result;
}

kmi_err keymgr_cli::entryAdd(const kmi_addition& addition, kmi_added& added) {
    // Reset first, so no message from an earlier call survives.
    added = kmi_added{};
    if (!addition_fits(addition, added)) {
        return KMI_ERR_INVALID;
    }
    // This reads the reply under any status, because a refused addition can still carry its name,
    // kind and message.
    return wire::call_reading_any_status(
        m_socketPath, wire::Op::entryAdd,
        [&](wire::Writer& request) { write_addition(request, addition); },
        [&](kmi_err status, wire::Reader& reply) { return read_added(status, reply, added); });
}

kmi_err keymgr_cli::entryAddBatch(const std::vector<kmi_addition>& additions,
                                  std::vector<kmi_err>& statuses, std::vector<kmi_added>& added) {
    // UNREACHABLE marks an addition that has not been answered yet. The failure path at the end
    // relies on this marker to tell which ones to fill in.
    statuses.assign(additions.size(), KMI_ERR_UNREACHABLE);
    added.assign(additions.size(), kmi_added{});
    std::vector<std::size_t> batch;
    for (std::size_t next = 0; next < additions.size() || !batch.empty();) {
        // Fills a request while the next addition fits beside the others.
        std::size_t size = 1 + 1;
        while (next < additions.size() && batch.size() < wire::kMaxBatchAdditions) {
            // An addition over the limits is marked KMI_ERR_INVALID and is never sent. Its reason
            // is stored in added.
            if (!addition_fits(additions[next], added[next])) {
                statuses[next++] = KMI_ERR_INVALID;
                continue;
            }
            const std::size_t more = addition_size(additions[next]);
            // The first addition of a request is always taken, even if it alone exceeds kMaxBody.
            // Later ones stop the batch once the body would pass kMaxBody.
            if (!batch.empty() && size + more > wire::kMaxBody) {
                break;
            }
            size += more;
            batch.push_back(next++);
        }
        // The batch is empty only when every remaining addition failed addition_fits. By then next
        // has reached the end, so the loop stops.
        if (batch.empty()) {
            continue;
        }
        const kmi_err status = add_batch(m_socketPath, additions, batch, statuses, added);
        if (status != KMI_OK) {
            // Neither this request's additions nor any after them were answered.
            for (std::size_t i = batch.front(); i < additions.size(); ++i) {
                statuses[i] = statuses[i] == KMI_ERR_UNREACHABLE ? status : statuses[i];
            }
            return status;
        }
        // Emptied so that the loop's condition can end once every addition has been handled.
        batch.clear();
    }
    return KMI_OK;
}

kmi_err keymgr_cli::entryExport(const vorn_name_t& name, std::string& pem) {
    // Cleared first, so a failure leaves no text from an earlier export.
    pem.clear();
    return wire::call(
        m_socketPath, wire::Op::entryExport,
        [&](wire::Writer& request) { wire::write_name(request, name); },
        [&](wire::Reader& reply) {
            std::string_view text;
            // The PEM comes as a single blob and must be the reply's last field.
            if (!reply.blob(text) || !reply.at_end()) {
                return false;
            }
            pem.assign(text);
            return true;
        });
}

kmi_err keymgr_cli::entryRemove(const vorn_name_t& name) {
    // The reply to a removal is its status alone.
    return wire::call(m_socketPath, wire::Op::entryRemove,
                      [&](wire::Writer& request) { wire::write_name(request, name); });
}
