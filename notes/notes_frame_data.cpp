// The advanced window's data file: older data copied in, the read, the save, changes
// from another process, undo and the remembered selection.
#include "notes/notes_frame.h"

#include "notes/notes_frame_parts.h"

namespace quilmo::notes {

namespace {

// A snapshot's text; nothing when it was amended over a tree not as it was.
std::optional<std::string> snapshot_text(const NotesSnapshot& snapshot) {
    try {
        return snapshot.text();
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

std::optional<std::chrono::file_clock::time_point> modified_time(const fs::path& file) {
    std::error_code ec;
    const auto when = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return when;
}

}  // namespace

// ---- data ----

std::optional<std::chrono::file_clock::time_point> QuilmoNotesFrame::current_data_file_mtime()
    const {
    std::error_code ec;
    const auto when = fs::last_write_time(store_.data_file(), ec);
    if (ec) return std::nullopt;
    return when;
}

void QuilmoNotesFrame::migrate_legacy_data_if_needed() {
    std::error_code ec;
    if (fs::exists(store_.data_file(), ec)) return;
    for (const fs::path& candidate :
         legacy_data_candidates(services_.program_folder, store_.data_file())) {
        if (!fs::is_regular_file(candidate, ec)) continue;
        try {
            base::copy_file_keeping_times(candidate, store_.data_file());
            copy_legacy_attachments(candidate.parent_path());
        } catch (const std::exception& error) {
            shell::show_error_box(nullptr,
                                  "Older QuilmoNotes data was found but could not be copied to " +
                                      store_.data_file().string() + ".\n\n" + error.what(),
                                  APP_NAME);
        }
        return;
    }
}

void QuilmoNotesFrame::copy_legacy_attachments(const fs::path& source_data_dir) {
    std::error_code ec;
    fs::path source = source_data_dir / ATTACHMENTS_FOLDER_NAME;
    if (!fs::is_directory(source, ec)) source = services_.program_folder / ATTACHMENTS_FOLDER_NAME;
    if (fs::is_directory(source, ec))
        fs::copy(source, store_.attachments_dir(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void QuilmoNotesFrame::load_data() {
    std::error_code ec;
    fs::create_directories(store_.attachments_dir(), ec);
    migrate_legacy_data_if_needed();
    if (!fs::exists(fs::symlink_status(store_.data_file(), ec))) {
        state_ = NotesState();
        save_data();
        return;
    }
    // The start's read serves when the file is as it was then and of the right shape
    // (any other is read again, to be set aside as every reader does).
    std::optional<Json> start = std::move(services_.start_data);
    services_.start_data.reset();
    if (start && services_.start_data_written &&
        services_.start_data_written == current_data_file_mtime() &&
        (!start->contains("items") || (*start)["items"].is_array())) {
        try {
            state_ = notes_state_from(std::move(*start));
            data_file_mtime_ = services_.start_data_written;
            // Read from the same file at the same time: the same notes.
            start_snapshot_ = std::move(services_.start_snapshot);
            snapshot_current_ = true;
            return;
        } catch (const std::exception&) {
            // read again below, and set aside there
        }
    }
    shell::DataFileRead read = store_.read_for_writing();
    if (read.read()) {
        try {
            state_ = notes_state_from(std::move(read.value));
            data_file_mtime_ = current_data_file_mtime();
            return;
        } catch (const std::exception& error) {
            read.reason = error.what();
            read.kept_as =
                shell::keep_unreadable_copy(store_.data_file(), INVALID_COPY_NAME, read.reason);
            read.state = read.kept_as.empty() ? shell::DataFileRead::State::Stuck
                                              : shell::DataFileRead::State::SetAside;
        }
    }
    state_ = NotesState();
    if (!read.writable()) {
        // Without its copy, the damaged file must not be written over.
        data_file_stuck_ = true;
        shell::show_error_box(nullptr,
                              "The notes file could not be read, and it could not be copied to " +
                                  store_.invalid_copy().string() +
                                  ". It is left as it is, and nothing will be saved over it.\n\n" +
                                  read.reason,
                              APP_NAME);
        return;
    }
    show_damaged_file_box(nullptr, read.kept_as, read.reason);
}

bool QuilmoNotesFrame::save_data() { return save_data(NOTES_SAVE_FAILURE); }

bool QuilmoNotesFrame::save_data(const std::string& failure_message) {
    if (data_file_stuck_) {
        announce("The notes file could not be read, so nothing was saved");
        return false;
    }
    wait_for_later_write();
    // Whatever changed goes in whole; the next write after an edit walks the tree.
    snapshot_current_ = false;
    std::error_code ec;
    fs::create_directories(store_.attachments_dir(), ec);
    shell::SaveResult result = shell::SaveResult::success(store_.data_file());
    saving_data_ = true;
    try {
        base::FileLock lock(store_.lock_file());
        // Notes another process wrote since this window last looked go in first.
        saving_data_ = false;
        merge_external_data_if_changed();
        saving_data_ = true;
        // The record borrows the items for the write and gives them back: a copy of
        // 200,000 notes takes longer than writing them.
        Json record;
        {
            Json items = std::move(state_.items);
            state_.items = Json::array();
            try {
                record = notes_record(state_);
            } catch (...) {
                state_.items = std::move(items);
                throw;
            }
            record["items"] = std::move(items);
        }
        struct GiveBack {
            Json& from;
            Json& to;
            ~GiveBack() { to = std::move(from); }
        } give_back{record["items"], state_.items};
        result = store_.save(record);
        if (result) {
            data_file_mtime_ = current_data_file_mtime();
            selection_unsaved_ = false;
        }
    } catch (const std::exception& error) {
        result = shell::SaveResult::failure(store_.data_file(), error.what());
    }
    saving_data_ = false;
    return save_reports_.report(this, result, failure_message);
}

void QuilmoNotesFrame::save_data_later() {
    if (data_file_stuck_) {
        announce("The notes file could not be read, so nothing was saved");
        return;
    }
    if (later_write_) {
        write_again_ = true;
        return;
    }
    start_later_write();
}

void QuilmoNotesFrame::start_later_write() {
    // Notes another process wrote since this window last looked go in first; the
    // worker writes only over the file this window saw.
    merge_external_data_if_changed();
    auto write = std::make_shared<LaterWrite>();
    try {
        Json record;
        {
            Json items = std::move(state_.items);
            state_.items = Json::array();
            try {
                record = notes_record(state_);
            } catch (...) {
                state_.items = std::move(items);
                throw;
            }
            state_.items = std::move(items);
        }
        // Only the notes edited since the last snapshot are copied while nothing else in
        // the tree changed; else the whole tree is walked, its unchanged notes shared.
        if (!written_ && start_snapshot_.valid()) {
            // Started beside the start's own read, so done by now or nearly.
            const SnapshotRead read = start_snapshot_.get();
            start_snapshot_ = {};
            if (read.snapshot && read.written == services_.start_data_written)
                written_ = read.snapshot;
            else
                snapshot_current_ = false;
        }
        if (written_ && snapshot_current_) {
            std::vector<Json> edited;
            for (const std::string& id : touched_) {
                auto found = find_node(state_.items, id);
                if (!found) break;
                edited.push_back(*found->node);
            }
            if (edited.size() == touched_.size())
                write->snapshot = NotesSnapshot::amend(*written_, record, edited);
        }
        if (!write->snapshot)
            write->snapshot = NotesSnapshot::make(std::move(record), state_.items, written_.get());
        touched_.clear();
        snapshot_current_ = true;
    } catch (const std::exception& error) {
        (void)save_reports_.report(
            this, shell::SaveResult::failure(store_.data_file(), error.what()), NOTES_SAVE_FAILURE);
        return;
    }
    write->before = std::exchange(written_, write->snapshot);
    write->selected = state_.last_selected_id;
    later_write_ = write;
    std::weak_ptr<bool> alive = alive_;
    LaterWrite* job = write.get();
    const std::optional<std::chrono::file_clock::time_point> expected = data_file_mtime_;
    try {
        write->thread = std::thread([this, alive, job, expected, store = store_] {
            try {
                std::error_code ec;
                fs::create_directories(store.attachments_dir(), ec);
                base::FileLock lock(store.lock_file());
                const std::optional<std::chrono::file_clock::time_point> now =
                    modified_time(store.data_file());
                if (expected && now && *now != *expected) {
                    job->changed_outside = true;
                } else if (std::optional<std::string> text = snapshot_text(*job->snapshot)) {
                    job->result = store.save_text(*text);
                    if (job->result) job->written = modified_time(store.data_file());
                } else {
                    job->not_as_it_was = true;
                }
            } catch (const std::exception& error) {
                job->result = shell::SaveResult::failure(store.data_file(), error.what());
            }
            job->before.reset();
            // No timed work: the answer comes through the toolkit, whatever runs the timers.
            shell::ui_scheduler().post([this, alive, job] {
                if (!alive.expired() && later_write_.get() == job) finish_later_write(false);
            });
        });
    } catch (const std::exception& error) {
        later_write_.reset();
        (void)save_reports_.report(
            this, shell::SaveResult::failure(store_.data_file(), error.what()), NOTES_SAVE_FAILURE);
    }
}

void QuilmoNotesFrame::finish_later_write(bool then_stop) {
    const std::shared_ptr<LaterWrite> write = std::move(later_write_);
    later_write_.reset();
    if (!write) return;
    if (write->thread.joinable()) write->thread.join();
    if (write->not_as_it_was) {
        // The tree had changed in a way the snapshot missed: a whole one is written.
        snapshot_current_ = false;
        if (!then_stop) start_later_write();
        return;
    }
    if (write->changed_outside) {
        // Another process wrote meanwhile: its notes come in, then the write is made
        // again (or the window's own write that follows makes it).
        if (!then_stop) {
            write_again_ = false;
            refresh_after_external_change(false);
            start_later_write();
        }
        return;
    }
    if (write->result) {
        if (write->written) data_file_mtime_ = write->written;
        if (state_.last_selected_id == write->selected) selection_unsaved_ = false;
    }
    (void)save_reports_.report(this, write->result, NOTES_SAVE_FAILURE);
    if (then_stop) {
        // A close asked for meanwhile comes after the window's own write.
        if (std::exchange(close_when_written_, false)) CallAfter([this] { Close(); });
        return;
    }
    if (std::exchange(write_again_, false)) {
        start_later_write();
        return;
    }
    if (std::exchange(close_when_written_, false)) Close();
}

void QuilmoNotesFrame::wait_for_later_write() {
    // The write that follows holds all the window has.
    write_again_ = false;
    if (later_write_) finish_later_write(true);
}

bool QuilmoNotesFrame::merge_external_data_if_changed() {
    // A write of this window's own that is running changes the file's time.
    if (saving_data_ || later_write_ || !data_file_mtime_) return false;
    const auto now = current_data_file_mtime();
    if (!now || *now == *data_file_mtime_) return false;
    Json file;
    try {
        file = base::parse_json(base::read_file_bytes(store_.data_file(), NOTES_FILE_MAX_BYTES),
                                base::BomPolicy::Reject);
    } catch (...) {
        return false;
    }
    const std::set<std::string> before = node_ids(state_.items);
    const bool added = merge_external_data(state_, file);
    snapshot_current_ = false;
    if (added)
        for (const std::string& id : node_ids(state_.items))
            if (!before.count(id)) outside_ids_.insert(id);
    data_file_mtime_ = now;
    return added;
}

void QuilmoNotesFrame::refresh_after_external_change(bool focus_tree) {
    const std::optional<std::string> remembered = state_.last_selected_id;
    if (!merge_external_data_if_changed()) return;
    std::optional<std::string> select = state_.last_selected_id;
    if (!select) select = remembered;
    if (!select) select = current_id_;
    rebuild_tree(select, focus_tree, false);
}

void QuilmoNotesFrame::push_undo(const std::string& description) {
    undo_.push(description, state_);
}

void QuilmoNotesFrame::on_undo() {
    if (undo_.empty()) {
        announce("Nothing to undo");
        return;
    }
    const UndoEntry entry = undo_.take(0);
    restore_undo_entry(state_, entry, outside_ids_);
    save_data();
    rebuild_tree(state_.last_selected_id, true);
    clear_editor();
    announce("Undid " + entry.description);
}

void QuilmoNotesFrame::on_undo_history() {
    if (undo_.empty()) {
        announce("Nothing to undo");
        return;
    }
    auto* dialog = new UndoHistoryDialog(this, undo_.entries());
    const bool ok = dialog->ShowModal() == wxID_OK;
    const int index = dialog->selected_index();
    dialog->Destroy();
    if (!ok || index < 0 || static_cast<size_t>(index) >= undo_.entries().size()) return;
    const UndoEntry entry = undo_.take(static_cast<size_t>(index));
    restore_undo_entry(state_, entry, outside_ids_);
    save_data();
    rebuild_tree(state_.last_selected_id, true);
    clear_editor();
    announce("Undid " + entry.description);
}

void QuilmoNotesFrame::remember_selected_id(const std::string& id) {
    // The id goes with the next write (see on_tree_selection); a close writes.
    if (id.empty() || state_.last_selected_id == id) return;
    state_.last_selected_id = id;
    selection_unsaved_ = true;
}

std::optional<std::string> QuilmoNotesFrame::startup_select_id() {
    if (state_.last_selected_id && find_node(state_.items, *state_.last_selected_id) &&
        expand_parents_for_node(state_, *state_.last_selected_id))
        return state_.last_selected_id;
    return std::nullopt;
}

}  // namespace quilmo::notes
