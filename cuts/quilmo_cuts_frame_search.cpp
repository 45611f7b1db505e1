// The main window's search of all cuts, its context menu and the start's notices.
#include "cuts/quilmo_cuts_frame.h"

#include "cuts/quilmo_cuts_frame_parts.h"

namespace quilmo::cuts {

// Runs two modal dialogs in turn, the query and then its results, and hands the chosen id to
// open_search_result. Cancelling either one ends the command there; the query survives a cancel of
// the second.
void QuilmoCutsFrame::on_search_all() {
    std::string text;
    {
        // The inner block destroys the prompt before the results dialog opens, so the text has to
        // be copied out within it.
        SearchAllDialog dialog(this, last_search_text_, speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        text = dialog.value();
    }
    // Kept only after OK, and before the test for empty: confirming an empty field also clears the
    // remembered query, while Cancel leaves it.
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
    // Lives outside the block because the dialog owns the results and takes them with it when it
    // closes.
    std::optional<std::string> id;
    {
        SearchResultsDialog dialog(this, std::move(results), speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        id = dialog.selected_item_id();
    }
    if (id) open_search_result(*id);
}

// Opens by way of the selection: the main window is first brought to the cut, then whatever row is
// selected there is opened. Nothing is opened when the id is gone or no row could be selected.
void QuilmoCutsFrame::open_search_result(const std::string& id) {
    if (!show_item_from_search(id)) return;
    if (const CutItem* item = selected_item()) open_item(*item);
}

// Widens the main window until the cut can be seen, then selects it. View, category and filter
// each decide what the list holds, so all three are set before apply_filter rebuilds it, and
// select_item_id comes after the rebuild because it needs the row to exist.
bool QuilmoCutsFrame::show_item_from_search(const std::string& id) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const CutItem& item) { return item.id == id; });
    if (it == items_.end()) {
        announce_status(ITEM_NOT_FOUND);
        return false;
    }
    show_->SetSelection(it->kind == KIND_WEB ? 1 : 0);
    // Has to come between the view change and the lookup below, which searches the entries that
    // category_ holds at that moment.
    refresh_categories(true);
    // A cut without a category is looked up under UNCATEGORISED. The second argument of FindString
    // asks for a match of case, so "Work" does not find "work".
    const int category =
        category_->FindString(shell::wx(it->category.empty() ? UNCATEGORISED : it->category), true);
    if (category != wxNOT_FOUND) category_->SetSelection(category);
    // ChangeValue sends no text event, unlike SetValue, so clearing the filter does not set off
    // its handler ahead of the apply_filter call below.
    filter_->ChangeValue("");
    reset_typeahead();
    apply_filter(false, false);
    select_item_id(id);
    list_->SetFocus();
    return selected_item() != nullptr;
}

// Builds the menu from one table and runs the choice through the scheduler. entries and ids run in
// step: the id at position i belongs to the entry at position i, which is how the choice is traced
// back to its command.
void QuilmoCutsFrame::on_context_menu() {
    struct Entry {
        const char* label;
        // Shown after the label; an empty string, as for Edit, means no key is shown.
        const char* key;
        std::function<void()> run;
        // Set for the commands that reorder by hand, which are greyed out while automatic sorting
        // is on.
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
        // wx takes what follows the tab as the key, so "New" and "Ctrl+N" become "New\tCtrl+N".
        if (*entry.key) label += std::string("\t") + entry.key;
        wxMenuItem* item = menu.Append(id, shell::wx(label));
        if (entry.moves) item->Enable(!auto_sort_enabled());
    }
    // Blocks until the menu closes. A menu dismissed without a choice gives wxID_NONE, which
    // equals none of the ids, so the loop below posts nothing.
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    // Each id reserved by NewControlId is given back, chosen or not; the numbers in ids stay
    // usable for the comparison below.
    for (int id : ids) wxWindow::UnreserveControlId(id);
    for (size_t i = 0; i < entries.size(); ++i)
        if (ids[i] == chosen) {
            // The menu has gone before the command opens its own windows.
            std::weak_ptr<bool> alive = alive_;
            // run is copied because entries is gone by the time the task runs. The weak pointer
            // guards the frame that run captured: if the window has been destroyed meanwhile,
            // lock() gives null and the command is dropped.
            scheduler_.post([alive, run = entries[i].run] {
                if (alive.lock()) run();
            });
        }
}

// Without candidates it gathers them itself; an empty list handed in counts as none found. True
// means the import ran to its end, even if it added nothing, and after_show_startup then leaves
// out its count. False means nothing was found or the import failed.
bool QuilmoCutsFrame::import_previous_quilmocuts(bool automatic,
                                                 std::optional<std::vector<CutItem>> candidates,
                                                 const std::string& lead) {
    // What must be heard whole goes with the last word, which nothing interrupts.
    auto closing = [&](const std::string& text) {
        announce_status(lead.empty() ? text : lead + " " + text);
    };
    // Only an automatic run records the attempt; one asked for by the user leaves the setting
    // alone.
    auto mark_attempted = [&] {
        if (!automatic) return;
        settings_["previous_quilmocuts_import_attempted"] = true;
        // Unsaved (and told), the automatic import only runs once more.
        static_cast<void>(save_settings());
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
        // With nothing new the data file is not written at all.
        if (added > 0) {
            const shell::SaveResult saved = store_.save_items(items_, category_names_);
            // Turns a failed save into an exception, so it takes the same way out as a failed
            // load: the catch below tells the reason.
            if (!saved) throw std::runtime_error(saved.reason());
        }
        // Read back from the store, so that the window shows the cuts as the file now holds them.
        items_ = store_.load_items();
        category_names_ = store_.load_categories();
        items_changed();
        mark_attempted();
        refresh();
        closing(added > 0 ? "Import complete. " + std::to_string(added) + " imported"
                          : "Import complete. No new QuilmoCuts found");
        return true;
    } catch (const std::exception& error) {
        // A failure counts as an attempt too, and is recorded before the error box holds things
        // up.
        mark_attempted();
        closing("Previous QuilmoCuts could not be imported");
        shell::show_error_box(
            this, std::string("Previous QuilmoCuts could not be imported. ") + error.what(),
            APP_TITLE);
        return false;
    }
}

// Order matters here: write failures and set-aside files first, then the import, and last either
// the new cut's dialog or the count. notice is spoken once, by whichever step has the last word.
void QuilmoCutsFrame::after_show_startup() {
    if (start_.paths_written)
        static_cast<void>(save_reports_.report(this, *start_.paths_written,
                                               "QuilmoCuts could not write {file}, the list of "
                                               "folders its scripts read.\n\n{reason}"));
    // Where an unusable file was kept, heard whole with the start's last word.
    std::string notice = set_aside_notices();
    // Due until an attempt is recorded. After that, only an empty list together with a view switch
    // or --new makes it due again: an empty list started with --web looks once more, a plain start
    // does not.
    const bool due =
        !base::json_bool(settings_, "previous_quilmocuts_import_attempted", false) ||
        (items_.empty() && (start_.options.mode_from_command || start_.options.new_item));
    bool imported = false;
    if (due) {
        // Gathered here and not left to the import, which would announce that nothing was found; a
        // start that finds nothing stays quiet about it.
        std::vector<CutItem> candidates =
            legacy_quilmocuts_items(legacy_sources(start_.program_folder));
        if (!candidates.empty()) {
            imported =
                import_previous_quilmocuts(true, std::move(candidates), std::exchange(notice, {}));
        } else {
            // Finding nothing is recorded as an attempt as well, so later plain starts need not
            // look again.
            settings_["previous_quilmocuts_import_attempted"] = true;
            // The start's first write: one that fails is told, as any save.
            static_cast<void>(save_settings());
        }
    }
    // The notice goes out before on_new opens its dialog, and the count is left out.
    if (start_.options.new_item) {
        if (!notice.empty()) announce_status(notice);
        on_new();
        return;
    }
    const std::string count = quilmocut_count_text(visible_.size());
    // After a failed import notice is already empty, having been handed over, so only the count is
    // spoken.
    if (!imported) announce_status(notice.empty() ? count : notice + " " + count);
}

}  // namespace quilmo::cuts
