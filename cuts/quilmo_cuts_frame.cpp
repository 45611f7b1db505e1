// The main window: its construction, controls and keys, the filter, the categories
// and the list.
#include "cuts/quilmo_cuts_frame.h"

#include "cuts/quilmo_cuts_frame_parts.h"

namespace quilmo::cuts {

// Members are initialised in the order the class declares them, so start_ must stay declared
// before launcher_, which reads its program folder. The body then loads the data, builds the
// controls, sets the view and fills the list, each step using what the one before it left.
QuilmoCutsFrame::QuilmoCutsFrame(CutsStore store, shell::Speaker* speaker, FrameStart start,
                                 shell::Scheduler& scheduler, std::function<double()> monotonic)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(760, 520)),
      store_(std::move(store)),
      speaker_(speaker),
      start_(std::move(start)),
      scheduler_(scheduler),
      monotonic_(std::move(monotonic)),
      launcher_(start_.program_folder, [this](const std::string& text) { announce_status(text); }) {
    settings_ = store_.load_settings();
    items_ = store_.load_items();
    category_names_ = store_.load_categories();
    items_changed();

    build_controls();
    // The status bar has to exist before the first apply_filter, which writes the count of cuts
    // into it.
    CreateStatusBar(1);
    announce_ = shell::make_announcer(speaker_, CUTS_SPEECH, this);
    bind_keys();

    // A view given on the command line wins over the one saved in the settings. Whatever the
    // source, a value other than VIEW_WEB shows the files view.
    std::string view = start_.options.mode;
    if (!start_.options.mode_from_command)
        view = base::json_string(settings_, "last_view", VIEW_FILES);
    show_->SetSelection(view == VIEW_WEB ? 1 : 0);

    // The category choice is filled before the list because apply_filter reads the selected
    // category from it. There is no earlier selection to keep in either, so both are told not to
    // look for one.
    refresh_categories(false);
    apply_filter(false, true);
    list_->SetFocus();
    Centre();

    // The last function is the check: it stores the reason and returns true while that reason is
    // empty. The one before it passes the stored reason on to the shutdown, so both must use the
    // same guard_reason_.
    guard_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_cuts_variant().screen_reader_watch, scheduler_,
        [this] { shutdown_for_screen_reader_guard(guard_reason_); },
        [this] {
            guard_reason_ = shell::check_screen_reader_guard(quilmo_cuts_variant().guard).reason;
            return guard_reason_.empty();
        });
    guard_->start();
    Bind(wxEVT_CLOSE_WINDOW, &QuilmoCutsFrame::on_close, this);

    // The posted call can run after the window is gone. The weak pointer expires together with the
    // alive_ member, so the call then does nothing instead of using a destroyed frame.
    std::weak_ptr<bool> alive = alive_;
    scheduler_.post([this, alive] {
        if (alive.lock()) after_show_startup();
    });
}

QuilmoCutsFrame::~QuilmoCutsFrame() { *alive_ = false; }

void QuilmoCutsFrame::build_controls() {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    const int gap = 6;

    // Created in tab order (the Filter field first), laid out top to bottom.
    auto* filter_label = new wxStaticText(panel, wxID_ANY, "&Filter");
    filter_ =
        new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    auto* show_label = new wxStaticText(panel, wxID_ANY, "&Show");
    show_ = new wxChoice(panel, wxID_ANY);
    for (const char* name : VIEW_NAMES) show_->Append(name);
    auto* category_label = new wxStaticText(panel, wxID_ANY, "&Category");
    category_ = new wxChoice(panel, wxID_ANY);
    auto* list_label = new wxStaticText(panel, wxID_ANY, "&QuilmoCuts");
    // Single selection is what lets the rest of the class speak of one selected row at most.
    list_ = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxDV_SINGLE | wxDV_HORIZ_RULES | wxDV_VERT_RULES);
    // populate_list fills its rows in this column order: name, type, category. A column added or
    // moved here needs the same change there.
    list_->AppendTextColumn("Name", wxDATAVIEW_CELL_INERT, 300);
    list_->AppendTextColumn("Type", wxDATAVIEW_CELL_INERT, 100);
    list_->AppendTextColumn("Category", wxDATAVIEW_CELL_INERT, 180);

    platform::set_accessible_name(filter_, "Filter");
    platform::set_accessible_name(show_, "Show");
    platform::set_accessible_name(category_, "Category");
    platform::set_accessible_name(list_, "QuilmoCuts");
    platform::keep_focusable_when_empty(category_);
    shell::link_label(filter_label, filter_);
    shell::link_label(show_label, show_);
    shell::link_label(category_label, category_);
    shell::link_label(list_label, list_);

    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    auto* show_column = new wxBoxSizer(wxVERTICAL);
    show_column->Add(show_label, 0, wxBOTTOM, 2);
    show_column->Add(show_, 0, wxEXPAND);
    auto* category_column = new wxBoxSizer(wxVERTICAL);
    category_column->Add(category_label, 0, wxBOTTOM, 2);
    category_column->Add(category_, 0, wxEXPAND);
    choices->Add(show_column, 1, wxRIGHT, gap);
    choices->Add(category_column, 1);
    column->Add(choices, 0, wxEXPAND | wxALL, gap);
    column->Add(filter_label, 0, wxLEFT | wxRIGHT, gap);
    column->Add(filter_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    column->Add(list_label, 0, wxLEFT | wxRIGHT, gap);
    column->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    // Creates the button on the panel and adds it to the wrapping row at once, so the order of the
    // calls below is both the tab order and the order on screen.
    auto button = [&](const char* label) {
        wxButton* b = shell::make_button(panel, wxID_ANY, label);
        buttons->Add(b, 0, wxRIGHT | wxBOTTOM, gap);
        return b;
    };
    open_ = button("&Open");
    open_location_ = button("Open Loc&ation");
    new_ = button("&New");
    // Alt+N is New's, and Alt+D and Alt+C are the window's keys for Move Down and
    // the Category choice: Rename takes M, and Delete and Close show no key.
    rename_ = button("Rena&me");
    edit_ = button("&Edit");
    delete_ = button("Delete");
    move_category_ = button("Move to Cate&gory");
    move_up_ = button("Move &Up");
    move_down_ = button("Move &Down");
    sort_ = button("Sor&t");
    close_ = button("Close");
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    panel->SetSizer(column);

    open_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open(); });
    new_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_new(); });
    rename_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_rename(); });
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
    delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    // The argument is the direction: -1 moves the cut up and 1 moves it down, as with the Alt+U
    // and Alt+D keys.
    move_up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_selected(-1); });
    move_down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_selected(1); });
    sort_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_sort(); });
    move_category_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_to_category(); });
    open_location_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_location(); });
    // Close() raises the close event, so this button goes through on_close just as the window's
    // own close does.
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });

    // Typing goes through its own handler, which announces the result. The two choices below only
    // filter again and keep the selected cut if it still matches.
    filter_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_filter_text(); });
    show_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_filter(true, true); });
    category_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_filter(true, true); });
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { on_open(); });
    list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent&) { on_context_menu(); });
}

// Sets up the key hook, the selection on focus, and the accelerator table. Each key in the table
// gets an id of its own and a menu handler bound to that id, so adding a key takes one more entry
// in the list below.
void QuilmoCutsFrame::bind_keys() {
    Bind(wxEVT_CHAR_HOOK, &QuilmoCutsFrame::on_char_hook, this);
    // A list reached with rows but no selection selects its first row.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        // Skipped so that the frame's normal handling of focus changes still takes place.
        event.Skip();
        if (!visible_.empty() && !row_of(list_)) {
            std::weak_ptr<bool> alive = alive_;
            // Deferred until the focus change has finished. Focus, rows and selection may all
            // differ by then, so each is tested again, and only now is it checked that the list is
            // what got the focus.
            CallAfter([this, alive] {
                if (alive.lock() && list_has_focus() && !row_of(list_) && !visible_.empty())
                    select_list_index(0);
            });
        }
    });

    struct Key {
        int flags;
        int code;
        std::function<void()> run;
    };
    const std::vector<Key> keys = {
        {wxACCEL_CTRL, 'O', [this] { on_open_location(); }},
        {wxACCEL_CTRL, 'N', [this] { on_new(); }},
        {wxACCEL_CTRL, ',', [this] { on_options(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'C',
         [this] {
             shell::run_command_centre(this, command_definitions(), cuts_command_centre_spec(),
                                       quilmo_cuts_variant().context_help, speaker_);
         }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'N', [this] { on_new_category(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'F', [this] { on_search_all(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'M', [this] { on_manage_categories(); }},
        {wxACCEL_CTRL, 'M', [this] { on_move_to_category(); }},
        {wxACCEL_ALT, 'P', [this] { on_presets(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', [this] { on_sort(); }},
        {wxACCEL_ALT, 'U', [this] { move_selected(-1); }},
        {wxACCEL_ALT, 'D', [this] { move_selected(1); }},
        {wxACCEL_NORMAL, WXK_F2, [this] { on_rename(); }},
        {wxACCEL_CTRL, 'F',
         [this] {
             filter_->SetFocus();
             filter_->SelectAll();
         }},
        {wxACCEL_ALT, 'C', [this] { category_->SetFocus(); }},
        {wxACCEL_ALT, '1', [this] { select_show_mode(0); }},
        {wxACCEL_ALT, '2', [this] { select_show_mode(1); }},
    };
    std::vector<Key> all = keys;
    // The remainder maps slot 10 to the 0 key: 10 % 10 is 0, giving Ctrl+0, while slot 3 gives
    // Ctrl+3.
    for (int n = 1; n <= PRESET_COUNT; ++n)
        all.push_back({wxACCEL_CTRL, '0' + n % 10, [this, n] { open_preset(n); }});
    std::vector<wxAcceleratorEntry> entries;
    for (const Key& key : all) {
        const int id = wxWindow::NewControlId();
        entries.emplace_back(key.flags, key.code, id);
        // The function is copied into the handler because the key lists are local and are gone
        // once bind_keys returns.
        Bind(
            wxEVT_MENU, [run = key.run](wxCommandEvent&) { run(); }, id);
    }
    // These two entries have no handler in the loop above; the shell functions called below deal
    // with them. They must be added before the table is made from the entries.
    entries.push_back(shell::context_help_accelerator_entry());
    entries.push_back(shell::where_am_i_accelerator_entry());
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    shell::bind_where_am_i(
        this, [this] { return where_am_i_text(); }, announce_);
    shell::FocusTextTable help;
    // No control has a text of its own here: the same function answers for whichever window has
    // the focus.
    help.otherwise([this](wxWindow*) { return context_help_text(); });
    shell::bind_help_catalogue(this, help, quilmo_cuts_variant().context_help);
}

// folded_ runs parallel to items_, with the same index for the same cut. Call this after every
// change to items_, or the filter and the type-ahead will work with old names or wrong positions.
void QuilmoCutsFrame::items_changed() { folded_ = fold_cuts(items_); }

bool QuilmoCutsFrame::list_has_focus() const { return platform::holds_focus(list_); }

// Sees a key before the focused control does. Returning without Skip() uses the key up; Skip()
// lets it go on to the accelerators and the control. The order of the tests decides who gets a
// key: help, Escape, the list, the window keys, then the Filter field.
void QuilmoCutsFrame::on_char_hook(wxKeyEvent& event) {
    const bool help_key = shell::is_context_help_key(event, quilmo_cuts_variant().context_help);
    if (help_key || shell::is_where_am_i_key(event)) {
        event.Skip();
        return;
    }
    if (event.GetKeyCode() == WXK_ESCAPE) return;  // never closes the window
    if (list_has_focus() && handle_list_key(event)) return;
    const bool in_filter = filter_->HasFocus();
    // Window keys the Filter field keeps for its text: Delete and Ctrl+C.
    if (!in_filter && !list_has_focus() && event.GetKeyCode() == WXK_DELETE &&
        !event.HasAnyModifiers()) {
        on_delete();
        return;
    }
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+C is left for the command centre's
    // accelerator.
    if (!in_filter && event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL) {
        on_copy();
        return;
    }
    if (filter_->HasFocus() && handle_filter_key(event)) return;
    event.Skip();
}

// Returns true when the key has been used. Called only while the list has the focus.
bool QuilmoCutsFrame::handle_list_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Shift is left out of this test, so Shift+Enter opens a cut as Enter does. Delete and F2 test
    // for Shift themselves.
    const bool plain = !event.ControlDown() && !event.AltDown();
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && plain) {
        on_open();
        return true;
    }
    if ((code == WXK_DELETE || code == WXK_NUMPAD_DELETE) && plain && !event.ShiftDown()) {
        delete_->SetFocus();
        on_delete();
        return true;
    }
    // F2 is also in the accelerator table, but the key hook comes first, so in the list this
    // branch handles it and the accelerator serves the other controls.
    if (code == WXK_F2 && plain && !event.ShiftDown()) {
        rename_->SetFocus();
        on_rename();
        return true;
    }
    if (code == WXK_BACK && plain) {
        filter_->SetFocus();
        return true;
    }
    if ((code == WXK_MENU && plain) || (code == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)) {
        on_context_menu();
        return true;
    }
    // Tried last, so that the command keys above are not taken as typed text.
    return handle_list_typeahead(event);
}

bool QuilmoCutsFrame::handle_filter_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (event.HasAnyModifiers()) return false;
    // With no rows there is nowhere to go: Enter is used up without effect and other keys stay
    // with the field.
    if (visible_.empty()) return code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    if (code == WXK_DOWN || code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
        focus_list_at(0);
        return true;
    }
    if (code == WXK_UP) {
        // The test for an empty list above keeps this subtraction from wrapping below zero. With
        // five rows it gives row 4, the last one.
        focus_list_at(visible_.size() - 1);
        return true;
    }
    return false;
}

void QuilmoCutsFrame::focus_list_at(std::optional<size_t> row) {
    // The row is selected before the focus moves, so the child focus handler finds a selection and
    // does not pick the first row instead.
    select_list_index(row);
    list_->SetFocus();
    announce_current_if_selected();
}

bool QuilmoCutsFrame::handle_list_typeahead(const wxKeyEvent& event) {
    std::vector<std::string> names;
    names.reserve(visible_.size());
    // The names are in list order, so the row that comes back is a position in visible_, not in
    // items_.
    for (size_t index : visible_) names.push_back(folded_[index].name);
    const auto step = shell::list_typeahead(typeahead_, event, list_, names, monotonic_());
    if (!step.taken) return false;
    if (!step.row) {
        announce_status(shell::no_match_text(typeahead_.text()));
    } else {
        // Two lookups lead from row to cut: with visible_ {4, 7}, row 1 is items_[7]. A match only
        // sets the status text, while a failed search goes through announce_status.
        SetStatusText(shell::wx(format_item(items_[visible_[*step.row]])));
    }
    return true;
}

// Filters without keeping or making a selection, then announces the number of matches together
// with the first one. Half-typed type-ahead text is dropped first, as it belonged to the earlier
// rows.
void QuilmoCutsFrame::on_filter_text() {
    reset_typeahead();
    apply_filter(false, false);
    const std::string first = visible_.empty() ? "" : format_item(items_[visible_[0]]);
    const std::string text =
        filter_change_announcement(filter_->GetValue().utf8_string(), visible_.size(), first);
    if (!text.empty()) announce_status(text);
}

std::vector<std::string> QuilmoCutsFrame::categories() const {
    return category_list(category_names_, items_);
}

void QuilmoCutsFrame::remember_category(const std::string& category) {
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function. format_item below needs it for the same reason.
    cuts::remember_category(category_names_, category);
}

// Rebuilds the choice from the two fixed entries followed by the categories. It does not filter
// the list, and setting a selection in code raises no choice event, so a caller whose selected
// category may have changed has to call apply_filter itself.
void QuilmoCutsFrame::refresh_categories(bool keep_value) {
    // Read before Clear(), which drops the selection along with the entries.
    const std::string noted = keep_value ? category_->GetStringSelection().utf8_string() : "";
    category_->Clear();
    category_->Append(ALL_CATEGORIES);
    category_->Append(UNCATEGORISED);
    for (const std::string& name : categories()) category_->Append(shell::wx(name));
    const int found = noted.empty() ? wxNOT_FOUND : category_->FindString(shell::wx(noted), true);
    // A category that is no longer there, or no noted value at all, falls back to entry 0, which
    // shows all categories.
    category_->SetSelection(found == wxNOT_FOUND ? 0 : found);
}

std::string QuilmoCutsFrame::selected_view_mode() const {
    // Everything but entry 1 counts as the files view, including no selection.
    return show_->GetSelection() == 1 ? VIEW_WEB : VIEW_FILES;
}

void QuilmoCutsFrame::select_show_mode(int index) {
    if (index < 0 || index > 1) return;
    show_->SetSelection(index);
    // Called by hand because SetSelection raises no choice event.
    apply_filter(true, true);
    announce_status(VIEW_NAMES[index]);
}

CategoryFilter QuilmoCutsFrame::selected_category_filter() const {
    return CategoryFilter::from_choice(category_->GetStringSelection().utf8_string());
}

bool QuilmoCutsFrame::auto_sort_enabled() const {
    return base::json_bool(settings_, "auto_sort_alphabetically", false);
}

std::string QuilmoCutsFrame::format_item(const CutItem& item) const {
    return cuts::format_item(item, selected_view_mode());
}

// Rebuilds visible_ and the list from the current view, category, text and auto-sort setting. The
// selection is carried over by the cut's id, since its row may change: if the cut at row 1 of {2,
// 5, 9} is selected and the new result is {5, 9}, it is found again at row 0.
void QuilmoCutsFrame::apply_filter(bool keep_selection, bool select_first) {
    std::string kept_id;
    if (keep_selection)
        if (const CutItem* item = selected_item()) kept_id = item->id;
    ListFilter filter;
    filter.view = selected_view_mode();
    filter.category = selected_category_filter();
    filter.text = filter_->GetValue().utf8_string();
    filter.auto_sort = auto_sort_enabled();
    visible_ = filter_items(items_, folded_, filter);

    std::optional<size_t> row;
    for (size_t i = 0; !kept_id.empty() && i < visible_.size(); ++i)
        if (items_[visible_[i]].id == kept_id) row = i;
    // Without the kept cut, the first row is selected if the caller asked for that; otherwise
    // nothing is.
    if (!row && select_first && !visible_.empty()) row = 0;
    populate_list(row);
    update_buttons();
    SetStatusText(shell::wx(quilmocut_count_text(visible_.size(), "matching ")));
}

// Row i of the list shows items_[visible_[i]]. The lookups from a row to its cut depend on this,
// so whoever changes visible_ must fill the list again.
void QuilmoCutsFrame::populate_list(std::optional<size_t> selection) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(visible_.size());
    for (size_t index : visible_) {
        const RowTexts row = row_texts(items_[index]);
        rows.push_back({row.name, row.type, row.category});
    }
    shell::replace_rows(list_, rows, selection);
}

void QuilmoCutsFrame::select_list_index(std::optional<size_t> index) {
    shell::focus_list_row(list_, index);
}

void QuilmoCutsFrame::clear_list_selection() { list_->UnselectAll(); }

std::optional<size_t> QuilmoCutsFrame::selected_list_index() const { return row_of(list_); }

// The pointer leads into items_ and is good only until that vector changes; keep the id when the
// cut is needed for longer. Null when no row is selected or the row lies outside visible_.
const CutItem* QuilmoCutsFrame::selected_item() const {
    const std::optional<size_t> row = row_of(list_);
    if (!row || *row >= visible_.size()) return nullptr;
    return &items_[visible_[*row]];
}

// Gives the position in items_, not the row in the list, or -1 when nothing is selected.
int QuilmoCutsFrame::selected_item_index() const {
    const std::optional<size_t> row = row_of(list_);
    if (!row || *row >= visible_.size()) return -1;
    return static_cast<int>(visible_[*row]);
}

// The buttons depend on whether the list has rows, not on a selection, so their handlers can still
// run with no cut selected. Moving also needs auto-sort to be off.
void QuilmoCutsFrame::update_buttons() {
    const bool rows = !visible_.empty();
    for (wxButton* b : {open_, rename_, edit_, delete_, move_category_}) b->Enable(rows);
    move_up_->Enable(rows && !auto_sort_enabled());
    move_down_->Enable(rows && !auto_sort_enabled());
}

void QuilmoCutsFrame::announce_status(const std::string& text) { announce_(text); }

void QuilmoCutsFrame::announce_current_if_selected() {
    if (const CutItem* item = selected_item()) announce_status(format_item(*item));
}

void QuilmoCutsFrame::reset_typeahead() { typeahead_.reset_typeahead(); }

std::string QuilmoCutsFrame::folder_launch_method() const {
    // Any stored value other than the file manager's, a missing one included, counts as Explorer,
    // so callers only ever see one of the two constants.
    return base::json_string(settings_, "folder_launch_method", FOLDER_METHOD_EXPLORER) ==
                   FOLDER_METHOD_FILE_MANAGER
               ? FOLDER_METHOD_FILE_MANAGER
               : FOLDER_METHOD_EXPLORER;
}

}  // namespace quilmo::cuts
