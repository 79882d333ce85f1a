// keymgr_cli: the key manager client. Every operation is one connection to keymgrd over
// its Unix socket: connect, send one request, read one reply, close. A service that
// cannot be reached, or that does not answer within the timeout, is KMI_ERR_UNREACHABLE.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;
using wire::exchange;
using wire::simple_exchange;

namespace {

// The only key store this key manager keeps.
constexpr unsigned char kStore = 0;

bool password_field(wire::Writer& request, const char* password) {
    std::string_view text = password == nullptr ? std::string_view() : password;
    return text.size() <= wire::kMaxPassword && request.field(text);
}

} // namespace

// The service number and the caller's record name the caller; this key manager serves
// every local caller of the socket's owner alike, so neither is needed.
keymgr_cli::keymgr_cli(int service, kmi_osT_& os) {
    std::string path = wire::default_socket_path();
    if (path.size() < sizeof m_socketPath) {
        std::memcpy(m_socketPath, path.c_str(), path.size() + 1);
    }
}

keymgr_cli::~keymgr_cli() = default;

kmi_err keymgr_cli::login(unsigned char mode, const char* password) {
    if (mode != kStore) {
        return KMI_ERR_REFUSED;
    }
    wire::Writer request;
    request.u8(static_cast<std::uint8_t>(wire::Op::login));
    if (!password_field(request, password)) {
        return KMI_ERR_PROTOCOL;
    }
    return simple_exchange(m_socketPath, request);
}

kmi_err keymgr_cli::probe(kmi_state& state, kmk_state& keyState) {
    state = KMI_STATE_FAILED;
    keyState = KMK_STATE_LOCKED;
    std::int32_t working = 0;
    std::int32_t keys = 0;
    const kmi_err result = wire::call(
        m_socketPath, wire::Op::probe, [](wire::Writer&) {},
        [&](wire::Reader& reply) { return reply.i32(working) && reply.i32(keys); });
    if (result == KMI_OK) {
        state = static_cast<kmi_state>(working);
        keyState = static_cast<kmk_state>(keys);
    }
    return result;
}

kmi_err keymgr_cli::passwordSet(unsigned char mode, const char* newPassword,
                                const char* oldPassword) {
    if (mode != kStore) {
        return KMI_ERR_REFUSED;
    }
    wire::Writer request;
    request.u8(static_cast<std::uint8_t>(wire::Op::passwordSet));
    if (!password_field(request, newPassword) || !password_field(request, oldPassword)) {
        return KMI_ERR_PROTOCOL;
    }
    return simple_exchange(m_socketPath, request);
}

kmi_err keymgr_cli::certEdit(vorn_name_t& name, vorn_attrib** attributes) {
    if (attributes == nullptr || *attributes == nullptr) {
        return KMI_ERR_PROTOCOL;
    }
    const vorn_attrib& attribute = **attributes;
    // A length beyond the record's bytes is the caller's mistake: the service refuses it.
    std::uint8_t record[wire::kNameRecordBytes] = {};
    record[0] = name.nsid;
    for (int i = 0; i < 4; ++i) {
        record[4 + i] = static_cast<std::uint8_t>(name.node.length >> (8 * i));
    }
    std::memcpy(record + 8, name.node.bytes, sizeof name.node.bytes);

    wire::Writer request;
    request.u8(static_cast<std::uint8_t>(wire::Op::certEdit));
    request.field(record, sizeof record);
    request.i32(attribute.type());
    request.field(attribute.name().c_str());
    request.field(attribute.value().c_str());
    return simple_exchange(m_socketPath, request);
}

kmi_err keymgr_cli::certPage(const vorn_name_t* after, std::vector<kmi_certificate>& page,
                             vorn_name_t& next, bool& more, int onlyKind, std::string* damage) {
    page.clear();
    more = false;
    if (damage != nullptr) {
        damage->clear();
    }
    wire::Writer request;
    request.u8(static_cast<std::uint8_t>(wire::Op::certPage));
    request.field(after == nullptr ? std::string()
                                   : wire::encode_name_record(wire::to_record(*after)));
    if (onlyKind >= 0 || damage != nullptr) {
        request.i32(onlyKind >= 0 ? onlyKind : -1);
    }
    if (damage != nullptr) {
        request.u8(wire::kPageDamage);
    }
    wire::Frame body;
    std::size_t statusEnd = 0;
    kmi_err result = exchange(m_socketPath, request, body, statusEnd);
    if (result != KMI_OK) {
        return result;
    }
    wire::Reader reader(body.data() + statusEnd, body.size() - statusEnd);
    std::string_view said;
    if (damage != nullptr) {
        if (!reader.field(said)) {
            return KMI_ERR_PROTOCOL;
        }
        damage->assign(said);
    }
    std::string_view cursor;
    wire::NameRecord nextRecord;
    if (!reader.field(cursor) ||
        (!cursor.empty() && !wire::decode_name_record(cursor, nextRecord))) {
        return KMI_ERR_PROTOCOL;
    }
    if (!read_listed_attributes(reader, page)) {
        page.clear();
        return KMI_ERR_PROTOCOL;
    }
    more = !cursor.empty();
    next = more ? wire::from_record(nextRecord) : vorn_name_t{};
    return KMI_OK;
}

kmi_err keymgr_cli::certList(std::vector<kmi_certificate>& certificates) {
    certificates.clear();
    // Pages are keyed by name, not by position: an entry that exists for the whole
    // listing is listed once, whatever else is added or removed between pages.
    std::vector<kmi_certificate> page;
    vorn_name_t next{};
    bool more = true;
    for (bool first = true; more; first = false) {
        vorn_name_t after = next;
        kmi_err result = certPage(first ? nullptr : &after, page, next, more);
        if (result != KMI_OK) {
            certificates.clear();
            return result;
        }
        certificates.insert(certificates.end(), std::make_move_iterator(page.begin()),
                            std::make_move_iterator(page.end()));
    }
    return KMI_OK;
}
