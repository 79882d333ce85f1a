// The packet-security driver behind \\.\QMDXVORN: it answers from what the packet service
// (vornd) last wrote, read afresh on every request. When vornd is not running, has stopped,
// has ended without a word (nothing holds its lock) or has not written for 15 s, and when
// its status is not to be believed, every request about it gets VORN_REPLY_SERVICE_DOWN and
// nothing is written back: old figures are never given as current.
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <strings.h>

#include "kernel/driver_module.h"
#include "request_envelope.h"
#include "vorn/driver_requests.h"
#include "vorn/packet_status.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vorn::packet::PacketStatus;

void write_word(vorn_word_t address, int32_t value) {
    std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

// The engine (WireGuard's) keys with X25519, encrypts with ChaCha20-Poly1305 and hashes
// with BLAKE2s; the tables name none of them, and it never sends in clear, so every
// value, key-encryption and traffic-encryption, both arrays, is 0: not offered.
int32_t read_alg_info(vorn_word_t address) {
    if (address == 0) {
        return VORN_REPLY_NOT_ANSWERED;
    }
    std::memset(reinterpret_cast<void*>(address), 0, VORN_ALG_INFO_SIZE);
    return 0;
}

int32_t read_param(const PacketStatus& status, vorn_word_t name, vorn_word_t value) {
    if (name == 0 || value == 0) {
        return VORN_REPLY_NOT_ANSWERED;
    }
    for (const auto& [known, number] : status.parameters) {
        if (::strcasecmp(known.c_str(), reinterpret_cast<const char*>(name)) == 0) {
            write_word(value, static_cast<int32_t>(number));
            return 0;
        }
    }
    return VORN_REPLY_NOT_KNOWN;
}

int32_t peer_state(const PacketStatus& status, vorn_word_t address, vorn_word_t state) {
    if (state == 0) {
        return VORN_REPLY_NOT_ANSWERED;
    }
    in_addr wanted{};
    wanted.s_addr = static_cast<in_addr_t>(address);
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &wanted, dotted, sizeof dotted);
    for (const vorn::packet::PeerStatus& peer : status.peers) {
        if (peer.address == dotted) {
            write_word(state, peer.protectedNow ? 1 : 0);
            return 0;
        }
    }
    return VORN_REPLY_NOT_KNOWN;
}

int32_t peer_count(const PacketStatus& status, vorn_word_t count, bool protectedOnly) {
    if (count == 0) {
        return VORN_REPLY_NOT_ANSWERED;
    }
    int32_t peers = 0;
    for (const vorn::packet::PeerStatus& peer : status.peers) {
        peers += !protectedOnly || peer.protectedNow ? 1 : 0;
    }
    write_word(count, peers);
    return 0;
}

bool protecting(const PacketStatus& status) {
    for (const vorn::packet::PeerStatus& peer : status.peers) {
        if (peer.protectedNow) {
            return status.engineRunning;
        }
    }
    return false;
}

bool answered(uint32_t request) {
    switch (request) {
    case VORN_REQUEST_READ_CRYPT_ALG_INFO:
    case VORN_REQUEST_READ_KEY_ALG_INFO:
    case VORN_REQUEST_READ_PARAM:
    case VORN_REQUEST_PEER_STATE:
    case VORN_REQUEST_PEER_COUNT:
    case VORN_REQUEST_PROTECTED_COUNT:
    case VORN_REQUEST_PROTECTING:
        return true;
    default:
        return false;
    }
}

int32_t answer(const vorn_request_block& block) {
    if (!answered(block.request)) {
        return VORN_REPLY_NOT_ANSWERED;
    }
    const PacketStatus status =
        vorn::packet::read_packet_status(vorn::packet::packet_status_path());
    // Only a running vornd's word is an answer: stopped, stale, gone, absent and a status
    // not to be believed are alike to the caller.
    if (status.service != PacketStatus::Service::running) {
        return VORN_REPLY_SERVICE_DOWN;
    }
    switch (block.request) {
    case VORN_REQUEST_READ_PARAM:
        return read_param(status, block.param1, block.param2);
    case VORN_REQUEST_PEER_STATE:
        return peer_state(status, block.param1, block.param2);
    case VORN_REQUEST_PEER_COUNT:
    case VORN_REQUEST_PROTECTED_COUNT:
        return peer_count(status, block.param1, block.request == VORN_REQUEST_PROTECTED_COUNT);
    case VORN_REQUEST_PROTECTING:
        return protecting(status) ? 1 : 0;
    default:
        return read_alg_info(block.param1);
    }
}

} // namespace

DRIVER_EXPORT int vorn_driver_open(void) {
    return 1;
}

DRIVER_EXPORT void vorn_driver_close(void) {}

DRIVER_EXPORT int vorn_driver_control(uint32_t code, const void* in, uint32_t in_size, void* out,
                                      uint32_t out_size, uint32_t* returned) {
    return vorn::driver::take_request(code, in, in_size, out, out_size, returned, answer);
}
