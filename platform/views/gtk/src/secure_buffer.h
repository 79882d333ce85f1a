// The text buffer of a password entry, in the platform's memory for secrets: locked out of
// swap where the system allows, left out of core dumps, and overwritten before it is given
// back, so a typed password does not linger where it could be read later.
#pragma once

#include <cstddef>
#include <gtk/gtk.h>

namespace vorn::views::gtk {

GtkEntryBuffer* secure_entry_buffer_new();

} // namespace vorn::views::gtk
