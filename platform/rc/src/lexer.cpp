/*
 * Turns resource script or header text into tokens: quoted texts, numbers, words, commas, bars and
 * whole preprocessor lines, each with the line it starts on. A Reader walks the source and counts
 * lines, and tokenize picks the token kind from the next character, handing strings, comments and
 * numbers to helpers that leave the Reader just past what they read. The list always ends with an
 * end token, and the first malformed construct throws SyntaxError with the file and line.
 */
#include "lexer.h"

#include <cctype>
#include <cstdlib>

#include "script.h"

namespace vorn::rc {

namespace {

// Holds references, not copies, so the source and file name must outlive it. lineStart turns true
// at each newline taken and false only when a token begins, so a # is a directive when it is the
// first token on its line, even after blanks or comments.
struct Reader {
    const std::string& source;
    const std::string& file;
    std::size_t at = 0;
    int line = 1;
    bool lineStart = true;

    bool done() const { return at >= source.size(); }
    char peek(std::size_t ahead = 0) const {
        return at + ahead < source.size() ? source[at + ahead] : '\0';
    }
    // Must not be called when done(); only peek guards the end, returning '\0' past it.
    char take() {
        const char c = source[at++];
        if (c == '\n') {
            ++line;
            lineStart = true;
        }
        return c;
    }
    [[noreturn]] void fail(const std::string& why) const { throw SyntaxError{file, line, why}; }
};

void skip_comment(Reader& in) {
    if (in.peek(1) == '/') {
        while (!in.done() && in.peek() != '\n') {
            in.take();
        }
        return;
    }
    const int startLine = in.line;
    in.take();
    in.take();
    while (!(in.peek() == '*' && in.peek(1) == '/')) {
        if (in.done()) {
            throw SyntaxError{in.file, startLine, "comment is not closed"};
        }
        in.take();
    }
    in.take();
    in.take();
}

char escape(Reader& in) {
    const char c = in.take();
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'a':
        return '\a';
    case '0':
        return '\0';
    case '\\':
    case '"':
        return c;
    default:
        in.fail(std::string("unknown escape \\") + c);
    }
}

// Strings cannot span lines. Example: the source "say ""hi""\t" gives say "hi" followed by a tab.
std::string quoted(Reader& in) {
    const int startLine = in.line;
    in.take();
    std::string text;
    for (;;) {
        if (in.done() || in.peek() == '\n') {
            throw SyntaxError{in.file, startLine, "string is not closed"};
        }
        const char c = in.take();
        if (c == '"') {
            if (in.peek() == '"') { // "" is one quote inside a string
                text += in.take();
                continue;
            }
            return text;
        }
        text += c == '\\' ? escape(in) : c;
    }
}

// Decimal, octal or 0x hexadecimal, with an optional sign and L suffix.
Token number(Reader& in) {
    // Every letter and digit after the first character is taken, so 0x1F and 12L stay one piece;
    // strtol with base 0 then picks the base from the prefix, so 010 is 8, and any leftover such
    // as the u of 12u is an error.
    const int line = in.line;
    std::string text(1, in.take());
    while (std::isalnum(static_cast<unsigned char>(in.peek()))) {
        text += in.take();
    }
    if (text.back() == 'L' || text.back() == 'l') {
        text.pop_back();
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') {
        in.fail("bad number " + text);
    }
    return {TokenKind::number, text, value, line};
}

} // namespace

std::vector<Token> tokenize(const std::string& source, const std::string& file) {
    Reader in{source, file};
    std::vector<Token> tokens;
    while (!in.done()) {
        const char c = in.peek();
        if (c == '\n') {
            in.take();
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            in.take();
            continue;
        }
        if (c == '/' && (in.peek(1) == '/' || in.peek(1) == '*')) {
            skip_comment(in);
            continue;
        }
        const bool atLineStart = in.lineStart;
        in.lineStart = false;
        const int line = in.line;
        // The directive keeps the rest of the line after # as raw text; the parser splits it.
        if (c == '#' && atLineStart) {
            in.take();
            std::string text;
            while (!in.done() && in.peek() != '\n') {
                text += in.take();
            }
            tokens.push_back({TokenKind::directive, text, 0, line});
        } else if (c == '"') {
            tokens.push_back({TokenKind::text, quoted(in), 0, line});
        } else if (c == ',') {
            in.take();
            tokens.push_back({TokenKind::comma, ",", 0, line});
        } else if (c == '|') {
            in.take();
            tokens.push_back({TokenKind::bar, "|", 0, line});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && std::isdigit(static_cast<unsigned char>(in.peek(1))))) {
            // A minus starts a number only when a digit follows it; otherwise it is an unexpected
            // character.
            tokens.push_back(number(in));
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::string text;
            while (std::isalnum(static_cast<unsigned char>(in.peek())) || in.peek() == '_') {
                text += in.take();
            }
            tokens.push_back({TokenKind::word, text, 0, line});
        } else {
            in.fail(std::string("unexpected character '") + c + "'");
        }
    }
    // The parser's take() stops on this last token, so it never reads past the list.
    tokens.push_back({TokenKind::end, "", 0, in.line});
    return tokens;
}

} // namespace vorn::rc
