// The key manager's state file loader: a damaged or hostile file is refused with a line
// number, never read beyond its end; what loads can be shown.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "../peers/keymgrd/key_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorn::keymgr::KeyStore store("/nonexistent");
    std::string error;
    if (store.parse(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        static std::FILE* sink = std::fopen("/dev/null", "w");
        if (sink != nullptr) {
            store.show(sink);
        }
    }
    return 0;
}
