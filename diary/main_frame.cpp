#include "diary/main_frame.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/sound.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "diary/command_centre.h"
#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/ics.h"
#include "diary/options_dialog.h"
#include "diary/phone_calendar.h"
#include "diary/recurrence.h"
#include "diary/reminder_alert.h"
#include "diary/startup.h"
#include "diary/subscription_dialog.h"
#include "diary/task_rules.h"
#include "diary/variant.h"
#include "diary/zones.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/instance_channel.h"
#include "shell/jaws_guard.h"
#include "shell/label_keys.h"
#include "shell/prompts.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/startup_entry.h"
#include "shell/tray_icon.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"

namespace quilmo::diary {

namespace fs = std::filesystem;
using shell::wx;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::chrono::milliseconds PICKER_ANNOUNCE_DELAY{500};
constexpr std::chrono::milliseconds TASK_FILTER_ANNOUNCE_DELAY{350};

const char* const STARTUP_FAILURE = "QuilmoDiary could not update the Windows Startup shortcut";

enum CommandId {
    ID_NEW = wxID_HIGHEST + 700,
    ID_FIND,
    ID_FIND_NEXT,
    ID_FIND_PREVIOUS,
    ID_IMPORT_LEGACY,
    ID_GO_TO_DATE,
    ID_OPTIONS,
    ID_TOOLS_MENU,
    ID_DAY_VIEW,
    ID_WEEK_VIEW,
    ID_MONTH_VIEW,
    ID_TASKS_VIEW,
    ID_COMMAND_CENTRE,
    ID_COPY_TODAY,
    ID_WHAT_DAY,
    ID_DAYS_BETWEEN,
    ID_FUTURE_PAST,
    ID_WHERE_AM_I,
    ID_CONTEXT_HELP,
    ID_NEXT_IN_SERIES,
    ID_EDIT,
    ID_FOCUS_LIST,
    ID_IMPORT_HOLIDAYS,
    ID_PHONE_CALENDAR,
    ID_EXPORT_TEXT,
    ID_EXPORT_DAY,
    ID_EXPORT_WEEK,
    ID_EXPORT_MONTH,
    ID_EXPORT_TASKS,
    ID_EXPORT_ICS,
};

wxStaticText* bold_text(wxWindow* parent, const std::string& text, int points = 0) {
    auto* label = new wxStaticText(parent, wxID_ANY, "");
    label->SetLabelText(wx(text));
    wxFont font = label->GetFont().Bold();
    if (points > 0) font.SetPointSize(points);
    label->SetFont(font);
    return label;
}

wxChoice* named_choice(wxWindow* parent, const std::string& name) {
    auto* choice = new wxChoice(parent, wxID_ANY);
    platform::set_accessible_name(choice, wx(name));
    return choice;
}

wxListBox* named_list(wxWindow* parent, const std::string& name, wxSize min_size, long style = 0) {
    auto* list = new wxListBox(parent, wxID_ANY, wxDefaultPosition, min_size, 0, nullptr,
                               wxLB_SINGLE | style);
    list->SetMinSize(min_size);
    platform::set_accessible_name(list, wx(name));
    return list;
}

void select_string(wxListBox* list, const std::string& label) {
    const int at = list->FindString(wx(label), true);
    list->SetSelection(at == wxNOT_FOUND ? 0 : at);
}

std::string selection_text(const wxListBox* list) {
    const int at = list->GetSelection();
    return at == wxNOT_FOUND ? std::string() : list->GetString(unsigned(at)).utf8_string();
}

std::string view_title(const std::string& mode) {
    if (mode == "week") return "Week view";
    if (mode == "month") return "Month view";
    return "Day view";
}

}  // namespace

MainFrame::MainFrame(DataStore& store, fs::path data_path, fs::path program_path,
                     MainFrameOptions options)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(980, 620)),
      store_(store),
      data_path_(std::move(data_path)),
      program_path_(std::move(program_path)),
      options_(options),
      scheduler_(options.scheduler ? *options.scheduler : shell::ui_scheduler()),
      clock_(options.clock ? *options.clock : system_clock()),
      date_format_(detect_date_format()),
      speaker_(shell::make_speaker(quilmo_diary_variant().speech)) {
    build_controls();
    select_string(status_filter, store_.settings().task_status_filter);
    build_accelerators();
    CreateStatusBar(1);
    SetStatusText("Ready");
    bind_events();
    load_years();
    set_view_mode(effective_view_mode(store_.settings().view_mode), false);
    refresh_list(false);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

    screen_reader_watch_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_diary_variant().screen_reader_watch, scheduler_,
        [this] {
            std::fprintf(stderr, "Runtime shutdown triggered by screen reader guard: %s\n",
                         screen_reader_shutdown_reason_.c_str());
            jaws_shutdown_in_progress_ = true;
            exit_application();
        },
        [this] {
            if (closing_for_exit_ || jaws_shutdown_in_progress_) return true;
            const auto verdict = shell::check_screen_reader_guard(quilmo_diary_variant().guard);
            screen_reader_shutdown_reason_ = verdict.reason;
            return verdict.allowed;
        });
    screen_reader_watch_->start();

    if (options_.instance_server) {
        const std::uint16_t port =
            options_.instance_port ? options_.instance_port : instance_server_port(program_path_);
        std::weak_ptr<bool> alive = alive_;
        shell::Scheduler* scheduler = &scheduler_;
        try {
            instance_server_ = std::make_unique<shell::InstanceServer>(
                port, [this, alive, scheduler](const std::string& word) {
                    scheduler->post([this, alive, word] {
                        if (!alive.lock()) return;
                        if (word == "restore")
                            restore_from_tray();
                        else if (word == "new_appointment")
                            open_new_appointment_from_external();
                        else if (word == "new_task")
                            open_new_task_from_external();
                    });
                });
        } catch (const std::exception&) {
            // Another program holds the port: this copy takes no hand-offs.
        }
    }
    sync_startup_shortcut(store_.settings().minimize_to_tray, false);
    if (store_.settings().minimize_to_tray) ensure_tray_icon();

    start_reminder_timer();
    run_later([this] {
        publish_phone_calendar();
        focus_primary_filter();
        if (store_.read_only()) report(READ_ONLY_NOTICE);
    });
    Centre();
}

MainFrame::~MainFrame() {
    *alive_ = false;
    stop_background_work();
    instance_server_.reset();
    screen_reader_watch_.reset();
    tray_icon_.reset();
}

void MainFrame::run_later(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    scheduler_.post([alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

void MainFrame::build_controls() {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    heading = bold_text(panel, "QuilmoDiary", 16);
    column->Add(heading, 0, wxALL, 12);
    auto* intro = new wxStaticText(panel, wxID_ANY,
                                   "Choose day, week or month view. The same diary data and "
                                   "editor are shared across all views.");
    intro->Wrap(940);
    column->Add(intro, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);

    auto* pickers = new wxBoxSizer(wxHORIZONTAL);
    auto add_picker = [&](const std::string& label_text, wxWindow* control, int left = 0) {
        auto* label = new wxStaticText(panel, wxID_ANY, wx(label_text));
        shell::link_label(label, control);
        pickers->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, left);
        pickers->AddSpacer(6);
        pickers->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
        return label;
    };
    day_choice = named_choice(panel, "Day");
    week_choice = named_choice(panel, "Week range");
    month_choice = named_choice(panel, "Month");
    for (int m = 1; m <= 12; ++m) month_choice->Append(month_name(m));
    year_choice = named_choice(panel, "Year");
    status_filter = named_list(panel, "Task status", wxSize(240, 78));
    for (const auto& c : task_status_filter_choices()) status_filter->Append(wx(c));
    category_filter = named_list(panel, "Task category", wxSize(180, 78));
    priority_filter = named_list(panel, "Task priority", wxSize(150, 78));
    for (const auto& p : priority_filter_rows()) priority_filter->Append(wx(p));
    picker_labels_ = {add_picker("&Day", day_choice),
                      add_picker("Week ra&nge", week_choice),
                      add_picker("Mo&nth", month_choice),
                      add_picker("&Year", year_choice),
                      add_picker("Task &status", status_filter, 16),
                      add_picker("Task cate&gory", category_filter),
                      add_picker("Task p&riority", priority_filter)};
    column->Add(pickers, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);

    auto* content = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    list_label = new wxStaticText(panel, wxID_ANY, "Appointments on selected day (Alt+L)");
    list = named_list(panel, "Appointments on selected day", wxSize(-1, -1), wxBORDER_SUNKEN);
    left->Add(list_label, 0);
    left->AddSpacer(6);
    left->Add(list, 1, wxEXPAND);
    content->Add(left, 1, wxEXPAND | wxRIGHT, 12);
    auto* right = new wxBoxSizer(wxVERTICAL);
    summary_heading = bold_text(panel, "Appointment summary");
    right->Add(summary_heading, 0, wxBOTTOM, 6);
    const auto cleared = cleared_appointment_summary();
    for (size_t i = 0; i < summary_lines.size(); ++i) {
        summary_lines[i] = new wxStaticText(panel, wxID_ANY, "");
        summary_lines[i]->SetLabelText(wx(cleared[i]));
        summary_lines[i]->Wrap(280);
        right->Add(summary_lines[i], 0, wxBOTTOM, 6);
    }
    right->AddStretchSpacer();
    auto add_button = [&](const std::string& label) {
        auto* button = shell::make_button(panel, wxID_ANY, label);
        right->Add(button, 0, wxEXPAND | wxTOP, 8);
        return button;
    };
    today_button = add_button("Move to &today");
    new_button = add_button("&New");
    edit_button = add_button("&Edit");
    third_action_button = add_button("D&uplicate");
    details_button = add_button("&View details");
    remove_button = add_button("Remo&ve");
    content->Add(right, 0, wxEXPAND);
    column->Add(content, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);

    location_label = new wxStaticText(panel, wxID_ANY, "");
    column->Add(location_label, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    auto* views = new wxBoxSizer(wxHORIZONTAL);
    auto* view_label = new wxStaticText(panel, wxID_ANY, "Vie&w");
    views->Add(view_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    day_view = new wxRadioButton(panel, wxID_ANY, "Da&y view", wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    week_view = new wxRadioButton(panel, wxID_ANY, "&Week view");
    month_view = new wxRadioButton(panel, wxID_ANY, "&Month view");
    tasks_view = new wxRadioButton(panel, wxID_ANY, "Quilmo &tasks");
    for (wxRadioButton* radio : {day_view, week_view, month_view, tasks_view}) {
        platform::set_accessible_name(radio,
                                      wx(shell::strip_mnemonic(radio->GetLabel().utf8_string())));
        views->Add(radio, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    }
    shell::link_label(view_label, day_view);
    shell::give_radio_keys({day_view, week_view, month_view, tasks_view});
    column->Add(views, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    panel->SetSizer(column);
    refresh_location_label();
}

void MainFrame::build_accelerators() {
    struct Key {
        int flags;
        int code;
        int id;
    };
    const std::vector<Key> keys = {
        {wxACCEL_CTRL, 'N', ID_NEW},
        {wxACCEL_CTRL, 'F', ID_FIND},
        {wxACCEL_NORMAL, WXK_F3, ID_FIND_NEXT},
        {wxACCEL_SHIFT, WXK_F3, ID_FIND_PREVIOUS},
        {wxACCEL_ALT, 'Z', ID_IMPORT_LEGACY},
        {wxACCEL_CTRL, 'G', ID_GO_TO_DATE},
        {wxACCEL_CTRL, ',', ID_OPTIONS},
        {wxACCEL_ALT, ',', ID_TOOLS_MENU},
        {wxACCEL_ALT, '1', ID_DAY_VIEW},
        {wxACCEL_ALT, '2', ID_WEEK_VIEW},
        {wxACCEL_ALT, '3', ID_MONTH_VIEW},
        {wxACCEL_ALT, '4', ID_TASKS_VIEW},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'C', ID_COMMAND_CENTRE},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'Y', ID_COPY_TODAY},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'W', ID_WHAT_DAY},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'D', ID_DAYS_BETWEEN},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'P', ID_FUTURE_PAST},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'I', ID_WHERE_AM_I},
        {wxACCEL_CTRL | wxACCEL_ALT, 'Z', ID_CONTEXT_HELP},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'N', ID_NEXT_IN_SERIES},
        {wxACCEL_ALT, 'E', ID_EDIT},
        {wxACCEL_ALT, 'L', ID_FOCUS_LIST},
    };
    std::vector<wxAcceleratorEntry> entries;
    for (const auto& k : keys) entries.emplace_back(k.flags, k.code, k.id);
    SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));

    auto on = [this](int id, std::function<void()> fn) {
        Bind(
            wxEVT_MENU, [fn = std::move(fn)](wxCommandEvent&) { fn(); }, id);
    };
    on(ID_NEW, [this] { on_new(); });
    on(ID_FIND, [this] { on_find(); });
    on(ID_FIND_NEXT, [this] { on_find_next(); });
    on(ID_FIND_PREVIOUS, [this] { on_find_previous(); });
    on(ID_IMPORT_LEGACY, [this] { on_import_legacy(); });
    on(ID_GO_TO_DATE, [this] { on_go_to_date(); });
    on(ID_OPTIONS, [this] { on_open_options(); });
    on(ID_TOOLS_MENU, [this] { on_open_tools_menu(); });
    on(ID_DAY_VIEW, [this] { set_view_mode("day", true); });
    on(ID_WEEK_VIEW, [this] { set_view_mode("week", true); });
    on(ID_MONTH_VIEW, [this] { set_view_mode("month", true); });
    on(ID_TASKS_VIEW, [this] { set_view_mode("tasks", true); });
    on(ID_COMMAND_CENTRE, [this] { on_open_command_centre(); });
    on(ID_COPY_TODAY, [this] { on_copy_today(); });
    on(ID_WHAT_DAY, [this] { on_what_day(); });
    on(ID_DAYS_BETWEEN, [this] { on_days_between(); });
    on(ID_FUTURE_PAST, [this] { on_future_past(); });
    on(ID_WHERE_AM_I, [this] { speak_status(where_am_i_text()); });
    on(ID_CONTEXT_HELP, [this] { show_diary_help(this, context_help_text()); });
    on(ID_NEXT_IN_SERIES, [this] { on_next_in_series(); });
    on(ID_EDIT, [this] { on_edit(); });
    on(ID_FOCUS_LIST, [this] { on_focus_list(); });
    on(ID_IMPORT_HOLIDAYS, [this] { on_import_holidays(); });
    on(ID_PHONE_CALENDAR, [this] { on_phone_calendar_subscription(); });
    on(ID_EXPORT_TEXT, [this] { on_export_whole_text(); });
    on(ID_EXPORT_DAY, [this] { on_export_day_text(); });
    on(ID_EXPORT_WEEK, [this] { on_export_week_text(); });
    on(ID_EXPORT_MONTH, [this] { on_export_month_text(); });
    on(ID_EXPORT_TASKS, [this] { on_export_tasks_text(); });
    on(ID_EXPORT_ICS, [this] { on_export_ics(); });
}

void MainFrame::on_open_tools_menu() {
    wxMenu menu;
    menu.Append(ID_COPY_TODAY, "&Copy today's date\tCtrl+Shift+Y");
    menu.Append(ID_WHAT_DAY, "&What day is this?\tCtrl+Shift+W");
    menu.Append(ID_DAYS_BETWEEN, "Get days &from dates\tCtrl+Shift+D");
    menu.Append(ID_FUTURE_PAST, "Days of &future and past\tCtrl+Shift+P");
    menu.AppendSeparator();
    menu.Append(ID_IMPORT_HOLIDAYS, "Import h&olidays");
    menu.Append(ID_PHONE_CALENDAR, "Phone calendar &subscription");
    menu.Append(ID_EXPORT_TEXT, "Export whole diary as &text");
    menu.Append(ID_EXPORT_DAY, "Export selected &day as text");
    menu.Append(ID_EXPORT_WEEK, "Export selected wee&k as text");
    menu.Append(ID_EXPORT_MONTH, "Export selected &month as text");
    menu.Append(ID_EXPORT_TASKS, "Export &tasks as text");
    menu.Append(ID_EXPORT_ICS, "Export whole diary as &ICS");
    PopupMenu(&menu, GetClientAreaOrigin());
}

void MainFrame::on_open_command_centre() {
    shell::run_command_centre(this, command_definitions(), diary_command_centre_spec(),
                              quilmo_diary_variant().context_help, speaker_.get());
}

void MainFrame::bind_events() {
    day_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_day_changed(); });
    week_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_week_changed(); });
    month_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_month_or_year_changed(); });
    year_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_month_or_year_changed(); });
    for (wxChoice* picker : {day_choice, week_choice, month_choice, year_choice})
        picker->Bind(wxEVT_CHAR_HOOK, &MainFrame::on_picker_key, this);
    for (wxListBox* filter : {status_filter, category_filter, priority_filter}) {
        filter->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_task_filter_changed(); });
        filter->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
                show_diary_help(this, context_help_text());
                return;
            }
            event.Skip();
        });
    }
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_summary_for_selection(); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_view_details(); });
    list->Bind(wxEVT_CHAR_HOOK, &MainFrame::on_list_char_hook, this);
    list->Bind(wxEVT_KEY_DOWN, &MainFrame::on_list_key_down, this);
    today_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_to_today(); });
    new_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_new(); });
    edit_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
    third_action_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_third_action(); });
    details_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_view_details(); });
    remove_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    const std::pair<wxRadioButton*, const char*> radios[] = {
        {day_view, "day"}, {week_view, "week"}, {month_view, "month"}, {tasks_view, "tasks"}};
    for (const auto& [radio, mode] : radios)
        radio->Bind(wxEVT_RADIOBUTTON, [this, mode = std::string(mode)](wxCommandEvent&) {
            set_view_mode(mode, true);
        });
}

void MainFrame::on_picker_key(wxKeyEvent& event) {
    if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
        show_diary_help(this, context_help_text());
        return;
    }
    if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
        !event.HasAnyModifiers()) {
        list->SetFocus();
        return;
    }
    event.Skip();
}

std::string MainFrame::view_mode() const {
    if (tasks_view->GetValue()) return "tasks";
    if (month_view->GetValue()) return "month";
    if (week_view->GetValue()) return "week";
    return "day";
}

void MainFrame::set_view_mode(const std::string& requested, bool announce) {
    const std::string mode = effective_view_mode(requested);
    day_view->SetValue(mode == "day");
    week_view->SetValue(mode == "week");
    month_view->SetValue(mode == "month");
    tasks_view->SetValue(mode == "tasks");
    const bool tasks = mode == "tasks";
    wxWindow* focus = FindFocus();
    const bool shown[] = {mode == "day", mode == "week", !tasks, !tasks, tasks, tasks, tasks};
    wxWindow* controls[] = {day_choice,    week_choice,     month_choice,   year_choice,
                            status_filter, category_filter, priority_filter};
    for (size_t i = 0; i < 7; ++i) {
        controls[i]->Show(shown[i]);
        controls[i]->Enable(shown[i]);
        picker_labels_[i]->Show(shown[i]);
    }
    today_button->Show(!tasks);
    struct Texts {
        const char* label;
        const char* name;
    };
    const Texts texts =
        mode == "week"
            ? Texts{"Appointments in selected week (Alt+L)", "Appointments in selected week"}
        : mode == "month"
            ? Texts{"Appointments in selected month (Alt+L)", "Appointments in selected month"}
        : tasks ? Texts{"Tasks (Alt+L)", "Tasks"}
                : Texts{"Appointments on selected day (Alt+L)", "Appointments on selected day"};
    list_label->SetLabel(texts.label);
    platform::set_accessible_name(list, texts.name);
    summary_heading->SetLabelText(tasks ? "Task summary" : "Appointment summary");
    third_action_button->SetLabel(tasks ? "Change &status" : "D&uplicate");
    platform::set_accessible_name(third_action_button, tasks ? "Change status" : "Duplicate");
    Layout();
    if (auto* panel = list->GetParent()) panel->Layout();
    // A key that hid the focused picker must not leave the keyboard nowhere.
    if (focus && !focus->IsShownOnScreen() && IsShown()) focus_primary_filter();
    if (store_.settings().view_mode != mode) {
        try {
            store_.update_settings({{"view_mode", mode}});
        } catch (const DataReadOnlyError&) {
            // A diary open read only keeps the view for this session.
        } catch (const DataSaveError& error) {
            show_diary_error(this, std::string("The view could not be saved.\n\n") + error.what());
        }
    }
    refresh_list(announce);
}

wxWindow* MainFrame::primary_filter_control() const {
    const std::string mode = view_mode();
    if (mode == "tasks") return status_filter;
    if (mode == "month") return month_choice;
    if (mode == "week") return week_choice;
    return day_choice;
}

void MainFrame::focus_primary_filter() { primary_filter_control()->SetFocus(); }

void MainFrame::refresh_location_label() {
    location_label->SetLabelText(wx("Data location: " + data_path_.parent_path().string()));
    location_label->Wrap(940);
    Layout();
}

std::string MainFrame::time_display() const {
    return effective_time_display(store_.settings().time_display);
}

std::string MainFrame::week_start() const {
    return effective_week_start(store_.settings().week_start);
}

void MainFrame::load_years() {
    const Date today = clock_.today();
    years_ = picker_years(store_.appointments(), today);
    year_choice->Clear();
    for (int y : years_) year_choice->Append(std::to_string(y));
    month_choice->SetSelection(month_of(today) - 1);
    load_days(year_of(today), month_of(today), day_of(today));
    load_weeks(year_of(today), month_of(today), today);
    for (size_t i = 0; i < years_.size(); ++i)
        if (years_[i] == year_of(today)) year_choice->SetSelection(int(i));
}

void MainFrame::load_days(int year, int month, std::optional<int> day) {
    const int keep = day ? *day : selected_day_number();
    day_choice->Clear();
    for (const auto& row : day_picker_rows(year, month)) day_choice->Append(wx(row));
    day_choice->SetSelection(std::min(keep, days_in_month(year, month)) - 1);
}

void MainFrame::load_weeks(int year, int month, std::optional<Date> keep) {
    const std::optional<Date> wanted = keep ? keep : selected_week_anchor_date();
    week_ranges_ = month_weeks(year, month, week_start());
    week_choice->Clear();
    int marked = 0;
    for (size_t i = 0; i < week_ranges_.size(); ++i) {
        week_choice->Append(wx(week_range_label(week_ranges_[i].first, week_ranges_[i].second)));
        if (wanted && *wanted >= week_ranges_[i].first && *wanted <= week_ranges_[i].second)
            marked = int(i);
    }
    week_choice->SetSelection(marked);
}

int MainFrame::selected_day_number() const {
    const int row = day_choice->GetSelection();
    return row == wxNOT_FOUND ? 1 : row + 1;
}

std::optional<Date> MainFrame::selected_week_anchor_date() const {
    const int row = week_choice->GetSelection();
    if (row == wxNOT_FOUND || size_t(row) >= week_ranges_.size()) return std::nullopt;
    return week_ranges_[size_t(row)].first;
}

Date MainFrame::selected_date() const {
    const int month = month_choice->GetSelection();
    const int year_row = year_choice->GetSelection();
    if (month == wxNOT_FOUND || year_row == wxNOT_FOUND || size_t(year_row) >= years_.size())
        return clock_.today();
    if (view_mode() == "week")
        if (const auto anchor = selected_week_anchor_date()) return *anchor;
    const int year = years_[size_t(year_row)];
    return make_date(year, unsigned(month + 1),
                     unsigned(std::min(selected_day_number(), days_in_month(year, month + 1))));
}

std::pair<Date, Date> MainFrame::selected_week_range() const {
    const int row = week_choice->GetSelection();
    if (row != wxNOT_FOUND && size_t(row) < week_ranges_.size()) return week_ranges_[size_t(row)];
    return week_range(selected_date(), week_start());
}

void MainFrame::ensure_year_present(int year) {
    if (std::find(years_.begin(), years_.end(), year) != years_.end()) return;
    years_.push_back(year);
    std::sort(years_.begin(), years_.end());
    const wxString kept = year_choice->GetStringSelection();
    year_choice->Clear();
    for (int y : years_) year_choice->Append(std::to_string(y));
    if (!kept.empty()) year_choice->SetStringSelection(kept);
}

void MainFrame::set_selected_date(const Date& day) {
    ensure_year_present(year_of(day));
    for (size_t i = 0; i < years_.size(); ++i)
        if (years_[i] == year_of(day)) year_choice->SetSelection(int(i));
    month_choice->SetSelection(month_of(day) - 1);
    load_days(year_of(day), month_of(day), day_of(day));
    load_weeks(year_of(day), month_of(day), day);
    day_choice->SetSelection(day_of(day) - 1);
    notify_pickers_changed();
}

void MainFrame::notify_pickers_changed() {
    for (wxWindow* picker :
         {static_cast<wxWindow*>(year_choice), static_cast<wxWindow*>(month_choice),
          static_cast<wxWindow*>(week_choice), static_cast<wxWindow*>(day_choice)}) {
        picker->Refresh();
        picker->Update();
        platform::notify_value_changed(picker);
    }
}

std::string MainFrame::span_text() const {
    const std::string mode = view_mode();
    const Date day = selected_date();
    if (mode == "month")
        return std::string(month_name(month_of(day))) + " " + std::to_string(year_of(day));
    if (mode == "week") {
        const auto [first, last] = selected_week_range();
        return week_range_label(first, last);
    }
    return friendly_date(day);
}

void MainFrame::set_list_items(const std::vector<std::string>& items) {
    if (items == list_items_ && list->GetCount() == items.size()) return;
    list_items_ = items;
    wxArrayString rows;
    for (const auto& item : items) rows.Add(wx(item));
    list->Set(rows);
}

void MainFrame::refresh_list(bool announce, bool interrupt_announce) {
    if (view_mode() == "tasks") {
        refresh_task_view(announce);
        return;
    }
    const std::string mode = view_mode();
    const Date day = selected_date();
    Date first = day, last = day;
    if (mode == "month") std::tie(first, last) = month_range(year_of(day), month_of(day));
    if (mode == "week") std::tie(first, last) = selected_week_range();
    occurrences_ = span_occurrences(store_.appointments(), first, last, clock_.today());
    std::vector<std::string> rows;
    for (const auto& o : occurrences_) rows.push_back(occurrence_label(o, time_display()));
    set_list_items(rows);
    if (!occurrences_.empty()) {
        list->SetSelection(0);
        list->EnsureVisible(0);
        show_summary(occurrence_summary(occurrences_[0], time_display()));
    } else {
        show_summary(cleared_appointment_summary());
    }
    update_button_states();
    const std::string span = span_text();
    set_status_message(appointments_status(occurrences_.size(), span, false));
    if (announce)
        speaker_->say(appointments_status(occurrences_.size(), span, true), interrupt_announce);
}

void MainFrame::show_summary(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < summary_lines.size() && i < lines.size(); ++i) {
        summary_lines[i]->SetLabelText(wx(lines[i]));
        summary_lines[i]->Wrap(280);
    }
    Layout();
}

void MainFrame::update_summary_for_selection() {
    const int row = list->GetSelection();
    if (view_mode() == "tasks") {
        if (row != wxNOT_FOUND && size_t(row) < visible_tasks_.size())
            show_summary(task_summary(visible_tasks_[size_t(row)], date_format_, clock_.today()));
        else
            show_summary(cleared_task_summary());
    } else if (row != wxNOT_FOUND && size_t(row) < occurrences_.size()) {
        show_summary(occurrence_summary(occurrences_[size_t(row)], time_display()));
    } else {
        show_summary(cleared_appointment_summary());
    }
    update_button_states();
}

void MainFrame::update_button_states() {
    const int row = list->GetSelection();
    const bool selection =
        row != wxNOT_FOUND &&
        (view_mode() == "tasks" ? size_t(row) < visible_tasks_.size() : !occurrences_.empty());
    new_button->Enable(true);
    for (wxButton* b : {edit_button, third_action_button, details_button, remove_button})
        b->Enable(selection);
}

TaskFilters MainFrame::task_filters() const {
    TaskFilters f;
    if (const auto s = selection_text(status_filter); !s.empty()) f.status = s;
    if (const auto c = selection_text(category_filter); !c.empty()) f.category = c;
    if (const auto p = selection_text(priority_filter); !p.empty()) f.priority = p;
    return f;
}

void MainFrame::refresh_task_filter_choices() {
    const TaskFilters before = task_filters();
    status_filter->Set(wxArrayString());
    for (const auto& c : task_status_filter_choices()) status_filter->Append(wx(c));
    select_string(status_filter, before.status);
    category_filter->Clear();
    for (const auto& c : category_filter_rows(store_.tasks())) category_filter->Append(wx(c));
    select_string(category_filter, before.category);
    priority_filter->Clear();
    for (const auto& p : priority_filter_rows()) priority_filter->Append(wx(p));
    select_string(priority_filter, before.priority);
}

void MainFrame::refresh_task_view(bool announce) {
    if (status_filter->GetSelection() == wxNOT_FOUND) {
        // First use: the stored filter, when it is one of the rows.
        select_string(status_filter, store_.settings().task_status_filter);
    }
    refresh_task_filter_choices();
    const TaskFilters filters = task_filters();
    visible_tasks_ = filtered_tasks(store_.tasks(), filters, clock_.today());
    std::vector<std::string> rows;
    for (const auto& t : visible_tasks_)
        rows.push_back(task_list_label(t, date_format_, clock_.today()));
    set_list_items(rows);
    if (!visible_tasks_.empty()) {
        list->SetSelection(0);
        list->EnsureVisible(0);
        show_summary(task_summary(visible_tasks_[0], date_format_, clock_.today()));
    } else {
        show_summary(cleared_task_summary());
    }
    update_button_states();
    set_status_message(tasks_status(visible_tasks_.size(), filters));
    if (announce) {
        const std::string count = task_count_words(visible_tasks_.size());
        schedule_announcement(task_filter_announce_timer_, TASK_FILTER_ANNOUNCE_DELAY,
                              [this, count] { speak_status(count); });
    }
}

void MainFrame::schedule_announcement(std::unique_ptr<shell::OneShotTimer>& timer,
                                      std::chrono::milliseconds delay,
                                      std::function<void()> speak) {
    if (timer) timer->stop();
    timer = scheduler_.make_timer(std::move(speak));
    if (timer) timer->start(delay);
}

void MainFrame::on_day_changed() {
    refresh_list(false);
    if (view_mode() == "day")
        schedule_announcement(day_announce_timer_, PICKER_ANNOUNCE_DELAY, [this] {
            const std::string mode = view_mode();
            if (mode == "day" || mode == "week")
                speak_status(appointment_count_words(occurrences_.size()));
        });
}

void MainFrame::on_week_changed() {
    refresh_list(false);
    if (view_mode() == "week")
        schedule_announcement(day_announce_timer_, PICKER_ANNOUNCE_DELAY, [this] {
            const std::string mode = view_mode();
            if (mode == "day" || mode == "week")
                speak_status(appointment_count_words(occurrences_.size()));
        });
}

void MainFrame::on_month_or_year_changed() {
    const int month = month_choice->GetSelection();
    const int year_row = year_choice->GetSelection();
    if (month != wxNOT_FOUND && year_row != wxNOT_FOUND) {
        const int year = years_[size_t(year_row)];
        const auto anchor = selected_week_anchor_date();
        load_days(year, month + 1);
        // The row that holds the first day of the week chosen before, else the first.
        week_ranges_ = month_weeks(year, month + 1, week_start());
        week_choice->Clear();
        int marked = 0;
        for (size_t i = 0; i < week_ranges_.size(); ++i) {
            week_choice->Append(
                wx(week_range_label(week_ranges_[i].first, week_ranges_[i].second)));
            if (anchor && *anchor >= week_ranges_[i].first && *anchor <= week_ranges_[i].second)
                marked = int(i);
        }
        week_choice->SetSelection(marked);
    }
    refresh_list(false);
    if (view_mode() == "month" && month_choice->HasFocus())
        schedule_announcement(month_announce_timer_, PICKER_ANNOUNCE_DELAY, [this] {
            if (view_mode() == "month") speak_status(appointment_count_words(occurrences_.size()));
        });
}

void MainFrame::on_task_filter_changed() {
    const std::string status = selection_text(status_filter);
    try {
        store_.update_settings(
            {{"task_status_filter", status.empty() ? ALL_STATUSES_FILTER : status}});
    } catch (const DataReadOnlyError&) {
    } catch (const DataSaveError& error) {
        show_diary_error(this,
                         std::string("The task filter could not be saved.\n\n") + error.what());
    }
    if (view_mode() == "tasks") refresh_list(true);
}

void MainFrame::set_status_message(const std::string& text) { SetStatusText(wx(text)); }

void MainFrame::speak_status(const std::string& text) { speaker_->say(text, false); }

bool MainFrame::sync_startup_shortcut(bool enabled, bool show_errors) {
    try {
        if (enabled)
            create_startup_launcher(program_path_);
        else
            remove_startup_launcher();
        return true;
    } catch (const std::exception& error) {
        if (show_errors)
            show_diary_error(this, std::string(STARTUP_FAILURE) + ".\n\n" + error.what());
        else
            set_status_message(STARTUP_FAILURE);
        return false;
    }
}

bool MainFrame::apply_minimize_to_tray_setting(bool enabled, bool show_errors) {
    if (!sync_startup_shortcut(enabled, show_errors)) return false;
    try {
        store_.update_settings({{"minimize_to_tray", enabled}});
    } catch (const DataSaveError& error) {
        show_diary_error(this, std::string("The setting could not be saved.\n\n") + error.what());
        return false;
    }
    if (enabled)
        ensure_tray_icon();
    else if (IsShown())
        remove_tray_icon();
    return true;
}

void MainFrame::ensure_tray_icon() {
    if (tray_icon_) return;
    shell::TrayIconSpec spec;
    spec.tooltip = APP_TITLE;
    spec.menu = {{"&Open QuilmoDiary", [this] { restore_from_tray(); }},
                 {"", {}},
                 {"E&xit", [this] { exit_application(); }}};
    spec.on_double_click = [this] { restore_from_tray(); };
    tray_icon_ = std::make_unique<shell::TrayIcon>(std::move(spec));
}

void MainFrame::remove_tray_icon() { tray_icon_.reset(); }

void MainFrame::minimize_to_tray() {
    ensure_tray_icon();
    return_to_today_on_restore_ = true;
    Hide();
}

void MainFrame::start_hidden_in_tray() { minimize_to_tray(); }

void MainFrame::restore_from_tray() {
    if (exited_) return;
    if (return_to_today_on_restore_) {
        return_to_today_on_restore_ = false;
        set_selected_date(clock_.today());
        refresh_list(false);
    }
    Show();
    schedule_diary_foreground(this, primary_filter_control());
}

void MainFrame::open_new_appointment_from_external() {
    restore_from_tray();
    if (view_mode() == "tasks") set_view_mode("day", false);
    schedule_diary_foreground(this, primary_filter_control());
    run_later([this] { on_new(); });
}

void MainFrame::open_new_task_from_external() {
    restore_from_tray();
    if (view_mode() != "tasks") set_view_mode("tasks", false);
    schedule_diary_foreground(this, status_filter);
    run_later([this] { on_new(); });
}

void MainFrame::on_close(wxCloseEvent& event) {
    if (!closing_for_exit_ && store_.settings().minimize_to_tray && event.CanVeto()) {
        minimize_to_tray();
        event.Veto();
        return;
    }
    exited_ = true;
    screen_reader_watch_->stop();
    for (auto* timer : {&day_announce_timer_, &month_announce_timer_, &task_filter_announce_timer_})
        if (*timer) (*timer)->stop();
    stop_background_work();
    for (ReminderAlertDialog* alert : std::vector<ReminderAlertDialog*>(reminder_alerts_))
        alert->dismiss();
    reminder_alerts_.clear();
    remove_tray_icon();
    Destroy();
}

void MainFrame::exit_application() {
    closing_for_exit_ = true;
    jaws_shutdown_in_progress_ = true;
    // The listener's and the writers' threads are joined here: nothing they post
    // can outlive the window.
    stop_background_work();
    screen_reader_watch_->stop();
    for (auto* timer : {&day_announce_timer_, &month_announce_timer_, &task_filter_announce_timer_})
        if (*timer) (*timer)->stop();
    Close(true);
}

void MainFrame::check_screen_reader() { screen_reader_watch_->check_now(); }

std::optional<std::uint16_t> MainFrame::instance_port() const {
    if (!instance_server_) return std::nullopt;
    return instance_server_->port();
}

void MainFrame::reload_store_after_location_change(const fs::path& new_path) {
    const std::string before = view_mode();
    store_.reload_from(new_path);
    data_path_ = new_path;
    refresh_location_label();
    load_years();
    const std::string stored = store_.settings().view_mode;
    set_view_mode(stored.empty() ? before : stored, false);
    refresh_list(false);
    if (store_.settings().minimize_to_tray)
        ensure_tray_icon();
    else
        remove_tray_icon();
}

void MainFrame::on_open_options() {
    if (refuse_when_read_only("Options")) return;
    const Date selected = selected_date();
    const std::string week_before = week_start();
    const std::string display_before = time_display();
    const bool tray_before = store_.settings().minimize_to_tray;
    DiaryOptionsDialog dialog(this, store_, data_path_, default_data_dir());
    if (dialog.ShowModal() != wxID_OK) return;
    const auto chosen = dialog.selected_settings();
    std::optional<fs::path> moved;
    try {
        store_.save();
        moved = apply_data_location_choice(
            data_path_, dialog.selected_data_location(),
            dialog.restore_default_location_requested(), [this](const std::string& question) {
                shell::Question q;
                q.message = question;
                q.title = APP_TITLE;
                q.default_answer = shell::Answer::No;
                return shell::prompts().ask(this, q) == shell::Answer::Yes;
            });
        if (moved) {
            const fs::path file = *moved / DATA_FILE_NAME;
            if (const shell::SaveResult made = ensure_data_file(file); !made)
                throw std::runtime_error(made.reason());
            reload_store_after_location_change(file);
        }
    } catch (const std::exception& error) {
        show_diary_error(this,
                         std::string("The data location could not be changed.\n\n") + error.what());
        speak_status("Data location change failed");
        return;
    }
    bool tray_after = tray_before;
    std::vector<std::pair<std::string, Json>> others;
    for (const auto& [name, value] : chosen) {
        if (name == "minimize_to_tray")
            tray_after = value.get<bool>();
        else
            others.emplace_back(name, value);
    }
    try {
        store_.update_settings(others);
    } catch (const DataSaveError& error) {
        show_diary_error(this, std::string("The options could not be saved.\n\n") + error.what());
        return;
    }
    set_view_mode(store_.settings().view_mode, false);
    if (time_display() != display_before) refresh_list(false);
    if (week_start() != week_before) {
        set_selected_date(selected);
        refresh_list(false);
    }
    if (tray_after != tray_before) {
        if (!apply_minimize_to_tray_setting(tray_after, true)) return;
    } else if (tray_after) {
        ensure_tray_icon();
    } else if (IsShown()) {
        remove_tray_icon();
    }
    const std::string done = moved ? "Data location changed" : "Options saved";
    set_status_message(done);
    speak_status(done);
}

std::string MainFrame::context_help_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<MainFrame*>(this));
    auto on = [&](wxWindow* control) { return shell::focus_within(focus, control); };
    if (view_mode() == "tasks") {
        if (on(status_filter))
            return "Task status filter. Use Up Arrow and Down Arrow to choose which tasks are "
                   "shown, such as all tasks, past due tasks, completed tasks, or not started and "
                   "in progress.";
        if (on(category_filter))
            return "Task category filter. Use Up Arrow and Down Arrow to choose a category and "
                   "show only tasks in that category.";
        if (on(priority_filter))
            return "Task priority filter. Use Up Arrow and Down Arrow to choose a priority and "
                   "show only tasks with that priority.";
        if (on(list))
            return "Tasks list. Use Up Arrow and Down Arrow to review tasks. Press Enter to open "
                   "the selected task. Press Alt+E to edit it, Alt+S to change its status, or "
                   "Delete to remove it.";
        if (on(new_button))
            return "This is the New button. Press Enter or Space to create a new task.";
        if (on(edit_button))
            return "This is the Edit button. Press Enter or Space to edit the selected task.";
        if (on(third_action_button))
            return "This is the Change status button. Press Enter or Space to change the status of "
                   "the selected task.";
        if (on(details_button))
            return "This is the View details button. Press Enter or Space to open the selected "
                   "task in a read-only details window.";
        if (on(remove_button))
            return "This is the Delete button. Press Enter or Space to delete the selected task.";
        return "Quilmo Tasks. Choose a filter to narrow the list, then move through tasks with Up "
               "Arrow and Down Arrow. Press Enter to open the selected task.";
    }
    if (on(day_choice))
        return "Day list. Use Up Arrow and Down Arrow to choose a day in the current month. Press "
               "Enter to move to the appointments list.";
    if (on(week_choice))
        return "Week list. Use Up Arrow and Down Arrow to choose a week range. Press Enter to move "
               "to the appointments list.";
    if (on(month_choice))
        return "Month list. Use Up Arrow and Down Arrow to choose a month. Press Enter to move to "
               "the appointments list.";
    if (on(year_choice))
        return "Year list. Use Up Arrow and Down Arrow to choose a year. Press Enter to move to "
               "the "
               "appointments list.";
    if (on(list))
        return "Appointments list. Use Up Arrow and Down Arrow to review appointments. Press Enter "
               "to open the selected appointment. Press Escape to return to the first date "
               "control for this view.";
    if (on(today_button))
        return "This is the Move to today button. Press Enter or Space to return the diary to "
               "today.";
    if (on(new_button))
        return "This is the New button. Press Enter or Space to create a new appointment.";
    if (on(edit_button))
        return "This is the Edit button. Press Enter or Space to edit the selected appointment.";
    if (on(third_action_button))
        return "This is the Duplicate button. Press Enter or Space to copy the selected "
               "appointment "
               "to another date.";
    if (on(details_button))
        return "This is the View details button. Press Enter or Space to open the selected "
               "appointment in a read-only details window.";
    if (on(remove_button))
        return "This is the Delete button. Press Enter or Space to delete the selected "
               "appointment.";
    return view_title(view_mode()) +
           ". Choose a date control, then press Enter to move to the appointments list. Tools "
           "are available with Alt+Comma, and Options are available with Control+Comma.";
}

std::string MainFrame::where_am_i_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<MainFrame*>(this));
    auto on = [&](wxWindow* control) { return shell::focus_within(focus, control); };
    if (view_mode() == "tasks") {
        if (on(status_filter))
            return "Task status filter. Choose which tasks are shown, such as all tasks, past due "
                   "tasks, completed tasks, or not started and in progress.";
        if (on(category_filter))
            return "Task category filter. Choose a category to show only tasks in that category.";
        if (on(priority_filter))
            return "Task priority filter. Choose a priority to show only tasks with that priority.";
        if (on(list))
            return "Tasks list. Up and Down move through tasks. Enter opens task details. Alt E "
                   "edits. Delete removes the selected task.";
        return "Quilmo Tasks. Use the filters to narrow the list, then move through tasks with Up "
               "and Down. Enter opens task details.";
    }
    if (on(day_choice))
        return "Day list. Choose a day in the current month. Enter moves to the appointments list.";
    if (on(week_choice))
        return "Week list. Choose a week range. Enter moves to the appointments list.";
    if (on(month_choice))
        return "Month list. Choose a month. Enter moves to the appointments list.";
    if (on(year_choice)) return "Year list. Choose a year. Enter moves to the appointments list.";
    if (on(list))
        return "Appointments list. Up and Down move through appointments. Enter opens the selected "
               "appointment. Escape returns to the first date control for this view.";
    return view_title(view_mode()) +
           ". Choose a date control, then press Enter to move to the appointments list. Control "
           "Shift I gives help for the current position.";
}

std::vector<shell::CommandDefinition> MainFrame::command_definitions() {
    auto row = [](std::string name, std::string shortcut, std::vector<std::string> aliases,
                  std::function<void()> handler) {
        shell::CommandDefinition c;
        c.name = std::move(name);
        c.shortcut = std::move(shortcut);
        c.aliases = std::move(aliases);
        c.handler = std::move(handler);
        return c;
    };
    auto send = [this](int id) {
        return [this, id] {
            wxCommandEvent event(wxEVT_MENU, id);
            ProcessWindowEvent(event);
        };
    };
    return {
        row("New item", "Ctrl+N", {"new", "new appointment", "new task", "add"}, send(ID_NEW)),
        row("Find", "Ctrl+F", {"search", "find text", "lookup"}, send(ID_FIND)),
        row("Find next", "F3", {"next result"}, send(ID_FIND_NEXT)),
        row("Find previous", "Shift+F3", {"previous result"}, send(ID_FIND_PREVIOUS)),
        row("Go to date", "Ctrl+G", {"goto", "jump to date", "date"}, send(ID_GO_TO_DATE)),
        row("Move to today", "", {"today", "go today", "move to today", "current day"},
            [this] { on_move_to_today(); }),
        row("Edit selected item", "Alt+E", {"edit", "change"}, send(ID_EDIT)),
        row("Change status", "Alt+S",
            {"status", "change task status", "mark complete", "complete task"},
            [this] { on_third_action(); }),
        row("Duplicate selected appointment", "", {"copy appointment", "duplicate"},
            [this] { on_duplicate(); }),
        row("Delete selected item", "Delete", {"remove", "delete", "trash"},
            [this] { on_delete(); }),
        row("Day view", "Alt+1", {"calendar", "appointments today"}, send(ID_DAY_VIEW)),
        row("Week view", "Alt+2", {"appointments this week"}, send(ID_WEEK_VIEW)),
        row("Month view", "Alt+3", {"appointments this month"}, send(ID_MONTH_VIEW)),
        row("Quilmo Tasks", "Alt+4", {"tasks", "to do", "todo"}, send(ID_TASKS_VIEW)),
        row("Focus appointment or task list", "Alt+L", {"focus list", "list"}, send(ID_FOCUS_LIST)),
        row("Import holidays", "", {"holidays", "import holidays", "holiday import"},
            send(ID_IMPORT_HOLIDAYS)),
        row("Phone calendar subscription", "", {"phone calendar", "subscription", "calendar link"},
            send(ID_PHONE_CALENDAR)),
        row("Export whole diary as text", "", {"export text", "text export"}, send(ID_EXPORT_TEXT)),
        row("Export selected day as text", "", {"export day", "day export", "selected day export"},
            send(ID_EXPORT_DAY)),
        row("Export selected week as text", "",
            {"export week", "week export", "selected week export"}, send(ID_EXPORT_WEEK)),
        row("Export selected month as text", "",
            {"export month", "month export", "selected month export"}, send(ID_EXPORT_MONTH)),
        row("Export tasks as text", "", {"export tasks", "tasks export", "task export"},
            send(ID_EXPORT_TASKS)),
        row("Export whole diary as ICS", "", {"export calendar", "ics", "calendar export"},
            send(ID_EXPORT_ICS)),
        row("Options", "Ctrl+Comma", {"settings", "preferences", "options"}, send(ID_OPTIONS)),
        row("Tools menu", "Alt+Comma", {"tools"}, send(ID_TOOLS_MENU)),
        row("Where Am I", "Ctrl+Shift+I", {"where am i", "current location", "orientation"},
            send(ID_WHERE_AM_I)),
        row("Copy today's date", "Ctrl+Shift+Y", {"copy date", "today", "date copy"},
            send(ID_COPY_TODAY)),
        row("What day is this", "Ctrl+Shift+W", {"day of week", "what day"}, send(ID_WHAT_DAY)),
        row("Get days from dates", "Ctrl+Shift+D", {"days between", "date difference"},
            send(ID_DAYS_BETWEEN)),
        row("Days of future and past", "Ctrl+Shift+P", {"future past", "offset date"},
            send(ID_FUTURE_PAST)),
    };
}

}  // namespace quilmo::diary

namespace quilmo::diary {

void MainFrame::start_reminder_timer() {
    // Two beats: the 10-second one keeps a reminder within seconds of its minute,
    // the fired set keeps the two from delivering twice.
    const auto beat = [this](std::unique_ptr<shell::OneShotTimer>& timer,
                             shell::Milliseconds every) {
        timer = scheduler_.make_timer([this, &timer, every] {
            check_due_reminders();
            if (timer && !exited_) timer->start(every);
        });
        if (timer) timer->start(every);
    };
    beat(reminder_timer_, std::chrono::seconds(30));
    beat(reminder_monitor_, std::chrono::seconds(10));
}

void MainFrame::stop_background_work() {
    if (reminder_timer_) reminder_timer_->stop();
    if (reminder_monitor_) reminder_monitor_->stop();
    // An import's write already under way still ends on disk; nothing more is reported.
    legacy_import_task_.cancel();
    legacy_save_task_.cancel();
    instance_server_.reset();
    join_workers();
}

void MainFrame::join_workers() {
    std::vector<Worker> threads;
    {
        std::lock_guard<std::mutex> lock(workers_mutex_);
        threads.swap(workers_);
    }
    for (auto& w : threads)
        if (w.thread.joinable()) w.thread.join();
}

void MainFrame::start_worker(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(workers_mutex_);
    // Each publish made a thread that was joined only at exit: a diary in the tray
    // all day grew by a stack per change. Those past their last step go now; the
    // join waits for a thread's exit alone.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([body = std::move(body), done] {
                            body();
                            done->store(true);
                        }),
                        done});
}

bool MainFrame::blocking_modal_open() const {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (!dialog || !dialog->IsModal()) continue;
        const bool alert = std::find(reminder_alerts_.begin(), reminder_alerts_.end(), dialog) !=
                           reminder_alerts_.end();
        if (!alert) return true;
    }
    return false;
}

void MainFrame::check_due_reminders() {
    if (exited_ || closing_for_exit_) return;
    // Held back while a dialog is up; it comes at the first check after, if still due.
    if (blocking_modal_open()) return;
    const auto due = reminder_tracker_.take_due(store_.appointments(), clock_now_utc(clock_),
                                                clock_.today(), system_zone_name());
    for (const auto& occurrence : due) deliver_reminder(occurrence);
}

void MainFrame::deliver_reminder(const AppointmentOccurrence& occurrence) {
    const Appointment& a = occurrence.appointment;
    const std::string method = a.reminder.method;
    if (method == "sound" || method == "speech_sound") {
        const std::string path = clean_path_text(a.reminder.sound_path);
        // As the system's own call does, a missing or unplayable file gives the default sound.
        bool played = !path.empty() && platform::play_sound_async(path);
        if (!played) played = platform::play_sound_async(platform::default_alert_sound());
        if (!played) speak_status("Reminder sound could not be played");
    }
    if (method == "speech" || method == "speech_sound") {
        const std::string message = base::trim(a.reminder.message).empty()
                                        ? "Reminder for " + a.subject
                                        : base::trim(a.reminder.message);
        auto* alert = new ReminderAlertDialog(
            this, occurrence, message,
            [this](ReminderAlertDialog* gone) { std::erase(reminder_alerts_, gone); });
        reminder_alerts_.push_back(alert);
    }
    set_status_message("Reminder: " + a.subject);
    if (a.linked_task_kind == "reminder" && !a.linked_task_id.empty()) {
        bool changed = false;
        try {
            changed = store_.clear_task_reminder(a.linked_task_id);
        } catch (const DataReadOnlyError&) {
            changed = true;  // gone for this session
        } catch (const DataSaveError& error) {
            set_status_message(std::string("The task's reminder could not be saved: ") +
                               error.what());
        }
        if (changed) {
            refresh_list(false);
            publish_phone_calendar();
        }
    }
}

void MainFrame::on_export_ics() {
    shell::FileRequest request;
    request.title = "Export whole diary as ICS";
    request.file_name = "QuilmoDiary Export.ics";
    request.wildcard = "ICS files (*.ics)|*.ics";
    const auto path = shell::prompts().choose_save_file(this, request);
    if (!path) return;
    IcsOptions options;
    options.timezone = store_.settings().calendar_timezone;
    shell::SaveResult saved = shell::SaveResult::failure(*path, "");
    try {
        saved = shell::write_data_file(
            *path, ics_export_content(store_.appointments(), options, clock_now_utc(clock_)));
    } catch (const std::exception& error) {
        saved = shell::SaveResult::failure(*path, error.what());
    }
    if (!saved) {
        show_diary_error(this, "The diary could not be exported as ICS.\n\n" + saved.reason());
        set_status_message("Diary could not be exported as ICS");
        speak_status("Diary could not be exported as ICS");
        return;
    }
    set_status_message("Diary exported as ICS");
    speak_status("Diary exported as ICS");
}

void MainFrame::on_phone_calendar_subscription() {
    if (refuse_when_read_only("Phone calendar subscription")) return;
    PhoneCalendarSubscriptionDialog dialog(this);
    dialog.ShowModal();
}

void MainFrame::apply_phone_calendar_settings(
    const std::vector<std::pair<std::string, Json>>& settings, bool publish_if_needed,
    bool announce_publish) {
    const Json before = to_dict(store_.settings());
    try {
        store_.update_settings(settings);
    } catch (const DataSaveError& error) {
        show_diary_error(this, std::string("The phone calendar settings could not be saved.\n\n") +
                                   error.what());
        return;
    }
    const Json after = to_dict(store_.settings());
    bool changed = false;
    for (const char* key :
         {"phone_calendar_enabled", "phone_calendar_path", "phone_calendar_include_notes",
          "phone_calendar_include_meeting_links", "phone_calendar_include_attachment_paths",
          "phone_calendar_subscription_url"})
        changed = changed || before[key] != after[key];
    if (publish_if_needed && changed && store_.settings().phone_calendar_enabled)
        publish_phone_calendar(false, announce_publish);
}

void MainFrame::publish_phone_calendar(bool manual, bool announce_success) {
    const AppSettings& s = store_.settings();
    if (!s.phone_calendar_enabled) {
        if (manual) {
            set_status_message("Phone calendar is not enabled");
            speak_status("Phone calendar is not enabled");
        }
        return;
    }
    const auto path = clean_location_path(s.phone_calendar_path);
    if (!path) {
        if (manual) {
            set_status_message("Phone calendar file path is not set");
            speak_status("Phone calendar file path is not set");
        }
        return;
    }
    const long long generation = ++publish_generation_;
    IcsOptions options;
    options.include_notes = s.phone_calendar_include_notes;
    options.include_meeting_links = s.phone_calendar_include_meeting_links;
    options.include_attachment_paths = s.phone_calendar_include_attachment_paths;
    options.timezone = s.calendar_timezone;
    std::vector<Appointment> copy = store_.appointments();
    const UtcSeconds now = clock_now_utc(clock_);
    std::weak_ptr<bool> alive = alive_;
    shell::Scheduler* scheduler = &scheduler_;
    std::shared_ptr<std::mutex> lock = publish_lock_;
    std::atomic<long long>* latest = &publish_generation_;
    start_worker([=, this, copy = std::move(copy), target = *path] {
        bool ok = true;
        std::string reason;
        try {
            const std::string text = ics_export_content(copy, options, now);
            std::lock_guard<std::mutex> writing(*lock);
            // A newer publish has the last word: this one writes nothing.
            if (generation != latest->load()) return;
            std::error_code made;
            if (target.has_parent_path())
                std::filesystem::create_directories(target.parent_path(), made);
            if (const shell::SaveResult saved = shell::write_data_file(target, text); !saved) {
                ok = false;
                reason = saved.reason();
            }
        } catch (const std::exception& error) {
            ok = false;
            reason = error.what();
        }
        scheduler->post([this, alive, generation, ok, reason, manual, announce_success] {
            if (alive.lock()) finish_publish(generation, ok, reason, manual, announce_success);
        });
    });
}

void MainFrame::finish_publish(long long generation, bool ok, const std::string& reason,
                               bool manual, bool announce) {
    if (generation != publish_generation_.load()) return;
    if (ok) {
        try {
            store_.update_settings({{"phone_calendar_last_published_at", clock_.stamp()}});
        } catch (const DataSaveError&) {
            // The calendar is out; only its time stamp is not kept.
        }
        set_status_message("Phone calendar published");
        if (manual || announce) speak_status("Phone calendar published.");
        return;
    }
    set_status_message("Phone calendar could not be updated.");
    speak_status("Phone calendar could not be updated.");
    if (manual) show_diary_error(this, "Phone calendar could not be updated.\n\n" + reason);
}

void MainFrame::check_phone_calendar_subscription_url(const std::string& url_text,
                                                      wxWindow* owner) {
    const std::string url = clean_url_text(url_text);
    if (url.empty()) {
        set_status_message("No subscription URL to check");
        speak_status("No subscription URL to check");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    shell::Scheduler* scheduler = &scheduler_;
    wxWeakRef<wxWindow> owner_ref(owner);
    start_worker([this, alive, scheduler, url, owner_ref] {
        const LinkCheckResult result = check_subscription_link(url);
        scheduler->post([this, alive, result, owner_ref] {
            if (!alive.lock()) return;
            const std::string said =
                result.calendar ? "Calendar link checked." : "Calendar link may not work.";
            set_status_message(said);
            speak_status(said);
            wxWindow* parent = owner_ref.get() ? owner_ref.get() : static_cast<wxWindow*>(this);
            show_read_only_message(parent, result.text);
        });
    });
}

}  // namespace quilmo::diary
