#include "entry_store.h"

#include "window_text.h"

namespace vornconfig {

GtkListStore* new_entry_store() {
    return gtk_list_store_new(column_count, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_UINT);
}

void insert_row(GtkListStore* store, int position, const EntryRow& row,
                const std::string& protection, GtkTreeIter* iter) {
    const char* icon = row.trust.empty() ? nullptr
                       : row.trusted     ? "security-high-symbolic"
                                         : "dialog-warning-symbolic";
    gtk_list_store_insert_with_values(
        store, iter, position, Column::kind, row.kind.c_str(), Column::name_space,
        code_page_display(row.nameSpace).c_str(), Column::node, row.node.c_str(),
        Column::description, code_page_display(row.description).c_str(), Column::validity,
        utf8_display(row.validity).c_str(), Column::trust_icon, icon, Column::trust,
        utf8_display(row.trust).c_str(), Column::protection, protection.c_str(),
        Column::entry_index, static_cast<guint>(row.index), -1);
}

} // namespace vornconfig
