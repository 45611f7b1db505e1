// The advanced window's command dispatch and Command Centre rows, the mode and
// options, the restore and the close.
#include "notes/notes_frame.h"

#include "notes/notes_frame_parts.h"

namespace quilmo::notes {

// ---- commands ----

void QuilmoNotesFrame::install_commands() {
    // The table works two ways: bind_command_handlers takes it whole, and run_command looks up in
    // it the ids of the Command Centre rows. Each id in command_definitions needs an entry here,
    // or its row would do nothing when chosen. The reverse does not hold: the Command Centre
    // itself, context help, exit and ID_WHERE_AM_I_MENU have no row.
    commands_ = {
        {ID_NEW_NOTE, [this] { on_new_note(); }},
        {ID_NEW_FROM_TEMPLATE, [this] { on_new_note_from_template(); }},
        {ID_NEW_CATEGORY, [this] { on_new_category(); }},
        {ID_SAVE, [this] { on_save(); }},
        {ID_RENAME, [this] { on_rename(); }},
        {ID_DELETE, [this] { on_delete(); }},
        {ID_COPY_NOTE, [this] { on_copy_note(); }},
        {ID_COPY_NOTE_AND_FIELDS, [this] { on_copy_note_and_fields(); }},
        {ID_MOVE_UP, [this] { move_selected(-1); }},
        {ID_MOVE_DOWN, [this] { move_selected(+1); }},
        {ID_MOVE_TO_CATEGORY, [this] { on_move_to_category(); }},
        {ID_ASSIGN_TO_CATEGORY, [this] { on_assign_to_category(); }},
        {ID_REMOVE_FROM_CATEGORY, [this] { on_remove_from_category(); }},
        {ID_SORT_CATEGORY, [this] { on_sort_category(); }},
        {ID_UNDO, [this] { on_undo(); }},
        {ID_UNDO_HISTORY, [this] { on_undo_history(); }},
        {ID_UPPER_CASE, [this] { change_case(CaseMode::Upper); }},
        {ID_LOWER_CASE, [this] { change_case(CaseMode::Lower); }},
        {ID_TITLE_CASE, [this] { change_case(CaseMode::Title); }},
        {ID_FIND, [this] { on_find(); }},
        {ID_FIND_NEXT, [this] { find_next(true, true, false); }},
        {ID_FIND_PREVIOUS, [this] { find_next(false, true, false); }},
        {ID_REPLACE, [this] { on_replace(); }},
        {ID_SEARCH_ALL, [this] { on_search_all(); }},
        {ID_READ_ONLY_VIEW, [this] { on_read_only_view(); }},
        {ID_SPELL_CHECK, [this] { on_spell_check(); }},
        {ID_WORD_COUNT, [this] { on_word_count(); }},
        {ID_CONTEXT_HELP, [this] { on_context_help(); }},
        {ID_EXPORT_SELECTED, [this] { on_export_selected(); }},
        {ID_EXPORT_ALL, [this] { on_export_all(); }},
        {ID_IMPORT_FOLDER, [this] { on_import_text_files_from_folder(); }},
        {ID_ATTACH_FILE, [this] { on_attach_file(); }},
        {ID_ATTACH_FOLDER, [this] { on_attach_folder(); }},
        {ID_OPEN_ATTACHMENT, [this] { on_open_attachment(); }},
        {ID_OPEN_ATTACHMENT_FOLDER, [this] { on_open_attachment_folder(); }},
        {ID_RECORD_AUDIO, [this] { on_record_audio_note(); }},
        {ID_ADD_LINK, [this] { on_add_link(); }},
        {ID_OPEN_LINK, [this] { on_open_link(); }},
        {ID_RENAME_LINK, [this] { on_rename_link(); }},
        {ID_DELETE_LINK, [this] { on_delete_link(); }},
        {ID_COPY_LINK, [this] { on_copy_link(); }},
        {ID_ADVANCED_NOTE, [this] { on_advanced_note(); }},
        {ID_RELATED_NOTES, [this] { on_related_notes(); }},
        {ID_BACK, [this] { on_back_to_previous_note(); }},
        {ID_FOCUS_NOTE_TEXT, [this] { focus_note_text(); }},
        {ID_FOCUS_ATTACHMENTS, [this] { focus_attachments(); }},
        {ID_FOCUS_LINKS, [this] { focus_links(); }},
        {ID_FOCUS_RELATED, [this] { focus_related(); }},
        {ID_COMMAND_CENTRE, [this] { on_command_centre(); }},
        {ID_CHANGE_MODE, [this] { on_change_mode(); }},
        {ID_RECENT_NOTES, [this] { on_recent_notes(); }},
        {ID_WHERE_AM_I, [this] { announce(where_am_i_text()); }},
        {ID_WHERE_AM_I_MENU, [this] { announce(where_am_i_text()); }},
        {wxID_EXIT, [this] { Close(); }},
    };
    // Comes after the assignment above, so that the table handed over is already full.
    bind_command_handlers(this, commands_);
}

// An id with no entry is ignored without a word. The lookup uses find because operator[] would add
// an empty entry for it.
void QuilmoNotesFrame::run_command(int id) {
    if (const auto it = commands_.find(id); it != commands_.end()) it->second();
}

std::vector<shell::CommandDefinition> QuilmoNotesFrame::command_definitions() {
    // Each row holds the spoken name, the shortcut as text (empty for none), further search words
    // parted by "|", and the id. The shortcut is for the row alone: install_commands takes no key
    // from here, so a changed key must be changed wherever it is bound too. The rows hold nothing
    // of the window, so one static table serves every call.
    static const CommandRow rows[] = {
        {"New Note", "Control+N", "create note|add note", ID_NEW_NOTE},
        {"New Note from Template", "Control+Shift+T", "template|fields|character sheet|food log",
         ID_NEW_FROM_TEMPLATE},
        {"New Category", "Control+Shift+N", "create category|add category", ID_NEW_CATEGORY},
        {"Save", "Control+S", "file saved", ID_SAVE},
        {"Import Text Files from Folder", "", "import folder|text files|create notes",
         ID_IMPORT_FOLDER},
        {"Export Selected", "Control+E", "export note|export category", ID_EXPORT_SELECTED},
        {"Export All Notes", "Control+Shift+E", "export everything", ID_EXPORT_ALL},
        {"Rename", "F2", "change name", ID_RENAME},
        {"Delete", "Delete", "remove|discard", ID_DELETE},
        {"Copy Note", "", "clipboard|copy text", ID_COPY_NOTE},
        {"Copy Note and Fields", "", "clipboard|copy text|advanced fields",
         ID_COPY_NOTE_AND_FIELDS},
        {"Move Up", "Alt+U", "reorder", ID_MOVE_UP},
        {"Move Down", "Alt+D", "reorder", ID_MOVE_DOWN},
        {"Move to Category", "Control+M", "move note", ID_MOVE_TO_CATEGORY},
        {"Assign to Category", "Control+Shift+M", "additional category|multi category",
         ID_ASSIGN_TO_CATEGORY},
        {"Remove from This Category", "Alt+R", "remove category connection",
         ID_REMOVE_FROM_CATEGORY},
        {"Sort Category Alphabetically", "Control+Shift+S", "sort notes|alphabetical",
         ID_SORT_CATEGORY},
        {"Undo", "", "reverse", ID_UNDO},
        {"Undo History", "", "restore action", ID_UNDO_HISTORY},
        {"Upper Case", "Control+U", "uppercase", ID_UPPER_CASE},
        {"Lower Case", "Control+L", "lowercase", ID_LOWER_CASE},
        {"Title Case", "Control+T", "capitalise|capitalize", ID_TITLE_CASE},
        {"Find in Note", "Control+F", "search current note", ID_FIND},
        {"Find Next", "F3", "next match", ID_FIND_NEXT},
        {"Find Previous", "Shift+F3", "previous match", ID_FIND_PREVIOUS},
        {"Find and Replace", "Control+H", "replace text", ID_REPLACE},
        {"Search All Notes", "Control+Shift+F", "global search", ID_SEARCH_ALL},
        {"Attach File", "Control+Shift+A", "attachment|file", ID_ATTACH_FILE},
        {"Attach Folder", "", "attachment|folder|documents", ID_ATTACH_FOLDER},
        {"Open Attachment", "Control+O", "attachment|file", ID_OPEN_ATTACHMENT},
        {"Open Attachment Folder", "Control+Shift+O", "folder", ID_OPEN_ATTACHMENT_FOLDER},
        {"Record Audio Note", "Control+Shift+P", "audio|recording|microphone", ID_RECORD_AUDIO},
        {"Add Web Link", "Control+Shift+L", "link|browser|web page|url", ID_ADD_LINK},
        {"Open Link", "", "browser|web|url", ID_OPEN_LINK},
        {"Rename Link", "", "link title", ID_RENAME_LINK},
        {"Delete Link", "", "remove link", ID_DELETE_LINK},
        {"Copy Link Address", "", "copy url|clipboard", ID_COPY_LINK},
        {"Advanced Note Fields", "Control+Shift+D", "fields|subject|body text", ID_ADVANCED_NOTE},
        {"Related Notes", "Control+Shift+R", "linked notes|connections", ID_RELATED_NOTES},
        {"Read Only View", "Enter", "view note|read note", ID_READ_ONLY_VIEW},
        {"Spell Check", "F7", "spelling|spell checker", ID_SPELL_CHECK},
        {"Recent Notes", "Control+Shift+Y", "last edited", ID_RECENT_NOTES},
        {"Options", "Control+Comma", "settings|mode|preferences", ID_CHANGE_MODE},
        {"Focus Note Text", "Control+Alt+E", "editor|edit field", ID_FOCUS_NOTE_TEXT},
        {"Focus Attachments", "Control+Alt+A", "files", ID_FOCUS_ATTACHMENTS},
        {"Focus Links", "Control+Alt+L", "web links|browser", ID_FOCUS_LINKS},
        {"Focus Related Notes", "Control+Alt+R", "connections", ID_FOCUS_RELATED},
        {"Back to Previous Note", "Alt+Left Arrow", "return|go back", ID_BACK},
        {"Word Count", "Control+Shift+W", "count words|characters", ID_WORD_COUNT},
        {"Where Am I", "Control+Shift+I", "orientation|context", ID_WHERE_AM_I},
    };
    // The rows are handed out and may be run after the window has gone. The weak reference turns
    // null when the window is destroyed, and the callback then does nothing; a captured this would
    // dangle.
    wxWeakRef<QuilmoNotesFrame> self(this);
    return command_rows(rows, [self](int id) {
        if (self) self->run_command(id);
    });
}

void QuilmoNotesFrame::on_command_centre() {
    shell::run_command_centre(this, command_definitions(), notes_command_centre_spec(),
                              quilmo_notes_variant().context_help, services_.speaker);
}

void QuilmoNotesFrame::on_recent_notes() {
    // The editor's text goes in before the list is drawn up, since recent_note_choices sees only
    // state_.
    save_current_text();
    const auto choices = recent_note_choices(state_);
    if (choices.empty()) {
        announce("No recent notes");
        return;
    }
    auto* dialog = new NoteChoiceDialog(this, choices, "Recent Notes");
    const bool ok = dialog->ShowModal() == wxID_OK;
    // The choice is copied out before Destroy(), after which the dialog must not be touched.
    const std::optional<std::string> id = dialog->selected_note_id();
    dialog->Destroy();
    if (ok && id) open_note_by_id(*id, true, "Opened recent note");
}

void QuilmoNotesFrame::on_change_mode() {
    // Done before the dialog, because a restore or a change of mode chosen there can hand over to
    // another window.
    save_current_text();
    auto* dialog = new OptionsDialog(this, MODE_ADVANCED, state_.confirm_deletion,
                                     state_.recording_format, state_.export_folder, false,
                                     store_.data_dir(), store_.restorable_files());
    const int result = dialog->ShowModal();
    // All the answers are read whatever the result, as the dialog is gone before the result is
    // looked at.
    const std::string mode = dialog->selected_mode();
    const bool confirm = dialog->selected_confirm_deletion();
    const std::string format = dialog->selected_recording_format();
    const std::string folder = dialog->selected_export_folder();
    const std::string location = dialog->selected_data_location();
    const bool restore_default = dialog->restore_default_location_requested();
    const std::optional<fs::path> backup = dialog->selected_backup_path();
    dialog->Destroy();
    // A restore is an answer of its own beside OK and cancel. The other choices made in the dialog
    // are dropped, since the restored file brings its own.
    if (result == RESTORE_BACKUP_ID && backup) {
        restore_backup(*backup);
        return;
    }
    if (result != wxID_OK) return;
    // Goes in as the present folder; after the call it names the folder the notes are to be used
    // from. The options and the next window both take it from here.
    fs::path active = store_.data_dir();
    bool moved = false;
    // The folder is settled before any option is touched, so a failure here leaves state_ and the
    // saved options as they were.
    try {
        moved = apply_data_location_choice(this, active, location, restore_default);
    } catch (const std::exception& error) {
        show_data_location_error(this, error.what());
        return;
    }
    // Put into state_ as well as into the options saved below, because save_data makes its record
    // from state_ and not from the dialog.
    state_.confirm_deletion = confirm;
    state_.recording_format = format;
    state_.export_folder = folder;
    // A store of its own on the chosen folder: after a move, the options belong there and not in
    // the folder this window was opened on.
    const NotesStore target(active);
    if (!shell::report_save(this, target.save_notes_options(mode, confirm, format, folder),
                            "The options could not be saved.\n\n{reason}"))
        return;
    // Either change means a new window over the active folder, so even a move that stays in
    // advanced mode goes through open_mode. With both at once, say simple mode and a new folder,
    // only the mode is announced. save_data is not called on this path, as it would write through
    // this window's store_.
    if (mode != MODE_ADVANCED || moved) {
        if (!services_.open_mode) return;
        announce(mode == MODE_SIMPLE ? "Simple Notes mode" : "Notes data location changed");
        services_.open_mode(mode, this, active);
        return;
    }
    // Success alone is announced here; save_data reports its own failure.
    if (save_data()) announce("Options saved");
}

void QuilmoNotesFrame::restore_backup(const fs::path& backup) {
    // No write of this window's may land over the restored file.
    wait_for_later_write();
    // After a failure the window stays open with the notes it had, and no other mode is opened.
    try {
        store_.restore_note_backup(backup);
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("The backup could not be restored.\n\n") + error.what(), APP_NAME);
        announce("Backup could not be restored");
        return;
    }
    announce("Backup restored");
    // The mode is read from the file as restored, so a backup made in simple mode opens simple
    // mode, though it was restored from this window.
    if (services_.open_mode)
        services_.open_mode(current_notes_mode(store_.load()), this, store_.data_dir());
}

// Returns true when the window is going, and false when it stays, for now or until the notes can
// be saved. With can_refuse false the window goes even if the last save fails.
bool QuilmoNotesFrame::close_window(bool can_refuse) {
    // A second close may arrive while the save below has its box up; it must neither save nor
    // destroy again.
    if (closing_) return true;
    // A write still running may fail: the close comes again once it has ended (its
    // box first).
    if (later_write_ && can_refuse) {
        // finish_later_write sees this flag when no further write is waiting and calls Close()
        // again; by then later_write_ is empty and the close goes on.
        close_when_written_ = true;
        return false;
    }
    closing_ = true;
    // Nothing may bring in outside changes or refresh the window while the last save or its box is
    // under way.
    if (external_data_timer_) external_data_timer_->stop();
    if (list_count_timer_) list_count_timer_->stop();
    watch_->stop();
    // Asked before the save, whose own report can change the answer. True means an earlier failure
    // has already been told.
    const bool told_before = save_reports_.failing(store_.data_file());
    // A shown note is written even unchanged; so is what an earlier failed save left
    // in the window alone.
    const bool write =
        keep_current_text().has_value() || selection_unsaved_ || save_reports_.any_failing();
    // The order matters: save_data is tried before can_refuse is looked at, so a close that cannot
    // be refused still makes its attempt. Only a failed save in a close that may be refused gets
    // past this test.
    if (!write || save_data(NOTES_CLOSE_FAILURE) || !can_refuse) {
        Destroy();
        return true;
    }
    // Closing now would lose what the user typed.
    closing_ = false;
    // The window lives on, so it must notice other processes' notes again, with the timer back at
    // once a second.
    watch_->start();
    if (external_data_timer_) external_data_timer_->start(shell::Milliseconds(1000));
    refused_closes_.refused(!told_before, [this](const std::string& m) { announce(m); });
    return false;
}

// Picks what is said when a close is refused, so that the long advice comes once. If the first
// refusal showed a box, nothing is added, and the next one gets the short line. If the failure was
// already known before the first refusal, that one gets the advice and later ones the short line.
void RefusedCloses::refused(bool box_shown,
                            const std::function<void(const std::string&)>& announce) {
    if (box_shown) {
        // The box counts as having told the user what to do.
        told_how_ = true;
    } else if (!told_how_) {
        told_how_ = true;
        announce(
            "The notes could not be saved, so QuilmoNotes stays open. To keep your text, "
            "copy it into another program, or choose another notes data location in "
            "Options");
    } else {
        announce("The notes still could not be saved, so QuilmoNotes stays open");
    }
}

void QuilmoNotesFrame::on_jaws_gone() {
    show_jaws_stopped_dialog(this);
    // Close() is not forced, so it can still be refused when the notes cannot be saved.
    Close();
}

}  // namespace quilmo::notes
