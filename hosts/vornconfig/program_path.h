// Where vornconfig finds the files installed beside it, in the build tree as installed.
#pragma once

#include <string>

namespace vornconfig {

// The value of the environment variable when it is set; else relative to the directory
// this program runs from ("../lib/..."); else, when that cannot be read, fallback.
std::string beside_program(const char* variable, const std::string& relative,
                           const std::string& fallback);

} // namespace vornconfig
