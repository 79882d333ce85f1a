// The terminal's own file dialog: the folder's listing (folders, then the files that the
// pattern lets through), the typed name, the file type, Open and Cancel. It owns its state,
// turns input into an answer and paints itself; the view only feeds it events.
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
    void paint();

private:
    State open_chosen();
    void select(int index);
    State on_click(const TermEvent& event);
    void next_type();

    std::string m_folder;  // Windows form, as the framework lists it
    std::string m_pattern; // which files the listing shows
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
// The folder's entries: ".." first unless it is a drive's root, then its folders, then
// the files that match the pattern (case-insensitively), each group by name; hidden
// names left out.
std::vector<FileEntry> list_folder(const std::string& windowsFolder, const std::string& pattern);
// The folder above, as a whole path: C:\A\B gives C:\A, C:\A gives C:\, C:\ stays.
std::string parent_folder(const std::string& windowsFolder);
bool has_wildcard(const std::string& name);

} // namespace vorn::views
