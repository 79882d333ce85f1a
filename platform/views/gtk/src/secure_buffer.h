// The text buffer of a password entry: its memory is locked out of swap where the system
// allows, left out of core dumps, and overwritten before it is given back, so a typed
// password does not linger where it could be read later.
#pragma once

#include <cstddef>
#include <gtk/gtk.h>

namespace vorn::views::gtk {

GtkEntryBuffer* secure_entry_buffer_new();

// The memory such a buffer uses: locked and not dumped where possible, wiped when freed.
void* secure_allocate(std::size_t size);
void secure_free(void* data, std::size_t size);

} // namespace vorn::views::gtk
