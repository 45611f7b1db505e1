/*
 * Runs the File Questions window: it sends one document to the service, asks questions about it
 * and keeps the answers for copying or saving. Uploads, questions and deletions run on workers
 * that hold their own copies of what they need and post results back to the window. A finished
 * upload passes through a locked handover into document_state_, which on_ask then copies for each
 * question. Answers carry a serial, so a late one can be told from the one being waited for.
 * Before a document is replaced, cleared or left behind by closing, it is taken out of the shared
 * state and its deletion queued on the clean-up runner.
 */
#include "cloudtools/file_questions_desktop.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/secret_text.h"
#include "base/text.h"
#include "cloudtools/quilmo_context_help.h"
#include "cloudtools/transcribe_desktop.h"
#include "cloudtools/variants.h"
#include "shell/access_key.h"
#include "shell/clipboard.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::cloudtools {

namespace fs = std::filesystem;
using file_questions::UploadedDocument;
using shell::wx;

// Starts `work` on a worker and counts it until it ends, so that wait can tell when nothing is
// left. An exception from `work` ends here and goes no further.
void CleanupRunner::run(std::function<void()> work) {
    {
        // Counted before the task starts: a wait called straight after run must already see this
        // clean-up, even if its worker has not begun.
        std::lock_guard lock(state_->m);
        ++state_->running;
    }
    // The runner keeps the task object for its own lifetime; dropping it here would end the task's
    // life while the work may still be going on.
    auto& task = tasks_.emplace_back(std::make_unique<shell::BackgroundTask>(
        scheduler_, shell::BackgroundTask::OnCancel::Abandon));
    // The worker holds the shared state by value and not `this`, so a clean-up that outlives the
    // runner still has a valid mutex and counter to finish with.
    task->start([state = state_, work = std::move(work)](const shell::TaskContext&) {
        try {
            work();
        } catch (...) {
            // A clean-up that fails is not told: the document is gone from the window.
        }
        // Reached after success and failure alike. If a failed clean-up skipped this, the count
        // would stay above zero and each later wait would use up its whole limit.
        std::lock_guard lock(state->m);
        --state->running;
        state->done.notify_all();
    });
}

// Sleeps until the count reaches zero or the limit passes, and returns which of the two it was.
// With nothing running it returns true at once. The count is checked again on each wake, so one of
// two clean-ups ending does not end the wait.
bool CleanupRunner::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->m);
    return state_->done.wait_for(lock, limit, [&] { return state_->running == 0; });
}

FileQuestionsFrame::FileQuestionsFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                                       std::string base_url)
    : CloudToolFrame(FILE_QUESTIONS_TITLE, platform::map_windows_path(FILE_QUESTIONS_SETTINGS_FILE),
                     speaker, scheduler),
      base_url_(std::move(base_url)),
      upload_job_(scheduler, shell::BackgroundTask::OnCancel::Abandon) {
    // The controls must exist before the calls below: path_ is null until build has run.
    build();
    SetSize(FromDIP(wxSize(900, 760)));
    SetMinSize(FromDIP(wxSize(800, 640)));
    Centre();
    shell::give_first_focus(path_);
    tell_settings_notice();
}

// Letting go comes first, so that an upload still under way is deleted by its own worker and one
// made but not yet taken is deleted from here. After a normal close the handover is already gone
// and that step does nothing.
FileQuestionsFrame::~FileQuestionsFrame() {
    let_go_of_upload();
    upload_job_.cancel();
    questions_.clear();
}

void FileQuestionsFrame::build() {
    auto [form, heading, intro] = open_form(
        FILE_QUESTIONS_TITLE,
        "Type or paste a document path, or browse for a file. After upload, ask questions and "
        "review the answer in "
        "the same window.",
        800);
    const shell::PathRow row =
        form.path_row("Document file &path", settings_.value("last_file", ""), "B&rowse...",
                      "Browse", wxTE_PROCESS_ENTER, "Document file path");
    path_ = row.text;
    browse_ = row.browse;
    auto* path_label = form.last_label();
    add_status_line(form, true);
    // The buttons come back in the order given here, and the indexes below rely on it; a button
    // added in the middle shifts those after it.
    const auto buttons = form.buttons({{wxID_ANY, "&File questions", "File questions"},
                                       {wxID_CANCEL, "&Cancel", "Cancel"},
                                       {wxID_ANY, "C&lear", "Clear"},
                                       {wxID_EXIT, "E&xit", "Exit"}},
                                      shell::ButtonRow::Left);
    upload_ = buttons[0];
    cancel_ = buttons[1];
    clear_ = buttons[2];
    exit_ = buttons[3];
    form.label("Current document");
    document_ = form.note("No document uploaded.", 800);
    platform::set_accessible_name(document_, "Current document");
    question_ = form.multiline("Your &question", "", 70);
    const auto row2 = form.buttons({{wxID_ANY, "&Ask", "Ask"},
                                    {wxID_ANY, "Cop&y answer", "Copy answer"},
                                    {wxID_ANY, "S&ave exchange...", "Save exchange"}},
                                   shell::ButtonRow::Left);
    ask_ = row2[0];
    copy_ = row2[1];
    save_ = row2[2];
    answer_ = form.multiline("Answer", "", 150, wxTE_READONLY | wxTE_RICH2, 1);
    cancel_->Disable();
    // Ask is left out of this list because being idle is not enough for it: set_busy_state also
    // requires a document.
    idle_only_ = {upload_, clear_, exit_, browse_, path_, question_};
    ask_->Disable();
    copy_->Disable();
    save_->Disable();
    upload_->SetDefault();
    // What show_question_stage hides once a document is ready. Cancel, Clear and Exit stay out of
    // the group, so they remain within reach while questions are asked.
    file_group_ = {heading, intro, path_label, path_, browse_, upload_, status_, gauge_};

    form.help(path_,
              "This is the document file path field. Type or paste the full path to the document "
              "here. You can also "
              "use the Browse button to choose a file. Press Delete to clear the current path. "
              "When the path is "
              "ready, move to File questions and press Enter or Space.");
    form.help(browse_,
              "This is the Browse button. Press Enter or Space to open the desktop's file "
              "chooser for a "
              "document. That dialog uses its own keyboard commands. When you return here, File "
              "questions will "
              "start the next step.");
    form.help(upload_,
              "This is the File questions button. Press Enter or Space to send the selected "
              "document to ChatGPT and "
              "prepare it for questions. While work is in progress, Quilmo announces short status "
              "updates. Press "
              "Escape or use Cancel if you need to stop waiting.");
    form.help(question_,
              "This is the question field for the uploaded document. Type the question you want to "
              "ask about the "
              "current document here. Press Enter to ask the question. Press Shift+Enter if you "
              "need a new line in "
              "the question. When the answer is returned, use Arrow keys in the Answer field to "
              "review it.");
    form.help(ask_,
              "This is the Ask button. Press Enter or Space to send the current question to "
              "ChatGPT for the uploaded "
              "document. Use this after you have typed your question in the question field.");
    form.help(answer_,
              "This is the read only answer field. Use Arrow keys to review the answer text. If "
              "you want to select "
              "text, standard selection commands such as Shift with Arrow keys and Control+A are "
              "available. Use "
              "Control+C or the Copy answer button to copy the answer. Use Save exchange to save "
              "the whole question "
              "and answer history for this document.");
    form.help(copy_,
              "This is the Copy answer button. Press Enter or Space to copy the current answer to "
              "the clipboard.");
    form.help(save_,
              "This is the Save exchange button. Press Enter or Space to save the full question "
              "and answer exchange "
              "for the current document as a text file.");
    form.help(cancel_,
              "This is the Cancel button. Press Enter or Space to stop waiting for the current "
              "upload or question "
              "request. The app returns to the main window when cancellation finishes.");
    form.help(clear_,
              "This is the Clear button. Press Enter or Space to clear the current document, "
              "question history, and "
              "answer text, and return to a ready state.");
    form.help(exit_, "This is the Exit button. Press Enter or Space to close File Questions.");
    for (wxWindow* w : {static_cast<wxWindow*>(status_), static_cast<wxWindow*>(gauge_)})
        form.help(w,
                  "This area reports short status and progress information for uploads and "
                  "answers. Quilmo also "
                  "announces short progress messages while the app is working.");
    form.finish([this] { return get_context_help_text(); }, cloud_help_variant());

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { on_char_hook(e); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { on_close_window(e); });
    bind_path_delete("Status: File path cleared.");
    path_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_upload(); });
    question_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // Enter asks; Shift+Enter, the keypad's Enter and Enter while Ask is off add a line.
        if (e.GetKeyCode() == WXK_RETURN && !e.ShiftDown() && !e.ControlDown() && !e.AltDown() &&
            ask_->IsEnabled()) {
            on_ask();
            return;
        }
        // Passes the key on to the text control, which then types it. The asking branch returns
        // without this, so its Enter adds no line to the question.
        e.Skip();
    });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    upload_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_upload(); });
    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
    clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    exit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_exit(); });
    ask_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ask(); });
    copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy_answer(); });
    save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save_answer(); });
}

// Chooses the text by whether a document is held, not by which controls are showing.
std::string FileQuestionsFrame::get_context_help_text() const {
    if (document_state_)
        return "You are in the question and answer stage for the current uploaded document. Type a "
               "question in the "
               "question field and press Enter, or move to Ask and press Enter or Space. Review "
               "the answer in the "
               "read only Answer field with Arrow keys. Copy answer copies the current answer, and "
               "Save exchange "
               "saves the full question and answer history. Press Escape to cancel if the app is "
               "busy, or close the "
               "app if it is idle.";
    return "This is the main File Questions window. Type or paste a supported document path, or "
           "use Browse to choose "
           "a file. Then move to File questions and press Enter or Space. After the document is "
           "ready, you can ask "
           "questions and review answers in the same window. Ctrl+Alt+Z opens this Quilmo Help "
           "window, and you can "
           "review the help text with Arrow keys.";
}

// Reads the key file afresh for each upload or question, so a changed key counts from the next
// request. On failure the error has already been shown when nullopt comes back, and callers simply
// return.
std::optional<std::string> FileQuestionsFrame::read_key() {
    try {
        // The key is also kept in the member: report_error removes it from messages and
        // cleanup_document falls back on it. When loading throws, the earlier key stays in place.
        access_key_ = load_api_key(access_ini_);
        return access_key_;
    } catch (const std::exception& error) {
        report_error(error.what());
        return std::nullopt;
    }
}

// Makes a separate client for each request, which the caller moves into its worker; no two workers
// share one. The clock and the sleep are set as a pair, and only when a clock was given.
file_questions::OpenAIClient FileQuestionsFrame::client(const std::string& key) const {
    file_questions::OpenAIClient c(key, base_url_);
    if (clock_) c.set_clock(clock_, sleep_);
    return c;
}

void FileQuestionsFrame::on_browse() {
    shell::FileRequest request;
    request.title = "Choose a document";
    request.wildcard =
        "Supported files "
        "(*.txt;*.md;*.csv;*.pdf;*.doc;*.docx;*.pptx;*.xlsx)|*.txt;*.md;*.csv;*.pdf;*.doc;*.docx;"
        "*.pptx;*.xlsx|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_open_files(this, request);
    // A dismissed chooser leaves the path field and the saved settings as they were.
    if (!chosen || chosen->empty()) return;
    const fs::path file(chosen->front());
    path_->SetValue(wx(file.string()));
    settings_["last_file"] = file.string();
    save_settings();
    set_status("Status: Selected " + file.filename().string() + ".");
    speak("File selected");
}

// Adds Ask's own rule to the base class's handling. Going idle with no document leaves Ask off;
// going idle with one turns it on; being busy turns it off in both cases.
void FileQuestionsFrame::set_busy_state(bool busy) {
    CloudToolFrame::set_busy_state(busy);
    ask_->Enable(!busy && document_state_.has_value());
}

// Switches between choosing a file and asking about it. The layout is redone for the frame and for
// the panel holding the controls, so the space of hidden ones is given up or taken back.
void FileQuestionsFrame::show_question_stage(bool question) {
    question_stage_ = question;
    for (wxWindow* w : file_group_) w->Show(!question);
    Layout();
    if (auto* panel = answer_->GetParent()) panel->Layout();
}

// Takes the document out under the lock and deletes it outside. A second call finds nothing, so
// the same document is not handed over for deletion twice, and the lock is not held while the key
// file is read.
void FileQuestionsFrame::cleanup_current_document() {
    std::optional<UploadedDocument> taken;
    {
        std::lock_guard lock(cleanup_lock_);
        taken.swap(document_state_);
    }
    if (taken) cleanup_document(*taken);
}

void FileQuestionsFrame::cleanup_document(const UploadedDocument& document) {
    // The key is read again for the clean-up; without one nothing can be deleted.
    std::string key;
    try {
        key = load_api_key(access_ini_);
    } catch (const std::exception&) {
        // The file cannot be read now, so the last key that loaded is used. It is empty if none
        // has loaded yet.
        key = access_key_;
    }
    if (key.empty()) return;
    // Document and client are copied into the work, so the deletion touches nothing of the window
    // and can go on after it has closed.
    cleanups_.run([document, c = client(key)]() mutable { c.cleanup_document(document); });
}

// The window's side of the handover, posted by the upload's worker. If let_go_of_upload emptied it
// in the meantime, there is nothing to take and the call does nothing.
void FileQuestionsFrame::take_upload(const std::shared_ptr<UploadHandover>& handover) {
    std::optional<UploadedDocument> made;
    {
        std::lock_guard lock(handover->m);
        made.swap(handover->made);
    }
    if (made) on_upload_complete(*made);
}

// Gives up an upload in whichever state it is. Still running: the flag tells its worker to delete
// the result. Finished but not taken: the result is swapped out and deleted from here. Already
// taken: `made` is empty, and the document belongs to document_state_.
void FileQuestionsFrame::let_go_of_upload() {
    if (!upload_handover_) return;
    std::optional<UploadedDocument> made;
    {
        std::lock_guard lock(upload_handover_->m);
        upload_handover_->let_go = true;
        made.swap(upload_handover_->made);
    }
    upload_handover_.reset();
    if (made) cleanup_document(*made);
}

// Checks everything before changing anything, so a missing key or a refused file leaves the
// current document and its history untouched. Only then is the old document given up and the
// worker started.
void FileQuestionsFrame::on_upload() {
    // Enter in the path field calls this directly, so the button's state has to be checked here as
    // well.
    if (!upload_->IsEnabled()) return;
    const auto key = read_key();
    if (!key) return;
    const std::string cleaned = normalise_pasted_path(path_->GetValue().utf8_string());
    // With an error code these file calls do not throw; a path that cannot be examined counts as
    // no file.
    std::error_code ec;
    if (cleaned.empty() || !fs::is_regular_file(cleaned, ec)) {
        report_error("Choose or paste a document file before uploading.");
        path_->SetFocus();
        return;
    }
    if (!file_questions::is_supported_document(cleaned))
        return report_error("Unsupported file type.");
    // The limit is 50 x 1024 x 1024 = 52428800 bytes. A file of exactly that size is accepted, and
    // one byte more is refused.
    if (fs::file_size(cleaned, ec) > file_questions::MAX_FILE_BYTES)
        return report_error("File too large. Maximum 50 MB.");

    // An earlier upload that was cancelled may still be running, so it is let go before the
    // handover is replaced below. Otherwise its result could still arrive and take the place of
    // the new document.
    let_go_of_upload();
    cleanup_current_document();
    history_.clear();
    answer_->Clear();
    copy_->Disable();
    save_->Disable();
    ask_->Disable();
    // A new flag for each request, not the old one set back to false: a cancelled worker still
    // holds the old flag and must go on seeing it as true.
    cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    // Below quarter 0, so that the first progress report is spoken even under 25 percent.
    spoken_quarter_ = -1;
    set_busy_state(true);
    gauge_->SetValue(0);
    set_status("Status: Uploading document...");
    speak("Upload started");
    start_progress_timer("Still in progress");
    settings_["last_file"] = cleaned;
    save_settings();

    upload_handover_ = std::make_shared<UploadHandover>();
    // The worker shares ownership of the flag and the handover, so both stay valid when the window
    // moves on to new ones.
    upload_job_.start([this, cleaned, c = client(*key), flag = cancel_flag_,
                       handover = upload_handover_](const shell::TaskContext& task) mutable {
        try {
            const UploadedDocument document = c.prepare_document(
                cleaned, flag.get(),
                [&](std::uint64_t sent, std::uint64_t total) {
                    // Posted with copies of the numbers, as the call runs later on the window's
                    // side, when the callback's own arguments are gone.
                    task.post([this, sent, total] { on_upload_progress(sent, total); });
                },
                [&](const std::string& message) {
                    task.post([this, message] { set_status("Status: " + message); });
                });
            {
                // Looking at let_go and storing the result happen under one lock. Split apart, the
                // window could let go between them, and the document would be left with nobody to
                // delete it.
                std::lock_guard lock(handover->m);
                if (!handover->let_go) {
                    handover->made = document;
                    task.post([this, handover] { take_upload(handover); });
                    return;
                }
            }
            // Reached only when the window has let go. This worker is then the document's last
            // holder and deletes it with its own client.
            try {
                c.cleanup_document(document);
            } catch (...) {
                // Nobody is left to be told.
            }
        } catch (const std::exception& error) {
            // A cancellation differs from a failure only by its text, so whatever throws it must
            // use CANCELLED_MESSAGE unchanged. The text is copied because the exception is gone
            // when the posted call runs.
            const std::string text = error.what();
            if (text == file_questions::CANCELLED_MESSAGE)
                task.post([this] { on_operation_cancelled(); });
            else
                task.post([this, text] { report_error(text); });
        }
    });
}

// Shows each report but speaks only on entering a new quarter. With reports of 10, 30 and 40
// percent, the quarters are 0, 1 and 1: 10 and 30 are spoken and 40 is not. At 100 nothing is said
// here; on_upload_complete announces the ready document.
void FileQuestionsFrame::on_upload_progress(std::uint64_t sent, std::uint64_t total) {
    const int percent = upload_percent(sent, total);
    gauge_->SetValue(percent);
    set_status("Status: Uploading document... " + std::to_string(percent) + "%");
    const int quarter = percent / 25;
    if (quarter > spoken_quarter_ || percent == 100) {
        spoken_quarter_ = quarter;
        if (percent < 100) speak("Uploading " + std::to_string(percent) + " percent");
    }
}

void FileQuestionsFrame::on_upload_complete(const UploadedDocument& document) {
    stop_progress_timer();
    {
        // Stored before set_busy_state(false), which looks at document_state_ to decide whether
        // Ask may be used.
        std::lock_guard lock(cleanup_lock_);
        document_state_ = document;
    }
    set_busy_state(false);
    gauge_->SetValue(100);
    show_question_stage(true);
    // Any mode other than code_interpreter is shown with its batch status, an empty one as
    // "unknown".
    if (document.mode == "code_interpreter")
        document_->SetLabel(
            wx(document.file_name + ". Ready for questions using Code Interpreter."));
    else
        document_->SetLabel(wx(document.file_name + ". File search status: " +
                               (document.batch_status.empty() ? "unknown" : document.batch_status) +
                               "."));
    ask_->Enable();
    set_status("Status: Document ready. Type a question.");
    // The field and button used to start the upload have just been hidden, so the focus is moved
    // to a control that is still showing.
    question_->SetFocus();
    speak("Document ready");
    Layout();
}

void FileQuestionsFrame::on_ask() {
    if (!document_state_) return report_error("Upload a document before asking a question.");
    // Stripped first, so a question of spaces or blank lines counts as empty.
    const std::string question = base::python_strip(question_->GetValue().utf8_string());
    if (question.empty()) {
        report_error("Type a question first.");
        question_->SetFocus();
        return;
    }
    const auto key = read_key();
    if (!key) return;
    current_question_ = question;
    cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    set_busy_state(true);
    gauge_->Pulse();
    set_status("Status: Asking ChatGPT...");
    speak("Asking question");
    start_progress_timer("Still in progress");
    // Serials start at 1 and rise with each question. The highest marks the question being waited
    // for, which on_answer compares against.
    const int serial = ++question_serial_;
    auto& job = questions_[serial];
    job = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                  shell::BackgroundTask::OnCancel::Abandon);
    // The worker gets its own copy of the document, so clearing or replacing the current one does
    // not change what this question refers to.
    job->start([this, document = *document_state_, question, c = client(*key),
                serial](const shell::TaskContext& task) mutable {
        // Filled on the worker with either the answer or the error, then run on the window's side,
        // so both outcomes share the one post below.
        std::function<void()> deliver;
        try {
            const std::string answer = c.ask_question(document, question);
            deliver = [this, question, answer, serial] { on_answer(serial, question, answer); };
        } catch (const std::exception& error) {
            deliver = [this, text = std::string(error.what()), serial] {
                if (serial == question_serial_) return report_error(text);
                // An earlier question's failure is told without ending the newer one.
                shell::prompts().message(this, shell::MessageKind::Error, text,
                                         FILE_QUESTIONS_TITLE, {});
            };
        }
        // The map entry is removed in the posted call and not on the worker, which keeps changes
        // to questions_ on the window's side, where on_ask adds to it without a lock.
        task.post([this, deliver, serial] {
            // Its work is done: the task goes before what it brought is shown.
            questions_.erase(serial);
            deliver();
        });
    });
}

// Suppose question 1 is cancelled and question 2 asked, so question_serial_ is 2. Answer 1 then
// takes the lower path, leaving the timer, busy state and focus to question 2. Had no second
// question been asked, answer 1 would still be the latest and end normally.
void FileQuestionsFrame::on_answer(int serial, const std::string& question,
                                   const std::string& answer) {
    if (serial == question_serial_) return on_answer_ready(question, answer);
    // The answer to a question cancelled since: shown and kept under its own
    // question, while the newer question goes on.
    answer_->SetValue(wx(answer));
    // Pairs are added as answers arrive, so a late answer is numbered in the saved exchange by its
    // arrival, not by when it was asked.
    history_.emplace_back(question, answer);
    copy_->Enable();
    save_->Enable();
    speak("Answer ready");
}

void FileQuestionsFrame::on_answer_ready(const std::string& question, const std::string& answer) {
    stop_progress_timer();
    set_busy_state(false);
    gauge_->SetValue(100);
    answer_->SetValue(wx(answer));
    // Each answer goes with the question that was asked for it.
    history_.emplace_back(question, answer);
    copy_->Enable();
    save_->Enable();
    // The document may have been cleared after a cancelled question; Ask then stays off although
    // an answer came in.
    ask_->Enable(document_state_.has_value());
    set_status("Status: Answer ready.");
    answer_->SetFocus();
    // Puts the cursor at the start, so reading with the arrow keys begins at the first line.
    answer_->SetInsertionPoint(0);
    speak("Answer ready");
}

// Frees the window at once without waiting for the worker. An upload is handed the flag and
// reports its end later through on_operation_cancelled. A question's worker does not look at the
// flag, so its answer is still delivered.
void FileQuestionsFrame::on_cancel() {
    if (!cancel_->IsEnabled()) return;
    cancel_flag_->store(true);
    stop_progress_timer();
    set_busy_state(false);
    set_status("Status: Cancelling...");
    speak("Cancelling");
    path_->SetFocus();
}

// The second half of cancelling an upload, posted once its worker has really stopped; until then
// the status reads "Cancelling...".
void FileQuestionsFrame::on_operation_cancelled() {
    stop_progress_timer();
    set_busy_state(false);
    gauge_->SetValue(0);
    set_status("Status: Cancelled.");
    speak("Cancelled");
    path_->SetFocus();
}

void FileQuestionsFrame::report_error(const std::string& said) {
    // A refusal may echo the key it was sent.
    report_failure(base::without_secret(said, access_key_), FILE_QUESTIONS_TITLE);
}

void FileQuestionsFrame::on_copy_answer() {
    // Copies what the field shows, which is the answer that arrived last, and not the whole
    // history.
    const std::string text = answer_->GetValue().utf8_string();
    if (text.empty()) return report_error("There is no answer to copy.");
    if (!shell::set_unicode_clipboard_text(text, file_questions_variant().clipboard))
        return report_error("Could not open the clipboard.");
    set_status("Status: Answer copied to clipboard.");
    speak("Answer copied");
}

// Joins the document's name and the numbered pairs with blank lines between them. For a.txt with
// one pair, "Why?" and "Because.", the result is "Document: a.txt", "Question 1:" over "Why?",
// then "Answer 1:" over "Because.". Without any answer it is empty even when a document is loaded,
// and on_save_answer relies on that.
std::string FileQuestionsFrame::build_exchange_text() const {
    if (history_.empty()) return "";
    std::vector<std::string> blocks;
    if (document_state_) blocks.push_back("Document: " + document_state_->file_name);
    for (std::size_t i = 0; i < history_.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        blocks.push_back("Question " + n + ":\n" + history_[i].first + "\n\nAnswer " + n + ":\n" +
                         history_[i].second);
    }
    return base::python_strip(base::join(blocks, "\n\n"));
}

void FileQuestionsFrame::on_save_answer() {
    const std::string text = build_exchange_text();
    if (text.empty()) return report_error("There is no exchange to save.");
    shell::FileRequest request;
    request.title = "Save exchange";
    request.file_name = "exchange.txt";
    request.wildcard = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_save_file(this, request);
    if (!chosen) return;
    const fs::path file(*chosen);
    // The exchange is built with bare line feeds; they become CR LF here for a Windows text file.
    const shell::SaveResult saved = shell::write_data_file(
        file, base::replace_all(text, "\n", "\r\n"), shell::unbounded_file());
    if (!saved)
        return report_error("The exchange could not be saved to " + file.string() + ". " +
                            saved.reason());
    set_status("Status: Exchange saved.");
    speak("File saved");
}

// Resets the window straight away while the deletion goes on in the background. The history goes
// too, so answers about the old document cannot be saved under the next one's name.
void FileQuestionsFrame::on_clear() {
    cleanup_current_document();
    // Must come before the focus is set at the end: path_ is hidden during the question stage and
    // could not take it.
    show_question_stage(false);
    document_->SetLabel("No document uploaded.");
    question_->Clear();
    answer_->Clear();
    gauge_->SetValue(0);
    current_question_.clear();
    history_.clear();
    ask_->Disable();
    copy_->Disable();
    save_->Disable();
    set_status("Status: Ready.");
    speak("Cleared");
    path_->SetFocus();
}

// Both give-up steps come before the wait, so that the deletions they start are already counted
// when it begins. The raised flag tells an upload still running to stop.
void FileQuestionsFrame::on_close_window(wxCloseEvent& event) {
    cancel_flag_->store(true);
    stop_progress_timer();
    let_go_of_upload();
    cleanup_current_document();
    // The window goes at once; the program waits for the deletions no longer than
    // their requests may take.
    Hide();
    // This blocks the window's thread, which the clean-ups can bear because they post nothing back
    // to it. It returns as soon as the last one ends, and closing goes on whether or not the limit
    // was reached.
    cleanups_.wait(std::chrono::seconds(file_questions::REQUEST_TIMEOUT_SECONDS));
    // Lets the default close handling go ahead and destroy the window.
    event.Skip();
}

}  // namespace quilmo::cloudtools
