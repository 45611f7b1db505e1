/*
 * Shows a list of launchable entries in one window and turns buttons, shortcut keys and Command
 * Centre choices into changes to a JSON file. Buttons and window shortcuts meet in run_command,
 * which picks a handler by command name. Most edits change items_ in memory, then save_and_refresh
 * merges them into the file and load reads it back, so row numbers in the list box and in items_
 * must stay the same. Restoring defaults writes a fresh object instead. Handlers end by announcing
 * an outcome, and callbacks that may outlive the window check alive_ first.
 */
#include "launch_menus/main_menu_frame.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/keyboard.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_links.h>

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
#include "launch_menus/menu_shell.h"
#include "shell/confirmation.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/data_location.h"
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

// The order follows the Button enum and MAIN_BUTTON_HELP, because one index serves all three. The
// texts are also the command names compared in run_command, so a label changed only here would
// leave its button doing nothing.
const char* const MAIN_BUTTON_LABELS[] = {"Launch",
                                          "Remove",
                                          "Rename",
                                          "Add File",
                                          "Add URL",
                                          "Reinstate All Main Menu shortcuts provided by Quilmo",
                                          "Restore all settings to defaults",
                                          "Move Up",
                                          "Move Down",
                                          "Close"};

// Indexed by the same number as the labels: entry 7 is Move Up, as MOVE_UP is 7 in the enum. A new
// button needs its text at the matching place.
const char* const MAIN_BUTTON_HELP[] = {
    "Launch opens the selected Main Menu item. Press Enter or Space to run it.",
    "Remove deletes the selected entry from Quilmo Main Menu. It does not uninstall the "
    "application or delete the original file. Press Enter or Space to remove it after "
    "confirmation.",
    "Rename changes the display name shown in Quilmo Main Menu. It does not rename the real "
    "application, file, or web address. Press Enter or Space to enter a new name.",
    "Add File lets you choose a file, shortcut, or portable program and add it to Quilmo Main "
    "Menu. Press Enter or Space to open the file chooser.",
    "Add URL adds a web address to Quilmo Main Menu. Press Enter or Space to enter the name and "
    "URL.",
    "Reinstate All Main Menu shortcuts provided by Quilmo adds any missing Quilmo-provided "
    "shortcuts without removing your own entries. Press Enter or Space to continue after "
    "confirmation.",
    "Restore all settings to defaults erases the current Main Menu customisations and returns "
    "the list to the installed defaults. Press Enter or Space to continue after confirmation.",
    "Move Up moves the selected item one position higher in Main Menu. Press Enter or Space to "
    "move it.",
    "Move Down moves the selected item one position lower in Main Menu. Press Enter or Space to "
    "move it.",
    "Close exits Quilmo Main Menu. Press Enter or Space to close it.",
};

// Given when the focus is in the list. The keys it names are handled in on_char_hook, so a changed
// shortcut has to be changed in both places.
const char* const MAIN_LIST_HELP =
    "Applications is the Quilmo Main Menu list. Use Up Arrow and Down Arrow to move through your "
    "chosen shortcuts. Press Enter or Num Pad Enter to launch the selected item. Press Delete to "
    "remove it from Main Menu. Press F2 to rename it. Press Control+Shift+S to sort the list "
    "alphabetically.";
const char* const MAIN_WINDOW_HELP =
    "Quilmo Main Menu is a shorter menu for the applications and tools you use most often. Use "
    "the Applications list to launch items quickly. Press Control+I to add a file, Control+U to "
    "add a URL, Control+Comma for Options, Control+Shift+C for Quilmo Command Centre, and Escape "
    "to close the menu.";

// The keys that may still be down from starting the program, as the key events
// and the keyboard area name them.
std::vector<std::pair<int, std::string>> startable_keys() {
    // Each pair holds the wxWidgets key code, which goes into held_at_start_ and is compared with
    // key events, and the name that key_is_down takes.
    std::vector<std::pair<int, std::string>> keys = {
        {WXK_UP, "Up"},     {WXK_DOWN, "Down"},     {WXK_LEFT, "Left"},    {WXK_RIGHT, "Right"},
        {WXK_HOME, "Home"}, {WXK_END, "End"},       {WXK_PAGEUP, "Prior"}, {WXK_PAGEDOWN, "Next"},
        {WXK_TAB, "Tab"},   {WXK_ESCAPE, "Escape"}, {WXK_SPACE, "space"},
    };
    // Key events report letters by their upper-case code, while the keyboard area is asked for the
    // lower-case name: 'c' gives the pair 67 ('C') and "c".
    for (char c = 'a'; c <= 'z'; ++c) keys.emplace_back(c - 'a' + 'A', std::string(1, c));
    for (char c = '0'; c <= '9'; ++c) keys.emplace_back(c, std::string(1, c));
    return keys;
}

// Serves as the lookup both for load_and_seed and for build_default_items, so seeded and
// reinstated shortcuts find their targets in the same way.
std::string find_target(const std::vector<std::string>& names) {
    return find_start_menu_target(names);
}

}  // namespace

// Collects a name and an address for on_add_url, which checks both after ShowModal returns.
AddURLDialog::AddURLDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Add URL") {
    shell::FormSpacing spacing;
    spacing.margin = spacing.edge = 10;
    shell::Form form(this, spacing);
    name_ = form.text("&Name");
    // Without wxTE_PROCESS_ENTER the text control would not send the wxEVT_TEXT_ENTER that is
    // bound below to finish the dialog with OK.
    url_ = form.text("&URL", "", wxTE_PROCESS_ENTER);
    form.help(name_,
              "Name is the label that will appear in Quilmo Main Menu. Type a short clear name, "
              "then press Tab to move to URL.");
    form.help(url_,
              "URL is the web address to add to Quilmo Main Menu. Type or paste the address, then "
              "press Tab to OK and press Enter or Space. Press Escape to cancel.");
    form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    form.finish(
        [] {
            return std::string(
                "Add URL creates a Main Menu entry for a web address. Enter a name "
                "and URL, then press Tab to OK and press Enter or Space.");
        },
        main_menu_variant().context_help);
    url_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    Fit();
    // Fit has just worked out the height the controls need; this keeps that height and sets only
    // the width. Centring comes afterwards because it depends on the final size.
    SetSize(480, GetSize().GetHeight());
    CentreOnParent();
    name_->SetFocus();
}

// Trimmed, so a name of nothing but spaces comes back empty and on_add_url refuses it.
std::string AddURLDialog::get_name() const { return base::trim(name_->GetValue().utf8_string()); }
std::string AddURLDialog::get_url() const { return base::trim(url_->GetValue().utf8_string()); }

QuilmoMainMenuFrame::QuilmoMainMenuFrame(shell::Speaker* speaker, shell::Scheduler* scheduler)
    : wxFrame(nullptr, wxID_ANY, MAIN_MENU_TITLE, wxDefaultPosition, wxSize(560, 420)),
      speaker_(speaker),
      scheduler_(scheduler ? *scheduler : shell::ui_scheduler()),
      alive_(std::make_shared<bool>(true)) {
    // Must be set before refresh_items below, because data_file builds the path it loads from this
    // folder.
    data_folder_ = current_data_folder(main_menu_variant());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* list_label = new wxStaticText(panel, wxID_ANY, "&Applications");
    column->Add(list_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    list_ =
        new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    platform::set_accessible_name(list_, "Applications");
    shell::link_label(list_label, list_);  // Alt+A moves to the list
    column->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    // Each handler captures its own copy of i, so the button at index 3 still runs "Add File"
    // after the loop has ended.
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        buttons_[i] = shell::make_button(panel, wxID_ANY, MAIN_BUTTON_LABELS[i]);
        row->Add(buttons_[i], 0, wxRIGHT | wxBOTTOM, 8);
        buttons_[i]->Bind(wxEVT_BUTTON,
                          [this, i](wxCommandEvent&) { run_command(MAIN_BUTTON_LABELS[i]); });
    }
    column->Add(row, 0, wxEXPAND | wxALL, 10);
    panel->SetSizer(column);
    // The status bar has to exist before refresh_items(false), which writes the item count to it
    // through SetStatusText.
    CreateStatusBar();
    SetStatusText("Ready");
    announce_ = make_status_announcer(this, speaker_);

    // The char hook reaches the frame before the focused control handles the key, which lets
    // on_char_hook take keys ahead of the list box and the buttons.
    Bind(wxEVT_CHAR_HOOK, &QuilmoMainMenuFrame::on_char_hook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_close(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_launch(); });
    jaws_ = start_jaws_watch(this, Program::MainMenu, scheduler_, [this] { on_close(); });

    refresh_items(false);
    list_->SetFocus();
    Centre();
    // Notes which of the listed keys are down at this moment. handle_typeahead swallows their
    // events while they are in the set, so a key held while the program starts does not move the
    // selection.
    for (const auto& [code, name] : startable_keys())
        if (platform::key_is_down(name)) held_at_start_.insert(code);
    if (!held_at_start_.empty()) {
        std::weak_ptr<bool> alive = alive_;
        // Clears the whole set after 800 ms, whether or not the keys have been released. The weak
        // pointer is tested because the window may be closed within that time, and the timer would
        // then touch a destroyed frame.
        scheduler_.call_later(shell::Milliseconds(TYPEAHEAD_GUARD_MS), [this, alive] {
            if (alive.lock()) held_at_start_.clear();
        });
    }
    // Once the window is up, before anything else is said.
    CallAfter([this] { tell_set_aside(); });
}

// The timer and the Command Centre callback hold only weak pointers, which expire when alive_ is
// destroyed along with the other members, just after this body.
QuilmoMainMenuFrame::~QuilmoMainMenuFrame() { *alive_ = false; }

// Worked out from data_folder_ on each call and not stored, so loads and saves follow that folder
// when it changes.
fs::path QuilmoMainMenuFrame::data_file() const { return data_folder_ / MAIN_MENU_DATA_FILE; }

void QuilmoMainMenuFrame::announce_status(const std::string& text) { announce_(text); }

void QuilmoMainMenuFrame::tell_set_aside() {
    // The exchange takes the notice and empties it in one step, which is what limits it to being
    // said once.
    if (!set_aside_notice_.empty()) announce_status(std::exchange(set_aside_notice_, {}));
}

// Lets one announcement carry both messages: "Data location changed" becomes "Data location
// changed. " followed by the notice. Taking the notice here also means tell_set_aside will not
// repeat it.
std::string QuilmoMainMenuFrame::with_set_aside(const std::string& text) {
    if (set_aside_notice_.empty()) return text;
    return text + ". " + std::exchange(set_aside_notice_, {});
}

// Replaces data_, loaded_keys_ and items_ together from one read of the file. Edits in items_ that
// have not been saved are lost, so handlers save before they reload.
void QuilmoMainMenuFrame::load() {
    std::string notice;
    data_ = main_menu::load_and_seed(data_file(), find_target, &notice);
    // Overwritten only by a new notice, so one that is still waiting to be said survives a later
    // load that has nothing to report.
    if (!notice.empty()) set_aside_notice_ = notice;
    // Records the keys as they were read, and later edits to items_ leave it alone. After a
    // removal the key is still here but no longer in items_, and save_merged receives both sides.
    loaded_keys_ = main_menu::keys_of(data_);
    items_ = main_menu::items_of(data_);
}

void QuilmoMainMenuFrame::refresh_items(bool announce, const std::string& focus_key,
                                        size_t focus_row) {
    load();
    std::vector<std::string> names;
    std::optional<size_t> focus;
    for (const auto& item : items_) {
        // names.size() is the row this item is about to take, as its name is pushed on the next
        // line. The test on focus keeps the first match when two items share a key.
        if (!focus_key.empty() && !focus && item.key() == focus_key) focus = names.size();
        names.push_back(item.name);
    }
    const bool any = !items_.empty();
    // The limit matters after the last row is removed: with five items and row 4 gone, four remain
    // and min(4, 3) selects row 3. The test on any keeps size() - 1 from wrapping round on an
    // empty list.
    if (any && !focus) focus = std::min(focus_row, items_.size() - 1);
    shell::replace_items(list_, names, focus);
    // These five act on a selected row, so they are off while the list is empty. Adding,
    // reinstating, restoring and closing stay available.
    for (int b : {LAUNCH, REMOVE, RENAME, MOVE_UP, MOVE_DOWN}) buttons_[b]->Enable(any);
    std::string message = "Quilmo Main Menu is empty";
    if (any) message = std::to_string(items_.size()) + " applications";
    // With announce false the count only goes to the status bar and leaves announce_ unused, since
    // the handlers that pass false announce their own outcome afterwards.
    if (announce)
        announce_status(message);
    else
        SetStatusText(wxString::FromUTF8(message));
}

Json QuilmoMainMenuFrame::list_object() const {
    // Starts from a copy of the loaded object so that its other fields, such as seeded_defaults,
    // are written back unchanged; only "items" is rebuilt from items_.
    Json data = data_;
    data["items"] = Json::array();
    for (const auto& item : items_) data["items"].push_back(main_menu::item_json(item));
    return data;
}

// The common end of the edits that go through items_. A false result means the user has already
// been told, so callers return without a further message.
bool QuilmoMainMenuFrame::save_and_refresh(const std::string& failure, const std::string& focus_key,
                                           size_t focus_row) {
    const shell::SaveResult saved = shell::run_save(
        data_file(), [&] { main_menu::save_merged(data_file(), list_object(), loaded_keys_); });
    if (!shell::report_save(this, saved, failure + "\n\n{reason}")) {
        announce_status("Save failed");
        return false;
    }
    // The arguments are passed on because the reload rebuilds every row, and merged entries may
    // have shifted the row numbers; a key finds the item wherever it now stands.
    refresh_items(false, focus_key, focus_row);
    return true;
}

// Gives no value when nothing is selected or the row lies beyond items_, so a caller that has
// tested the result can index items_ with it.
std::optional<size_t> QuilmoMainMenuFrame::selected_index() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(items_.size())) return std::nullopt;
    return static_cast<size_t>(row);
}

// Limits the index to the last row: 9 in a list of four selects row 3. The empty case returns
// first because size() - 1 would wrap to a huge number.
void QuilmoMainMenuFrame::select_index(size_t index) {
    if (items_.empty()) return;
    shell::focus_list_row(list_, std::min(index, items_.size() - 1));
}

// Selects the first item with this key and leaves the selection as it is when none matches.
void QuilmoMainMenuFrame::select_key(const std::string& key) {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].key() == key) return select_index(i);
}

std::string QuilmoMainMenuFrame::describe_where_am_i() const {
    const std::string title = MAIN_MENU_TITLE;
    wxWindow* focus = FindFocus();
    if (focus == list_) {
        auto row = selected_index();
        // Without a selection the name is passed as nullptr, and the 0 given as the row is then
        // only a filler.
        return list_where_am_i(title, row ? &items_[*row].name : nullptr, row.value_or(0),
                               items_.size());
    }
    for (auto* button : buttons_)
        if (focus == button) return title + ", " + button_name(button) + " button";
    return title + ", main window";
}

// The list is matched by focus_within and the buttons by identity; focus anywhere else gets the
// help for the whole window.
std::string QuilmoMainMenuFrame::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (shell::focus_within(focus, list_)) return MAIN_LIST_HELP;
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (focus == buttons_[i]) return MAIN_BUTTON_HELP[i];
    return MAIN_WINDOW_HELP;
}

// The order decides who gets a key: context help first, then plain keys in the list, then the
// window's shortcuts, and last the focused control.
void QuilmoMainMenuFrame::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown();
    if (shell::is_context_help_key(event, main_menu_variant().context_help)) {
        shell::show_context_help(this, context_help_text(), main_menu_variant().context_help);
        return;
    }
    // These keys act only while the list has the focus. With the focus on Remove, Enter must press
    // that button, so it passes through to event.Skip below.
    if (FindFocus() == list_ && !ctrl && !alt) {
        if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return on_launch();
        if (code == WXK_DELETE) return on_remove();
        if (code == WXK_F2) return on_rename();
        // A key that type-ahead does not take goes on to the shortcuts, which is how Escape can
        // still close the window from the list. An Escape held since start counts as taken and
        // stops here.
        if (handle_typeahead(event)) return;
    }
    static const std::vector<KeyBinding> keys = {
        {WXK_ESCAPE, false, false, false, "Close"},
        {WXK_F2, false, false, false, "Rename"},
        {'I', true, false, true, "Where Am I"},
        {'C', true, false, true, "Command Centre"},
        {'S', true, false, true, "Sort Alphabetically"},
        {',', true, false, false, "Options"},
        {'R', true, false, false, "Refresh"},
        {'I', true, false, false, "Add File"},
        {'U', true, false, false, "Add URL"},
        {'I', false, true, false, "Add File"},
        {'Y', false, true, false, "Reinstate All Main Menu shortcuts provided by Quilmo"},
        {'T', false, true, false, "Restore all settings to defaults"},
        {'U', false, true, false, "Move Up"},
        {'D', false, true, false, "Move Down"},
        {'C', false, true, false, "Close"},
    };
    if (const char* command = bound_command(keys, event)) return run_command(command);
    // Passes on keys that nothing above took; without this, Tab between controls and Enter on a
    // button would stop working.
    event.Skip();
}

bool QuilmoMainMenuFrame::handle_typeahead(wxKeyEvent& event) {
    // A key still held from starting the program must not act on the list; a key
    // pressed afresh does, however soon.
    if (held_at_start_.count(event.GetKeyCode())) return true;
    // Seconds since the window was made, from a clock that does not jump when the system time is
    // changed.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::vector<std::string> names;
    // Names are added in the order of items_, so the row that list_typeahead returns can index
    // items_ directly.
    for (const auto& item : items_) names.push_back(base::casefold(item.name));
    const auto step = shell::list_typeahead(typeahead_, event, list_, names, now);
    if (!step.taken) return false;
    // Taken but without a row means no name matched. It still returns true, so the key is not
    // tried as a shortcut or passed to the list box.
    if (!step.row) {
        announce_status(shell::no_match_text(typeahead_.text()));
        return true;
    }
    SetStatusText(wxString::FromUTF8(items_[*step.row].name));
    return true;
}

// The single place where command names become actions, for buttons, key bindings and the Command
// Centre alike. A name that matches nothing is ignored without a message.
void QuilmoMainMenuFrame::run_command(const std::string& name) {
    if (name == "Launch") return on_launch();
    if (name == "Remove") return on_remove();
    if (name == "Rename") return on_rename();
    if (name == "Add File") return on_add_file();
    if (name == "Add URL") return on_add_url();
    if (name == "Reinstate All Main Menu shortcuts provided by Quilmo") return on_reinstate();
    if (name == "Restore all settings to defaults") return on_restore_all();
    if (name == "Move Up") return on_move(-1);
    if (name == "Move Down") return on_move(+1);
    if (name == "Sort Alphabetically") return on_sort();
    if (name == "Refresh") {
        // Reads the file again, which brings in entries added by other programs. No key or row is
        // given, so the first row is selected afterwards.
        refresh_items(true);
        list_->SetFocus();
        return;
    }
    if (name == "Options") return on_options();
    if (name == "Where Am I") return announce_status(describe_where_am_i());
    if (name == "Command Centre") {
        // The callback handed to the Command Centre uses this, so it first checks that the frame
        // still exists and drops the command if not.
        std::weak_ptr<bool> alive = alive_;
        return open_command_centre(this, Program::MainMenu,
                                   main_menu_commands([this, alive](const std::string& command) {
                                       if (!alive.expired()) run_command(command);
                                   }),
                                   speaker_);
    }
    if (name == "Close") return on_close();
}

void QuilmoMainMenuFrame::on_launch() {
    auto row = selected_index();
    if (!row) return announce_status("No application selected");
    const MenuItem item = items_[*row];
    // An item with an empty confirm text launches at once; otherwise that text is the question,
    // and any answer but yes leaves the window open.
    if (!item.confirm.empty() && !shell::ask_yes_no(this, item.confirm, MAIN_MENU_TITLE, true))
        return announce_status("Launch cancelled");
    const LaunchResult result = launch_path(item.target, item.args);
    if (!result.ok) {
        shell::show_error_box(this, item.name + " could not be launched.\n\n" + result.message,
                              MAIN_MENU_TITLE);
        return announce_status("Launch failed");
    }
    announce_status("Launching " + item.name);
    // The menu closes only after a successful launch. The failure branch returns earlier, so the
    // user can choose again.
    on_close();
}

void QuilmoMainMenuFrame::on_remove() {
    auto row = selected_index();
    if (!row) return announce_status("No application selected");
    // A copy, because the name is needed for the last message, after the item has been erased and
    // items_ reloaded.
    const MenuItem item = items_[*row];
    if (!shell::confirm_destructive_action("Remove " + item.name + " from the Quilmo Main Menu?",
                                           MAIN_MENU_TITLE, this, main_menu_variant().confirmation))
        return announce_status("Remove cancelled");
    items_.erase(items_.begin() + static_cast<long>(*row));
    // No key is given, so the same row number is selected again: removing row 2 of five lands on
    // the item that was in row 3.
    if (!save_and_refresh("The change could not be saved.", {}, *row)) return;
    list_->SetFocus();
    announce_status(item.name + " removed");
}

void QuilmoMainMenuFrame::on_rename() {
    auto row = selected_index();
    if (!row) return announce_status("No application selected");
    const MenuItem item = items_[*row];
    auto answer =
        shell::ask_text(this, "Type the new name for this item.", MAIN_MENU_TITLE, item.name);
    if (!answer) return announce_status("Rename cancelled");
    const std::string name = base::trim(*answer);
    if (name.empty()) return announce_status("Name required");
    // Only the display name changes; target and arguments stay. The copy taken above still holds
    // the old name for the announcement.
    items_[*row].name = name;
    if (!save_and_refresh("The new name could not be saved.", {}, *row)) return;
    list_->SetFocus();
    announce_status("Renamed " + item.name + " to " + name);
}

// Adding a target that is already listed replaces the old entry and puts the new one at the end.
// Targets are compared without regard to ASCII case, so C:\Tools\a.exe and c:\tools\A.EXE count as
// the same.
void QuilmoMainMenuFrame::add_entry(const MenuItem& item, const std::string& failure) {
    std::erase_if(items_, [&](const MenuItem& i) {
        return base::to_lower_ascii(i.target) == base::to_lower_ascii(item.target);
    });
    items_.push_back(item);
    if (!save_and_refresh(failure, item.key())) return;
    list_->SetFocus();
    announce_status(item.name + " added");
}

void QuilmoMainMenuFrame::on_add_file() {
    auto path = choose_file_to_add(this);
    if (!path) return announce_status("Add file cancelled");
    // Suggests the file name without its folder and last extension: "Notes.lnk" offers "Notes".
    auto answer = shell::ask_text(this, "Type the name to show in the Quilmo Main Menu.",
                                  MAIN_MENU_TITLE, fs::path(*path).stem().string());
    if (!answer) return announce_status("Add file cancelled");
    const std::string name = base::trim(*answer);
    if (name.empty()) return announce_status("Name required");
    add_entry({name, *path, "", ""}, "The item could not be saved.");
}

void QuilmoMainMenuFrame::on_add_url() {
    AddURLDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) return announce_status("Add URL cancelled");
    const std::string name = dialog.get_name();
    // clean_url gives an empty string for an address it does not accept, which the second check
    // below reports. The name is checked first, so when both are bad only the name is mentioned.
    const std::string url = main_menu::clean_url(dialog.get_url());
    if (name.empty()) {
        shell::show_error_box(this, "The URL entry needs a name.", MAIN_MENU_TITLE);
        return announce_status("Name required");
    }
    if (url.empty()) {
        shell::show_error_box(this, "The URL is not valid.", MAIN_MENU_TITLE);
        return announce_status("URL required");
    }
    add_entry({name, url, "", ""}, "The URL could not be saved.");
}

void QuilmoMainMenuFrame::on_move(int direction) {
    auto row = selected_index();
    if (!row) return announce_status("No application selected");
    const MenuItem item = items_[*row];
    // These two checks also protect the arithmetic below: row 0 minus 1 would wrap round, and the
    // last row plus 1 would point past the end.
    if (direction < 0 && *row == 0) return announce_status(item.name + " is already first");
    if (direction > 0 && *row + 1 == items_.size())
        return announce_status(item.name + " is already last");
    const size_t other = direction < 0 ? *row - 1 : *row + 1;
    std::swap(items_[*row], items_[other]);
    // After the swap the old row holds the item that was passed. In A, B, C, moving B up swaps
    // rows 1 and 0, so row 1 is now A and the message is "Moved B above A". It is read before the
    // save, which reloads items_.
    const std::string neighbour = items_[*row].name;
    if (!save_and_refresh("The new order could not be saved.", item.key(), other)) return;
    list_->SetFocus();
    announce_status("Moved " + item.name + (direction < 0 ? " above " : " below ") + neighbour);
}

void QuilmoMainMenuFrame::on_sort() {
    if (items_.empty()) return announce_status("No applications to sort");
    auto row = selected_index();
    // Remembers the selected item by key, since sorting changes its row. With nothing selected the
    // key is empty and the first row is chosen.
    const std::string key = row ? items_[*row].key() : std::string();
    // A stable sort keeps names that differ only in case, such as "mail" and "Mail", in the order
    // they already had.
    std::stable_sort(items_.begin(), items_.end(), [](const MenuItem& a, const MenuItem& b) {
        return base::casefold(a.name) < base::casefold(b.name);
    });
    if (!save_and_refresh("The sorted list could not be saved.", key)) return;
    list_->SetFocus();
    announce_status("Applications sorted alphabetically");
}

void QuilmoMainMenuFrame::on_reinstate() {
    if (!shell::confirm_destructive_action("Reinstate all Main Menu shortcuts provided by "
                                           "Quilmo?\n\nExisting custom items will not be removed.",
                                           MAIN_MENU_TITLE, this, main_menu_variant().confirmation))
        return announce_status("Reinstate cancelled");
    std::set<std::string> keys;
    for (const auto& item : items_) keys.insert(item.key());
    std::vector<MenuItem> added;
    // insert reports whether the key was new, so one set skips both defaults already in the list
    // and repeats among the defaults. With a and b listed, defaults b, c, c add one c.
    for (const auto& item : main_menu::build_default_items(find_target))
        if (keys.insert(item.key()).second) added.push_back(item);
    if (added.empty()) {
        list_->SetFocus();
        return announce_status("Default shortcuts already present");
    }
    items_.insert(items_.end(), added.begin(), added.end());
    // Set in data_ before saving, because list_object copies these fields from there into the
    // file.
    data_["seeded_defaults"] = true;
    data_["required_defaults_version"] = main_menu::REQUIRED_DEFAULTS_VERSION;
    if (!save_and_refresh("The default shortcuts could not be saved.")) return;
    // Comes after the save because the reload has just selected the first row; this moves to the
    // first shortcut that was added.
    select_key(added.front().key());
    list_->SetFocus();
    announce_status(added.size() == 1 ? added.front().name + " added"
                                      : std::to_string(added.size()) + " default shortcuts added");
}

void QuilmoMainMenuFrame::on_restore_all() {
    if (!shell::confirm_destructive_action(
            "Restore all settings to defaults?\n\nThis will erase your current Main Menu "
            "customisations and replace them with the installed default shortcuts.",
            MAIN_MENU_TITLE, this, main_menu_variant().confirmation))
        return announce_status("Restore cancelled");
    // Built from an empty object and written with save_data, not save_merged, so nothing from
    // items_, data_ or loaded_keys_ is carried over. The refresh below then replaces all three
    // from the file.
    Json data = main_menu::empty_list_object();
    for (const auto& item : main_menu::build_default_items(find_target))
        data["items"].push_back(main_menu::item_json(item));
    data["seeded_defaults"] = true;
    data["required_defaults_version"] = main_menu::REQUIRED_DEFAULTS_VERSION;
    try {
        main_menu::save_data(data_file(), data);
    } catch (const std::exception& e) {
        shell::show_error_box(this, error_text("The default settings could not be saved.", e),
                              MAIN_MENU_TITLE);
        return announce_status("Save failed");
    }
    refresh_items(false);
    list_->SetFocus();
    announce_status("Settings restored to defaults");
}

// Creating and removing the shortcut report failure by throwing. It is shown and announced here,
// so on_options just stops on false.
bool QuilmoMainMenuFrame::apply_startup_option_change(bool wanted) {
    try {
        if (wanted)
            create_main_menu_startup_shortcut();
        else
            remove_main_menu_startup_shortcut();
        return true;
    } catch (const std::exception& e) {
        shell::show_error_box(this,
                              error_text("The automatic startup setting could not be changed.", e),
                              MAIN_MENU_TITLE);
        announce_status("Automatic startup failed");
        return false;
    }
}

void QuilmoMainMenuFrame::on_options() {
    const bool was_automatic = main_menu_starts_automatically();
    OptionsDialog dialog(this, Program::MainMenu, data_folder_.string(), was_automatic);
    if (dialog.ShowModal() != wxID_OK) return announce_status("Options cancelled");
    // A move starts only once the list is saved where it was.
    auto save_current = [&] { main_menu::save_merged(data_file(), list_object(), loaded_keys_); };
    if (dialog.restore_requested()) {
        if (!apply_restore_default_location(this, Program::MainMenu, data_folder_, save_current,
                                            announce_))
            return;
        refresh_items(false);
        list_->SetFocus();
        return announce_status(with_set_aside("Data location changed"));
    }
    const bool wanted = dialog.get_start_automatically();
    // The startup shortcut is touched only when the choice differs from the state read before the
    // dialog opened.
    const bool changed = wanted != was_automatic;
    if (changed && !apply_startup_option_change(wanted)) return;
    const auto resolved =
        resolve_typed_location(this, Program::MainMenu, dialog.get_location(), announce_);
    if (!resolved) return;
    const fs::path folder = *resolved;
    // The same folder means there is nothing to move, so the message is about automatic startup if
    // that changed, and otherwise says that nothing did.
    if (shell::same_path(folder, data_folder_)) {
        if (changed)
            return announce_status(wanted ? "Automatic startup enabled"
                                          : "Automatic startup disabled");
        return announce_status("Options unchanged");
    }
    if (!apply_data_location_change(this, Program::MainMenu, data_folder_, folder,
                                    dialog.get_location(), save_current, announce_))
        return;
    // Shows the list as read from the folder now in use. This load may leave a notice, which is
    // why the message below goes through with_set_aside.
    refresh_items(false);
    list_->SetFocus();
    announce_status(with_set_aside("Data location changed"));
}

// The watch is stopped first because its callback is this same method and must not run again for a
// frame that is going away. Destroy on a top-level window is deferred until pending events are
// handled, so a handler such as on_launch can still return normally after calling this.
void QuilmoMainMenuFrame::on_close() {
    if (jaws_) jaws_->stop();
    Destroy();
}

}  // namespace quilmo::launch_menus
