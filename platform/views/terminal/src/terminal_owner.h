// What the reader needs from the screen's owner, inside the terminal library only.
#pragma once

namespace vorn::views::owner {

// Where the terminal's bytes come from.
int input_fd();
// Readable when a signal asked for attention (a resize, a continue after a stop).
int wake_fd();
// Settles what the signals asked for since the last call (the new size, the cursor after
// a continue); true when the whole screen must be drawn anew.
bool settle_changes();

} // namespace vorn::views::owner
