// A file to import taken apart: a PEM file holding several certificates gives each one;
// any other file (one certificate, a key, a public value, DER) is one piece as it is.
#pragma once

#include <string>
#include <vector>

namespace vornconfig {

std::vector<std::string> import_pieces(const std::string& contents);

} // namespace vornconfig
