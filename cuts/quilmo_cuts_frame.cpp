#include "cuts/quilmo_cuts_frame.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "cuts/broken_target_dialog.h"
#include "cuts/category_dialogs.h"
#include "cuts/cut_dialog.h"
#include "cuts/dialog_support.h"
#include "cuts/legacy_import.h"
#include "cuts/options_dialog.h"
#include "cuts/preset_dialog.h"
#include "cuts/presets_ordering.h"
#include "cuts/search_dialogs.h"
#include "cuts/variant.h"
#include "shell/command_palette.h"
#include "shell/confirmation.h"
#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/jaws_guard.h"
#include "shell/label_keys.h"
#include "shell/list_rows.h"
#include "shell/program_context.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"

namespace quilmo::cuts {

namespace {

constexpr const char* VIEW_NAMES[] = {"Files and folders", "Web pages"};
constexpr const char* SELECT_FIRST = "Select a QuilmoCut first";
constexpr const char* ITEM_NOT_FOUND = "Item not found";
constexpr int CLOSE_AFTER_LAUNCH_MS = 7000;

std::optional<size_t> row_of(const wxDataViewListCtrl* list) {
    const int row = list->GetSelectedRow();
    if (row == wxNOT_FOUND) return std::nullopt;
    return static_cast<size_t>(row);
}

}  // namespace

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
    CreateStatusBar(1);
    announce_ = shell::make_announcer(speaker_, CUTS_SPEECH, this);
    bind_keys();

    std::string view = start_.options.mode;
    if (!start_.options.mode_from_command)
        view = base::json_string(settings_, "last_view", VIEW_FILES);
    show_->SetSelection(view == VIEW_WEB ? 1 : 0);

    refresh_categories(false);
    apply_filter(false, true);
    list_->SetFocus();
    Centre();

    guard_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_cuts_variant().screen_reader_watch, scheduler_,
        [this] { shutdown_for_screen_reader_guard(guard_reason_); },
        [this] {
            guard_reason_ = shell::check_screen_reader_guard(quilmo_cuts_variant().guard).reason;
            return guard_reason_.empty();
        });
    guard_->start();
    Bind(wxEVT_CLOSE_WINDOW, &QuilmoCutsFrame::on_close, this);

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
    list_ = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxDV_SINGLE | wxDV_HORIZ_RULES | wxDV_VERT_RULES);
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
    move_up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_selected(-1); });
    move_down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_selected(1); });
    sort_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_sort(); });
    move_category_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_to_category(); });
    open_location_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_location(); });
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });

    filter_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_filter_text(); });
    show_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_filter(true, true); });
    category_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_filter(true, true); });
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { on_open(); });
    list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent&) { on_context_menu(); });
}

void QuilmoCutsFrame::bind_keys() {
    Bind(wxEVT_CHAR_HOOK, &QuilmoCutsFrame::on_char_hook, this);
    // A list reached with rows but no selection selects its first row.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        event.Skip();
        if (!visible_.empty() && !row_of(list_)) {
            std::weak_ptr<bool> alive = alive_;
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
    for (int n = 1; n <= PRESET_COUNT; ++n)
        all.push_back({wxACCEL_CTRL, '0' + n % 10, [this, n] { open_preset(n); }});
    std::vector<wxAcceleratorEntry> entries;
    for (const Key& key : all) {
        const int id = wxWindow::NewControlId();
        entries.emplace_back(key.flags, key.code, id);
        Bind(
            wxEVT_MENU, [run = key.run](wxCommandEvent&) { run(); }, id);
    }
    entries.push_back(shell::context_help_accelerator_entry());
    entries.push_back(shell::where_am_i_accelerator_entry());
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    shell::bind_where_am_i(
        this, [this] { return where_am_i_text(); }, announce_);
    shell::FocusTextTable help;
    help.otherwise([this](wxWindow*) { return context_help_text(); });
    shell::bind_help_catalogue(this, help, quilmo_cuts_variant().context_help);
}

void QuilmoCutsFrame::items_changed() { folded_ = fold_cuts(items_); }

bool QuilmoCutsFrame::list_has_focus() const { return platform::holds_focus(list_); }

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
    if (!in_filter && event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL) {
        on_copy();
        return;
    }
    if (filter_->HasFocus() && handle_filter_key(event)) return;
    event.Skip();
}

bool QuilmoCutsFrame::handle_list_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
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
    return handle_list_typeahead(event);
}

bool QuilmoCutsFrame::handle_filter_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (event.HasAnyModifiers()) return false;
    if (visible_.empty()) return code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    if (code == WXK_DOWN || code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
        focus_list_at(0);
        return true;
    }
    if (code == WXK_UP) {
        focus_list_at(visible_.size() - 1);
        return true;
    }
    return false;
}

void QuilmoCutsFrame::focus_list_at(std::optional<size_t> row) {
    select_list_index(row);
    list_->SetFocus();
    announce_current_if_selected();
}

bool QuilmoCutsFrame::handle_list_typeahead(const wxKeyEvent& event) {
    std::vector<std::string> names;
    names.reserve(visible_.size());
    for (size_t index : visible_) names.push_back(folded_[index].name);
    const auto step = shell::list_typeahead(typeahead_, event, list_, names, monotonic_());
    if (!step.taken) return false;
    if (!step.row) {
        announce_status(shell::no_match_text(typeahead_.text()));
    } else {
        SetStatusText(shell::wx(format_item(items_[visible_[*step.row]])));
    }
    return true;
}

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
    cuts::remember_category(category_names_, category);
}

void QuilmoCutsFrame::refresh_categories(bool keep_value) {
    const std::string noted = keep_value ? category_->GetStringSelection().utf8_string() : "";
    category_->Clear();
    category_->Append(ALL_CATEGORIES);
    category_->Append(UNCATEGORISED);
    for (const std::string& name : categories()) category_->Append(shell::wx(name));
    const int found = noted.empty() ? wxNOT_FOUND : category_->FindString(shell::wx(noted), true);
    category_->SetSelection(found == wxNOT_FOUND ? 0 : found);
}

std::string QuilmoCutsFrame::selected_view_mode() const {
    return show_->GetSelection() == 1 ? VIEW_WEB : VIEW_FILES;
}

void QuilmoCutsFrame::select_show_mode(int index) {
    if (index < 0 || index > 1) return;
    show_->SetSelection(index);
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
    if (!row && select_first && !visible_.empty()) row = 0;
    populate_list(row);
    update_buttons();
    SetStatusText(shell::wx(quilmocut_count_text(visible_.size(), "matching ")));
}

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

const CutItem* QuilmoCutsFrame::selected_item() const {
    const std::optional<size_t> row = row_of(list_);
    if (!row || *row >= visible_.size()) return nullptr;
    return &items_[visible_[*row]];
}

int QuilmoCutsFrame::selected_item_index() const {
    const std::optional<size_t> row = row_of(list_);
    if (!row || *row >= visible_.size()) return -1;
    return static_cast<int>(visible_[*row]);
}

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
    return base::json_string(settings_, "folder_launch_method", FOLDER_METHOD_EXPLORER) ==
                   FOLDER_METHOD_FILE_MANAGER
               ? FOLDER_METHOD_FILE_MANAGER
               : FOLDER_METHOD_EXPLORER;
}

bool QuilmoCutsFrame::confirm_duplicate(const std::string& question) {
    shell::Question q;
    q.message = question + "\n\nDo you want to save it anyway?";
    q.title = APP_TITLE;
    q.default_answer = shell::Answer::No;
    q.yes_label = "&Yes";
    q.no_label = "&No";
    return shell::prompts().ask(this, q) == shell::Answer::Yes;
}

void QuilmoCutsFrame::on_new() {
    StartupOptions& request = start_.options;
    while (true) {
        const std::string kind = !request.kind.empty() ? request.kind : infer_kind(request.target);
        const CategoryFilter filter = selected_category_filter();
        const std::string category = filter.kind == CategoryFilter::Named ? filter.name : "";
        CutValues values;
        {
            CutDialog dialog(this, "New QuilmoCut", categories(), nullptr, request.target, kind,
                             category, request.name, speaker_);
            if (request.new_item)
                shell::schedule_foreground_activation(&dialog, dialog.name_field(),
                                                      quilmo_cuts_variant().foreground);
            if (dialog.ShowModal() != wxID_OK) {
                if (request.new_item) {
                    request.new_item = false;
                    Close();
                }
                return;
            }
            values = dialog.get_item_values();
        }
        if (const std::string problem = validate_item_values(values); !problem.empty()) {
            shell::show_error_box(this, problem, APP_TITLE);
            continue;  // a fresh dialog from the suggestions
        }
        if (const std::string question = duplicate_question(items_, values);
            !question.empty() && !confirm_duplicate(question)) {
            list_->SetFocus();
            return;
        }
        const std::string now = now_text();
        CutItem cut{new_id(), values.name, values.target, values.kind, values.category, now, now};
        remember_category(values.category);
        const int selected = selected_item_index();
        items_.insert(selected < 0 ? items_.end() : items_.begin() + selected + 1, cut);
        items_changed();
        const bool saved = save_items();
        refresh_categories(true);
        apply_filter(false, true);
        for (size_t row = 0; row < visible_.size(); ++row)
            if (items_[visible_[row]].id == cut.id) select_list_index(row);
        list_->SetFocus();
        // Unsaved, the cut lives only in this window: it stays open.
        if (!saved) return;
        announce_status("Item added: " + cut.name);
        request.target.clear();
        request.name.clear();
        if (request.new_item) {
            request.new_item = false;
            Close();
        }
        return;
    }
}

void QuilmoCutsFrame::select_item_id(const std::string& id) {
    for (size_t row = 0; row < visible_.size(); ++row)
        if (items_[visible_[row]].id == id) select_list_index(row);
}

void QuilmoCutsFrame::on_edit(std::optional<std::string> id) {
    if (!id) {
        const CutItem* item = selected_item();
        if (!item) return announce_status(SELECT_FIRST);
        id = item->id;
    }
    while (true) {
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const CutItem& item) { return item.id == *id; });
        // A handed-over target is no stored cut, and a stored one may have gone.
        if (it == items_.end()) return announce_status(ITEM_NOT_FOUND);
        CutValues values;
        {
            CutDialog dialog(this, "Edit QuilmoCut", categories(), &*it, "", "", "", "", speaker_);
            if (dialog.ShowModal() != wxID_OK) return;
            values = dialog.get_item_values();
        }
        if (const std::string problem = validate_item_values(values); !problem.empty()) {
            shell::show_error_box(this, problem, APP_TITLE);
            continue;
        }
        if (const std::string question = duplicate_question(items_, values, *id);
            !question.empty() && !confirm_duplicate(question)) {
            list_->SetFocus();
            return;
        }
        it = std::find_if(items_.begin(), items_.end(),
                          [&](const CutItem& item) { return item.id == *id; });
        it->name = values.name;
        it->target = values.target;
        it->kind = values.kind;
        it->category = values.category;
        it->updated = now_text();
        remember_category(values.category);
        items_changed();
        const bool saved = save_items();
        refresh_categories(true);
        apply_filter(true, true);
        select_item_id(*id);
        list_->SetFocus();
        if (saved) announce_status("Item updated: " + values.name);
        return;
    }
}

void QuilmoCutsFrame::on_rename() {
    const int index = selected_item_index();
    if (index < 0) return announce_status(SELECT_FIRST);
    const CutItem cut = items_[static_cast<size_t>(index)];
    const auto name = ask_text(this, "Rename QuilmoCut", "Name", cut.name, speaker_);
    if (!name) return;
    if (name->empty()) return shell::show_error_box(this, "Enter a name.", APP_TITLE);
    if (*name == cut.name) return;
    if (const std::string question =
            duplicate_question(items_, {*name, cut.target, cut.kind, cut.category}, cut.id);
        !question.empty() && !confirm_duplicate(question)) {
        list_->SetFocus();
        return;
    }
    CutItem& item = items_[static_cast<size_t>(index)];
    item.name = *name;
    item.updated = now_text();
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    select_item_id(cut.id);
    list_->SetFocus();
    if (saved) announce_status("Renamed " + cut.name + " to " + *name);
}

void QuilmoCutsFrame::on_new_category() {
    const auto name = ask_text(this, "New Category", "Category name", "", speaker_);
    if (!name || name->empty()) return;
    remember_category(*name);
    const bool saved = save_items();
    refresh_categories(true);
    if (category_->FindString(shell::wx(*name), true) == wxNOT_FOUND)
        category_->Append(shell::wx(*name));
    category_->SetSelection(category_->FindString(shell::wx(*name), true));
    apply_filter(true, true);
    list_->SetFocus();
    if (saved) announce_status("Category added: " + *name);
}

void QuilmoCutsFrame::on_manage_categories() {
    std::vector<std::string> names;
    std::vector<CategoryChange> changes;
    {
        ManageCategoriesDialog dialog(this, categories(), speaker_);
        dialog.ShowModal();
        names = dialog.categories();
        changes = dialog.changes();
    }
    const std::string now = now_text();
    for (size_t index : apply_category_changes(items_, changes)) items_[index].updated = now;
    category_names_ = names;
    items_changed();
    const bool saved = save_items();
    refresh_categories(false);
    apply_filter(false, true);
    list_->SetFocus();
    if (saved) announce_status("Categories updated");
}

void QuilmoCutsFrame::on_move_to_category() {
    const int index = selected_item_index();
    if (index < 0) return announce_status(SELECT_FIRST);
    const std::string id = items_[static_cast<size_t>(index)].id;
    const std::string old_category = items_[static_cast<size_t>(index)].category;
    std::string category;
    {
        MoveToCategoryDialog dialog(this, categories(), old_category, speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        category = dialog.category();
    }
    CutItem& item = items_[static_cast<size_t>(index)];
    item.category = category;
    item.updated = now_text();
    const std::string name = item.name;
    remember_category(category);
    items_changed();
    const bool saved = save_items();
    refresh_categories(true);
    apply_filter(true, true);
    select_item_id(id);
    list_->SetFocus();
    if (!saved) return;
    auto shown = [](const std::string& c) { return c.empty() ? std::string("uncategorised") : c; };
    announce_status("Moved " + name + " from " + shown(old_category) + " to " + shown(category));
}

void QuilmoCutsFrame::on_delete(std::optional<std::string> id) {
    if (!id) {
        const CutItem* item = selected_item();
        if (!item) return announce_status(SELECT_FIRST);
        id = item->id;
    }
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const CutItem& item) { return item.id == *id; });
    if (it == items_.end()) return announce_status(ITEM_NOT_FOUND);
    const std::string name = it->name;
    const std::optional<size_t> row = selected_list_index();
    if (!shell::confirm_destructive_action("Delete " + name + "?", APP_TITLE, this,
                                           quilmo_cuts_variant().confirmation)) {
        list_->SetFocus();
        announce_status("Delete cancelled");
        return;
    }
    items_.erase(std::find_if(items_.begin(), items_.end(),
                              [&](const CutItem& item) { return item.id == *id; }));
    items_changed();
    const bool saved = save_items();
    refresh_categories(true);
    apply_filter(false, false);
    if (!visible_.empty()) select_list_index(std::min(row.value_or(0), visible_.size() - 1));
    list_->SetFocus();
    if (saved) announce_status("Deleted " + name);
}

void QuilmoCutsFrame::on_copy() {
    const CutItem* item = selected_item();
    if (!item) return announce_status(SELECT_FIRST);
    if (platform::set_clipboard_text(item->target))
        announce_status("Copied target for " + item->name);
    else
        announce_status("Could not access the clipboard");
}

void QuilmoCutsFrame::open_preset(int number) {
    const nlohmann::ordered_json presets = presets_of(settings_);
    const auto entry = presets.find(std::to_string(number));
    const CutItem* item = entry == presets.end() ? nullptr : preset_item(items_, *entry);
    if (!item) return announce_status("Preset " + std::to_string(number) + " is empty");
    open_item(*item);
}

void QuilmoCutsFrame::on_presets() {
    const CutItem* item = selected_item();
    if (!item) return announce_status(SELECT_FIRST);
    const CutItem cut = *item;
    const nlohmann::ordered_json current = presets_of(settings_);
    std::optional<int> number;
    nlohmann::ordered_json presets;
    bool changed = false;
    {
        PresetDialog dialog(this, cut.name, current, preset_names(items_, current), speaker_);
        dialog.ShowModal();
        number = dialog.preset_number;
        presets = dialog.presets;
        changed = dialog.management_changed;
    }
    // The key that closed the dialog must not open the selected cut too.
    suppress_open_until_ = monotonic_() + 0.75;
    if (changed) {
        settings_["presets"] = normalized_presets(presets);
        if (!save_settings()) return;
    }
    if (!number) return;
    const std::string slot = std::to_string(*number);
    if (presets.contains(slot)) {
        const CutItem* holder = preset_item(items_, presets[slot]);
        const std::string name =
            holder ? holder->name : base::trim(base::json_string(presets[slot], "name"));
        if (!name.empty() && !shell::confirm_destructive_action(
                                 "Preset " + slot + " is currently " + name + ". Replace it?",
                                 APP_TITLE, this, quilmo_cuts_variant().confirmation)) {
            list_->SetFocus();
            return;
        }
    }
    presets[slot] = nlohmann::ordered_json{{"id", cut.id}, {"name", cut.name}};
    settings_["presets"] = normalized_presets(presets);
    const bool saved = save_settings();
    list_->SetFocus();
    if (saved) announce_status("Preset " + slot + " set to " + cut.name + ".");
}

void QuilmoCutsFrame::move_selected(int direction) {
    if (auto_sort_enabled())
        return announce_status("Move is unavailable while automatic alphabetical sorting is on");
    const std::optional<size_t> row = selected_list_index();
    if (!row || *row >= visible_.size()) return announce_status(SELECT_FIRST);
    const long target = static_cast<long>(*row) + direction;
    if (target < 0 || target >= static_cast<long>(visible_.size()))
        return announce_status("Cannot move any further");
    const size_t from = visible_[*row];
    const size_t to = visible_[static_cast<size_t>(target)];
    const std::string id = items_[from].id;
    const std::string name = items_[from].name;
    const std::string neighbour = items_[to].name;
    std::swap(items_[from], items_[to]);
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    select_item_id(id);
    list_->SetFocus();
    if (saved)
        announce_status("Moving " + name + (direction < 0 ? " above " : " below ") + neighbour);
}

void QuilmoCutsFrame::on_sort() {
    if (visible_.size() < 2) return announce_status("Current list does not need sorting");
    sort_visible_items(items_, visible_);
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    list_->SetFocus();
    if (saved) announce_status("Sorted current list alphabetically");
}

std::vector<shell::CommandDefinition> QuilmoCutsFrame::command_definitions() {
    using shell::command;
    return {
        command(
            "New Item", "Control+N", [this] { on_new(); }, "add create shortcut cut bookmark save"),
        command(
            "New Category", "Control+Shift+N", [this] { on_new_category(); },
            "add category folder group"),
        command(
            "Options", "Control+Comma", [this] { on_options(); }, "settings preferences configure"),
        command(
            "Where Am I", "Control+Shift+I", [this] { announce_status(where_am_i_text()); },
            "context location orientation"),
        command(
            "Open", "Enter", [this] { on_open(); }, "launch run go browser web file folder"),
        command(
            "Open Location", "Control+O", [this] { on_open_location(); },
            "containing folder location explorer"),
        command(
            "Find", "Control+F",
            [this] {
                filter_->SetFocus();
                filter_->SelectAll();
            },
            "filter search type"),
        command(
            "Search Everywhere", "Control+Shift+F", [this] { on_search_all(); },
            "find all global search search all"),
        command(
            "Copy Target", "Control+C", [this] { on_copy(); },
            "clipboard copy path copy url address"),
        command(
            "Rename", "F2", [this] { on_rename(); }, "change name edit name"),
        command(
            "Edit", "", [this] { on_edit(); }, "change modify target category"),
        command(
            "Delete", "Delete", [this] { on_delete(); }, "remove"),
        command(
            "Move to Category", "Control+M", [this] { on_move_to_category(); },
            "category categorise categorize"),
        command(
            "Manage Categories", "Control+Shift+M", [this] { on_manage_categories(); },
            "category manager categories"),
        command(
            "Files and Folders View", "Alt+1", [this] { select_show_mode(0); },
            "files folders view"),
        command(
            "Web Pages View", "Alt+2", [this] { select_show_mode(1); },
            "web browser favorite favourite bookmarks view"),
        command(
            "Presets", "Alt+P", [this] { on_presets(); }, "quick numbers favourites favorites"),
        command(
            "Sort Current List", "Control+Shift+S", [this] { on_sort(); },
            "alphabetical arrange order"),
        command(
            "Move Up", "Alt+U", [this] { move_selected(-1); }, "up reorder"),
        command(
            "Move Down", "Alt+D", [this] { move_selected(1); }, "down reorder"),
        command(
            "Close", "", [this] { Close(); }, "exit dismiss"),
    };
}

std::string QuilmoCutsFrame::where_am_i_text() const {
    auto* self = const_cast<QuilmoCutsFrame*>(this);
    const std::string view = show_->GetSelection() == wxNOT_FOUND
                                 ? VIEW_NAMES[0]
                                 : show_->GetStringSelection().utf8_string();
    const std::string category = category_->GetSelection() == wxNOT_FOUND
                                     ? ALL_CATEGORIES
                                     : category_->GetStringSelection().utf8_string();
    const size_t rows = visible_.size();
    const std::string items_word = rows == 1 ? "item" : "items";
    std::string detail;
    wxWindow* focus = shell::focused_control_of(self);
    if (list_has_focus()) {
        const std::optional<size_t> row = row_of(list_);
        detail = row && *row < rows
                     ? "QuilmoCuts list, " + format_item(items_[visible_[*row]]) + ", " +
                           std::to_string(*row + 1) + " of " + std::to_string(rows)
                     : "QuilmoCuts list, no selection, " + std::to_string(rows) + " " + items_word;
    } else if (focus == filter_) {
        detail = "Filter, " + shell::text_or(filter_->GetValue().utf8_string(), "blank") + ", " +
                 std::to_string(rows) + " matching " + items_word;
    } else if (focus == show_) {
        detail = "Show, " + view;
    } else if (focus == category_) {
        detail = "Category, " + category + ", " + std::to_string(rows) + " matching " + items_word;
    } else {
        detail = focused_control_name(self);
    }
    return "QuilmoCuts, " + view + ", " + category + ", " + detail;
}

std::string QuilmoCutsFrame::context_help_text() const {
    auto* self = const_cast<QuilmoCutsFrame*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    const std::string view = show_->GetStringSelection().utf8_string();
    if (list_has_focus())
        return "This is the QuilmoCuts list, currently showing " + view +
               ".\nUse the Up and Down Arrow keys to move through the items and press Enter to "
               "open the selected item.\nPress F2 to rename, Delete to delete, Control+C to copy "
               "the target, Control+M to move it to a category, and Alt+U or Alt+D to move it up "
               "or down.\nPress Backspace to return to the Filter field.";
    if (focus == filter_)
        return "This is the Filter field. Type part of a name, target or category to narrow the "
               "current list.\nPress Down Arrow or Enter to reach the first match.\nPress "
               "Control+Shift+F to search everywhere.";
    if (focus == show_)
        return "This is the Show choice. Choose Files and folders or Web pages.\nPress Alt+1 for "
               "Files and folders or Alt+2 for Web pages from anywhere in the main window.";
    if (focus == category_)
        return "This is the Category choice. Choose All categories, Uncategorised, or one "
               "category to list.\nPress Alt+C to return here from the main window.";
    struct ButtonHelp {
        wxButton* button;
        const char* text;
    };
    const ButtonHelp buttons[] = {
        {open_, "Press Enter or Space to open the selected item."},
        {open_location_,
         "Press Enter or Space to open the containing folder for a file QuilmoCut."},
        {new_, "Press Enter or Space to create a new item. You can also press Control+N."},
        {rename_,
         "Press Enter or Space to rename the selected item. You can also press F2 from "
         "the list."},
        {edit_, "Press Enter or Space to edit the selected item."},
        {delete_,
         "Press Enter or Space to delete the selected item. You can also press Delete "
         "from the list."},
        {move_category_,
         "Press Enter or Space to move the selected item to a category. You can "
         "also press Control+M."},
        {move_up_,
         "Press Enter or Space to move the selected item up within the current visible "
         "list. You can also press Alt+U."},
        {move_down_,
         "Press Enter or Space to move the selected item down within the current "
         "visible list. You can also press Alt+D."},
        {sort_,
         "Press Enter or Space to sort the current list alphabetically. You can also "
         "press Control+Shift+S."},
    };
    for (const ButtonHelp& b : buttons)
        if (focus == b.button) return b.text;
    return "This is the QuilmoCuts main window. The Show and Category choices pick what is "
           "listed, the Filter field narrows it, and the list opens, renames, edits, deletes, "
           "copies or moves items.\nPress Control+Comma for Options, Control+Shift+C for Quilmo "
           "Command Centre, or Escape to stay in the current window.";
}

void QuilmoCutsFrame::on_options() {
    if (!start_.location) start_.location.emplace(quilmo_cuts_variant().data_location);
    DataLocation& location = *start_.location;
    nlohmann::ordered_json chosen;
    std::string typed;
    bool restore = false, import = false;
    {
        OptionsDialog dialog(this, settings_, store_.data_folder().string(),
                             location.default_data_dir().string(), speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = dialog.selected_settings();
        typed = dialog.selected_location();
        restore = dialog.restore_default_location;
        import = dialog.import_previous;
    }
    try {
        const std::filesystem::path before = location.folder();
        const std::filesystem::path folder = restore ? location.restore_default_data_location()
                                                     : location.change_data_location(typed);
        if (!platform::same_path(before, folder)) {
            // The settings written next replace the new folder's: keep those first.
            shell::back_up_existing(quilmo_cuts_variant().data_location, folder / SETTINGS_FILE);
            store_ = CutsStore(folder);
            shell::set_program_data_folder(folder);
        }
        auto saved = [](const shell::SaveResult& result) {
            if (!result) throw std::runtime_error(result.reason());
        };
        for (const auto& [key, value] : chosen.items()) settings_[key] = value;
        saved(store_.save_settings(settings_));
        items_ = store_.load_items();
        category_names_ = store_.load_categories();
        items_changed();
        saved(store_.save_folder_paths_ini(items_));
        refresh_categories(true);
        apply_filter(false, true);
        list_->SetFocus();
        // The new folder's own files may have had to be set aside.
        const std::string notices = set_aside_notices();
        if (import)
            import_previous_quilmocuts(false, std::nullopt, notices);
        else
            announce_status(notices.empty() ? "Options saved" : notices + " Options saved");
    } catch (const std::exception& error) {
        announce_status("Options could not be saved");
        shell::show_error_box(this, std::string("Options could not be saved. ") + error.what(),
                              APP_TITLE);
    }
}

void QuilmoCutsFrame::on_open() {
    if (monotonic_() < suppress_open_until_) return;
    const CutItem* item = selected_item();
    if (!item) {
        announce_status(SELECT_FIRST);
        return;
    }
    open_item(*item);
}

void QuilmoCutsFrame::show_launch_failure(const std::string& text, const std::string& spoken) {
    announce_status(spoken);
    shell::show_error_box(this, text, APP_TITLE);
}

void QuilmoCutsFrame::open_item(const CutItem& given) {
    const CutItem cut = given;  // the list may change under a reference
    if (!target_exists(cut)) {
        handle_broken_target(cut);
        return;
    }
    try {
        launcher_.open(cut, folder_launch_method());
    } catch (const std::exception& error) {
        show_launch_failure(error.what(), error.what());
        return;
    }
    announce_status("Opening");
    after_successful_launch();
}

void QuilmoCutsFrame::after_successful_launch() {
    if (base::json_bool(settings_, "close_after_launch", false)) {
        std::weak_ptr<bool> alive = alive_;
        scheduler_.call_later(shell::Milliseconds(CLOSE_AFTER_LAUNCH_MS), [this, alive] {
            if (alive.lock()) Close();
        });
    }
    reset_typeahead();
}

void QuilmoCutsFrame::on_open_location() {
    const CutItem* item = selected_item();
    if (!item) {
        announce_status(SELECT_FIRST);
        return;
    }
    if (item->kind != KIND_FILE) {
        announce_status("Open Location is only for file QuilmoCuts");
        return;
    }
    const CutItem cut = *item;
    const std::string path = file_cut_target_path(cut.target);
    if (!path_exists(path)) {
        handle_broken_target(cut);
        return;
    }
    CutItem folder = cut;
    folder.kind = KIND_FOLDER;
    folder.target = std::filesystem::path(path).parent_path().string();
    try {
        launcher_.open_folder(folder, folder_launch_method());
    } catch (const std::exception& error) {
        show_launch_failure(error.what(), "Containing folder could not be opened");
        return;
    }
    announce_status("Opened containing folder for " + cut.name);
}

void QuilmoCutsFrame::handle_broken_target(const CutItem& cut) {
    announce_status("Target not found: " + cut.target);
    BrokenTargetChoice choice = BrokenTargetChoice::Cancel;
    {
        BrokenTargetDialog dialog(this, cut, speaker_);
        choice = dialog.choose();
    }
    switch (choice) {
        case BrokenTargetChoice::Cancel:
            list_->SetFocus();
            return;
        case BrokenTargetChoice::Edit:
            on_edit(cut.id);
            return;
        case BrokenTargetChoice::Delete:
            on_delete(cut.id);
            return;
        case BrokenTargetChoice::Browse:
            break;
    }
    const std::string chosen = browse_for_replacement_target(cut);
    if (chosen.empty()) {
        list_->SetFocus();
        return;
    }
    if (has_line_break_or_nul(chosen)) {
        shell::show_error_box(this, TARGET_LINE_BREAK, APP_TITLE);
        list_->SetFocus();
        return;
    }
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const CutItem& item) { return item.id == cut.id; });
    if (it == items_.end()) {
        // A handed-over target belongs to no stored cut: open what was chosen.
        CutItem replacement = cut;
        replacement.target = chosen;
        replacement.kind = is_folder(chosen) ? KIND_FOLDER : KIND_FILE;
        open_item(replacement);
        return;
    }
    it->target = chosen;
    it->kind = is_folder(chosen) ? KIND_FOLDER : KIND_FILE;
    it->updated = now_text();
    const std::string id = it->id;
    const std::string name = it->name;
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    for (size_t row = 0; row < visible_.size(); ++row)
        if (items_[visible_[row]].id == id) select_list_index(row);
    list_->SetFocus();
    if (saved) announce_status("Target updated for " + name);
}

std::string QuilmoCutsFrame::browse_for_replacement_target(const CutItem& cut) {
    if (cut.kind == KIND_FOLDER) {
        const auto folder = shell::choose_existing_folder(this, "Choose new folder target", "");
        return folder.value_or("");
    }
    shell::FileRequest request;
    request.title = "Choose new file target";
    return shell::choose_open_file(this, request).value_or("");
}

std::string QuilmoCutsFrame::set_aside_notices() {
    std::string text;
    for (const std::string& notice : store_.take_set_aside_notices())
        text += (text.empty() ? "" : " ") + notice;
    return text;
}

bool QuilmoCutsFrame::save_items() {
    return shell::report_save(this, store_.save_items(items_, category_names_),
                              "QuilmoCuts could not be saved.\n\n{reason}");
}

bool QuilmoCutsFrame::save_settings() {
    return shell::report_save(this, store_.save_settings(settings_),
                              "QuilmoCuts could not save its settings.\n\n{reason}");
}

void QuilmoCutsFrame::process_single_instance_handoff(const nlohmann::ordered_json& handoff,
                                                      long long now_seconds) {
    if (!handoff_is_fresh(handoff, now_seconds)) return;
    if (base::json_bool(handoff, "mode_from_command", false))
        show_->SetSelection(base::json_string(handoff, "mode") == VIEW_WEB ? 1 : 0);
    items_ = store_.load_items();
    category_names_ = store_.load_categories();
    items_changed();
    refresh_categories(true);
    apply_filter(false, true);
    list_->SetFocus();
    if (const std::string notices = set_aside_notices(); !notices.empty()) announce_status(notices);
    const std::string target = base::trim(base::json_string(handoff, "target"));
    if (!target.empty()) {
        CutItem cut;
        cut.id = new_id();
        cut.name = default_name_for_target(target);
        cut.target = target;
        cut.kind = normalize_kind(base::json_string(handoff, "kind"), target);
        open_item(cut);
    }
    shell::schedule_foreground_activation(this, list_, quilmo_cuts_variant().foreground);
}

void QuilmoCutsFrame::on_screen_reader_guard_timer() { guard_->check_now(); }

void QuilmoCutsFrame::shutdown_for_screen_reader_guard(const std::string& reason) {
    SetStatusText(shell::wx("Closing QuilmoCuts. " + reason));
    stop_app_owned_activity();
    Close();
}

void QuilmoCutsFrame::stop_app_owned_activity() {
    if (guard_) guard_->stop();
    if (speaker_) speaker_->drop_pending_braille();
}

void QuilmoCutsFrame::on_close(wxCloseEvent& event) {
    settings_["last_view"] = selected_view_mode();
    // A failure is logged; the window closes all the same.
    static_cast<void>(store_.save_settings(settings_));
    stop_app_owned_activity();
    event.Skip();
}

void QuilmoCutsFrame::on_search_all() {
    std::string text;
    {
        SearchAllDialog dialog(this, last_search_text_, speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        text = dialog.value();
    }
    last_search_text_ = text;
    if (text.empty()) {
        list_->SetFocus();
        return;
    }
    std::vector<SearchResult> results = search_all_items(items_, text);
    if (results.empty()) {
        list_->SetFocus();
        announce_status("No matches");
        return;
    }
    std::optional<std::string> id;
    {
        SearchResultsDialog dialog(this, std::move(results), speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        id = dialog.selected_item_id();
    }
    if (id) open_search_result(*id);
}

void QuilmoCutsFrame::open_search_result(const std::string& id) {
    if (!show_item_from_search(id)) return;
    if (const CutItem* item = selected_item()) open_item(*item);
}

bool QuilmoCutsFrame::show_item_from_search(const std::string& id) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const CutItem& item) { return item.id == id; });
    if (it == items_.end()) {
        announce_status(ITEM_NOT_FOUND);
        return false;
    }
    show_->SetSelection(it->kind == KIND_WEB ? 1 : 0);
    refresh_categories(true);
    const int category =
        category_->FindString(shell::wx(it->category.empty() ? UNCATEGORISED : it->category), true);
    if (category != wxNOT_FOUND) category_->SetSelection(category);
    filter_->ChangeValue("");
    reset_typeahead();
    apply_filter(false, false);
    select_item_id(id);
    list_->SetFocus();
    return selected_item() != nullptr;
}

void QuilmoCutsFrame::on_context_menu() {
    struct Entry {
        const char* label;
        const char* key;
        std::function<void()> run;
        bool moves = false;
    };
    const std::vector<Entry> entries = {
        {"Open", "Enter", [this] { on_open(); }},
        {"Open Location", "Ctrl+O", [this] { on_open_location(); }},
        {"New", "Ctrl+N", [this] { on_new(); }},
        {"Rename", "F2", [this] { on_rename(); }},
        {"Edit", "", [this] { on_edit(); }},
        {"Delete", "Delete", [this] { on_delete(); }},
        {"Copy Target", "Ctrl+C", [this] { on_copy(); }},
        {"Presets", "Alt+P", [this] { on_presets(); }},
        {"Move to Category", "Ctrl+M", [this] { on_move_to_category(); }},
        {"New Category", "Ctrl+Shift+N", [this] { on_new_category(); }},
        {"Manage Categories", "Ctrl+Shift+M", [this] { on_manage_categories(); }},
        {"Search All", "Ctrl+Shift+F", [this] { on_search_all(); }},
        {"Move Up", "Alt+U", [this] { move_selected(-1); }, true},
        {"Move Down", "Alt+D", [this] { move_selected(1); }, true},
        {"Sort Current List Alphabetically", "Ctrl+Shift+S", [this] { on_sort(); }},
        // wx knows the comma key only by its character.
        {"Options", "Ctrl+,", [this] { on_options(); }},
    };
    wxMenu menu;
    std::vector<int> ids;
    for (const Entry& entry : entries) {
        const int id = wxWindow::NewControlId();
        ids.push_back(id);
        std::string label = entry.label;
        if (*entry.key) label += std::string("\t") + entry.key;
        wxMenuItem* item = menu.Append(id, shell::wx(label));
        if (entry.moves) item->Enable(!auto_sort_enabled());
    }
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    for (int id : ids) wxWindow::UnreserveControlId(id);
    for (size_t i = 0; i < entries.size(); ++i)
        if (ids[i] == chosen) {
            // The menu has gone before the command opens its own windows.
            std::weak_ptr<bool> alive = alive_;
            scheduler_.post([alive, run = entries[i].run] {
                if (alive.lock()) run();
            });
        }
}

bool QuilmoCutsFrame::import_previous_quilmocuts(bool automatic,
                                                 std::optional<std::vector<CutItem>> candidates,
                                                 const std::string& lead) {
    // What must be heard whole goes with the last word, which nothing interrupts.
    auto closing = [&](const std::string& text) {
        announce_status(lead.empty() ? text : lead + " " + text);
    };
    auto mark_attempted = [&] {
        if (!automatic) return;
        settings_["previous_quilmocuts_import_attempted"] = true;
        // Unsaved (and logged), the automatic import only runs once more.
        static_cast<void>(store_.save_settings(settings_));
    };
    auto refresh = [&] {
        refresh_categories(true);
        apply_filter(false, true);
        list_->SetFocus();
    };
    if (!candidates) candidates = legacy_quilmocuts_items(legacy_sources(start_.program_folder));
    if (candidates->empty()) {
        mark_attempted();
        refresh();
        closing("No previous QuilmoCuts found");
        return false;
    }
    announce_status("Importing previous QuilmoCuts");
    try {
        const auto [added, skipped] = add_new_candidates(items_, *candidates);
        items_changed();
        if (added > 0) {
            const shell::SaveResult saved = store_.save_items(items_, category_names_);
            if (!saved) throw std::runtime_error(saved.reason());
        }
        items_ = store_.load_items();
        category_names_ = store_.load_categories();
        items_changed();
        mark_attempted();
        refresh();
        closing(added > 0 ? "Import complete. " + std::to_string(added) + " imported"
                          : "Import complete. No new QuilmoCuts found");
        return true;
    } catch (const std::exception& error) {
        mark_attempted();
        closing("Previous QuilmoCuts could not be imported");
        shell::show_error_box(
            this, std::string("Previous QuilmoCuts could not be imported. ") + error.what(),
            APP_TITLE);
        return false;
    }
}

void QuilmoCutsFrame::after_show_startup() {
    // Where an unusable file was kept, heard whole with the start's last word.
    std::string notice = set_aside_notices();
    const bool due =
        !base::json_bool(settings_, "previous_quilmocuts_import_attempted", false) ||
        (items_.empty() && (start_.options.mode_from_command || start_.options.new_item));
    bool imported = false;
    if (due) {
        std::vector<CutItem> candidates =
            legacy_quilmocuts_items(legacy_sources(start_.program_folder));
        if (!candidates.empty()) {
            imported =
                import_previous_quilmocuts(true, std::move(candidates), std::exchange(notice, {}));
        } else {
            settings_["previous_quilmocuts_import_attempted"] = true;
            static_cast<void>(store_.save_settings(settings_));
        }
    }
    if (start_.options.new_item) {
        if (!notice.empty()) announce_status(notice);
        on_new();
        return;
    }
    const std::string count = quilmocut_count_text(visible_.size());
    if (!imported) announce_status(notice.empty() ? count : notice + " " + count);
}

}  // namespace quilmo::cuts
