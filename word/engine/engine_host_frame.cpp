/*
 * Keeps one editor and one document record in step: paths and drafts handed in become editor text,
 * and key events become saves or change marks. A file that needs no processing is read inside the
 * call. Others go to a background task whose outcome comes back through the scheduler, and both
 * ways end in finish_load_document or load_document_failed. The record's loading flag links the
 * two sides: while it is set, character events do not mark the document as changed. QuilmoSocial
 * drafts go through free functions that take the editor and record as arguments, so they do not
 * depend on this window class.
 */
#include "word/engine/engine_host_frame.h"

#include <filesystem>

#include <wx/sizer.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/context_help.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_formatting.h"
#include "word/engine/document_opening.h"
#include "word/engine/password_prompt.h"
#include "word/engine/text_utilities.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

constexpr const char* EDITOR_HELP =
    "Document text. Type and edit the document here. Documents that QuilmoWord is "
    "asked to open while it runs open here. Ctrl+S saves the document, Ctrl+Shift+S "
    "saves it under another name.";

}  // namespace

// A draft path wins over an initial path when the request carries both. The members are built in
// order of need: the editor before the record that points at it, the progress messages and loader
// before an opening can be queued.
EngineHostFrame::EngineHostFrame(shell::Speaker& speaker, const WordStartRequest& request,
                                 std::uint16_t port, shell::Scheduler* scheduler)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(1000, 700)),
      speaker_(speaker),
      scheduler_(scheduler ? *scheduler : shell::ui_scheduler()) {
    // The error code overload keeps a folder that cannot be created from throwing, so the window
    // still opens.
    std::error_code ignored;
    fs::create_directories(data_dir() / BACKUPS_FOLDER_NAME, ignored);
    settings_ = load_json(settings_file(), nlohmann::ordered_json::object());
    // The frame owns the editor as its child window and destroys it, which is why a raw pointer is
    // kept.
    editor_ = new DocumentEditor(this);
    document_.editor = editor_;
    document_.spell_ignore_all.emplace();
    // Must be filled before the font is read from it a few lines below.
    document_.typing_format_values.emplace();
    document_.imported_headings.emplace();
    document_.imported_tables.emplace();
    const FontValues font = *document_.typing_format_values;
    editor_->SetFont(wxFont(wxFontInfo(font.point_size).FaceName(font.face_name)));
    editor_->set_native_key_handlers(
        [this](NativeKeyEventAdapter& event) { on_native_editor_key(event); },
        [this](const std::string& kind) { on_native_editor_after_char(kind); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(editor_, 1, wxEXPAND);
    SetSizer(sizer);
    progress_ = std::make_unique<ProgressMessages>(
        scheduler_, [this](const std::string& message) { announce(message); });
    // Abandoned, not joined, on close: the UI thread never waits on a reader; the
    // stop flag ends an office-suite reading.
    load_ = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                    shell::BackgroundTask::OnCancel::Abandon);
    shell::bind_context_help(
        this, [] { return std::string(EDITOR_HELP); }, quilmo_word_variant().context_help);
    Bind(wxEVT_CLOSE_WINDOW, &EngineHostFrame::on_close, this);
    server_ = std::make_unique<InstanceServer>(this, *this, port);
    if (request.social_draft_path) {
        // Copied, because the request is only a reference and may be gone when the queued call
        // runs. Queuing also lets the constructor finish before an opening shows a dialog or error
        // box.
        const std::string draft = *request.social_draft_path;
        CallAfter([this, draft] { open_quilmo_social_return_draft(draft); });
    } else if (request.initial_path) {
        const std::string path = *request.initial_path;
        CallAfter([this, path] { start_load_document(path); });
    }
    server_->start();
    update_title();
    Centre();
}

EngineHostFrame::~EngineHostFrame() {
    // Repeats what on_close does, since a window can be destroyed without receiving a close event.
    load_->cancel();
    server_->stop();
}

void EngineHostFrame::announce(const std::string& message) { speaker_.say(message); }

void EngineHostFrame::start_progress_messages(const std::string& message) {
    progress_->start(message);
}

void EngineHostFrame::stop_progress_messages() { progress_->stop(); }

void EngineHostFrame::update_title() {
    SetTitle(wxString::FromUTF8(document_.title() + " - " + APP_NAME));
}

void EngineHostFrame::on_native_editor_key(NativeKeyEventAdapter& event) {
    // Alt is excluded because Windows reports AltGr as Ctrl+Alt, and such a combination can type a
    // character.
    if (event.ControlDown() && !event.AltDown() && event.GetKeyCode() == 'S') {
        // The save runs after the key event has been handled, as it may open dialogs. Shift is
        // captured by value because the event object no longer exists by then.
        CallAfter([this, as = event.ShiftDown()] {
            if (as)
                (void)save_document_as(*this);
            else
                (void)save_current_document(*this);
        });
        // Returning without Skip consumes the key, so the control does not act on it as well.
        return;
    }
    event.Skip();
}

// Marks the document changed for each kind of character event alike, and drops the cached figures
// that depended on the old text.
void EngineHostFrame::on_native_editor_after_char(const std::string&) {
    if (document_.loading) return;
    document_.dirty = true;
    // No text has a length of -1, so the cached count can no longer pass for current.
    document_.word_count_text_length = -1;
    document_.page_markers_text_length = -1;
    document_.page_markers_cache.reset();
    update_title();
}

// Reports each failure itself, so a caller has only to stop when nothing comes back. The editor is
// not involved, and a bad draft therefore cannot disturb the open document.
std::optional<SocialDraft> read_social_draft(wxWindow* parent, const std::string& path,
                                             const std::function<void(const std::string&)>& say) {
    nlohmann::ordered_json draft;
    try {
        draft = base::parse_json(base::read_file_bytes(path), base::BomPolicy::Skip);
        // Valid JSON such as a list is refused too; the throw lands in the handler just below and
        // shares its message box.
        if (!draft.is_object()) throw std::runtime_error("The draft is not a JSON object.");
    } catch (const std::exception& error) {
        // Said first: the box that follows holds the window until it is answered.
        say("Could not open QuilmoSocial draft");
        shell::show_error_box(
            parent, std::string("Could not open the QuilmoSocial draft.\n\n") + error.what(),
            APP_NAME);
        return std::nullopt;
    }
    SocialDraft read;
    read.token = base::trim(base::json_string(draft, "token"));
    // The check follows the trim, so a token of blanks alone counts as missing.
    if (read.token.empty()) {
        say("Could not open QuilmoSocial draft");
        shell::show_error_box(
            parent, "Could not open the QuilmoSocial draft because its return token is missing.",
            APP_NAME);
        return std::nullopt;
    }
    read.title = base::trim(base::json_string(draft, "title"));
    if (read.title.empty()) read.title = "QuilmoSocial Draft";
    // Unlike the title and token, the text is not trimmed: its outer white space belongs to the
    // draft.
    read.text = base::json_string(draft, "text");
    return read;
}

// Replaces both the text and the identity of the document. The old path is dropped so that the
// record no longer points at the file shown before.
void put_social_draft_into(DocumentEditor& editor, DocumentState& document,
                           const SocialDraft& draft) {
    editor.SetValue(wxString::FromUTF8(normalize_editable_text(draft.text)));
    editor.SetInsertionPointEnd();
    document.path.reset();
    // Cleared after the fill, so that nothing the fill set off leaves the draft marked as changed.
    document.dirty = false;
    document.suggested_filename = draft.title;
    document.social_return_token = draft.token;
    document.social_return_title = draft.title;
}

// The draft is read completely before anything is replaced; on false the editor and the record are
// as they were.
bool load_social_draft_into(wxWindow* parent, DocumentEditor& editor, DocumentState& document,
                            const std::string& path,
                            const std::function<void(const std::string&)>& say) {
    const std::optional<SocialDraft> draft = read_social_draft(parent, path, say);
    if (!draft) return false;
    put_social_draft_into(editor, document, *draft);
    say("Opened " + draft->title + " from QuilmoSocial");
    return true;
}

void EngineHostFrame::start_load_document(const std::string& path_text) {
    const fs::path path(path_text);
    std::string braille_mode = "print";
    const std::string suffix = document_suffix(path);
    if (suffix == ".brf" || suffix == ".brl") {
        const auto mode =
            ask_braille_open_mode(this, [this](const std::string& m) { announce(m); });
        // Leaving the question unanswered changes nothing: the current document stays, and a
        // reading already under way goes on.
        if (!mode) return;
        braille_mode = *mode;
    }
    if (!document_open_needs_processing(path)) {
        // An earlier reading still running would otherwise deliver its text over the file opened
        // here.
        load_->cancel();
        try {
            finish_load_document(path,
                                 extract_document_text(path, braille_mode, ui_password_prompt()));
        } catch (const std::exception& error) {
            load_document_failed(path, error.what());
        }
        return;
    }
    announce("Opening " + path.filename().string());
    document_.loading = true;
    // Carries either the text or the reason for failure from the worker to the UI thread, so no
    // exception has to cross between them.
    struct Outcome {
        std::optional<std::string> text;
        std::string error;
    };
    load_->run(
        [path, braille_mode](const shell::TaskContext& task) {
            Outcome outcome;
            try {
                outcome.text = extract_document_text(path, braille_mode, ui_password_prompt(),
                                                     task.stop_flag());
            } catch (const std::exception& error) {
                outcome.error = error.what();
            } catch (...) {
                outcome.error = "The file could not be read.";
            }
            return outcome;
        },
        [this, path](Outcome outcome) {
            if (!outcome.text) {
                load_document_failed(path, outcome.error);
                return;
            }
            // Filling the editor or restoring the formatting can throw as well; the failure path
            // then also clears the loading flag.
            try {
                finish_load_document(path, *outcome.text);
            } catch (const std::exception& error) {
                load_document_failed(path, error.what());
            }
        });
}

// The same normalized text goes to the editor and to the formatting restore, so positions in the
// formatting refer to the characters shown. If a step throws, loading stays set until the caller
// reports the failure.
void EngineHostFrame::finish_load_document(const fs::path& path, const std::string& raw_text) {
    const std::string text = normalize_editable_text(raw_text);
    document_.loading = true;  // the fill is no typing
    editor_->SetValue(wxString::FromUTF8(text));
    editor_->SetInsertionPoint(0);
    document_.path = path;
    document_.suggested_filename.clear();
    restore_document_formatting(path, text, document_, settings_, data_dir());
    document_.loading = false;
    // Comes after the fill and the restore, so the document starts out unchanged whatever they
    // touched.
    document_.dirty = false;
    update_title();
    announce("Opened " + path.filename().string());
}

// When the reading itself failed, the editor was never filled and the previous document is still
// there under its own title.
void EngineHostFrame::load_document_failed(const fs::path& path, const std::string& message) {
    // Cleared before the box opens, because the box holds this function until it is answered.
    document_.loading = false;
    update_title();
    const std::string name = path.filename().string();
    shell::show_error_box(this, name + " could not be opened.\n\n" + message, APP_NAME);
    announce("Could not open " + name);
}

void EngineHostFrame::open_quilmo_social_return_draft(const std::string& path) {
    load_->cancel();  // the draft takes the editor a reading would fill
    // The cancelled reading is not relied on to clear its flag. Left set, it would keep typing in
    // the draft from marking it as changed.
    document_.loading = false;
    load_social_draft_into(this, *editor_, document_, path,
                           [this](const std::string& m) { announce(m); });
    update_title();
}

void EngineHostFrame::open_social_draft_from_existing_instance(const std::string& path_text) {
    open_quilmo_social_return_draft(path_text);
    schedule_main_window_activation(this, editor_);
}

// The activation does not wait for the text: a file read in the background may still be loading
// when the window comes forward.
void EngineHostFrame::open_file_from_existing_instance(const std::string& path_text) {
    start_load_document(path_text);
    schedule_main_window_activation(this, editor_);
}

void EngineHostFrame::activate_from_existing_instance() {
    schedule_main_window_activation(this, editor_);
}

// Stops the reader, the server and the timed messages before the window goes, since their
// callbacks use it. Skip then lets the default handling destroy the frame.
void EngineHostFrame::on_close(wxCloseEvent& event) {
    load_->cancel();
    server_->stop();
    progress_->stop();
    event.Skip();
}

}  // namespace quilmo::word
