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
kmi_err exchange(const char* path, Writer& request, std::vector<std::uint8_t>& body,
                 std::size_t& statusEnd);
// For a reply that is its status alone.
kmi_err simple_exchange(const char* path, Writer& request);
// A name record as the wire carries it.
NameRecord to_record(const vorn_name_t& name);
vorn_name_t from_record(const NameRecord& record);

} // namespace vorn::keymgr
