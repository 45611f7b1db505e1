// The main window: its construction, controls, accelerators, the Tools menu and the
// Command Centre's opening, its events and the pickers' keys.
#include "diary/main_frame.h"

#include "diary/main_frame_parts.h"
#include "shell/foreground.h"

namespace quilmo::diary {

namespace {

// The text is set with SetLabelText, which shows an ampersand as it is; given to the constructor,
// it would mark a shortcut letter. A size of 0 keeps the default font size. As with the other
// controls made here, the parent window owns and deletes the label.
wxStaticText* bold_text(wxWindow* parent, const std::string& text, int points = 0) {
    auto* label = new wxStaticText(parent, wxID_ANY, "");
    label->SetLabelText(wx(text));
    wxFont font = label->GetFont().Bold();
    if (points > 0) font.SetPointSize(points);
    label->SetFont(font);
    return label;
}

// A choice has no text of its own to name it, so the name is given separately for screen readers.
wxChoice* named_choice(wxWindow* parent, const std::string& name) {
    auto* choice = new wxChoice(parent, wxID_ANY);
    platform::set_accessible_name(choice, wx(name));
    return choice;
}

wxListBox* named_list(wxWindow* parent, const std::string& name, wxSize min_size, long style = 0) {
    auto* list = new wxListBox(parent, wxID_ANY, wxDefaultPosition, min_size, 0, nullptr,
                               wxLB_SINGLE | style);
    // The constructor sets just the first size; this also keeps a sizer from making the list
    // smaller than that.
    list->SetMinSize(min_size);
    platform::set_accessible_name(list, wx(name));
    return list;
}

}  // namespace

// The order of the steps matters: controls are built first because the later steps work on them,
// and the watch, server and timer start once the window has its contents. The frame keeps a
// reference to the store, which has to outlive it. Scheduler and clock come from the options when
// given, so a caller can put its own in their place.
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

    // Takes two callbacks: the second asks whether the program may go on running, the first closes
    // it when the answer is no. They share screen_reader_shutdown_reason_, which the check fills
    // in and the shutdown prints.
    screen_reader_watch_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_diary_variant().screen_reader_watch, scheduler_,
        [this] {
            std::fprintf(stderr, "Runtime shutdown triggered by screen reader guard: %s\n",
                         screen_reader_shutdown_reason_.c_str());
            // Set before the exit begins, so that a check made while the window closes answers yes
            // and does not start a second shutdown.
            jaws_shutdown_in_progress_ = true;
            exit_application();
        },
        [this] {
            // Once the program is closing, the guard is no longer asked.
            if (closing_for_exit_ || jaws_shutdown_in_progress_) return true;
            const auto verdict = shell::check_screen_reader_guard(quilmo_diary_variant().guard);
            screen_reader_shutdown_reason_ = verdict.reason;
            return verdict.allowed;
        });
    screen_reader_watch_->start();

    if (options_.instance_server) {
        // A port of 0 in the options means none was chosen; it is then worked out from the
        // program's path.
        const std::uint16_t port =
            options_.instance_port ? options_.instance_port : instance_server_port(program_path_);
        // The callbacks hold a weak pointer to the flag, so they can tell that the window is gone
        // without keeping anything alive. The scheduler is captured by itself, so that posting
        // does not have to go through the window.
        std::weak_ptr<bool> alive = alive_;
        shell::Scheduler* scheduler = &scheduler_;
        try {
            instance_server_ = std::make_unique<shell::InstanceServer>(
                port, [this, alive, scheduler](const std::string& word) {
                    // The server's callback does nothing but post. The window is touched later,
                    // when the scheduler runs the task, and not in the middle of the server's own
                    // work.
                    scheduler->post([this, alive, word] {
                        // Has to come before any use of this: a task may still be waiting when the
                        // window has been destroyed. Words other than the three below are ignored.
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
    // The first focus is given before the window shows; the call that comes once the
    // loop runs leaves it where the user's first keys have moved it since.
    focus_primary_filter();
    // The argument in the capture is evaluated now, right after the first focus, and not when the
    // task runs; that is how the later call can tell whether the focus has moved. The read-only
    // notice comes last, after the focus has been dealt with.
    run_later([this, focus = shell::focus_unless_moved(primary_filter_control())] {
        publish_phone_calendar();
        focus();
        if (store_.read_only()) report(READ_ONLY_NOTICE);
    });
    Centre();
}

// Stops whatever could still call into the window before its members go. The order is background
// work, the waiting save, then the objects whose callbacks hold this.
MainFrame::~MainFrame() {
    *alive_ = false;
    // Comes before the last save below, so that background work is not still going on beside it.
    stop_background_work();
    // The newest of the writes still waiting is not lost with the window.
    later_save_task_.cancel();
    // The delayed task is cancelled first, so the save runs once, here and at once. A
    // DataSaveError is swallowed because an exception leaving a destructor would end the program.
    if (next_later_save_) try {
            next_later_save_->first.run();
        } catch (const DataSaveError&) {
        }
    // Reset by hand and not left to the members' own destruction, so that the other members their
    // callbacks use still exist while they shut down.
    instance_server_.reset();
    screen_reader_watch_.reset();
    tray_icon_.reset();
}

// Runs fn on a later turn of the scheduler, or drops it if the window has gone by then. The
// functions passed in may therefore capture this without a check of their own.
void MainFrame::run_later(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    scheduler_.post([alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

// Makes the controls as children of one panel, which also sets the Tab order, since wxWidgets
// follows the order of creation and not the layout. Moving a line that creates a control can
// therefore change how the keyboard walks through the window.
void MainFrame::build_controls() {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    heading = bold_text(panel, "QuilmoDiary", 16);
    column->Add(heading, 0, wxALL, 12);
    auto* intro = new wxStaticText(panel, wxID_ANY,
                                   "Choose day, week or month view. The same diary data and "
                                   "editor are shared across all views.");
    // Wrap breaks the text it finds at the time, so it has to follow the setting of the text.
    intro->Wrap(940);
    column->Add(intro, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);

    auto* pickers = new wxBoxSizer(wxHORIZONTAL);
    // The controls exist before their labels here, so the order of creation does not pair the two;
    // link_label is given both. The label is returned so that it can be kept in picker_labels_.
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
    // The months go in from 1 to 12, so a row's index is the month less one: March is row 2.
    for (int m = 1; m <= 12; ++m) month_choice->Append(month_name(m));
    year_choice = named_choice(panel, "Year");
    status_filter = named_list(panel, "Task status", wxSize(240, 78));
    for (const auto& c : task_status_filter_choices()) status_filter->Append(wx(c));
    category_filter = named_list(panel, "Task category", wxSize(180, 78));
    priority_filter = named_list(panel, "Task priority", wxSize(150, 78));
    for (const auto& p : priority_filter_rows()) priority_filter->Append(wx(p));
    // The elements of a braced list are evaluated from left to right, so this both fills the row
    // of pickers and stores their labels in the same order. A picker moved here moves on the
    // screen and in picker_labels_.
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
    // The key is written out because the label has no ampersand: Alt+L comes from the accelerator
    // table, through ID_FOCUS_LIST.
    list_label = new wxStaticText(panel, wxID_ANY, "Appointments on selected day (Alt+L)");
    list = new RowList(panel);
    platform::set_accessible_name(list, "Appointments on selected day");
    left->Add(list_label, 0);
    left->AddSpacer(6);
    left->Add(list, 1, wxEXPAND);
    content->Add(left, 1, wxEXPAND | wxRIGHT, 12);
    auto* right = new wxBoxSizer(wxVERTICAL);
    summary_heading = bold_text(panel, "Appointment summary");
    right->Add(summary_heading, 0, wxBOTTOM, 6);
    const auto cleared = cleared_appointment_summary();
    // The loop counts the label slots and reads the cleared texts by the same index, so there must
    // be at least as many texts as slots.
    for (size_t i = 0; i < summary_lines.size(); ++i) {
        summary_lines[i] = new wxStaticText(panel, wxID_ANY, "");
        summary_lines[i]->SetLabelText(wx(cleared[i]));
        summary_lines[i]->Wrap(280);
        right->Add(summary_lines[i], 0, wxBOTTOM, 6);
    }
    // Takes up the spare height, which pushes the buttons added after it to the bottom of the
    // column.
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
    // wxRB_GROUP starts a group, and the radio buttons created after it without the flag join it.
    // The four therefore have to be made one after another, so that choosing one clears the
    // others.
    day_view = new wxRadioButton(panel, wxID_ANY, "Da&y view", wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    week_view = new wxRadioButton(panel, wxID_ANY, "&Week view");
    month_view = new wxRadioButton(panel, wxID_ANY, "&Month view");
    tasks_view = new wxRadioButton(panel, wxID_ANY, "Quilmo &tasks");
    for (wxRadioButton* radio : {day_view, week_view, month_view, tasks_view}) {
        // The spoken name is the label without its ampersand, so "Da&y view" is given as "Day
        // view".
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

// Works in two halves: the table turns keys into command ids, and the bindings below turn ids into
// actions. A new key needs a line in both, unless its id already has a handler.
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
    // Setting a table replaces the one before it, so the keys go in together. The table makes its
    // own copy, and the local vector may go.
    SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));

    // Accelerators and menu items both arrive as wxEVT_MENU, so one binding serves a command from
    // either side. The function is moved into the handler, which outlives this method.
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
    // From here on the ids have no key in the table above; on_open_tools_menu offers them as menu
    // items.
    on(ID_IMPORT_HOLIDAYS, [this] { on_import_holidays(); });
    on(ID_PHONE_CALENDAR, [this] { on_phone_calendar_subscription(); });
    on(ID_EXPORT_TEXT, [this] { on_export_whole_text(); });
    on(ID_EXPORT_DAY, [this] { on_export_day_text(); });
    on(ID_EXPORT_WEEK, [this] { on_export_week_text(); });
    on(ID_EXPORT_MONTH, [this] { on_export_month_text(); });
    on(ID_EXPORT_TASKS, [this] { on_export_tasks_text(); });
    on(ID_EXPORT_ICS, [this] { on_export_ics(); });
}

// The menu can live on the stack because PopupMenu returns only after it has closed. The items
// need no handlers of their own: the bindings made in build_accelerators receive their ids.
void MainFrame::on_open_tools_menu() {
    wxMenu menu;
    // The text after the tab shows the key; the key itself works through the frame's accelerator
    // table. A changed key has to be changed in both places.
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
    // A fixed place at the top left of the window, not the mouse pointer, as the menu can be
    // opened from the keyboard.
    PopupMenu(&menu, GetClientAreaOrigin());
}

void MainFrame::on_open_command_centre() {
    shell::run_command_centre(this, command_definitions(), diary_command_centre_spec(),
                              quilmo_diary_variant().context_help, speaker_.get());
}

// Connects the controls to the same methods the accelerators call where both exist, such as on_new
// and on_edit, so a change to one of these actions reaches button and key alike.
void MainFrame::bind_events() {
    day_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_day_changed(); });
    week_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_week_changed(); });
    month_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_month_or_year_changed(); });
    year_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_month_or_year_changed(); });
    // wxEVT_CHAR_HOOK comes before the control's own key handling, so on_picker_key can take Enter
    // and the help key first.
    for (wxChoice* picker : {day_choice, week_choice, month_choice, year_choice})
        picker->Bind(wxEVT_CHAR_HOOK, &MainFrame::on_picker_key, this);
    for (wxListBox* filter : {status_filter, category_filter, priority_filter}) {
        filter->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_task_filter_changed(); });
        filter->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
                show_diary_help(this, context_help_text());
                return;
            }
            // Passes other keys on; without it the arrow keys and Tab would stop working in the
            // filter lists.
            event.Skip();
        });
    }
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_summary_for_selection(); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_view_details(); });
    // The list listens at two stages: the hook sees a key first, and the key-down handler gets it
    // only if the hook lets it through.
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
    // The handlers are called long after this loop, so each takes its own copy of the mode as a
    // string.
    for (const auto& [radio, mode] : radios)
        radio->Bind(wxEVT_RADIOBUTTON, [this, mode = std::string(mode)](wxCommandEvent&) {
            set_view_mode(mode, true);
        });
}

// Shared by the day, week, month and year pickers. A return without Skip uses the key up, so
// neither the help key nor Enter reaches the picker.
void MainFrame::on_picker_key(wxKeyEvent& event) {
    if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
        show_diary_help(this, context_help_text());
        return;
    }
    // Enter on either part of the keyboard goes to the list. HasAnyModifiers counts Shift as well,
    // so Shift+Enter is passed on like Ctrl+Enter.
    if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
        !event.HasAnyModifiers()) {
        list->SetFocus();
        return;
    }
    // Leaves the remaining keys to the picker, which needs them for moving through its rows.
    event.Skip();
}

}  // namespace quilmo::diary
