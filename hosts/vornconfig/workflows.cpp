#include "workflows.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <future>
#include <new>
#include <optional>

#include <arpa/inet.h>

#include "address_unblock.h"
#include "encoding.h"
#include "key_file.h"
#include "key_manager_probe.h"
#include "key_manager_session.h"
#include "qmdxsc32.h"
#include "secure/secret_bytes.h"
#include "user/view.h"
#include "vorn/tables.h"

namespace vornconfig {

namespace {

// Buffers start filled with this byte, so a buffer the export wrote can be told apart.
constexpr char kUntouched = '\xff';

bool written(const char* buffer) {
    return buffer[0] != kUntouched;
}

// Room for what a dialog hands back (passwords among it) in memory for secrets, filled
// with the untouched mark so that what the dialog wrote can be told.
vorn::secure::SecretBytes dialog_room(std::size_t size) {
    vorn::secure::SecretBytes room(size);
    if (!room.ok()) {
        throw std::bad_alloc();
    }
    std::memset(room.data(), kUntouched, size);
    return room;
}

// Refused while locked: a key manager without a password is locked too, and says so. The
// words name no command: the menu and the window offer their own way (see Need).
std::string locked_text(Need& need) {
    if (probe_key_manager().keys == KMK_STATE_NO_PASSWORD) {
        need = Need::password;
        return "the key manager has no password yet; set one first";
    }
    need = Need::log_in;
    return "the key manager is locked; log in first";
}

// Why the key manager said no, in words; message is its own explanation when it gave one.
// need receives what a person could give to have it done.
std::string refusal(kmi_err error, const std::string& message, Need& need) {
    need = Need::nothing;
    switch (error) {
    case KMI_OK:
        return "";
    case KMI_ERR_UNREACHABLE:
        return unreachable_text();
    case KMI_ERR_LOCKED:
        return locked_text(need);
    case KMI_ERR_REFUSED:
        return message.empty() ? "the key manager refused" : message;
    case KMI_ERR_PROTOCOL:
        return "the key manager's reply was malformed";
    case KMI_ERR_NOT_FOUND:
        return "no such entry is stored";
    case KMI_ERR_STORAGE:
        return "the key manager could not keep the change";
    case KMI_ERR_UNREADABLE:
        return "the key manager could not read its store (its log says why)";
    case KMI_ERR_BUSY:
        return "the key manager is busy; try again";
    case KMI_ERR_EXISTS:
        need = Need::replace;
        return message.empty() ? std::string("an entry of that name is stored already") : message;
    case KMI_ERR_INVALID:
        return message.empty() ? "the key manager does not take this data" : message;
    case KMI_ERR_DAMAGED:
        return "a stored entry failed its integrity check";
    case KMI_ERR_ENGINE:
        return "the packet engine did not take the key";
    case KMI_ERR_DISK_FULL:
        return "the disk holding the key manager's state is full, so nothing was kept (its log "
               "names the directory); free some space and try again";
    }
    return "the key manager failed (error " + std::to_string(static_cast<int>(error)) + ")";
}

std::string refusal(kmi_err error, const std::string& message = "") {
    Need need = Need::nothing;
    return refusal(error, message, need);
}

WorkflowResult failure(std::string line, Need need = Need::nothing) {
    WorkflowResult result;
    result.lines.push_back(std::move(line));
    result.need = need;
    return result;
}

WorkflowResult from_error(kmi_err error, const std::string& what) {
    if (error == KMI_OK) {
        WorkflowResult done;
        done.status = Status::done;
        return done;
    }
    Need need = Need::nothing;
    std::string why = refusal(error, "", need);
    return failure(why + (what.empty() ? "" : "; " + what), need);
}

// The status a dialog's result gives before any key manager work.
Status dialog_status(int result) {
    return result == 0 ? Status::done : result == 1 ? Status::cancelled : Status::failed;
}

WorkflowResult missing(const char* exportName) {
    return failure(std::string("QMDXSC32 has no ") + exportName);
}

template <typename Function> Function entry(const Library& library, const char* name) {
    return reinterpret_cast<Function>(library.entry(name));
}

// True when no view can show a dialog here (VORN_UI=none, or a terminal asked for without
// one): the platform has said why on standard error, and some dialogs would end as if
// confirmed or cancelled.
bool no_view() {
    return vorn::user::current_view() == nullptr;
}

WorkflowResult no_dialog() {
    return WorkflowResult{};
}

// Before a dialog whose work needs an unlocked key manager: why it cannot be done (what
// saying what was not), or nothing.
std::optional<WorkflowResult> cannot_store(const char* what) {
    const KeyManagerState state = probe_key_manager();
    if (!state.reachable) {
        return failure(unreachable_text() + "; " + what);
    }
    if (state.keys != KMK_STATE_UNLOCKED) {
        Need need = Need::nothing;
        std::string why = locked_text(need);
        return failure(why + "; " + what, need);
    }
    return std::nullopt;
}

// A dialog whose work needs an unlocked key manager, when it can run: its export, or else
// the result to give back instead (no such export, a key manager that cannot keep what it
// gives, notDone saying what was not done; or no view to show it on).
template <typename Function> struct StoringDialog {
    Function run = nullptr;
    std::optional<WorkflowResult> instead;
};

template <typename Function>
StoringDialog<Function> storing_dialog(const Library& library, const char* name,
                                       const char* notDone) {
    StoringDialog<Function> dialog;
    dialog.run = entry<Function>(library, name);
    if (!dialog.run) {
        dialog.instead = missing(name);
    } else if (std::optional<WorkflowResult> refused = cannot_store(notDone)) {
        dialog.instead = std::move(refused);
    } else if (no_view()) {
        dialog.instead = no_dialog();
    }
    return dialog;
}

// Before a password dialog: why the key manager cannot take what it asks for, or "". A
// first password needs none set, a change one.
std::string cannot_take_password(kmk_state wanted, const char* what) {
    const KeyManagerState state = probe_key_manager();
    if (!state.reachable) {
        return unreachable_text() + "; " + what;
    }
    const bool passwordSet = state.keys != KMK_STATE_NO_PASSWORD;
    if (wanted == KMK_STATE_NO_PASSWORD && passwordSet) {
        return std::string("a password is set already; change it with vornconfig passwd "
                           "--change; ") +
               what;
    }
    if (wanted != KMK_STATE_NO_PASSWORD && !passwordSet) {
        return "the key manager has no password yet, so there is none to change; " +
               std::string(what);
    }
    return "";
}

} // namespace

std::string key_manager_refusal(kmi_err error, const std::string& message) {
    Need need = Need::nothing;
    std::string why = refusal(error, message, need);
    return need == Need::replace ? why + " (--replace replaces it)" : why;
}

WorkflowResult log_in(const Library& library) {
    auto function = entry<Login32Function>(library, "Login32");
    if (!function) {
        return missing("Login32");
    }
    // The dialog would take a stopped key manager, or one without a password, for a wrong
    // password.
    const KeyManagerState state = probe_key_manager();
    if (!state.reachable) {
        return failure(unreachable_text() + "; not logged in");
    }
    if (state.keys == KMK_STATE_NO_PASSWORD) {
        return failure("the key manager has no password yet, so there is nothing to log in to; "
                       "not logged in",
                       Need::password);
    }
    if (no_view()) {
        return no_dialog();
    }
    WorkflowResult result;
    result.dialogResult = function(0);
    result.status = dialog_status(result.dialogResult);
    // The dialog cannot tell a stopped key manager from a wrong password; a person gives up.
    if (result.status != Status::done && !probe_key_manager().reachable) {
        result.status = Status::failed;
        result.lines.push_back(unreachable_text() + "; not logged in");
    }
    result.summary = result.status == Status::done        ? "Logged in to the key manager."
                     : result.status == Status::cancelled ? "Cancelled: not logged in."
                                                          : "";
    return result;
}

WorkflowResult set_password(const Library& library, bool change, bool reveal) {
    auto function = entry<ChgPasswd32Function>(library, "ChgPasswd32");
    if (!function) {
        return missing("ChgPasswd32");
    }
    const char* nothing = change ? "the password was not changed" : "no password was set";
    // Both passwords typed for a key manager that cannot take them would be typed for nothing.
    if (std::string why =
            cannot_take_password(change ? KMK_STATE_LOCKED : KMK_STATE_NO_PASSWORD, nothing);
        !why.empty()) {
        return failure(why);
    }
    if (no_view()) {
        return no_dialog();
    }
    vorn::secure::SecretBytes newPassword = dialog_room(64);
    vorn::secure::SecretBytes oldPassword = dialog_room(64);
    WorkflowResult result;
    result.dialogResult = function(newPassword.chars(), change ? oldPassword.chars() : nullptr, 0);
    result.status = dialog_status(result.dialogResult);
    if (result.status != Status::done) {
        if (!probe_key_manager().reachable) {
            result.status = Status::failed;
            result.lines.push_back(unreachable_text() + "; " + nothing);
        } else if (result.status == Status::cancelled) {
            result.summary = std::string("Cancelled: ") + nothing + ".";
        }
        return result;
    }
    // The dialog confirms even when the key manager refused or was gone: the new password
    // opening the key manager is the proof, and leaves it unlocked as an agent would be.
    const kmi_err login = written(newPassword.chars())
                              ? KeyManagerSession()->login(0, newPassword.chars())
                              : KMI_ERR_PROTOCOL;
    if (login != KMI_OK) {
        result.status = Status::failed;
        result.lines.push_back(
            (login == KMI_ERR_UNREACHABLE || login == KMI_ERR_BUSY
                 ? refusal(login)
                 : std::string("the key manager does not take the new password")) +
            "; " + nothing);
        return result;
    }
    if (reveal) {
        result.values.emplace_back("new_password", newPassword.chars());
        if (change && written(oldPassword.chars())) {
            result.values.emplace_back("old_password", oldPassword.chars());
        }
    }
    result.summary = change ? "The password is changed; the key manager is unlocked."
                            : "The password is set; the key manager is unlocked.";
    return result;
}

WorkflowResult create_key(const Library& library, bool revealPool) {
    // Gathering random data by hand for a key that cannot be stored would waste it.
    const auto dialog =
        storing_dialog<GenLocalKey32Function>(library, "GenLocalKey32", "no key was created");
    if (dialog.instead) {
        return *dialog.instead;
    }
    vorn::secure::SecretBytes description = dialog_room(128);
    vorn::secure::SecretBytes pool = dialog_room(1025);
    WorkflowResult result;
    result.dialogResult = dialog.run(description.chars(), pool.chars(), 0);
    result.status = dialog_status(result.dialogResult);
    if (result.status != Status::done) {
        return result;
    }
    const std::string text = written(description.chars()) ? description.chars() : "";
    vorn_name_t name{};
    const kmi_err created = KeyManagerSession()->keyCreate(pool.chars(), 1024, text.c_str(), name);
    if (created != KMI_OK) {
        result.status = Status::failed;
        result.lines.push_back(refusal(created) + "; no key was created");
        return result;
    }
    result.values.emplace_back("name", entry_name_text(name));
    result.values.emplace_back("description", text);
    result.summary = "Created the private key " + entry_name_text(name) + ".";
    if (revealPool) {
        pool.chars()[1024] = '\0'; // the pool has no terminator of its own
        result.values.emplace_back("pool", pool.chars());
    }
    return result;
}

namespace {

// Why the chooser's answer names no file that can be added: the file it left named, with
// the reason it cannot be read, or why it named none.
std::string unusable_choice(const char* path) {
    if (!written(path) || path[0] == '\0') {
        return "the chosen file's path is longer than the 127 characters a key file's path "
               "may take (nothing was added)";
    }
    KeyFile contents;
    std::string why = contents.read(path);
    return std::string(path) + ": " + (why.empty() ? "cannot be named by a short path" : why) +
           " (nothing was added)";
}

// The addition handed to the key manager; where it refuses for want of what the request can
// give (an address, leave to replace) and the request's ask gives it, handed again. KMI_OK,
// or the refusal with why and what was needed.
kmi_err hand_over(kmi_addition& addition, AddRequest& request, kmi_added& added, std::string& why,
                  Need& need) {
    for (;;) {
        addition.nodeGiven = request.node.has_value();
        addition.node = request.node.value_or(vorn_nodeid_t{});
        addition.replace = request.replace;
        added = kmi_added{};
        const kmi_err stored = KeyManagerSession()->entryAdd(addition, added);
        if (stored == KMI_OK) {
            return stored;
        }
        why = refusal(stored, added.message, need);
        // The key manager asks for an address the file does not name.
        if (stored == KMI_ERR_INVALID && !request.node &&
            added.message.find("give the address") != std::string::npos) {
            need = Need::address;
        }
        if (need == Need::nothing || !request.ask || !request.ask(need, request)) {
            return stored;
        }
    }
}

// The chosen file read and handed to the key manager, as the name-space dialog described
// it; result holds what the dialog gave back.
WorkflowResult store_file(WorkflowResult result, const std::string& file, unsigned char nsid,
                          const std::string& description, AddRequest request) {
    result.status = Status::failed;
    // A key file names no address: without one it is named as a created key is, by its
    // public value's digest in name space 8.
    const bool byDigest = request.kind == 0 && nsid == KMI_NSID_ADDRESS && !request.node;
    if (byDigest) {
        nsid = KMI_NSID_DIGEST;
    }
    KeyFile contents;
    if (std::string why = contents.read(file); !why.empty()) {
        result.lines.push_back(file + ": " + why + " (nothing was added)");
        return result;
    }
    kmi_addition addition;
    addition.expected = request.kind == 0 ? KMI_KIND_KEY : KMI_KIND_CERTIFICATE;
    addition.data.assign(contents.bytes().view());
    addition.nsid = nsid;
    addition.description = description;
    kmi_added added;
    std::string why;
    if (hand_over(addition, request, added, why, result.need) != KMI_OK) {
        result.lines.push_back(file + ": " + why + " (nothing was added)");
        return result;
    }
    result.status = Status::done;
    if (byDigest) {
        result.lines.push_back(file + ": no address was given, so the key is named by its " +
                               "public value's MD5 digest in name space 8 (\"MD5/UDH\"), as " +
                               "a created key is");
    }
    // The key manager says each thing worth knowing on a line of its own.
    for (std::size_t at = 0; at < added.message.size();) {
        const std::size_t end = std::min(added.message.find('\n', at), added.message.size());
        result.lines.push_back(file + ": " + added.message.substr(at, end - at));
        at = end + 1;
    }
    result.values.emplace_back("name", entry_name_text(added.name));
    result.values.emplace_back("kind", kind_text(added.kind));
    result.values.emplace_back("description", addition.description);
    result.values.emplace_back("path", file);
    result.summary =
        std::string("Added the ") + kind_text(added.kind) + " " + entry_name_text(added.name) + ".";
    return result;
}

// "saved the description of NAME" when the stored description is no longer the one shown.
std::string saved_description(const vorn_name_t& name,
                              const std::vector<std::pair<std::string, std::string>>& shown,
                              const kmi_certificate& stored) {
    kmi_certificate before;
    before.attributes = shown;
    if (attribute_value(stored, "DESCRIPTION") != attribute_value(before, "DESCRIPTION")) {
        return "Saved the description of " + entry_name_text(name) + ".";
    }
    return "Closed: nothing was changed.";
}

} // namespace

WorkflowResult add_file(const Library& library, const AddRequest& request) {
    const auto dialog =
        storing_dialog<GetKeyPath32Function>(library, "GetKeyPath32", "nothing was added");
    if (dialog.instead) {
        return *dialog.instead;
    }
    char path[128];
    unsigned char nsid = 0xFF;
    char description[64];
    std::memset(path, kUntouched, sizeof path);
    std::memset(description, kUntouched, sizeof description);
    WorkflowResult result;
    result.dialogResult = dialog.run(request.kind, path, &nsid, description, 0);
    result.status = dialog_status(result.dialogResult);
    if (result.status == Status::failed) {
        result.lines.push_back(unusable_choice(path));
    }
    if (result.status != Status::done) {
        return result;
    }
    return store_file(std::move(result), path, nsid, written(description) ? description : "",
                      request);
}

WorkflowResult add_dropped_file(const std::string& path, unsigned char nsid,
                                const std::string& description, const AddRequest& request) {
    if (std::optional<WorkflowResult> refused = cannot_store("nothing was added")) {
        return *refused;
    }
    WorkflowResult result;
    result.status = Status::done;
    return store_file(std::move(result), path, nsid, description, request);
}

WorkflowResult show_given(const Library& library, const vorn_name_t& name, int kind,
                          const std::vector<std::pair<std::string, std::string>>& attributes) {
    // A description edited in the dialog is saved only by an unlocked key manager.
    const auto dialog =
        storing_dialog<ShowKeyAttr32Function>(library, "ShowKeyAttr32", "nothing was shown");
    if (dialog.instead) {
        return *dialog.instead;
    }
    std::string block;
    for (const auto& [attribute, value] : attributes) {
        block += attribute + '\0' + value + '\0';
    }
    block += '\0';
    vorn_name_t record = name;
    WorkflowResult result;
    result.dialogResult = dialog.run(kind, &record, block.data(), 0);
    result.status = dialog_status(result.dialogResult);
    // The dialog saves a changed description itself and ignores the answer: a description
    // it could not save would be lost without a word.
    kmi_certificate after;
    const kmi_err looked = KeyManagerSession()->entryGet(name, after);
    if (result.status == Status::done && looked != KMI_OK && looked != KMI_ERR_NOT_FOUND) {
        result.status = Status::failed;
        result.lines.push_back(refusal(looked) + "; a description changed in the dialog " +
                               "was not saved");
    }
    if (result.status == Status::done) {
        result.summary = looked == KMI_OK ? saved_description(name, attributes, after)
                                          : "Closed: nothing was changed.";
    }
    return result;
}

namespace {

// The stored attributes as the dialog takes them: the key manager's UTF-8 in the code page
// ("?" for what it cannot hold); DESCRIPTION is the host's own code-page text already.
std::vector<std::pair<std::string, std::string>> dialog_attributes(const kmi_certificate& entry) {
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const auto& [name, value] : entry.attributes) {
        attributes.emplace_back(name, name == "DESCRIPTION" ? value : utf8_in_code_page(value));
    }
    return attributes;
}

} // namespace

WorkflowResult show_entry(const Library& library, const kmi_certificate& entry) {
    const int kind = entry.kind == KMI_KIND_KEY ? 0 : 1;
    return show_given(library, entry.name, kind, dialog_attributes(entry));
}

WorkflowResult show_named(const Library& library, const vorn_name_t& name, int kind) {
    // What is stored, so that a description typed in the dialog never replaces one that
    // was not shown.
    kmi_certificate stored;
    bool found = false;
    WorkflowResult looked = look_up_entry(name, stored, found);
    if (looked.status != Status::done) {
        return looked;
    }
    if (!found) {
        return show_given(library, name, kind >= 0 ? kind : 1, {});
    }
    const int shown = kind >= 0 ? kind : stored.kind == KMI_KIND_KEY ? 0 : 1;
    return show_given(library, stored.name, shown, dialog_attributes(stored));
}

WorkflowResult export_entry(const vorn_name_t& name, std::string& pem) {
    return from_error(KeyManagerSession()->entryExport(name, pem), "nothing was exported");
}

WorkflowResult remove_entry(const vorn_name_t& name) {
    WorkflowResult result =
        from_error(KeyManagerSession()->entryRemove(name), "nothing was removed");
    result.summary = "Removed " + entry_name_text(name) + "; " + removal_consequence(name) + ".";
    return result;
}

WorkflowResult lock_key_manager() {
    WorkflowResult result = from_error(KeyManagerSession()->lock(), "");
    result.summary = "The key manager is locked.";
    return result;
}

WorkflowResult look_up_entry(const vorn_name_t& name, kmi_certificate& entry, bool& found) {
    const kmi_err looked = KeyManagerSession()->entryGet(name, entry);
    found = looked == KMI_OK;
    return from_error(looked == KMI_ERR_NOT_FOUND ? KMI_OK : looked, "");
}

WorkflowResult certificate_chain(const vorn_name_t& name, std::vector<kmi_chain_link>& links) {
    const kmi_err chained = KeyManagerSession()->entryChain(name, links);
    return from_error(chained == KMI_ERR_NOT_FOUND ? KMI_OK : chained, "");
}

WorkflowResult list_entries(std::vector<kmi_certificate>& entries) {
    return from_error(KeyManagerSession()->certList(entries), "");
}

WorkflowResult list_kind(kmi_kind kind, const std::function<void(const kmi_certificate&)>& each,
                         std::string& damage) {
    struct Page {
        kmi_err listed = KMI_OK;
        std::vector<kmi_certificate> entries;
    };
    kmi_page_cursor cursor(kind);
    // A page on a connection of its own.
    const auto read_page = [&cursor] {
        Page page;
        page.listed = cursor.next(*KeyManagerSession(), page.entries);
        return page;
    };
    damage.clear();
    // The next page is asked for while this one is printed, so that the key manager's
    // reading and this side's printing overlap.
    for (Page page = read_page();;) {
        damage = cursor.damage();
        if (page.listed != KMI_OK) {
            return from_error(page.listed, "");
        }
        std::future<Page> following;
        if (!cursor.ended()) {
            following = std::async(std::launch::async, read_page);
        }
        std::for_each(page.entries.begin(), page.entries.end(), each);
        if (!following.valid()) {
            return from_error(KMI_OK, "");
        }
        page = following.get();
    }
}

bool listed_damaged(const kmi_certificate& entry) {
    return std::any_of(entry.attributes.begin(), entry.attributes.end(),
                       [](const auto& attribute) { return attribute.first == "DAMAGED"; });
}

bool parse_node_text(const std::string& text, std::uint8_t nsid, vorn_nodeid_t& node) {
    return node_text_problem(text, nsid, node).empty();
}

bool parse_ipv4_address(const std::string& text, vorn_nodeid_t& node) {
    return text.find('.') != std::string::npos && parse_node_text(text, KMI_NSID_ADDRESS, node);
}

std::string attribute_value(const kmi_certificate& entry, const std::string& name) {
    std::string value;
    for (const auto& [storedName, storedValue] : entry.attributes) {
        if (storedName == name) {
            value = storedValue;
        }
    }
    return value;
}

} // namespace vornconfig
