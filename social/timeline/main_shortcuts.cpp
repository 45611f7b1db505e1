// The main window's keys: the key table and the system-wide hotkeys built from
// the shortcut settings, running an action however it came, the timeline
// history and moves, the Command Centre, context help, the posts list's own
// keys and the reading commands (find, copy, columns, web and links).
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "social/commands/action_list.h"
#include "social/commands/reading.h"
#include "social/core/diagnostic_log.h"
#include "social/core/help_texts.h"
#include "social/posting/pick_dialogs.h"
#include "social/settings/command_palette_dialog.h"
#include "social/settings/prompt_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/dialog_help.h"
#include "social/ui/tray_icon.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using C = CommandId;

namespace {

// The order is fixed: a name's position here is also its index into the texts that
// selected_column_texts() returns. on_speak_full_post() goes from position to name and
// spoken_column_text() from name to position, so reordering this table alone would pair names with
// the wrong values.
const std::array<const char*, 8>& shortcut_post_column_names() {
    static const std::array<const char*, 8> names = {"Author", "Post",       "Date",   "Client",
                                                     "Status", "Favourites", "Boosts", "Replies"};
    return names;
}

// Takes the top row and the numeric keypad alike, so keypad 7 gives 7. The result for a key that
// is no digit is -1, not 0, because 0 is a real answer that callers treat in its own way.
int digit_of_key(const wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return code - WXK_NUMPAD0;
    return -1;
}

// Tries each field name first on the post itself and then in its "viewer" object. A false or empty
// value does not end the search: a post with "favourited" false but a non-empty "like" text under
// "viewer" still counts as set.
bool viewer_flag(const Json& post, std::initializer_list<const char*> fields) {
    // A named object rather than a temporary, because record below may refer to it for the rest of
    // the function.
    const Json empty = Json::object();
    const auto viewer = post.find("viewer");
    const Json& record = viewer != post.end() && viewer->is_object() ? *viewer : empty;
    for (const char* field : fields) {
        for (const Json* holder : {&post, &record}) {
            const auto value = holder->find(field);
            if (value == holder->end()) continue;
            if (value->is_boolean() && value->get<bool>()) return true;
            // Bluesky keeps the record's address: a non-empty text counts as set.
            if (value->is_string() && !value->get<std::string>().empty()) return true;
        }
    }
    return false;
}

}  // namespace

// ---- the action list and the stored shortcuts ----

std::vector<CommandPaletteEntry> MainFrame::command_palette_commands(bool include_tray) {
    return command_palette_rows(command_ids_, include_tray);
}

std::vector<ShortcutAction> MainFrame::command_shortcut_actions() {
    return shortcut_actions(command_ids_);
}

Json& MainFrame::command_shortcuts() { return command_shortcuts_setting(settings()); }

Json& MainFrame::global_shortcuts() { return global_shortcuts_setting(settings()); }

// The social:: prefix is needed: inside the class the member of the same name hides the free
// function.
EffectiveShortcut MainFrame::effective_command_shortcut(const ShortcutAction& action) {
    return social::effective_command_shortcut(command_shortcuts(), action);
}

// Rebuilds the whole key table from the current settings and can be called again after they
// change. Ids and handlers made by the previous run are given back first, then rows are computed,
// special actions get fresh ids, and the finished table is installed.
void MainFrame::set_app_accelerators() {
    for (const auto& [id, key] : app_shortcut_actions_) {
        wxWindow::UnreserveControlId(id);
        // The handler goes with its id: a released id can be handed out again, and a leftover
        // handler would then run the old action for it.
        command_handlers_.erase(id);
    }
    app_shortcut_actions_.clear();
    AcceleratorIds ids;
    ids.quick_navigation = command_ids_[C::ID_TOGGLE_QUICK_NAVIGATION];
    // Nine digits, counted from 0: entry 0 is the first timeline or account.
    // install_shortcut_commands() puts its handlers on the same ids, so the two loops must cover
    // the same range.
    for (int i = 0; i < 9; ++i) {
        ids.timelines.push_back(timeline_digit_id(i));
        ids.accounts.push_back(account_digit_id(i));
    }
    ids.context_help = command_ids_[C::ID_CONTEXT_HELP];
    installed_accelerators_ =
        accelerator_rows(command_shortcut_actions(), command_shortcuts(), ids);
    std::vector<wxAcceleratorEntry> entries;
    // Taken by reference because the new id is written back into installed_accelerators_, which
    // must agree with the table that is installed.
    for (AcceleratorRow& row : installed_accelerators_) {
        // A row with a special key has no menu command behind it, so it gets an id and a handler
        // of its own here. The other rows keep the command id they came with.
        if (!row.special_key.empty()) {
            row.id = wxWindow::NewControlId();
            app_shortcut_actions_[row.id] = row.special_key;
            // The lambda holds its own copy of the key, since the row it came from is replaced at
            // the next rebuild.
            set_command_handler(
                row.id, [this, key = row.special_key] { perform_configured_shortcut(key); });
        }
        entries.emplace_back(int(row.flags), row.key_code, row.id);
    }
    // The new table replaces the previous one entirely, so entries has to hold every key and not
    // just the changed ones.
    SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
}

// Releases the system-wide key and the window id of each entry, then empties the map, so a second
// call finds nothing to do.
void MainFrame::unregister_global_hotkeys() {
    for (const auto& [id, key] : registered_hotkeys_) {
        platform::unregister_hotkey(id);
        wxWindow::UnreserveControlId(id);
    }
    registered_hotkeys_.clear();
}

// Starts from a clean slate by dropping the old hotkeys, then registers each planned one by
// itself: one refused combination does not stop the rest. Every failure is logged separately, but
// the user hears a single announcement at the end.
void MainFrame::register_global_hotkeys() {
    unregister_global_hotkeys();
    const HotkeyPlan plan = global_hotkey_plan(command_shortcut_actions(), command_shortcuts());
    bool failed = !plan.failures.empty();
    // The callback can outlive the window. The weak pointer is tested first, so closed_ is read
    // only while alive_ still exists.
    std::weak_ptr<bool> alive = alive_;
    for (const PlannedHotkey& hotkey : plan.hotkeys) {
        const int id = wxWindow::NewControlId();
        if (platform::register_hotkey(id, hotkey.combination, [this, alive](int pressed) {
                if (alive.lock() && !closed_) on_global_hotkey(pressed);
            })) {
            // Only a hotkey that was really registered enters the map, so
            // unregister_global_hotkeys() releases exactly what is held.
            registered_hotkeys_[id] = hotkey.action_key;
        } else {
            wxWindow::UnreserveControlId(id);
            failed = true;
            diagnostics_->log("global_hotkey_not_registered",
                              {{"action", hotkey.action_key}, {"keys", hotkey.combination}});
        }
    }
    // These actions failed while the plan was being made and never reached the loop above, so
    // there is no key combination to log with them.
    for (const std::string& name : plan.failures)
        diagnostics_->log("global_hotkey_not_registered", {{"action", name}});
    if (failed) announce(HOTKEYS_NOT_REGISTERED);
}

// Turns the id back into an action key and joins the path the window's own special keys use. An id
// that is not in the map is ignored.
void MainFrame::on_global_hotkey(int id) {
    const auto found = registered_hotkeys_.find(id);
    if (found != registered_hotkeys_.end()) perform_configured_shortcut(found->second);
}

// An action key stands either for a special action, handled by name, or for a menu command. The
// special one is tried first, and a key that is neither does nothing.
void MainFrame::perform_configured_shortcut(const std::string& action_key) {
    const ActionTarget target = action_target(action_key);
    if (target.special) return perform_global_shortcut(*target.special);
    if (target.command) run_command(*target.command);
}

// Directions are signed steps: -1 goes to the previous timeline or up a row, 1 to the next or
// down. A name not listed here falls through without effect.
void MainFrame::perform_global_shortcut(const std::string& name) {
    if (name == "next_timeline") return move_timeline_by(1);
    if (name == "previous_timeline") return move_timeline_by(-1);
    if (name == "timeline_up") return move_post_by(-1);
    if (name == "timeline_down") return move_post_by(1);
    if (name == "timeline_start") return move_post_to_edge(true);
    if (name == "timeline_end") return move_post_to_edge(false);
    if (name == "item_open") return on_view_post();
    if (name == "item_close") return close_active_item();
    if (name == "toggle_tray") return toggle_tray_visibility();
}

void MainFrame::install_shortcut_commands() {
    for (int i = 0; i < 9; ++i) {
        // The lambda copies i, so each handler keeps its own zero-based index: the handler for the
        // first digit asks for timeline 0.
        set_command_handler(timeline_digit_id(i),
                            [this, i] { request_timeline_switch(i, "accelerator"); });
        set_command_handler(account_digit_id(i), [this, i] { select_account_by_number(i); });
    }
    const std::vector<std::pair<CommandId, std::function<void()>>> rows = {
        {C::ID_COMMANDS, [this] { on_commands(); }},
        {C::ID_CONTEXT_HELP, [this] { on_context_help(); }},
        {C::ID_TOGGLE_TRAY, [this] { toggle_tray_visibility(); }},
        {C::ID_TIMELINE_BACK, [this] { navigate_timeline_history(-1); }},
        {C::ID_TIMELINE_FORWARD, [this] { navigate_timeline_history(1); }},
        {C::ID_FIND, [this] { on_find(); }},
        {C::ID_FIND_NEXT, [this] { on_find_next(); }},
        {C::ID_FIND_PREVIOUS, [this] { on_find_previous(); }},
        {C::ID_COPY_POST, [this] { on_copy_post(); }},
        {C::ID_COPY_LINK, [this] { on_copy_link(); }},
        {C::ID_OPEN_POST_WEB, [this] { on_open_web(); }},
        {C::ID_OPEN_LINKS, [this] { on_open_links(); }},
        {C::ID_SPEAK_FULL_POST, [this] { on_speak_full_post(); }},
    };
    for (const auto& [command, handler] : rows) set_command_handler(command, handler);
}

// ---- closing, moving and the history ----

void MainFrame::close_active_item() {
    // Looks first for a shown, active top-level window other than this one, and only then for the
    // window that holds the keyboard focus. The main window itself is never chosen.
    wxWindow* target = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (window != this && window->IsShown() &&
            static_cast<wxTopLevelWindow*>(window)->IsActive())
            target = window;
    if (!target) {
        if (wxWindow* focus = wxWindow::FindFocus()) {
            wxWindow* top = wxGetTopLevelParent(focus);
            if (top != this) target = top;
        }
    }
    // The cast gives null both when no window was found and when the window is not a dialog, and
    // in both cases the user hears that nothing is open.
    if (auto* dialog = dynamic_cast<wxDialog*>(target)) {
        // A modal dialog has to leave through EndModal so that the ShowModal call waiting on it
        // returns. The code wxID_CLOSE differs from wxID_OK, so callers such as on_find() take it
        // as a cancel.
        if (dialog->IsModal())
            dialog->EndModal(wxID_CLOSE);
        else
            dialog->Close();
        return;
    }
    services_.speaker->speak("No open item");
}

void MainFrame::move_timeline_by(int direction) {
    if (!areas_) return;
    // GetSelection gives -1 when nothing is selected; that is raised to 0, so the move then counts
    // from the first timeline.
    const int current = std::max(areas_->GetSelection(), 0);
    if (const auto target = wrapped_timeline_target(int(areas_->GetCount()), current, direction))
        request_timeline_switch(*target, "global_shortcut");
}

// The position in timeline_order_, or wxNOT_FOUND when the name is not there. Callers must test
// for that before using it as an index.
int MainFrame::timeline_index_by_name(const std::string& name) const {
    const auto found = std::find(timeline_order_.begin(), timeline_order_.end(), name);
    return found == timeline_order_.end() ? wxNOT_FOUND : int(found - timeline_order_.begin());
}

// Starts the history afresh from one timeline: the given name, else the current area, else the one
// selected in the list.
void MainFrame::reset_timeline_navigation_history(const std::string& name) {
    std::string target = name;
    if (target.empty()) target = current_area_;
    if (target.empty()) target = selected_area();
    navigation_history_.reset(target, timeline_order_);
}

void MainFrame::record_timeline_navigation(const std::string& name) {
    navigation_history_.record(name, timeline_order_);
}

// A step of -1 goes back and 1 goes forward. The history object picks the target from the
// timelines that exist now; the outcome is either a switch or, failing that, a message such as one
// for having nowhere to go.
void MainFrame::navigate_timeline_history(int direction) {
    std::string fallback = current_area_.empty() ? selected_area() : current_area_;
    const auto step =
        navigation_history_.navigate(direction, timeline_order_, selected_area(), fallback);
    if (step.switch_to)
        request_timeline_switch(*step.switch_to, "timeline_history", false);
    else if (!step.message.empty())
        announce(step.message);
}

// Speaks the row as the list shows it, so it must come after the selection has moved. With no row
// selected it stays silent.
void MainFrame::speak_selected_row() {
    const int row = actual_selected_post_index();
    if (row >= 0 && posts_)
        services_.speaker->speak(posts_->GetString(unsigned(row)).ToStdString());
}

// Moves the selection in code and speaks the row itself, since the action may arrive by a
// system-wide key while another window has the focus.
void MainFrame::move_post_by(int direction) {
    // Row numbers mean something only while the list shows the selected timeline's posts, so a
    // mismatch ends the move here.
    if (!ensure_visible_posts_match_selected_area("move_post_by")) return;
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const int current = selected_post_index();
    const int target = clamped_row_target(posts_count(), current, direction);
    select_post_row(target, false, false);
    speak_selected_row();
    // At an end of the list the clamped target equals the current row, and that equality is what
    // forces the sound. With 20 posts, moving down from row 19 gives 19 again.
    play_boundary_sound_if_needed(target, target == current);
}

void MainFrame::move_post_to_edge(bool start) {
    if (!ensure_visible_posts_match_selected_area("move_post_to_edge")) return;
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    // Rows count from 0, so with 50 posts the end is row 49. The empty list was turned away above,
    // which keeps this from becoming -1.
    const int target = start ? 0 : posts_count() - 1;
    select_post_row(target, false, false);
    speak_selected_row();
    play_boundary_sound_if_needed(target, true);
}

// Without a row the selected one is judged. The gate is told the timeline as well as the row and
// the count, and force marks a move that ran into an edge or was sent to one.
void MainFrame::play_boundary_sound_if_needed(std::optional<int> row, bool force) {
    const int count = posts_count();
    if (count == 0) return;
    const int at = row ? *row : selected_post_index();
    if (boundary_sound_gate_.should_play(current_area_, at, count, force))
        play_sound_event("boundary");
}

// ---- the Command Centre and context help ----

void MainFrame::on_commands() {
    // The Centre stays up while the command opens its windows (over this one) and
    // goes as the first of them shows: nothing of this window is read between the
    // two. A command without a window of its own comes back here as it goes.
    CommandPaletteDialog dialog(this, command_palette_commands(true));
    if (dialog.ShowModal() != wxID_OK) return;
    if (const std::optional<int> chosen = dialog.selected_command_id()) run_command(*chosen);
}

std::string MainFrame::context_help_text() {
    wxWindow* focus = wxWindow::FindFocus();
    // The test for a non-null focus matters in these comparisons: with no focus, a list pointer
    // that is still null would otherwise match it.
    if (focus && focus == accounts_list_) return main_window_help_text(MainHelpTarget::Accounts);
    if (focus && focus == areas_) return main_window_help_text(MainHelpTarget::Timelines);
    if (focus && focus == posts_)
        return main_window_help_text(MainHelpTarget::Posts, quick_navigation_enabled_);
    if (auto* button = dynamic_cast<wxButton*>(focus)) {
        std::string label = platform::accessible_name(button).ToStdString();
        // The label is the fallback when the button has no accessible name. The mnemonic marks are
        // taken out, so "&Open" reads as "Open".
        if (label.empty()) label = base::replace_all(button->GetLabel().ToStdString(), "&", "");
        return main_window_help_text(MainHelpTarget::Button, false, label);
    }
    return main_window_help_text(MainHelpTarget::Window);
}

void MainFrame::on_context_help() { show_context_help(this, context_help_text()); }

// ---- the posts list's keys ----

void MainFrame::bind_shortcut_handlers() {
    // Done before the check on posts_, so the history has its starting timeline even when there is
    // no posts list to bind.
    reset_timeline_navigation_history();
    if (!posts_) return;
    posts_->Bind(wxEVT_KEY_DOWN, &MainFrame::on_post_key, this);
    // GTK's list turns Enter on a row into an activation, as a double-click is.
    posts_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        if (!ensure_visible_posts_match_selected_area("post_key")) return;
        // The list event carries no modifier state, so the Ctrl key is read from the keyboard.
        // This matches Ctrl+Enter in on_post_key().
        if (wxGetKeyState(WXK_CONTROL)) return run_command(command_ids_[C::ID_PLAY_MEDIA]);
        on_view_post();
    });
}

// True means the key is used up and the list must not see it; false lets on_post_key() go on with
// its own handling. Keys with Ctrl, Alt or Shift are left alone.
bool MainFrame::handle_quick_navigation_post_key(wxKeyEvent& event) {
    if (event.ControlDown() || event.AltDown() || event.ShiftDown()) return false;
    if (const int digit = digit_of_key(event); digit >= 0) {
        // Follows the digit row from left to right: 1 is timeline 0, 9 is timeline 8, and 0 stands
        // for the tenth, index 9.
        request_timeline_switch(digit == 0 ? 9 : digit - 1, "quick_navigation");
        return true;
    }
    const int code = event.GetKeyCode();
    if (code == WXK_ESCAPE) {
        // A built-in timeline or the United View stays, without a word.
        on_close_timeline(true);
        return true;
    }
    // Arrows, Enter, Home, End and Delete fall outside the printable range and go back to
    // on_post_key(). Anything inside it, the space included, is consumed below even when no
    // command belongs to it.
    if (code < 32 || code > 126) return false;
    const char letter = char(std::toupper(code));
    if (letter == 'N') {
        run_command(wxID_NEW);
        return true;
    }
    const std::map<char, C> commands = {{'R', C::ID_REPLY},
                                        {'A', C::ID_REPLY_ALL},
                                        {'D', C::ID_DIRECT_MESSAGE},
                                        {'Q', C::ID_QUOTE},
                                        {'G', C::ID_CONVERSATION},
                                        {'I', C::ID_DESCRIBE_IMAGE},
                                        {'O', C::ID_OPEN_LINKS},
                                        {'/', C::ID_SEARCH},
                                        {'C', C::ID_SPEAK_REFERENCE_POST},
                                        {'T', C::ID_CHATGPT_TEXT_TOOLS},
                                        {'E', C::ID_TRANSLATE_TEXT},
                                        {'P', C::ID_VIEW_PROFILE},
                                        {'U', C::ID_USER_TIMELINE},
                                        {'V', C::ID_VOTE_POLL},
                                        {'Y', C::ID_SPEAK_RELATIONSHIP}};
    // These three letters have no fixed command: the post's present state decides whether they set
    // or undo.
    const bool toggle = letter == 'F' || letter == 'B' || letter == 'K';
    const auto found = commands.find(letter);
    if (found == commands.end() && !toggle) return true;  // no type-ahead in the list
    // A mismatch still reports the key as used, or the letter would reach the list and move the
    // selection there.
    if (!ensure_visible_posts_match_selected_area("quick_navigation")) return true;
    if (found != commands.end()) {
        run_command(command_ids_[found->second]);
        return true;
    }
    // With nothing selected an empty object takes the place of the post.
    const Json empty = Json::object();
    const Json* item = selected_item() ? selected_item() : &empty;
    // A notification entry wraps its post under "status"; other entries are the post itself. The
    // const [] needs the key to exist, so every wrapper must carry "status", even if its value is
    // null.
    const Json& status = item->contains("notification") ? (*item)["status"] : *item;
    const Json& post = shown_status(status);
    // Each flag is looked up under the different names the services use. A post with "favourited"
    // true leads to ID_UNFAVOURITE, one without any of the names set to ID_FAVOURITE.
    if (letter == 'F')
        run_command(
            command_ids_[viewer_flag(post, {"favourited", "favorited", "like"}) ? C::ID_UNFAVOURITE
                                                                                : C::ID_FAVOURITE]);
    else if (letter == 'B')
        run_command(
            command_ids_[viewer_flag(post, {"reblogged", "reposted", "repost"}) ? C::ID_UNBOOST
                                                                                : C::ID_BOOST]);
    else
        run_command(command_ids_[viewer_flag(post, {"bookmarked", "bookmark"}) ? C::ID_UNBOOKMARK
                                                                               : C::ID_BOOKMARK]);
    return true;
}

// Order matters: help comes first, then quick navigation, then the fixed keys. Returning without
// Skip() swallows the key, while Skip() passes it to the list, which then moves the selection
// itself.
void MainFrame::on_post_key(wxKeyEvent& event) {
    if (is_context_help_key(event)) return on_context_help();
    if (quick_navigation_enabled_ && handle_quick_navigation_post_key(event)) return;
    const int code = event.GetKeyCode();
    const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    const bool up = code == WXK_UP || code == WXK_NUMPAD_UP;
    const bool down = code == WXK_DOWN || code == WXK_NUMPAD_DOWN;
    if ((up || down || enter) && !ensure_visible_posts_match_selected_area("post_key")) return;
    const int modifiers = event.GetModifiers();
    if (modifiers == wxMOD_CONTROL) {
        const int digit = digit_of_key(event);
        // Ctrl+1 asks for timeline 0. Starting at 1 leaves out both Ctrl+0 and the -1 for keys
        // that are no digit.
        if (digit >= 1) return request_timeline_switch(digit - 1, "post_key");
    }
    if ((code == WXK_HOME || code == WXK_END) && modifiers == wxMOD_NONE) {
        // The row about to be selected gets its relative time renewed before the list moves there,
        // so the text is current when the selection lands. Only that row is rebuilt.
        if (relative_timestamps_enabled() && posts_count() > 0)
            refresh_relative_post_rows({code == WXK_HOME ? 0 : posts_count() - 1});
        return event.Skip();
    }
    if (up || down) {
        const int count = posts_count();
        if (count == 0) return event.Skip();
        const int selected = actual_selected_post_index();
        // With nothing selected there is no row to go up from, so the key is dropped; Down goes on
        // to work out a target.
        if (selected < 0 && up) return;
        const int target = clamped_row_target(count, selected, up ? -1 : 1);
        if (relative_timestamps_enabled()) refresh_relative_post_rows({target});
        // The list would not move, so the key is swallowed and the boundary sound played instead.
        // On row 29 of 30 posts, Down gives the target 29 again and ends here.
        if (selected >= 0 && target == selected)
            return play_boundary_sound_if_needed(selected, true);
        return event.Skip();
    }
    const bool left = code == WXK_LEFT || code == WXK_NUMPAD_LEFT;
    const bool right = code == WXK_RIGHT || code == WXK_NUMPAD_RIGHT;
    // The modifiers are compared exactly: Alt alone walks the history, Ctrl alone changes
    // timeline, and any other combination reads the neighbouring column. All three return, so Left
    // and Right are not passed on from here.
    if ((left || right) && modifiers == wxMOD_ALT) return navigate_timeline_history(left ? -1 : 1);
    if ((left || right) && modifiers == wxMOD_CONTROL) return move_timeline_by(left ? -1 : 1);
    if (left || right) return move_spoken_column(left ? -1 : 1);
    if (code == WXK_DELETE || code == WXK_NUMPAD_DELETE) return run_command(wxID_DELETE);
    if (enter) {
        if (event.ControlDown()) return run_command(command_ids_[C::ID_PLAY_MEDIA]);
        return on_view_post();
    }
    event.Skip();
}

// ---- find ----

void MainFrame::on_find() {
    FindDialog dialog(this, find_text_, find_forward_);
    if (dialog.ShowModal() != wxID_OK) return;
    // The stripped text is stored even when it is empty. That clears the last search, and the next
    // Find Next opens the dialog again.
    find_text_ = base::python_strip(dialog.get_value());
    find_forward_ = dialog.search_forward();
    if (find_text_.empty()) return;
    find_in_current_list(find_forward_, true, true);
}

// These two go strictly forward and strictly back, whatever direction was last chosen in the
// dialog.
void MainFrame::on_find_next() { find_in_current_list(true, true); }
void MainFrame::on_find_previous() { find_in_current_list(false, true); }

void MainFrame::find_in_current_list(bool forward, bool start_after, bool speak_found_row) {
    // Without a search text the dialog is opened. It calls back here only with a non-empty text,
    // so the two cannot go round in circles.
    if (find_text_.empty()) return on_find();
    if (posts_count() == 0) return show_error("No posts to search.");
    // The search runs over the rows as displayed, so it matches what the user can read in the list
    // and not hidden fields of the post.
    std::vector<std::string> rows;
    for (unsigned i = 0; i < posts_->GetCount(); ++i)
        rows.push_back(posts_->GetString(i).ToStdString());
    const auto found =
        find_matching_row(rows, find_text_, selected_post_index(), forward, start_after);
    if (!found) return announce("Not found");
    select_post_row(*found, true, true);
    shell::SpeakOptions options;
    // The result cuts off speech still in progress, so that repeated searches do not queue up
    // behind each other.
    options.interrupt = true;
    if (speak_found_row) {
        SetStatusText(rows[size_t(*found)]);
        services_.speaker->speak(rows[size_t(*found)], options);
    } else {
        services_.speaker->speak("Found " + find_text_, options);
    }
}

// ---- copying ----

bool MainFrame::copy_text_to_clipboard(const std::string& text, const std::string& message,
                                       bool announce_it) {
    // An empty text leaves the clipboard untouched and says nothing. On success the status bar is
    // always updated; announce_it decides only whether the outcome is spoken.
    if (text.empty()) return false;
    if (!platform::set_clipboard_text_persistent(text)) {
        if (announce_it) services_.speaker->speak("Could not copy to clipboard");
        return false;
    }
    SetStatusText(message);
    if (announce_it) services_.speaker->speak(message);
    return true;
}

// Returns a borrowed pointer into current_statuses_, good only until that entry is replaced. It is
// null when nothing is selected, when the row has no matching entry, or when the entry is not an
// object, and callers rely on that one test.
const Json* MainFrame::selected_item() const {
    const int row = actual_selected_post_index();
    if (row < 0 || row >= int(current_statuses_.size())) return nullptr;
    const TimelineItem& item = current_statuses_[size_t(row)];
    return item && item->is_object() ? item.get() : nullptr;
}

void MainFrame::on_copy_post() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const Json* item = selected_item();
    if (!item) return;
    const bool wrapper = item->contains("notification");
    const Json& status = wrapper ? (*item)["status"] : *item;
    // A notification can come without a post, and then there is nothing to copy.
    if (!status.is_object()) return;
    std::string text;
    if (!result_row_type(status).empty()) {
        // A result row has no post to copy: its line is what the user reads.
        text = posts_->GetString(unsigned(actual_selected_post_index())).ToStdString();
    } else {
        const RowContext context = row_context(settings(), block());
        text = copyable_post_text(context, status, wrapper ? (*item)["notification"] : Json());
    }
    (void)copy_text_to_clipboard(text, "Post copied.", false);
}

void MainFrame::on_copy_link() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const Json* item = selected_item();
    if (!item) return;
    const Json& status = item->contains("notification") ? (*item)["status"] : *item;
    const std::vector<Link> links = copy_link_candidates(status);
    if (links.empty()) return announce("No URL found in this post");
    // A single link is copied straight away; the dialog appears only when there is a choice to
    // make.
    if (links.size() == 1) {
        (void)copy_text_to_clipboard(links.front().second, "Link copied.");
        return;
    }
    // Alt+O: "&Cancel" beside it has Alt+C, and a key two buttons share presses neither.
    LinkListDialog dialog(this, links, "Copy Link", "Links", "C&opy");
    if (dialog.ShowModal() != wxID_OK) return;
    if (const auto address = dialog.selected_url())
        (void)copy_text_to_clipboard(*address, "Link copied.");
}

// ---- the web ----

bool MainFrame::open_web_address(const std::string& address) {
    // Only web addresses go to the desktop's opener: a post's link may name anything.
    if (!is_web_address(address)) {
        diagnostics_->log("open_address_refused", {{"address", address}});
        return false;
    }
    // True means the opener accepted the address, and callers announce success only on that. The
    // other outcomes have already been logged or shown here.
    if (platform::open_with_shell(base::python_strip(address))) return true;
    show_error("The web browser could not be opened.");
    return false;
}

void MainFrame::on_open_web() {
    const Json* item = selected_item();
    if (!item) return;
    const Json& status = item->contains("notification") ? (*item)["status"] : *item;
    std::string address = result_row_url(status);
    // A result row is opened by its own address only; the post's "url" is used just for entries
    // that are not result rows.
    if (address.empty() && result_row_type(status).empty())
        address = id_member(shown_status(status), "url");
    if (address.empty()) return;
    if (open_web_address(address)) services_.speaker->speak("Opened on web");
}

void MainFrame::on_open_links() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const Json* item = selected_item();
    if (!item) return;
    const Json& status = item->contains("notification") ? (*item)["status"] : *item;
    if (!result_row_type(status).empty()) return;
    // The filtering comes before the counting, so links that are not web addresses neither appear
    // in the dialog nor stop a lone web link from being opened directly.
    std::vector<Link> links;
    for (const Link& link : open_link_candidates(status))
        if (is_web_address(link.second)) links.push_back(link);
    if (links.empty()) return announce("No external links found in this post");
    if (flag_value(settings(), "open_single_link_without_dialog")) {
        if (const auto single = single_link_to_open(links)) {
            if (open_web_address(single->second)) services_.speaker->speak("Opened link");
            // Returns even when opening failed, so the dialog does not follow the error.
            return;
        }
    }
    LinkListDialog dialog(this, links, "Links", "Links", "&Open");
    if (dialog.ShowModal() != wxID_OK) return;
    if (const auto address = dialog.selected_url())
        if (open_web_address(*address)) services_.speaker->speak("Opened link");
}

// ---- spoken columns ----

std::optional<PostColumnTexts> MainFrame::selected_column_texts() {
    const Json* item = selected_item();
    if (!item) return std::nullopt;
    const RowContext context = row_context(settings(), block());
    // For a notification the post and the notification are passed separately; a plain post fills
    // both places.
    if (item->contains("notification"))
        return status_columns(context, (*item)["status"], (*item)["notification"]);
    return status_columns(context, *item, *item);
}

void MainFrame::on_speak_full_post() {
    const Json* item = selected_item();
    if (!item) return;
    const Json& status = item->contains("notification") ? (*item)["status"] : *item;
    if (!status.is_object() || !result_row_type(status).empty()) return;
    // Not tested before use below: the result is empty only when no item is selected, and that was
    // ruled out above.
    const auto texts = selected_column_texts();
    std::vector<std::string> columns, values;
    for (int position : selected_post_column_indices(block())) {
        // Positions outside 0 to 7 have no entry in the name table and are skipped rather than
        // read past its end.
        if (position < 0 || position >= 8) continue;
        columns.push_back(shortcut_post_column_names()[size_t(position)]);
        values.push_back((*texts)[size_t(position)]);
    }
    const std::string text = full_row_text(columns, values);
    if (!text.empty()) services_.speaker->speak(text);
}

std::string MainFrame::spoken_column_text() {
    const Json* item = selected_item();
    const std::vector<std::string> columns = post_columns();
    if (!item || columns.empty()) return "";
    // The column set may have shrunk since the last move: a remembered column 6 with four columns
    // left becomes 3.
    current_column_ = std::clamp(current_column_, 0, int(columns.size()) - 1);
    const std::string& name = columns[size_t(current_column_)];
    const auto& names = shortcut_post_column_names();
    const auto position = std::find(names.begin(), names.end(), name) - names.begin();
    // A name missing from the table gives the end position, 8. There is no text to look up for it,
    // so the name alone is spoken.
    if (position >= 8) return name;
    return spoken_column_message(name, (*selected_column_texts())[size_t(position)]);
}

void MainFrame::speak_spoken_column(const std::string& prefix) {
    std::string text = spoken_column_text();
    if (text.empty()) return;
    if (!prefix.empty()) text = prefix + ", " + text;
    SetStatusText(text);
    services_.speaker->speak(text);
    remember_current_position();
}

void MainFrame::move_spoken_column(int direction) {
    const std::vector<std::string> columns = post_columns();
    if (posts_count() == 0 || columns.empty()) return;
    // A column needs a row to read from, so the first post is selected when none is.
    if (actual_selected_post_index() < 0) select_post_row(0, false, false);
    // Qualified because this member hides the free function of the same name, which only computes
    // the new column and the prefix to speak.
    const auto step = social::move_spoken_column(
        std::clamp(current_column_, 0, int(columns.size()) - 1), int(columns.size()), direction);
    current_column_ = step.column;
    speak_spoken_column(step.prefix);
}

// ---- the notification area ----

void MainFrame::ensure_taskbar_icon() {
    // Creates the icon once; further calls keep the existing one.
    if (!taskbar_icon_) taskbar_icon_ = std::make_unique<QuilmoSocialTaskBarIcon>(this, *this);
}

void MainFrame::remove_taskbar_icon() { taskbar_icon_.reset(); }

void MainFrame::hide_to_tray(bool announce_it) {
    // The icon comes before Hide(), so the user is not left without a visible way back to the
    // window.
    ensure_taskbar_icon();
    Hide();
    if (announce_it) services_.speaker->speak("QuilmoSocial minimized to system tray");
}

void MainFrame::restore_from_tray(bool announce_it) {
    Show();
    // The window may have been hidden while minimised, and Show() alone would bring it back still
    // minimised.
    Iconize(false);
    Raise();
    remove_taskbar_icon();
    if (announce_it) services_.speaker->speak("QuilmoSocial restored");
}

void MainFrame::toggle_tray_visibility() {
    // A minimised window counts as not visible, so the toggle restores it rather than hiding it.
    if (IsShown() && !IsIconized())
        hide_to_tray();
    else
        restore_from_tray();
}

void MainFrame::on_iconize(wxIconizeEvent& event) {
    if (event.IsIconized() && flag_value(settings(), "minimize_to_tray")) {
        // Read now, because the hiding runs later and the window may no longer be active by then.
        // It becomes announce_it, so a window minimised in the background goes to the tray
        // silently.
        const bool active = IsActive();
        std::weak_ptr<bool> alive = alive_;
        // Hiding is put off until this event has been dealt with. The window may be gone or closed
        // by then, hence the same check as for the hotkeys.
        services_.scheduler->post([this, alive, active] {
            if (alive.lock() && !closed_) hide_to_tray(active);
        });
        return;
    }
    event.Skip();
}

}  // namespace quilmo::social
