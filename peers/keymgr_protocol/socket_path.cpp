// Where the key manager's socket is. Without a runtime directory it lives under the
// user's own data directory, where no other user can create it first: a shared place such
// as /tmp would let another user serve a socket there before the key manager starts.
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "keymgr_wire.h"

namespace vorn::keymgr {
namespace {

const char* set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string home() {
    if (const char* path = set("HOME")) {
        return path;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

} // namespace

std::string default_socket_path() {
    if (const char* path = set("VORN_KEYMGR_SOCKET")) {
        return path;
    }
    if (const char* runtime = set("XDG_RUNTIME_DIR")) {
        return std::string(runtime) + "/vorn/keymgr.sock";
    }
    if (const char* data = set("XDG_DATA_HOME")) {
        return std::string(data) + "/vorn/run/keymgr.sock";
    }
    return home() + "/.local/share/vorn/run/keymgr.sock";
}

} // namespace vorn::keymgr
