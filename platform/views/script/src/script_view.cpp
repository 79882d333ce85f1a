/*
 * Plays a script of user actions against the window model and writes a transcript of what the
 * model shows. The constructor reads the whole script into memory for secrets and splits it into
 * actions. The model then calls step() whenever it wants input, and each call runs the next action
 * through the user:: input calls, writing an error line and returning false at the first one that
 * fails. choose_file also takes the next action, so m_next is the one cursor both share, and a
 * file dialog must be answered by the script's next line. Each notification from the model becomes
 * one transcript line.
 */
#include "views/script_view.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "actions.h"
#include "quoting.h"
#include "state_lines.h"
#include "transcript.h"
#include "user/input.h"
#include "user/message_box_description.h"
#include "user/modal.h"
#include "user/window.h"

namespace vorn::views {

namespace {

using user::InputResult;

// Formats a value in lower-case hexadecimal with a 0x prefix, so 255 gives "0xff". Sixteen bytes
// hold the longest 32-bit case, "0xffffffff", and its terminator.
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The script's bytes, read straight into memory for secrets (it may hold passwords), with
// no stream buffer of its own left behind.
bool read_script(const std::string& path, user::Text& source) {
    // O_CLOEXEC keeps the descriptor out of any child the process starts. When the open fails,
    // source is left as it was, and false lets the constructor record the fault.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    constexpr std::size_t kChunk = 4096;
    ssize_t got = 0;
    // Each pass grows source by a chunk, reads into that tail, then trims it back to the bytes
    // that arrived. A 5000-byte file takes reads of 4096, 904 and 0, which leaves a size of 5000.
    // A read interrupted by a signal (EINTR) trims back and tries again.
    do {
        const std::size_t before = source.size();
        source.resize(before + kChunk);
        got = ::read(fd, source.data() + before, kChunk);
        source.resize(before + (got > 0 ? static_cast<std::size_t>(got) : 0));
    } while (got > 0 || (got < 0 && errno == EINTR));
    ::close(fd);
    // Only a loop that ended at end of file counts as success; bytes read before an error stay in
    // source.
    return got == 0;
}

// A name or path as the script gives it (what is typed is never copied out).
std::string word(const Argument& argument) {
    return {argument.value.data(), argument.value.size()};
}

// Accepts only an unquoted, non-empty argument whose whole text strtol reads in base 10: "42" and
// "-3" pass, "12a" fails. value is written even when false is returned, so callers use it only on
// true.
bool number(const Argument& argument, long& value) {
    if (argument.quoted || argument.value.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(argument.value.c_str(), &end, 10);
    return *end == '\0';
}

// The arguments of "choose" and "mouse": exactly two numbers.
bool two_numbers(const std::vector<Argument>& args, long& first, long& second) {
    // Evaluation stops at the first failure, so a count other than two never reads an argument,
    // and first may be set when second fails.
    return args.size() == 2 && number(args[0], first) && number(args[1], second);
}

// Why an action whose arguments do not fit its verb is refused.
InputResult wrong_arguments(const std::string& verb) {
    return InputResult{"wrong arguments for " + verb};
}

// Case-insensitive, so a script may write "enter" or "ok" for "Enter" or "OK".
bool same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// One move to a random point of the dialog that no control covers; nothing when a
// thousand tries found none.
template <typename Next> std::optional<InputResult> move_to_free_point(HWND dialog, Next& next) {
    // x and y are generator values modulo the dialog's size, so each lies in [0, width) and [0,
    // height). A zero width or height skips the loop and gives nothing at once. A free point
    // returns move_mouse's own result, which may itself be a refusal.
    const auto width = static_cast<std::uint32_t>(user::dialog_width(dialog));
    const auto height = static_cast<std::uint32_t>(user::dialog_height(dialog));
    for (int attempt = 0; attempt < 1000 && width && height; ++attempt) {
        const int x = static_cast<int>(next() % width);
        const int y = static_cast<int>(next() % height);
        if (!user::over_mouse_control(dialog, x, y)) {
            return user::move_mouse(x, y);
        }
    }
    return std::nullopt;
}

class ScriptView final : public user::View {
public:
    ScriptView(const std::string& scriptPath, const std::string& transcriptPath);

    bool step() override;
    void dialog_opened(HWND dialog) override;
    void dialog_closed(HWND dialog, INT_PTR code) override;
    void focus_changed(HWND control) override;
    void message_box_opened(const user::MessageBoxInfo& box) override;
    void beep(UINT type) override { m_transcript.write("beep " + hex(type)); }
    void cursor_changed(bool wait) override {
        m_transcript.write(wait ? "cursor wait" : "cursor normal");
    }
    void help_shown(HWND window, UINT command, ULONG_PTR data) override;
    void menu_shown(HWND control) override {
        m_transcript.write("menu " + std::to_string(GetDlgCtrlID(control)));
    }
    std::optional<std::string> choose_file(const user::FileDialogInfo& info) override;

private:
    InputResult perform(const Action& action);
    InputResult perform_mouse(const Action& action);
    InputResult key(const std::string& name);
    InputResult random_moves(long count, long seed);
    InputResult answer(const std::string& name);
    void dump();
    void fail(int line, const std::string& why);

    Transcript m_transcript;
    std::vector<Action> m_actions;
    // Index of the next action to run. step and choose_file both advance it, so every action is
    // used once, in script order.
    std::size_t m_next = 0;
    // One past the script's last line, named when the script runs out while a window is still
    // open.
    int m_lastLine = 0;
    std::string m_fault;
};

ScriptView::ScriptView(const std::string& scriptPath, const std::string& transcriptPath)
    : m_transcript(transcriptPath) {
    user::Text source;
    if (!read_script(scriptPath, source)) {
        m_fault = "cannot read the script " + scriptPath;
        return;
    }
    m_actions = read_actions(source);
    // One more than the count of newlines: "a\nb\n" gives 3, so an ending that needs more input is
    // blamed on the line past the last.
    m_lastLine = static_cast<int>(std::count(source.begin(), source.end(), '\n')) + 1;
}

bool ScriptView::step() {
    if (!m_fault.empty()) {
        m_transcript.write("error line 0: " + m_fault);
        return false;
    }
    // Running out of actions while the model still asks for input is an error, reported at
    // m_lastLine.
    if (m_next >= m_actions.size()) {
        m_transcript.write("error line " + std::to_string(m_lastLine) +
                           ": the script ended while a window is open");
        return false;
    }
    // Taken before it runs: an action may open a message box, whose loop asks for the next.
    const Action& action = m_actions[m_next++];
    // An action the reader could not parse carries its fault, which is reported at its line and
    // never run.
    const InputResult result = action.fault.empty() ? perform(action) : InputResult{action.fault};
    if (!result.ok()) {
        m_transcript.write("error line " + std::to_string(action.line) + ": " + result.error);
        return false;
    }
    return true;
}

// Chooses by the exact, case-sensitive verb, checks that the arguments fit it and returns the
// model's own result, so a refusal by the model becomes the script's error. For example, type with
// 1001 and a quoted text types that text into control 1001, while the same text unquoted gives
// "wrong arguments for type".
InputResult ScriptView::perform(const Action& action) {
    const auto& args = action.arguments;
    const std::string& verb = action.verb;
    long id = 0;
    long value = 0;
    if (verb == "type" || verb == "paste") {
        if (args.size() != 2 || !number(args[0], id) || !args[1].quoted) {
            return wrong_arguments(verb);
        }
        return verb == "type" ? user::type_text(static_cast<int>(id), args[1].value)
                              : user::paste_text(static_cast<int>(id), args[1].value);
    }
    if (verb == "clear" || verb == "click") {
        if (args.size() != 1 || !number(args[0], id)) {
            return wrong_arguments(verb);
        }
        return verb == "clear" ? user::clear_text(static_cast<int>(id))
                               : user::click(static_cast<int>(id));
    }
    if (verb == "key") {
        return args.size() == 1 && !args[0].quoted ? key(word(args[0])) : wrong_arguments(verb);
    }
    if (verb == "close" || verb == "help" || verb == "dump") {
        if (!args.empty()) {
            return wrong_arguments(verb);
        }
        if (verb == "dump") {
            dump();
            return {};
        }
        return verb == "close" ? user::press_close() : user::press_help();
    }
    if (verb == "rightclick" || verb == "mouse" || verb == "mouse-random") {
        return perform_mouse(action);
    }
    if (verb == "choose") {
        if (!two_numbers(args, id, value)) {
            return wrong_arguments(verb);
        }
        return user::choose_item(static_cast<int>(id), static_cast<int>(value));
    }
    if (verb == "answer") {
        return args.size() == 1 && !args[0].quoted ? answer(word(args[0])) : wrong_arguments(verb);
    }
    // These verbs are taken only by choose_file while a file dialog asks for an answer; reaching
    // them here means none is open.
    if (verb == "file" || verb == "file-cancel") {
        return InputResult{"no file dialog is open"};
    }
    return InputResult{"unknown action " + verb};
}

InputResult ScriptView::perform_mouse(const Action& action) {
    const auto& args = action.arguments;
    const std::string& verb = action.verb;
    long id = 0;
    long value = 0;
    if (verb == "rightclick") {
        // Takes zero or one control number; with none, right_click is given no control id.
        if (args.size() > 1 || (args.size() == 1 && !number(args[0], id))) {
            return wrong_arguments(verb);
        }
        return user::right_click(args.empty() ? std::nullopt
                                              : std::optional<int>(static_cast<int>(id)));
    }
    if (verb == "mouse") {
        if (!two_numbers(args, id, value)) {
            return wrong_arguments(verb);
        }
        return user::move_mouse(static_cast<int>(id), static_cast<int>(value));
    }
    // Only mouse-random reaches here. It takes a count of at least 0 and an optional seed that
    // defaults to 1; a count of 0 moves nothing and succeeds.
    long seed = 1;
    if (args.empty() || args.size() > 2 || !number(args[0], value) || value < 0 ||
        (args.size() == 2 && !number(args[1], seed))) {
        return wrong_arguments(verb);
    }
    return random_moves(value, seed);
}

InputResult ScriptView::key(const std::string& name) {
    using user::Key;
    static const struct {
        const char* name;
        Key key;
    } keys[] = {{"Enter", Key::enter},
                {"Escape", Key::escape},
                {"Tab", Key::tab},
                {"Shift+Tab", Key::shift_tab},
                {"F1", Key::f1},
                {"Space", Key::space},
                {"Up", Key::up},
                {"Down", Key::down},
                {"Left", Key::left},
                {"Right", Key::right},
                {"Home", Key::home},
                {"End", Key::end},
                {"Backspace", Key::backspace},
                {"Delete", Key::del}};
    // Named keys are matched first, case-insensitively, so "shift+tab" finds Shift+Tab.
    for (const auto& entry : keys) {
        if (same(name, entry.name)) {
            return user::press_key(entry.key);
        }
    }
    // Then Alt with one letter or digit, exactly five characters: "Alt+x" presses Key::alt_letter
    // with 'x' as written, while "Alt+F4" is an unknown key.
    if (name.size() == 5 && strncasecmp(name.c_str(), "Alt+", 4) == 0 &&
        std::isalnum(static_cast<unsigned char>(name[4]))) {
        return user::press_key(Key::alt_letter, name[4]);
    }
    return InputResult{"unknown key " + name};
}

InputResult ScriptView::random_moves(long count, long seed) {
    // A small generator of our own, so the same seed gives the same moves everywhere.
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761U + 1;
    // An xorshift step over a state that starts at seed times 2654435761 plus 1, wrapped to 32
    // bits; seed 1 starts it at 2654435762.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (long i = 0; i < count; ++i) {
        // The dialog is looked up again before every move, so the moves stop with an error once no
        // dialog is active or a message box is up.
        const HWND dialog = user::active_dialog();
        if (!dialog || user::message_box_open()) {
            return InputResult{"no dialog takes the mouse"};
        }
        const std::optional<InputResult> moved = move_to_free_point(dialog, next);
        if (!moved) {
            return InputResult{"the dialog has no free surface for the mouse"};
        }
        // The first refused move ends the run with its refusal; moves already made stay.
        if (!moved->ok()) {
            return *moved;
        }
    }
    return {};
}

// A button by the name it shows ("OK", "Yes", ...), among those the open box has.
InputResult ScriptView::answer(const std::string& name) {
    // The innermost modal window must exist and a message box must be open. Its button names come
    // from its style through describe_message_box, and the match is case-insensitive, so "yes"
    // chooses Yes.
    const user::Window* box = user::find_window(user::innermost_modal());
    if (!box || !user::message_box_open()) {
        return InputResult{"no message box is open"};
    }
    const user::MessageBoxDescription description = user::describe_message_box(box->style);
    for (int i = 0; i < description.buttonCount; ++i) {
        if (same(name, description.buttons[i].name)) {
            return user::answer_message_box(description.buttons[i].answer);
        }
    }
    return InputResult{"the message box has no such button"};
}

void ScriptView::dump() {
    // Writes the state lines of the innermost modal window, one transcript line each, and gives no
    // input.
    for (const std::string& line : state_lines(user::innermost_modal())) {
        m_transcript.write(line);
    }
}

// The same error line form that step writes, for the file-dialog path, where no result goes back
// through step.
void ScriptView::fail(int line, const std::string& why) {
    m_transcript.write("error line " + std::to_string(line) + ": " + why);
}

// The file dialog takes exactly one answer from the script: a file, or a cancel.
std::optional<std::string> ScriptView::choose_file(const user::FileDialogInfo& info) {
    // Filter labels are joined with "|": labels "Text" and "All" give "Text|All".
    std::string labels;
    for (std::size_t i = 0; i < info.filters.size(); ++i) {
        labels += (i ? "|" : "") + info.filters[i].label;
    }
    // The dialog is recorded before the script is checked, so the transcript shows it even when
    // the answer fails.
    m_transcript.write("filedialog initial=" + quote(info.initialName) +
                       " filter=" + quote(labels) + " defext=" + quote(info.defaultExtension) +
                       " flags=" + hex(info.flags) + " folder=" + quote(info.folder) +
                       (info.save ? " save=1" : ""));
    if (!m_fault.empty()) {
        fail(0, m_fault);
        return std::nullopt;
    }
    if (m_next >= m_actions.size()) {
        fail(m_lastLine, "the script ended while a window is open");
        return std::nullopt;
    }
    // Consumes the next action as step does. A file action with one quoted argument returns that
    // path; file-cancel with no arguments returns nothing, which is a cancel.
    const Action& action = m_actions[m_next++];
    std::string why = action.fault;
    if (why.empty()) {
        const auto& args = action.arguments;
        if (action.verb == "file" && args.size() == 1 && args[0].quoted) {
            return word(args[0]);
        }
        if (action.verb == "file-cancel" && args.empty()) {
            return std::nullopt;
        }
        // A file verb with bad arguments gets the usual wrong-arguments message; any other verb is
        // refused because this dialog needs a file answer.
        why = action.verb == "file" || action.verb == "file-cancel"
                  ? wrong_arguments(action.verb).error
                  : "a file dialog is open";
    }
    // A failure also returns nothing; only the error line and the ended modal windows tell it
    // apart from a cancel.
    fail(action.line, why);
    // Whatever else is open is cancelled too, as after any action that does not fit.
    user::end_all_modal();
    return std::nullopt;
}

void ScriptView::dialog_opened(HWND dialog) {
    const user::Window* window = user::find_window(dialog);
    // One line per dialog: its template id, its quoted title, and 1 or 0 for the system-modal
    // style and for the context-help extended style.
    m_transcript.write("open dialog " + std::to_string(window->templateId) + " title=" +
                       quote(std::string_view(window->text.data(), window->text.size())) +
                       " sysmodal=" + ((window->style & DS_SYSMODAL) ? "1" : "0") +
                       " help=" + ((window->exStyle & WS_EX_CONTEXTHELP) ? "1" : "0"));
}

void ScriptView::dialog_closed(HWND dialog, INT_PTR code) {
    const user::Window* window = user::find_window(dialog);
    // A handle the model no longer finds is logged with template id 0.
    m_transcript.write("end dialog " + std::to_string(window ? window->templateId : 0) +
                       " code=" + std::to_string(code));
}

void ScriptView::focus_changed(HWND control) {
    m_transcript.write("focus " + std::to_string(GetDlgCtrlID(control)));
}

void ScriptView::message_box_opened(const user::MessageBoxInfo& box) {
    m_transcript.write("msgbox text=" + quote(box.text) + " caption=" + quote(box.caption) +
                       " style=" + hex(box.style));
}

void ScriptView::help_shown(HWND window, UINT command, ULONG_PTR data) {
    m_transcript.write("help window=" + std::to_string(GetDlgCtrlID(window)) +
                       " command=" + hex(command) + " context=" + hex(static_cast<unsigned>(data)));
}

} // namespace

// A script that cannot be read still gives a view, whose first request for input reports the
// fault.
std::unique_ptr<user::View> make_script_view(const std::string& scriptPath,
                                             const std::string& transcriptPath) {
    return std::make_unique<ScriptView>(scriptPath, transcriptPath);
}

} // namespace vorn::views
