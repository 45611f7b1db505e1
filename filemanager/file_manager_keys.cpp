// The file list's own keys and words: tags, the reading column, the size report,
// where am I, context help, type-ahead and the window's key road.
#include "filemanager/file_manager_frame.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/drives.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "filemanager/settings.h"
#include "filemanager/variant.h"
#include "filemanager/zip_archive.h"
#include "shell/context_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/where_am_i.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using shell::wx;

namespace {

// What the size worker hands back: the summed bytes and skipped entries, and how many paths were
// chosen. A folder counts as one there, whatever it holds.
struct SizeReport {
    SizeResult size;
    std::size_t count = 0;
};

}  // namespace

// --- Tags, reading column, size ---------------------------------------------

void QuilmoFileManagerFrame::toggle_tag() {
    const FileItem* item = selected_item();
    if (!item) return;
    const std::string key = item_action_key(*item);
    // An item without an action key cannot be tagged, since tags_ holds these keys and not rows.
    if (key.empty()) return;
    // The erase answers both questions at once: it returns 1 when the key was there, so the tag is
    // gone, and 0 when the item still has to be tagged.
    if (tags_.erase(key)) {
        output_status("Tag removed.");
    } else {
        tags_.insert(key);
        indicate_tagged_item();
    }
    update_status();
}

void QuilmoFileManagerFrame::clear_tags() {
    if (tags_.empty()) return;
    tags_.clear();
    output_status("All tags cleared.");
    update_status();
}

void QuilmoFileManagerFrame::on_ctrl_shift_d() {
    const double now = monotonic_();
    // A second press within 1.5 seconds clears all tags. Zero means that no first press is
    // waiting, and resetting to it makes a third press start anew: presses at 10.0 and 11.2 clear,
    // one at 11.5 again handles only the selected item.
    if (last_ctrl_shift_d_time_ != 0 && now - last_ctrl_shift_d_time_ <= 1.5) {
        last_ctrl_shift_d_time_ = 0;
        clear_tags();
        return;
    }
    last_ctrl_shift_d_time_ = now;
    const FileItem* item = selected_item();
    if (!item) {
        output_status("No item selected.");
        return;
    }
    if (tags_.erase(item_action_key(*item))) {
        output_status("Tag removed.");
        update_status();
    } else {
        output_status("Item is not tagged.");
    }
}

void QuilmoFileManagerFrame::report_tags() {
    if (tags_.empty()) {
        output_status("No tagged items.");
        return;
    }
    std::vector<std::string> names;
    // In archives and on devices the names come from the rows, so only tagged items in the list
    // are counted here. Elsewhere the keys are split as paths, and tagged items without a row are
    // named too. report_tag_count always counts the whole set.
    if (view_.in_archive() || view_.in_portable_device()) {
        for (const auto& i : items_)
            if (is_tagged(i)) names.push_back(i.display_name());
    } else {
        for (const auto& key : tags_) {
            // The last part of the path, also when it ends in a slash: "/data/music/" becomes
            // "/data/music" and then "music". A key without a slash is used whole.
            std::string k = key;
            while (k.size() > 1 && k.back() == '/') k.pop_back();
            const auto slash = k.rfind('/');
            names.push_back(slash == std::string::npos ? k : k.substr(slash + 1));
        }
    }
    output_status(std::to_string(names.size()) + " tagged: " + base::join(names, ", "));
}

void QuilmoFileManagerFrame::report_tag_count() {
    output_status(item_count_text(static_cast<long long>(tags_.size())) + " tagged.");
}

void QuilmoFileManagerFrame::select_all_items() {
    // Cleared first, so that a placeholder row selected before does not stay selected.
    list_->UnselectAll();
    std::size_t count = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].is_placeholder) continue;
        list_->Select(model_->GetItem(static_cast<unsigned>(i)));
        if (!first) first = i;
        ++count;
    }
    // Selecting rows does not settle where the keyboard stands, so the first real row is made the
    // current one and scrolled into view.
    if (first) {
        list_->SetCurrentItem(model_->GetItem(static_cast<unsigned>(*first)));
        list_->EnsureVisible(model_->GetItem(static_cast<unsigned>(*first)));
    }
    output_status(item_count_text(static_cast<long long>(count)) + " selected.");
}

void QuilmoFileManagerFrame::move_reading_column(int direction) {
    const FileItem* item = selected_item();
    if (!item) {
        output_status("No item selected.");
        return;
    }
    const int count = static_cast<int>(view_columns(view_).size());
    // A step past either end stays on the outer column and reads it again with a notice. With four
    // columns, a step of 1 from column 3 gives 4, which is set back to 3 after "End of columns."
    int column = current_column_ + direction;
    std::string begin;
    if (column < 0) {
        column = 0;
        begin = "Beginning of columns. ";
    } else if (column >= count) {
        column = count - 1;
        begin = "End of columns. ";
    }
    current_column_ = column;
    output_status(begin + column_reading(view_, *item, column));
}

void QuilmoFileManagerFrame::on_report_selected_size() {
    const auto count_text = [](std::size_t n) {
        return item_count_text(static_cast<long long>(n));
    };
    // Here sizes come from the listing or the archive and are added up at once; only ordinary
    // paths below go to the worker.
    if (view_.in_portable_device() || view_.in_archive()) {
        const auto chosen = action_items();
        if (chosen.empty()) {
            output_status("No item selected.");
            return;
        }
        std::uint64_t total = 0;
        for (const auto& i : chosen) {
            if (i.is_dir) {
                if (view_.in_portable_device()) {
                    // One folder on a device ends the whole report, because a total without it
                    // would be too small.
                    output_status("Folder size is not available on this portable device.");
                    return;
                }
                total += archive_folder_size(*view_.archive_path, i.zip_name.value_or(""));
            } else {
                // A file whose size is unknown adds nothing to the total.
                total += i.size.value_or(0);
            }
        }
        output_status(count_text(chosen.size()) + " selected. Total size " + format_size(total) +
                      ".");
        return;
    }
    const auto paths = action_paths();
    if (paths.empty()) {
        output_status("No item selected.");
        return;
    }
    // One calculation at a time: the flag goes up before the task starts and comes down in its
    // second function, which receives the finished report.
    if (size_report_running_) {
        output_status("Size calculation already running.");
        return;
    }
    size_report_running_ = true;
    output_status("Calculating selected size.");
    // The worker has its own copy of the paths, so a selection changed meanwhile does not alter
    // the sum. It leaves the window alone; only the second function speaks.
    size_task_.run(
        [paths](const shell::TaskContext&) {
            SizeReport report;
            report.count = paths.size();
            for (const auto& p : paths) {
                const SizeResult r = folder_or_file_size(p);
                report.size.total += r.total;
                report.size.skipped += r.skipped;
            }
            return report;
        },
        [this, count_text](SizeReport report) {
            size_report_running_ = false;
            output_status(count_text(report.count) + " selected. Total size " +
                          format_size(report.size.total) + "." +
                          (report.size.skipped ? " Some items could not be measured." : ""));
        });
}

// --- Words ------------------------------------------------------------------

std::string QuilmoFileManagerFrame::where_am_i_text() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (shell::focus_within(focus, location_)) {
        const std::string text = location_->GetValue().utf8_str().data();
        return "Location, " + (text.empty() ? std::string("blank") : text) + ".";
    }
    if (platform::holds_focus(drive_box_)) {
        // The box may have no selection. That is a negative number, so it is tested before the
        // cast to unsigned.
        const int chosen = drive_box_->GetSelection();
        return "Drive, " +
               (chosen == wxNOT_FOUND
                    ? std::string("no drive selected")
                    : drive_box_->GetString(static_cast<unsigned>(chosen)).utf8_str().data()) +
               ".";
    }
    if (shell::focus_within(focus, list_)) {
        // Counted in place: a copy of every row is felt in a large folder.
        const FileItem* focused = selected_item();
        // selected_index() may be read here because selected_item() has just found a row.
        const std::size_t last = focused ? *selected_index() : 0;
        std::size_t real = 0;
        std::optional<std::size_t> position;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            // Counted before the position is taken, so positions start at 1 and leave out
            // placeholders: with a placeholder, "a" and "b" in the list and the focus on "b", the
            // result is 2 of 2.
            if (!items_[i].is_placeholder) ++real;
            if (focused && i == last) position = real;
        }
        return where_am_i_list_text(view_, real, position, focused ? focused->display_name() : "",
                                    focused && is_tagged(*focused));
    }
    // Any other control is named by its accessible name, and the window title answers when that is
    // empty or nothing has the focus.
    if (focus) {
        const std::string name = platform::accessible_name(focus).utf8_str().data();
        if (!name.empty()) return name + ".";
    }
    return GetTitle().utf8_str().data();
}

std::string QuilmoFileManagerFrame::context_help_text() const {
    wxWindow* focus = wxWindow::FindFocus();
    // The first matching control decides; a focus anywhere else, or none at all, gets the help for
    // the window.
    std::string text;
    if (platform::holds_focus(drive_box_))
        text = drive_box_help();
    else if (shell::focus_within(focus, location_))
        text = location_field_help();
    else if (shell::focus_within(focus, list_))
        text = file_list_help(view_);
    else if (focus == status_)
        text = status_line_help();
    else
        text = window_help();
    return text;
}

// --- Keys -------------------------------------------------------------------

bool QuilmoFileManagerFrame::handle_type_ahead(const wxKeyEvent& event) {
    // True means that the key is used up. Keys with these modifiers are left to the shortcuts;
    // Shift is not tested, as capitals and many signs need it.
    if (event.ControlDown() || event.AltDown() || event.MetaDown() || event.RawControlDown())
        return false;
    wxChar32 c = static_cast<wxChar32>(event.GetUnicodeKey());
    // Without a Unicode character the key code serves, but only in the printable ASCII range, so
    // arrows and function keys are turned away.
    if (c == WXK_NONE) {
        const int code = event.GetKeyCode();
        if (code < 32 || code > 126) return false;
        c = static_cast<wxChar32>(code);
    }
    // Control characters such as Enter, Escape and Backspace go back unused, so that
    // handle_file_list_key can still take them.
    if (c < 32 || c == 127 || c > 0x10FFFF) return false;
    std::string character;
    base::append_utf8(character, static_cast<char32_t>(c));
    if (character == "/") {
        report_tags();
        return true;
    }
    // The search sees real items only, and rows leads back to the list: with a placeholder in row
    // 0, match 1 in names is row 2.
    std::vector<std::string> names;
    std::vector<std::size_t> rows;
    std::optional<std::size_t> focused_position;
    const auto focused = selected_index();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].is_placeholder) continue;
        if (focused && *focused == i) focused_position = names.size();
        names.push_back(items_[i].display_name());
        rows.push_back(i);
    }
    if (names.empty()) return true;
    const double now = monotonic_();
    // Both the search and the pause test need the time of the previous character, so
    // last_search_time_ is replaced only after them.
    const auto result =
        typeahead_result(names, search_text_, character, focused_position, now, last_search_time_);
    const bool paused = now - last_search_time_ > TYPEAHEAD_TIMEOUT_SECONDS;
    last_search_time_ = now;
    // A miss soon after the last character keeps the prefix, so one wrong letter does not lose
    // what was typed; a miss after a pause clears it.
    if (result) {
        search_text_ = result->prefix;
        set_focused_index(rows[result->index]);
    } else if (paused) {
        search_text_.clear();
    }
    return true;
}

bool QuilmoFileManagerFrame::handle_file_list_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if (key == 'A' && ctrl && !alt && !shift) {
        select_all_items();
        return true;
    }
    // The list's own keyboard menu request does not reach wx on every toolkit.
    if ((key == WXK_F10 && shift && !ctrl && !alt) || key == WXK_MENU || key == WXK_WINDOWS_MENU) {
        on_context_menu();
        return true;
    }
    switch (key) {
        case WXK_ESCAPE:
            // Escape first stops a running search. Only when there was none to stop does it drop
            // the typed prefix and all tags.
            if (!cancel_search()) {
                search_text_.clear();
                clear_tags();
            }
            return true;
        case WXK_BACK:
            go_back();
            return true;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            search_text_.clear();
            if (alt)
                on_properties();
            else
                on_open_item();
            return true;
        case WXK_RIGHT:
            move_reading_column(1);
            return true;
        case WXK_LEFT:
            move_reading_column(-1);
            return true;
        case 'N':
            // Alt+Windows+N: no accelerator can hold the Windows key, so the list does.
            if (alt && event.MetaDown()) {
                report_tag_count();
                return true;
            }
            return false;
        case WXK_UP:
        case WXK_DOWN:
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
            // Moving by keyboard ends the typed prefix, but the key is returned unused so that the
            // list itself makes the move.
            search_text_.clear();
            return false;
        default:
            return false;
    }
}

void QuilmoFileManagerFrame::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // 1. The help key: the bound help takes it.
    if (shell::is_context_help_key(event, quilmo_file_manager_variant().context_help)) {
        // Skip passes the key on to the normal handling; a return without it uses the key up.
        event.Skip();
        return;
    }
    // 2. Enter in the drive box opens the chosen entry.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && platform::holds_focus(drive_box_)) {
        open_selected_drive();
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    const bool in_list = shell::focus_within(focus, list_);
    // 3. A character typed in the list is type-ahead.
    if (in_list && handle_type_ahead(event)) return;
    // 4. The named shortcuts; 5. the window's keys, unless the focused field needs the key.
    const shell::Key pressed = shell::key_of(event);
    // These come before the check of the focused field, so a configured shortcut also works while
    // the user is in the location field.
    for (const auto& [k, action] : configured_shortcut_actions_)
        if (k == pressed) return perform_configured_shortcut(action);
    if (!in_list && shell::focused_control_needs(focus, pressed)) {
        event.Skip();
        return;
    }
    for (const auto& k : window_keys_)
        if (k.key == pressed) return k.run();
    // The list's own keys come after the window's, so a window key with the same combination wins.
    if (in_list && handle_file_list_key(event)) return;
    event.Skip();
}

}  // namespace quilmo::filemanager
