// Where vornconfig meets the person's terminal: arguments come in the locale's encoding
// and go to the dialogs in the code page; results go out in the locale's encoding, or
// byte for byte with --raw.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vornconfig {

// Results are printed as the code page's bytes from now on.
void print_raw_bytes();

// Every argument from the locale's encoding into the code page; false, after saying
// which on standard error, when one holds a character the code page cannot.
bool arguments_to_code_page(std::vector<std::string>& arguments);

// Writes code-page text as a result: in the locale's encoding, or as it is with --raw. A
// text the locale's encoding cannot show goes out as it is, with a word on standard error.
void print_text(std::FILE* out, std::string_view text);

// Writes UTF-8 text (what the key manager keeps of a certificate) as a result: as it is in
// a UTF-8 locale; otherwise, and with --raw, in the code page (through it into the
// locale's encoding), a character the code page cannot hold shown as "?".
void print_utf8_text(std::FILE* out, std::string_view text);

// UTF-8 text in the code page, "?" for each character the code page cannot hold.
std::string utf8_in_code_page(std::string_view text);

// Code-page text in UTF-8, for a screen that draws UTF-8: what is no character of the code
// page shows as U+FFFD.
std::string code_page_in_utf8(std::string_view text);
// The length of the UTF-8 character at text[at] (1 for a byte that starts none), cut to
// what the text holds.
std::size_t utf8_character_length(std::string_view text, std::size_t at);
// UTF-8 text as wide characters for the screen, U+FFFD for each byte that is no UTF-8.
std::wstring utf8_wide(std::string_view text);

} // namespace vornconfig
