// The window's commands: search and its results view, going up and back, the
// Downloads folder, Refresh, sorting, the two views, Properties, copying paths,
// Options, the Command Centre and the keys that reach them.
#include <algorithm>
#include <chrono>
#include <system_error>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/processes.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/dialogs.h"
#include "filemanager/drives.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/path_rules.h"
#include "filemanager/search.h"
#include "filemanager/settings.h"
#include "shell/command_palette.h"
#include "shell/data_files.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using shell::wx;

namespace {

// The error code overload makes a missing or unreadable path count as "not a folder" instead of
// throwing.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string field_name(SortField f) {
    return f == SortField::Name      ? "name"
           : f == SortField::Created ? "date created"
                                     : "date modified";
}

// The steady clock does not jump when the system time is changed, so differences between two
// readings can be used for timing. A single reading has no meaning as a date.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// --- Search ---------------------------------------------------------------------

void QuilmoFileManagerFrame::on_find() {
    // The places that cannot be searched, and a search already under way, are turned down before
    // the dialog opens, so nobody types a query that cannot start.
    if (view_.in_portable_device())
        return output_status("Search is not yet available on portable devices.");
    if (view_.in_archive()) return output_status("Search is not available inside zip files.");
    if (search_running_) return output_status("Search is already running.");
    FindDialog dialog(this, view_.search_filter_key,
                      [this](const std::string& t) { output_status(t); });
    // The flag covers just the time the modal dialog is up. It is cleared before the answer is
    // looked at, so no early return below can leave it set.
    showing_box_ = true;
    const int answer = dialog.ShowModal();
    showing_box_ = false;
    if (answer != wxID_OK) return output_status("Search cancelled.");
    const std::string text = dialog.search_text();
    // This catches an empty box. A query of two quote marks gets past it and is stopped in
    // start_search(), once the quotes have been taken off.
    if (text.empty()) return output_status("No search text.");
    start_search(text, view_.current_path, dialog.filter_key());
}

// Starts a walk in the background and returns at once. The folder and the query are checked before
// any state changes, so a refused search leaves the present view as it was. Results come back
// through add_search_results(), and the end through finish_search().
void QuilmoFileManagerFrame::start_search(const std::string& query, const fs::path& root,
                                          const std::string& filter_key) {
    if (!is_folder(root)) return output_status("Search folder not found.");
    // A filter key without a label is unknown, and would match no file in search_filter_matches(),
    // so it is replaced by "all".
    const std::string key = search_filter_label(filter_key).empty() ? "all" : filter_key;
    const SearchQuery parsed = parse_search_query(query);
    if (parsed.text.empty()) return output_status("No search text.");
    // Old results must be left before the new search begins. Were the flag still set,
    // enter_search_results_view() would return at once and the new rows would be added below the
    // old ones.
    if (view_.in_search_results) {
        leave_search_results();
        items_.clear();
        configure_columns();
        set_file_list_items(0);
    }
    // Each search gets its own number, and what it posts back carries that number. If search 4 is
    // replaced by search 5, a late batch stamped 4 no longer equals the counter and is dropped.
    const unsigned generation = ++*search_generation_;
    search_running_ = true;
    // The cancel flag is shared by successive searches, so a request left from an earlier one must
    // be cleared before the walk starts.
    search_cancel_->store(false);
    view_.search_root = root;
    view_.search_query = parsed.text;
    search_exact_ = parsed.exact;
    view_.search_filter_key = key;
    // The way back is noted after leave_search_results(), which would otherwise wipe it. go_back()
    // and on_go_up() read the folder, and go_back() also puts the focus on the noted row.
    search_return_folder_ = view_.current_path;
    const FileItem* focused = selected_item();
    search_return_focus_ = focused && focused->path ? focused->path : std::nullopt;
    search_result_count_ = search_progress_reported_ = 0;
    output_status("Searching.");
    SearchRequest request;
    request.root = root;
    request.query = parsed.text;
    request.exact = parsed.exact;
    request.filter_key = key;
    request.my_generation = generation;
    request.monotonic = steady_seconds;
    // The task holds its own shares of the cancel flag and the generation counter, so both outlive
    // the window if the walk does. The window itself is not kept alive: each posted step first
    // checks `alive` and does nothing once the window has gone.
    search_task_.start([this, request, cancel = search_cancel_, generations = search_generation_,
                        generation](const shell::TaskContext& task) mutable {
        std::weak_ptr<bool> alive = alive_;
        // The request takes plain pointers. They stay valid during the walk because the task's
        // captures own what they point to.
        request.cancel = cancel.get();
        request.generation = generations.get();
        // The rows are moved into the posted step and on into the list, so a large batch is not
        // copied on the way. The inner lambda is mutable because moving out of its capture changes
        // it.
        request.on_batch = [this, &task, alive, generation](std::vector<FileItem> rows) {
            task.post([this, alive, generation, rows = std::move(rows)]() mutable {
                if (alive.lock()) add_search_results(generation, std::move(rows));
            });
        };
        request.on_still_running = [this, &task, alive, generation] {
            task.post([this, alive, generation] {
                if (alive.lock()) report_search_still_running(generation);
            });
        };
        // The walk runs to its end here, and the finishing step is posted after it, behind the
        // batches the walk has already posted.
        const SearchOutcome outcome = search_walk(request);
        task.post([this, alive, generation, outcome] {
            if (alive.lock()) finish_search(generation, outcome.total, outcome.cancelled);
        });
    });
}

void QuilmoFileManagerFrame::report_search_still_running(unsigned generation) {
    // This notice can be waiting in the queue while the search ends, is cancelled or is replaced.
    // The three checks keep a late one from being spoken.
    if (generation == *search_generation_ && search_running_ && !search_cancel_->load())
        output_status("Still searching.");
}

void QuilmoFileManagerFrame::add_search_results(unsigned generation, std::vector<FileItem> rows) {
    // Batches already posted when Cancel was chosen are dropped here, so the list stops growing at
    // once even if the walk needs longer to stop.
    if (generation != *search_generation_ || search_cancel_->load()) return;
    // This must be read before enter_search_results_view(), which sets the flag. It is true for
    // the batch that opens the results view.
    const bool first = !view_.in_search_results;
    enter_search_results_view();
    for (auto& r : rows) {
        // The row is stored before the model announces it, because the control may ask for the new
        // row's contents as soon as it hears of it.
        items_.push_back(std::move(r));
        model_->RowAppended();
    }
    search_result_count_ = items_.size();
    update_status();
    // The first batch takes the focus to the top row. Later ones leave the cursor alone, so
    // someone already reading the results is not moved while more arrive.
    if (first) {
        set_focused_index(0);
        list_->SetFocus();
    }
    // Progress is measured from the last report and not in round numbers. If the step were 100,
    // totals of 90 and then 130 would give one report, at 130, and the next would be due at 230.
    if (search_result_count_ >= search_progress_reported_ + SEARCH_PROGRESS_STEP) {
        output_status(std::to_string(search_result_count_) + " matches found.");
        search_progress_reported_ = search_result_count_;
    }
}

// Closes the search with the matching number and speaks one of three endings: cancelled, no
// matches, or the total.
void QuilmoFileManagerFrame::finish_search(unsigned generation, std::size_t total, bool cancelled) {
    if (generation != *search_generation_) return;
    // A cancel asked for after the walk ended still cancels: its results were dropped.
    cancelled = cancelled || search_cancel_->load();
    // Both flags are reset before the endings part ways. If search_running_ stayed set on one of
    // them, on_find() would refuse every later search.
    search_running_ = false;
    search_cancel_->store(false);
    if (cancelled) {
        // Matches shown before the cancel stay in the list with the cursor where it was. If none
        // had been shown, the focus goes back to the list of the place searched from.
        if (!view_.in_search_results) list_->SetFocus();
        return output_status("Search cancelled.");
    }
    if (total == 0) {
        // Without a match no batch has opened the results view, so it is opened here. It empties
        // the list, so the placeholder row must be put in afterwards. That row gives the cursor
        // something to stand on.
        enter_search_results_view();
        items_ = {no_matches_item()};
        set_file_list_items(0);
        update_status();
        list_->SetFocus();
        return output_status("No matches.", true);
    }
    // The user may have gone to another folder while the walk ran. In that case the list is left
    // alone and just the total is spoken.
    if (view_.in_search_results) {
        set_focused_index(0);
        list_->SetFocus();
    }
    output_status("Search complete. " + item_count_text(static_cast<long long>(total)) + ".", true);
}

// Turns the list into an empty results view. add_search_results() calls this for each batch, so
// the early return is what keeps the rows already gathered from being cleared.
void QuilmoFileManagerFrame::enter_search_results_view() {
    if (view_.in_search_results) return;
    view_.in_search_results = true;
    view_.archive_path.reset();
    current_column_ = 0;
    // The type-ahead text and the tags belong to the listing that is being replaced, so neither is
    // carried into the results.
    search_text_.clear();
    tags_.clear();
    items_.clear();
    configure_columns();
    set_file_list_items(0);
    std::string label = search_filter_label(view_.search_filter_key);
    // ChangeValue sets the text without sending a text event, so this description is not handled
    // as if the user had typed a location.
    location_->ChangeValue(wx("Search: " + view_.search_query + ". Restrict search: " + label +
                              ". In " + view_.search_root.value_or(view_.current_path).string()));
    update_window_title();
}

// Forgets the search but does not touch the rows, so the caller has to load or clear the list
// itself. The filter key is kept on purpose: the next Find dialog starts from it, and on_refresh()
// reads it after this call.
void QuilmoFileManagerFrame::leave_search_results() {
    view_.in_search_results = false;
    view_.search_root.reset();
    view_.search_query.clear();
    search_return_folder_.reset();
    search_return_focus_.reset();
    search_result_count_ = search_progress_reported_ = 0;
    search_exact_ = false;
}

// This just asks for the stop. search_running_ stays true until finish_search() arrives, so a new
// Find is refused in between. The result tells whether there was a search to cancel.
bool QuilmoFileManagerFrame::cancel_search() {
    if (!search_running_) return false;
    search_cancel_->store(true);
    return true;
}

void QuilmoFileManagerFrame::on_cancel_search() {
    output_status(cancel_search() ? "Cancelling search." : "No search is running.");
}

void QuilmoFileManagerFrame::on_show_result_in_folder() {
    if (!view_.in_search_results)
        return output_status("Show in folder is available from search results.");
    const FileItem* item = selected_item();
    if (!item || !item->path) return output_status("No item selected.");
    // A copy is taken because loading the folder replaces the rows the pointer leads into, and the
    // name is still needed for the message afterwards.
    const FileItem result = *item;
    // The folder that holds the result is loaded without a history entry, and the result's own
    // path names the row to focus.
    if (load_folder(fs::path(*result.path).parent_path(), std::nullopt, result.path)) {
        list_->SetFocus();
        output_status("Selected " + result.display_name() + ".", true);
    }
}

// --- Places ---------------------------------------------------------------------

void QuilmoFileManagerFrame::on_go_up() {
    if (view_.in_portable_device()) {
        const auto& here = view_.portable_location;
        if (!here->parent) return output_status("Top of portable device.");
        // The entry describes the place being left, so Back can return to it. The last argument of
        // the load names the item just come out of, which puts the cursor on it in the parent.
        HistoryEntry entry;
        entry.kind = HistoryEntry::Kind::Portable;
        entry.location = here;
        if (load_portable_location(here->parent, entry, here->item_key)) list_->SetFocus();
        return;
    }
    if (view_.in_archive()) {
        if (!view_.archive_folder.empty()) {
            const std::string left = view_.archive_folder;
            const auto slash = left.rfind('/');
            // From "docs/letters" the parent is "docs" and the row to focus is "docs/letters/".
            // From "docs" there is no slash, so the parent is "", the top of the archive.
            const std::string parent = slash == std::string::npos ? "" : left.substr(0, slash);
            HistoryEntry entry;
            entry.kind = HistoryEntry::Kind::Archive;
            entry.archive = *view_.archive_path;
            entry.archive_folder = left;
            if (load_archive(*view_.archive_path, parent, entry, left + "/")) list_->SetFocus();
            return;
        }
        // At the top of the archive, going up leads to the folder that holds the zip file, with
        // that file in focus. The path is copied first, since loading a folder changes the view it
        // comes from.
        const fs::path archive = *view_.archive_path;
        if (load_folder(archive.parent_path(), std::nullopt, archive.string())) list_->SetFocus();
        return;
    }
    // Search results have no parent of their own. Going up starts from the folder the user was in
    // when the search began, which is then treated like any other folder.
    const fs::path here = view_.in_search_results
                              ? search_return_folder_.value_or(view_.current_path)
                              : view_.current_path;
    // A root has no parent to show, so the key does nothing there, without a message.
    if (here == here.root_path()) return;
    HistoryEntry entry;
    // The entry keeps both the folder and its focused row, so Back restores the cursor too. The
    // load below focuses the folder being left.
    entry.folder = here;
    if (const FileItem* focused = selected_item(); focused && focused->path)
        entry.focus = *focused->path;
    if (load_folder(here.parent_path(), entry, here.string())) list_->SetFocus();
}

void QuilmoFileManagerFrame::go_back() {
    // Back from results returns to where the search began and takes nothing from the history. If
    // that folder is gone or cannot be loaded, the history is tried instead.
    if (view_.in_search_results) {
        const fs::path folder =
            search_return_folder_.value_or(view_.search_root.value_or(view_.current_path));
        // A copy, because leaving the results resets the stored focus while the load still needs
        // it.
        const auto focus = search_return_focus_;
        if (is_folder(folder) && load_folder(folder, std::nullopt, focus)) {
            list_->SetFocus();
            return;
        }
    }
    // This has to be asked before anything is loaded, while the list still shows the place being
    // left.
    const bool was_empty = real_items().empty();
    while (!back_stack_.empty()) {
        HistoryEntry entry = back_stack_.back();
        // The entry is removed before it is tried, so a place that has disappeared is discarded
        // and Back moves on to the one before it. The loads below get no history entry, or going
        // back would itself add to the history.
        back_stack_.pop_back();
        bool shown = false;
        switch (entry.kind) {
            case HistoryEntry::Kind::Folder:
                // Inside this switch `continue` goes on with the while loop, to the next older
                // entry, whereas `break` leads to the check of `shown`.
                if (!is_folder(entry.folder)) continue;
                shown = load_folder(entry.folder, std::nullopt, entry.focus);
                break;
            case HistoryEntry::Kind::Archive: {
                std::error_code ec;
                if (!fs::is_regular_file(entry.archive, ec)) continue;
                shown =
                    load_archive(entry.archive, entry.archive_folder, std::nullopt, entry.focus);
                break;
            }
            case HistoryEntry::Kind::Portable:
                // A device entry ends Back even when the device is gone: its load says so.
                load_portable_location(entry.location, std::nullopt, entry.focus);
                shown = true;
                break;
        }
        if (!shown) continue;
        list_->SetFocus();
        // Leaving an empty place: the focused row is put back under the cursor once more.
        if (was_empty)
            if (const auto index = selected_index()) set_focused_index(*index);
        return;
    }
    // Reached once the history has run out, either because it was empty or because none of its
    // entries could be shown.
    output_status("No previous folder.");
}

void QuilmoFileManagerFrame::on_open_downloads() {
    const fs::path folder = downloads_folder_path();
    if (!is_folder(folder))
        return show_dialog("The Downloads folder could not be opened: " + folder.string());
    // The place being left goes into the history here, so Back returns from Downloads to it.
    if (load_folder(folder, current_view_history_entry())) list_->SetFocus();
}

void QuilmoFileManagerFrame::on_open_this_pc() {
    // This PC is the file system's root, shown by the desktop's file manager.
    const int error = platform::shell_open(DEFAULT_START_PATH);
    if (error != 0)
        show_dialog("This PC could not be opened in the desktop's file manager (error " +
                    std::to_string(error) + ").");
}

// Reads the current place again without adding to the history. The row to focus is named in the
// form each place uses: the device key, the name inside the zip, or the full path. Search results
// are not handled here, so callers must deal with them first, or the folder behind them is loaded.
void QuilmoFileManagerFrame::reload_place(bool keep_focus) {
    const FileItem* focused = keep_focus ? selected_item() : nullptr;
    // The item is copied because the reload replaces the list that the pointer leads into.
    const std::optional<FileItem> item = focused ? std::optional(*focused) : std::nullopt;
    if (view_.in_portable_device())
        load_portable_location(view_.portable_location, std::nullopt,
                               item ? std::optional(item->portable_key) : std::nullopt);
    else if (view_.in_archive())
        load_archive(*view_.archive_path, view_.archive_folder, std::nullopt,
                     item && keep_focus ? item->zip_name : std::nullopt);
    else
        load_folder(view_.current_path, std::nullopt, item ? item->path : std::nullopt);
}

void QuilmoFileManagerFrame::on_refresh() {
    populate_drive_choices(true);
    reload_failure_shown_ = false;
    if (view_.in_search_results && !view_.search_query.empty() && view_.search_root) {
        // The stored query has lost its quotes, so an exact search gets them back. The text report
        // becomes "report" in quotes, which parse_search_query() again reads as an exact name.
        // Without them the repeated search would also find names that merely contain the word.
        const std::string query =
            search_exact_ ? "\"" + view_.search_query + "\"" : view_.search_query;
        // The query and the root are copied before leave_search_results() clears both.
        const fs::path root = *view_.search_root;
        leave_search_results();
        items_.clear();
        configure_columns();
        set_file_list_items(0);
        // Results are refreshed by searching again. The search speaks for itself, so "Folder
        // refreshed." is not said on this path.
        return start_search(query, root, view_.search_filter_key);
    }
    if (view_.in_archive()) {
        load_archive(*view_.archive_path, view_.archive_folder);
    } else {
        reload_place(true);
    }
    list_->SetFocus();
    output_status("Folder refreshed.", true);
}

void QuilmoFileManagerFrame::on_sort_command(SortField field) {
    // Choosing the current field again turns the order round, and a new field starts ascending.
    // From name ascending, Ctrl+1 gives name descending, and Ctrl+2 then gives date created
    // ascending.
    if (field == sort_field_)
        sort_descending_ = !sort_descending_;
    else {
        sort_field_ = field;
        sort_descending_ = false;
    }
    const std::string words = field_name(field) + (sort_descending_ ? " descending" : " ascending");
    // Results come from a walk and not from one folder, so reading the place again would lose
    // them. They are sorted where they are; other places are reloaded.
    if (view_.in_search_results) {
        // A list without real rows holds at most the placeholder, which is not something to sort.
        if (real_items().empty()) return output_status("No matches.");
        const FileItem* focused = selected_item();
        // The path is copied out before sorting, because the pointer marks a position in the list
        // and would lead to a different item afterwards.
        const std::optional<std::string> keep = focused ? focused->path : std::nullopt;
        sort_items(items_, sort_field_, sort_descending_);
        // The cursor follows its item to the new position. If nothing was focused it goes to the
        // top row.
        std::size_t index = 0;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (keep && items_[i].path == keep) index = i;
        configure_columns();
        set_file_list_items(index);
        update_status();
        list_->SetFocus();
        return output_status("Sorted search results by " + words + ".", true);
    }
    reload_place(true);
    list_->SetFocus();
    output_status("Sorted by " + words + ".", true);
}

// --- Properties, paths, views, options -------------------------------------------

void QuilmoFileManagerFrame::on_properties() {
    const FileItem* focused = selected_item();
    if (!focused) return output_status("No item selected.");
    // A copy is used because the list may change while the modal dialog is open.
    const FileItem item = *focused;
    if (view_.in_portable_device()) {
        // Device items get a plain list of lines in place of the properties dialog. Size and dates
        // are left out when unknown, so no line appears without a value.
        std::vector<std::string> lines = {"Name: " + item.display_name(),
                                          "Type: " + item_type_text(item)};
        if (item.size) lines.push_back("Size: " + format_size(item.size));
        if (const std::string c = shown_created(item); !c.empty()) lines.push_back("Created: " + c);
        if (const std::string m = shown_modified(item); !m.empty())
            lines.push_back("Modified: " + m);
        lines.push_back("Location: " + view_.portable_location->display_path());
        show_dialog(base::join(lines, "\n"), "Portable device properties");
        list_->SetFocus();
        return;
    }
    PropertiesDialog dialog(
        this, item.display_name(),
        properties_lines(item, view_.in_archive() ? view_.archive_path : std::nullopt),
        [this](const std::string& t) { output_status(t); });
    showing_box_ = true;
    dialog.ShowModal();
    showing_box_ = false;
    list_->SetFocus();
}

// Gives one line for each item acted on, joined by CR LF. An entry in an archive is written as the
// zip's path, a backslash and the name inside, such as "/home/a.zip\docs/b.txt". No value means
// there was nothing to copy, which lets on_copy_path() say so.
std::optional<std::string> QuilmoFileManagerFrame::copy_path_text() {
    std::vector<std::string> lines;
    if (view_.in_archive()) {
        for (const auto& i : action_items())
            lines.push_back(view_.archive_path->string() + "\\" + i.zip_name.value_or(""));
    } else {
        lines = action_paths();
    }
    if (lines.empty()) return std::nullopt;
    return base::join(lines, "\r\n");
}

void QuilmoFileManagerFrame::on_copy_path() {
    if (view_.in_portable_device())
        return output_status("Portable-device items have no path on this computer.");
    const auto text = copy_path_text();
    if (!text) return output_status("No item selected.");
    // The message depends on the clipboard call's result, so a copy that failed is not announced
    // as done.
    if (platform::set_clipboard_text(*text)) output_status("Path copied.");
}

// The same copy as on_copy_path(), but nothing is spoken, whatever the outcome.
void QuilmoFileManagerFrame::on_silent_copy_path() {
    if (view_.in_portable_device()) return;
    if (const auto text = copy_path_text()) platform::set_clipboard_text(*text);
}

void QuilmoFileManagerFrame::save_view_settings(const Json& settings) {
    // A failed write is shown, and nothing is spoken as saved.
    (void)save_reports_.report(this, save_settings(settings));
}

void QuilmoFileManagerFrame::on_show_name_only() {
    view_.detail_mode = "name";
    // The result is kept for later so that the view is redrawn and focused before a failure is
    // shown. The mode itself applies at once, even when it could not be saved.
    const shell::SaveResult saved = save_settings({{"detail_mode", "name"}});
    // Reloading from search results would put the folder in their place, so there just the setting
    // changes.
    if (!view_.in_search_results) reload_place(true);
    list_->SetFocus();
    if (save_reports_.report(this, saved)) output_status("Showing names only.");
}

void QuilmoFileManagerFrame::on_show_details() {
    view_.detail_mode = "details";
    // The same order as for names only: save, redraw, focus, and then report how the save went.
    const shell::SaveResult saved = save_settings({{"detail_mode", "details"}});
    if (!view_.in_search_results) reload_place(true);
    list_->SetFocus();
    if (save_reports_.report(this, saved)) output_status("Showing details.");
}

void QuilmoFileManagerFrame::on_options() {
    // The settings are read again because the delete confirmation and the start folder come from
    // them, while the two title options come from the view.
    const Json settings = load_settings();
    OptionsValues values{view_.show_full_path_title, view_.remove_app_name_from_title,
                         setting_truth(settings, "skip_delete_confirmation", false),
                         base::json_string(settings, "start_folder")};
    OptionsDialog dialog(
        this, values, [this] { return view_.current_path.string(); },
        [this](const std::string& t) { output_status(t); });
    showing_box_ = true;
    const int answer = dialog.ShowModal();
    showing_box_ = false;
    if (answer != wxID_OK) {
        list_->SetFocus();
        return;
    }
    const OptionsValues chosen = dialog.values();
    // An empty start folder stands for the default start path. It is stored that way both when the
    // box is left empty and when the chosen folder is the default itself.
    std::string start;
    if (!chosen.start_folder.empty()) {
        const auto folder = folder_from_setting(Json(chosen.start_folder));
        // A folder that cannot be found ends the method before anything is saved, so the other
        // changes made in the dialog are not stored either.
        if (!folder) {
            show_dialog("The start folder could not be found.");
            list_->SetFocus();
            return;
        }
        if (*folder != fs::path(DEFAULT_START_PATH)) start = folder->string();
    }
    // The four options go out in one call, so a single result tells whether they were written.
    const shell::SaveResult saved =
        save_settings({{"show_full_path_title", chosen.show_full_path_title},
                       {"remove_app_name_from_title", chosen.remove_app_name_from_title},
                       {"skip_delete_confirmation", chosen.skip_delete_confirmation},
                       {"start_folder", start}});
    list_->SetFocus();
    // A file that could not be written leaves the options as they were.
    if (!save_reports_.report(this, saved)) return;
    view_.show_full_path_title = chosen.show_full_path_title;
    view_.remove_app_name_from_title = chosen.remove_app_name_from_title;
    update_window_title();
    output_status("Options saved.");
}

// --- The Command Centre and the keys ----------------------------------------------

std::string QuilmoFileManagerFrame::shortcut_label(const std::string& action) const {
    // A shortcut from the settings wins unless it is empty; then the built-in one is used. An
    // unknown action gives an empty label. The Command Centre and build_window_keys() both ask
    // here, so they start from the same text.
    if (const auto it = keyboard_shortcuts_.find(action);
        it != keyboard_shortcuts_.end() && !it->second.empty())
        return it->second;
    for (const auto& s : DEFAULT_SHORTCUTS)
        if (action == s.action) return s.shortcut;
    return "";
}

// The list is built afresh each time the Command Centre opens, so it shows the shortcuts as
// configured at that moment. The shortcut texts are labels and bind nothing. When a fixed key
// changes in build_window_keys(), its text here must be changed by hand.
std::vector<shell::CommandDefinition> QuilmoFileManagerFrame::command_definitions() {
    auto cmd = [](std::string name, std::string shortcut, std::function<void()> run,
                  std::vector<std::string> aliases) {
        shell::CommandDefinition c;
        c.name = std::move(name);
        c.shortcut = std::move(shortcut);
        c.handler = std::move(run);
        c.aliases = std::move(aliases);
        return c;
    };
    return {
        cmd("Open", "Enter", [this] { on_open_item(); }, {"launch", "activate"}),
        cmd("Copy", "Ctrl+C", [this] { on_copy(); }, {"clipboard"}),
        cmd("Cut", "Ctrl+X", [this] { on_cut(); }, {"move"}),
        cmd("Paste", "Ctrl+V", [this] { on_paste(); }, {"insert"}),
        cmd("Paste attachment from Outlook", "Ctrl+Shift+A", [this] { on_outlook_attachments(); },
            {"attachment", "email", "message", "save"}),
        cmd("Find", "Ctrl+F", [this] { on_find(); }, {"search"}),
        cmd("Where Am I", "Ctrl+Shift+I", [this] { output_status(where_am_i_text()); },
            {"where", "location", "context"}),
        cmd("Options", "Ctrl+Comma", [this] { on_options(); }, {"settings", "preferences"}),
        cmd("Copy full path", shortcut_label("copy_full_path"), [this] { on_copy_path(); },
            {"path", "filename"}),
        cmd("New document", "Ctrl+N", [this] { on_new_document(); },
            {"file", "text", "quilmoword", "create"}),
        cmd("New folder", shortcut_label("new_folder"), [this] { on_new_folder(); },
            {"directory", "create"}),
        cmd("Rename", "F2", [this] { on_rename(); }, {"edit name"}),
        cmd("Properties", "Alt+Enter", [this] { on_properties(); }, {"details", "info"}),
        cmd("Delete", "Delete", [this] { on_delete(false); }, {"remove", "recycle"}),
        cmd("Permanently delete", "Shift+Delete", [this] { on_delete(true); },
            {"remove", "delete forever"}),
        cmd("Go up", "Alt+Up", [this] { on_go_up(); }, {"parent folder"}),
        cmd("Back", "Alt+Left", [this] { go_back(); }, {"previous folder"}),
        cmd("Downloads", "Ctrl+J", [this] { on_open_downloads(); },
            {"download", "downloads", "received files"}),
        cmd("Open This PC", "", [this] { on_open_this_pc(); },
            {"this pc", "computer", "portable device", "mtp", "victor stream"}),
        cmd("Eject selected USB drive", "", [this] { on_eject_drive(); },
            {"safely remove", "stop", "removable drive"}),
        cmd("Refresh", "F5", [this] { on_refresh(); }, {"reload"}),
        cmd("Show in the desktop's file manager", "", [this] { on_show_in_explorer(); },
            {"file manager", "explorer", "folder"}),
        cmd("Show in folder", "", [this] { on_show_result_in_folder(); },
            {"search result", "containing folder"}),
        cmd("Open with", "", [this] { on_open_with(); }, {"choose app"}),
        cmd("Screen reader tools", "Ctrl+Shift+J", [this] { on_jaws_menu(); },
            {"screen reader", "describe picture", "recognise text", "ocr", "word"}),
        cmd("Send to Quilmo", "Ctrl+Shift+L", [this] { on_send_to_quilmo(); },
            {"quilmo", "word", "audio", "media", "tag", "convert", "queue"}),
        cmd("Add to Quilmo Main Menu", "", [this] { on_add_to_main_menu(); },
            {"main menu", "favorite", "favourite", "pin"}),
        cmd("Create zip archive", "Ctrl+4", [this] { on_create_zip(); }, {"compress", "archive"}),
        cmd("Copy Dropbox link", "", [this] { on_copy_dropbox_link(false); }, {"dropbox", "share"}),
        cmd("Copy Dropbox link as download", "", [this] { on_copy_dropbox_link(true); },
            {"dropbox", "download"}),
        cmd("Tag or remove tag", shortcut_label("tag_item"), [this] { toggle_tag(); },
            {"select", "mark"}),
        cmd("Clear tags", "Escape", [this] { clear_tags(); }, {"unselect", "clear selection"}),
        cmd("Report tagged items", shortcut_label("report_tags"), [this] { report_tags(); },
            {"selected", "marked"}),
        cmd("Report tag count", shortcut_label("report_tag_count"), [this] { report_tag_count(); },
            {"selected", "marked"}),
        cmd("Report selected size", shortcut_label("report_selected_size"),
            [this] { on_report_selected_size(); }, {"size", "space"}),
        cmd("Sort by name", "Ctrl+1", [this] { on_sort_command(SortField::Name); }, {"order"}),
        cmd("Sort by date created", "Ctrl+2", [this] { on_sort_command(SortField::Created); },
            {"order"}),
        cmd("Sort by date modified", "Ctrl+3", [this] { on_sort_command(SortField::Modified); },
            {"order"}),
        cmd("Show file name only", "", [this] { on_show_name_only(); }, {"view", "names"}),
        cmd("Show details", "", [this] { on_show_details(); }, {"view", "columns"}),
        cmd("Cancel search", "", [this] { on_cancel_search(); }, {"stop search"}),
    };
}

void QuilmoFileManagerFrame::on_command_centre() {
    showing_box_ = true;
    shell::run_command_centre(this, command_definitions(), file_manager_palette(),
                              file_manager_help_variant(), speaker_);
    showing_box_ = false;
    // The chosen command runs after the palette has gone; the list has the focus meanwhile.
    list_->SetFocus();
}

// The names must be spelled as in DEFAULT_SHORTCUTS, since build_window_keys() stores those with
// the keys. A new configurable action needs a line here too, or its key will do nothing.
void QuilmoFileManagerFrame::perform_configured_shortcut(const std::string& action) {
    if (action == "tag_item") toggle_tag();
    if (action == "report_tags") report_tags();
    if (action == "report_tag_count") report_tag_count();
    if (action == "report_selected_size") on_report_selected_size();
    if (action == "copy_full_path") on_copy_path();
    if (action == "new_folder") on_new_folder();
}

// Fills two tables: fixed keys that call their command directly, and configured keys that carry an
// action name for perform_configured_shortcut(). Both are replaced and not added to, so calling
// this again leaves no old bindings behind.
void QuilmoFileManagerFrame::build_window_keys() {
    using shell::Key;
    const int C = wxMOD_CONTROL, A = wxMOD_ALT, S = wxMOD_SHIFT;
    window_keys_ = {
        {{C, 'C'}, [this] { on_copy(); }},
        {{C, 'X'}, [this] { on_cut(); }},
        {{C, 'V'}, [this] { on_paste(); }},
        {{C, 'F'}, [this] { on_find(); }},
        {{C, 'J'}, [this] { on_open_downloads(); }},
        {{C, 'N'}, [this] { on_new_document(); }},
        {{C, ','}, [this] { on_options(); }},
        {{C | S, 'C'}, [this] { on_command_centre(); }},
        {{C | S, 'A'}, [this] { on_outlook_attachments(); }},
        {{C | S, 'J'}, [this] { on_jaws_menu(); }},
        {{C | S, 'L'}, [this] { on_send_to_quilmo(); }},
        {{C | A, 'P'}, [this] { on_silent_copy_path(); }},
        {{C | A, 'X'}, [this] { toggle_tag(); }},
        {{C | S, 'D'}, [this] { on_ctrl_shift_d(); }},
        {{A, 'D'}, [this] { focus_location_for_quick_entry(); }},
        {{0, WXK_DELETE}, [this] { on_delete(false); }},
        {{S, WXK_DELETE}, [this] { on_delete(true); }},
        {{A, WXK_UP}, [this] { on_go_up(); }},
        {{A, WXK_LEFT}, [this] { go_back(); }},
        {{A, WXK_RETURN}, [this] { on_properties(); }},
        {{0, WXK_F2}, [this] { on_rename(); }},
        {{0, WXK_F5}, [this] { on_refresh(); }},
        {{C, '1'}, [this] { on_sort_command(SortField::Name); }},
        {{C, '2'}, [this] { on_sort_command(SortField::Created); }},
        {{C, '3'}, [this] { on_sort_command(SortField::Modified); }},
        {{C, '4'}, [this] { on_create_zip(); }},
    };
    // The settings must be loaded before the loop, because shortcut_label() looks in
    // keyboard_shortcuts_.
    keyboard_shortcuts_ = load_keyboard_shortcuts(load_settings());
    configured_shortcut_actions_.clear();
    for (const auto& s : DEFAULT_SHORTCUTS) {
        auto parsed = parse_shortcut_text(shortcut_label(s.action));
        // A configured text that cannot be read falls back to the built-in shortcut, so a typing
        // error in the settings does not leave the action without a key. If neither can be read,
        // the action is skipped.
        if (!parsed) parsed = parse_shortcut_text(s.shortcut);
        if (!parsed) continue;
        Key key;
        key.modifiers = (parsed->ctrl ? C : 0) | (parsed->alt ? A : 0) | (parsed->shift ? S : 0);
        switch (parsed->key.kind) {
            case ShortcutKey::Kind::Character:
                key.code = static_cast<int>(parsed->key.character);
                break;
            case ShortcutKey::Kind::Function:
                // Function keys have consecutive codes and are numbered from 1, hence the minus
                // one: F5 becomes WXK_F1 + 4, which is WXK_F5.
                key.code = WXK_F1 + parsed->key.function - 1;
                break;
            case ShortcutKey::Kind::Named: {
                static const std::map<NamedKey, int> CODES = {
                    {NamedKey::Backspace, WXK_BACK},
                    {NamedKey::Comma, ','},
                    {NamedKey::Delete, WXK_DELETE},
                    {NamedKey::Down, WXK_DOWN},
                    {NamedKey::End, WXK_END},
                    {NamedKey::Escape, WXK_ESCAPE},
                    {NamedKey::Home, WXK_HOME},
                    {NamedKey::Left, WXK_LEFT},
                    {NamedKey::PageDown, WXK_PAGEDOWN},
                    {NamedKey::PageUp, WXK_PAGEUP},
                    {NamedKey::Enter, WXK_RETURN},
                    {NamedKey::Right, WXK_RIGHT},
                    {NamedKey::Space, WXK_SPACE},
                    {NamedKey::Tab, WXK_TAB},
                    {NamedKey::Up, WXK_UP},
                };
                // at() throws for a name that is not in the table, so a new NamedKey value needs a
                // row above before a shortcut can use it.
                key.code = CODES.at(parsed->key.named);
                break;
            }
        }
        configured_shortcut_actions_.emplace_back(key, s.action);
    }
    // Ctrl+Alt+X is added for tagging on top of the configured key, so it stays in this table
    // whatever the settings say.
    configured_shortcut_actions_.emplace_back(Key{C | A, 'X'}, "tag_item");
}

}  // namespace quilmo::filemanager
