/*
 * Computes the check on a meta row: an unkeyed 16-byte BLAKE2b over the name, a NUL byte and the
 * value, using libsodium's streaming generichash.
 */
#include "meta_checksum.h"

#include <sodium.h>

namespace vorn::keymgr {

// The NUL separator keeps ("ab","c") and ("a","bc") apart; the result is the 16 raw bytes, not
// hex.
std::string meta_checksum(std::string_view name, std::string_view value) {
    unsigned char digest[16];
    crypto_generichash_state state;
    // No key, with an output length of 16.
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(name.data()),
                              name.size());
    const unsigned char separator = 0;
    crypto_generichash_update(&state, &separator, 1);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(value.data()),
                              value.size());
    crypto_generichash_final(&state, digest, sizeof digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

} // namespace vorn::keymgr
