#include "window_actions.h"

#include <cstring>
#include <string.h>

#include "../commands.h"
#include "qmdxsc32.h"

namespace vornconfig {

namespace {

template <typename Function> Function entry(const Library& library, const char* name) {
    return reinterpret_cast<Function>(library.entry(name));
}

Told missing(const char* name) {
    return {Told::error, std::string("QMDXSC32 has no ") + name + "."};
}

// After a dialog failed: the stopped service is the likely cause, and the dialog's own
// message cannot tell it from a wrong password.
Told failed(const char* what) {
    if (!probe_key_manager().reachable) {
        return {Told::error, key_manager_error(KMI_ERR_UNREACHABLE)};
    }
    return {Told::error, what};
}

} // namespace

std::string key_manager_error(kmi_err error) {
    switch (error) {
    case KMI_OK:
        return "";
    case KMI_ERR_UNREACHABLE:
        return "The key manager does not answer at " + key_manager_socket() +
               " (is keymgrd running?).";
    case KMI_ERR_LOCKED:
        return "The key manager is locked: log in first.";
    case KMI_ERR_REFUSED:
        return "The key manager refused the request.";
    case KMI_ERR_NOT_FOUND:
        return "The key manager no longer holds that entry.";
    case KMI_ERR_STORAGE:
        return "The key manager could not keep the change.";
    case KMI_ERR_BUSY:
        return "The key manager is busy; try again.";
    case KMI_ERR_EXISTS:
        return "An entry of that name is already stored.";
    case KMI_ERR_INVALID:
        return "The key manager does not take that data.";
    case KMI_ERR_DAMAGED:
        return "A stored entry failed its integrity check.";
    case KMI_ERR_PROTOCOL:
        break;
    }
    return "The key manager's answer could not be read (error " +
           std::to_string(static_cast<int>(error)) + ").";
}

namespace window_action {

Told log_in(const Library& library) {
    auto function = entry<Login32Function>(library, "Login32");
    if (!function) {
        return missing("Login32");
    }
    // 1 both after a login and after Cancel: the key manager's state tells them apart.
    if (function(0) == -1) {
        return failed("The login dialog could not be shown.");
    }
    const KeyManagerState state = probe_key_manager();
    if (state.reachable && state.keys == KMK_STATE_UNLOCKED) {
        return {Told::info, "Logged in."};
    }
    return {};
}

Told set_password(const Library& library, bool change) {
    auto function = entry<ChgPasswd32Function>(library, "ChgPasswd32");
    if (!function) {
        return missing("ChgPasswd32");
    }
    char newPassword[64] = {};
    char oldPassword[64] = {};
    const int result = function(newPassword, change ? oldPassword : nullptr, 0);
    explicit_bzero(newPassword, sizeof newPassword);
    explicit_bzero(oldPassword, sizeof oldPassword);
    if (result == 0) {
        return {Told::info, change ? "The password is changed." : "The password is set."};
    }
    if (result == 1) {
        return {};
    }
    return failed("The password was not set.");
}

Told show_entry(const Library& library, const kmi_certificate& stored) {
    auto function = entry<ShowKeyAttr32Function>(library, "ShowKeyAttr32");
    if (!function) {
        return missing("ShowKeyAttr32");
    }
    vorn_name_t name = stored.name;
    const std::string block = attribute_block(stored.attributes);
    if (function(stored.kind == KMI_KIND_KEY ? 0 : 1, &name, block.data(), 0) == -1) {
        return failed("The entry's attributes could not be shown.");
    }
    return {};
}

} // namespace window_action

} // namespace vornconfig
