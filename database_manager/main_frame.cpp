/*
 * Builds the main window as a set of panels sharing one space, with one shown at a time, and leads
 * buttons, shortcuts and raw keys to the frame's handlers. The constructor makes the controls
 * first, then binds the keys, loads the databases and, once events run, lets update_mode choose
 * the first panel. The visible panel is the state that Control S, Escape and other shared keys act
 * on. The store owns the databases; the frame keeps the current one's id and looks it up at each
 * use. The results list holds no text of its own but asks the frame for each cell, so results have
 * to be refreshed when records change.
 */
#include "database_manager/main_frame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/json.h"
#include "database_manager/field_help.h"
#include "database_manager/field_values.h"
#include "database_manager/variant.h"
#include "shell/context_help.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::database {

using shell::ButtonRow;
using shell::Form;
using shell::wx;

namespace {

// The results as the list draws and reads them: a cell's text is made when asked.
class ResultsModel : public wxDataViewVirtualListModel {
  public:
    // Starts with no rows. The model only forwards questions through the two callbacks, so the
    // number of rows has to be set apart from it when the results change.
    ResultsModel(std::function<unsigned()> columns,
                 std::function<std::string(unsigned, unsigned)> cell)
        : wxDataViewVirtualListModel(0), columns_(std::move(columns)), cell_(std::move(cell)) {}
    // Asked afresh each time, so the count follows the fields of the database now shown.
    unsigned int GetColumnCount() const override { return columns_(); }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
        value = wx(cell_(row, column));
    }
    // Refuses edits made in the list; records are changed through the entry form.
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

  private:
    std::function<unsigned()> columns_;
    std::function<std::string(unsigned, unsigned)> cell_;
};

// Accelerator commands of the window-wide keys.
enum CommandId {
    // Numbered above the toolkit's own ids to keep clear of them. The accelerator table, the Tools
    // menu and the bindings meet through these ids.
    ID_OPTIONS = wxID_HIGHEST + 100,
    ID_ADD_ENTRY,
    ID_SEARCH,
    ID_CHOOSE,
    ID_MANAGE,
    ID_SAVE,
    ID_EDIT_ENTRY,
    ID_TOOLS,
    ID_SORT,
    ID_COMMAND_CENTRE,
    ID_WHERE_AM_I,
    ID_TOOLS_FILTER,
    ID_TOOLS_LOOKUP,
    ID_TOOLS_SAMPLES,
    ID_TOOLS_EXPORT,
    ID_TOOLS_EXPORT_TEMPLATE,
    ID_TOOLS_IMPORT_TEMPLATE,
};

// One set of distances for the panels, so they look alike.
shell::FormSpacing panel_spacing() {
    shell::FormSpacing s;
    s.margin = 5;
    s.edge = 5;
    s.label_above = 0;
    s.label_below = 5;
    s.below = 5;
    s.between = 5;
    return s;
}

// Whether the focus is on `control` or inside it (a list's inner view).
bool focus_within(wxWindow* control) {
    // Climbs from the focused window through its parents. Comparing the focus alone would miss
    // lists whose focus sits on an inner window. With no focus the loop does not run and the
    // answer is false.
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

// The label is handed back so that panels whose heading changes can keep it.
wxStaticText* heading(Form& form, const std::string& text) { return form.label(text); }

}  // namespace

// The order matters: build_ui makes the controls that the later steps use, and load_databases
// fills the results list. The first panel is chosen later, in the CallAfter, so until then each
// panel is hidden.
MainFrame::MainFrame(shell::Speaker& speaker, std::unique_ptr<DatabaseStore> store,
                     shell::Scheduler& scheduler)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(760, 520)),
      speaker_(speaker),
      store_(std::move(store)),
      scheduler_(scheduler) {
    CreateStatusBar(1);
    build_ui();
    bind_shortcuts();
    bind_lookup_and_menus();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // What a failed save left only in the window is not lost unasked.
        if (!save_reports_.may_close(this, event.CanVeto())) {
            event.Veto();
            return;
        }
        // Skipping hands the event on to the default handler, which destroys the window. Without
        // it the window would never close.
        event.Skip();
    });
    register_context_help();
    load_databases();
    // Runs when control is back in the event loop, so focus and message boxes do not come in the
    // middle of construction.
    CallAfter([this] {
        update_mode();
        // Once the window is up: what loading set aside or left out, told once.
        announce_load_report();
    });
}

// Makes each panel once, hidden, in a single column; later changes of view only show and hide
// them. Lists that depend on the open database start empty here.
void MainFrame::build_ui() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // A new panel must go through this helper. show_panel and visible_panel walk panels_, so a
    // panel left out would stay on screen beside the others and be unknown to Escape and Control
    // S. Each has proportion 1, and hidden ones take no space, so the shown one fills the window.
    auto new_panel = [&] {
        auto* panel = new wxPanel(this);
        panel->Hide();
        column->Add(panel, 1, wxEXPAND);
        panels_.push_back(panel);
        return panel;
    };

    {  // Create Database
        create_panel_ = new_panel();
        Form f = Form::inside(create_panel_, panel_spacing());
        create_name_ctrl_ = f.text("Database name");
        create_fields_list_ = f.list("Items of information", {}, -1, 1);
        // Gives the label of the control just added, so it has to be taken before the next control
        // is made.
        create_fields_label_ = f.last_label();
        // The buttons come back in the order listed, and the bindings go by position. A button put
        // in the middle shifts the numbers after it.
        auto b = f.buttons({{wxID_ANY, "Add Field", ""},
                            {wxID_ANY, "Remove Field", ""},
                            {wxID_ANY, "Create Database", ""},
                            {wxID_ANY, "Cancel", ""}},
                           ButtonRow::Wrap);
        create_add_field_button_ = b[0];
        create_remove_field_button_ = b[1];
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create_add_field(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create_remove_field(); });
        b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create_database(); });
        b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create_cancel(); });
        f.finish();
    }
    {  // Results
        work_panel_ = new_panel();
        Form f = Form::inside(work_panel_, panel_spacing());
        results_list_ = new wxDataViewCtrl(work_panel_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxDV_SINGLE | wxDV_ROW_LINES);
        // Both callbacks read the frame's current fields and results when the list draws, so those
        // must agree with each other whenever events can run.
        results_model_ = new ResultsModel(
            [this] { return unsigned(current_result_fields_.size()); },
            [this](unsigned row, unsigned column) { return result_cell(row, column); });
        results_list_->AssociateModel(results_model_);
        // The new model starts with one reference and the control takes its own. Giving up the
        // first leaves the control as owner, so results_model_ is good only as long as the list
        // exists.
        results_model_->DecRef();
        f.add(results_list_, "Results", 1, "Results");
        auto b = f.buttons({{wxID_ANY, "Add Entry", ""},
                            {wxID_ANY, "Edit Entry", ""},
                            {wxID_ANY, "Delete Entry", ""},
                            {wxID_ANY, "Close", ""}},
                           ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add_entry(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit_entry(); });
        b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete_entry(); });
        b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
        results_list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED,
                            [this](wxDataViewEvent&) { on_view_entry(); });
        // Keeps what the frame remembers about the focused row in step with the list.
        results_list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& e) {
            const int row = selected_result_row();
            // While browsing is active the browse row is left alone, so a selection change does
            // not move the place reached.
            if (row != wxNOT_FOUND && !result_browse_active_) current_result_browse_row_ = row;
            // Also runs when the selection is cleared, so result_row_cells is given wxNOT_FOUND as
            // well as real rows.
            focused_row_text_ = result_row_cells(row);
            e.Skip();
        });
        f.finish();
    }
    {  // Search
        search_panel_ = new_panel();
        Form f = Form::inside(search_panel_, panel_spacing());
        // Without this style the box would not send the Enter event that starts the search below.
        search_ctrl_ = f.text("Search", "", wxTE_PROCESS_ENTER);
        // An empty holder with its own sizer: its contents depend on the open database and can be
        // replaced without touching the rest of the panel.
        search_fields_box_ = new wxPanel(search_panel_);
        search_fields_sizer_ = new wxBoxSizer(wxVERTICAL);
        search_fields_box_->SetSizer(search_fields_sizer_);
        f.add(search_fields_box_, "Fields", 0);
        search_date_field_list_ = f.list("Date field", {}, 90);
        search_date_field_label_ = f.last_label();
        search_date_from_ctrl_ = f.text("Date from");
        search_date_from_label_ = f.last_label();
        search_date_to_ctrl_ = f.text("Date to");
        search_date_to_label_ = f.last_label();
        auto b = f.buttons({{wxID_ANY, "Search", ""}, {wxID_ANY, "Cancel", ""}}, ButtonRow::Wrap);
        search_button_ = b[0];
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_search(); });
        search_ctrl_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_search(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { back_to_results(); });
        f.finish();
    }
    {  // Choose Database
        choose_panel_ = new_panel();
        Form f = Form::inside(choose_panel_, panel_spacing());
        choose_database_list_ = f.list("Databases", {}, -1, 1);
        auto b = f.buttons({{wxID_ANY, "Open", ""}, {wxID_ANY, "Cancel", ""}}, ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_choose_open(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_choose_cancel(); });
        // The choice is remembered by id, not by row. choose_database_ids_ must keep the order of
        // the list; a row outside it, or no selection, leaves the earlier choice standing.
        choose_database_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
            const int row = choose_database_list_->GetSelection();
            if (row != wxNOT_FOUND && size_t(row) < choose_database_ids_.size())
                pending_choose_database_id_ = choose_database_ids_[size_t(row)];
            e.Skip();
        });
        choose_database_list_->Bind(wxEVT_LISTBOX_DCLICK,
                                    [this](wxCommandEvent&) { on_choose_open(); });
        f.finish();
    }
    {  // Entry form
        entry_panel_ = new_panel();
        Form f = Form::inside(entry_panel_, panel_spacing());
        entry_heading_ = heading(f, "Entry");
        // The form can be longer than the window, so its fields sit in a scrolled area. Tab
        // traversal lets Tab move among them.
        entry_scroll_ = new wxScrolledWindow(entry_panel_, wxID_ANY, wxDefaultPosition,
                                             wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL);
        // A rate of 0 turns off sideways scrolling; vertical scrolling goes in steps of 20 pixels.
        entry_scroll_->SetScrollRate(0, 20);
        entry_scroll_->SetSizer(new wxBoxSizer(wxVERTICAL));
        f.add(entry_scroll_, "Entry fields", 1);
        auto b =
            f.buttons({{wxID_ANY, "Save Entry", ""}, {wxID_ANY, "Cancel", ""}}, ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save_entry_form(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel_entry_form(); });
        f.finish();
    }
    {  // Record
        record_panel_ = new_panel();
        Form f = Form::inside(record_panel_, panel_spacing());
        record_heading_ = heading(f, "Record");
        // Unlike the results list, this control stores its own rows, so it shows a copy of the
        // record. Its cells are inert and cannot be edited.
        record_list_ = new wxDataViewListCtrl(record_panel_, wxID_ANY, wxDefaultPosition,
                                              wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES);
        record_list_->AppendTextColumn("Field", wxDATAVIEW_CELL_INERT, 220);
        record_list_->AppendTextColumn("Value", wxDATAVIEW_CELL_INERT, 460);
        f.add(record_list_, "Record", 1, "Record");
        // The ampersand makes E the button's access key. Alt+E is an accelerator too, and both end
        // in on_edit_entry.
        auto b = f.buttons({{wxID_ANY, "&Edit Record", "Edit Record"}, {wxID_ANY, "Close", ""}},
                           ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit_entry(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_close_record_view(); });
        f.finish();
    }
    {  // Manage Databases
        manage_panel_ = new_panel();
        Form f = Form::inside(manage_panel_, panel_spacing());
        manage_database_list_ = f.list("Databases", {}, -1, 1);
        auto b = f.buttons({{wxID_ANY, "Add Database", ""},
                            {wxID_ANY, "Change Fields", ""},
                            {wxID_ANY, "Delete", ""},
                            {wxID_ANY, "Set Default", ""},
                            {wxID_ANY, "OK", ""}},
                           ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_add_database(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_change_fields(); });
        b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_delete_database(); });
        b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_set_default(); });
        // Goes through update_mode rather than straight to the results, because the last database
        // may have been deleted here; the Create Database panel is then shown.
        b[4]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { update_mode(); });
        f.finish();
    }
    {  // Change Fields
        fields_panel_ = new_panel();
        Form f = Form::inside(fields_panel_, panel_spacing());
        fields_heading_ = heading(f, "Change Fields");
        fields_list_ = f.list("Items of information", {}, -1, 1);
        auto b = f.buttons({{wxID_ANY, "Add", ""},
                            {wxID_ANY, "Edit", ""},
                            {wxID_ANY, "Delete", ""},
                            {wxID_ANY, "Move Up", ""},
                            {wxID_ANY, "Move Down", ""},
                            {wxID_ANY, "Save", ""},
                            {wxID_ANY, "Cancel", ""}},
                           ButtonRow::Wrap);
        // No index means a new field; Edit goes through on_fields_update instead.
        b[0]->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&) { show_field_detail(std::nullopt, "fields"); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_fields_update(); });
        b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_fields_delete(); });
        b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_fields_move(-1); });
        b[4]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_fields_move(1); });
        b[5]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_fields_save(); });
        // Cancel and Escape take the same way back to Manage Databases, with the same argument.
        b[6]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_databases(false); });
        f.finish();
    }
    {  // Field Details
        field_detail_panel_ = new_panel();
        Form f = Form::inside(field_detail_panel_, panel_spacing());
        field_detail_heading_ = heading(f, "Field Details");
        field_name_ctrl_ = f.text("Field name", "", wxTE_PROCESS_ENTER);
        std::vector<std::string> labels;
        // Row n of the list is entry n of field_type_labels(), so the labels must be added in that
        // order and unsorted.
        for (const auto& t : field_type_labels()) labels.push_back(t.label);
        field_type_list_ = f.list("Field type", labels, 120);
        // Gives on_fields_type_changed, called at the end of this block, a type to work with.
        field_type_list_->SetSelection(0);
        field_required_check_ = f.check("This field must contain information");
        field_show_check_ = f.check("Show this field in results");
        field_help_ctrl_ = f.text("Help Text for the screen reader to say", "", wxTE_PROCESS_ENTER);
        field_choices_ctrl_ = f.text("Choices", "", wxTE_PROCESS_ENTER);
        field_choices_label_ = f.last_label();
        auto b = f.buttons({{wxID_ANY, "OK", ""}, {wxID_ANY, "Cancel", ""}}, ButtonRow::Wrap);
        // Tab order differs from the order on screen: Choices comes after Field type.
        field_choices_ctrl_->MoveAfterInTabOrder(field_type_list_);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_field_detail_ok(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_field_detail_cancel(); });
        field_type_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
            on_fields_type_changed();
            e.Skip();
        });
        for (wxTextCtrl* t : {field_name_ctrl_, field_choices_ctrl_, field_help_ctrl_}) {
            bind_select_all_on_focus(t);
            // An empty handler takes Enter and does nothing with it, so the key neither saves the
            // field nor moves on. OK or Control S does the saving.
            t->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
        }
        f.finish();
        // Selecting a row from code sends no list event, so the controls are fitted to the first
        // type by hand.
        on_fields_type_changed();
    }
    {  // Sort Entries
        sort_panel_ = new_panel();
        Form f = Form::inside(sort_panel_, panel_spacing());
        heading(f, "Sort Entries");
        sort_field_list_ = f.list("Sort by", {}, 90);
        auto radios = f.line();
        sort_ascending_ = radios.radio("Ascending");
        sort_descending_ = radios.radio("Descending");
        auto b = f.buttons({{wxID_ANY, "Sort", ""}, {wxID_ANY, "Cancel", ""}}, ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_sort_ok(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { back_to_results(); });
        f.finish();
    }
    {  // Advanced Filter
        advanced_filter_panel_ = new_panel();
        Form f = Form::inside(advanced_filter_panel_, panel_spacing());
        heading(f, "Advanced Filter");
        filter_field_list_ = f.list("Field", {}, 90);
        filter_condition_list_ = f.list("Condition", {}, 90);
        filter_value_ctrl_ = f.text("Value", "", wxTE_PROCESS_ENTER);
        filter_value_label_ = f.last_label();
        // A second control for the same value, for picking instead of typing. It starts hidden, so
        // only one control called Value is present at first.
        filter_value_choice_ =
            new wxListBox(advanced_filter_panel_, wxID_ANY, wxDefaultPosition, wxSize(-1, 90));
        f.add(filter_value_choice_, "Value");
        filter_value_choice_->Hide();
        filter_second_value_ctrl_ = f.text("Second value", "", wxTE_PROCESS_ENTER);
        filter_second_value_label_ = f.last_label();
        filter_conditions_list_ = f.list("Conditions", {}, -1, 1);
        auto b = f.buttons({{wxID_ANY, "Add Condition", ""},
                            {wxID_ANY, "Remove Condition", ""},
                            {wxID_ANY, "Apply Filter", ""},
                            {wxID_ANY, "Cancel", ""}},
                           ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_filter_add_condition(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_filter_remove_condition(); });
        b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_filter_apply(); });
        b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { back_to_results(); });
        // Enter in a value box adds a condition and leaves the panel open; applying the filter
        // takes its button or Control S.
        for (wxTextCtrl* t : {filter_value_ctrl_, filter_second_value_ctrl_})
            t->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_filter_add_condition(); });
        filter_field_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
            on_filter_field_changed();
            e.Skip();
        });
        filter_condition_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
            update_filter_value_controls();
            e.Skip();
        });
        f.finish();
        // The label is a window of its own and has to be hidden and shown together with the box.
        filter_second_value_label_->Hide();
        filter_second_value_ctrl_->Hide();
    }
    {  // Options
        options_panel_ = new_panel();
        Form f = Form::inside(options_panel_, panel_spacing());
        options_location_ctrl_ = f.text("Data location");
        auto b = f.buttons({{wxID_ANY, "Browse", ""},
                            {wxID_ANY, "Restore to Location Default", ""},
                            {wxID_ANY, "OK", ""},
                            {wxID_ANY, "Cancel", ""}},
                           ButtonRow::Wrap);
        b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_options_browse(); });
        b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_options_restore(); });
        b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_options_save(); });
        // Leaves without calling on_options_save, so a location typed in the box is not taken
        // over.
        b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { update_mode(); });
        f.finish();
    }
    SetSizer(column);
    // The frame sees these keys before the focused control does, which lets on_char_hook act on
    // keys that lists and text boxes would use themselves.
    Bind(wxEVT_CHAR_HOOK, &MainFrame::on_char_hook, this);
}

// Each shortcut has two halves: a key leading to an id in the table, and an id leading to a method
// below. A new one needs both. Keys whose meaning depends on the focus, such as Delete, Enter and
// Escape, are in on_char_hook instead.
void MainFrame::bind_shortcuts() {
    // Control+M and F2 share one id and so need only one binding.
    const std::vector<wxAcceleratorEntry> keys = {
        {wxACCEL_CTRL, ',', ID_OPTIONS},
        {wxACCEL_CTRL, 'N', ID_ADD_ENTRY},
        {wxACCEL_CTRL, 'F', ID_SEARCH},
        {wxACCEL_CTRL, 'D', ID_CHOOSE},
        {wxACCEL_CTRL, 'M', ID_MANAGE},
        {wxACCEL_NORMAL, WXK_F2, ID_MANAGE},
        {wxACCEL_CTRL, 'S', ID_SAVE},
        {wxACCEL_ALT, 'E', ID_EDIT_ENTRY},
        {wxACCEL_ALT, 'T', ID_TOOLS},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', ID_SORT},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'C', ID_COMMAND_CENTRE},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'I', ID_WHERE_AM_I},
        shell::context_help_accelerator_entry(),
    };
    SetAcceleratorTable(wxAcceleratorTable(int(keys.size()), keys.data()));
    // Accelerators arrive as menu events, so one binding per id serves a shortcut and a menu item
    // alike.
    auto on = [this](int id, std::function<void()> fn) {
        Bind(
            wxEVT_MENU, [fn](wxCommandEvent&) { fn(); }, id);
    };
    on(ID_OPTIONS, [this] { on_options(); });
    on(ID_ADD_ENTRY, [this] { on_add_entry(); });
    on(ID_SEARCH, [this] { on_show_search(); });
    on(ID_CHOOSE, [this] { on_choose_database(); });
    on(ID_MANAGE, [this] { on_manage_databases(); });
    on(ID_SAVE, [this] { on_save_shortcut(); });
    on(ID_EDIT_ENTRY, [this] { on_edit_entry(); });
    on(ID_TOOLS, [this] { on_tools_menu(); });
    on(ID_SORT, [this] { on_sort_entries(); });
    on(ID_COMMAND_CENTRE, [this] { on_command_centre(); });
    on(ID_WHERE_AM_I, [this] { on_where_am_i(); });
    on(shell::CONTEXT_HELP_ID, [this] { on_context_help(); });
    // Menu items run once the menu has closed and handed the focus back.
    on(ID_TOOLS_FILTER, [this] { CallAfter([this] { on_advanced_filter(); }); });
    on(ID_TOOLS_EXPORT, [this] { CallAfter([this] { on_export_database(); }); });
    on(ID_TOOLS_EXPORT_TEMPLATE, [this] { CallAfter([this] { on_export_database_template(); }); });
    on(ID_TOOLS_IMPORT_TEMPLATE, [this] { CallAfter([this] { on_import_database_template(); }); });
    on(ID_TOOLS_LOOKUP, [this] { CallAfter([this] { on_book_lookup(); }); });
    on(ID_TOOLS_SAMPLES, [this] { CallAfter([this] { on_add_sample_databases(); }); });
}

// Follows the same rule as update_mode: with no databases the focus belongs on the name of the
// first one.
wxWindow* MainFrame::primary_focus_control() {
    if (store_->databases().empty()) return create_name_ctrl_;
    return results_list_;
}

// Null until the first show_panel, as the panels are made hidden. Callers compare the answer with
// known panels, so null simply matches none.
wxPanel* MainFrame::visible_panel() const {
    for (wxPanel* p : panels_)
        if (p->IsShown()) return p;
    return nullptr;
}

// The others are hidden before this one is shown, so two are never visible together. The frame is
// laid out first, which gives the panel its size; the panel can then place its own controls within
// it.
void MainFrame::show_panel(wxPanel* panel) {
    for (wxPanel* p : panels_)
        if (p != panel) p->Hide();
    panel->Show();
    Layout();
    panel->Layout();
}

void MainFrame::say(const std::string& text) { speaker_.say(text); }

void MainFrame::announce_load_report() {
    const std::string notice = store_->load_report().notice();
    // An empty notice means loading went without anything to tell, and no box appears.
    if (!notice.empty()) shell::show_warning_box(this, notice, APP_TITLE);
}

// Each save result passed here becomes a plain yes or no for the caller, after the list is brought
// up to date and the user told. Pointers to records taken before the call may no longer hold after
// it.
bool MainFrame::saved(const shell::SaveResult& result) {
    // Must be read before report() below, which handles this new failure. It keeps "Save failed"
    // from being spoken again for a file already known to be failing.
    const bool told_before = !result && save_reports_.failing(result.file());
    if (!result) {
        // The store put back the records it held before, in new places: the rows are
        // found again before anything (the box's own loop) draws the list.
        const int row = selected_result_row();
        // With no selection the first row is used.
        refresh_results(row < 0 ? 0 : row);
    }
    // What decides is the answer of report(), not the result passed in: the caller gets true
    // exactly when report() gives true. The words in braces are places for the file and the
    // reason.
    if (save_reports_.report(this, result,
                             "The change could not be saved to {file}.\n\n{reason}")) {
        // Another window's changes came in: the records shown were replaced.
        const std::string merged = store_->take_merge_notice();
        if (!merged.empty()) {
            // The rows are refreshed before the notice is spoken, so the list already shows the
            // merged records when the user hears of them.
            refresh_results(selected_result_row() < 0 ? 0 : selected_result_row());
            say(merged);
        }
        return true;
    }
    // Comes after report() has returned and only for a failure not told before.
    if (!told_before) say("Save failed");
    return false;
}

// The box is closed before the text is spoken, so the speech is not cut off by the box being read.
void MainFrame::error_box(const std::string& message, const std::string& spoken) {
    shell::show_error_box(this, message, APP_TITLE);
    say(spoken);
}

// Looked up by id at each call, because the store may put its records in new places. Use the
// pointer at once and fetch it again after a save. Null means no database is open, and callers
// must check for it.
Json* MainFrame::current_database() {
    return current_database_id_.empty() ? nullptr : store_->get_database(current_database_id_);
}

void MainFrame::update_window_title() {
    Json* db = current_database();
    SetTitle(
        wx(std::string(APP_TITLE) + " - " + (db ? base::json_string(*db, "name") : "No database")));
}

void MainFrame::load_databases() {
    // An id that still leads to a database is kept, so a reload does not switch away from it.
    // Otherwise the store's preferred one is taken, and with none at all the id becomes empty.
    if (!current_database()) {
        Json* db = store_->preferred_database();
        current_database_id_ = db ? base::json_string(*db, "id") : "";
    }
    update_window_title();
    refresh_results();
}

// The common way back from other panels: to the results when there is a database, or to Create
// Database when there is none.
void MainFrame::update_mode() {
    const bool any = !store_->databases().empty();
    // Forgets that Create Database was opened from Manage Databases, as this call ends that path.
    create_return_to_manage_ = false;
    show_panel(any ? work_panel_ : create_panel_);
    refresh_create_fields_list();
    Layout();
    if (any) {
        results_list_->SetFocus();
    } else {
        // Spoken only here; the results list is reached by focus alone.
        create_name_ctrl_->SetFocus();
        say("Create database");
    }
}

// Control S means whatever finishes the visible panel: save, apply, create or OK. On the results,
// record, search, choose, manage and sort panels it does nothing.
void MainFrame::on_save_shortcut() {
    wxPanel* p = visible_panel();
    if (p == entry_panel_)
        on_save_entry_form();
    else if (p == options_panel_)
        on_options_save();
    else if (p == advanced_filter_panel_)
        on_filter_apply();
    else if (p == fields_panel_)
        on_fields_save();
    else if (p == create_panel_)
        on_create_database();
    else if (p == field_detail_panel_)
        on_field_detail_ok();
}

// Goes back one step from the visible panel. Create Database has no branch, so Escape does nothing
// there. On the results it acts only while a search filter is active.
void MainFrame::on_escape() {
    wxPanel* p = visible_panel();
    if (p == search_panel_ || p == sort_panel_ || p == advanced_filter_panel_)
        back_to_results();
    else if (p == entry_panel_)
        on_cancel_entry_form();
    else if (p == record_panel_)
        on_close_record_view();
    else if (p == choose_panel_)
        on_choose_cancel();
    else if (p == options_panel_ || p == manage_panel_)
        update_mode();
    else if (p == fields_panel_)
        on_manage_databases(false);
    else if (p == field_detail_panel_)
        on_field_detail_cancel();
    else if (p == work_panel_ && is_search_filter_active()) {
        // The filter has to be cleared before the refresh, or the refresh would find the same
        // limited set again.
        clear_search_filter();
        refresh_results();
        results_list_->SetFocus();
        say("Search cleared");
    }
}

// Returning without Skip uses the key up; Skip at the end passes it to the focused control and the
// accelerators. The tests go by focus, so a key has its special meaning only in the lists and
// forms named here.
void MainFrame::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // The results list's tree view takes Ctrl+F for a search of its own before
    // the accelerator table sees it.
    if (key == 'F' && event.GetModifiers() == wxMOD_CONTROL) return on_show_search();
    // The results list has the first say. A key it declines goes on through the tests below, which
    // is how Enter can still reach on_view_entry.
    if (focus_within(results_list_) && handle_results_key(event)) return;
    // With the focus elsewhere, such as in a text box, none of these match and Delete keeps its
    // normal effect.
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        if (focus_within(manage_database_list_)) return on_manage_delete_database();
        if (focus_within(fields_list_)) return on_fields_delete();
        if (focus_within(filter_conditions_list_)) return on_filter_remove_condition();
    }
    // Limited to the Change Fields list; elsewhere Alt+U and Alt+D pass on unused.
    if (event.AltDown() && (key == 'U' || key == 'D') && focus_within(fields_list_))
        return on_fields_move(key == 'U' ? -1 : 1);
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        if (focus_within(results_list_)) return on_view_entry();
        // Enter saves the entry from any field except a multi-line text box, where it must start a
        // new line. A focused control that is not a text box makes the cast null, so Enter saves
        // there too.
        if (entry_panel_->IsShown() && focus_within(entry_scroll_)) {
            auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
            if (!(text && text->IsMultiLine())) return on_save_entry_form();
        }
        if (focus_within(choose_database_list_)) return on_choose_open();
    }
    // Used up even when on_escape finds nothing to do.
    if (key == WXK_ESCAPE) return on_escape();
    event.Skip();
}

// The menu can live on the stack because PopupMenu returns only once it is closed. The chosen item
// comes back as a menu event with its id and is handled by the bindings in bind_shortcuts.
void MainFrame::on_tools_menu() {
    wxMenu menu;
    menu.Append(ID_TOOLS_FILTER, "Advanced Filter");
    menu.Append(ID_TOOLS_LOOKUP, "Lookup Book Information");
    menu.Append(ID_TOOLS_SAMPLES, "Add Sample Databases");
    menu.Append(ID_TOOLS_EXPORT, "Export Database");
    menu.Append(ID_TOOLS_EXPORT_TEMPLATE, "Export Database Template");
    menu.Append(ID_TOOLS_IMPORT_TEMPLATE, "Import Database Template");
    PopupMenu(&menu);
}

}  // namespace quilmo::database
