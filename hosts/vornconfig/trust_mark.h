// A certificate's trust as the host marks it in its lists, from the key manager's TRUST
// verdict: a sign and a word, so that it never rests on colour alone.
#pragma once

#include <string>

#include "tolvak32.h"

namespace vornconfig {

struct TrustMark {
    bool judged = false;  // a certificate the key manager gave a verdict on
    bool trusted = false; // the verdict names an anchor
    std::string verdict;  // the verdict as the key manager words it
};

TrustMark trust_mark(const kmi_certificate& entry);

// As the terminal's lines show it: "[ok] trusted (CN = Root)", "[!] self-signed"; empty
// when unjudged.
std::string trust_mark_text(const TrustMark& mark);

// The anchor a "trusted (ANCHOR)" verdict names; empty for any other verdict.
std::string trust_anchor(const std::string& verdict);

} // namespace vornconfig
