/*
 * Adapts a module's table of C functions to user::View: each override calls the matching entry
 * with the module's handle, m_table.view, as the first argument, and turns model types into flat
 * snapshot structs where needed. The table is copied in at construction, and the destructor calls
 * destroy on that handle once. Copying is deleted, so no second object can destroy the same handle
 * again.
 */
#include "module_view.h"

#include <array>
#include <string>
#include <vector>

namespace vorn::views {

namespace {

class ModuleView final : public user::View {
public:
    explicit ModuleView(const ViewModuleTable& table) : m_table(table) {}
    ~ModuleView() override { m_table.destroy(m_table.view); }
    ModuleView(const ModuleView&) = delete;
    ModuleView& operator=(const ModuleView&) = delete;

    bool step() override { return m_table.step(m_table.view); }
    void dialog_opened(HWND dialog) override { m_table.dialog_opened(m_table.view, dialog); }
    void dialog_closed(HWND dialog, INT_PTR code) override {
        m_table.dialog_closed(m_table.view, dialog, code);
    }
    void focus_changed(HWND control) override { m_table.focus_changed(m_table.view, control); }
    void message_box_opened(const user::MessageBoxInfo& box) override {
        // The snapshot points at the box's own strings, with their sizes, for the length of this
        // call.
        const MessageBoxSnapshot snapshot{box.owner,          box.text.data(),    box.text.size(),
                                          box.caption.data(), box.caption.size(), box.style,
                                          box.description};
        m_table.message_box_opened(m_table.view, &snapshot);
    }
    void beep(UINT type) override { m_table.beep(m_table.view, type); }
    void cursor_changed(bool wait) override { m_table.cursor_changed(m_table.view, wait); }
    void help_shown(HWND window, UINT command, ULONG_PTR data) override {
        m_table.help_shown(m_table.view, window, command, data);
    }
    void menu_shown(HWND control) override { m_table.menu_shown(m_table.view, control); }
    std::optional<std::string> choose_file(const user::FileDialogInfo& info) override;

private:
    ViewModuleTable m_table;
};

std::optional<std::string> ModuleView::choose_file(const user::FileDialogInfo& info) {
    std::vector<FileFilterSnapshot> filters;
    filters.reserve(info.filters.size());
    for (const user::FileFilter& filter : info.filters) {
        // These are c_str pointers into info, borrowed; filters must outlive the choose_file call
        // below.
        filters.push_back({filter.label.c_str(), filter.pattern.c_str()});
    }
    const FileDialogSnapshot snapshot{
        info.save,      info.initialName.c_str(),      info.folder.c_str(), filters.data(),
        filters.size(), info.defaultExtension.c_str(), info.flags};
    // A whole path of the platform's longest, and more.
    std::array<char, 4096> answer{};
    // The module writes the path into answer and returns its length, or a negative value for no
    // file: a return of 12 gives the buffer's first 12 bytes.
    const long length = m_table.choose_file(m_table.view, &snapshot, answer.data(), answer.size());
    if (length < 0) {
        return std::nullopt;
    }
    return std::string(answer.data(), static_cast<std::size_t>(length));
}

} // namespace

std::unique_ptr<user::View> make_module_view(const ViewModuleTable& table) {
    return std::make_unique<ModuleView>(table);
}

} // namespace vorn::views
