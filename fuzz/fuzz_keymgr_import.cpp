// Reading a key or certificate file, as entryAdd does with what a client sends: whatever
// the bytes, a clear refusal or an entry whose every part holds together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

#include "../peers/keymgrd/entry_import.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = sodium_init() >= 0;
    FUZZ_CHECK(ready);
    vorn::keymgr::Imported imported;
    std::string error;
    if (!vorn::keymgr::import_entry(std::string_view(reinterpret_cast<const char*>(data), size),
                                    imported, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(imported.data.empty() && imported.secret == nullptr);
        return 0;
    }
    FUZZ_CHECK(!imported.data.empty());
    FUZZ_CHECK(imported.address.empty() || imported.address.size() == 4);
    for (const auto& attribute : imported.attributes) {
        FUZZ_CHECK(attribute.value.find('\0') == std::string::npos);
    }
    if (imported.kind == KMI_KIND_CERTIFICATE) {
        FUZZ_CHECK(!vorn::keymgr::certificate_pem(imported.data).empty());
    } else {
        FUZZ_CHECK(imported.data.size() == vorn::keymgr::kX25519Bytes);
        FUZZ_CHECK((imported.kind == KMI_KIND_KEY) == (imported.secret != nullptr));
        FUZZ_CHECK(vorn::keymgr::public_value_node(imported.data).size() == 16);
        FUZZ_CHECK(!vorn::keymgr::public_value_pem(imported.data).empty());
    }
    return 0;
}
