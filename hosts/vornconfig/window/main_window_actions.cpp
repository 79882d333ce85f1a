// The main window's actions: each runs a workflow (workflows.h) over the window, which owns
// whatever dialog it opens; what they come to goes to the info bar.
// The platform before GLib: GLib makes TRUE and FALSE macros, which the platform declares.
#include "kernel/paths.h"

#include <glib/gstdio.h>

#include "../address_unblock.h"
#include "../peer_move.h"
#include "drop_details.h"
#include "main_window.h"
#include "protection_text.h"
#include "window_text.h"

namespace vornconfig {

namespace {

// The address a private key file stands for: the name-space dialog offers IPv4 addresses
// only, and a key file names none. Left empty, the key is named by its public value's
// digest. False when cancelled; node stays empty when what was typed is no address.
bool ask_address(GtkWindow* owner, std::string& typed, std::optional<vorn_nodeid_t>& node) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        "Private Key Address", owner,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_Continue", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* label = gtk_label_new_with_mnemonic(
        "The IPv4 _address this private key is for\n(empty: it is named by its public value's "
        "digest):");
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "192.168.1.1");
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);
    gtk_widget_show_all(dialog);
    const bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (confirmed) {
        typed = gtk_entry_get_text(GTK_ENTRY(entry));
        vorn_nodeid_t parsed{};
        if (parse_node_text(typed, KMI_NSID_ADDRESS, parsed)) {
            node = parsed;
        }
    }
    gtk_widget_destroy(dialog);
    return confirmed;
}

// A file name from the entry's name: "1-192.168.1.1.pem".
std::string export_file_name(const vorn_name_t& name) {
    std::string text = entry_name_text(name);
    for (char& c : text) {
        c = c == ':' ? '-' : c;
    }
    return text + ".pem";
}

// A field or a choice under a question's text, named for the screen reader.
void add_to_question(GtkWidget* question, GtkWidget* widget, const char* accessible_name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), accessible_name);
    gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(question))),
                       widget, FALSE, FALSE, 0);
    gtk_widget_show(widget);
}

// Titles a question (its accessible name too), offers Cancel and the action's button with
// one of them the default, and runs it: true when the action was chosen. The dialog stays for
// the caller to read what was typed or chosen, then destroy.
bool run_question(GtkWidget* question, const char* title, const char* action,
                  GtkResponseType preselected) {
    gtk_window_set_title(GTK_WINDOW(question), title);
    atk_object_set_name(gtk_widget_get_accessible(question), title);
    gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, action,
                           GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(question), preselected);
    return gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_OK;
}

} // namespace

// QMDXSC32 is loaded at the first action, not before the window is shown.
const Library* MainWindow::library() {
    if (!m_library) {
        m_library = std::make_unique<Library>(m_libraryPath);
    }
    return m_library->loaded() ? m_library.get() : nullptr;
}

// The window owns the dialog the action opens: it takes no input until the dialog ends.
void MainWindow::perform(Action action) {
    if (m_busy) {
        return;
    }
    m_busy = true;
    gtk_widget_hide(m_infoBar);
    // Greyed, the window loses its focus; it comes back where it was.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_window));
    gtk_widget_set_sensitive(m_content, FALSE);
    const Told told = run_action(action);
    gtk_widget_set_sensitive(m_content, TRUE);
    m_busy = false;
    refresh(true);
    tell(told);
    if (focus && gtk_widget_is_sensitive(focus)) {
        gtk_widget_grab_focus(focus);
    } else {
        gtk_widget_grab_focus(m_list);
    }
    gtk_window_present(GTK_WINDOW(m_window));
}

// What an action that adds an entry tells; the entry it added is selected once the list
// is read again.
Told MainWindow::added(const WorkflowResult& result, const std::string& done) {
    if (result.status == Status::done) {
        m_added = result_value(result, "name");
    }
    return told(result, done);
}

Told MainWindow::run_action(Action action) {
    const std::optional<kmi_certificate> entry = selected();
    switch (action) {
    case Action::lock:
        return told(lock_key_manager(), "Locked. Log in to see the stored entries again.");
    case Action::export_entry:
        return entry ? export_to_file(*entry) : Told{};
    case Action::remove:
        return entry ? remove_after_asking(*entry) : Told{};
    case Action::move:
        return entry ? move_after_asking(*entry) : Told{};
    case Action::unblock:
        return unblock_after_asking();
    default:
        break;
    }
    const Library* loaded = library();
    if (!loaded) {
        return {Told::error,
                "QMDXSC32 cannot be loaded (" + m_libraryPath + "): " + m_library->error()};
    }
    switch (action) {
    case Action::log_in:
        return log_in_told(*loaded);
    case Action::password: {
        const bool change = m_state.reachable && m_state.keys != KMK_STATE_NO_PASSWORD;
        return told(set_password(*loaded, change, false),
                    change ? "The password is changed." : "The password is set.");
    }
    case Action::create_key: {
        const WorkflowResult result = create_key(*loaded, false);
        return added(result, "Created the private key " + result_value(result, "name") + ".");
    }
    case Action::add_key:
        return add_key_file(*loaded);
    case Action::add_certificate: {
        const WorkflowResult result = add_file(*loaded, AddRequest{});
        return added(result, "Added the " + result_value(result, "kind") + " " +
                                 result_value(result, "name") + ".");
    }
    case Action::show:
        return entry ? show_stored(*loaded, *entry) : Told{};
    default:
        break;
    }
    return {};
}

// The list keeps no attributes: the entry's stored ones are read when it is shown.
Told MainWindow::show_stored(const Library& loaded, const kmi_certificate& listed) {
    kmi_certificate stored;
    bool found = false;
    const WorkflowResult looked = look_up_entry(listed.name, stored, found);
    if (looked.status != Status::done) {
        return told(looked, "");
    }
    if (!found) {
        return {Told::warning, entry_name_text(listed.name) + " is no longer stored."};
    }
    return told(show_entry(loaded, stored), "");
}

// The login dialog ends alike after a login and after Cancel: the key manager tells.
Told MainWindow::log_in_told(const Library& loaded) {
    const WorkflowResult result = log_in(loaded);
    if (result.status == Status::failed) {
        return told(result, "");
    }
    const KeyManagerState state = probe_key_manager();
    return state.reachable && state.keys == KMK_STATE_UNLOCKED ? Told{Told::info, "Logged in."}
                                                               : Told{};
}

Told MainWindow::add_key_file(const Library& loaded) {
    std::string typed;
    std::optional<vorn_nodeid_t> node;
    if (!ask_address(GTK_WINDOW(m_window), typed, node)) {
        return Told{};
    }
    if (!typed.empty() && !node) {
        return Told{Told::error, "\u201c" + typed +
                                     "\u201d is not an IPv4 address (such as 192.168.1.1); "
                                     "nothing was added."};
    }
    AddRequest request;
    request.kind = 0;
    request.node = node;
    const WorkflowResult result = add_file(loaded, request);
    return added(result, "Added the private key " + result_value(result, "name") + ".");
}

Told MainWindow::export_to_file(const kmi_certificate& entry) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        "Export", GTK_WINDOW(m_window), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Export", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser),
                                      export_file_name(entry.name).c_str());
    std::string path;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        path = chosen ? chosen : "";
        g_free(chosen);
    }
    gtk_widget_destroy(chooser);
    if (path.empty()) {
        return {};
    }
    std::string pem;
    const WorkflowResult result = export_entry(entry.name, pem);
    if (result.status != Status::done) {
        return told(result, "");
    }
    // Written whole or not at all: an existing file is replaced only by the complete one.
    GError* error = nullptr;
    if (!g_file_set_contents(path.c_str(), pem.data(), static_cast<gssize>(pem.size()), &error)) {
        Told failed{Told::error,
                    utf8_display(path) + ": " + error->message + " (nothing was exported)."};
        g_error_free(error);
        return failed;
    }
    return {Told::info,
            "Exported " + entry_name_text(entry.name) + " to " + utf8_display(path) + "."};
}

Told MainWindow::remove_after_asking(const kmi_certificate& entry) {
    const std::string name = entry_name_text(entry.name);
    const std::string description = attribute_value(entry, "DESCRIPTION");
    GtkWidget* question = gtk_message_dialog_new(
        GTK_WINDOW(m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        "Remove the %s %s?", kind_text(entry.kind), name.c_str());
    // A peer's address is not let go with it.
    const std::string consequence =
        entry.kind == KMI_KIND_KEY ? "" : " " + removal_sentence(entry.name);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question), "%sThe key manager forgets it; this cannot be undone.%s",
        description.empty() ? "" : ("\u201c" + code_page_display(description) + "\u201d. ").c_str(),
        consequence.c_str());
    const bool confirmed = run_question(question, "Remove Entry", "_Remove", GTK_RESPONSE_CANCEL);
    gtk_widget_destroy(question);
    if (!confirmed) {
        return {};
    }
    return told(remove_entry(entry.name), "Removed the " + std::string(kind_text(entry.kind)) +
                                              " " + name + "." + consequence);
}

Told MainWindow::move_after_asking(const kmi_certificate& entry) {
    const std::string name = entry_name_text(entry.name);
    const std::string now = attribute_value(entry, "ADDRESS");
    GtkWidget* question =
        gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "Change the address of %s?", name.c_str());
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        "%sThe entry keeps its name and description. Traffic to the old address stays blocked "
        "until it is unblocked.",
        now.empty() ? "" : ("It is at " + now + ". ").c_str());
    GtkWidget* typed = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(typed), now.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(typed), TRUE);
    add_to_question(question, typed, "New address");
    const bool confirmed = run_question(question, "Change Address", "C_hange", GTK_RESPONSE_OK);
    const std::string address = gtk_entry_get_text(GTK_ENTRY(typed));
    gtk_widget_destroy(question);
    if (!confirmed) {
        return {};
    }
    const WorkflowResult result = move_peer(entry.name, address);
    const std::string before = result_value(result, "old_address");
    return told(result, "Moved " + name + " to " + address + "." +
                            (before.empty() ? ""
                                            : " Traffic to " + before +
                                                  " stays blocked until it is unblocked."));
}

Told MainWindow::unblock_after_asking() {
    const vorn::packet::PacketStatus status =
        vorn::packet::read_packet_status(vorn::packet::packet_status_path());
    const std::vector<vorn::packet::PeerStatus> blocked = blocked_addresses(status);
    if (status.service != vorn::packet::PacketStatus::Service::running) {
        return {Told::error, "vornd is not running; nothing can be unblocked."};
    }
    if (blocked.empty()) {
        return {Told::info, "vornd blocks no address; there is nothing to unblock."};
    }
    GtkWidget* question =
        gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "Let traffic to a blocked address go in clear?");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", kUnblockWarning);
    GtkWidget* choice = gtk_combo_box_text_new();
    const std::optional<kmi_certificate> entry = selected();
    const std::string selectedAddress =
        entry ? status_address_of(peer_status_name(entry->name), status) : "";
    int active = 0;
    for (std::size_t i = 0; i < blocked.size(); ++i) {
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(choice), blocked[i].address.c_str(),
                                  utf8_display(blocked_choice_text(blocked[i])).c_str());
        active = blocked[i].address == selectedAddress ? static_cast<int>(i) : active;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(choice), active);
    add_to_question(question, choice, "Blocked address");
    const bool confirmed =
        run_question(question, "Unblock Address", "_Unblock", GTK_RESPONSE_CANCEL);
    const gchar* chosen = gtk_combo_box_get_active_id(GTK_COMBO_BOX(choice));
    const std::string address = chosen ? chosen : "";
    gtk_widget_destroy(question);
    if (!confirmed || address.empty()) {
        return {};
    }
    const WorkflowResult result = unblock_address(address);
    return told(result, "Traffic to " + address + " now goes in clear.");
}

} // namespace vornconfig
