// The workflows a person runs with keys and certificates. Each runs its dialog (an export of
// QMDXSC32) and then finishes the work with the key manager, and gives back what happened
// instead of printing it, so that the terminal commands, the menu and the desktop window
// all tell the same story. None of them prints or exits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entry_name.h"
#include "library.h"
#include "tolvak32.h"

namespace vornconfig {

enum class Status {
    done = 0,      // the work was done (or the dialog confirmed, for the dialogs alone)
    cancelled = 1, // the person cancelled; nothing changed
    failed = 2,    // nothing (or not everything) was done; lines say what and why
};

// What work that was refused lacked, where a person can give it then and there: the menu
// asks for it, a command says which command or option gives it.
enum class Need {
    nothing,
    log_in,    // the key manager is locked
    password,  // the key manager has no password yet
    address,   // the entry names no address and the key manager needs one
    replace,   // an entry of that name is stored already
    overwrite, // the file to write is there already
};

struct WorkflowResult {
    Status status = Status::failed;
    int dialogResult = -1; // what the export returned (0, 1, -1); -1 when none ran
    // What to tell the person, in order: warnings and why something failed.
    std::vector<std::string> lines;
    // The results as name=value pairs (name=8:..., description=...), in order.
    std::vector<std::pair<std::string, std::string>> values;
    // What happened, in one sentence for a person ("The password is set.", "Cancelled: not
    // logged in."), for work done or cancelled; empty where a failure's lines say it.
    std::string summary;
    Need need = Need::nothing; // of a failure
};

// Log in with the login dialog; refused without a dialog while no password is set (the
// dialog would call any password wrong).
WorkflowResult log_in(const Library& library);

// Set the first password (change=false) or change it. The dialog confirms even when the key
// manager is gone; this then asks the key manager whether the new password opens it and
// fails, saying nothing changed, when it does not. The passwords appear among the values
// (new_password, old_password) only with reveal.
WorkflowResult set_password(const Library& library, bool change, bool reveal);

// Create a private key: the dialog gathers a description and random data, the key manager
// makes the key. Values: name (the new key's name), description; pool only with revealPool.
WorkflowResult create_key(const Library& library, bool revealPool);

struct AddRequest {
    int kind = 1; // 0: a private key file; anything else: a certificate (or public value)
    // The node identifier when the file names none (name space 1: an address).
    std::optional<vorn_nodeid_t> node;
    bool replace = false; // replace an entry of the same name
    // Asked when the key manager refuses for want of what the request can give (need: an
    // address, leave to replace): true, with it given in the request, to try again.
    std::function<bool(Need need, AddRequest& request)> ask;
};

// Add a file: the dialog chooses it, its name space and description; the file is read
// through the platform and handed to the key manager. Values: name, kind, description,
// path. Lines name the file on failure and carry the key manager's warnings.
WorkflowResult add_file(const Library& library, const AddRequest& request);
// The same for a file that was chosen already (dropped on the main window): path as the
// platform opens it, the name space and description as the name-space dialog gives them.
WorkflowResult add_dropped_file(const std::string& path, unsigned char nsid,
                                const std::string& description, const AddRequest& request);

// Show an entry's attributes in the certificate dialog (kind 0 for a key, 1 for a
// certificate). A changed description is saved by the dialog itself; this checks
// afterwards that it was kept, and fails saying so when it was not.
WorkflowResult show_entry(const Library& library, const kmi_certificate& entry);
// The same for an entry named on the command line: the stored one, or an empty one; a
// negative kind is taken from the stored entry (0 for a key, else 1).
WorkflowResult show_named(const Library& library, const vorn_name_t& name, int kind);
// As show_named with the attributes given (none are looked up); the dialog saves what
// changes.
WorkflowResult show_given(const Library& library, const vorn_name_t& name, int kind,
                          const std::vector<std::pair<std::string, std::string>>& attributes);

// The PEM of a stored certificate or of a stored key's public value, in pem.
WorkflowResult export_entry(const vorn_name_t& name, std::string& pem);
// The summary says that traffic to the entry's address stays blocked, and how to lift that.
WorkflowResult remove_entry(const vorn_name_t& name);
WorkflowResult lock_key_manager();
// The stored entry of that name, without listing the others; found is false (and the
// result done) when none is stored by it.
WorkflowResult look_up_entry(const vorn_name_t& name, kmi_certificate& entry, bool& found);
// A stored certificate's chain of stored issuers from the certificate up; empty (and the
// result done) when no certificate is stored by that name.
WorkflowResult certificate_chain(const vorn_name_t& name, std::vector<kmi_chain_link>& links);
// Every stored entry.
WorkflowResult list_entries(std::vector<kmi_certificate>& entries);
// The stored entries of one kind, handed to each a page at a time as they arrive, in name
// order; the next page is read (on a connection of its own) while each takes this one.
// damage receives what the key manager says of damage to its store as a whole (empty:
// nothing).
WorkflowResult list_kind(kmi_kind kind, const std::function<void(const kmi_certificate&)>& each,
                         std::string& damage);
// Whether the key manager listed the entry as damaged (its DAMAGED attribute).
bool listed_damaged(const kmi_certificate& entry);

// Why the key manager said no, in words; message is its own explanation when it gave one.
// An entry stored already names import's --replace, for the refusals of an import.
std::string key_manager_refusal(kmi_err error, const std::string& message);
// An entry's name and node are read and written by tolvak32 (entry_name_text,
// entry_name_problem, node_text_problem). Whether text is a node of name space nsid, as
// node_text_problem reads it.
bool parse_node_text(const std::string& text, std::uint8_t nsid, vorn_nodeid_t& node);
// An IPv4 address written in full ("192.0.2.7"), as a node of name space 1.
bool parse_ipv4_address(const std::string& text, vorn_nodeid_t& node);
// The stored value of an attribute, or "".
std::string attribute_value(const kmi_certificate& entry, const std::string& name);
// What an entry is, in words ("private key", "certificate", ...): the key manager's own.
using vorn::keymgr::kind_text;

} // namespace vornconfig
