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

// While one lives, results are printed as the code page's bytes: for the menu, which
// captures them and draws code-page text itself.
class RawOutput {
public:
    RawOutput();
    ~RawOutput();
    RawOutput(const RawOutput&) = delete;
    RawOutput& operator=(const RawOutput&) = delete;

private:
    bool m_wasRaw;
};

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

} // namespace vornconfig
