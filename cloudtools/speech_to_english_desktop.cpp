/*
 * Runs a window that uploads a chosen audio file and shows the English translation that comes
 * back. on_translate() checks the file, resets the old result and starts a background job; the job
 * hands progress and its outcome to the window through task.post(), so controls are touched only
 * from posted callbacks and event handlers. A run ends in on_translation_ready(),
 * on_operation_cancelled() or report_error(). cancel_flag_ is shared between window and job, and
 * translation_ holds the text that copying, saving and the help text depend on.
 */
#include "cloudtools/speech_to_english_desktop.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "cloudtools/quilmo_context_help.h"
#include "cloudtools/transcribe_desktop.h"
#include "cloudtools/variants.h"
#include "shell/clipboard.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::cloudtools {

namespace fs = std::filesystem;
using shell::wx;

// Judges by the extension alone, in lower case and with its dot: "Talk.MP3" gives ".mp3" and
// passes, while "notes.txt" or a name without an extension fails. The contents are not looked at.
bool is_supported_audio_file(const fs::path& file) {
    // The same nine types stand in the file chooser's wildcard in on_browse(), so a change here
    // belongs there too.
    static const char* const EXTENSIONS[] = {".m4a",  ".mp3",  ".mp4",  ".ogg", ".wav",
                                             ".flac", ".mpeg", ".mpga", ".webm"};
    const std::string extension = base::to_lower_ascii(file.extension().string());
    for (const char* e : EXTENSIONS)
        if (extension == e) return true;
    return false;
}

// The base class comes first because build() reads the last file from settings_. The notice comes
// last, when the controls exist.
SpeechToEnglishFrame::SpeechToEnglishFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                                           std::string base_url)
    : CloudToolFrame(SPEECH_TO_ENGLISH_TITLE,
                     platform::map_windows_path(SPEECH_TO_ENGLISH_SETTINGS_FILE), speaker,
                     scheduler),
      base_url_(std::move(base_url)),
      job_(scheduler, shell::BackgroundTask::OnCancel::Abandon) {
    build();
    SetSize(FromDIP(wxSize(900, 760)));
    SetMinSize(FromDIP(wxSize(820, 660)));
    Centre();
    tell_settings_notice();
}

// Posted callbacks hold a pointer to this window, so the job is cancelled before the members are
// destroyed.
SpeechToEnglishFrame::~SpeechToEnglishFrame() { job_.cancel(); }

// Controls are created in tab order, and handlers are bound once all of them exist.
void SpeechToEnglishFrame::build() {
    auto [form, heading, intro] = open_form(
        SPEECH_TO_ENGLISH_TITLE,
        "Type or paste an audio file path, or browse for a file. The app uploads the audio and "
        "returns an English "
        "translation.",
        820);
    // The field starts with the last file used, or empty if none is stored. Without
    // wxTE_PROCESS_ENTER the field would not send the Enter event bound below.
    const shell::PathRow row =
        form.path_row("Audio file &path", settings_.value("last_file", ""), "B&rowse...", "Browse",
                      wxTE_PROCESS_ENTER, "Audio file path");
    path_ = row.text;
    browse_ = row.browse;
    // Returns the label of the row just added, so it must be read before another row is built.
    auto* path_label = form.last_label();
    add_status_line(form, true);
    const auto buttons = form.buttons({{wxID_ANY, "&Translate audio", "Translate audio"},
                                       {wxID_CANCEL, "&Cancel", "Cancel"},
                                       {wxID_ANY, "C&lear", "Clear"},
                                       {wxID_EXIT, "E&xit", "Exit"}},
                                      shell::ButtonRow::Left);
    // The indices follow the order of the list above, so a new or moved button shifts them.
    translate_ = buttons[0];
    cancel_ = buttons[1];
    clear_ = buttons[2];
    exit_ = buttons[3];
    result_ = form.multiline("English translation", "", 200, wxTE_READONLY | wxTE_RICH2, 1);
    auto* result_label = form.last_label();
    const auto result_buttons =
        form.buttons({{wxID_ANY, "Cop&y translation", "Copy translation"},
                      {wxID_ANY, "&Save translation...", "Save translation"}},
                     shell::ButtonRow::Left);
    copy_ = result_buttons[0];
    save_ = result_buttons[1];
    // An enabled Cancel button is the sign of a running job for on_cancel() and on_clear(), so it
    // has to start disabled.
    cancel_->Disable();
    // Controls for use only while no job runs. Copy and Save are left out because their state
    // follows the translation instead.
    idle_only_ = {translate_, clear_, exit_, browse_, path_};
    copy_->Disable();
    save_->Disable();
    translate_->SetDefault();
    // Hidden while a result is shown. Clear is not in the list, so it stays reachable as the way
    // back to the setup view.
    setup_only_ = {heading, intro, path_label, path_, browse_, status_, gauge_, translate_};
    results_only_ = {};
    (void)result_label;

    form.help(path_,
              "This is the audio file path field. Type or paste the full path to the audio file "
              "here. You can also "
              "use Browse to choose a file. Press Delete to clear the current path. When the path "
              "is ready, move to "
              "Translate audio and press Enter or Space.");
    form.help(browse_,
              "This is the Browse button. Press Enter or Space to open the desktop's file "
              "chooser for an "
              "audio file. That dialog uses its own keyboard commands.");
    form.help(translate_,
              "This is the Translate audio button. Press Enter or Space to upload the selected "
              "audio file and "
              "request an English translation. While work is in progress, Quilmo announces short "
              "progress "
              "updates. Press Escape or use Cancel if you need to stop waiting.");
    form.help(result_,
              "This is the read only English translation field. Use Arrow keys to review the "
              "translated text. "
              "Standard text selection commands such as Shift with Arrow keys and Control+A are "
              "available if you "
              "want to select text. Use Control+C or the Copy translation button to copy the text, "
              "or Save "
              "translation to save it to a file.");
    form.help(copy_,
              "This is the Copy translation button. Press Enter or Space to copy the current "
              "translation to the "
              "clipboard.");
    form.help(save_,
              "This is the Save translation button. Press Enter or Space to save the current "
              "translation as a text "
              "file.");
    form.help(cancel_,
              "This is the Cancel button. Press Enter or Space to stop waiting for the current "
              "translation "
              "request.");
    form.help(clear_,
              "This is the Clear button. Press Enter or Space to clear the current translation and "
              "return to a "
              "ready state.");
    form.help(exit_,
              "This is the Exit button. Press Enter or Space to close Translate Audio To English.");
    // The casts give both pointers one type, which the braced list needs in order to be deduced.
    for (wxWindow* w : {static_cast<wxWindow*>(status_), static_cast<wxWindow*>(gauge_)})
        form.help(
            w,
            "This area reports short status and progress information while the audio file is being "
            "uploaded and translated.");
    // Help is passed as a callback, so the text is chosen when it is asked for and fits the
    // current stage.
    form.finish([this] { return get_context_help_text(); }, cloud_help_variant());

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { on_char_hook(e); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { on_close_window(e); });
    bind_path_delete("Status: File path cleared.");
    // The path field handles Enter itself, so the default button is not pressed for it and the
    // translation has to be started here.
    path_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_translate(); });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    translate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_translate(); });
    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
    clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    exit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_exit(); });
    copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy(); });
    save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
}

std::string SpeechToEnglishFrame::get_context_help_text() const {
    // translation_ is filled when a result arrives and emptied by a new run or by Clear, so it
    // tells the two stages apart.
    if (!translation_.empty())
        return "You are in the translation results stage. Review the translated text in the read "
               "only translation "
               "field with Arrow keys. Copy translation copies the text, and Save translation "
               "saves it to a file. "
               "Press Escape to close the app if it is idle.";
    return "This is the main Translate Audio To English window. Type or paste an audio file path, "
           "or use Browse to "
           "choose a file. Then move to Translate audio and press Enter or Space. When the "
           "translation is ready, "
           "review it in the read only translation field and use Copy translation or Save "
           "translation if needed. "
           "Ctrl+Alt+Z opens this Quilmo Help window, and you can review the help text with Arrow "
           "keys.";
}

void SpeechToEnglishFrame::on_browse() {
    shell::FileRequest request;
    request.title = "Choose an audio file";
    request.wildcard =
        "Supported audio files "
        "(*.flac;*.mp3;*.mp4;*.mpeg;*.mpga;*.m4a;*.ogg;*.wav;*.webm)|*.flac;*.mp3;*.mp4;"
        "*.mpeg;*.mpga;*.m4a;*.ogg;*.wav;*.webm|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_open_files(this, request);
    // A cancelled chooser and an empty list are treated alike: the path and the settings stay as
    // they were. Otherwise only the first file is used.
    if (!chosen || chosen->empty()) return;
    const fs::path file(chosen->front());
    path_->SetValue(wx(file.string()));
    settings_["last_file"] = file.string();
    // Saved at once, so the choice is offered at the next start even if nothing is translated.
    save_settings();
    set_status("Status: Selected " + file.filename().string() + ".");
    speak("File selected");
}

// Shows or hides the setup controls and then lays out twice: first the frame, then the panel that
// holds the controls, so that the result field can take up the space they leave.
void SpeechToEnglishFrame::show_results_view(bool results) {
    results_view_ = results;
    for (wxWindow* w : setup_only_) w->Show(!results);
    Layout();
    if (auto* panel = result_->GetParent()) panel->Layout();
}

void SpeechToEnglishFrame::on_translate() {
    // Enter in the path field also leads here, past the button, so this check keeps a second job
    // from starting while Translate is disabled.
    if (!translate_->IsEnabled()) return;
    const std::string cleaned = normalise_pasted_path(path_->GetValue().utf8_string());
    std::error_code ec;
    // The error_code form returns false for a path that cannot be examined instead of throwing.
    // The type and size checks below can then count on an existing regular file.
    if (cleaned.empty() || !fs::is_regular_file(cleaned, ec)) {
        report_error("Choose or paste an audio file before translating.");
        path_->SetFocus();
        return;
    }
    if (!is_supported_audio_file(cleaned)) return report_error("Unsupported audio file type.");
    // A file of exactly the limit passes. If the size cannot be read, file_size() returns the
    // largest possible value, so that file is stopped here as well.
    if (fs::file_size(cleaned, ec) > SPEECH_TO_ENGLISH_MAX_BYTES)
        return report_error("File too large. Maximum 50 MB.");

    // The old result goes before the job starts, so Copy and Save cannot act on text from an
    // earlier file.
    translation_.clear();
    result_->Clear();
    copy_->Disable();
    save_->Disable();
    // Each run gets its own flag. A cancelled job may still be winding down with the old one, and
    // clearing a shared flag would set that job going again.
    cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    // Below the first quarter, which is 0, so the first progress report is spoken.
    spoken_quarter_ = -1;
    set_busy_state(true);
    gauge_->SetValue(0);
    set_status("Status: Uploading audio...");
    speak("Upload started");
    start_progress_timer("Still in progress");
    settings_["last_file"] = cleaned;
    save_settings();

    // Read here and captured by value, so the job never touches settings_ while the window may be
    // changing it.
    const std::string key = read_service_key(settings_, "assemblyai_api_key");
    // Everything the job needs is copied into it, and its share in the flag keeps that alive even
    // after cancel_flag_ is replaced. Within the job, this is used only to be passed on to the
    // posted callbacks.
    job_.start([this, cleaned, key, flag = cancel_flag_, base = base_url_,
                sleep = client_sleep_](const shell::TaskContext& task) {
        try {
            AssemblyAIClient client(key, speech_to_english_client_variant(), base);
            // Replaces the client's waiting between polls if a function was set; otherwise the
            // client keeps its own.
            if (sleep) client.set_sleep(sleep);
            const std::string url = client.upload_file(
                cleaned,
                [&](std::uint64_t sent, std::uint64_t total) {
                    // The numbers are captured by value because the callback runs later, after
                    // this call has returned.
                    task.post([this, sent, total] { on_upload_progress(sent, total); });
                },
                flag.get());
            task.post([this] { set_status("Status: Upload complete. Requesting translation..."); });
            // This step takes no cancel flag, so a cancel that arrives during it is noticed in the
            // wait that follows.
            const std::string id = client.request_translation(url);
            task.post([this] { set_status("Status: Audio uploaded. Waiting for translation..."); });
            const std::string text =
                client.wait_for_translation(id, flag.get(), [&](const std::string& status) {
                    task.post([this, status] { on_remote_status_changed(status); });
                });
            task.post([this, text] { on_translation_ready(text); });
        } catch (const AssemblyAICancelled&) {
            // Caught ahead of the general handler, so stopping on request is reported as a cancel
            // and not as an error.
            task.post([this] { on_operation_cancelled(); });
        } catch (const std::exception& error) {
            // The message is copied into a string because the exception is gone by the time the
            // callback runs.
            task.post([this, message = std::string(error.what())] { report_error(message); });
        }
    });
}

// Updates gauge and status at each report but speaks once per quarter. Reports of 10, 20, 25 and
// 60 percent give quarters 0, 0, 1 and 2, so 10, 25 and 60 are spoken and 20 is not. At 100
// nothing is spoken here; the upload's completion has its own status.
void SpeechToEnglishFrame::on_upload_progress(std::uint64_t sent, std::uint64_t total) {
    const int percent = upload_percent(sent, total);
    gauge_->SetValue(percent);
    set_status("Status: Uploading audio... " + std::to_string(percent) + "%");
    const int quarter = percent / 25;
    if (quarter > spoken_quarter_ || percent == 100) {
        spoken_quarter_ = quarter;
        if (percent < 100) speak("Uploading " + std::to_string(percent) + " percent");
    }
}

void SpeechToEnglishFrame::on_remote_status_changed(const std::string& status) {
    set_status(remote_status_text(status, "Translation"));
    // The service reports a state but no percentage, so the gauge only shows activity until a
    // value is set again.
    gauge_->Pulse();
}

// The setup controls are hidden before focus moves, because the control that had it may be among
// them.
void SpeechToEnglishFrame::on_translation_ready(const std::string& text) {
    stop_progress_timer();
    translation_ = text;
    set_busy_state(false);
    gauge_->SetValue(100);
    show_results_view(true);
    result_->SetValue(wx(text));
    copy_->Enable();
    save_->Enable();
    set_status("Status: Translation ready.");
    result_->SetFocus();
    // Puts the caret at the start, so reading with the arrow keys begins at the first line.
    result_->SetInsertionPoint(0);
    speak("Translation finished");
}

// Only asks the job to stop, and makes the window usable again without waiting for it. The job
// sees the flag, leaves through AssemblyAICancelled, and on_operation_cancelled() then reports the
// end.
void SpeechToEnglishFrame::on_cancel() {
    if (!cancel_->IsEnabled()) return;
    cancel_flag_->store(true);
    stop_progress_timer();
    set_busy_state(false);
    set_status("Status: Cancelling...");
    speak("Cancelling");
    path_->SetFocus();
}

// Runs when the job has really stopped. After on_cancel() the timer and busy state are already
// reset, and resetting them again changes nothing.
void SpeechToEnglishFrame::on_operation_cancelled() {
    stop_progress_timer();
    set_busy_state(false);
    gauge_->SetValue(0);
    set_status("Status: Cancelled.");
    speak("Cancelled");
    path_->SetFocus();
}

void SpeechToEnglishFrame::report_error(const std::string& message) {
    report_failure(message, SPEECH_TO_ENGLISH_TITLE);
}

void SpeechToEnglishFrame::on_copy() {
    // Works on translation_ and not on the field, so the whole text is copied whatever is
    // selected.
    if (translation_.empty()) return report_error("There is no translation to copy.");
    if (!shell::set_unicode_clipboard_text(translation_, speech_to_english_variant().clipboard))
        return report_error("Could not open the clipboard.");
    set_status("Status: Translation copied.");
    speak("Translation copied");
}

void SpeechToEnglishFrame::on_save() {
    if (translation_.empty()) return report_error("There is no translation to save.");
    shell::FileRequest request;
    request.title = "Save translation";
    request.file_name = "translation.txt";
    request.wildcard = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_save_file(this, request);
    // A cancelled dialog ends quietly, with no error and no change of status.
    if (!chosen) return;
    const fs::path file(*chosen);
    // Brings all line ends to CRLF by way of a single form: "a\r\nb\nc" becomes "a\nb\nc" and then
    // "a\r\nb\r\nc". The pair has to be replaced first, or its two characters would each turn into
    // a line break.
    const std::string text = base::replace_all(
        base::replace_all(base::replace_all(translation_, "\r\n", "\n"), "\r", "\n"), "\n", "\r\n");
    const shell::SaveResult saved = shell::write_data_file(file, text, shell::unbounded_file());
    // The reason from the failed write is added to the message, and translation_ is kept, so
    // saving can be tried again elsewhere.
    if (!saved)
        return report_error("The translation could not be saved to " + file.string() + ". " +
                            saved.reason());
    set_status("Status: Translation saved.");
    speak("File saved");
}

void SpeechToEnglishFrame::on_clear() {
    // A running job is told to stop before its view and text are reset.
    if (cancel_->IsEnabled()) on_cancel();
    // The path field is hidden in the results view, so it must be shown again before it can take
    // focus at the end.
    show_results_view(false);
    translation_.clear();
    result_->Clear();
    gauge_->SetValue(0);
    copy_->Disable();
    save_->Disable();
    set_status("Status: Ready.");
    speak("Cleared");
    path_->SetFocus();
}

void SpeechToEnglishFrame::on_close_window(wxCloseEvent& event) {
    // A running job is told to stop; the settings are not written on closing.
    cancel_flag_->store(true);
    stop_progress_timer();
    // Lets the default handling go on, which destroys the window; without it the window would stay
    // open.
    event.Skip();
}

}  // namespace quilmo::cloudtools
