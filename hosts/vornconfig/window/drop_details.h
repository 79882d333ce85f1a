// What a file dropped on the main window is added as: asked in a small dialog of the
// window's own, with the choices of QMDXSC32's name-space dialog (the file itself needs no
// chooser: it was dropped).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "keymgr_codes.h"

namespace vornconfig {

struct DropDetails {
    bool privateKey = false; // a private key file, else a certificate (or public value)
    std::uint8_t nsid = KMI_NSID_ADDRESS;
    std::string description; // UTF-8, at most kDropDescriptionLength characters
    std::string address;     // the IPv4 address as typed; may be empty for a certificate
};

// As long as the name-space dialog lets a description be.
inline constexpr int kDropDescriptionLength = 32;

// Asks over owner; nothing when cancelled.
std::optional<DropDetails> ask_drop_details(GtkWindow* owner, const std::string& fileName);

} // namespace vornconfig
