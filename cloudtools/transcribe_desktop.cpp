/*
 * Runs the window that sends an audio file to AssemblyAI, waits for its transcript and lets the
 * user read, copy or save it. Starting a run stores the choices in settings_, then a background
 * job uploads, requests and waits, posting each step back as a callback that updates the gauge,
 * the status line and speech. A run ends in a transcript, a cancellation or an error report.
 * Cancelling goes through a flag shared with the job, and the handlers test whether cancel_ is
 * enabled to learn if a run is active. Completion hides the workflow controls in favour of the
 * transcript, and clearing brings them back.
 */
#include "cloudtools/transcribe_desktop.h"

#include <cfenv>
#include <cmath>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/secret_text.h"
#include "base/text.h"
#include "cloudtools/quilmo_context_help.h"
#include "cloudtools/variants.h"
#include "shell/clipboard.h"
#include "shell/context_help.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::cloudtools {

namespace fs = std::filesystem;
using shell::wx;

// A total of zero gives 0 rather than a division by zero. With ties going to the even neighbour, 1
// of 8 bytes is 12.5 and gives 12, while 3 of 8 is 37.5 and gives 38. Rounding also means 100 can
// appear before the last byte: 997 of 1000 gives 100. The rounding mode set here stays in force
// for the calling thread afterwards.
int upload_percent(std::uint64_t sent, std::uint64_t total) {
    if (total == 0) return 0;
    // Half to the even neighbour, as the round-to-nearest mode does.
    std::fesetround(FE_TONEAREST);
    return static_cast<int>(
        std::nearbyint(static_cast<double>(sent) / static_cast<double>(total) * 100.0));
}

// The two known states are matched exactly, before any change of case, and get a phrase built on
// the noun. Anything else is lower-cased and given a capital, so "COMPLETED" becomes "Status:
// Completed."
std::string remote_status_text(const std::string& status, const std::string& noun) {
    if (status == "queued") return "Status: " + noun + " queued.";
    if (status == "processing") return "Status: " + noun + " in progress.";
    std::string shown = base::to_lower_ascii(status);
    // An empty status has no first character to change. The cast to unsigned char matters because
    // toupper is undefined for negative char values, which bytes above 127 can be.
    if (!shown.empty())
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    return "Status: " + shown + ".";
}

namespace {

// Existing CRLF pairs are folded to LF first, then lone CRs, and only then is each LF expanded.
// Without the first step the CR and the LF of one pair would each become a line break, doubling
// it: "a\r\nb\rc" must end up with two breaks, not three.
std::string with_crlf(const std::string& text) {
    return base::replace_all(base::replace_all(base::replace_all(text, "\r\n", "\n"), "\r", "\n"),
                             "\n", "\r\n");
}

}  // namespace

TranscribeFrame::TranscribeFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                                 std::string base_url)
    : CloudToolFrame(TRANSCRIBE_TITLE, platform::map_windows_path(TRANSCRIBE_SETTINGS_FILE),
                     speaker, scheduler),
      base_url_(std::move(base_url)),
      job_(scheduler, shell::BackgroundTask::OnCancel::Abandon) {
    // The controls must exist before the frame is sized and centred, and the settings notice comes
    // last so that the window is complete when it is given.
    build();
    SetSize(FromDIP(wxSize(860, 720)));
    SetMinSize(FromDIP(wxSize(760, 620)));
    Centre();
    tell_settings_notice();
}

// The job's callbacks hold a plain this pointer, so the job is cancelled here, before any member
// is destroyed.
TranscribeFrame::~TranscribeFrame() { job_.cancel(); }

void TranscribeFrame::build() {
    auto [form, heading, intro] = open_form(
        TRANSCRIBE_TITLE,
        "Type or paste an audio file path, or browse for a file, then pick the transcript mode and "
        "start "
        "transcription. Results stay in the window until you copy or save them.",
        760);
    // wxTE_PROCESS_ENTER is what makes the field send wxEVT_TEXT_ENTER, which is bound below to
    // start a run.
    const shell::PathRow row =
        form.path_row("Audio file &path", settings_.value("last_file", ""), "B&rowse...", "Browse",
                      wxTE_PROCESS_ENTER, "Audio file path");
    path_ = row.text;
    browse_ = row.browse;
    // last_label() follows the row added most recently, so it has to be read before the next row
    // is built. The labels are kept so that they can be hidden together with their controls.
    auto* path_label = form.last_label();
    const auto radios = form.radio_line(
        "Transcription mode", {"Transcript with &speaker separation", "&Plain transcript"});
    auto* mode_label = form.last_label();
    speaker_ = radios[0];
    plain_ = radios[1];
    // Speaker separation is the default: a missing key selects it, and only a stored false selects
    // the plain transcript.
    const bool speaker_mode =
        !settings_.contains("speaker_mode") || settings_["speaker_mode"] != false;
    (speaker_mode ? speaker_ : plain_)->SetValue(true);
    add_status_line(form, true);
    const auto buttons = form.buttons({{wxID_ANY, "&Transcribe", "Transcribe"},
                                       {wxID_CANCEL, "&Cancel", "Cancel"},
                                       {wxID_ANY, "Cop&y transcript", "Copy transcript"},
                                       {wxID_ANY, "&Save transcript...", "Save transcript"},
                                       {wxID_ANY, "C&lear", "Clear"},
                                       {wxID_EXIT, "E&xit", "Exit"}},
                                      shell::ButtonRow::Wrap);
    // These indexes follow the order of the list above, so a button added or moved there must be
    // matched here.
    transcribe_ = buttons[0];
    cancel_ = buttons[1];
    copy_ = buttons[2];
    save_ = buttons[3];
    clear_ = buttons[4];
    exit_ = buttons[5];
    transcript_ = form.multiline("Transcript", "", 200, wxTE_READONLY | wxTE_RICH2, 1);
    transcript_label_ = form.last_label();
    cancel_->Disable();
    copy_->Disable();
    save_->Disable();
    transcribe_->SetDefault();
    idle_only_ = {transcribe_, browse_, speaker_, plain_};
    // These are the controls that show_transcript_view hides. The transcript, its label, Copy and
    // Save are left out so that they stay on screen during review.
    workflow_only_ = {heading, intro,   path_label, path_,       browse_, mode_label, speaker_,
                      plain_,  status_, gauge_,     transcribe_, cancel_, clear_,     exit_};

    form.help(path_,
              "This is the audio file path field. Type or paste the full path to the audio file "
              "here. You can "
              "also use Browse to choose a file. Press Delete to clear the current path.");
    form.help(browse_,
              "This is the Browse button. Press Enter or Space to open the desktop's file "
              "chooser for an "
              "audio file.");
    for (wxWindow* radio : {static_cast<wxWindow*>(speaker_), static_cast<wxWindow*>(plain_)})
        form.help(radio,
                  "This is the transcription mode choice. Use Up Arrow and Down Arrow to move "
                  "between Transcript "
                  "with speaker separation and Plain transcript. Speaker separation labels "
                  "different speakers "
                  "when AssemblyAI returns that detail.");
    form.help(transcribe_,
              "This is the Transcribe button. Press Enter or Space to upload the selected audio "
              "file and start "
              "transcription. While work is in progress, Quilmo announces short progress updates "
              "every thirty "
              "seconds.");
    form.help(
        transcript_,
        "This is the read only transcript field. Use Arrow keys to review the transcript. Standard "
        "selection commands such as Shift with Arrow keys and Control+A are available if you want "
        "to "
        "select text. Use Control+C or the Copy transcript button to copy it, or Save transcript "
        "to save it "
        "to a file.");
    form.help(copy_,
              "This is the Copy transcript button. Press Enter or Space to copy the current "
              "transcript to the "
              "clipboard.");
    form.help(save_,
              "This is the Save transcript button. Press Enter or Space to save the current "
              "transcript as a text "
              "file.");
    form.help(cancel_,
              "This is the Cancel button. Press Enter or Space to stop waiting for the current "
              "transcription "
              "job.");
    form.help(clear_,
              "This is the Clear button. Press Enter or Space to clear the current transcript and "
              "return to a "
              "ready state.");
    form.help(exit_, "This is the Exit button. Press Enter or Space to close Audio Transcription.");
    for (wxWindow* w : {static_cast<wxWindow*>(status_), static_cast<wxWindow*>(gauge_)})
        form.help(w,
                  "This area reports short status and progress information while the audio file is "
                  "uploading "
                  "and being transcribed.");
    // Help is passed as a callback because its text depends on whether a transcript is present at
    // the moment it is called.
    form.finish([this] { return get_context_help_text(); }, cloud_help_variant());

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { on_char_hook(e); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { on_close_window(e); });
    bind_path_delete("Status: Audio file cleared.");
    path_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_transcribe(); });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    speaker_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { store_mode(); });
    plain_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { store_mode(); });
    transcribe_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_transcribe(); });
    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
    copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy(); });
    save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    exit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_exit(); });
}

// The stage is judged by the text itself, not by which view is showing. A transcript of nothing
// but whitespace counts as none and gives the general help.
std::string TranscribeFrame::get_context_help_text() const {
    if (!base::trim(transcript_->GetValue().utf8_string()).empty())
        return "You are in the transcript review stage. Use Arrow keys in the read only Transcript "
               "field to review "
               "the text. Copy transcript copies the text, and Save transcript saves it to a file. "
               "Press Escape to "
               "close the app if it is idle.";
    return "This is the main Audio Transcription window. Type or paste an audio file path, or use "
           "Browse to choose a "
           "file. Choose the transcription mode with the radio buttons, then move to Transcribe "
           "and press Enter or "
           "Space. When the transcript is ready, review it in the read only Transcript field and "
           "use Copy "
           "transcript or Save transcript if needed. Ctrl+Alt+Z opens this Quilmo Help window, and "
           "you can review "
           "the help text with Arrow keys.";
}

// Both radio buttons lead here. They exclude each other, so reading speaker_ alone settles the
// mode, and the choice is saved at once rather than when a run starts.
void TranscribeFrame::store_mode() {
    settings_["speaker_mode"] = speaker_->GetValue();
    save_settings();
}

void TranscribeFrame::on_browse() {
    std::error_code ec;
    const fs::path typed(base::trim(path_->GetValue().utf8_string()));
    shell::FileRequest request;
    request.title = "Choose an audio file";
    // The dialog opens where the typed path points: an existing folder is used as it is, an
    // existing file gives its parent, so /music/a.mp3 opens /music. Otherwise the folder of the
    // last chosen file is used. The error_code overloads keep an unreadable path from throwing.
    if (!typed.empty() && fs::exists(typed, ec))
        request.folder = (fs::is_directory(typed, ec) ? typed : typed.parent_path()).string();
    else
        request.folder = settings_.value("last_directory", "");
    request.wildcard =
        "Audio files (*.mp3;*.wav;*.m4a;*.mp4;*.mpga)|*.mp3;*.wav;*.m4a;*.mp4;*.mpga|All files "
        "(*.*)|*.*";
    const auto chosen = shell::prompts().choose_open_files(this, request);
    // Dismissing the dialog leaves the field and the settings as they were. If several files come
    // back, only the first is used.
    if (!chosen || chosen->empty()) return;
    const fs::path file(chosen->front());
    path_->SetValue(wx(file.string()));
    settings_["last_file"] = file.string();
    settings_["last_directory"] = file.parent_path().string();
    save_settings();
    set_status("Status: Selected " + file.filename().string() + ".");
    speak("File selected");
}

// Hiding or showing a window does not move its neighbours, so both the frame and the panel holding
// the transcript are laid out again to give the freed space to what remains.
void TranscribeFrame::show_transcript_view(bool transcript) {
    transcript_view_ = transcript;
    for (wxWindow* w : workflow_only_) w->Show(!transcript);
    Layout();
    if (auto* panel = transcript_->GetParent()) panel->Layout();
}

void TranscribeFrame::on_transcribe() {
    // Enter in the path field also arrives here, without passing through the button, so the
    // button's state has to be tested to keep a second run from starting during the first.
    if (!transcribe_->IsEnabled()) return;
    const std::string cleaned = normalise_pasted_path(path_->GetValue().utf8_string());
    std::error_code ec;
    // A missing file, a folder and a failed status check all give false here, so they share one
    // message. Nothing is saved and no run state changes before this check passes.
    if (cleaned.empty() || !fs::is_regular_file(cleaned, ec)) {
        report_error("Choose an audio file before starting.");
        browse_->SetFocus();
        return;
    }
    const bool speaker_labels = speaker_->GetValue();
    settings_["speaker_mode"] = speaker_labels;
    settings_["last_file"] = cleaned;
    settings_["last_directory"] = fs::path(cleaned).parent_path().string();
    save_settings();

    // Each run gets a flag of its own, and the job holds a shared pointer to it. A run started
    // after a cancel therefore cannot reset the flag that an earlier job may still be reading.
    cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    // Starting below zero lets the first progress report be spoken even at 0 percent.
    spoken_quarter_ = -1;
    set_busy_state(true);
    gauge_->SetValue(0);
    set_status("Status: Uploading audio file...");
    speak("Upload started");
    start_progress_timer("Transcription still in progress");

    const std::string key = read_service_key(settings_, "assemblyai_api_key");
    // Kept so that report_error can remove the key from messages that arrive later.
    service_key_ = key;
    // The job works on copies of the path, key, mode and address taken now, so later edits in the
    // window do not affect it. Controls are touched only inside the callbacks given to task.post,
    // which must stay so if steps are added.
    job_.start([this, cleaned, key, speaker_labels, flag = cancel_flag_, base = base_url_,
                sleep = client_sleep_](const shell::TaskContext& task) {
        try {
            AssemblyAIClient client(key, transcribe_client_variant(), base);
            if (sleep) client.set_sleep(sleep);
            const std::string url = client.upload_file(
                cleaned,
                [&](std::uint64_t sent, std::uint64_t total) {
                    task.post([this, sent, total] { on_upload_progress(sent, total); });
                },
                flag.get());
            task.post([this] {
                set_status("Status: Upload complete. Requesting transcription...");
                speak("Upload complete");
            });
            // This step is not given the cancel flag, so a cancel made during it can be noticed
            // only once the wait below begins.
            const std::string id = client.request_transcription(url, speaker_labels);
            task.post([this] {
                set_status("Status: Audio uploaded. Waiting for transcript...");
                gauge_->Pulse();
                speak("Processing started");
            });
            const Json done =
                client.wait_for_transcription(id, flag.get(), [&](const std::string& status) {
                    task.post([this, status] { on_remote_status_changed(status); });
                });
            TranscriptionResult result{format_transcript(done, speaker_labels), done};
            task.post([this, result] { on_transcription_complete(result); });
        } catch (const AssemblyAICancelled&) {
            task.post([this] { on_transcription_cancelled(); });
        } catch (const AssemblyAIRefusal& refusal) {
            const std::string body = refusal_body_text(refusal);
            task.post([this, body] { report_error("Request failed: " + body); });
        } catch (const std::exception& error) {
            // The message is copied into a string because the exception may be gone by the time
            // the callback runs.
            task.post([this, text = std::string(error.what())] { report_error(text); });
        }
    });
}

void TranscribeFrame::on_upload_progress(std::uint64_t sent, std::uint64_t total) {
    // Without a known total there is no percentage, so the gauge, the status and speech are left
    // alone.
    if (total == 0) return;
    const int percent = upload_percent(sent, total);
    gauge_->SetValue(percent);
    set_status("Status: Uploading audio file... " + std::to_string(percent) + "%");
    // The gauge and status follow each report, but speech is limited to once per quarter. With 0
    // already spoken, 20 stays silent, 26 enters quarter 1 and is spoken, and 30 is silent again.
    // At 100 nothing is said here, since the job announces the finished upload itself.
    const int quarter = percent / 25;
    if (quarter > spoken_quarter_ || percent == 100) {
        spoken_quarter_ = quarter;
        if (percent < 100) speak("Uploading " + std::to_string(percent) + " percent");
    }
}

void TranscribeFrame::on_remote_status_changed(const std::string& status) {
    set_status(remote_status_text(status, "Transcription"));
    // The remote work reports a state but no percentage, so the gauge shows activity instead of a
    // position.
    gauge_->Pulse();
}

void TranscribeFrame::on_transcription_complete(const TranscriptionResult& result) {
    stop_progress_timer();
    transcript_->SetValue(wx(result.text));
    copy_->Enable();
    save_->Enable();
    gauge_->SetValue(100);
    set_busy_state(false);
    // The view changes before focus moves, because the control that had focus may be among those
    // now hidden. The caret then goes to the start so that reading begins at the top.
    show_transcript_view(true);
    set_status("Status: Transcript ready.");
    transcript_->SetFocus();
    transcript_->SetInsertionPoint(0);
    speak("Transcription complete");
}

void TranscribeFrame::on_cancel() {
    // Besides ignoring a cancel with no run active, this protects the next line: cancel_flag_ is
    // empty until the first run creates it.
    if (!cancel_->IsEnabled()) return;
    // This only asks the job to stop. The window returns to idle at once, while the job ends when
    // the upload or the wait notices the flag, and on_transcription_cancelled then replaces the
    // "Cancelling" status.
    cancel_flag_->store(true);
    stop_progress_timer();
    set_busy_state(false);
    set_status("Status: Cancelling current job...");
    speak("Cancelling");
    transcribe_->SetFocus();
}

void TranscribeFrame::on_transcription_cancelled() {
    stop_progress_timer();
    set_busy_state(false);
    gauge_->SetValue(0);
    set_status("Status: Transcription cancelled.");
    speak("Cancelled");
    transcribe_->SetFocus();
}

// Failed checks, job errors and copy or save failures all pass through here, so the key is removed
// from each message before it is shown. New error paths should use this rather than report_failure
// directly.
void TranscribeFrame::report_error(const std::string& said) {
    // A refusal may echo the key it was sent.
    report_failure(base::without_secret(said, service_key_), "Transcription Error");
}

void TranscribeFrame::on_copy() {
    const std::string text = transcript_->GetValue().utf8_string();
    if (text.empty()) return report_error("There is no transcript to copy.");
    if (!shell::set_unicode_clipboard_text(text, transcribe_variant().clipboard))
        return report_error("Could not open the clipboard.");
    set_status("Status: Transcript copied to clipboard.");
    speak("Transcript copied");
}

void TranscribeFrame::on_save() {
    const std::string text = transcript_->GetValue().utf8_string();
    if (text.empty()) return report_error("There is no transcript to save.");
    shell::FileRequest request;
    request.title = "Save transcript";
    request.file_name = "transcript.txt";
    request.wildcard = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_save_file(this, request);
    // Dismissing the dialog is not an error, so it ends quietly with the transcript still in the
    // window.
    if (!chosen) return;
    const fs::path file(*chosen);
    const shell::SaveResult saved =
        shell::write_data_file(file, with_crlf(text), shell::unbounded_file());
    if (!saved)
        return report_error("The transcript could not be saved to " + file.string() + ". " +
                            saved.reason());
    set_status("Status: Saved transcript to " + file.filename().string() + ".");
    speak("File saved");
}

void TranscribeFrame::on_clear() {
    // A running job is cancelled first, while cancel_ is still enabled. The lines after it then
    // override the status and the focus that on_cancel sets.
    if (cancel_->IsEnabled()) on_cancel();
    // The workflow controls must be visible again before the last line, since speaker_ cannot take
    // focus while hidden.
    show_transcript_view(false);
    transcript_->Clear();
    gauge_->SetValue(0);
    copy_->Disable();
    save_->Disable();
    set_status("Status: Ready.");
    speak("Cleared");
    speaker_->SetFocus();
}

void TranscribeFrame::on_close_window(wxCloseEvent& event) {
    // The job is told to stop without the status and speech that on_cancel would produce, as the
    // window is going away.
    if (cancel_->IsEnabled()) cancel_flag_->store(true);
    stop_progress_timer();
    save_settings();
    // Skipping hands the event on to the default handler, which destroys the frame. Without it the
    // window would stay open.
    event.Skip();
}

}  // namespace quilmo::cloudtools
