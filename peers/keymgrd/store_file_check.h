// The check of the store's database file before SQLite opens it: another user may have
// planted what is there (a link, a FIFO, a file of theirs), and an empty file is no key
// manager database (SQLite would take it for a new one and write a fresh store into it).
#pragma once

#include <string>

namespace vorn::keymgr {

// Whether the database file at path may be opened to serve or show; false with error
// naming the file and saying why it is refused. The file is checked through a descriptor
// of its own, closed before returning: call it before SQLite opens the file, since closing
// a descriptor drops every lock this process holds on the file, SQLite's included.
bool store_file_trusted(const std::string& path, std::string& error);

} // namespace vorn::keymgr
