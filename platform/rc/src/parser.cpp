/*
 * Reads a tokenized resource script into a Script of dialogs with their controls and of string
 * table entries, checking each id, position and size against what the templates can hold. One
 * Parser works over one file's tokens and shares a Symbols table and an include chain with the
 * Parsers it makes for each #include and each #define value, so names a header defines are known
 * to the script after it. Values are numbers or known names; styles join them with | and NOT on
 * top of each control kind's defaults. Every error throws SyntaxError with file and line.
 */
#include "parser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lexer.h"
#include "symbols.h"

namespace vorn::rc {

namespace {

// Default style bits; they equal the WS_ and DS_SETFONT values Symbols seeds, so names in a script
// combine with them.
constexpr std::uint32_t kPopup = 0x80000000;
constexpr std::uint32_t kChild = 0x40000000;
constexpr std::uint32_t kVisible = 0x10000000;
constexpr std::uint32_t kBorder = 0x00800000;
constexpr std::uint32_t kSystemMenu = 0x00080000;
constexpr std::uint32_t kGroup = 0x00020000;
constexpr std::uint32_t kTabStop = 0x00010000;
constexpr std::uint32_t kSetFont = 0x40;
// A dialog without a STYLE statement: a bordered pop-up with a window menu.
constexpr std::uint32_t kDefaultDialogStyle = kPopup | kBorder | kSystemMenu;

// What the templates can hold: resource ids are 16 bits (a control's may be -1, the
// static id), positions and sizes are signed 16-bit dialog units.
constexpr long kMaxResourceId = 65535;
constexpr long kMinUnits = -32768;
constexpr long kMaxUnits = 32767;

// Reads the whole file as bytes; a failure is reported against the including file and line.
std::string read_file(const std::string& path, const std::string& from, int line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw SyntaxError{from, line, "cannot read " + path};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the trailing slash so an include name is appended directly; with no slash the include name
// is used as given, relative to the working directory.
std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The files being read, outermost first, to find a header that includes itself.
using IncludeChain = std::vector<std::string>;

// weakly_canonical resolves . and .. and links, so two spellings of one file compare equal in the
// chain; when it yields nothing the path is kept as written.
std::string identity_of(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

class Parser {
public:
    Parser(std::vector<Token> tokens, std::string file, Symbols& symbols, IncludeChain& chain)
        : m_tokens(std::move(tokens)), m_file(std::move(file)), m_symbols(symbols), m_chain(chain) {
    }

    void parse_script(Script& script);
    // Only the #defines of a header matter; everything else in it is ignored.
    void parse_header();

private:
    const Token& peek() const { return m_tokens[m_at]; }
    // At the last token, the end token, it returns it without advancing, so reading past the end
    // keeps seeing end.
    const Token& take() { return m_tokens[m_at == m_tokens.size() - 1 ? m_at : m_at++]; }
    // Reports the line of the token not yet consumed.
    [[noreturn]] void fail(const std::string& why) const {
        throw SyntaxError{m_file, peek().line, why};
    }
    bool at_word(const char* word) const {
        return peek().kind == TokenKind::word && peek().value == word;
    }

    void expect_word(const char* word);
    void expect_comma();
    bool optional_comma();
    std::string text();
    long value();
    long ranged(const char* what, long low, long high);
    void check_range(const char* what, long found, long low, long high, int line) const;
    void include(const std::string& quotedPath, int line);
    std::uint32_t styles(std::uint32_t base);
    void directive(const Token& token, bool header);
    void dialog(Script& script, long id);
    void dialog_options(Dialog& dialog);
    void control_list(Dialog& dialog);
    Control control(const std::string& keyword);
    // The x, y, width and height of a dialog or a control.
    template <typename Placed> void position(Placed& placed);
    void string_table(Script& script);

    std::vector<Token> m_tokens;
    std::string m_file;
    Symbols& m_symbols;
    IncludeChain& m_chain;
    std::size_t m_at = 0;
};

void Parser::expect_word(const char* word) {
    if (!at_word(word)) {
        fail(std::string("expected ") + word);
    }
    take();
}

void Parser::expect_comma() {
    if (peek().kind != TokenKind::comma) {
        fail("expected ','");
    }
    take();
}

bool Parser::optional_comma() {
    if (peek().kind != TokenKind::comma) {
        return false;
    }
    take();
    return true;
}

std::string Parser::text() {
    if (peek().kind != TokenKind::text) {
        fail("expected a quoted text");
    }
    return take().value;
}

// A word that is no known name fails rather than being read as text.
long Parser::value() {
    const Token& token = peek();
    if (token.kind == TokenKind::number) {
        return take().number;
    }
    if (token.kind == TokenKind::word) {
        if (auto found = m_symbols.find(token.value)) {
            take();
            return *found;
        }
        fail("unknown name " + token.value);
    }
    fail("expected a number or a name");
}

// A value that the generated templates can hold; anything else is a fault of the script
// rather than C++ that does not compile.
long Parser::ranged(const char* what, long low, long high) {
    // The line is taken before value() consumes the token, so a message such as x 40000 is out of
    // range (-32768 to 32767) points at the value itself.
    const int line = peek().line;
    const long found = value();
    check_range(what, found, low, high, line);
    return found;
}

void Parser::check_range(const char* what, long found, long low, long high, int line) const {
    if (found < low || found > high) {
        throw SyntaxError{m_file, line,
                          std::string(what) + " " + std::to_string(found) + " is out of range (" +
                              std::to_string(low) + " to " + std::to_string(high) + ")"};
    }
}

// A header's #defines; a header that includes itself, directly or through others, is a
// fault (it would never end).
void Parser::include(const std::string& quotedPath, int line) {
    // The name comes from one whitespace-separated word, so it must begin and end with a quote.
    if (quotedPath.size() < 2 || quotedPath.front() != '"' || quotedPath.back() != '"') {
        throw SyntaxError{m_file, line, "#include needs a quoted file name"};
    }
    const std::string path = directory_of(m_file) + quotedPath.substr(1, quotedPath.size() - 2);
    const std::string identity = identity_of(path);
    // Only files still open in the chain count: a header included twice in a row is simply read
    // twice.
    if (std::find(m_chain.begin(), m_chain.end(), identity) != m_chain.end()) {
        throw SyntaxError{m_file, line, "#include " + quotedPath + " includes itself"};
    }
    m_chain.push_back(identity);
    // The nested Parser shares the symbols, so the header's #defines land in the same table as
    // this file's.
    Parser included(tokenize(read_file(path, m_file, line), path), path, m_symbols, m_chain);
    included.parse_header();
    m_chain.pop_back();
}

// A | B | NOT C: added to the base, NOT takes a style away from it.
std::uint32_t Parser::styles(std::uint32_t base) {
    // NOT clears bits from what is built so far, so order matters. Example: base 0x50000000 with
    // WS_TABSTOP | NOT WS_VISIBLE gives 0x50010000, then 0x40010000.
    std::uint32_t result = base;
    do {
        if (at_word("NOT")) {
            take();
            result &= ~static_cast<std::uint32_t>(value());
        } else {
            result |= static_cast<std::uint32_t>(value());
        }
    } while (peek().kind == TokenKind::bar && (take(), true));
    return result;
}

void Parser::directive(const Token& token, bool header) {
    std::istringstream line(token.value);
    std::string name;
    line >> name;
    if (name == "include") {
        std::string quotedPath;
        line >> quotedPath;
        include(quotedPath, token.line);
    } else if (name == "define") {
        std::string symbol;
        line >> symbol;
        std::string rest;
        std::getline(line, rest);
        if (symbol.empty()) {
            throw SyntaxError{m_file, token.line, "#define needs a name"};
        }
        // A define without a value is skipped, so its name stays unknown to value().
        if (rest.find_first_not_of(" \t\r") == std::string::npos) {
            return; // a guard or a flag without a value
        }
        // The value is tokenized and read as a style expression from 0, so it may be a number, a
        // known name or a | and NOT combination; its tokens take the directive's line so errors
        // point there.
        Parser expression(tokenize(rest, m_file), m_file, m_symbols, m_chain);
        for (Token& part : expression.m_tokens) {
            part.line = token.line;
        }
        const long defined = static_cast<long>(expression.styles(0));
        if (expression.peek().kind != TokenKind::end) {
            expression.fail("unexpected text after the value of " + symbol);
        }
        m_symbols.define(symbol, static_cast<std::int32_t>(defined));
    } else if (name == "pragma" || (header && (name == "ifndef" || name == "endif"))) {
        return;
    } else {
        throw SyntaxError{m_file, token.line, "unsupported directive #" + name};
    }
}

void Parser::parse_header() {
    while (peek().kind != TokenKind::end) {
        const Token& token = take();
        if (token.kind == TokenKind::directive) {
            directive(token, true);
        }
    }
}

void Parser::parse_script(Script& script) {
    while (peek().kind != TokenKind::end) {
        if (peek().kind == TokenKind::directive) {
            const Token token = take();
            directive(token, false);
        } else if (at_word("LANGUAGE")) {
            // Both language values are read and discarded.
            take();
            value();
            expect_comma();
            value();
        } else if (at_word("STRINGTABLE")) {
            take();
            string_table(script);
        } else {
            // Any other statement starts with an id, a number or a defined name, which must lie in
            // 1 to 65535 for a dialog.
            const int line = peek().line;
            const long id = value();
            if (at_word("DIALOGEX") || at_word("DIALOG")) {
                check_range("dialog id", id, 1, kMaxResourceId, line);
                take();
                dialog(script, id);
            } else {
                fail("expected DIALOGEX or STRINGTABLE");
            }
        }
    }
}

void Parser::dialog(Script& script, long id) {
    // A repeated id fails before the body is read, at the line of the token after DIALOG.
    for (const Dialog& existing : script.dialogs) {
        if (existing.id == id) {
            fail("dialog " + std::to_string(id) + " is defined twice");
        }
    }
    Dialog dialog;
    dialog.id = id;
    dialog.style = kDefaultDialogStyle;
    position(dialog);
    if (optional_comma()) {
        value(); // help id
    }
    dialog_options(dialog);
    control_list(dialog);
    script.dialogs.push_back(std::move(dialog));
}

void Parser::dialog_options(Dialog& dialog) {
    bool styled = false;
    for (;;) {
        if (at_word("STYLE")) {
            take();
            // The first STYLE replaces the default but keeps DS_SETFONT if FONT came first; later
            // ones add to it. Example: FONT then STYLE WS_POPUP gives 0x80000040.
            dialog.style = styles(styled ? dialog.style : 0) | (dialog.style & kSetFont);
            styled = true;
        } else if (at_word("EXSTYLE")) {
            take();
            dialog.exStyle = styles(0);
        } else if (at_word("CAPTION")) {
            take();
            dialog.caption = text();
        } else if (at_word("FONT")) {
            take();
            dialog.pointSize = ranged("point size", 0, kMaxUnits);
            expect_comma();
            dialog.fontName = text();
            while (optional_comma()) {
                value(); // weight, italic, character set
            }
            // This bit is what a later STYLE keeps.
            dialog.style |= kSetFont;
        } else if (at_word("LANGUAGE")) {
            take();
            value();
            expect_comma();
            value();
        } else {
            // The first word that is no option ends them; control_list then requires it to be
            // BEGIN.
            return;
        }
    }
}

void Parser::control_list(Dialog& dialog) {
    expect_word("BEGIN");
    while (!at_word("END")) {
        if (peek().kind != TokenKind::word) {
            // The end token here means the file ended inside the dialog.
            fail(peek().kind == TokenKind::end ? "END is missing" : "expected a control");
        }
        const std::string keyword = take().value;
        dialog.controls.push_back(control(keyword));
    }
    take();
}

template <typename Placed> void Parser::position(Placed& placed) {
    // Width and height share the signed range of positions, so a negative size passes.
    placed.x = ranged("x", kMinUnits, kMaxUnits);
    expect_comma();
    placed.y = ranged("y", kMinUnits, kMaxUnits);
    expect_comma();
    placed.cx = ranged("width", kMinUnits, kMaxUnits);
    expect_comma();
    placed.cy = ranged("height", kMinUnits, kMaxUnits);
}

Control Parser::control(const std::string& keyword) {
    Control control;
    // Every control starts as a visible child; each keyword adds its own defaults.
    std::uint32_t base = kChild | kVisible;
    const bool labelled =
        keyword == "LTEXT" || keyword == "PUSHBUTTON" || keyword == "DEFPUSHBUTTON";
    if (keyword == "LTEXT") {
        control.className = "static";
        base |= kGroup;
    } else if (keyword == "EDITTEXT") {
        control.className = "edit";
        base |= kBorder | kTabStop;
    } else if (keyword == "PUSHBUTTON" || keyword == "DEFPUSHBUTTON") {
        control.className = "button";
        // The 1 is the value Symbols gives BS_DEFPUSHBUTTON.
        base |= kTabStop | (keyword == "DEFPUSHBUTTON" ? 1 : 0);
    } else if (keyword == "COMBOBOX") {
        control.className = "combobox";
        base |= kTabStop;
    } else if (keyword == "CONTROL") {
        // Text, id, class name, style, position and an optional extended style, in that order; the
        // style adds to the child and visible bits.
        control.text = text();
        expect_comma();
        control.id = ranged("control id", -1, kMaxResourceId);
        expect_comma();
        control.className = text();
        expect_comma();
        control.style = styles(base);
        expect_comma();
        position(control);
        if (optional_comma()) {
            control.exStyle = styles(0);
        }
        return control;
    } else {
        // Steps back onto the keyword so the error reports its line.
        m_at--;
        fail("unknown control " + keyword);
    }
    // Only LTEXT and the push buttons take a text before the id.
    if (labelled) {
        control.text = text();
        expect_comma();
    }
    control.id = ranged("control id", -1, kMaxResourceId);
    expect_comma();
    position(control);
    control.style = base;
    if (optional_comma()) {
        control.style = styles(base);
        // The low two bits choose the combo box kind. Example: COMBOBOX with only CBS_SORT gives
        // 0x50010100, low bits 0, so 1 is added.
        if (control.className == "combobox" && (control.style & 3) == 0) {
            control.style |= 1; // a simple combo box unless a kind is named
        }
        if (optional_comma()) {
            control.exStyle = styles(0);
        }
    } else if (control.className == "combobox") {
        control.style |= 1;
    }
    return control;
}

void Parser::string_table(Script& script) {
    // LANGUAGE and DISCARDABLE may come in any order and number before BEGIN; neither is stored.
    while (at_word("LANGUAGE") || at_word("DISCARDABLE")) {
        if (take().value == "LANGUAGE") {
            value();
            expect_comma();
            value();
        }
    }
    expect_word("BEGIN");
    while (!at_word("END")) {
        if (peek().kind == TokenKind::end) {
            fail("END is missing");
        }
        StringResource entry;
        const int line = peek().line;
        entry.id = ranged("string id", 0, kMaxResourceId);
        optional_comma();
        entry.text = text();
        // Checked after the text is read; the error names the id's line. Each entry scans all
        // earlier ones.
        for (const StringResource& existing : script.strings) {
            if (existing.id == entry.id) {
                throw SyntaxError{m_file, line,
                                  "string " + std::to_string(entry.id) + " is defined twice"};
            }
        }
        script.strings.push_back(std::move(entry));
    }
    take();
}

} // namespace

Script parse_file(const std::string& path) {
    // The top file opens the chain, so a header that includes the script itself is refused.
    Symbols symbols;
    Script script;
    IncludeChain chain{identity_of(path)};
    Parser parser(tokenize(read_file(path, path, 0), path), path, symbols, chain);
    parser.parse_script(script);
    return script;
}

} // namespace vorn::rc
