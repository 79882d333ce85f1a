// The terminal's own file dialog: the folder's listing (folders, then the files that the
// pattern lets through), the typed name, the file type, Open and Cancel. Folders are shown
// as the host names them ("/home/ann/keys"), not in the Windows form the framework asks
// in. It owns its state, turns input into an answer (an open dialog refuses a name that
// names nothing there at once, saying so) and paints itself; the view only feeds it events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal_paint.h"
#include "user/view.h"
#include "views/terminal_input.h"

namespace vorn::views {

struct FileEntry {
    std::string name;
    bool folder = false;
};

class FileDialog {
public:
    // The dialog over the framework's question. A pattern kept from the last ask (the
    // person opened a folder or typed a pattern) is listed instead of the initial one.
    FileDialog(const user::FileDialogInfo& info, const std::optional<std::string>& pattern);

    enum class State { asking, answered, cancelled };
    // One key or mouse report.
    State input(const TermEvent& event);
    // The name as the person gave it, once answered: a file, a folder, or a pattern.
    const std::string& answer() const { return m_answer; }
    // The pattern for the next ask after this answer, if the answer asks again.
    std::string pattern_after() const;
    // The folder as the dialog shows it: its host path, in the code page.
    std::string folder_shown() const;
    // Why the last name given was refused; empty when none was (or input came since).
    const std::string& refusal() const { return m_refusal; }
    void paint();

private:
    State open_chosen();
    void select(int index);
    State on_click(const TermEvent& event);
    void next_type();
    void paint_buttons(int buttonRow, int left, int inner);

    std::string m_folder;  // Windows form, as the framework asks in and takes answers
    std::string m_host;    // the same folder on the host, as it is listed and shown
    std::string m_pattern; // which files the listing shows
    bool m_open;           // an open dialog: only an existing file is taken
    std::string m_defaultExtension;
    std::string m_refusal;
    std::vector<FileEntry> m_entries;
    int m_selected = -1;
    int m_first = 0; // first entry shown
    std::string m_name;
    std::vector<user::FileFilter> m_types; // the file types offered, Tab going on to the next
    std::size_t m_typeIndex = 0;
    std::string m_initialWildcard; // stands in for a type that names no pattern
    std::string m_type;            // the file type's label
    std::optional<Hit> m_press;    // where the left button went down
    std::vector<Region> m_regions;
    std::string m_answer;
};

// The pattern a listing starts with: the initial name's wildcard, else the first filter's
// pattern, else every file.
std::string initial_pattern(const user::FileDialogInfo& info);
// A host folder's entries: ".." first unless it is the root (or the folder above has no
// Windows form to answer with), then its folders, then the files that match the pattern
// (case-insensitively), each group by name, in the code page; hidden names left out.
std::vector<FileEntry> list_folder(const std::string& hostFolder, const std::string& pattern);
// The host folder above, as a whole path: /a/b gives /a, /a gives /, / stays.
std::string parent_folder(const std::string& hostFolder);
bool has_wildcard(const std::string& name);

} // namespace vorn::views
