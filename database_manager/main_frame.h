// The one main window: twelve panels sharing its client area, one visible at a
// time as the current screen, with the window-wide keys and the Tools menu.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "database_manager/book_lookup.h"
#include "database_manager/database_store.h"
#include "database_manager/search_filters.h"
#include "shell/command_table.h"
#include "shell/data_files.h"

class wxButton;
class wxCheckBox;
class wxDataViewCtrl;
class wxDataViewListCtrl;
class wxDataViewVirtualListModel;
class wxKeyEvent;
class wxListBox;
class wxMenu;
class wxPanel;
class wxRadioButton;
class wxScrolledWindow;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::database {

class MainFrame : public wxFrame {
  public:
    MainFrame(shell::Speaker& speaker, std::unique_ptr<DatabaseStore> store,
              shell::Scheduler& scheduler);

    wxWindow* primary_focus_control();
    Json* current_database();
    DatabaseStore& store() { return *store_; }

    void update_mode();
    void update_window_title();
    void load_databases();
    void refresh_results(std::optional<int> preferred_index = std::nullopt);

    // The screens, as the keys, buttons and commands open them.
    void on_choose_database();
    void on_manage_databases(bool announce = true);
    void on_options();
    void on_show_search();
    void on_add_entry();
    void on_edit_entry();
    void on_view_entry();
    void on_sort_entries();
    void on_advanced_filter();
    void on_manage_add_database();
    void on_manage_change_fields();
    void on_create_add_field();

    wxPanel* visible_panel() const;

    /// The nineteen commands of the palette, in its order.
    std::vector<shell::CommandDefinition> command_definitions();
    void on_command_centre();
    void on_where_am_i();
    void on_export_database();
    void on_export_database_template();
    void on_import_database_template();
    std::string where_am_i_message();

    /// The open entry form's control for a field; nullptr when there is none.
    wxWindow* entry_control(const std::string& field_id) const;
    void on_save_entry_form();

    // Book lookup into the entry form.
    void on_book_lookup();
    std::string book_lookup_initial_query(const Json& database);
    std::string field_existing_value(const Json& field) const;
    void apply_book_lookup_value(const Json& field, const std::string& value);
    /// Where lookups go: the service's address, or QUILMO_OPENAI_API_URL when set.
    BookLookupService& book_lookup_service() { return book_lookup_service_; }
    static BookLookupService default_book_lookup_service();

    void on_add_sample_databases();
    /// The results list's context menu, as on_context_menu pops it up.
    std::unique_ptr<wxMenu> results_context_menu();
    void on_context_menu();

    /// Ctrl+Alt+Z: the help for `focus` (the focused window when null) on the visible screen.
    std::string context_help_text(wxWindow* focus = nullptr);
    std::optional<std::string> focused_field_help(wxWindow* focus = nullptr);
    void on_context_help();

  private:
    void build_ui();
    void bind_shortcuts();
    void show_panel(wxPanel* panel);
    void say(const std::string& text);
    void error_box(const std::string& message, const std::string& spoken);
    /// True when the change was written; otherwise the error box and "Save failed"
    /// (a further failure of the file: a few words once, then the status line).
    bool saved(const shell::SaveResult& result);

  public:
    /// Tells once what loading the data file set aside or left out.
    void announce_load_report();

  private:
    void on_char_hook(wxKeyEvent& event);
    void on_save_shortcut();
    void on_escape();
    void on_tools_menu();

    // Create Database
    void refresh_create_fields_list();
    void on_create_remove_field();
    void on_create_database();
    void on_create_cancel();
    // Choose Database
    void on_choose_open();
    void on_choose_cancel();
    // Results
    std::vector<Json> result_display_fields(const Json& database) const;
    void populate_results_list(const Json* database);
    std::string result_cell_text(const Json& field, const Json& values) const;
    /// A results list cell as shown: the first column's empty text reads "Blank".
    std::string result_cell(size_t row, size_t column) const;
    std::string result_row_cells(int row) const;  // every cell of a row, as compared
    void select_result_row(int index);
    /// The results list's selected row; wxNOT_FOUND without one.
    int selected_result_row() const;
    void apply_saved_sort(const Json& database);
    Json* selected_entry_for_action();
    // Field editor
    void show_field_detail(std::optional<size_t> index, const std::string& context);
    void on_fields_type_changed();
    void on_field_detail_ok();
    void on_field_detail_cancel();
    // Entry form and record
    void show_entry_form(const Json* entry);
    void on_cancel_entry_form();
    void on_close_record_view();
    void back_to_results();
    void refresh_manage_list();
    std::optional<Json> read_entry_control(const Json& field, wxWindow* control) const;
    void on_delete_entry();
    void move_selected_entry(int direction);
    // Cell reading on the results list
    Json* selected_entry();
    int selected_result_index();
    std::string result_row_summary(const Json& entry) const;
    void speak_result_cell(const std::string& edge_message = "", bool include_field_name = true);
    void move_result_column(int direction);
    void move_result_column_to(int target, const std::string& edge_message);
    void move_result_row_same_column(int direction);
    bool handle_results_key(wxKeyEvent& event);
    void on_sort_ok();
    // Manage Databases and Change Fields
    int manage_selection() const;
    void on_manage_delete_database();
    void on_manage_set_default();
    void refresh_fields_panel_list(std::optional<size_t> select = std::nullopt);
    void on_fields_update();
    void on_fields_delete();
    void on_fields_move(int direction);
    void on_fields_save();
    // Options
    void on_options_browse();
    void on_options_restore();
    void on_options_save();
    // Search and filter
    void on_search();
    bool apply_search_date_criteria();
    void clear_text_and_date_search();
    void clear_search_filter();
    bool is_search_filter_active() const;
    std::set<std::string> selected_search_field_ids() const;
    const Json* current_filter_field();
    void on_filter_field_changed();
    void update_filter_value_controls();
    std::string filter_value_text() const;
    void on_filter_add_condition();
    void refresh_filter_conditions_list(std::optional<size_t> select = std::nullopt);
    void on_filter_remove_condition();
    void on_filter_apply();

    shell::Speaker& speaker_;
    std::unique_ptr<DatabaseStore> store_;
    shell::Scheduler& scheduler_;
    // A failed save is boxed once, then said once in a few words; a close past it asks.
    shell::SaveReports save_reports_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File, [this](const std::string& words) { say(words); }};

    // Screen state.
    std::string current_database_id_;
    std::vector<Json*> current_results_;
    SortKeyCache sort_keys_;  // the saved sort's keys, made again only for changed entries
    std::vector<Json> current_result_fields_;
    int current_result_column_ = 0;
    int current_result_browse_row_ = 0;
    bool result_browse_active_ = false;
    std::vector<Json> pending_fields_;
    std::map<std::string, wxWindow*> entry_controls_;
    std::string entry_form_database_id_;
    std::string entry_form_entry_id_;
    std::string fields_edit_database_id_;
    std::vector<Json> fields_pending_;
    std::optional<size_t> field_detail_index_;
    std::string field_detail_context_ = "fields";
    bool create_return_to_manage_ = false;
    std::vector<std::string> choose_database_ids_;
    std::string pending_choose_database_id_;
    std::vector<std::pair<wxCheckBox*, std::string>> search_field_checks_;
    std::vector<std::string> search_date_field_ids_;
    std::optional<base::CivilDate> search_date_start_, search_date_end_;
    std::set<std::string> search_date_selected_field_ids_;
    std::vector<std::string> advanced_filter_field_ids_;
    std::vector<FilterCondition> advanced_filter_conditions_, pending_filter_conditions_;
    std::vector<std::string> sort_field_ids_;

    std::vector<wxPanel*> panels_;
    wxPanel* create_panel_ = nullptr;
    wxTextCtrl* create_name_ctrl_ = nullptr;
    wxStaticText* create_fields_label_ = nullptr;
    wxListBox* create_fields_list_ = nullptr;
    wxButton* create_add_field_button_ = nullptr;
    wxButton* create_remove_field_button_ = nullptr;

    wxPanel* work_panel_ = nullptr;
    // The rows are made as they are shown, from current_results_: a refresh of a
    // large database tells the list only how many rows it has.
    wxDataViewCtrl* results_list_ = nullptr;
    wxDataViewVirtualListModel* results_model_ = nullptr;
    std::vector<std::string> results_column_titles_;
    std::string focused_row_text_;  // the selected row's cells as last shown

    wxPanel* search_panel_ = nullptr;
    wxTextCtrl* search_ctrl_ = nullptr;
    wxPanel* search_fields_box_ = nullptr;
    wxSizer* search_fields_sizer_ = nullptr;
    wxStaticText* search_date_field_label_ = nullptr;
    wxListBox* search_date_field_list_ = nullptr;
    wxStaticText* search_date_from_label_ = nullptr;
    wxTextCtrl* search_date_from_ctrl_ = nullptr;
    wxStaticText* search_date_to_label_ = nullptr;
    wxTextCtrl* search_date_to_ctrl_ = nullptr;
    wxButton* search_button_ = nullptr;

    wxPanel* choose_panel_ = nullptr;
    wxListBox* choose_database_list_ = nullptr;

    wxPanel* entry_panel_ = nullptr;
    wxStaticText* entry_heading_ = nullptr;
    wxScrolledWindow* entry_scroll_ = nullptr;

    wxPanel* record_panel_ = nullptr;
    wxStaticText* record_heading_ = nullptr;
    wxDataViewListCtrl* record_list_ = nullptr;

    wxPanel* manage_panel_ = nullptr;
    wxListBox* manage_database_list_ = nullptr;

    wxPanel* fields_panel_ = nullptr;
    wxStaticText* fields_heading_ = nullptr;
    wxListBox* fields_list_ = nullptr;

    wxPanel* field_detail_panel_ = nullptr;
    wxStaticText* field_detail_heading_ = nullptr;
    wxTextCtrl* field_name_ctrl_ = nullptr;
    wxListBox* field_type_list_ = nullptr;
    wxStaticText* field_choices_label_ = nullptr;
    wxTextCtrl* field_choices_ctrl_ = nullptr;
    wxCheckBox* field_required_check_ = nullptr;
    wxCheckBox* field_show_check_ = nullptr;
    wxTextCtrl* field_help_ctrl_ = nullptr;

    wxPanel* sort_panel_ = nullptr;
    wxListBox* sort_field_list_ = nullptr;
    wxRadioButton* sort_ascending_ = nullptr;
    wxRadioButton* sort_descending_ = nullptr;

    wxPanel* advanced_filter_panel_ = nullptr;
    wxListBox* filter_field_list_ = nullptr;
    wxListBox* filter_condition_list_ = nullptr;
    wxStaticText* filter_value_label_ = nullptr;
    wxTextCtrl* filter_value_ctrl_ = nullptr;
    wxListBox* filter_value_choice_ = nullptr;
    wxStaticText* filter_second_value_label_ = nullptr;
    wxTextCtrl* filter_second_value_ctrl_ = nullptr;
    wxListBox* filter_conditions_list_ = nullptr;

    wxPanel* options_panel_ = nullptr;
    wxTextCtrl* options_location_ctrl_ = nullptr;

    // Book lookup, the context menu and context help.
    void bind_lookup_and_menus();
    void focus_entry_form();
    void register_context_help();
    std::string help_database_name();
    BookLookupService book_lookup_service_ = default_book_lookup_service();
    std::map<wxWindow*, std::function<std::string()>> control_help_;
    std::map<wxWindow*, std::function<std::string()>> screen_help_;
    bool context_menu_requested_ = false;
};

}  // namespace quilmo::database
