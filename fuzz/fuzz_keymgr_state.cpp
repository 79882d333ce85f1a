// The reader of the key manager's earlier state file: a damaged or hostile file is
// refused with a line number, never read beyond its end; every sealed entry is
// checked against a data key (a hostile seal is refused, never opened).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <sodium.h>

#include "../peers/keymgrd/key_crypto.h"
#include "../peers/keymgrd/legacy_state.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = sodium_init() >= 0;
    FUZZ_CHECK(ready);
    vorn::keymgr::LegacyState store;
    std::string error;
    if (!store.parse(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0 || error == "no password record");
        return 0;
    }
    // A fixed data key: the fuzzer cannot forge a seal under it.
    static vorn::keymgr::SecretBuffer* const dataKey = [] {
        auto* key = new vorn::keymgr::SecretBuffer(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
        std::memset(key->data(), 0x5a, key->size());
        return key;
    }();
    for (const vorn::keymgr::Entry& entry : store.entries) {
        vorn::keymgr::SecretBuffer secret(32);
        FUZZ_CHECK(!vorn::keymgr::open_entry(*dataKey, entry, &secret));
    }
    return 0;
}
