// Results too long for the menu's page, shown a screen at a time: long lines wrapped to
// the terminal's width, Space or Enter for the next screen, b or Up back, Home and End to
// the first and last, q or Escape to go back to the menu. Lines that arrive in parts (a
// listing, a page of entries at a time) are fetched only as the person pages on to them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vornconfig {

// Adds the next part of the lines (perhaps nothing); false once nothing is left to add.
using MoreLines = std::function<bool(std::vector<std::string>& lines)>;

// Fetches lines until a screen's worth is there; false once nothing is left to fetch.
bool fetch_screen(std::vector<std::string>& lines, const MoreLines& more);

// Pages through lines (UTF-8) under heading until the person is done, or the terminal is
// gone. With more, lines grows as the person pages forward, and keeps what was fetched.
void page_through(const std::string& heading, std::vector<std::string>& lines,
                  const MoreLines& more = nullptr);

} // namespace vornconfig
