// Starting the toolkit without noise on standard error.
#pragma once

namespace vornconfig {

// Without a session bus there is no settings service to write to: GTK's settings then
// stay in memory for the run instead of warning at every change (the file chooser keeps
// its size there). A backend the user named is left alone.
void choose_settings_backend();

} // namespace vornconfig
