// One exchange with keymgrd, shared by the client's operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keymgr_wire.h"
#include "tolvak32.h"

namespace vorn::keymgr {

// Sends the request and reads the reply's status; the rest of the reply stays in body,
// from statusEnd on.
kmi_err exchange(const char* path, Writer& request, Frame& body, std::size_t& statusEnd);
// For a reply that is its status alone.
kmi_err simple_exchange(const char* path, Writer& request);

// One operation as one exchange. `write(Writer&)` adds the request's fields after the
// operation; `read(kmi_err status, Reader& rest)` gives the result from the reply's status
// and the fields after it, and runs only once a status was read.
template <typename Write, typename Read>
kmi_err call_reading_any_status(const char* path, Op op, Write write, Read read) {
    Writer request;
    request.u8(static_cast<std::uint8_t>(op));
    write(request);
    Frame body;
    std::size_t statusEnd = 0;
    const kmi_err status = exchange(path, request, body, statusEnd);
    if (statusEnd == 0) {
        return status;
    }
    Reader rest(body.data() + statusEnd, body.size() - statusEnd);
    return read(status, rest);
}

// The same for a reply whose fields come only with KMI_OK: `read(Reader&)` takes them and
// says whether they were whole; the reply must end there.
template <typename Write, typename Read>
kmi_err call(const char* path, Op op, Write write, Read read) {
    return call_reading_any_status(path, op, write, [&read](kmi_err status, Reader& rest) {
        if (status != KMI_OK) {
            return status;
        }
        return read(rest) && rest.at_end() ? KMI_OK : KMI_ERR_PROTOCOL;
    });
}

// The same for a reply that is its status alone.
template <typename Write> kmi_err call(const char* path, Op op, Write write) {
    return call(path, op, write, [](Reader&) { return true; });
}

// The attributes that follow a listing page's cursor, or an entry's kind in entryGet's
// reply: name record, kind, name, value each, an entry's attributes together. Appends
// whole entries to entries; false on anything malformed.
bool read_listed_attributes(Reader& reader, std::vector<kmi_certificate>& entries);

// A name record as the wire carries it.
NameRecord to_record(const vorn_name_t& name);
vorn_name_t from_record(const NameRecord& record);

// An entry's name as a field of a request or reply; read_name is false when the field is
// missing or no name record.
bool write_name(Writer& request, const vorn_name_t& name);
bool read_name(Reader& reply, vorn_name_t& name);

} // namespace vorn::keymgr
