// The key manager's cryptography: the data key that seals every stored entry, wrapped
// under a key derived from the password; entries sealed to their name; X25519 keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "key_store.h"
#include "secure/secret_bytes.h"

namespace vorn::keymgr {

constexpr std::size_t kX25519Bytes = 32;

// Key material in memory for secrets: locked, never dumped, wiped when it goes.
using SecretBuffer = vorn::secure::SecretBytes;

// A fresh random data key.
bool new_data_key(SecretBuffer& dataKey);
// Wraps the data key under Argon2id(password, a fresh salt) with XChaCha20-Poly1305.
bool wrap_data_key(const SecretBuffer& dataKey, std::string_view password, WrappedKey& wrapped);
// False for a wrong password or a wrapped key changed on disk.
bool unwrap_data_key(const WrappedKey& wrapped, std::string_view password, SecretBuffer& dataKey);

// Seals the secret (none for a certificate or public value) to the entry's name, kind and
// data, into entry.seal.
bool seal_entry(const SecretBuffer& dataKey, Entry& entry, const unsigned char* secret,
                std::size_t secretSize);
// Checks the seal and, when secret is given, opens it into secret (of the sealed size).
// False when the entry was changed on disk.
bool open_entry(const SecretBuffer& dataKey, const Entry& entry, SecretBuffer* secret);

// A new X25519 key pair: the pool mixed with the system's generator through a keyed
// hash is the secret; publicValue receives its public value.
bool create_x25519(std::string_view pool, SecretBuffer& secret, std::string& publicValue);
// The public value of an X25519 secret.
std::string x25519_public(const SecretBuffer& secret);

} // namespace vorn::keymgr
