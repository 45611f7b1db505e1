// The window's side of saving and closing: the backups made before a saved file
// is overwritten or a text replaced, restoring one, the cursor kept per
// document, the recent files, and closing and cycling through the documents.
#include <chrono>
#include <stdexcept>

#include <wx/simplebook.h>

#include "shell/prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/save_rules.h"
#include "word/engine/text_utilities.h"
#include "word/window/command_ids.h"
#include "word/window/document_backup_dialog.h"
#include "word/window/document_backups.h"
#include "word/window/document_marks.h"
#include "word/window/editor_commands.h"
#include "word/window/editor_history.h"
#include "word/window/previous_folder_dialog.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/simple_file_dialog.h"
#include "word/window/window_texts.h"
#include "word/window/word_settings.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// on_open() joins these with semicolons into a single filter entry of the system dialog. The
// simplified dialog is not given this list.
constexpr const char* OPEN_DIALOG_PATTERNS[] = {
    "*.txt",  "*.log",    "*.cue",  "*.ini",      "*.jcf",  "*.jkm",   "*.json", "*.php",
    "*.brf",  "*.brl",    "*.md",   "*.markdown", "*.mdx",  "*.mdown", "*.mdwn", "*.mkd",
    "*.mkdn", "*.mkdown", "*.ronn", "*.html",     "*.htm",  "*.xhtml", "*.xml",  "*.epub",
    "*.doc",  "*.docx",   "*.docm", "*.pdf",      "*.pptx", "*.pptm",  "*.rtf"};

std::string editor_text(const DocumentState& document) {
    return document.editor->GetValue().utf8_string();
}

}  // namespace

// Writes one backup and returns what write_document_backup() gives for it. Text that is passed in
// wins over the active document's text, and with neither the content is empty. Errors are not
// caught here, so each caller decides whether a failed backup stops its work.
fs::path QuilmoWordFrame::create_backup(const std::optional<std::string>& text,
                                        const std::optional<fs::path>& path,
                                        bool fall_back_to_current) {
    std::optional<fs::path> target = path;
    // Without the flag, a document that has no path is backed up with no target, rather than under
    // the path of whichever document is active.
    if (!target && fall_back_to_current) target = current_path();
    std::string content;
    if (text)
        content = *text;
    else if (DocumentState* document = active_document())
        content = editor_text(*document);
    return write_document_backup(data_dir(), target, content, std::chrono::system_clock::now());
}

// Keeps the version on disk, not the one in the editor, because the disk version is what the
// coming save destroys. A document without a path, or whose file is gone, has nothing to lose and
// is skipped.
void QuilmoWordFrame::backup_existing_saved_document() {
    DocumentState* document = active_document();
    if (!document || !document->path || document->path->empty()) return;
    const fs::path path = *document->path;
    // The overload with an error code makes a path that cannot be examined count as no regular
    // file instead of throwing.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return;
    std::string text;
    try {
        text = saved_document_text(path);
    } catch (const std::exception&) {
        // The file on disk cannot be read: what the user has is kept instead.
        text = editor_text(*document);
    }
    (void)create_backup(text, path, false);
}

// Converts the editor control's insertion point to a position in the document text before storing
// it, as the two need not count alike. This changes only the settings in memory; the callers write
// the file, which lets several documents share one write.
void QuilmoWordFrame::remember_cursor_position(DocumentState& document) {
    const DocumentEditorLayout layout(*document.editor);
    const std::size_t position = editor_position_to_text_position(
        layout, editor_document_text(*document.editor), document.editor->GetInsertionPoint());
    store_cursor_position(settings_, document.path, static_cast<long>(position));
}

void QuilmoWordFrame::remember_cursor_position() {
    DocumentState* document = active_document();
    if (!document) return;
    remember_cursor_position(*document);
    (void)save_settings();
}

// Records every open document first and writes the settings once. The quiet form goes straight to
// save_json() with the settings file and ignores the result.
void QuilmoWordFrame::remember_all_cursor_positions(bool quietly) {
    for (const auto& document : documents_) remember_cursor_position(*document);
    if (quietly)
        (void)save_json(settings_file(), settings_);  // a failure is in the diagnostics
    else
        (void)save_settings();
}

// The reverse of remember_cursor_position(): the stored text position is turned back into one of
// the editor control's positions, using the layout of the text now in the editor. The document
// must therefore be loaded before this is called.
void QuilmoWordFrame::restore_cursor_position() {
    DocumentState* document = active_document();
    if (!document) return;
    const DocumentEditorLayout layout(*document->editor);
    const Text text = editor_document_text(*document->editor);
    // Migration has to come before the lookup below, so that the lookup reads positions already
    // migrated. The file is written only when something changed.
    if (migrate_positions(settings_, document_key(document->path), layout, text))
        (void)save_settings();
    // A document with no stored position falls back to the length of its text, which puts the
    // cursor at the end.
    const long position = text_position_to_editor_position(
        layout, text,
        stored_cursor_position(settings_, document->path, static_cast<long>(text.size())));
    document->editor->SetInsertionPoint(position);
    document->editor->ShowPosition(position);
    update_line_status();
}

void QuilmoWordFrame::update_recent_files(const fs::path& path) {
    put_recent_file(settings_, path);
    (void)save_settings();
}

std::vector<std::pair<std::string, fs::path>> QuilmoWordFrame::document_backup_choices() {
    return word::document_backup_choices(data_dir(), current_path());
}

// Saves a backup of each document with unsaved changes. No fallback to the current path is allowed
// here, since that would file an untitled document's text under the active document.
void QuilmoWordFrame::back_up_changed_documents() {
    for (const auto& document : documents_) {
        if (!document->dirty) continue;
        try {
            (void)create_backup(editor_text(*document), document->path, false);
        } catch (const std::exception&) {
            // The program is going away: one failed backup must not stop the others.
        }
    }
}

// Replaces the editor's text with a chosen backup, after a question and a backup of the present
// text. The file on disk is not written: the document is only marked as changed, and the user
// decides whether to save it.
void QuilmoWordFrame::on_restore_document_backup(wxCommandEvent*) {
    DocumentState* document = active_document();
    if (!document) return;
    auto choices = document_backup_choices();
    if (choices.empty()) {
        announce("No backups for this document");
        return;
    }
    // The path is copied out of the dialog, which is gone at the end of the inner block, before
    // the question is asked.
    std::optional<fs::path> chosen;
    {
        DocumentBackupDialog dialog(this, std::move(choices),
                                    [this](const std::string& m) { announce(m, false); });
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.selected_backup_path();
    }
    if (!chosen) return;
    if (!shell::ask_yes_no(
            this,
            "Restore this document backup? The current document text will be backed up first.",
            PROGRAM_TITLE))
        return;
    // The order protects the present text: it is backed up first, then the chosen file is read,
    // and only then is the editor touched. If either of the first two steps throws, the editor
    // still holds what it held.
    try {
        (void)create_backup(editor_text(*document), document->path, true);
        const std::string text = normalize_editable_text(read_text_file(*chosen));
        {
            const EditGroup step(*document->editor);  // one step back to the text before
            document->editor->SetValue(wxString::FromUTF8(text));
        }
        document->dirty = true;
        // Setting the whole text makes anything cached from the old text stale, so the caches go
        // before the title and focus are updated.
        invalidate_document_text_caches(document);
        update_title();
        document->editor->SetFocus();
        announce("Document backup restored");
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("The document backup could not be restored.\n\n") + error.what(),
            PROGRAM_TITLE);
        announce("Document backup could not be restored");
    }
}

// Returns whether anything was moved. The settings are written only in that case, so a fruitless
// attempt leaves the file alone.
bool QuilmoWordFrame::move_document_settings_to_new_path(const fs::path& old_path,
                                                         const fs::path& new_path) {
    const bool moved = move_document_information(settings_, data_dir(), old_path, new_path);
    if (moved) (void)save_settings();
    return moved;
}

// For a document whose file was moved outside the program: information stored under the old path
// is attached to the path now open. The checks run from cheap to costly, and the user is asked
// only once there is known to be something to recover.
void QuilmoWordFrame::on_recover_bookmarks_from_previous_location(wxCommandEvent*) {
    DocumentState* document = active_document();
    if (!document || !document->path || document->path->empty()) {
        announce("Open the moved document first");
        return;
    }
    const fs::path current = *document->path;
    std::error_code error;
    if (!fs::exists(current, error)) {
        announce("The current document file was not found");
        return;
    }
    fs::path old_path;
    {
        PreviousDocumentFolderDialog dialog(this, current,
                                            [this](const std::string& m) { announce(m, false); });
        if (dialog.ShowModal() != wxID_OK) return;
        // The old path is compared and looked up by name only; unlike the current file, it is not
        // required to exist on disk.
        old_path = dialog.previous_document_path();
    }
    // Resolved the way document keys are, and compared exactly like them.
    if (document_key(old_path) == document_key(current)) {
        announce("Previous location is the current location");
        return;
    }
    if (!has_document_information(settings_, data_dir(), old_path)) {
        announce("No bookmarks found for that previous location");
        return;
    }
    if (!shell::ask_yes_no(
            this, "Recover bookmarks and document information from " + old_path.string() + "?",
            PROGRAM_TITLE))
        return;
    try {
        remember_cursor_position(*document);
        // The move reports for itself whether it found anything, so this answer is handled as well
        // as the earlier check.
        if (!move_document_settings_to_new_path(old_path, current)) {
            announce("No bookmarks found for that previous location");
            return;
        }
        update_title();
        update_line_status();
        document->editor->SetFocus();
        announce("Bookmarks recovered");
    } catch (const std::exception& failure) {
        shell::show_error_box(this,
                              std::string("Bookmarks could not be recovered.\n\n") + failure.what(),
                              PROGRAM_TITLE);
        announce("Bookmarks could not be recovered");
    }
}

// Closes the selected tab unless maybe_save_document() refuses. The cursor must be remembered
// before the entry is erased, because it is read from that document's editor.
void QuilmoWordFrame::on_close_current_document(wxCommandEvent*) {
    if (!active_document()) return;
    const int index = notebook_->GetSelection();
    if (index < 0 || static_cast<size_t>(index) >= documents_.size()) return;
    if (!maybe_save_document(static_cast<size_t>(index))) return;
    remember_cursor_position(*documents_[static_cast<size_t>(index)]);
    (void)save_settings();
    // A document and its notebook page share one index, so both are removed together. If only one
    // were removed, later lookups by the selected page would reach the wrong document.
    documents_.erase(documents_.begin() + index);
    notebook_->DeletePage(static_cast<size_t>(index));
    // The window is never left without a page. Otherwise the following document takes over the
    // index, or the new last one when the last was closed: closing index 2 of three leaves two,
    // and min(2, 1) selects index 1.
    if (documents_.empty())
        add_document_page();
    else
        notebook_->SetSelection(
            std::min<size_t>(static_cast<size_t>(index), documents_.size() - 1));
    update_title();
    update_line_status();
    if (DocumentEditor* e = editor()) e->SetFocus();
    announce("Document closed");
}

void QuilmoWordFrame::move_to_document(int step) {
    const int count = static_cast<int>(documents_.size());
    if (count < 2) {
        announce("Only one document is open");
        return;
    }
    // The count is added because the remainder of a negative number is negative in C++. With three
    // documents, stepping back from index 0 gives -1 % 3 = -1, then -1 + 3 = 2, the last document;
    // stepping forward from 2 gives 3 % 3 = 0.
    const int index = ((notebook_->GetSelection() + step) % count + count) % count;
    notebook_->SetSelection(static_cast<size_t>(index));
    update_title();
    update_line_status();
    if (DocumentEditor* e = editor()) e->SetFocus();
}

// The outer optional is always filled here. An empty inner one means the user cancelled, and a
// filled one holds the chosen path, so callers must test both levels.
std::optional<std::optional<fs::path>> QuilmoWordFrame::show_simple_save_dialog(
    const SaveAsRequest& request) {
    SimpleFileDialogOptions options;
    options.title = "Save Document";
    options.action_label = "&Save";
    options.start_folder = request.start_folder;
    options.default_filename = request.default_filename;
    options.save_mode = true;
    options.default_format = request.default_format;
    options.scheduler = scheduler_;
    options.say = dialog_speech();
    SimpleFileDialog dialog(this, std::move(options));
    if (dialog.ShowModal() != wxID_OK) return std::optional<fs::path>();
    return std::optional<fs::path>(dialog.result_path());
}

// Starts in the folder of the active document if it has a file, and otherwise in the save dialog's
// default folder. Either kind of dialog only yields a path; start_load_document() does the
// loading.
void QuilmoWordFrame::on_open(wxCommandEvent*) {
    DocumentState* document = active_document();
    std::string start;
    if (document && document->path && !document->path->empty())
        start = document->path->parent_path().string();
    else
        start = save_dialog_default_dir(document ? document->path : std::nullopt, settings_);
    std::optional<fs::path> chosen;
    if (setting_flag(settings_, "simplified_file_dialogs", false)) {
        SimpleFileDialogOptions options;
        options.title = "Open Document";
        options.action_label = "&Open";
        options.start_folder = start;
        options.scheduler = scheduler_;
        options.say = dialog_speech();
        SimpleFileDialog dialog(this, std::move(options));
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.result_path();
    } else {
        std::string patterns;
        // Builds text such as "*.txt;*.log;*.cue", with no semicolon at either end. It is used
        // twice below: once in the label the user sees and once as the filter itself.
        for (const char* pattern : OPEN_DIALOG_PATTERNS) {
            if (!patterns.empty()) patterns += ';';
            patterns += pattern;
        }
        shell::FileRequest request;
        request.title = "Open document";
        request.folder = start;
        request.wildcard =
            "Supported documents (" + patterns + ")|" + patterns + "|All files (*.*)|*.*";
        if (const auto file = shell::choose_open_file(this, request)) chosen = fs::path(*file);
    }
    if (!chosen || chosen->empty()) return;
    start_load_document(chosen->string());
}

// Binds the command identifiers to this window's methods. The handlers capture the window itself,
// so they must not be called after it is gone. Next and previous share move_to_document() and
// differ only in the sign of the step.
void QuilmoWordFrame::install_saving_commands() {
    set_command_handler(OPEN_DOCUMENT_ID, [this](wxCommandEvent* e) { on_open(e); });
    set_command_handler(NEW_DOCUMENT_ID, [this](wxCommandEvent* e) { on_new(e); });
    set_command_handler(NEW_FROM_CLIPBOARD_ID,
                        [this](wxCommandEvent* e) { on_new_from_clipboard(e); });
    set_command_handler(RESTORE_DOCUMENT_BACKUP_ID,
                        [this](wxCommandEvent* e) { on_restore_document_backup(e); });
    set_command_handler(RECOVER_BOOKMARKS_ID, [this](wxCommandEvent* e) {
        on_recover_bookmarks_from_previous_location(e);
    });
    set_command_handler(CLOSE_DOCUMENT_ID,
                        [this](wxCommandEvent* e) { on_close_current_document(e); });
    set_command_handler(NEXT_DOCUMENT_ID, [this](wxCommandEvent*) { move_to_document(1); });
    set_command_handler(PREVIOUS_DOCUMENT_ID, [this](wxCommandEvent*) { move_to_document(-1); });
}

}  // namespace quilmo::word
