// The main window's options, the launch of a cut and of its location, a broken
// target, the saves and the close.
#include "cuts/quilmo_cuts_frame.h"

#include "cuts/quilmo_cuts_frame_parts.h"

namespace quilmo::cuts {

namespace {

// Seven seconds between a successful launch and the closing of the window, used only when
// close_after_launch is on.
constexpr int CLOSE_AFTER_LAUNCH_MS = 7000;

}  // namespace

// The steps depend on each other: settle the folder, point store_ at it, write the settings there,
// then load the cuts from it. Everything after the dialog runs in one try block, so a failing step
// skips the rest and ends in the single handler below.
void QuilmoCutsFrame::on_options() {
    // Created on first use and then kept in start_, so later visits work with the same location
    // object.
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
    // The exception carries only the reason as text. The full result is kept here so that the
    // handler can tell a failed save from another error and knows which file it concerns.
    std::optional<shell::SaveResult> failed;
    try {
        const std::filesystem::path before = location.folder();
        const std::filesystem::path folder = restore ? location.restore_default_data_location()
                                                     : location.change_data_location(typed);
        // An unchanged folder needs neither a backup nor a new store. For a new one, store_ must
        // be replaced before the save below, or the settings would go to the old folder.
        if (!platform::same_path(before, folder)) {
            // The settings written next replace the new folder's: keep those first.
            shell::back_up_existing(quilmo_cuts_variant().data_location, folder / SETTINGS_FILE);
            store_ = CutsStore(folder);
            shell::set_program_data_folder(folder);
        }
        auto saved = [&failed](const shell::SaveResult& result) {
            if (!result) {
                failed = result;
                throw std::runtime_error(result.reason());
            }
        };
        // Merged key by key, so settings that the dialog does not return keep their values.
        for (const auto& [key, value] : chosen.items()) settings_[key] = value;
        saved(store_.save_settings(settings_));
        // Loaded through the current store_: after a change of folder the window shows the cuts
        // found there, not the ones it held before.
        items_ = store_.load_items();
        category_names_ = store_.load_categories();
        items_changed();
        // Written from the cuts just loaded, hence after load_items().
        saved(store_.save_folder_paths_ini(items_));
        refresh_categories(true);
        apply_filter(false, true);
        list_->SetFocus();
        // The new folder's own files may have had to be set aside.
        const std::string notices = set_aside_notices();
        // The import receives the notices along with its own work; otherwise they are spoken here
        // ahead of "Options saved".
        if (import)
            import_previous_quilmocuts(false, std::nullopt, notices);
        else
            announce_status(notices.empty() ? "Options saved" : notices + " Options saved");
    } catch (const std::exception& error) {
        // A file already known to be failing goes straight to save_reports_, without the
        // announcement. Returning here keeps the same failure from being reported twice.
        if (failed && save_reports_.failing(failed->file())) {
            (void)save_reports_.report(this, *failed, "Options could not be saved. {reason}");
            return;
        }
        announce_status("Options could not be saved");
        if (failed)
            (void)save_reports_.report(this, *failed, "Options could not be saved. {reason}");
        else
            shell::show_error_box(this, std::string("Options could not be saved. ") + error.what(),
                                  APP_TITLE);
    }
}

void QuilmoCutsFrame::on_open() {
    // on_presets() sets this limit 0.75 seconds ahead. Set at 10.0, it makes an Enter at 10.4 do
    // nothing, without a message, while one at 10.75 opens the cut.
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

// The common way to launch, used for the selected cut, a preset, a handed-over target and a
// replacement. A missing target is caught before the launch and goes to handle_broken_target(),
// which may come back here with another target.
void QuilmoCutsFrame::open_item(const CutItem& given) {
    const CutItem cut = given;  // the list may change under a reference
    if (!target_exists(cut)) {
        handle_broken_target(cut);
        return;
    }
    try {
        // A failed launch arrives as an exception, so "Opening" and the delayed close are reached
        // only when the launcher returned normally.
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
        // The window may be closed before the delay is over. The callback holds a weak pointer,
        // which does not prolong the life of alive_, and tests it before it touches this.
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
    // The existence test and the parent folder both use the path derived from the target, not the
    // raw target text.
    const std::string path = file_cut_target_path(cut.target);
    if (!path_exists(path)) {
        handle_broken_target(cut);
        return;
    }
    // A temporary copy turned into a folder cut: for /docs/a.txt the launcher gets /docs. The
    // stored cut keeps its kind and target.
    CutItem folder = cut;
    folder.kind = KIND_FOLDER;
    folder.target = std::filesystem::path(path).parent_path().string();
    try {
        launcher_.open_folder(folder, folder_launch_method());
    } catch (const std::exception& error) {
        show_launch_failure(error.what(), "Containing folder could not be opened");
        return;
    }
    // after_successful_launch() is not called here, so opening a location does not start the
    // delayed close.
    announce_status("Opened containing folder for " + cut.name);
}

// Edit and Delete are passed on by id. A handed-over target has an id that is not in items_, so
// both then answer that the item was not found. Only Browse continues past the switch, and what
// follows depends on whether the cut is stored.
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
    // Tested before the target is stored or launched, so a refused choice leaves the cut as it
    // was.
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
        // The kind follows what was actually chosen, not what the cut was before.
        replacement.kind = is_folder(chosen) ? KIND_FOLDER : KIND_FILE;
        open_item(replacement);
        return;
    }
    // A stored cut is repaired and saved but not opened; the user opens it again from the list,
    // where it is selected.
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

// An empty string means that nothing was chosen. Folder cuts get the folder chooser, all other
// kinds the file chooser.
std::string QuilmoCutsFrame::browse_for_replacement_target(const CutItem& cut) {
    if (cut.kind == KIND_FOLDER) {
        const auto folder = shell::choose_existing_folder(this, "Choose new folder target", "");
        return folder.value_or("");
    }
    shell::FileRequest request;
    request.title = "Choose new file target";
    return shell::choose_open_file(this, request).value_or("");
}

// Joins the notices with single spaces, so "A." and "B." become "A. B.". Callers test for an empty
// result to learn that there was none.
std::string QuilmoCutsFrame::set_aside_notices() {
    std::string text;
    for (const std::string& notice : store_.take_set_aside_notices())
        text += (text.empty() ? "" : " ") + notice;
    return text;
}

// Writes cuts and categories together. On false the change is still in items_, which is why
// callers keep back their success message and on_close() asks before the window goes.
bool QuilmoCutsFrame::save_items() {
    return save_reports_.report(this, store_.save_items(items_, category_names_),
                                "QuilmoCuts could not be saved.\n\n{reason}");
}

bool QuilmoCutsFrame::save_settings() {
    return save_reports_.report(this, store_.save_settings(settings_),
                                "QuilmoCuts could not save its settings.\n\n{reason}");
}

// Runs when another start of the program passes its request to this window. A stale handoff is
// ignored entirely. Otherwise cuts and categories are read again from the store, replacing what
// the window holds, before any target is opened.
void QuilmoCutsFrame::process_single_instance_handoff(const nlohmann::ordered_json& handoff,
                                                      long long now_seconds) {
    if (!handoff_is_fresh(handoff, now_seconds)) return;
    // The view changes only if the command itself named a mode, and it must do so before
    // apply_filter() lists the cuts.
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
        // This cut is opened but never added to items_. Its fresh id matches no stored cut, which
        // is how handle_broken_target() recognises it.
        CutItem cut;
        cut.id = new_id();
        cut.name = default_name_for_target(target);
        cut.target = target;
        cut.kind = normalize_kind(base::json_string(handoff, "kind"), target);
        open_item(cut);
    }
    // The window is brought forward even when the handoff carries no target.
    shell::schedule_foreground_activation(this, list_, quilmo_cuts_variant().foreground);
}

void QuilmoCutsFrame::on_screen_reader_guard_timer() { guard_->check_now(); }

// The status text is set first, while the window still exists to show it. The forced close passes
// through on_close() with a veto ruled out.
void QuilmoCutsFrame::shutdown_for_screen_reader_guard(const std::string& reason) {
    SetStatusText(shell::wx("Closing QuilmoCuts. " + reason));
    stop_app_owned_activity();
    // Nobody could hear a question now.
    Close(true);
}

// Reached from the guard's shutdown and again from on_close(), so it may run twice for one window.
// Either pointer may be null.
void QuilmoCutsFrame::stop_app_owned_activity() {
    if (guard_) guard_->stop();
    if (speaker_) speaker_->drop_pending_braille();
}

// The question about unsaved changes comes first: a veto returns before the view is recorded or
// the guard is stopped, and the window carries on as before.
void QuilmoCutsFrame::on_close(wxCloseEvent& event) {
    // A change only the window holds is not lost unasked.
    if (!save_reports_.may_close(this, event.CanVeto())) {
        event.Veto();
        return;
    }
    settings_["last_view"] = selected_view_mode();
    // A failure is logged; the window closes all the same.
    static_cast<void>(store_.save_settings(settings_));
    stop_app_owned_activity();
    // Passes the event on to the default handler, which destroys the window. Without it the window
    // would stay open.
    event.Skip();
}

}  // namespace quilmo::cuts
