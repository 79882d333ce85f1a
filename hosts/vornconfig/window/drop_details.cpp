/*
 * Builds and runs a modal dialog that asks how a dropped file is to be added: its kind, name
 * space, description and IPv4 address. It returns the choices on Add and nothing on Cancel. The
 * dialog is destroyed before returning, so the texts are copied into std::string first.
 */
#include "drop_details.h"

#include "../import_batch.h"

namespace vornconfig {

namespace {

// The name spaces QMDXSC32's name-space dialog offers: IPv4 addresses.
constexpr const char* kNameSpace = "IPv4 Address";
// The id paired with the one name-space choice; the combo's selection is never read back, so every
// result carries this id.
constexpr std::uint8_t kNameSpaceId = 1;

// Puts a mnemonic label in column 0 and the field in column 1 of the row, and ties the mnemonic to
// the field so that Alt+letter focuses it. The field takes the spare width.
GtkWidget* labelled(GtkWidget* grid, int row, const char* text, GtkWidget* field) {
    GtkWidget* label = gtk_label_new_with_mnemonic(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
    gtk_widget_set_hexpand(field, TRUE);
    return field;
}

} // namespace

std::optional<DropDetails> ask_drop_details(GtkWindow* owner, const std::string& fileName) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        "Add Dropped File", owner,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_Add", GTK_RESPONSE_OK, nullptr);
    // Together with activates_default on the entries, Enter in a text field means Add.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    GtkWidget* prompt =
        gtk_label_new(("Add \u201c" + fileName + "\u201d to the key manager.").c_str());
    gtk_label_set_xalign(GTK_LABEL(prompt), 0.0F);
    gtk_label_set_line_wrap(GTK_LABEL(prompt), TRUE);
    gtk_grid_attach(GTK_GRID(grid), prompt, 0, 0, 2, 1);

    // Index 0 is a certificate and index 1 a private key; the first choice shown is guessed from
    // the file name.
    GtkWidget* kind = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(kind), "Certificate");
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(kind), "Private key");
    gtk_combo_box_set_active(GTK_COMBO_BOX(kind), looks_like_private_key(fileName) ? 1 : 0);
    labelled(grid, 1, "_Kind:", kind);
    GtkWidget* nameSpace = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(nameSpace), kNameSpace);
    gtk_combo_box_set_active(GTK_COMBO_BOX(nameSpace), 0);
    labelled(grid, 2, "_Namespace:", nameSpace);
    GtkWidget* description = gtk_entry_new();
    // GTK counts this limit in characters, not bytes.
    gtk_entry_set_max_length(GTK_ENTRY(description), kDropDescriptionLength);
    gtk_entry_set_activates_default(GTK_ENTRY(description), TRUE);
    labelled(grid, 3, "_Description:", description);
    GtkWidget* address = gtk_entry_new();
    gtk_entry_set_activates_default(GTK_ENTRY(address), TRUE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(address), "a key without one: named by its digest");
    labelled(grid, 4, "IPv4 _address:", address);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
    gtk_widget_show_all(dialog);
    // Focus starts in the description rather than in the kind combo.
    gtk_widget_grab_focus(description);

    std::optional<DropDetails> details;
    // gtk_dialog_run blocks in a nested main loop until a response; closing the window gives a
    // response other than OK, which counts as cancelled.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        // A kind index of 1 means a private key; the entry texts are copied into the std::string
        // fields here, before the dialog is destroyed.
        details = DropDetails{gtk_combo_box_get_active(GTK_COMBO_BOX(kind)) == 1, kNameSpaceId,
                              gtk_entry_get_text(GTK_ENTRY(description)),
                              gtk_entry_get_text(GTK_ENTRY(address))};
    }
    // The widgets go with the dialog, so nothing may read them after this.
    gtk_widget_destroy(dialog);
    return details;
}

} // namespace vornconfig
