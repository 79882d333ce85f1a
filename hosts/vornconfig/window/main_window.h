// vornconfig's main window: a status line from the key manager's probe, the list of
// stored private keys and certificates, and the actions as buttons. Every action runs a
// QMDXSC32 export or a key manager operation; the window stays disabled while it runs
// (it owns the dialog), then shows what came of it in its info bar and reads the list
// again. It follows the key manager: a start, a stop or a lock shows within seconds, and
// F5 or coming back to the window reads it again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Win32 names first: GLib's TRUE and FALSE are macros that would rewrite them.
#include "../entry_pages.h"
#include "../import_batch.h"
#include "../key_manager_probe.h"
#include "../library.h"
#include "../workflows.h"
#include "entry_rows.h"
#include "window_actions.h"

#include <unordered_map>

#include <gtk/gtk.h>

namespace vornconfig {

class MainWindow {
public:
    // QMDXSC32 is loaded from qmdxsc32Path when the first action needs it.
    explicit MainWindow(std::string qmdxsc32Path);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window and returns once it is closed.
    void run();

private:
    enum class Action {
        log_in,
        lock,
        password,
        create_key,
        add_key,
        add_certificate,
        show,
        export_entry,
        remove,
        move,
        unblock,
    };
    static constexpr int kActions = static_cast<int>(Action::unblock) + 1;
    GtkWidget*& button(Action action) { return m_buttons[static_cast<int>(action)]; }

    void make_info_bar();
    GtkWidget* make_buttons();
    GtkWidget* make_list();
    GtkWidget* add_button(GtkWidget* box, const char* label, Action action);
    // Reading the key manager: its state at once, the entries in pages (main_window_rows.cpp).
    void refresh(bool stored = false);
    void show_status();
    void start_reading(bool changed);
    void stop_reading();
    static gboolean on_pages(gpointer self);
    bool take_pages();
    bool compare_arrived();
    void build_rows();
    void put_rows();
    void swap_in_rows();
    void end_reading();
    void select_row(GtkTreeIter* iter);
    void watch_sorting();
    static void on_sorted(GtkTreeSortable* sortable, gpointer self);
    void bring_selected_into_view(); // soon, once the rows have their places
    void scroll_to_selected();       // when the selected row is not wholly in view
    void update_buttons();
    void tell(const Told& told);
    void perform(Action action);
    Told run_action(Action action);
    Told log_in_told(const Library& loaded);
    Told added(const WorkflowResult& result, const std::string& done);
    Told add_key_file(const Library& loaded);
    Told show_stored(const Library& loaded, const kmi_certificate& listed);
    Told export_to_file(const kmi_certificate& entry);
    Told remove_after_asking(const kmi_certificate& entry);
    // Gives the selected peer's public value a new address, typed in a small dialog.
    Told move_after_asking(const kmi_certificate& entry);
    // Lets a blocked address (the selected entry's, or one chosen) go in clear.
    Told unblock_after_asking();
    // The selected entry's name and kind (the window keeps no attributes).
    std::optional<kmi_certificate> selected() const;
    std::optional<ListedEntry> selected_listed() const;

    static void on_button(GtkButton* button, gpointer self);
    static void on_row_activated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column,
                                 gpointer self);
    static void on_selection_changed(GtkTreeSelection* selection, gpointer self);
    void append_trust_columns();
    void append_protection_column();
    void show_protection();
    void mark_protection(const std::unordered_map<std::string, std::string>& before);
    std::string protection_of(const kmi_certificate& entry) const;
    static gint compare_nodes(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer self);
    static gboolean on_open_keys(gpointer self);
    static void on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                        GtkSelectionData* data, guint info, guint time, gpointer self);
    void add_dropped(const std::vector<std::string>& hostPaths);
    Told store_dropped(const std::string& hostPath);
    void import_dropped(const std::vector<std::string>& hostPaths);
    static gboolean on_import_progress(gpointer self);
    static gboolean on_list_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_close_keys(GtkAccelGroup* group, GObject* window, guint key,
                                  GdkModifierType modifiers);
    static void on_info_response(GtkInfoBar* bar, gint response, gpointer self);
    static gboolean on_follow(gpointer self);
    static gboolean on_focus_in(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_refresh_keys(gpointer self);
    static gboolean on_first_draw(GtkWidget* widget, cairo_t* cairo, gpointer self);

    const Library* library();

    std::string m_libraryPath;
    std::unique_ptr<Library> m_library;
    KeyManagerState m_state;
    // What the last complete listing said of damage, for the status line (empty: none).
    std::string m_damage;
    std::vector<ListedEntry> m_entries; // the listing the rows show, by entry_index
    std::vector<GtkTreeIter> m_rows;    // the row of each
    std::size_t m_damaged = 0;          // how many of them came marked DAMAGED
    // The rows being read: shown as each page arrives while none were shown; else first
    // compared with those shown as they arrive, and only when they differ read again into a
    // model of their own, which then takes the place of the one shown.
    struct Reading {
        std::unique_ptr<EntryPages> pages;
        bool live = false;
        std::vector<kmi_certificate> entries; // arrived, not yet in a model
        std::size_t placed = 0;               // how many of them are
        std::size_t compared = 0;             // not building: how many matched those shown
        GtkListStore* store = nullptr;        // the model they go to (none: comparing)
        std::vector<ListedEntry> listing;     // a model of their own: its listing
        std::vector<GtkTreeIter> rows;        // and the row of each
        std::size_t damaged = 0;              // how many came marked DAMAGED
        std::size_t keyRows = 0;              // private keys go first: the next one's place
        std::optional<GtkTreeIter> wanted;    // the row to select once they are in
    };
    Reading m_reading;
    guint m_pageTimer = 0; // takes the pages that arrived, while the entries are read
    std::optional<ListedEntry> m_selectAfter; // the entry to select once listed
    guint m_bringIntoView = 0;                // brings the selected row into view
    GtkWidget* m_window = nullptr;
    GtkWidget* m_content = nullptr;
    GtkWidget* m_infoBar = nullptr;
    GtkWidget* m_infoText = nullptr;
    GtkWidget* m_infoDetails = nullptr; // an expander: each refused file of an import
    GtkWidget* m_infoDetailText = nullptr;
    GtkWidget* m_status = nullptr;
    GtkWidget* m_protectionLine = nullptr; // what the packet service protects
    // Each peer's protection by the name the packet service gives it.
    std::unordered_map<std::string, std::string> m_protection;
    GtkWidget* m_list = nullptr;
    GtkListStore* m_store = nullptr;
    GtkWidget* m_buttons[kActions] = {};
    bool m_busy = false;
    std::string m_added;   // the name of the entry the last action added, to select
    guint m_follow = 0;    // the timer that notices the key manager's changes
    guint m_firstRead = 0; // the entries' first reading, once the first frame is drawn
    bool m_drawn = false;
    std::unique_ptr<ImportRun> m_import; // files dropped together, being stored
    guint m_importTimer = 0;             // tells how far that is
};

} // namespace vornconfig
