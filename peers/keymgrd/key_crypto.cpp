/*
 * Holds the key manager's secret-key cryptography, all built on libsodium: one random data key
 * seals every stored entry, and that key is itself sealed under a key that Argon2id derives from
 * the password. Each seal is laid out as nonce, ciphertext, tag, and uses XChaCha20-Poly1305 with
 * associated data, so any change to the bound bytes makes the open fail. A login unwraps the data
 * key with unwrap_data_key, which must succeed before seal_entry or open_entry can be used. X25519
 * secrets come from a keyed hash that mixes a caller's pool with system randomness.
 */
#include "key_crypto.h"

#include <cstdint>

#include <sodium.h>
#include <sys/random.h>

namespace vorn::keymgr {

namespace {

// libsodium fixes these at 32, 24 and 16 bytes, so a wrapped data key is 24 + 32 + 16 = 72 bytes.
constexpr std::size_t kDataKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The largest secret an entry seals: an X25519 key's 32 bytes, with room to spare.
constexpr std::size_t kMaxSecretBytes = 64;
// Both contexts go in as associated data, and sizeof counts the terminating null, so that byte is
// bound as well; a data-key seal cannot be opened as an entry seal, nor the other way round.
const char kWrapContext[] = "vorn-keymgr data key";
const char kEntryContext[] = "vorn-keymgr entry";

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// What a seal is bound to: the entry's name, kind and data, each with its length.
std::string entry_context(const Entry& entry) {
    // For node "ab" with 300 bytes of data, the context is the 18 context bytes, the nsid byte, 2,
    // 'a', 'b', the kind byte, then 0x2C 0x01 0x00 0x00 and the data.
    std::string context(kEntryContext, sizeof kEntryContext);
    context += static_cast<char>(entry.nsid);
    context += static_cast<char>(entry.node.size());
    context += entry.node;
    context += static_cast<char>(entry.kind);
    // The length goes in little-endian, four bytes, whatever the host's byte order, so a seal made
    // on one host opens on another.
    std::uint32_t size = static_cast<std::uint32_t>(entry.data.size());
    for (int i = 0; i < 4; ++i) {
        context += static_cast<char>(size >> (8 * i));
    }
    context += entry.data;
    return context;
}

// A salt of any other length fails before Argon2id runs, so a damaged wrapped key costs no
// hashing.
bool derive_wrapping_key(std::string_view password, std::string_view salt, SecretBuffer& key) {
    return salt.size() == crypto_pwhash_SALTBYTES &&
           crypto_pwhash(key.data(), key.size(), password.data(), password.size(), bytes(salt),
                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

} // namespace

bool new_data_key(SecretBuffer& dataKey) {
    if (!dataKey.ok() || dataKey.size() != kDataKeyBytes) {
        return false;
    }
    crypto_aead_xchacha20poly1305_ietf_keygen(dataKey.data());
    return true;
}

bool wrap_data_key(const SecretBuffer& dataKey, std::string_view password, WrappedKey& wrapped) {
    // Each wrap draws a new salt and nonce, so wrapping the same key under the same password twice
    // gives different bytes.
    std::string salt(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(salt.data(), salt.size());
    SecretBuffer key(kDataKeyBytes);
    if (!key.ok() || !dataKey.ok() || !derive_wrapping_key(password, salt, key)) {
        return false;
    }
    std::string sealed(kNonceBytes + dataKey.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, kNonceBytes);
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceBytes, nullptr, dataKey.data(),
                                               dataKey.size(),
                                               reinterpret_cast<const unsigned char*>(kWrapContext),
                                               sizeof kWrapContext, nullptr, out, key.data());
    wrapped = WrappedKey{std::move(salt), std::move(sealed)};
    return true;
}

bool unwrap_data_key(const WrappedKey& wrapped, std::string_view password, SecretBuffer& dataKey) {
    // The length is checked before the costly derivation; the salt stored at wrap time is reused
    // so the same wrapping key comes out.
    if (!dataKey.ok() || wrapped.sealed.size() != kNonceBytes + dataKey.size() + kTagBytes) {
        return false;
    }
    SecretBuffer key(kDataKeyBytes);
    if (!key.ok() || !derive_wrapping_key(password, wrapped.salt, key)) {
        return false;
    }
    const unsigned char* in = bytes(wrapped.sealed);
    // A wrong password yields a different wrapping key, so the tag check fails exactly as it does
    // for altered bytes; both return false.
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               dataKey.data(), nullptr, nullptr, in + kNonceBytes,
               wrapped.sealed.size() - kNonceBytes,
               reinterpret_cast<const unsigned char*>(kWrapContext), sizeof kWrapContext, in,
               key.data()) == 0;
}

bool seal_entry(const SecretBuffer& dataKey, Entry& entry, const unsigned char* secret,
                std::size_t secretSize) {
    if (!dataKey.ok()) {
        return false;
    }
    std::string context = entry_context(entry);
    // A certificate or public value seals no secret, giving a 40-byte seal that only authenticates
    // the context; an X25519 secret gives 72.
    std::string seal(kNonceBytes + secretSize + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(seal.data());
    randombytes_buf(out, kNonceBytes);
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceBytes, nullptr, secret, secretSize,
                                               bytes(context), context.size(), nullptr, out,
                                               dataKey.data());
    entry.seal = std::move(seal);
    return true;
}

bool open_entry(const SecretBuffer& dataKey, const Entry& entry, SecretBuffer* secret) {
    // Anything shorter than a nonce and a tag cannot hold a seal at all.
    if (!dataKey.ok() || !entry.unreadable.empty() || entry.seal.size() < kNonceBytes + kTagBytes) {
        return false;
    }
    std::size_t secretSize = entry.seal.size() - kNonceBytes - kTagBytes;
    // Only checking: the secret goes to the stack and is wiped, no guarded allocation.
    unsigned char scratch[kMaxSecretBytes];
    unsigned char* out = secret != nullptr ? secret->data() : scratch;
    std::size_t room = secret != nullptr ? secret->size() : sizeof scratch;
    // A given buffer must match the sealed size exactly; for a check only, any secret up to 64
    // bytes fits the scratch.
    if (out == nullptr || (secret != nullptr ? secretSize != room : secretSize > room)) {
        return false;
    }
    std::string context = entry_context(entry);
    const unsigned char* in = bytes(entry.seal);
    bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
                      out, nullptr, nullptr, in + kNonceBytes, entry.seal.size() - kNonceBytes,
                      bytes(context), context.size(), in, dataKey.data()) == 0;
    // The scratch is wiped on every path past the size checks, whether or not decryption wrote to
    // it.
    sodium_memzero(scratch, sizeof scratch);
    return opened;
}

bool create_x25519(std::string_view pool, SecretBuffer& secret, std::string& publicValue) {
    if (!secret.ok() || secret.size() != kX25519Bytes) {
        return false;
    }
    // The pool is raw and may be poor: it only ever adds to the system's randomness, which
    // both keys the hash and is hashed with it.
    SecretBuffer key(crypto_generichash_KEYBYTES);
    SecretBuffer fresh(kX25519Bytes);
    if (!key.ok() || !fresh.ok() ||
        ::getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size())) {
        return false;
    }
    randombytes_buf(fresh.data(), fresh.size());
    crypto_generichash_state state;
    // The system's bytes key the hash, so the output stays unpredictable even when the pool is
    // empty or guessable; its length is the secret's 32 bytes.
    crypto_generichash_init(&state, key.data(), key.size(), secret.size());
    crypto_generichash_update(&state, bytes(pool), pool.size());
    crypto_generichash_update(&state, fresh.data(), fresh.size());
    crypto_generichash_final(&state, secret.data(), secret.size());
    sodium_memzero(&state, sizeof state);
    // The secret is already written here, so a caller must treat false as leaving no usable key.
    publicValue = x25519_public(secret);
    return !publicValue.empty();
}

std::string x25519_public(const SecretBuffer& secret) {
    std::string value(kX25519Bytes, '\0');
    if (!secret.ok() || secret.size() != kX25519Bytes ||
        crypto_scalarmult_base(reinterpret_cast<unsigned char*>(value.data()), secret.data()) !=
            0) {
        // An empty string marks failure, which create_x25519 turns into false.
        return {};
    }
    return value;
}

} // namespace vorn::keymgr
