// Writing what a command exports into the file the person named.
#pragma once

#include <string>

namespace vornconfig {

// Why a file is not written when one is there and overwrite is not given.
extern const char kExistsAlready[];

// Writes text into path: a new file, or with overwrite any file there. "" when written,
// else why not (in words, without the path; kExistsAlready for a file there). An existing
// file, or a symbolic link, is left as it was unless overwrite.
std::string write_output_file(const std::string& path, const std::string& text, bool overwrite);

} // namespace vornconfig
