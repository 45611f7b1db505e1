// QuilmoCuts' one window: the Show and Category choices, the Filter field, the
// list of cuts, the command buttons and the status bar. It owns the cuts, the
// categories and the settings in memory and saves every change at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <nlohmann/json.hpp>

#include "cuts/cuts_files.h"
#include "cuts/cuts_list.h"
#include "cuts/data_location.h"
#include "cuts/launch.h"
#include "cuts/startup_options.h"
#include "shell/command_table.h"
#include "shell/data_files.h"
#include "shell/speaker_host.h"
#include "shell/typeahead.h"
#include "shell/where_am_i.h"

class wxButton;
class wxChoice;
class wxCloseEvent;
class wxDataViewListCtrl;
class wxKeyEvent;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class ScreenReaderWatch;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::cuts {

/// What the start gives the window.
struct FrameStart {
    StartupOptions options;
    std::optional<DataLocation> location;  // the data folder in force and its default
    std::filesystem::path program_folder;  // where the running program lies
    /// The start's own write of the scripts' folder list, told once the window shows.
    std::optional<shell::SaveResult> paths_written;
};

class QuilmoCutsFrame : public wxFrame, public shell::SpeakerHost {
  public:
    /// `monotonic` gives seconds on a steady clock; `scheduler` runs the close
    /// after a launch.
    QuilmoCutsFrame(CutsStore store, shell::Speaker* speaker, FrameStart start,
                    shell::Scheduler& scheduler, std::function<double()> monotonic);
    ~QuilmoCutsFrame() override;

    shell::Speaker* host_speaker() override { return speaker_; }

    std::vector<std::string> categories() const;
    void remember_category(const std::string& category);
    void refresh_categories(bool keep_value = true);
    std::string selected_view_mode() const;
    void select_show_mode(int index);
    CategoryFilter selected_category_filter() const;
    bool auto_sort_enabled() const;
    std::string format_item(const CutItem& item) const;
    void apply_filter(bool keep_selection = true, bool select_first = true);
    void populate_list(std::optional<size_t> selection);
    void select_list_index(std::optional<size_t> index);
    void clear_list_selection();
    std::optional<size_t> selected_list_index() const;
    const CutItem* selected_item() const;
    int selected_item_index() const;
    void announce_status(const std::string& text);
    void announce_current_if_selected();
    void reset_typeahead();

    void on_new();
    std::vector<shell::CommandDefinition> command_definitions();
    std::string where_am_i_text() const;
    std::string context_help_text() const;
    void on_options();
    void on_edit(std::optional<std::string> id = std::nullopt);
    void on_rename();
    void on_new_category();
    void on_manage_categories();
    void on_move_to_category();
    void on_delete(std::optional<std::string> id = std::nullopt);
    void on_copy();
    void open_preset(int number);
    void on_presets();
    void move_selected(int direction);
    void on_sort();
    /// Selects the visible row of the cut; nothing when it is not visible.
    void select_item_id(const std::string& id);
    void on_open();
    void open_item(const CutItem& cut);
    void on_open_location();
    void after_successful_launch();
    void handle_broken_target(const CutItem& cut);
    /// A second start's request: its view, then its target opened as a cut that
    /// is not stored. A stale request (from an earlier run) is dropped.
    void process_single_instance_handoff(const nlohmann::ordered_json& handoff,
                                         long long now_seconds);
    /// One check of the screen-reader guard, as each tick of its timer makes it.
    void on_screen_reader_guard_timer();
    /// The reason in the status bar (not spoken), then the normal close.
    void shutdown_for_screen_reader_guard(const std::string& reason);
    /// Stops the guard and drops the Braille status still waiting.
    void stop_app_owned_activity();
    /// Search All: the query, the results and the chosen cut shown and opened.
    void on_search_all();
    /// The chosen result shown in the list, then opened.
    void open_search_result(const std::string& id);
    /// Shows the cut in its view and category with an empty Filter field, selects
    /// and focuses it; false (with "Item not found") when it is gone.
    bool show_item_from_search(const std::string& id);
    /// The list's pop-up menu, built for this opening.
    void on_context_menu();
    const std::string& last_search_text() const { return last_search_text_; }
    shell::ScreenReaderWatch& guard() { return *guard_; }
    /// The import of earlier cuts with its messages; true when an import was made.
    /// `lead` goes before its last announcement (a notice to be heard whole).
    bool import_previous_quilmocuts(bool automatic,
                                    std::optional<std::vector<CutItem>> candidates = std::nullopt,
                                    const std::string& lead = {});
    std::string browse_for_replacement_target(const CutItem& cut);

    /// Save the cuts and categories (the data file and the INI), or the settings;
    /// a failure is shown, and the change stays in memory. True when saved.
    bool save_items();
    bool save_settings();

    const std::vector<CutItem>& items() const { return items_; }
    const std::vector<size_t>& visible_items() const { return visible_; }
    nlohmann::ordered_json& settings() { return settings_; }
    CutsStore& store() { return store_; }

    wxTextCtrl* filter_field() const { return filter_; }
    wxChoice* show_choice() const { return show_; }
    wxChoice* category_choice() const { return category_; }
    wxDataViewListCtrl* list() const { return list_; }

  private:
    void build_controls();
    void bind_keys();
    void items_changed();
    void update_buttons();
    void on_char_hook(wxKeyEvent& event);
    bool handle_list_key(wxKeyEvent& event);
    bool handle_filter_key(wxKeyEvent& event);
    bool handle_list_typeahead(const wxKeyEvent& event);
    void on_filter_text();
    void focus_list_at(std::optional<size_t> row);
    void after_show_startup();
    /// The store's sentences about the files it set aside since last asked.
    std::string set_aside_notices();
    std::string folder_launch_method() const;
    void show_launch_failure(const std::string& text, const std::string& spoken);
    bool list_has_focus() const;
    bool confirm_duplicate(const std::string& question);
    void on_close(wxCloseEvent& event);

    CutsStore store_;
    shell::Speaker* speaker_;
    FrameStart start_;
    shell::Scheduler& scheduler_;
    std::function<double()> monotonic_;
    shell::Announce announce_;
    Launcher launcher_;
    // A failed save is boxed once, then said once in a few words; a close past it asks.
    shell::SaveReports save_reports_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File,
        [this](const std::string& words) { announce_status(words); }};

    std::vector<CutItem> items_;
    std::vector<FoldedCut> folded_;
    std::vector<std::string> category_names_;
    std::vector<size_t> visible_;
    nlohmann::ordered_json settings_;
    shell::TypeAhead typeahead_{{shell::TYPEAHEAD_PAUSE_SECONDS, shell::TypeAheadKeys::Ascii}};
    double suppress_open_until_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<shell::ScreenReaderWatch> guard_;
    std::string guard_reason_;
    std::string last_search_text_;

    wxTextCtrl* filter_ = nullptr;
    wxChoice* show_ = nullptr;
    wxChoice* category_ = nullptr;
    wxDataViewListCtrl* list_ = nullptr;
    wxButton* open_ = nullptr;
    wxButton* open_location_ = nullptr;
    wxButton* new_ = nullptr;
    wxButton* rename_ = nullptr;
    wxButton* edit_ = nullptr;
    wxButton* delete_ = nullptr;
    wxButton* move_category_ = nullptr;
    wxButton* move_up_ = nullptr;
    wxButton* move_down_ = nullptr;
    wxButton* sort_ = nullptr;
    wxButton* close_ = nullptr;
};

}  // namespace quilmo::cuts
