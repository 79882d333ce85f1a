// Results too long for the menu's page, shown a screen at a time: long lines wrapped to
// the terminal's width, Space or Enter for the next screen, b or Up back, q or Escape to
// go back to the menu.
#pragma once

#include <string>
#include <vector>

namespace vornconfig {

// Pages through lines (code-page text) under heading until the person is done, or the
// terminal is gone.
void page_through(const std::string& heading, const std::vector<std::string>& lines);

} // namespace vornconfig
