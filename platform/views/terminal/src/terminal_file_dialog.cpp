/*
 * Runs the terminal's own file dialog. The constructor maps the Windows folder to its host path
 * (falling back to "/") and lists it with the starting pattern. input turns each key or mouse
 * report into a change of typed name, selection or file type, and returns asking until open_chosen
 * answers or Escape or Cancel ends it. paint redraws the whole screen and rebuilds m_regions,
 * which on_click then hit-tests, so a click acts on the layout of the last paint.
 */
#include "terminal_file_dialog.h"

#include <algorithm>
#include <curses.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "kernel/paths.h"
#include "terminal_draw.h"
#include "terminal_keys.h"
#include "user/file_answer.h"
#include "user/file_filter_match.h"

namespace vorn::views {

namespace {

// The name field holds at most a whole path's worth of characters.
constexpr std::size_t kNameLimit = 259; // MAX_PATH less the terminator
// The dialog's size in cells; paint shrinks it to fit a smaller screen.
constexpr int kWidth = 64;
constexpr int kHeight = 20;

// A host path in the code page, name by name; a name it cannot hold stays as it is.
std::string in_code_page(const std::string& host) {
    std::string shown;
    std::size_t at = 0;
    // The <= bound also handles the name after the last '/'. Example: "/home/x" gives the names
    // "", "home" and "x", joined again with '/'.
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('/', at), host.size());
        const std::string name = host.substr(at, end - at);
        shown += kernel::code_page_name(name).value_or(name);
        if (end < host.size()) {
            shown += '/';
        }
        at = end + 1;
    }
    return shown;
}

std::string last_component(const std::string& name) {
    // Backslash, slash and colon all end a folder part, so "C:*.txt" gives "*.txt".
    const std::size_t at = name.find_last_of("\\/:");
    return at == std::string::npos ? name : name.substr(at + 1);
}

// A line of exactly width cells.
void line(int row, int column, const std::string& text, int width, attr_t attributes) {
    // cut_to pads to the full width, so the attribute (reverse for the chosen entry) covers the
    // whole line.
    put(row, column, cut_to(text, width), width, attributes);
}

} // namespace

bool has_wildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

std::string initial_pattern(const user::FileDialogInfo& info) {
    std::string last = last_component(info.initialName);
    if (has_wildcard(last)) {
        return last;
    }
    if (!info.filters.empty() && !info.filters[0].pattern.empty()) {
        return info.filters[0].pattern;
    }
    return "*";
}

std::string parent_folder(const std::string& hostFolder) {
    std::string parent = hostFolder;
    // Trailing slashes go first, except on a lone root. Example: "/a/b/" becomes "/a/b" and gives
    // "/a"; "/a" finds '/' at 0 and gives "/".
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    const std::size_t at = parent.find_last_of('/');
    return at == std::string::npos || at == 0 ? std::string("/") : parent.substr(0, at);
}

std::vector<FileEntry> list_folder(const std::string& hostFolder, const std::string& pattern) {
    std::vector<FileEntry> folders;
    std::vector<FileEntry> files;
    if (DIR* directory = opendir(hostFolder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            // Listed by its name in the code page; a name the code page cannot hold cannot
            // be handed to the dialog, and is not offered.
            const std::optional<std::string> named = kernel::code_page_name(entry->d_name);
            // A name starting with '.' is skipped; this also drops readdir's own "." and "..",
            // since the listing adds its own ".." below.
            if (!named || named->empty() || (*named)[0] == '.') {
                continue;
            }
            const std::string& name = *named;
            struct stat info {};
            // stat takes the host name, not the code-page one. It follows links, so a link to a
            // folder lists as a folder, and an entry that cannot be stat'ed is left out.
            if (stat((hostFolder + "/" + entry->d_name).c_str(), &info) != 0) {
                continue;
            }
            // Folders always list; only files go through the pattern.
            if (S_ISDIR(info.st_mode)) {
                folders.push_back({name, true});
            } else if (user::file_matches_filter(pattern, name)) {
                files.push_back({name, false});
            }
        }
        closedir(directory);
    }
    auto by_name = [](const FileEntry& a, const FileEntry& b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    std::vector<FileEntry> entries;
    // ".." appears only when the folder above has a Windows form, because open_chosen answers ".."
    // with that form.
    if (hostFolder != "/" && kernel::windows_path(parent_folder(hostFolder))) {
        entries.push_back({"..", true});
    }
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

// m_entries is built from m_host and m_pattern, which are declared before it and so are already
// set. A file type with no pattern falls back to m_initialWildcard.
FileDialog::FileDialog(const user::FileDialogInfo& info, const std::optional<std::string>& pattern)
    : m_folder(info.folder), m_host(kernel::host_path(info.folder).value_or("/")),
      m_pattern(pattern ? *pattern : initial_pattern(info)), m_open(!info.save),
      m_defaultExtension(info.defaultExtension), m_entries(list_folder(m_host, m_pattern)),
      m_types(info.filters), m_initialWildcard(has_wildcard(last_component(info.initialName))
                                                   ? last_component(info.initialName)
                                                   : std::string("*")),
      m_type(info.filters.empty() ? "All files" : info.filters[0].label) {}

void FileDialog::next_type() {
    if (m_types.empty()) {
        return;
    }
    // Tab wraps after the last type. The selection and scroll reset because their indices belonged
    // to the old listing.
    m_typeIndex = (m_typeIndex + 1) % m_types.size();
    const user::FileFilter& type = m_types[m_typeIndex];
    m_type = type.label;
    m_pattern = type.pattern.empty() ? m_initialWildcard : type.pattern;
    m_entries = list_folder(m_host, m_pattern);
    m_selected = -1;
    m_first = 0;
}

std::string FileDialog::folder_shown() const {
    return in_code_page(m_host);
}

std::string FileDialog::pattern_after() const {
    const std::string last = last_component(m_answer);
    // A wildcard answered in the last part carries on to the next ask; otherwise the current
    // pattern does.
    return has_wildcard(last) ? last : m_pattern;
}

void FileDialog::select(int index) {
    const int count = static_cast<int>(m_entries.size());
    // Callers only pass indices into a non-empty listing; the clamp holds Up at the first entry
    // and Down at the last. Choosing a folder empties the name, so Enter then opens the entry and
    // not stale text.
    m_selected = std::clamp(index, 0, count - 1);
    const FileEntry& entry = m_entries[static_cast<std::size_t>(m_selected)];
    m_name = entry.folder ? std::string() : entry.name;
}

// The typed name, else the chosen entry (".." as the whole path of the folder above, in
// Windows form, as the framework takes it). A typed name that names nothing there is
// refused by an open dialog, which stays.
FileDialog::State FileDialog::open_chosen() {
    if (!m_name.empty()) {
        // The typed name is read against the Windows folder with the default extension. Only an
        // open dialog refuses a name found missing; a save dialog takes it.
        const user::FileAnswer read = user::read_file_answer(m_name, m_folder, m_defaultExtension);
        if (m_open && read.kind == user::FileAnswer::Kind::missing) {
            m_refusal = "No file \"" + m_name + "\" here: type another name.";
            return State::asking;
        }
        m_answer = m_name;
        return State::answered;
    }
    // Nothing typed and nothing chosen: Enter does nothing.
    if (m_selected < 0 || m_selected >= static_cast<int>(m_entries.size())) {
        return State::asking;
    }
    const std::string& name = m_entries[static_cast<std::size_t>(m_selected)].name;
    // A file or folder entry is answered by its bare name.
    if (name != "..") {
        m_answer = name;
        return State::answered;
    }
    const std::optional<std::string> above = kernel::windows_path(parent_folder(m_host));
    if (!above) {
        return State::asking;
    }
    m_answer = *above;
    return State::answered;
}

FileDialog::State FileDialog::on_click(const TermEvent& event) {
    // Only left-button presses and releases count; motion reports and other buttons leave the
    // dialog as it is.
    if (event.button != MouseButton::left || (!event.pressed && !event.released)) {
        return State::asking;
    }
    // A click is a press and a release on the same thing; it acts on the release.
    const Region* under = nullptr;
    // Regions are one row tall; a later region over the same cell wins.
    for (const Region& region : m_regions) {
        const Cells& cells = region.cells;
        if (event.row == cells.row && event.column >= cells.column &&
            event.column < cells.column + cells.width) {
            under = &region;
        }
    }
    if (event.pressed) {
        m_press = under ? std::optional<Hit>(under->hit) : std::nullopt;
        return State::asking;
    }
    const std::optional<Hit> pressed = m_press;
    m_press.reset();
    // A release over something other than the press's target is no click.
    if (!under || pressed != under->hit) {
        return State::asking;
    }
    if (under->hit.kind == Hit::box_button) {
        // The box buttons carry IDOK or IDCANCEL as their index.
        return under->hit.index == IDOK ? open_chosen() : State::cancelled;
    }
    // A second click on the chosen entry opens it.
    if (under->hit.index == m_selected) {
        return open_chosen();
    }
    select(under->hit.index);
    return State::asking;
}

FileDialog::State FileDialog::input(const TermEvent& event) {
    // A refusal shows only until the next event.
    m_refusal.clear();
    switch (event.key) {
    case TermKey::escape:
        return State::cancelled;
    case TermKey::enter:
        return open_chosen();
    case TermKey::up:
    case TermKey::down:
        if (!m_entries.empty()) {
            // With nothing chosen yet, Up or Down chooses the first entry.
            select(m_selected < 0 ? 0 : m_selected + (event.key == TermKey::up ? -1 : 1));
        }
        return State::asking;
    case TermKey::backspace:
        if (!m_name.empty()) {
            m_name.pop_back();
        }
        return State::asking;
    case TermKey::character:
        // Text that would take the name past kNameLimit is dropped whole, not in part.
        if (const std::optional<std::string> text = typed_text(event);
            text && m_name.size() + text->size() <= kNameLimit) {
            m_name += *text;
        }
        return State::asking;
    case TermKey::mouse:
        return on_click(event);
    case TermKey::tab:
        next_type();
        return State::asking;
    default:
        return State::asking;
    }
}

// Open and Cancel on the row, centred in the inner width from left.
void FileDialog::paint_buttons(int buttonRow, int left, int inner) {
    const std::string open = "< Open >";
    const std::string cancel = "[ Cancel ]";
    // Example: left 2 and inner 60 put Open at column 22 and Cancel at 34, four cells apart around
    // the middle.
    const int openColumn = left + inner / 2 - static_cast<int>(open.size()) - 2;
    const int cancelColumn = left + inner / 2 + 2;
    put(buttonRow, openColumn, open, static_cast<int>(open.size()), A_BOLD);
    put(buttonRow, cancelColumn, cancel, static_cast<int>(cancel.size()), A_NORMAL);
    m_regions.push_back({Cells{buttonRow, openColumn, 1, static_cast<int>(open.size())},
                         Hit{Hit::box_button, nullptr, IDOK}});
    m_regions.push_back({Cells{buttonRow, cancelColumn, 1, static_cast<int>(cancel.size())},
                         Hit{Hit::box_button, nullptr, IDCANCEL}});
}

void FileDialog::paint() {
    m_regions.clear();
    erase();
    const int width = std::min(COLS, kWidth);
    const int height = std::min(LINES - 1, kHeight);
    const Cells outline{std::max(0, (LINES - 1 - height) / 2), std::max(0, (COLS - width) / 2),
                        height, width};
    const int left = outline.column + 2;
    const int inner = width - 4;
    frame(outline, "");
    put(outline.row, outline.column + (width - 6) / 2, " Open ", 6, A_BOLD);
    line(outline.row + 1, left, "Look in: " + folder_shown() + "   (" + m_pattern + ")", inner,
         A_NORMAL);
    // The listing, scrolled so that the chosen entry shows.
    const int listRows = height - 7;
    const int count = static_cast<int>(m_entries.size());
    if (m_selected >= 0) {
        // This keeps the chosen entry within the shown rows. Example: listRows 13 and selected 20
        // turn m_first 0 into 8.
        m_first = std::clamp(m_first, m_selected - listRows + 1, m_selected);
    }
    // Then the window does not scroll past the end of the listing.
    m_first = std::clamp(m_first, 0, std::max(0, count - listRows));
    for (int i = 0; i < listRows && m_first + i < count; ++i) {
        const int index = m_first + i;
        const FileEntry& entry = m_entries[static_cast<std::size_t>(index)];
        const Cells cells{outline.row + 2 + i, left, 1, inner};
        line(cells.row, cells.column, entry.folder ? entry.name + "/" : entry.name, inner,
             index == m_selected ? A_REVERSE : A_NORMAL);
        m_regions.push_back({cells, Hit{Hit::drop_item, nullptr, index}});
    }
    // A listing of nothing, or of ".." alone, says so on its first free row.
    if (count == 0 || (count == 1 && m_entries[0].name == "..")) {
        line(outline.row + 2 + count, left, "(no files of this type here)", inner, A_DIM);
    }
    // The name field, its end in view.
    const int nameRow = outline.row + height - 5;
    put(nameRow, left, "File name:", 10, A_NORMAL);
    const int field = inner - 11;
    const std::size_t room = static_cast<std::size_t>(std::max(1, field - 2));
    // Only the name's tail shows, leaving the caret's cell inside the brackets. Example: field 38
    // gives room 36; a 40-character name shows from 5, which is 35 characters.
    const std::size_t shownFrom = m_name.size() >= room ? m_name.size() - room + 1 : 0;
    line(nameRow, left + 11, "[" + m_name.substr(shownFrom), field - 1, A_UNDERLINE);
    put(nameRow, left + 11 + field - 1, "]", 1, A_NORMAL);
    line(nameRow + 1, left, "Files of type: " + m_type, inner, A_NORMAL);
    if (!m_refusal.empty()) {
        line(nameRow - 1, left, m_refusal, inner, A_BOLD);
    }
    paint_buttons(outline.row + height - 2, left, inner);
    line(LINES - 1, 0,
         fitted_hints({"Up/Down: choose", "Enter: open", "Tab: file type", "Esc: cancel",
                       "type a name, a folder or a pattern"},
                      COLS - 1),
         COLS, A_DIM);
    // left + 11 holds '[', so the caret goes just after the last shown character.
    move(nameRow, left + 12 + static_cast<int>(m_name.size() - shownFrom));
    curs_set(1);
    refresh();
}

} // namespace vorn::views
