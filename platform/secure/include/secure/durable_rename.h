// A file put in the place of another in one step that survives a crash: a reader sees the
// old version or the new, and after a power cut the disk holds one of them whole. The new
// version must already be written and synced under its own name in the same directory.
#pragma once

#include <string>

namespace vorn::secure {

// Renames fresh over path, then syncs the directory that holds them. False with errno set
// when the rename failed (nothing changed then).
bool durable_rename(const std::string& fresh, const std::string& path);

} // namespace vorn::secure
