// The one trust rule for a directory whose files are believed (a key store, the next start's
// files, the packet service's state): nobody but this user or root can change what it
// holds, nor what leads to it. Every directory from it up to / is checked, as the real path
// goes and as the path was given:
//   - each is owned by this user or root and is not writable by group or others;
//   - a sticky directory others can write (/tmp) is accepted only directly above a
//     directory (not a link) that this user or root owns and that neither group nor others
//     can write: the sticky bit keeps others from renaming or removing it, so what lies
//     below is as safe as anywhere; never as the directory itself;
//   - a directory named as such (a state directory) is not a symbolic link; a link on
//     the way (/var/run), or to the directory that holds a file, is accepted only when this
//     user or root owns it, its target being checked as the real path.
#pragma once

#include <optional>
#include <string>

namespace vorn::secure {

// Why the directory cannot be trusted with the files in it, as "PATH: reason" where PATH
// is the directory at fault (the one given or one above it); nothing when it can.
std::optional<std::string> untrusted_directory(const std::string& directory);

// The same for the directory that holds file (the file itself is the caller's to check),
// which may be reached through a link of this user's or root's.
std::optional<std::string> untrusted_directory_of(const std::string& file);

} // namespace vorn::secure
