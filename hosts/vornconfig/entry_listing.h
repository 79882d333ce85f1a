// What a listing says of one stored entry, each piece of text in the encoding it is held
// in: a description is the host's code-page text, the rest the key manager's UTF-8.
#pragma once

#include <string>
#include <vector>

#include "tolvak32.h"

namespace vornconfig {

struct TextPiece {
    std::string text;
    bool utf8 = false; // else code-page text
};
using TextLine = std::vector<TextPiece>;

// A line of what the entry is, its name, description, validity and trust verdict, then a
// line for each attribute (as keymgrd --show quotes them).
std::vector<TextLine> entry_listing(const kmi_certificate& entry);

// A line in UTF-8, for a screen that draws UTF-8.
std::string utf8_line(const TextLine& line);

} // namespace vornconfig
