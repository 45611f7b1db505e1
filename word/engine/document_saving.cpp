/*
 * Saves the active document of a window, which is reached only through DocumentSaveWindow. Save
 * and Save As both end in save_at, which does the writing inside shell::run_save and fills a
 * SaveOutcome, and then in finish_save, which turns that outcome into speech or an error report
 * and into the returned bool. Save passes to Save As when the document has no path or one that
 * cannot be written to; Save As puts the chosen path in the document before it writes. The changed
 * mark is cleared only after write_document has returned, so a failed write leaves it set.
 */
#include "word/engine/document_saving.h"

#include <system_error>

#include <wx/app.h>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "shell/data_files.h"
#include "shell/diagnostics.h"
#include "shell/error_words.h"
#include "shell/prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/document_formatting.h"
#include "word/engine/document_opening.h"
#include "word/engine/document_state.h"
#include "word/engine/docx_writer.h"
#include "word/engine/save_rules.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The timer fires once per start, so the callback arms it again after each message; that makes the
// repetition. The callback holds this, so the object must stay at its address while the timer can
// fire.
ProgressMessages::ProgressMessages(shell::Scheduler& scheduler,
                                   std::function<void(const std::string&)> announce)
    : announce_(std::move(announce)) {
    timer_ = scheduler.make_timer([this] {
        if (message_.empty()) return;
        announce_(message_);
        timer_->start(shell::Milliseconds(SAVE_PROGRESS_INTERVAL_MS));
    });
}

// Nothing is said at once: the first repeat comes one interval later, so the caller announces its
// opening message itself, as write_document does. A second start replaces the message.
void ProgressMessages::start(const std::string& message) {
    message_ = message;
    if (timer_) timer_->start(shell::Milliseconds(SAVE_PROGRESS_INTERVAL_MS));
}

void ProgressMessages::stop() {
    if (timer_) timer_->stop();
    // The empty message is also the stop sign: a callback that still arrives finds it, says
    // nothing and does not arm the timer again.
    message_.clear();
}

std::optional<fs::path> DocumentSaveWindow::show_save_dialog(const SaveAsRequest& request) {
    shell::FileRequest chooser;
    chooser.title = "Save document";
    chooser.folder = request.start_folder;
    chooser.file_name = request.default_filename;
    chooser.wildcard = save_format_wildcard();
    chooser.filter_index = request.filter_index;
    const auto chosen = shell::prompts().choose_save_file_with_filter(save_window(), chooser);
    if (!chosen || chosen->path.empty()) return std::nullopt;
    // The chosen type helps to settle the path, so the result can differ from the name the dialog
    // gave. Its suffix later decides in write_document between DOCX and text.
    return path_for_save_filter(fs::path(chosen->path), chosen->filter_index);
}

namespace {

std::string editor_lf_text(DocumentState& document) {
    return text_for_saved_file(document.editor->GetValue().utf8_string());
}

// Writes the document at `path` the way its suffix says; throws what went wrong.
void write_document(DocumentSaveWindow& window, DocumentState& document, const fs::path& path) {
    const std::string text = editor_lf_text(document);
    if (document_suffix(path) == ".docx") {
        window.announce(SAVING_WORD_DOCUMENT);
        window.start_progress_messages(SAVING_WORD_STILL_WORKING);
        // A guard rather than a call at the end, so that the messages stop on the return and also
        // when reading the old package or writing the new one throws.
        struct Stop {
            DocumentSaveWindow& window;
            ~Stop() { window.stop_progress_messages(); }
        } stop{window};
        // Lets waiting events run before the long write holds this thread. With true, wxWidgets
        // quietly skips a yield inside another yield instead of complaining.
        if (wxTheApp) wxTheApp->Yield(true);
        EditorStyleSource source(*document.editor);
        // Only the target's own parts are kept, so only its main document may be
        // referred to.
        const std::string old_xml = docx_package_main_document(path);
        // Read from the editor again after the yield, whose events may have changed the text since
        // it was first taken.
        const std::string now = document.editor->GetValue().utf8_string();
        const auto headings = document.imported_headings.value_or(std::vector<DocxHeading>{});
        // With no old main document to build on, the XML is made from the text and styles alone;
        // otherwise the old XML is passed in as the base.
        const std::string xml = old_xml.empty()
                                    ? docx_document_xml_from_source(now, source, headings)
                                    : docx_document_xml_keeping(old_xml, now, source, headings);
        save_docx_package(path, xml);
        return;
    }
    write_text_document(path, text);
    // Comes after the text file and gets the same string, so the formatting is saved for exactly
    // the text just written.
    save_or_remove_quilmo_format_file(path, text, *document.editor, window.settings(), data_dir(),
                                      [&](const std::string& m) { window.announce(m); });
}

// Why the system refused, in the suite's words; empty when it was not the system.
std::string system_reason(const std::exception& error) {
    if (const auto* file = dynamic_cast<const base::FileError*>(&error))
        return shell::reason_words(file->code());
    if (const auto* system = dynamic_cast<const fs::filesystem_error*>(&error))
        return shell::reason_words(system->code());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return shell::reason_words(system->code());
    return {};
}

// Keeps a failed backup apart from the save's own result, because a document written without its
// backup still counts as saved.
struct SaveOutcome {
    shell::SaveResult result;
    /// The backup of the old text failed (and why, when the system said).
    bool backup_failed = false;
    std::string backup_reason;
};

bool finish_save(DocumentSaveWindow& window, const fs::path& path, const SaveOutcome& outcome) {
    // Ask failing() before report() is called below: the report may itself record this failure,
    // and then even the first one would look already told.
    shell::SaveReports* reports = window.save_reports();
    // Told once in the box; after that the reports say it short.
    const bool told_before = reports && reports->failing(path);
    // The braces are literal text here; the message is handed on with {reason} still in it.
    const std::string message = std::string(SAVE_FAILED_MESSAGE) + "\n\n{reason}";
    const bool saved = reports ? reports->report(window.save_window(), outcome.result, message)
                               : shell::report_save(window.save_window(), outcome.result, message);
    if (!saved) {
        if (!told_before) window.announce(SAVE_FAILED_SPOKEN);
        return false;
    }
    const std::string name = path.filename().string();
    if (!outcome.backup_failed) {
        window.announce("Saved " + name);
        return true;
    }
    window.announce("Saved " + name + ", but its earlier text could not be backed up" +
                    (outcome.backup_reason.empty() ? std::string() : ": " + outcome.backup_reason));
    return true;
}

// Runs the save in a fixed order: backup, write, clearing of leftovers, then the document's mark
// and the window's own updates. A throw from the write skips all that follows it. Save asks for
// the backup; Save As does not.
SaveOutcome save_at(DocumentSaveWindow& window, DocumentState& document, const fs::path& path,
                    bool backup_first) {
    // Starts as a success only to have a value; the result of run_save replaces it. The lambda
    // sets the two backup fields through its reference.
    SaveOutcome outcome{shell::SaveResult::success(path), false, {}};
    outcome.result = shell::run_save(path, [&] {
        if (backup_first) {
            // The copy kept of the old text is a help, not the save: the document
            // is written all the same.
            try {
                window.backup_existing_saved_document();
            } catch (const std::exception& error) {
                shell::write_diagnostic("Backup before saving " + path.string() +
                                        " failed: " + shell::describe_error(error));
                outcome.backup_failed = true;
                outcome.backup_reason = system_reason(error);
            }
        }
        // Only a FileError is reworded, into the action, the quoted path and the reason, closed by
        // a full stop. Other exceptions leave the lambda as they are.
        try {
            write_document(window, document, path);
        } catch (const base::FileError& error) {
            throw std::runtime_error(error.action() + " \"" + error.path().string() +
                                     "\": " + shell::reason_words(error.code()) + ".");
        }
        // A killed save of it left its whole copy beside it; this one is on the disk.
        (void)base::sweep_write_leftovers_of(path);
        document.dirty = false;
        window.remember_cursor_position();
        window.update_recent_files(path);
        window.update_title();
    });
    return outcome;
}

}  // namespace

bool save_current_document(DocumentSaveWindow& window) {
    DocumentState* document = window.active_document();
    if (!document) return false;
    if (!document->path || document->path->empty() || !is_writable_document(*document->path))
        return save_document_as(window);
    // A copy, because save_at takes the path by reference and events run during the yield could
    // change the one in the document.
    const fs::path path = *document->path;
    return finish_save(window, path, save_at(window, *document, path, true));
}

bool save_document_as(DocumentSaveWindow& window) {
    DocumentState* document = window.active_document();
    if (!document) return false;
    window.announce(SAVE_DOCUMENT_DIALOG);
    const ordered_json& settings = window.settings();
    const std::string text = editor_lf_text(*document);
    SaveAsRequest request;
    request.start_folder = save_dialog_default_dir(document->path, settings);
    // With no folder of its own the dialog would open where the program was started:
    // the user's documents folder stands for the system's default there.
    if (request.start_folder.empty()) {
        // With the error code, is_directory returns false instead of throwing when the folder
        // cannot be looked up, and the home folder is used.
        std::error_code error;
        fs::path documents = platform::known_folder(platform::KnownFolder::Documents);
        if (!fs::is_directory(documents, error))
            documents = platform::known_folder(platform::KnownFolder::Home);
        request.start_folder = documents.string();
    }
    // These three build on each other and must stay in order: the name leads to the filter index,
    // and the index picks the format. The index counts from 0 and must lie within
    // save_as_formats().
    request.default_filename =
        save_as_default_filename(document->path, document->suggested_filename, settings, text);
    request.filter_index = save_dialog_default_filter_index(request.default_filename, settings);
    request.default_format = save_as_formats()[static_cast<std::size_t>(request.filter_index)].key;
    std::optional<fs::path> chosen;
    // Only a real JSON boolean counts. Without the checks, a missing key would be undefined
    // behaviour on this const object, and a value such as "yes" would make get<bool> throw.
    const bool simple = settings.is_object() && settings.contains("simplified_file_dialogs") &&
                        settings["simplified_file_dialogs"].is_boolean() &&
                        settings["simplified_file_dialogs"].get<bool>();
    std::optional<std::optional<fs::path>> from_simple;
    if (simple) from_simple = window.show_simple_save_dialog(request);
    if (from_simple)
        chosen = *from_simple;
    else
        chosen = window.show_save_dialog(request);
    // Cancel leaves here, before the document's path or suggested name has been touched.
    if (!chosen || chosen->empty()) return false;
    // The document takes the new path even when writing fails, so Save tries it again.
    document->path = *chosen;
    document->suggested_filename.clear();
    const bool saved = finish_save(window, *chosen, save_at(window, *document, *chosen, false));
    // On success save_at has refreshed the title already. After a failure the path has still
    // changed, so the title must follow it here.
    if (!saved) window.update_title();
    return saved;
}

}  // namespace quilmo::word
