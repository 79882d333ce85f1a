// Writing what a command exports into the file the person named.
#pragma once

#include <string>

namespace vornconfig {

// Writes text into path: a new file, or with overwrite any file there. "" when written,
// else why not (in words, without the path). An existing file, or a symbolic link, is
// left as it was unless overwrite.
std::string write_output_file(const std::string& path, const std::string& text, bool overwrite);

} // namespace vornconfig
