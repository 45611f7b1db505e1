// QuilmoMainMenu's one window: the short list of main_menu.json with confirmed
// launching, its edits (each saved at once, then the list reloaded from the file),
// Add URL, Options with automatic start, type-ahead and the Command Centre.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "launch_menus/kit.h"
#include "launch_menus/main_menu_file.h"
#include "shell/typeahead.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::launch_menus {

class AddURLDialog : public wxDialog {
  public:
    explicit AddURLDialog(wxWindow* parent);
    std::string get_name() const;
    std::string get_url() const;

  private:
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* url_ = nullptr;
};

class QuilmoMainMenuFrame : public wxFrame {
  public:
    /// `scheduler` runs the JAWS watch (nullptr: the UI scheduler).
    explicit QuilmoMainMenuFrame(shell::Speaker* speaker, shell::Scheduler* scheduler = nullptr);
    ~QuilmoMainMenuFrame() override;

    void announce_status(const std::string& text);
    /// Says, once, that the data file could not be read and where it was kept.
    void tell_set_aside();
    /// `text`, followed by that sentence when it is still to be said.
    std::string with_set_aside(const std::string& text);
    std::string describe_where_am_i() const;
    std::string context_help_text() const;
    wxListBox* list() const { return list_; }

  private:
    using MenuItem = main_menu::MenuItem;
    enum Button {
        LAUNCH,
        REMOVE,
        RENAME,
        ADD_FILE,
        ADD_URL,
        REINSTATE,
        RESTORE_ALL,
        MOVE_UP,
        MOVE_DOWN,
        CLOSE,
        BUTTON_COUNT
    };

    std::filesystem::path data_file() const;
    void load();
    /// Reloads the list from the file, keeping it in place; the focused row is
    /// the item with `focus_key`, else row `focus_row` (the last row at most).
    void refresh_items(bool announce, const std::string& focus_key = {}, size_t focus_row = 0);
    /// Saves `items_` (merging what other programs appended meanwhile), reloads
    /// and shows the file; false after reporting a failure.
    bool save_and_refresh(const std::string& failure, const std::string& focus_key = {},
                          size_t focus_row = 0);
    /// `data` with the entries shown.
    Json list_object() const;
    std::optional<size_t> selected_index() const;
    void select_index(size_t index);
    void select_key(const std::string& key);

    void on_char_hook(wxKeyEvent& event);
    bool handle_typeahead(wxKeyEvent& event);
    void run_command(const std::string& name);
    void on_launch();
    void on_remove();
    void on_rename();
    void on_add_file();
    void on_add_url();
    void add_entry(const MenuItem& item, const std::string& failure);
    void on_move(int direction);
    void on_sort();
    void on_reinstate();
    void on_restore_all();
    void on_options();
    bool apply_startup_option_change(bool wanted);
    void on_close();

    shell::Speaker* speaker_;
    shell::Scheduler& scheduler_;
    shell::Announce announce_;
    std::filesystem::path data_folder_;
    Json data_;
    std::string set_aside_notice_;  // not yet said
    std::set<std::string> loaded_keys_;
    std::vector<MenuItem> items_;
    shell::TypeAhead typeahead_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    /// How long keys held when the window was made are kept from the list.
    static constexpr int TYPEAHEAD_GUARD_MS = 800;
    std::set<int> held_at_start_;  // key codes
    std::unique_ptr<shell::ScreenReaderWatch> jaws_;
    std::shared_ptr<bool> alive_;
    wxListBox* list_ = nullptr;
    wxButton* buttons_[BUTTON_COUNT] = {};
};

}  // namespace quilmo::launch_menus
