/*
 * Creates the list model and writes one EntryRow into it. Name space and description are converted
 * for display from the code page, and validity and trust from UTF-8. The column types passed must
 * stay in the order of Column.
 */
#include "entry_store.h"

#include "window_text.h"

namespace vornconfig {

GtkListStore* new_entry_store() {
    // Eight strings from kind to protection, then G_TYPE_UINT for entry_index; the count comes
    // from column_count.
    return gtk_list_store_new(column_count, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_UINT);
}

namespace {

// An empty text is no text: the model keeps no copy of it.
const char* text_or_none(const std::string& text) {
    // The pointer lives only as long as text; the store copies the string during the insert.
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

void insert_row(GtkListStore* store, int position, const EntryRow& row,
                const std::string& protection, GtkTreeIter* iter) {
    // No verdict shows no icon; a trusted verdict shows the shield, and any other verdict shows
    // the warning sign.
    const char* icon = row.trust.empty() ? nullptr
                       : row.trusted     ? "security-high-symbolic"
                                         : "dialog-warning-symbolic";
    const std::string nameSpace = code_page_display(row.nameSpace);
    const std::string description = code_page_display(row.description);
    const std::string validity = utf8_display(row.validity);
    const std::string trust = utf8_display(row.trust);
    // Sets every column in one call, with the list ended by -1; the index is narrowed to guint to
    // match its column type.
    gtk_list_store_insert_with_values(
        store, iter, position, Column::kind, text_or_none(row.kind), Column::name_space,
        text_or_none(nameSpace), Column::node, text_or_none(row.node), Column::description,
        text_or_none(description), Column::validity, text_or_none(validity), Column::trust_icon,
        icon, Column::trust, text_or_none(trust), Column::protection, text_or_none(protection),
        Column::entry_index, static_cast<guint>(row.index), -1);
}

} // namespace vornconfig
