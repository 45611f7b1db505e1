/*
 * Builds the eight-tab Options window, holds the user's unsaved choices and hands them out through
 * getters. The constructor copies the given values into working members, then builds the tabs;
 * simple controls are read directly by the getters, while timeline order, labels, post fields and
 * per-timeline flags live in members that the buttons change. The Timelines tab drives the Speech
 * and Sounds tabs: a change there saves their boxes by timeline name and rebuilds them. Clearing
 * the cache, managing accounts or soundpacks and marking a removed Messages timeline act at once,
 * without waiting for OK. The parent has to implement both service interfaces.
 */
#include "social/settings/options_dialog.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/shortcut_keys_page.h"
#include "shell/where_am_i.h"
#include "social/core/constants.h"
#include "social/core/services.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/settings/options_shortcuts.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/sound_pack_dialogs.h"
#include "social/ui/speaker.h"

namespace fs = std::filesystem;

namespace quilmo::social {

using shell::wx;

namespace {

// The position of a name is its page number. This order, the order of the build calls in the
// constructor and the OptionsTab values used by first_control have to agree, or a tab key would
// announce one tab and focus a control of another.
constexpr const char* TAB_NAMES[] = {"General", "Reading", "United", "Timelines",
                                     "Columns", "Speech",  "Sounds", "Shortcut keys"};
constexpr int TAB_COUNT = int(OptionsTab::Count);
// Row 0 of the Soundpack choice, ahead of the real packs. get_sound_pack returns it as an empty
// string.
constexpr const char* NO_PACK = "None";

// The General tab's check boxes in tab order.
constexpr const char* REVERSE = "Show newest posts at bottom";
constexpr const char* CONDENSE = "Condense multiple leading mentions";
constexpr const char* FIRST_SENTENCE = "Read only the first sentence in notification announcements";
constexpr const char* EXCLUDE_WEB = "Exclude web addresses from automatic post announcements";
constexpr const char* SINGLE_LINK = "Open a single post link without showing the links list";
constexpr const char* REMOVE_UNICODE =
    "Remove emojis and other unicode characters from posts and display names";
constexpr const char* SEPARATE_RECIPIENTS = "Put reply usernames in a separate recipients field";
constexpr const char* TWELVE_HOUR = "Show post times in 12 hour format";
constexpr const char* RELATIVE = "Show post times as relative times";
constexpr const char* WORD_WRAP = "Word wrap composition fields";
constexpr const char* FOCUS_POSTS = "Set focus to posts in last used timeline on startup";
constexpr const char* TRAY = "Minimize to system tray";
constexpr const char* CONFIRMATIONS = "Provide confirmation dialogs";
constexpr const char* CTRL_ENTER = "Use Control+Enter to send posts instead of Enter";

// A name shown as a check box's label: its ampersands are not access keys.
std::string label_text(const std::string& name) { return base::replace_all(name, "&", "&&"); }

// Gives the first match, or wxNOT_FOUND, which is -1 and must be tested before it is used as an
// index.
int index_of(const std::vector<std::string>& items, const std::string& value) {
    const auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? wxNOT_FOUND : int(it - items.begin());
}

// The whole text has to be a number. "100" gives 100, but for "100 posts" stoi stops after 3 of 9
// characters and the fallback is returned. Text without a leading number, or one too large for
// int, makes stoi throw and gives the fallback too.
int chosen_number(const wxChoice* choice, int fallback) {
    if (choice->GetSelection() == wxNOT_FOUND) return fallback;
    const std::string text = choice->GetStringSelection().utf8_string();
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// With 3 rows, -1 becomes 0 and 3 becomes 2, so a caller can pass the old row after removing the
// last one. The empty list is handled first because std::clamp is undefined when its upper bound,
// here -1, lies below its lower one.
int clamp_index(int index, size_t count) {
    return count == 0 ? wxNOT_FOUND : std::clamp(index, 0, int(count) - 1);
}

// The same clamping in the form replace_items takes, with an empty list expressed as no row at
// all.
std::optional<size_t> row_of(int index, size_t count) {
    if (count == 0) return std::nullopt;
    return size_t(clamp_index(index, count));
}

// Ctrl+Shift with a digit 1..9 on the main row or the keypad, which reports its
// navigation keys while Shift is held; 0 for anything else.
int tab_number_of_key(int code) {
    if (code >= '1' && code <= '9') return code - '0';
    if (code >= WXK_NUMPAD1 && code <= WXK_NUMPAD9) return code - WXK_NUMPAD0;
    // The keypad without its digits, from End as 1 to Page Up as 9. The middle key, 5, arrives as
    // WXK_NUMPAD_BEGIN.
    switch (code) {
        case WXK_NUMPAD_END:
            return 1;
        case WXK_NUMPAD_DOWN:
            return 2;
        case WXK_NUMPAD_PAGEDOWN:
            return 3;
        case WXK_NUMPAD_LEFT:
            return 4;
        case WXK_NUMPAD_BEGIN:
            return 5;
        case WXK_NUMPAD_RIGHT:
            return 6;
        case WXK_NUMPAD_HOME:
            return 7;
        case WXK_NUMPAD_UP:
            return 8;
        case WXK_NUMPAD_PAGEUP:
            return 9;
        default:
            return 0;
    }
}

// Casts across from the window to an interface that its real class implements as well. A null
// parent gives a null cast and ends in the same exception, thrown before the constructor's body
// has built any control.
template <class Services>
Services& services_of(wxWindow* parent) {
    auto* services = dynamic_cast<Services*>(parent);
    if (!services) throw std::logic_error("Options needs the main window as its parent");
    return *services;
}

void say(const std::string& text) { speaker().speak(text); }

void info(wxWindow* parent, const std::string& text) {
    shell::show_information_box(parent, text, APP_NAME);
}

}  // namespace

OptionsDialog::OptionsDialog(wxWindow* parent, OptionsValues values)
    : wxDialog(parent, wxID_ANY, "Options", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      timeline_(&services_of<TimelineWindowServices>(parent)),
      commands_(&services_of<PostCommandServices>(parent)),
      values_(std::move(values)) {
    // The order is copied first because the loop below keeps a label only if its timeline is in
    // it. Blank labels are dropped and the others are stored trimmed.
    current_timelines_ = values_.timeline_order;
    for (const auto& [timeline, label] : values_.timeline_labels) {
        const std::string trimmed = base::trim(label);
        if (!trimmed.empty() && index_of(current_timelines_, timeline) != wxNOT_FOUND)
            timeline_labels_[timeline] = trimmed;
    }
    // United View cannot be a source of itself. The order built here is also the order of the
    // check boxes, and get_unified_view_sources pairs the two by index.
    for (const auto& source : values_.unified_source_choices)
        if (!source.empty() && source != UNIFIED_VIEW_NAME) united_sources_.push_back(source);
    // Field names that post_columns does not know are dropped. If none is left, the full set is
    // used, so the Columns tab does not start out empty because of an outdated setting.
    for (const auto& column : values_.post_columns)
        if (index_of(post_columns(), column) != wxNOT_FOUND)
            current_post_columns_.push_back(column);
    if (current_post_columns_.empty()) current_post_columns_ = post_columns();
    speech_settings_ = values_.speech_settings;
    sound_timeline_settings_ = values_.sound_timeline_settings;
    sound_packs_ = values_.sound_packs;

    shell::Form form(this);
    notebook = new wxNotebook(form.panel(), wxID_ANY);
    // The working members above have to be filled before these calls, since the Timelines,
    // Columns, Speech and Sounds tabs show them right away. The order of the calls sets the page
    // numbers.
    build_general(notebook);
    build_reading(notebook);
    build_united(notebook);
    build_timelines(notebook);
    build_columns(notebook);
    build_speech(notebook);
    build_sounds(notebook);
    build_shortcuts(notebook);
    form.add(notebook, "Options tabs", 1);
    notebook->SetMinSize(wxSize(560, -1));
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    // This also switches relayout on: it returns early while ok_button is null, as it is during
    // the build calls above.
    ok_button = buttons[0];
    cancel_button = buttons[1];
    remember(ok_button, "OK");
    remember(cancel_button, "Cancel");
    form.finish();
    ok_button->SetDefault();
    // The handler does not skip the event, so wxDialog's own OK handling does not close the window
    // and on_ok can keep it open.
    ok_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
    SetEscapeId(wxID_CANCEL);

    // The names the form gave, for where-am-I and help.
    const std::pair<wxWindow*, const char*> named[] = {
        {notebook, "Options tabs"},
        {data_location_text, "Data location"},
        {timeline_limit_choice, "Posts to retrieve from server"},
        {display_limit_choice, "Cached posts to display"},
        {content_warning_choice, "Content warnings"},
        {timelines_list, "Timelines"},
        {columns_list, "Post fields spoken and Brailled"},
        {sound_pack_choice, "Soundpack"},
        {volume_slider, "Sound volume"},
        {sounds_list, "Available sounds"},
        {shortcut_page->actions_list, "Actions"},
        {shortcut_page->description_text, "Description"},
        {shortcut_page->shortcut_text, "Shortcut key"},
    };
    // Only the lookup map is filled here; remember would set the accessible name as well. The
    // shortcut controls belong to shortcut_page, so this has to follow build_shortcuts.
    for (const auto& [control, name] : named) control_names_[control] = name;
    bind_keys();
    notebook->SetSelection(0);
    Fit();
    CentreOnParent();
    focus_when_shown(this, data_location_text);
}

// tab_ids_ is one run of consecutive numbers reserved by a single call in bind_keys, so its first
// element and its size describe the whole run.
OptionsDialog::~OptionsDialog() {
    // The tab keys' numbers go back, so opening Options again and again uses up none.
    if (!tab_ids_.empty()) wxWindow::UnreserveControlId(tab_ids_.front(), int(tab_ids_.size()));
}

// Gives a control its name for screen readers and stores the same name for where-am-I and help, so
// the two cannot differ.
void OptionsDialog::remember(wxWindow* control, const std::string& name) {
    platform::set_accessible_name(control, wx(name));
    control_names_[control] = name;
}

// ---- General and Reading ----

void OptionsDialog::build_general(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    book->AddPage(page.panel(), TAB_NAMES[0]);
    page.label("Data location");
    auto line = page.line();
    data_location_text = line.text("Data location", values_.current_data_folder.string());
    data_location_text->SetToolTip("Data location");
    browse_button = line.button("&Browse");
    restore_location_button = line.button("&Restore to Location Default");
    // Created here for its place in the tab order, laid out last.
    manage_accounts_button = shell::make_button(page.panel(), wxID_ANY, "&Manage Accounts");
    // The table's order is the order on the page. A new setting needs a label constant, a row here
    // and a getter that reads the box by the same label.
    const std::pair<const char*, bool> checks[] = {
        {REVERSE, values_.reverse_timelines},
        {CONDENSE, values_.condense_mentions},
        {FIRST_SENTENCE, values_.notification_first_sentence},
        {EXCLUDE_WEB, values_.exclude_web_addresses_from_speech},
        {SINGLE_LINK, values_.open_single_link_without_dialog},
        {REMOVE_UNICODE, values_.remove_unicode},
        {SEPARATE_RECIPIENTS, values_.separate_reply_recipients},
        {TWELVE_HOUR, values_.post_timestamps_12_hour},
        {RELATIVE, values_.post_timestamps_relative},
        {WORD_WRAP, values_.composition_word_wrap},
        {FOCUS_POSTS, values_.focus_posts_on_startup},
        {TRAY, values_.minimize_to_tray},
        {CONFIRMATIONS, values_.provide_confirmations},
        {CTRL_ENTER, values_.ctrl_enter_to_send},
    };
    // The label doubles as the key of the box in general_checks. Rewording a constant therefore
    // carries through to its getter, but two settings with equal labels would share one entry and
    // lose one of the boxes.
    for (const auto& [label, value] : checks) general_checks[label] = page.check(label, value);
    const std::string retrieve = "Posts to retrieve from server";
    // A stored number that is not among the choices is shown as 100, the same fallback
    // get_timeline_limit uses. If 75 were stored but not offered, the user would see 100 and OK
    // would hand back 100.
    int limit = index_of(timeline_limit_choices(), std::to_string(values_.timeline_limit));
    if (limit == wxNOT_FOUND) limit = index_of(timeline_limit_choices(), "100");
    timeline_limit_choice = page.choice(retrieve, timeline_limit_choices(), limit);
    timeline_limit_choice->SetToolTip(wx(retrieve));
    const std::string display = "Cached posts to display";
    // As above, with the cache's maximum as the fallback both here and in
    // get_timeline_display_limit.
    int shown =
        index_of(cache_display_limit_choices(), std::to_string(values_.timeline_display_limit));
    if (shown == wxNOT_FOUND)
        shown =
            index_of(cache_display_limit_choices(), std::to_string(MAX_CACHED_ITEMS_PER_TIMELINE));
    display_limit_choice = page.choice(display, cache_display_limit_choices(), shown);
    display_limit_choice->SetToolTip(wx(display));
    // C is Cancel's key.
    clear_cache_button = page.button("Clear &Timeline Cache", wxID_ANY, "Clear Timeline Cache");
    page.add(manage_accounts_button, "Manage Accounts");
    // GetItem finds the button only once page.add has put it into the column. SetFlag replaces all
    // of the item's flags, so the button gets a border on three sides, none above, and is not
    // stretched to the column's width.
    page.column()->GetItem(manage_accounts_button)->SetFlag(wxLEFT | wxRIGHT | wxBOTTOM);
    page.finish();

    browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    restore_location_button->Bind(wxEVT_BUTTON,
                                  [this](wxCommandEvent&) { on_restore_location_default(); });
    manage_accounts_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_accounts(); });
    clear_cache_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear_timeline_cache(); });
}

void OptionsDialog::build_reading(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    book->AddPage(page.panel(), TAB_NAMES[1]);
    page.note("Account: " + values_.active_account_label);
    // Labels and choices are matched by position: the index found by mode in the one selects the
    // row in the other, so both have to run in the same order. An unknown mode leaves the first
    // row chosen.
    const auto labels = content_warning_labels();
    int chosen = 0;
    for (size_t i = 0; i < content_warning_choices().size(); ++i)
        if (content_warning_choices()[i].second == values_.content_warning_mode) chosen = int(i);
    content_warning_choice = page.choice("Content warnings", labels, chosen);
    content_warning_choice->SetToolTip("Content warnings");
    // For a Bluesky account the box is not made and the pointer stays null. get_sync_home_position
    // tests the pointer for that reason and returns false then.
    if (values_.active_account_platform != "bluesky")
        sync_home_check =
            page.check("Sync home timeline position with Mastodon", values_.sync_home_position);
    page.finish();
}

// Reached from the OK button and from Enter in on_char_hook, so both go through the same check.
// The data location is the one value examined before the window may close; no refusal means it
// ends with wxID_OK.
void OptionsDialog::on_ok() {
    const auto refused = data_location_refusal(values_.current_data_folder,
                                               data_location_text->GetValue().utf8_string());
    if (!refused) {
        shell::end_dialog(this, wxID_OK);
        return;
    }
    // The dialog stays, with the user's other changes, at the field to mend.
    activate_options_tab(0);
    shell::show_error_box(this, "Could not change data location. " + *refused,
                          "Change Data Location");
    // The focus is set after the message box has closed, because the box takes it away while it is
    // open. The field is on the General tab, which was brought forward above. With the whole text
    // selected, typing replaces the refused path.
    data_location_text->SetFocus();
    data_location_text->SelectAll();
}

void OptionsDialog::on_browse() {
    const std::string start = data_location_text->GetValue().utf8_string();
    const auto chosen = shell::choose_existing_folder(this, "Choose data base folder", start);
    if (!chosen) return;
    // The field shows the resolved folder rather than the one picked. get_data_folder later sends
    // this text through the same function again, so a change to that function has to leave an
    // already resolved folder alone. Nothing is moved here.
    data_location_text->SetValue(wx(resolve_custom_data_folder(*chosen).string()));
}

void OptionsDialog::on_restore_location_default() {
    data_location_text->SetValue(wx(default_data_dir().string()));
}

// The main window does the work. Nothing is read back afterwards: the account label and the
// account's settings shown on the tabs stay those given at opening.
void OptionsDialog::on_manage_accounts() { commands_->on_manage_accounts(); }

void OptionsDialog::on_clear_timeline_cache() {
    const std::string title = "Clear Timeline Cache";
    // Asked whatever the confirmation setting: the cache goes at once, before OK.
    if (!shell::ask_yes_no(this,
                           "Clear the cached timelines for the current account? QuilmoSocial will "
                           "load fresh timelines when they are next opened.",
                           title, true))
        return;
    bool cleared = false;
    try {
        cleared = timeline_->clear_timeline_cache_for_active_account();
    } catch (const std::exception& error) {
        // A failure stops here, without the reload below. It is kept apart from a false result,
        // which is reported as nothing to clear and not as an error.
        shell::show_error_box(
            this, std::string("Timeline cache could not be cleared.\n\n") + error.what(), title);
        return;
    }
    const std::string message =
        cleared ? "Timeline cache cleared." : "There was no timeline cache to clear.";
    shell::show_information_box(this, message, title);
    say(message);
    // The reload is queued, so it runs after this handler has returned to the event loop. It is
    // left out when nothing was cleared. The call is queued on this dialog, so it is dropped if
    // the dialog is destroyed first.
    if (cleared) CallAfter([this] { timeline_->load_current_area(true); });
}

fs::path OptionsDialog::get_data_folder() const {
    const std::string typed = data_location_text->GetValue().utf8_string();
    // A location OK refuses moves nothing: the data stays where it is.
    if (data_location_refusal(values_.current_data_folder, typed))
        return values_.current_data_folder;
    // The typed text is compared as a path from here on, in a fixed order: the current folder,
    // then the default one, then a custom one. Another spelling of the current folder returns the
    // stored value itself, so a caller comparing the two sees no change.
    const fs::path folder = clean_typed_path(typed);
    if (same_path(folder, values_.current_data_folder)) return values_.current_data_folder;
    // The default folder is tested before the last line so that it is returned as it is and does
    // not go through the resolving meant for custom folders.
    const fs::path def = default_data_dir();
    if (same_path(folder, def)) return def;
    return resolve_custom_data_folder(folder);
}

namespace {
// at throws std::out_of_range when no box has this label, so each getter below depends on its
// constant having a row in build_general.
bool checked(const std::map<std::string, wxCheckBox*>& checks, const char* label) {
    return checks.at(label)->GetValue();
}
}  // namespace

bool OptionsDialog::get_reverse_timelines() const { return checked(general_checks, REVERSE); }
bool OptionsDialog::get_condense_mentions() const { return checked(general_checks, CONDENSE); }
bool OptionsDialog::get_notification_first_sentence() const {
    return checked(general_checks, FIRST_SENTENCE);
}
bool OptionsDialog::get_exclude_web_addresses_from_speech() const {
    return checked(general_checks, EXCLUDE_WEB);
}
bool OptionsDialog::get_open_single_link_without_dialog() const {
    return checked(general_checks, SINGLE_LINK);
}
bool OptionsDialog::get_remove_unicode() const { return checked(general_checks, REMOVE_UNICODE); }
bool OptionsDialog::get_separate_reply_recipients() const {
    return checked(general_checks, SEPARATE_RECIPIENTS);
}
bool OptionsDialog::get_post_timestamps_12_hour() const {
    return checked(general_checks, TWELVE_HOUR);
}
bool OptionsDialog::get_post_timestamps_relative() const {
    return checked(general_checks, RELATIVE);
}
bool OptionsDialog::get_composition_word_wrap() const { return checked(general_checks, WORD_WRAP); }
bool OptionsDialog::get_focus_posts_on_startup() const {
    return checked(general_checks, FOCUS_POSTS);
}
bool OptionsDialog::get_minimize_to_tray() const { return checked(general_checks, TRAY); }
bool OptionsDialog::get_provide_confirmations() const {
    return checked(general_checks, CONFIRMATIONS);
}
bool OptionsDialog::get_ctrl_enter_to_send() const { return checked(general_checks, CTRL_ENTER); }
int OptionsDialog::get_timeline_limit() const { return chosen_number(timeline_limit_choice, 100); }
int OptionsDialog::get_timeline_display_limit() const {
    return chosen_number(display_limit_choice, MAX_CACHED_ITEMS_PER_TIMELINE);
}
// Turns the shown label back into the stored mode, the reverse of the lookup in build_reading.
// With nothing selected the mode is text_only.
std::string OptionsDialog::get_content_warning_mode() const {
    if (content_warning_choice->GetSelection() == wxNOT_FOUND) return "text_only";
    return content_warning_mode(content_warning_choice->GetStringSelection().utf8_string());
}
bool OptionsDialog::get_sync_home_position() const {
    return sync_home_check && sync_home_check->GetValue();
}

// ---- United, Timelines and Columns ----

void OptionsDialog::build_united(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    united_panel_ = page.panel();
    book->AddPage(page.panel(), TAB_NAMES[2]);
    page.note("United View");
    page.note(
        "Choose what United View includes. Add or remove United View itself on the Timelines "
        "tab.");
    // Entries that are not strings are passed over. A stored source that is no longer among the
    // choices gets no box, so it also disappears from what get_unified_view_sources returns.
    std::vector<std::string> on;
    for (const auto& source : values_.unified_view_sources)
        if (source.is_string()) on.push_back(source.get<std::string>());
    for (const auto& source : united_sources_) {
        auto* box = page.check(label_text(source), index_of(on, source) != wxNOT_FOUND);
        // The accessible name takes the source's plain text. A source called "Q&A" needs "Q&&A" as
        // its label to show one ampersand, but a screen reader should be given the single one.
        remember(box, "United View " + source);
        united_checks.push_back(box);
    }
    page.finish();
}

void OptionsDialog::build_timelines(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    book->AddPage(page.panel(), TAB_NAMES[3]);
    timelines_list = page.list("Timelines", {}, 160, 1);
    // One key per control of the tab: U and D are the Move buttons'.
    const auto buttons = page.buttons({{wxID_ANY, "Move &Up", ""},
                                       {wxID_ANY, "Move &Down", ""},
                                       {wxID_ANY, "Re&name", ""},
                                       {wxID_ANY, "&Remove", ""},
                                       {wxID_ANY, "&Add United View", ""},
                                       {wxID_ANY, "Res&tore to Defaults", ""}},
                                      shell::ButtonRow::Wrap);
    // The row returns its buttons in the order listed above, so a button inserted there shifts
    // these positions.
    timeline_up_button = buttons[0];
    timeline_down_button = buttons[1];
    rename_button = buttons[2];
    remove_timeline_button = buttons[3];
    add_united_button = buttons[4];
    restore_timelines_button = buttons[5];
    page.finish();
    // The list is filled directly and not through refresh_timeline_list, which would also rebuild
    // the Speech and Sounds boxes. Their panels and sizers do not exist until the later build
    // calls.
    shell::replace_items(timelines_list,
                         timeline_display_labels(current_timelines_, &timeline_labels_),
                         row_of(0, current_timelines_.size()));

    timeline_up_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_timeline(-1); });
    timeline_down_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_timeline(1); });
    rename_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_rename_timeline(); });
    remove_timeline_button->Bind(wxEVT_BUTTON,
                                 [this](wxCommandEvent&) { remove_selected_timeline(false); });
    add_united_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add_united_view(); });
    restore_timelines_button->Bind(wxEVT_BUTTON,
                                   [this](wxCommandEvent&) { on_restore_timeline_defaults(); });
    // Delete asks before removing, while the Remove button does not: the two differ only in the
    // argument. Other keys are skipped so that the list keeps its own arrow and letter navigation.
    timelines_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE)
            remove_selected_timeline(true);
        else
            event.Skip();
    });
}

void OptionsDialog::build_columns(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    book->AddPage(page.panel(), TAB_NAMES[4]);
    page.note("Account: " + values_.active_account_label);
    columns_list = page.list("Post fields spoken and Brailled", {}, 160, 1);
    const auto buttons = page.buttons({{wxID_ANY, "Move &Up", ""},
                                       {wxID_ANY, "Move &Down", ""},
                                       {wxID_ANY, "&Remove", ""},
                                       {wxID_ANY, "Res&tore to Defaults", ""}},
                                      shell::ButtonRow::Left);
    column_up_button = buttons[0];
    column_down_button = buttons[1];
    remove_column_button = buttons[2];
    restore_columns_button = buttons[3];
    page.finish();
    // This touches nothing but the columns list, so unlike the timeline refresh it can be used
    // while the window is being built.
    refresh_column_list(0);

    column_up_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_column(-1); });
    column_down_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_column(1); });
    remove_column_button->Bind(wxEVT_BUTTON,
                               [this](wxCommandEvent&) { remove_selected_column(false); });
    restore_columns_button->Bind(wxEVT_BUTTON,
                                 [this](wxCommandEvent&) { on_restore_column_defaults(); });
    columns_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE)
            remove_selected_column(true);
        else
            event.Skip();
    });
}

// Shows the changed order in the list and rebuilds the boxes on the Speech and Sounds tabs. The
// flags have to be stored first, since the rebuild destroys the boxes that hold them.
// remember_speech is false when the caller has just set the flags itself and the old boxes would
// overwrite them. The index may lie past the end; it is clamped.
void OptionsDialog::refresh_timeline_list(int selected_index, bool remember_speech) {
    if (remember_speech) store_timeline_flags();
    shell::replace_items(timelines_list,
                         timeline_display_labels(current_timelines_, &timeline_labels_),
                         row_of(selected_index, current_timelines_.size()));
    populate_speech_checkboxes();
    populate_sound_timeline_checkboxes();
}

void OptionsDialog::on_move_timeline(int step) {
    const int index = timelines_list->GetSelection();
    const int other = index + step;
    // The selection is tested by itself because -1 with a step of 1 gives 0, which would pass the
    // range test. In a list of 3, row 2 moved down gives 3 and is refused, so the ends do not wrap
    // round.
    if (index == wxNOT_FOUND || other < 0 || other >= int(current_timelines_.size())) return;
    std::swap(current_timelines_[size_t(index)], current_timelines_[size_t(other)]);
    refresh_timeline_list(other, true);
    // After the swap the moved timeline is at other and the one it passed is at index. Moving row
    // 2 up leaves it at row 1 and announces it as above the timeline now in row 2.
    const std::string moved =
        timeline_display_label(current_timelines_[size_t(other)], &timeline_labels_);
    const std::string passed =
        timeline_display_label(current_timelines_[size_t(index)], &timeline_labels_);
    say(moved + (step < 0 ? " moved above " : " moved below ") + passed);
}

void OptionsDialog::on_rename_timeline() {
    const int index = timelines_list->GetSelection();
    if (index == wxNOT_FOUND) return;
    // The timeline's own name stays its key everywhere; renaming changes only the label shown for
    // it.
    const std::string timeline = current_timelines_[size_t(index)];
    if (!timeline_can_be_renamed(timeline)) {
        info(this, timeline + " is built in and cannot be renamed.");
        say(timeline + " cannot be renamed");
        return;
    }
    const auto found = timeline_labels_.find(timeline);
    const auto typed = shell::ask_text(
        this, "Enter the name to use for this timeline. Leave blank to restore the original name.",
        "Rename Timeline", found == timeline_labels_.end() ? "" : found->second);
    // Cancel changes nothing, which is different from confirming a blank text: that removes the
    // label.
    if (!typed) return;
    const std::string label = base::trim(*typed);
    std::string message;
    // A label equal to the timeline's own name is treated like a blank one and its entry is
    // erased, so the map holds real renames only. get_timeline_labels applies the same test to
    // labels that came in from outside.
    if (!label.empty() && label != timeline) {
        timeline_labels_[timeline] = label;
        message = timeline + " renamed to " + label;
    } else {
        timeline_labels_.erase(timeline);
        message = timeline + " restored";
    }
    refresh_timeline_list(index, true);
    say(message);
}

void OptionsDialog::remove_selected_timeline(bool asked) {
    const int index = timelines_list->GetSelection();
    if (index == wxNOT_FOUND) return;
    // A copy, because the name is still needed after its entry has been erased from the list.
    const std::string timeline = current_timelines_[size_t(index)];
    // Required timelines are refused before the confirmation, so the user is not asked about
    // something that cannot happen.
    if (required_timelines().count(timeline)) {
        info(this, timeline + " is required and cannot be removed.");
        say(timeline + " cannot be removed");
        return;
    }
    if (asked && !confirmation_dialog(this, "Remove " + timeline + " from the timelines list?",
                                      "Remove Timeline"))
        return;
    current_timelines_.erase(current_timelines_.begin() + index);
    // The label goes with its timeline. United View, for one, can be added again on this tab and
    // then has no leftover label.
    timeline_labels_.erase(timeline);
    // The main window puts a missing Messages back unless told it was removed;
    // the mark holds whatever Options returns.
    if (timeline == "Messages") timeline_->account_settings()["messages_timeline_seen"] = true;
    // The index now points at the row that followed, or past the end. Removing row 4 of 5 passes 4
    // with 4 rows left, and clamping selects row 3. The removed timeline's flags may stay in the
    // maps, but the getters go through the current timelines only.
    refresh_timeline_list(index, true);
    say(timeline + " removed");
}

void OptionsDialog::on_add_united_view() {
    // United View is kept to one entry: if it is already listed, its row is selected and nothing
    // else changes.
    if (const int at = index_of(current_timelines_, UNIFIED_VIEW_NAME); at != wxNOT_FOUND) {
        timelines_list->SetSelection(at);
        say("United View is already in the timelines list");
        return;
    }
    // The new row goes straight after Notifications, or to the end if that is missing. With
    // Notifications in row 1, United View is inserted at row 2.
    const int notifications = index_of(current_timelines_, "Notifications");
    const int at =
        notifications == wxNOT_FOUND ? int(current_timelines_.size()) : notifications + 1;
    current_timelines_.insert(current_timelines_.begin() + at, UNIFIED_VIEW_NAME);
    refresh_timeline_list(at, true);
    say("United View added");
}

void OptionsDialog::on_restore_timeline_defaults() {
    if (!confirmation_dialog(
            this,
            "Restore the default core timeline list and remove custom timelines from this list?",
            "Restore Timeline Defaults"))
        return;
    current_timelines_ = default_timeline_order();
    timeline_labels_.clear();
    // Speech and sounds are switched on for the default timelines directly in the maps. The
    // refresh below therefore passes false: storing the old boxes first would put their former
    // states back.
    for (const auto& timeline : current_timelines_) {
        speech_settings_[timeline] = true;
        sound_timeline_settings_[timeline] = true;
    }
    refresh_timeline_list(0, false);
    say("Timeline defaults restored");
}

void OptionsDialog::refresh_column_list(int selected_index) {
    shell::replace_items(columns_list, current_post_columns_,
                         row_of(selected_index, current_post_columns_.size()));
}

void OptionsDialog::on_move_column(int step) {
    const int index = columns_list->GetSelection();
    const int other = index + step;
    if (index == wxNOT_FOUND || other < 0 || other >= int(current_post_columns_.size())) return;
    // Works like the timeline move: after the swap the moved field is at other and the passed one
    // at index, which is what the announcement relies on.
    std::swap(current_post_columns_[size_t(index)], current_post_columns_[size_t(other)]);
    refresh_column_list(other);
    say(current_post_columns_[size_t(other)] + (step < 0 ? " moved above " : " moved below ") +
        current_post_columns_[size_t(index)]);
}

void OptionsDialog::remove_selected_column(bool asked) {
    const int index = columns_list->GetSelection();
    if (index == wxNOT_FOUND) return;
    // The last field has to stay. get_post_columns reads an empty list as the full set, so
    // emptying the list would bring every field back instead of leaving none.
    if (current_post_columns_.size() <= 1) {
        info(this, "At least one post field must remain.");
        say("At least one post field must remain");
        return;
    }
    const std::string column = current_post_columns_[size_t(index)];
    if (asked && !confirmation_dialog(this, "Remove " + column + " from spoken and Brailled posts?",
                                      "Remove Post Field"))
        return;
    current_post_columns_.erase(current_post_columns_.begin() + index);
    refresh_column_list(index);
    say(column + " removed");
}

// This takes effect without a question, unlike restoring the timelines. Only the working list
// changes, so Cancel still discards it.
void OptionsDialog::on_restore_column_defaults() {
    current_post_columns_ = post_columns();
    refresh_column_list(0);
    say("Column defaults restored");
}

std::vector<std::string> OptionsDialog::get_unified_view_sources() const {
    std::vector<std::string> sources;
    for (size_t i = 0; i < united_checks.size(); ++i)
        if (united_checks[i]->GetValue()) sources.push_back(united_sources_[i]);
    return sources;
}

std::vector<std::string> OptionsDialog::get_timeline_order() const { return current_timelines_; }

// Returns only labels that change something: the timeline is still listed, and the label is
// neither empty nor the timeline's own name.
std::map<std::string, std::string> OptionsDialog::get_timeline_labels() const {
    std::map<std::string, std::string> labels;
    for (const auto& timeline : current_timelines_)
        if (const auto it = timeline_labels_.find(timeline);
            it != timeline_labels_.end() && !it->second.empty() && it->second != timeline)
            labels[timeline] = it->second;
    return labels;
}

std::vector<std::string> OptionsDialog::get_post_columns() const {
    return current_post_columns_.empty() ? post_columns() : current_post_columns_;
}

// ---- Speech and Sounds ----

void OptionsDialog::build_speech(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    speech_panel_ = page.panel();
    book->AddPage(page.panel(), TAB_NAMES[5]);
    page.note("Account: " + values_.active_account_label);
    output_muted_check =
        page.check("Mute speech and sounds for this account", values_.account_output_muted);
    speech_muted_check = page.check("Mute speech for this account", values_.account_speech_muted);
    page.note("Speak new items for these timelines");
    // The timeline boxes have a sizer of their own, so they can be taken out and rebuilt without
    // disturbing the controls above. It has to exist before populate_speech_checkboxes runs.
    speech_boxes_ = new wxBoxSizer(wxVERTICAL);
    page.column()->Add(speech_boxes_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    page.finish();
    populate_speech_checkboxes();
}

void OptionsDialog::build_sounds(wxNotebook* book) {
    shell::Form page = shell::Form::inside(new wxPanel(book));
    sounds_panel_ = page.panel();
    book->AddPage(page.panel(), TAB_NAMES[6]);
    page.note("Account: " + values_.active_account_label);
    sounds_muted_check = page.check("Mute sounds for this account", values_.sounds_muted);
    startup_sound_check = page.check("Play startup sound", values_.play_startup_sound);
    sound_pack_choice = page.choice("Soundpack", {});
    sound_pack_choice->SetToolTip("Soundpack");
    // The pack is selected before the preview list is filled further down, because that list asks
    // get_sound_pack which pack to look in.
    fill_sound_packs(values_.selected_sound_pack);
    manage_packs_button = page.button("Soundpacks &Manager");
    // A stored volume outside the slider's range is brought to the nearest end, so 130 starts at
    // 100.
    volume_slider =
        new wxSlider(page.panel(), wxID_ANY, std::clamp(values_.sound_volume, 0, 100), 0, 100);
    volume_slider->SetToolTip("Sound volume");
    page.add(volume_slider, "Sound volume", 0, "Sound volume");
    sounds_list = page.list("Available sounds", {}, 120, 1);
    sounds_list->SetToolTip("Available sounds");
    preview_button = page.button("&Preview Sound");
    page.note("Play sounds for these timelines");
    sound_boxes_ = new wxBoxSizer(wxVERTICAL);
    page.column()->Add(sound_boxes_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    page.finish();
    populate_sound_preview_list();
    populate_sound_timeline_checkboxes();

    sound_pack_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        on_sound_pack_chosen();
        event.Skip();
    });
    manage_packs_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_manage_soundpacks(); });
    preview_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview_sound(); });
    sounds_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_preview_sound(); });
}

// Copies the state of the boxes into the two maps, keyed by timeline. GetLabelText removes the
// access key marks, so a label of "Q&&A" gives back the name "Q&A" it was built from. The boxes
// have to carry the bare timeline name for this to work.
void OptionsDialog::store_timeline_flags() {
    for (wxCheckBox* box : speech_checks)
        speech_settings_[box->GetLabelText().utf8_string()] = box->GetValue();
    // United View has no sound box, so a flag stored under either of its names could not be
    // changed by the user. Both are removed here, and get_sound_timeline_settings reports United
    // View as on by itself.
    sound_timeline_settings_.erase(UNIFIED_VIEW_NAME);
    sound_timeline_settings_.erase(LEGACY_UNIFIED_VIEW_NAME);
    for (wxCheckBox* box : sound_timeline_checks)
        sound_timeline_settings_[box->GetLabelText().utf8_string()] = box->GetValue();
}

namespace {

// A timeline without a stored flag counts as on, so one that has just been added speaks and plays
// sounds until the user switches it off.
bool flag_or_on(const std::map<std::string, bool>& flags, const std::string& timeline) {
    const auto it = flags.find(timeline);
    return it == flags.end() || it->second;
}

}  // namespace

// Rebuilds one box for each listed timeline except United View. The states of the old boxes are
// lost here, so a caller that wants to keep them runs store_timeline_flags first.
void OptionsDialog::populate_speech_checkboxes() {
    for (wxCheckBox* box : speech_checks) box->Destroy();
    speech_checks.clear();
    // Clear without an argument drops the sizer's items but does not delete windows, which is why
    // the boxes are destroyed separately above.
    speech_boxes_->Clear();
    for (const auto& timeline : current_timelines_) {
        if (timeline == UNIFIED_VIEW_NAME) continue;
        // The label is the timeline's own name even if the user has renamed it, because
        // store_timeline_flags reads the label back as the map key.
        auto* box = new wxCheckBox(speech_panel_, wxID_ANY, wx(label_text(timeline)));
        box->SetValue(flag_or_on(speech_settings_, timeline));
        remember(box, timeline);
        speech_boxes_->Add(box, 0, wxBOTTOM, 6);
        speech_checks.push_back(box);
    }
    relayout();
}

void OptionsDialog::populate_sound_timeline_checkboxes() {
    for (wxCheckBox* box : sound_timeline_checks) box->Destroy();
    sound_timeline_checks.clear();
    sound_boxes_->Clear();
    for (const auto& timeline : current_timelines_) {
        if (timeline == UNIFIED_VIEW_NAME) continue;
        auto* box = new wxCheckBox(sounds_panel_, wxID_ANY, wx(label_text(timeline)));
        box->SetValue(flag_or_on(sound_timeline_settings_, timeline));
        // The suffix is only in the accessible name, where it tells this box from the one for the
        // same timeline on the Speech tab. In the label it would end up in the map key.
        remember(box, timeline + " sounds");
        sound_boxes_->Add(box, 0, wxBOTTOM, 6);
        sound_timeline_checks.push_back(box);
    }
    relayout();
}

void OptionsDialog::relayout() {
    // While the dialog is being built its pages have no size yet: laid out then,
    // their check boxes would be squeezed to nothing.
    if (!ok_button) return;
    // The two pages are laid out first and the window last, so that Fit measures the new set of
    // boxes.
    speech_panel_->Layout();
    sounds_panel_->Layout();
    Layout();
    Fit();
}

void OptionsDialog::fill_sound_packs(const std::string& select) {
    sound_pack_choice->Clear();
    sound_pack_choice->Append(NO_PACK);
    for (const auto& pack : sound_packs_) sound_pack_choice->Append(wx(pack));
    // Row 0 is None, so a pack sits one row below its index in sound_packs_: in a list of two
    // packs the second has index 1 and row 2. A pack that is not in the list selects None.
    const int at = index_of(sound_packs_, select);
    sound_pack_choice->SetSelection(at == wxNOT_FOUND ? 0 : at + 1);
}

std::string OptionsDialog::get_sound_pack() const {
    const int index = sound_pack_choice->GetSelection();
    // The reverse of the offset in fill_sound_packs: row 2 is pack 1, while row 0, no selection or
    // a row past the packs gives an empty string.
    if (index <= 0 || index > int(sound_packs_.size())) return "";
    const std::string& pack = sound_packs_[size_t(index - 1)];
    // A real pack that is itself called None cannot be told from the first row, so it also counts
    // as no pack.
    return pack == NO_PACK ? "" : pack;
}

void OptionsDialog::populate_sound_preview_list() {
    // Rows and events are kept parallel: row n plays event n. The two message rows below have no
    // event, and the empty vector is how on_preview_sound recognises them.
    sound_preview_events_.clear();
    std::vector<std::string> rows;
    // The pack chosen in the window counts here, not the saved one, so the list follows the choice
    // before OK.
    const std::string pack = get_sound_pack();
    if (pack.empty()) {
        rows.push_back("No soundpack selected");
    } else {
        const fs::path folder = timeline_->sound_manager().sounds_dir() / pack;
        for (const auto& event : labelled_sound_events()) {
            const std::string stem = sound_event_file_stem(event.name);
            static constexpr const char* EXTENSIONS[] = {".wav", ".ogg", ".mp3"};
            // An event is listed if a file with its stem exists under one of the three extensions;
            // events the pack has no file for get no row.
            const bool present =
                std::any_of(std::begin(EXTENSIONS), std::end(EXTENSIONS), [&](const char* ext) {
                    // With an error code the test does not throw. A folder that is missing or
                    // cannot be read makes the sound count as absent, and the list ends with its
                    // message row.
                    std::error_code error;
                    return fs::is_regular_file(folder / (stem + ext), error);
                });
            if (!present) continue;
            rows.push_back(event.label);
            sound_preview_events_.push_back(event.name);
        }
        if (rows.empty()) rows.push_back("No sounds found in this soundpack");
    }
    shell::replace_items(sounds_list, rows, 0);
}

void OptionsDialog::on_sound_pack_chosen() { populate_sound_preview_list(); }

void OptionsDialog::on_preview_sound() {
    const int index = sounds_list->GetSelection();
    // A message row is turned away by the size test: it is row 0 with no events, and 0 >= 0 holds.
    if (index == wxNOT_FOUND || index >= int(sound_preview_events_.size())) {
        info(this, "No preview sound is selected.");
        return;
    }
    // The unsaved pack and volume, whatever the mute boxes say.
    timeline_->sound_manager().play(sound_preview_events_[size_t(index)], get_sound_pack(),
                                    volume_slider->GetValue(), true);
}

void OptionsDialog::on_manage_soundpacks() {
    {
        // The inner block destroys the manager window before the packs are read again.
        SoundpacksManagerDialog manager(this, timeline_->sound_manager());
        manager.ShowModal();
    }
    // The current pack has to be read before sound_packs_ is replaced, because the selected row is
    // an index into the old list. If the manager removed that pack, fill_sound_packs finds no
    // match and selects None.
    const std::string before = get_sound_pack();
    sound_packs_ = timeline_->sound_manager().available_packs();
    fill_sound_packs(before);
    // Setting a choice from code sends no wxEVT_CHOICE, so the preview list has to be refreshed
    // explicitly.
    populate_sound_preview_list();
}

// Not const, because the boxes are stored into the maps first and clicks since the last refresh
// would be missed otherwise. The pairs follow the timeline order, and United View is left out.
std::vector<std::pair<std::string, bool>> OptionsDialog::get_speech_settings() {
    store_timeline_flags();
    std::vector<std::pair<std::string, bool>> flags;
    for (const auto& timeline : current_timelines_)
        if (timeline != UNIFIED_VIEW_NAME)
            flags.emplace_back(timeline, flag_or_on(speech_settings_, timeline));
    return flags;
}

std::vector<std::pair<std::string, bool>> OptionsDialog::get_sound_timeline_settings() {
    store_timeline_flags();
    std::vector<std::pair<std::string, bool>> flags;
    // Here United View is included and is always on, unlike in the speech flags, where it has no
    // entry.
    for (const auto& timeline : current_timelines_)
        flags.emplace_back(timeline, timeline == UNIFIED_VIEW_NAME ||
                                         flag_or_on(sound_timeline_settings_, timeline));
    return flags;
}

bool OptionsDialog::get_account_output_muted() const { return output_muted_check->GetValue(); }
bool OptionsDialog::get_account_speech_muted() const { return speech_muted_check->GetValue(); }
bool OptionsDialog::get_sounds_muted() const { return sounds_muted_check->GetValue(); }
int OptionsDialog::get_sound_volume() const { return volume_slider->GetValue(); }
bool OptionsDialog::get_play_startup_sound() const { return startup_sound_check->GetValue(); }

// ---- Shortcut keys ----

void OptionsDialog::build_shortcuts(wxNotebook* book) {
    // The model is made first because the page is given a reference to it. The two getters below
    // read the model and not the page, so the page's edits have to reach the model to be returned.
    shortcut_model_ =
        std::make_unique<SocialShortcutModel>(values_.shortcut_actions, values_.command_shortcuts);
    shortcut_page = new shell::ShortcutKeysPage(book, *shortcut_model_, social_shortcut_texts());
    book->AddPage(shortcut_page, TAB_NAMES[7]);
}

std::map<std::string, std::string> OptionsDialog::get_global_shortcuts() const {
    return shortcut_model_->global_shortcuts();
}

nlohmann::ordered_json OptionsDialog::get_command_shortcuts() const {
    return shortcut_model_->command_shortcuts();
}

// ---- tabs and keys ----

wxWindow* OptionsDialog::first_control(int tab) const {
    // Tells activate_options_tab which control takes the focus on each page.
    switch (OptionsTab(tab)) {
        case OptionsTab::General:
            return data_location_text;
        case OptionsTab::Reading:
            return content_warning_choice;
        case OptionsTab::United:
            // There may be no sources to show. The page's panel stands in then, so that front is
            // not called on an empty vector.
            return united_checks.empty() ? united_panel_ : united_checks.front();
        case OptionsTab::Timelines:
            return timelines_list;
        case OptionsTab::Columns:
            return columns_list;
        case OptionsTab::Speech:
            return output_muted_check;
        case OptionsTab::Sounds:
            return sounds_muted_check;
        case OptionsTab::ShortcutKeys:
            return shortcut_page->actions_list;
        default:
            return nullptr;
    }
}

std::string OptionsDialog::selected_tab_name() const {
    const int tab = notebook->GetSelection();
    return tab == wxNOT_FOUND ? "Options" : notebook->GetPageText(size_t(tab)).utf8_string();
}

void OptionsDialog::activate_options_tab(int index) {
    if (index < 0 || index >= int(notebook->GetPageCount())) return;
    notebook->SetSelection(size_t(index));
    // Once the page is up, unless the user's keys have moved the focus by then.
    CallAfter(shell::focus_unless_moved(first_control(index)));
    say(TAB_NAMES[index]);
}

void OptionsDialog::bind_keys() {
    bind_dialog_where_am_i(
        this, [this] { on_where_am_i(); }, [this] { return context_help_text(); });
    // A window has a single accelerator table and setting one replaces the last, so the keys for
    // where-am-I and help go into the same table as the tab keys.
    std::vector<wxAcceleratorEntry> keys = {shell::where_am_i_accelerator_entry(),
                                            shell::context_help_accelerator_entry()};
    // All numbers are reserved in one consecutive run, which the destructor gives back in one
    // call.
    const int first_id = wxWindow::NewControlId(OPTIONS_TAB_ID_COUNT);
    for (int tab = 0; tab < OPTIONS_TAB_ID_COUNT; ++tab) {
        const int id = first_id + tab;
        tab_ids_.push_back(id);
        // A reserved number beyond the last tab gets no key and no handler, but it is still
        // recorded above so that the destructor releases the whole run.
        if (tab >= TAB_COUNT) continue;
        // Tab 0 gets Ctrl+Shift+1 on the main row and on the keypad, tab 7 gets 8. Both keys send
        // the same number, so one handler serves them.
        keys.emplace_back(wxACCEL_CTRL | wxACCEL_SHIFT, '1' + tab, id);
        keys.emplace_back(wxACCEL_CTRL | wxACCEL_SHIFT, WXK_NUMPAD1 + tab, id);
        Bind(
            wxEVT_MENU, [this, tab](wxCommandEvent&) { activate_options_tab(tab); }, id);
    }
    SetAcceleratorTable(wxAcceleratorTable(int(keys.size()), keys.data()));
    Bind(wxEVT_CHAR_HOOK, &OptionsDialog::on_char_hook, this);
}

// Sees a key before the focused control does. Help comes first, then the tab keys, then Enter;
// what is not used here has to be skipped, or the controls would get no keys at all.
void OptionsDialog::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (is_context_help_key(event)) {
        show_context_help(this, context_help_text());
        return;
    }
    if (event.ControlDown() && event.ShiftDown() && !event.AltDown()) {
        // With Shift held, keypad 3 arrives as Page Down, which the accelerator table does not
        // list. It is turned into 3 here and opens page 2, United.
        if (const int tab = tab_number_of_key(code); tab > 0) {
            // A digit without a page, such as 9 with eight tabs, is still used up by the return
            // below and does not reach the focused control.
            if (tab <= int(notebook->GetPageCount())) activate_options_tab(tab - 1);
            return;
        }
    }
    // Enter is OK wherever the focus is, on a button or in a list too.
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.ControlDown() &&
        !event.AltDown()) {
        // Shift with Enter gets here as well; only Control and Alt are excluded. The window may
        // stay open if on_ok refuses the data location.
        on_ok();
        return;
    }
    event.Skip();
}

}  // namespace quilmo::social
