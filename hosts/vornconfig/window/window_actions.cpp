/*
 * Turns workflow and import results into Told values for the window's info bar, choosing the tone
 * from how the work ended, and picks values and addresses out of results and packet status.
 * Code-page lines pass through sentences, which converts each to UTF-8 and gives it a capital and
 * a full stop.
 */
#include "window_actions.h"

#include "window_text.h"

namespace vornconfig {

namespace {

// Lines are written as the terminal shows them: each a sentence once it has its capital.
// The workflows' lines are code-page text.
std::string sentences(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        std::string sentence = code_page_display(line);
        // Only an ASCII lowercase first byte is raised: "key missing" becomes "Key missing.", and
        // a line already ending in '.' gets no second one.
        if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
            sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        }
        if (!sentence.empty() && sentence.back() != '.') {
            sentence += '.';
        }
        text += (text.empty() ? "" : "\n") + sentence;
    }
    return text;
}

} // namespace

Told told(const WorkflowResult& result, const std::string& done) {
    switch (result.status) {
    case Status::done:
        if (result.lines.empty()) {
            // With no lines, a done result is info, or nothing when done is empty too, so the bar
            // stays quiet; lines after a done result are told as a warning under done.
            return {done.empty() ? Told::nothing : Told::info, done};
        }
        return {Told::warning, done + (done.empty() ? "" : "\n") + sentences(result.lines)};
    case Status::cancelled:
        return {};
    case Status::failed:
        break;
    }
    return {Told::error,
            result.lines.empty() ? std::string("The action failed.") : sentences(result.lines)};
}

Told import_progress_told(std::size_t done, std::size_t total) {
    if (total == 0) {
        return {Told::info, "Adding the dropped files\u2026"};
    }
    return {Told::info,
            "Adding the dropped files\u2026 " + std::to_string(done) + " of " +
                std::to_string(total),
            {}};
}

Told import_told(const ImportOutcome& outcome, std::size_t tried) {
    // stored is taken to be at most tried: with 3 tried and 1 stored, refused is 2, the tone is
    // warning, and the text reads "Added 1 of 3 files and certificates; 2 refused (see Details)."
    const std::size_t refused = tried - outcome.stored;
    Told told{refused == 0          ? Told::info
              : outcome.stored == 0 ? Told::error
                                    : Told::warning,
              "Added " + std::to_string(outcome.stored) + " of " + std::to_string(tried) +
                  (tried == 1 ? " file or certificate" : " files and certificates"),
              outcome.refusals};
    told.text += refused == 0 ? "." : "; " + std::to_string(refused) + " refused (see Details).";
    if (outcome.stopped) {
        told.details.emplace_back("The import stopped there; what was not tried was not stored.");
    }
    return told;
}

std::string result_value(const WorkflowResult& result, const std::string& name) {
    // The first value of that name is returned.
    for (const auto& [valueName, value] : result.values) {
        if (valueName == name) {
            return value;
        }
    }
    return "";
}

const char kUnblockWarning[] =
    "Its traffic then goes in clear, unprotected, until a new entry names the address or "
    "vornd protects it again.";

std::string blocked_choice_text(const vorn::packet::PeerStatus& peer) {
    std::string text = peer.address;
    if (!peer.reason.empty()) {
        text += " \u2014 " + peer.reason;
    }
    if (!peer.description.empty()) {
        text += " (\u201c" + code_page_display(peer.description) + "\u201d)";
    }
    return text;
}

std::string status_address_of(const std::string& statusName,
                              const vorn::packet::PacketStatus& status) {
    for (const vorn::packet::PeerStatus& peer : status.peers) {
        // An empty statusName matches no peer, not even one whose name is empty.
        if (!statusName.empty() && peer.name == statusName) {
            return peer.address;
        }
    }
    return "";
}

} // namespace vornconfig
