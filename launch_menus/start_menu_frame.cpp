/*
 * Shows the applications in a filtered list and carries out the commands on them. data_ mirrors
 * the JSON file and discovered_items_ holds the last scan; rebuild_items merges both into
 * all_items_, and apply_filter reduces that to visible_items_, whose indexes are the list's rows.
 * Buttons, the key table and the Command Centre all reach their handlers through run_command by
 * command name. A handler that edits the list changes data_ first, saves it, and updates the
 * window only when the save succeeded. Marks for removal are kept by key, so they outlast
 * filtering and rebuilding.
 */
#include "launch_menus/start_menu_frame.h"

#include <quilmo/platform/accessibility.h>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <map>

#include "base/text.h"
#include "launch_menus/discovery.h"
#include "launch_menus/main_menu_file.h"
#include "launch_menus/menu_shell.h"
#include "shell/confirmation.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/data_location.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace fs = std::filesystem;

namespace quilmo::launch_menus {

namespace {

// The position of a label is its button's index, so this order must agree with REMOVE, DESKTOP and
// the other button constants. The texts also serve as command names in run_command and as keys of
// START_BUTTON_HELP, so a label changed here must be changed there too.
const char* const START_BUTTON_LABELS[] = {"Launch",
                                           "Remove",
                                           "Rename",
                                           "Add File",
                                           "Add to Quilmo Main Menu",
                                           "Create Desktop Shortcut",
                                           "Add to Startup Group",
                                           "Uninstall Programs",
                                           "Startup Programs",
                                           "Move Up",
                                           "Move Down",
                                           "Restore Removed",
                                           "Close"};

// Looked up with at(), which throws for a missing key, so a new button needs an entry. "Create
// Desktop Shortcut" has none because context_help_text builds its help from the button's current
// label.
const std::map<std::string, std::string> START_BUTTON_HELP = {
    {"Launch",
     "Launch opens the selected application. Press Enter or Space to run it. The Start Menu "
     "remains open or closes according to the close-after-launch setting."},
    {"Remove",
     "Remove takes items out of this custom Start Menu. It does not uninstall the real "
     "application from this computer. If temporary selections exist, they will be removed after "
     "confirmation; otherwise the focused item is removed."},
    {"Rename",
     "Rename changes the name shown in Quilmo Start Menu only. It does not rename the real "
     "application or its menu entry. Press Enter or Space to enter a new display name."},
    {"Add File",
     "Add File lets you choose a file, shortcut, or portable program and add it to this Start "
     "Menu. Press Enter or Space to open the file chooser."},
    {"Add to Quilmo Main Menu",
     "Add to Quilmo Main Menu copies the selected item to the shorter Quilmo Main Menu for "
     "quicker daily access. Press Enter or Space to add it."},
    {"Add to Startup Group",
     "Add to Startup Group creates a normal desktop autostart entry for the selected item, so "
     "it can start automatically when you sign in to the desktop. Press Enter or Space to add "
     "it."},
    {"Uninstall Programs",
     "Uninstall Programs opens the Quilmo tool for reviewing installed apps and starting "
     "uninstallers. Press Enter or Space to open it."},
    {"Startup Programs",
     "Startup Programs opens the Quilmo tool for reviewing items that start automatically with "
     "the desktop. Press Enter or Space to open it."},
    {"Move Up",
     "Move Up moves the selected item one position higher in the custom Start Menu order. Press "
     "Enter or Space to move it."},
    {"Move Down",
     "Move Down moves the selected item one position lower in the custom Start Menu order. "
     "Press Enter or Space to move it."},
    {"Restore Removed",
     "Restore Removed brings removed applications back into the Quilmo Start Menu. Press Enter "
     "or Space to restore them after confirmation."},
    {"Close", "Close exits the Quilmo Start Menu. Press Enter or Space to close it."},
};

// The keys named in these three texts are handled in on_char_hook; a change to a binding there
// needs a change here.
const char* const START_FILTER_HELP =
    "Filter is an edit field for narrowing the applications list. Type part of an application "
    "name. Down Arrow moves to the first matching application. Enter launches the current "
    "match. Press Control+F from the main window to return to Filter.";
const char* const START_LIST_HELP =
    "Applications is the main Start Menu list. Use Up Arrow and Down Arrow to move through "
    "applications. Press Enter or Num Pad Enter to launch the selected application. Press "
    "Delete to remove selected applications from this custom menu. Press F2 to rename. Press "
    "comma to select or unselect an item for removal, forward slash to report selected items, "
    "and full-stop to clear the temporary selection.";
const char* const START_WINDOW_HELP =
    "Quilmo Start Menu helps you find and launch applications. Use the Applications "
    "list for quick launching, or press Control+F to filter. Press Control+Shift+C for Quilmo "
    "Command Centre, Control+Shift+I for Where Am I, and Escape to close the Start Menu.";

// The steady clock is not moved by changes to the system time, so the intervals typeahead works
// with cannot jump or run backwards.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Carries a background scan back to the window. An exception arrives as its text in error, and an
// empty error is taken as success.
struct ScanResult {
    std::vector<start_menu::MenuItem> items;
    std::string error;
};

}  // namespace

// A null scheduler selects the shared UI scheduler. The constructor shows the cached items and
// does not scan, so the window can come up with a list at once.
QuilmoStartMenuFrame::QuilmoStartMenuFrame(shell::Speaker* speaker, shell::Scheduler* scheduler)
    : wxFrame(nullptr, wxID_ANY, START_MENU_TITLE, wxDefaultPosition, wxSize(640, 500)),
      speaker_(speaker),
      scheduler_(scheduler ? *scheduler : shell::ui_scheduler()),
      alive_(std::make_shared<bool>(true)) {
    data_folder_ = current_data_folder(start_menu_variant());
    // The legacy file has to be in place before load_json reads data_file(); otherwise the first
    // run would start from the defaults.
    start_menu::migrate_start_menu_data(data_file(), legacy_start_menu_file());
    data_ = start_menu::load_json(data_file(), &set_aside_notice_);

    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY, "Filter"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    filter_ =
        new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    platform::set_accessible_name(filter_, "Filter");
    column->Add(filter_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* list_label = new wxStaticText(panel, wxID_ANY, "&Applications");
    column->Add(list_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    list_ =
        new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    platform::set_accessible_name(list_, "Applications");
    // The filter's label has no such link and no access key; Control+F leads there instead.
    shell::link_label(list_label, list_);  // Alt+A moves to the list
    column->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        buttons_[i] = shell::make_button(panel, wxID_ANY, START_BUTTON_LABELS[i]);
        row->Add(buttons_[i], 0, wxRIGHT | wxBOTTOM, 8);
        const std::string name = START_BUTTON_LABELS[i];
        buttons_[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            // The command comes from the fixed texts, not from the button, because the DESKTOP
            // button's label can read "Remove Desktop Shortcut", a name run_command does not know.
            run_command(i == DESKTOP ? "Create Desktop Shortcut" : START_BUTTON_LABELS[i]);
        });
    }
    column->Add(row, 0, wxEXPAND | wxALL, 10);
    panel->SetSizer(column);
    CreateStatusBar();
    SetStatusText("Ready");
    announce_ = make_status_announcer(this, speaker_);

    // A char hook on the frame sees a key before the focused control does, so the window's keys
    // work from the filter, the list and the buttons alike.
    Bind(wxEVT_CHAR_HOOK, &QuilmoStartMenuFrame::on_char_hook, this);
    // The event is not skipped: on_close destroys the window itself.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_close(); });
    // SetValue also raises wxEVT_TEXT, so clearing the filter from code runs on_filter_changed as
    // typing does.
    filter_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_filter_changed(); });
    filter_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_launch(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_launch(); });
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        update_desktop_label();
        // A row's text does not show whether it is marked, so the mark is spoken when the
        // selection lands on it.
        if (auto* item = current_item(); item && marked_keys_.count(item->key()))
            announce_status("selected");
    });
    list_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        // Entering the list with no selection picks the first row, so that commands on the current
        // item have one to act on.
        if (list_->GetCount() > 0 && list_->GetSelection() == wxNOT_FOUND)
            shell::focus_list_row(list_, 0);
        update_desktop_label();
        // The native control needs the focus event as well; without Skip it would not handle
        // gaining the focus itself.
        event.Skip();
    });

    jaws_ = start_jaws_watch(this, Program::StartMenu, scheduler_, [this] { on_close(); });

    discovered_items_ = start_menu::menu_items_from_cache(data_);
    rebuild_items(false, false);
    // Must follow rebuild_items, which would otherwise replace this text with "0 applications
    // found".
    if (discovered_items_.empty()) SetStatusText("Loading applications");
    list_->SetFocus();
    Centre();
    // Once the window is up, before anything else is said.
    CallAfter([this] { tell_set_aside(); });
}

// Late callbacks hold only a weak_ptr to alive_. It expires when the frame releases its shared
// pointer, and they then leave without touching the frame.
QuilmoStartMenuFrame::~QuilmoStartMenuFrame() {
    *alive_ = false;
    if (scan_) scan_->cancel();
}

// Built anew on each call, so after a move of the data the next load or save uses the folder
// data_folder_ names then.
fs::path QuilmoStartMenuFrame::data_file() const { return data_folder_ / START_MENU_DATA_FILE; }

void QuilmoStartMenuFrame::announce_status(const std::string& text) { announce_(text); }

void QuilmoStartMenuFrame::tell_set_aside() {
    // exchange empties the notice as it hands it over, so the sentence is spoken once and not
    // repeated by with_set_aside.
    if (!set_aside_notice_.empty()) announce_status(std::exchange(set_aside_notice_, {}));
}

// Joins the notice to another message, as in "Data location changed. " followed by the notice, so
// that both go out as one announcement. Without a notice the text comes back unchanged.
std::string QuilmoStartMenuFrame::with_set_aside(const std::string& text) {
    if (set_aside_notice_.empty()) return text;
    return text + ". " + std::exchange(set_aside_notice_, {});
}

// Callers change data_ first and then call this. On false the user has been told already, so they
// just return; the change is still held in data_.
bool QuilmoStartMenuFrame::save_or_report(const std::string& failure) {
    if (shell::report_save(this, start_menu::save_json(data_file(), data_),
                           failure + "\n\n{reason}"))
        return true;
    announce_status("Save failed");
    return false;
}

void QuilmoStartMenuFrame::save_cache() {
    // The file is written whole, so this save carries the current values of all the other keys
    // along with the cache.
    data_["cached_items"] = start_menu::cached_menu_item_data(discovered_items_);
    // The cache is only a head start for the next run: a failure is only logged.
    static_cast<void>(start_menu::save_json(data_file(), data_));
}

// apply_filter has to run first, as the count is taken from visible_items_ and so leaves out
// hidden and filtered items. The text set here then replaces the status apply_filter wrote.
void QuilmoStartMenuFrame::rebuild_items(bool announce, bool keep_selection) {
    all_items_ = start_menu::build_all_items(data_, discovered_items_);
    apply_filter(keep_selection);
    const std::string text = std::to_string(visible_items_.size()) + " applications found";
    if (announce)
        announce_status(text);
    else
        SetStatusText(wxString::FromUTF8(text));
}

void QuilmoStartMenuFrame::refresh_items(bool announce, bool scan, bool keep_selection) {
    // Even with scan false, an empty list of discovered items leads to a scan, which runs here in
    // the caller and holds up the window until it ends.
    if (scan || discovered_items_.empty()) {
        try {
            discovered_items_ = enumerate_start_menu_items();
        } catch (const std::exception&) {
            return;  // the list stays as it was
        }
        save_cache();
    }
    rebuild_items(announce, keep_selection);
}

void QuilmoStartMenuFrame::start_background_refresh() {
    // One scan at a time: the flag is cleared when the result is delivered, and a request made
    // before then is dropped.
    if (background_scan_) return;
    background_scan_ = true;
    if (!scan_) scan_ = std::make_unique<shell::BackgroundTask>(shell::ui_scheduler());
    std::weak_ptr<bool> alive = alive_;
    // The first function captures nothing and so cannot touch the window; it hands everything back
    // in its result. The second one works on the frame's members and controls.
    scan_->run(
        [](const shell::TaskContext&) {
            ScanResult result;
            try {
                result.items = enumerate_start_menu_items();
            } catch (const std::exception& e) {
                result.error = e.what();
            }
            return result;
        },
        [this, alive](ScanResult result) {
            // alive must be tested first: IsBeingDeleted() reads the frame, which may be gone. The
            // second test covers the time between Destroy() and the actual deletion.
            if (alive.expired() || IsBeingDeleted()) return;
            background_scan_ = false;
            if (!result.error.empty()) {
                SetStatusText("Application refresh failed");
                return;
            }
            // With an unchanged result the list is not refilled, so the user's row stays
            // undisturbed. Only the cache and the status text are written.
            if (start_menu::menu_item_signature(result.items) ==
                start_menu::menu_item_signature(discovered_items_)) {
                save_cache();
                SetStatusText(wxString::FromUTF8(std::to_string(visible_items_.size()) +
                                                 " applications found"));
                return;
            }
            discovered_items_ = std::move(result.items);
            save_cache();
            // The selection is kept by key, so the user stays on the same application even when
            // new ones are sorted in above it.
            rebuild_items(false, true);
        });
}

void QuilmoStartMenuFrame::apply_filter(bool keep_selection) {
    std::string remembered;
    // Must be read before visible_items_ is cleared, because current_item() points into it. The
    // key is remembered, not the row, since rows shift when the matches change.
    if (keep_selection)
        if (auto* item = current_item()) remembered = item->key();
    std::vector<std::string> words;
    // The filter is split into words, and a name must contain them all, in whatever order: "word
    // off" matches "Office Word". A blank filter gives no words, so every item that is not hidden
    // passes.
    for (const auto& word : base::split(base::casefold(filter_->GetValue().utf8_string()), ' '))
        if (!base::trim(word).empty()) words.push_back(base::trim(word));
    std::set<std::string> hidden;
    for (const auto& key : data_["hidden"]) hidden.insert(as_text(key));
    visible_items_.clear();
    for (const auto& item : all_items_) {
        if (hidden.count(item.key())) continue;
        const std::string name = base::casefold(item.name);
        bool all = true;
        for (const auto& word : words) all = all && name.find(word) != std::string::npos;
        if (all) visible_items_.push_back(item);
    }
    // Stays empty when the remembered item is no longer among the matches; the list then has no
    // chosen row, and Enter in the filter launches the first match.
    std::optional<size_t> focus;
    for (size_t i = 0; !remembered.empty() && i < visible_items_.size(); ++i)
        if (visible_items_[i].key() == remembered) focus = i;
    // The first row is chosen only when nothing was remembered and the user is in the list. From
    // the filter or a button the list is left without a row.
    if (remembered.empty() && FindFocus() == list_ && !visible_items_.empty()) focus = 0;
    shell::replace_items(list_, format_item_names(), focus);
    if (visible_items_.empty()) {
        set_buttons_enabled(false);
        SetStatusText("No matching applications");
        return;
    }
    if (focus) update_desktop_label();
    set_buttons_enabled(true);
    SetStatusText(
        wxString::FromUTF8(std::to_string(visible_items_.size()) + " matching applications"));
}

// Names that occur more than once among the visible items get an addition. Two items called Help
// with targets /opt/a/help and /opt/b/help become "Help, a" and "Help, b". The lines stay in the
// order of visible_items_, which the row indexes rely on, and a name loses its addition when the
// filter takes its twin away.
std::vector<std::string> QuilmoStartMenuFrame::format_item_names() const {
    std::map<std::string, int> counts;
    for (const auto& item : visible_items_) ++counts[base::casefold(item.name)];
    std::vector<std::string> lines;
    for (const auto& item : visible_items_) {
        if (counts[base::casefold(item.name)] < 2)
            lines.push_back(item.name);
        else if (item.source == start_menu::SOURCE_WINDOWS_APP)
            lines.push_back(item.name + ", packaged app");
        else
            lines.push_back(item.name + ", " +
                            fs::path(item.target).parent_path().filename().string());
    }
    return lines;
}

// While items are marked, only Remove may act, since the other item commands work on a single
// item. Buttons not named here, such as Add File and Close, keep their state because they need no
// item.
void QuilmoStartMenuFrame::set_buttons_enabled(bool has_items) {
    const bool free = marked_keys_.empty();
    buttons_[REMOVE]->Enable(has_items);
    for (int b : {LAUNCH, RENAME, ADD_MAIN, DESKTOP, STARTUP, MOVE_UP, MOVE_DOWN})
        buttons_[b]->Enable(has_items && free);
    update_desktop_label();
}

void QuilmoStartMenuFrame::update_desktop_label() {
    std::string label = "Create Desktop Shortcut";
    // If the test for the shortcut throws, the label stays at "Create Desktop Shortcut"; moving
    // through the list is not interrupted by an error.
    try {
        if (auto* item = current_item(); item && desktop_shortcut_exists(*item))
            label = "Remove Desktop Shortcut";
    } catch (...) {
    }
    // Label and accessible name are changed together so that what is shown and what is read out
    // agree, and are left alone when nothing changed.
    if (buttons_[DESKTOP]->GetLabel().utf8_string() != label) {
        buttons_[DESKTOP]->SetLabel(label);
        platform::set_accessible_name(buttons_[DESKTOP], wxString::FromUTF8(label));
    }
}

std::optional<size_t> QuilmoStartMenuFrame::current_row() const {
    const int row = list_->GetSelection();
    // The control and visible_items_ are refilled one after the other, so for a moment a row may
    // lie beyond the vector. Such a row counts as no selection.
    if (row == wxNOT_FOUND || row >= static_cast<int>(visible_items_.size())) return std::nullopt;
    return static_cast<size_t>(row);
}

// The pointer leads into visible_items_ and is valid only until the next apply_filter. Handlers
// that open a dialog or rebuild the list therefore copy the item first.
const start_menu::MenuItem* QuilmoStartMenuFrame::current_item() const {
    auto row = current_row();
    return row ? &visible_items_[*row] : nullptr;
}

void QuilmoStartMenuFrame::select_key(const std::string& key) {
    for (size_t i = 0; i < visible_items_.size(); ++i)
        if (visible_items_[i].key() == key) {
            shell::focus_list_row(list_, i);
            update_desktop_label();
            return;
        }
    // An item that is not visible, for example because the filter excludes it, leaves the list
    // without a chosen row instead of on a wrong one.
    shell::focus_list_row(list_, std::nullopt);
}

// Searches all_items_, not the visible ones, so marks made before the filter was changed still
// count. A mark whose item has gone from the list yields nothing.
std::vector<start_menu::MenuItem> QuilmoStartMenuFrame::marked_items() const {
    std::vector<MenuItem> items;
    for (const auto& item : all_items_)
        if (marked_keys_.count(item.key())) items.push_back(item);
    return items;
}

// Returns true when the command must stop, having said why. After false there is a current item,
// which is why callers dereference current_item() without a test.
bool QuilmoStartMenuFrame::refuse(const std::string& action) {
    if (!marked_keys_.empty()) {
        announce_status(action + " is unavailable while applications are selected for removal");
        return true;
    }
    if (!current_item()) {
        announce_status("No application selected");
        return true;
    }
    return false;
}

// Reads out the place of the focus: with an empty filter and 42 items it gives "Quilmo Start Menu,
// Filter, blank, 42 matches".
std::string QuilmoStartMenuFrame::describe_where_am_i() const {
    const std::string title = START_MENU_TITLE;
    wxWindow* focus = FindFocus();
    const size_t n = visible_items_.size();
    if (focus == filter_) {
        std::string text = base::trim(filter_->GetValue().utf8_string());
        return title + ", Filter, " + (text.empty() ? "blank" : text) + ", " + std::to_string(n) +
               (n == 1 ? " match" : " matches");
    }
    if (focus == list_) {
        auto row = current_row();
        return list_where_am_i(title, row ? &visible_items_[*row].name : nullptr, row.value_or(0),
                               n);
    }
    for (auto* button : buttons_)
        if (focus == button) return title + ", " + button_name(button) + " button";
    return title + ", main window";
}

std::string QuilmoStartMenuFrame::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (shell::focus_within(focus, filter_)) return START_FILTER_HELP;
    if (shell::focus_within(focus, list_)) return START_LIST_HELP;
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (focus == buttons_[i]) {
            // The label already says Create or Remove according to the current item, so the
            // sentence begins with it.
            if (i == DESKTOP)
                return buttons_[i]->GetLabel().utf8_string() +
                       " changes the current user's desktop shortcut for the selected item. Press "
                       "Enter or Space to create the shortcut, or remove it if it already exists.";
            return START_BUTTON_HELP.at(START_BUTTON_LABELS[i]);
        }
    return START_WINDOW_HELP;
}

// Works through the help key, the list's plain keys, the arrows in the filter and then the key
// table. Returning without Skip uses the key up; what nothing here wants is skipped at the end and
// reaches the focused control.
void QuilmoStartMenuFrame::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown();
    if (shell::is_context_help_key(event, start_menu_variant().context_help)) {
        shell::show_context_help(this, context_help_text(), start_menu_variant().context_help);
        return;
    }
    wxWindow* focus = FindFocus();
    if (focus == list_ && !ctrl && !alt) {
        // The plain keys only: Ctrl+Comma is Options.
        const wxChar ch = event.GetUnicodeKey();
        if (ch == ',') return on_toggle_mark();
        if (ch == '/') return on_report_marked();
        if (ch == '.') return on_clear_marked();
        if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return on_launch();
        if (code == WXK_DELETE) return on_remove();
        if (code == WXK_F2) return on_rename();
        // Moves back to the end of the filter text. The key is used up here, so this press deletes
        // nothing yet.
        if (code == WXK_BACK && !filter_->GetValue().empty()) {
            filter_->SetFocus();
            filter_->SetInsertionPointEnd();
            return;
        }
        // Escape is held back from typeahead so that it reaches the key table and closes the
        // window.
        if (code != WXK_ESCAPE && handle_list_typeahead(event)) return;
    }
    // Down enters the list at its first row and Up at its last. The test for matches keeps size()
    // - 1 from wrapping round on an empty list.
    if (focus == filter_ && !ctrl && !alt && (code == WXK_DOWN || code == WXK_UP) &&
        !visible_items_.empty()) {
        list_->SetFocus();
        shell::focus_list_row(list_, code == WXK_DOWN ? 0 : visible_items_.size() - 1);
        update_desktop_label();
        // Selecting a row from code raises no wxEVT_LISTBOX, so the mark has to be announced here
        // as well.
        if (auto* item = current_item(); item && marked_keys_.count(item->key()))
            announce_status("selected");
        return;
    }
    // The window's key table.
    static const std::vector<KeyBinding> keys = {
        {WXK_ESCAPE, false, false, false, "Close"},
        {WXK_F2, false, false, false, "Rename"},
        {'I', true, false, true, "Where Am I"},
        {'C', true, false, true, "Command Centre"},
        {',', true, false, false, "Options"},
        {'F', true, false, false, "Filter"},
        {'R', true, false, false, "Refresh"},
        {'E', true, false, false, "Restore Removed"},
        {'E', false, true, false, "Restore Removed"},
        {'I', true, false, false, "Add File"},
        {'I', false, true, false, "Add File"},
        {'M', true, false, false, "Add to Quilmo Main Menu"},
        {'M', false, true, false, "Add to Quilmo Main Menu"},
        {'D', true, false, false, "Create Desktop Shortcut"},
        {'G', true, false, false, "Add to Startup Group"},
        {'G', false, true, false, "Add to Startup Group"},
        {'L', true, false, true, "Toggle Close After Launch"},
        {'L', false, true, false, "Launch"},
        {'R', false, true, false, "Remove"},
        {'N', false, true, false, "Rename"},
        {'P', false, true, false, "Uninstall Programs"},
        {'S', false, true, false, "Startup Programs"},
        {'U', false, true, false, "Move Up"},
        {'D', false, true, false, "Move Down"},
        {'C', false, true, false, "Close"},
    };
    // The three flags of a binding are Control, Alt and Shift: Control+Shift+C opens the Command
    // Centre, while Alt+C closes. F2 is in the table as well as among the list's keys, so it also
    // renames from the filter; Delete is not, and removes only from within the list.
    if (const char* command = bound_command(keys, event)) return run_command(command);
    event.Skip();
}

// The names are passed in row order, so a row that typeahead returns is also an index into
// visible_items_. They are folded as the filter's names are.
bool QuilmoStartMenuFrame::handle_list_typeahead(wxKeyEvent& event) {
    std::vector<std::string> names;
    for (const auto& item : visible_items_) names.push_back(base::casefold(item.name));
    const auto step =
        shell::list_typeahead(typeahead_, event, list_, names, seconds_since(started_));
    if (!step.taken) return false;
    // A key can be taken without finding a row. It is then used up, and the selection and status
    // stay as they were.
    if (step.row) {
        update_desktop_label();
        SetStatusText(wxString::FromUTF8(visible_items_[*step.row].name));
    }
    return true;
}

// The one place that ties command names to handlers, used by the buttons, the key table and the
// Command Centre. A name not listed does nothing, so a misspelt one fails silently.
void QuilmoStartMenuFrame::run_command(const std::string& name) {
    if (name == "Launch") return on_launch();
    if (name == "Remove") return on_remove();
    if (name == "Rename") return on_rename();
    if (name == "Add File") return on_add_file();
    if (name == "Add to Quilmo Main Menu") return on_add_to_main_menu();
    if (name == "Create Desktop Shortcut") return on_create_desktop_shortcut();
    if (name == "Add to Startup Group") return on_add_to_startup_group();
    if (name == "Toggle Close After Launch") return on_toggle_close_after_launch();
    if (name == "Uninstall Programs") return on_tool(true);
    if (name == "Startup Programs") return on_tool(false);
    if (name == "Move Up") return on_move(-1);
    if (name == "Move Down") return on_move(+1);
    if (name == "Restore Removed") return on_restore_removed();
    if (name == "Filter") return on_focus_filter();
    if (name == "Refresh") return on_refresh();
    if (name == "Options") return on_options();
    if (name == "Where Am I") return announce_status(describe_where_am_i());
    if (name == "Command Centre") return on_command_centre();
    if (name == "Close") return on_close();
}

void QuilmoStartMenuFrame::on_command_centre() {
    std::weak_ptr<bool> alive = alive_;
    open_command_centre(this, Program::StartMenu,
                        start_menu_commands([this, alive](const std::string& name) {
                            // The Command Centre may call back after this window has closed; the
                            // expired pointer then stops the command.
                            if (!alive.expired()) run_command(name);
                        }),
                        speaker_);
}

void QuilmoStartMenuFrame::on_filter_changed() {
    // A new filter changes the rows, so letters collected for the old list must not go on steering
    // the search.
    typeahead_.reset_typeahead();
    apply_filter(true);
    // Clearing the filter restores the list silently. With text in it, the first match and the
    // count are spoken, as in "Notepad, 3 Matches".
    if (base::trim(filter_->GetValue().utf8_string()).empty()) return;
    if (visible_items_.empty()) return announce_status("No matches");
    const size_t n = visible_items_.size();
    announce_status(visible_items_.front().name + ", " + std::to_string(n) +
                    (n == 1 ? " Match" : " Matches"));
}

void QuilmoStartMenuFrame::on_launch() {
    if (!marked_keys_.empty())
        return announce_status("Launch is unavailable while applications are selected for removal");
    const MenuItem* item = current_item();
    // Enter in the filter usually comes without a chosen row, so the first match stands in.
    if (!item && !visible_items_.empty()) item = &visible_items_.front();
    if (!item) return announce_status("No application selected");
    // A copy, because item points into visible_items_, which a finished scan may replace while an
    // error box is open.
    const MenuItem chosen = *item;
    const LaunchResult result = launch_path(chosen.target);
    if (!result.ok) {
        shell::show_error_box(this, chosen.name + " could not be launched.\n\n" + result.message,
                              START_MENU_TITLE);
        return announce_status("Launch failed");
    }
    announce_status("Launching " + chosen.name);
    // Only a successful launch gets this far, so a failure leaves the window open whatever the
    // setting.
    if (truth(data_["close_after_launch"])) return on_close();
    select_key(chosen.key());
    filter_->SetFocus();
}

void QuilmoStartMenuFrame::on_toggle_close_after_launch() {
    const bool now = !truth(data_["close_after_launch"]);
    data_["close_after_launch"] = now;
    // When the save fails, the error stands alone and the new setting is not announced.
    if (!save_or_report("The launch preference could not be saved.")) return;
    announce_status(now ? "Start Menu will close after launching"
                        : "Start Menu will stay open after launching");
}

void QuilmoStartMenuFrame::on_focus_filter() {
    filter_->SetFocus();
    filter_->SetInsertionPointEnd();
    announce_status("Filter");
}

void QuilmoStartMenuFrame::on_refresh() {
    try {
        // Unlike start_background_refresh, this scans in the handler itself, so the window waits.
        // A failed scan leaves the items as they were.
        discovered_items_ = enumerate_start_menu_items();
    } catch (const std::exception&) {
        filter_->SetFocus();
        return;
    }
    save_cache();
    rebuild_items(true, false);
    filter_->SetFocus();
}

// Moves an item past its visible neighbour but rewrites the order of all items. With a, h, b and h
// filtered out, moving b up gives b, a, h, and moving a down gives h, b, a: one key press passes
// the hidden h as well.
void QuilmoStartMenuFrame::on_move(int direction) {
    if (refuse("Move")) return;
    const MenuItem item = *current_item();
    auto row = current_row();
    if (!row) return announce_status("Move failed");
    const long target = static_cast<long>(*row) + direction;
    // The edges are those of the visible list, so with a filter on, the first match counts as
    // already first.
    if (target < 0) return announce_status(item.name + " is already first");
    if (target >= static_cast<long>(visible_items_.size()))
        return announce_status(item.name + " is already last");
    const MenuItem neighbour = visible_items_[target];
    std::vector<std::string> keys;
    for (const auto& i : all_items_) keys.push_back(i.key());
    auto mine = std::find(keys.begin(), keys.end(), item.key());
    if (mine == keys.end() || std::find(keys.begin(), keys.end(), neighbour.key()) == keys.end())
        return announce_status("Move failed");
    keys.erase(mine);
    // erase invalidates iterators and shifts what follows, so the neighbour is looked up again
    // before the insertion.
    auto at = std::find(keys.begin(), keys.end(), neighbour.key());
    keys.insert(direction < 0 ? at : at + 1, item.key());
    Json order = Json::array();
    for (const auto& key : keys) order.push_back(key);
    // The keys of all items are stored, so each of them now has a fixed place. An item found by a
    // later scan has none and is sorted after them by name.
    data_["order"] = order;
    all_items_ = start_menu::order_items(all_items_, order);
    if (!save_or_report("The new order could not be saved.")) return;
    apply_filter(false);
    // The row has changed, so the item is found again by its key, ready for another move.
    select_key(item.key());
    list_->SetFocus();
    announce_status("Moved " + item.name + (direction < 0 ? " above " : " below ") +
                    neighbour.name);
}

void QuilmoStartMenuFrame::on_toggle_mark() {
    const MenuItem* item = current_item();
    if (!item) return announce_status("No application selected");
    const bool marking = !marked_keys_.count(item->key());
    if (marking)
        marked_keys_.insert(item->key());
    else
        marked_keys_.erase(item->key());
    // Follows each change of the marks: the first mark switches the single-item commands off, and
    // taking away the last switches them on again. There is a current item here, hence true.
    set_buttons_enabled(true);
    const size_t count = marked_keys_.size();
    announce_status(item->name + (marking ? " selected, " : " unselected, ") +
                    std::to_string(count) + (count == 1 ? " item selected" : " items selected"));
}

void QuilmoStartMenuFrame::on_report_marked() {
    // Takes in marked items that the filter currently hides, so the spoken number can exceed what
    // the list shows.
    const auto items = marked_items();
    if (items.empty()) return announce_status("No applications selected");
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    announce_status(std::to_string(items.size()) +
                    (items.size() == 1 ? " application selected: " : " applications selected: ") +
                    base::join(names, ", "));
}

void QuilmoStartMenuFrame::on_clear_marked() {
    if (marked_keys_.empty()) return announce_status("No applications selected");
    // Kept before the marks are cleared, since both the question and the final message need it.
    const size_t count = marked_keys_.size();
    const std::string question = "Clear the temporary selection of " + std::to_string(count) +
                                 (count == 1 ? " application?" : " applications?") +
                                 "\n\nNo applications will be removed from the Quilmo Start Menu.";
    if (!shell::confirm_destructive_action(question, START_MENU_TITLE, this,
                                           start_menu_variant().confirmation)) {
        list_->SetFocus();
        return announce_status("Clear selection cancelled");
    }
    marked_keys_.clear();
    // Runs after the clearing because set_buttons_enabled reads marked_keys_ to decide whether the
    // single-item commands come back.
    set_buttons_enabled(current_item() != nullptr);
    list_->SetFocus();
    announce_status(std::to_string(count) +
                    (count == 1 ? " selection cleared" : " selections cleared"));
}

void QuilmoStartMenuFrame::on_remove() {
    if (!marked_keys_.empty()) {
        const auto items = marked_items();
        // Marks can outlive their items when a later scan no longer finds them. Such leftovers are
        // cleared, or they would keep the other commands blocked.
        if (items.empty()) {
            marked_keys_.clear();
            set_buttons_enabled(current_item() != nullptr);
            return announce_status("No applications selected");
        }
        return remove_items(items);
    }
    const MenuItem* item = current_item();
    if (!item) return announce_status("No application selected");
    remove_items({*item});
}

void QuilmoStartMenuFrame::remove_items(const std::vector<MenuItem>& items) {
    std::string question;
    if (items.size() == 1) {
        question = "Remove " + items.front().name + " from the Quilmo Start Menu?";
    } else {
        std::vector<std::string> first;
        // At most three names are read out: five items give "A, B, C, and 2 more".
        for (size_t i = 0; i < items.size() && i < 3; ++i) first.push_back(items[i].name);
        question = "Remove " + std::to_string(items.size()) +
                   " applications from the Quilmo Start Menu?\n\n" + base::join(first, ", ");
        if (items.size() > 3) question += ", and " + std::to_string(items.size() - 3) + " more";
    }
    if (!shell::confirm_destructive_action(question, START_MENU_TITLE, this,
                                           start_menu_variant().confirmation))
        return announce_status("Remove cancelled");
    std::set<std::string> keys, custom_keys;
    for (const auto& item : items) {
        keys.insert(item.key());
        // The user's own items are deleted from "custom", whereas scanned ones go into "hidden",
        // because the next scan would find them again.
        if (item.source == start_menu::SOURCE_CUSTOM) custom_keys.insert(item.key());
    }
    std::set<std::string> hidden;
    for (const auto& key : data_["hidden"]) hidden.insert(as_text(key));
    for (const auto& item : items)
        if (item.source != start_menu::SOURCE_CUSTOM) hidden.insert(item.key());
    // Passing through a set leaves each key once and in sorted order, even if the item was hidden
    // before.
    data_["hidden"] = Json(std::vector<std::string>(hidden.begin(), hidden.end()));
    Json custom = Json::array();
    for (const auto& entry : data_["custom"])
        if (!custom_keys.count(start_menu::item_key(as_text(entry.value("target", Json(""))))))
            custom.push_back(entry);
    data_["custom"] = custom;
    // The display name goes too, so an item that returns later shows the name the scan gives it.
    for (const auto& key : keys) data_["renamed"].erase(key);
    if (!save_or_report("The change could not be saved.")) return;
    // Done only after a successful save, so after a failure the same selection is still marked for
    // another try.
    for (const auto& key : keys) marked_keys_.erase(key);
    const long before = static_cast<long>(visible_items_.size());
    long next = current_row() ? static_cast<long>(*current_row()) : 0;
    // Keeps the focus near the removed rows. With 10 rows, row 8 and 3 items removed, next becomes
    // 7; 7 rows then remain, so the limit below makes it 6, the last one. Removing one item from
    // row 4 of 10 stays at 4, on the item that followed it.
    next = std::max(0L, std::min(next, before - static_cast<long>(items.size())));
    std::erase_if(all_items_, [&](const MenuItem& i) { return keys.count(i.key()) > 0; });
    apply_filter(false);
    if (!visible_items_.empty())
        shell::focus_list_row(list_, static_cast<size_t>(std::min<long>(
                                         next, static_cast<long>(visible_items_.size()) - 1)));
    else
        set_buttons_enabled(false);
    list_->SetFocus();
    announce_status(items.size() == 1 ? items.front().name + " removed"
                                      : std::to_string(items.size()) + " applications removed");
}

void QuilmoStartMenuFrame::on_restore_removed() {
    if (data_["hidden"].empty()) return announce_status("No removed applications to restore");
    if (!shell::ask_yes_no(this, "Restore all removed applications to the Quilmo Start Menu?",
                           START_MENU_TITLE, true))
        return announce_status("Restore cancelled");
    // Custom items removed earlier are not covered, since remove_items deleted their entries and
    // did not hide them.
    data_["hidden"] = Json::array();
    if (!save_or_report("The change could not be saved.")) return;
    apply_filter(false);
    list_->SetFocus();
    announce_status("Removed applications restored");
}

void QuilmoStartMenuFrame::on_rename() {
    if (refuse("Rename")) return;
    // The copy also keeps the old name, which the last message needs after the list has been
    // rebuilt.
    const MenuItem item = *current_item();
    auto answer =
        shell::ask_text(this, "Type the new name for this item.", START_MENU_TITLE, item.name);
    if (!answer) return announce_status("Rename cancelled");
    const std::string name = base::trim(*answer);
    if (name.empty()) {
        shell::show_error_box(this, "The item needs a name.", START_MENU_TITLE);
        return announce_status("Name required");
    }
    // A custom item carries its name in its own entry, so that is changed, and an entry in
    // "renamed" is dropped because apply_renamed_items would put it over the new name. A scanned
    // item has only "renamed", where its new name survives the next scan.
    if (item.source == start_menu::SOURCE_CUSTOM) {
        for (auto& entry : data_["custom"])
            if (start_menu::item_key(as_text(entry.value("target", Json("")))) == item.key()) {
                entry["name"] = name;
                break;
            }
        data_["renamed"].erase(item.key());
    } else {
        data_["renamed"][item.key()] = name;
    }
    if (!save_or_report("The new name could not be saved.")) return;
    // Rebuilds from data_ without asking for a scan; the new name may also move an item that has
    // no saved place.
    refresh_items(false, false, false);
    select_key(item.key());
    list_->SetFocus();
    announce_status("Renamed " + item.name + " to " + name);
}

void QuilmoStartMenuFrame::on_add_file() {
    auto path = choose_file_to_add(this);
    if (!path) return announce_status("Add file cancelled");
    // The file name without its extension is offered as the name: /opt/tools/editor.sh suggests
    // "editor".
    auto answer = shell::ask_text(this, "Type the name to show in the Quilmo Start Menu.",
                                  START_MENU_TITLE, fs::path(*path).stem().string());
    if (!answer) return announce_status("Add file cancelled");
    const std::string name = base::trim(*answer);
    if (name.empty()) {
        shell::show_error_box(this, "The item needs a name.", START_MENU_TITLE);
        return announce_status("Name required");
    }
    const std::string key = start_menu::item_key(*path);
    std::vector<std::pair<std::string, Json>> custom;
    // An entry for the same target is left out, so adding a file again replaces its old entry and
    // name instead of listing it twice.
    for (const auto& entry : data_["custom"])
        if (start_menu::item_key(as_text(entry.value("target", Json("")))) != key)
            custom.emplace_back(base::casefold(as_text(entry.value("name", Json("")))), entry);
    custom.emplace_back(base::casefold(name), Json{{"name", name}, {"target", *path}});
    std::stable_sort(custom.begin(), custom.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    data_["custom"] = Json::array();
    for (auto& [_, entry] : custom) data_["custom"].push_back(entry);
    Json hidden = Json::array();
    // Hidden keys apply to custom items too. A target removed earlier has to leave that list, or
    // the item just added would stay out of sight.
    for (const auto& k : data_["hidden"])
        if (as_text(k) != key) hidden.push_back(k);
    data_["hidden"] = hidden;
    if (!save_or_report("The item could not be saved.")) return;
    // With the old filter still in place the new item might not match, and select_key could not
    // find it.
    filter_->SetValue("");
    refresh_items(false, false, false);
    select_key(key);
    list_->SetFocus();
    announce_status(name + " added");
}

void QuilmoStartMenuFrame::on_add_to_main_menu() {
    if (refuse("Add to Quilmo Main Menu")) return;
    const MenuItem item = *current_item();
    try {
        // The file is located afresh on each use, so a Main Menu whose data has moved is still
        // found. The name passed on is the one shown here, including a rename.
        const auto result = main_menu::append_main_menu_entry(get_main_menu_file(),
                                                              {item.name, item.target, "", ""});
        select_key(item.key());
        list_->SetFocus();
        announce_status(result == main_menu::AppendResult::AlreadyPresent
                            ? item.name + " is already on the Quilmo Main Menu"
                            : item.name + " added to Quilmo Main Menu");
    } catch (const std::exception& e) {
        shell::show_error_box(this,
                              error_text("The item could not be added to the Quilmo Main Menu.", e),
                              START_MENU_TITLE);
        announce_status("Save failed");
    }
}

void QuilmoStartMenuFrame::on_create_desktop_shortcut() {
    if (refuse("Create Desktop Shortcut")) return;
    const MenuItem item = *current_item();
    std::string message;
    try {
        // Tests the desktop itself and not the button's label, since the shortcut may have been
        // made or deleted elsewhere after the label was set.
        if (desktop_shortcut_exists(item)) {
            remove_desktop_shortcut(item);
            message = "Desktop shortcut removed for " + item.name;
        } else {
            create_desktop_shortcut(item);
            message = "Desktop shortcut created for " + item.name;
        }
    } catch (const std::exception& e) {
        shell::show_error_box(this, error_text("The desktop shortcut could not be changed.", e),
                              START_MENU_TITLE);
        return announce_status("Desktop shortcut failed");
    }
    select_key(item.key());
    // The command has just reversed the state, so the label must change to offer the opposite
    // action.
    update_desktop_label();
    list_->SetFocus();
    announce_status(message);
}

void QuilmoStartMenuFrame::on_add_to_startup_group() {
    if (refuse("Add to Startup Group")) return;
    const MenuItem item = *current_item();
    bool existed = false;
    try {
        // Must be asked before the shortcut is created; afterwards the answer could no longer tell
        // an update from an addition.
        existed = startup_shortcut_exists(item);
        create_startup_shortcut(item);
    } catch (const std::exception& e) {
        shell::show_error_box(this, error_text("The startup shortcut could not be created.", e),
                              START_MENU_TITLE);
        return announce_status("Startup shortcut failed");
    }
    select_key(item.key());
    list_->SetFocus();
    announce_status(existed ? "Startup shortcut updated for " + item.name
                            : item.name + " added to Startup");
}

// Needs no current item and ignores marks, as it starts another tool: the app remover for true,
// the startup manager for false.
void QuilmoStartMenuFrame::on_tool(bool uninstall) {
    const LaunchResult result = uninstall ? launch_app_remover() : launch_startup_manager();
    const std::string what = uninstall ? "Uninstall Programs" : "Startup Programs";
    if (result.ok) return announce_status("Opening " + what);
    shell::show_error_box(this, result.message, START_MENU_TITLE);
    announce_status(what + " could not be opened");
}

void QuilmoStartMenuFrame::on_options() {
    OptionsDialog dialog(this, Program::StartMenu, data_folder_.string());
    if (dialog.ShowModal() != wxID_OK) return announce_status("Options cancelled");
    // A move starts only once the list is saved where it was.
    auto save_current = [this] {
        // A failed save becomes an exception carrying its reason, which is how the functions given
        // save_current learn that the list was not written.
        if (const shell::SaveResult saved = start_menu::save_json(data_file(), data_); !saved)
            throw std::runtime_error(saved.reason());
    };
    // The request to restore the default is tested first, and whatever was typed as a location is
    // then not looked at.
    if (dialog.restore_requested()) {
        if (!apply_restore_default_location(this, Program::StartMenu, data_folder_, save_current,
                                            announce_))
            return;
    } else {
        const auto resolved =
            resolve_typed_location(this, Program::StartMenu, dialog.get_location(), announce_);
        if (!resolved) return;
        const fs::path folder = *resolved;
        // Naming the folder already in use ends here, with no save, copy or reload.
        if (shell::same_path(folder, data_folder_))
            return announce_status("Data location unchanged");
        if (!apply_data_location_change(this, Program::StartMenu, data_folder_, folder,
                                        dialog.get_location(), save_current, announce_))
            return;
    }
    // Reads through data_file(), so data_folder_ must name the new folder by this point.
    reload_from_data_location();
    // The reload may have set a damaged file aside in the new folder; its notice is joined to this
    // message.
    announce_status(with_set_aside("Data location changed"));
}

void QuilmoStartMenuFrame::reload_from_data_location() {
    data_ = start_menu::load_json(data_file(), &set_aside_notice_);
    discovered_items_ = start_menu::menu_items_from_cache(data_);
    // Marks refer to the old list. They are cleared before the refresh so that the buttons are
    // enabled for the new one.
    marked_keys_.clear();
    refresh_items(false, false, false);
    // The cache just loaded may be out of date, so a scan follows. If one is already running, its
    // result is used and saved to the new folder.
    start_background_refresh();
    filter_->SetFocus();
}

// Reached from the window's close event, the Close command, a launch with close-after-launch set
// and the JAWS watch. The watch is stopped first so that it cannot ask for a close again.
// wxWidgets deletes a destroyed frame later, not within this call, which is why the scan's
// callback also tests IsBeingDeleted().
void QuilmoStartMenuFrame::on_close() {
    if (jaws_) jaws_->stop();
    if (scan_) scan_->cancel();
    Destroy();
}

}  // namespace quilmo::launch_menus
