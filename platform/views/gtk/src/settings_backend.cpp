/*
 * Sets GSETTINGS_BACKEND to memory when that variable is unset or empty and no session bus is
 * found, either through DBUS_SESSION_BUS_ADDRESS or as a bus entry under XDG_RUNTIME_DIR.
 */
#include "views/gtk_settings_backend.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vorn::views::gtk {

namespace {

bool session_bus_present() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

} // namespace

void choose_settings_backend() {
    const char* chosen = std::getenv("GSETTINGS_BACKEND");
    if ((!chosen || !*chosen) && !session_bus_present()) {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
}

} // namespace vorn::views::gtk
