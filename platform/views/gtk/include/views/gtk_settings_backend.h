// Starting GTK without noise on standard error, for the desktop view and for a program that
// starts GTK itself (vornconfig's main window).
#pragma once

namespace vorn::views::gtk {

// Before GTK starts. Without a session bus there is no settings service to write to: GTK's
// settings then stay in memory for the run instead of warning at every change (the file
// chooser writes its size when it closes). A backend the user named is left alone.
void choose_settings_backend();

} // namespace vorn::views::gtk
