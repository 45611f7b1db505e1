// QuilmoStartMenu's one window: a filter, the list of every application found and
// added, and its buttons; the background scan, filtering, type-ahead, launching
// and the list's editing.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "launch_menus/kit.h"
#include "launch_menus/start_menu_file.h"
#include "shell/background_task.h"
#include "shell/typeahead.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
// Forward declarations are enough here because this header uses both types only through a pointer
// or a reference.
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::launch_menus {

// The frame keeps its item lists as separate vectors of values, so an edit to an item in one list
// does not reach the copies in the others; a change has to be carried through by rebuilding or
// refiltering.
class QuilmoStartMenuFrame : public wxFrame {
  public:
    /// `scheduler` runs the JAWS watch (nullptr: the UI scheduler).
    explicit QuilmoStartMenuFrame(shell::Speaker* speaker, shell::Scheduler* scheduler = nullptr);
    ~QuilmoStartMenuFrame() override;

    void start_background_refresh();
    void announce_status(const std::string& text);
    /// Says, once, that the data file could not be read and where it was kept.
    void tell_set_aside();
    /// `text`, followed by that sentence when it is still to be said.
    std::string with_set_aside(const std::string& text);
    std::string describe_where_am_i() const;
    std::string context_help_text() const;

  private:
    using MenuItem = start_menu::MenuItem;
    // These values index buttons_, so LAUNCH is slot 0 and CLOSE is slot 12. BUTTON_COUNT must
    // stay last: it is then 13, the number of real buttons, and sizes the array. A new button goes
    // before it.
    enum Button {
        LAUNCH,
        REMOVE,
        RENAME,
        ADD_FILE,
        ADD_MAIN,
        DESKTOP,
        STARTUP,
        UNINSTALL,
        STARTUP_PROGRAMS,
        MOVE_UP,
        MOVE_DOWN,
        RESTORE,
        CLOSE,
        BUTTON_COUNT
    };

    std::filesystem::path data_file() const;
    bool save_or_report(const std::string& failure);
    void save_cache();
    void rebuild_items(bool announce, bool keep_selection);
    void refresh_items(bool announce, bool scan, bool keep_selection);
    void apply_filter(bool keep_selection = true);
    std::vector<std::string> format_item_names() const;
    void set_buttons_enabled(bool has_items);
    void update_desktop_label();
    const MenuItem* current_item() const;
    // An empty result means no row, which keeps that case apart from row 0.
    std::optional<size_t> current_row() const;
    void select_key(const std::string& key);
    // Returned by value, so the result stays usable while the lists are rebuilt, for example
    // during a removal.
    std::vector<MenuItem> marked_items() const;
    bool refuse(const std::string& action);

    void on_char_hook(wxKeyEvent& event);
    bool handle_list_typeahead(wxKeyEvent& event);
    void run_command(const std::string& name);
    void on_filter_changed();
    void on_launch();
    void on_toggle_close_after_launch();
    void on_command_centre();
    void on_focus_filter();
    void on_refresh();
    void on_options();
    void on_move(int direction);
    void on_toggle_mark();
    void on_report_marked();
    void on_clear_marked();
    void on_remove();
    void remove_items(const std::vector<MenuItem>& items);
    void on_restore_removed();
    void on_rename();
    void on_add_file();
    void on_add_to_main_menu();
    void on_create_desktop_shortcut();
    void on_add_to_startup_group();
    void on_tool(bool uninstall);
    void reload_from_data_location();
    void on_close();

    shell::Speaker* speaker_;
    // A reference cannot be null or rebound, so a null constructor argument has to be replaced
    // before this is initialised, and the scheduler must outlive the frame.
    shell::Scheduler& scheduler_;
    std::filesystem::path data_folder_;
    shell::Announce announce_;
    Json data_;
    std::string set_aside_notice_;  // not yet said
    std::vector<MenuItem> discovered_items_;
    std::vector<MenuItem> all_items_;
    std::vector<MenuItem> visible_items_;
    // Being a set of keys, it holds a key once however often it is added, and iterates in string
    // order, not in list order.
    std::set<std::string> marked_keys_;
    shell::TypeAhead typeahead_;
    // The steady clock does not jump when the system time is changed, so intervals measured from
    // here stay valid.
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool background_scan_ = false;
    // Members are destroyed in reverse order of declaration, so the scan and the watch below go
    // before the item lists above. Keep them after the data they may work with.
    std::unique_ptr<shell::BackgroundTask> scan_;
    std::unique_ptr<shell::ScreenReaderWatch> jaws_;
    // A callback that holds a copy of this pointer can still read the flag after the frame is
    // gone, which it could not do through the frame itself.
    std::shared_ptr<bool> alive_;

    wxTextCtrl* filter_ = nullptr;
    wxListBox* list_ = nullptr;
    // The empty initialiser makes all 13 slots null until a button is stored in them.
    wxButton* buttons_[BUTTON_COUNT] = {};
};

}  // namespace quilmo::launch_menus
