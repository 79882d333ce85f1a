// The main window's list model: its columns, and one entry written as a row of it.
#pragma once

#include <cstddef>
#include <string>

#include "entry_rows.h"

#include <gtk/gtk.h>

namespace vornconfig {

enum Column {
    kind,
    name_space,
    node,
    description,
    validity,
    trust_icon,
    trust,
    protection, // what the packet service does for the peer
    entry_index,
    column_count
};

// An empty model with the columns above; the caller owns the reference.
GtkListStore* new_entry_store();

// Puts the row in at position (-1: the end; a sorted model puts it in its place).
void insert_row(GtkListStore* store, int position, const EntryRow& row,
                const std::string& protection, GtkTreeIter* iter);

} // namespace vornconfig
