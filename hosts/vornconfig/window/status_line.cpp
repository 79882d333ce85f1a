/*
 * Turns one key manager probe, and what a listing said of damage, into ready sentences for the
 * window's status line.
 */
#include "status_line.h"

namespace vornconfig {

std::string status_text(const KeyManagerState& state, const std::string& socket) {
    if (!state.reachable) {
        return "The key manager is not running: nothing answers at " + socket + ".";
    }
    // keys is read only once the key manager answered; KMK_STATE_UNLOCKED, and any value outside
    // the three cases, falls through to the unlocked sentence.
    switch (state.keys) {
    case KMK_STATE_NO_PASSWORD:
        return "No password is set. Set one to keep private keys and certificates.";
    case KMK_STATE_LOCKED:
        return "Password set; locked. Log in to see the stored keys and certificates.";
    case KMK_STATE_UNLOCKED:
        break;
    }
    return "Password set; unlocked.";
}

std::string damage_status(const std::string& storeDamage, std::size_t damaged) {
    std::string text;
    if (!storeDamage.empty()) {
        text = "Damage reported: " + storeDamage + ".";
    }
    if (damaged > 0) {
        // Store damage "bad index" with 2 entries gives "Damage reported: bad index. 2 entries are
        // damaged (marked DAMAGED)."
        text += (text.empty() ? "" : " ") + std::to_string(damaged) +
                (damaged == 1 ? " entry is" : " entries are") + " damaged (marked DAMAGED).";
    }
    return text;
}

} // namespace vornconfig
