/*
 * Records the default microphone to a WAV file, has FFmpeg turn it into an MP3 and keeps that MP3
 * only if the user saves it. The flags recording_, paused_ and encoding_ hold the state, and
 * update_buttons derives the enabled buttons from them and from whether the MP3 exists, so it has
 * to run after a change that leaves the dialog open. Samples arrive in a callback that shares
 * audio_lock_ with the UI side. FFmpeg runs on a background task whose outcome returns through
 * on_encoding_finished. Closing without saving deletes both files.
 */
#include "social/posting/record_audio_dialog.h"

#include <ctime>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>

#include "base/digest.h"
#include "base/text.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/spelling.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using shell::wx;

namespace {

// Indexes buttons_, so the order must match both the button row in the constructor and the help
// texts in context_help_text.
enum { START, PAUSE, STOP, PLAY, SAVE, CANCEL };

// Local time as eight date digits, a hyphen and six time digits: 15 characters, well within the
// buffer.
std::string local_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// ffmpeg's outcome: "" when it made the MP3, else what the user reads.
std::string encode(const std::string& ffmpeg, const std::optional<fs::path>& wav,
                   const std::optional<fs::path>& mp3) {
    std::error_code ec;
    if (!wav || !mp3 || !fs::is_regular_file(*wav, ec))
        return "The recording file could not be found.";
    // Process errors are caught here and returned as text, because the caller knows only one kind
    // of failure: a non-empty string.
    try {
        platform::SpawnOptions options;
        options.stdout_mode = platform::StdioMode::Pipe;
        options.stderr_mode = platform::StdioMode::Pipe;
        // -y lets FFmpeg overwrite without asking, as nobody could answer a prompt. -loglevel
        // error keeps stderr down to real errors, since that text is shown to the user when the
        // exit code is not 0.
        platform::ChildProcess child(
            {ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-i", wav->string(), "-codec:a",
             "libmp3lame", "-b:a", RecordAudioDialog::MP3_BITRATE, mp3->string()},
            options);
        child.communicate("", std::chrono::milliseconds(-1));
        const auto code = child.wait();
        // A missing exit code counts as failure, the same as a non-zero one.
        if (code && *code == 0) return "";
        const std::string errors = base::python_strip(child.read_all_stderr());
        return errors.empty() ? "FFmpeg could not create the MP3 file." : errors;
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace

RecordAudioDialog::RecordAudioDialog(wxWindow* parent, const fs::path& recording_folder)
    : wxDialog(parent, wxID_ANY, "Record Audio", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      folder_(recording_folder),
      ffmpeg_(find_ffmpeg_executable()) {
    shell::Form form(this);
    status_ = form.note("Ready to record.");
    status_->SetName("Status");
    platform::set_accessible_name(status_, "Status");
    stereo_ = form.check("Record in stereo");
    stereo_->SetToolTip("Record in stereo");
    const auto row = form.buttons({{wxID_ANY, "&Start", "Start"},
                                   {wxID_ANY, "&Pause", "Pause"},
                                   {wxID_ANY, "S&top", "Stop"},
                                   {wxID_ANY, "Pla&y", "Play"},
                                   {wxID_OK, "Sa&ve", "Save"},
                                   {wxID_CANCEL, "&Cancel", "Cancel"}});
    for (int i = 0; i < 6; ++i) buttons_[i] = row[std::size_t(i)];
    buttons_[SAVE]->SetDefault();
    form.finish();

    buttons_[START]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_start(); });
    buttons_[PAUSE]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_pause(); });
    buttons_[STOP]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_stop(); });
    buttons_[PLAY]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_play(); });
    buttons_[SAVE]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    buttons_[CANCEL]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel_recording(); });
    // cancel_recording may decline, while encoding or when the user answers no. The dialog is then
    // still up, and the veto keeps it there.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        cancel_recording();
        if (IsModal() || IsShown()) event.Veto();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            // Escape is consumed in both cases by not calling Skip(), so the default handling
            // cannot close the dialog behind a running encoder.
            if (!encoding_) cancel_recording();
            return;
        }
        event.Skip();
    });
    bind_dialog_where_am_i(
        this, [this] { on_where_am_i(); }, [this] { return context_help_text(); });

    SetClientSize(620, 180);
    SetMinClientSize(wxSize(620, 180));
    CentreOnParent();
    update_buttons();
    focus_when_shown(this, buttons_[START]);
}

// The order matters: the microphone stops first, then the encoder is waited for, and only then are
// files deleted, so nothing is still writing to them. After a save the MP3 stays on disk for
// whoever took recording_path().
RecordAudioDialog::~RecordAudioDialog() {
    stop_stream();
    encoder_.reset();  // joins a running encoder
    if (!saved_)
        cleanup_files();
    else if (wav_path_)
        safe_delete_file(*wav_path_);
}

// Gives nothing until Save was pressed, so a finished but unsaved take is not handed out.
std::optional<fs::path> RecordAudioDialog::recording_path() const {
    if (saved_ && mp3_exists()) return mp3_path_;
    return std::nullopt;
}

std::string RecordAudioDialog::status() const { return status_->GetLabel().utf8_string(); }

bool RecordAudioDialog::mp3_exists() const {
    std::error_code ec;
    return mp3_path_ && fs::is_regular_file(*mp3_path_, ec);
}

void RecordAudioDialog::set_status(const std::string& text, bool speak) {
    status_->SetLabel(wx(text));
    if (speak) speaker().speak(text);
}

void RecordAudioDialog::show_recording_error(const std::string& message) {
    shell::show_error_box(this, message, APP_NAME);
    set_status(message);
}

// Works everything out afresh from the flags. While encoding, all six buttons and the stereo box
// are disabled. With a finished MP3 and nothing running, Start, Play, Save and Cancel are enabled,
// so the user can also record again.
void RecordAudioDialog::update_buttons() {
    const bool idle = !recording_ && !encoding_;
    const bool ready = mp3_exists() && idle;
    stereo_->Enable(idle);
    buttons_[START]->Enable(idle);
    buttons_[PAUSE]->Enable(recording_ && !encoding_);
    buttons_[STOP]->Enable(recording_ && !encoding_);
    buttons_[PLAY]->Enable(ready);
    buttons_[SAVE]->Enable(ready);
    buttons_[CANCEL]->Enable(!encoding_);
    buttons_[PAUSE]->SetLabel(paused_ ? "&Resume" : "&Pause");
    platform::set_accessible_name(buttons_[PAUSE], paused_ ? "Resume" : "Pause");
}

// The stream is stopped before the lock is taken: its callback takes the same lock, so a stop that
// waited for the callback while holding it would deadlock. The WAV is closed under the lock so
// that no write can overlap. Calling this with nothing open does no harm.
void RecordAudioDialog::stop_stream() {
    if (stream_) stream_->stop();
    stream_.reset();
    std::lock_guard lock(audio_lock_);
    if (wav_) wav_->close();
    wav_.reset();
}

// Clearing the paths as well makes mp3_exists() false, which disables Play and Save at the next
// update_buttons().
void RecordAudioDialog::cleanup_files() {
    if (wav_path_) safe_delete_file(*wav_path_);
    if (mp3_path_) safe_delete_file(*mp3_path_);
    wav_path_.reset();
    mp3_path_.reset();
}

void RecordAudioDialog::prepare_paths() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Eight hex digits of a random UUID follow the time, so two recordings started in the same
    // second get different names. Both files share the stem.
    const std::string stem =
        "quilmosocial-recording-" + local_stamp() + "-" + base::uuid4_hex().substr(0, 8);
    wav_path_ = folder_ / (stem + ".wav");
    mp3_path_ = folder_ / (stem + ".mp3");
}

void RecordAudioDialog::on_start() {
    if (recording_ || encoding_) return;
    if (ffmpeg_.empty()) {
        show_recording_error("FFmpeg was not found, so audio recording cannot start.");
        return;
    }
    // Starting again discards the previous take, including a finished MP3 that was not saved.
    cleanup_files();
    prepare_paths();
    const int channels = stereo_->GetValue() ? 2 : CHANNELS;
    try {
        {
            // The writer is in place before the microphone opens, because the callback may fire as
            // soon as the stream exists.
            std::lock_guard lock(audio_lock_);
            wav_ = std::make_unique<platform::WavWriter>(*wav_path_, SAMPLE_RATE, channels);
        }
        stream_ = platform::open_default_microphone(
            SAMPLE_RATE, channels, [this](const std::int16_t* samples, std::size_t frames) {
                std::lock_guard lock(audio_lock_);
                // Samples are dropped while recording_ is false, so anything captured before the
                // flag is set below does not reach the file.
                if (recording_ && !paused_ && wav_) wav_->write(samples, frames);
            });
    } catch (const std::exception& error) {
        // Undoes whichever half was set up: the stream and writer are closed before their file is
        // deleted.
        stop_stream();
        cleanup_files();
        update_buttons();
        show_recording_error(std::string("Audio recording cannot start. ") + error.what());
        return;
    }
    {
        std::lock_guard lock(audio_lock_);
        recording_ = true;
        paused_ = false;
    }
    set_status(channels == 2 ? "Recording started in stereo" : "Recording started");
    update_buttons();
}

// The microphone keeps running during a pause and the callback simply discards its samples. The
// paused stretch is therefore absent from the file, and resumed audio follows on directly.
void RecordAudioDialog::on_pause() {
    if (!recording_) return;
    {
        std::lock_guard lock(audio_lock_);
        paused_ = !paused_;
    }
    set_status(paused_ ? "Recording paused" : "Recording resumed");
    update_buttons();
}

void RecordAudioDialog::on_stop() {
    if (!recording_) return;
    {
        std::lock_guard lock(audio_lock_);
        recording_ = false;
        paused_ = false;
    }
    // Closes the WAV before FFmpeg is started on it, so the encoder reads a complete file.
    stop_stream();
    encoding_ = true;
    set_status("Encoding recording.", false);
    update_buttons();
    encoder_ = std::make_unique<shell::BackgroundTask>(shell::ui_scheduler());
    // The task gets its own copies of the paths and the program name, so it shares no members with
    // the UI thread.
    encoder_->run([ffmpeg = ffmpeg_, wav = wav_path_,
                   mp3 = mp3_path_](const shell::TaskContext&) { return encode(ffmpeg, wav, mp3); },
                  [this](std::string failure) { on_encoding_finished(failure); });
}

// The WAV is deleted whatever the outcome, as it only served as FFmpeg's input. On failure a
// partly written MP3 goes too, or mp3_exists() would offer it for saving.
void RecordAudioDialog::on_encoding_finished(const std::string& failure) {
    encoding_ = false;
    if (wav_path_) safe_delete_file(*wav_path_);
    wav_path_.reset();
    if (!failure.empty()) {
        if (mp3_path_) safe_delete_file(*mp3_path_);
        mp3_path_.reset();
        update_buttons();
        show_recording_error("Recording could not be saved as MP3. " + failure);
    } else {
        set_status("Recording stopped");
        update_buttons();
    }
    // Chosen after update_buttons(), since a disabled button cannot take the focus: Save when
    // there is an MP3, otherwise Start.
    wxWindow* target = mp3_exists() ? buttons_[SAVE] : buttons_[START];
    target->SetFocus();
    CallAfter(shell::focus_unless_moved(target));
}

void RecordAudioDialog::on_play() {
    if (!mp3_exists()) {
        show_recording_error("No recording is available to play.");
        return;
    }
    // Hands the file to another program and treats only 0 as success. The dialog does not learn
    // when playback ends, so the status stays as set here.
    const int result = platform::shell_open(mp3_path_->string());
    if (result != 0) {
        show_recording_error("Could not play recording. No program could open the MP3 file.");
        return;
    }
    set_status("Playing recording");
}

void RecordAudioDialog::on_save() {
    if (recording_) {
        show_recording_error("Stop recording before saving.");
        return;
    }
    if (!mp3_exists()) {
        show_recording_error("No recording is available to save.");
        return;
    }
    // Must be set before the dialog ends: it makes recording_path() return the MP3 and stops the
    // destructor from deleting it.
    saved_ = true;
    set_status("Audio attached");
    shell::end_dialog(this, wxID_OK);
}

// Shared by the Cancel button, Escape and the window's close box. Only a recording in progress is
// asked about; a finished, unsaved MP3 is discarded without a question. Recording goes on while
// the question is open, so answering no loses nothing.
void RecordAudioDialog::cancel_recording() {
    if (encoding_) return;
    if (recording_ &&
        !confirmation_dialog(this, "Cancel recording and discard the audio?", "Record Audio"))
        return;
    {
        std::lock_guard lock(audio_lock_);
        recording_ = false;
        paused_ = false;
    }
    stop_stream();
    cleanup_files();
    set_status("Recording cancelled");
    shell::end_dialog(this, wxID_CANCEL);
}

void RecordAudioDialog::on_where_am_i() {
    // The tests run from the most specific state down: paused has to come before plain recording,
    // because recording_ stays true during a pause. A paused stereo take gives "recording paused,
    // stereo, status Recording paused".
    std::string state = "ready to record";
    if (encoding_)
        state = "encoding recording";
    else if (recording_ && paused_)
        state = "recording paused";
    else if (recording_)
        state = "recording";
    else if (mp3_exists())
        state = "recording ready to save";
    std::string detail = state + ", " + (stereo_->GetValue() ? "stereo" : "mono");
    if (!status().empty()) detail += ", status " + status();
    speak_dialog_where_am_i(this, detail);
}

std::string RecordAudioDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == stereo_)
        return "Record in stereo records two channels. Leave it unchecked for the normal mono "
               "recording; use stereo only for a stereo MP3 from an input that supports it. Tab "
               "moves to Start.";
    // In the order of the button enum, because the loop below uses one index for both arrays.
    const char* const texts[6] = {
        "Start records from the default recording input, in two channels when Record in stereo "
        "is checked.",
        "Pause pauses the recording. Press Enter or Space again to resume when the button says "
        "Resume.",
        "Stop ends the recording and converts it to MP3. Wait for the status to say Recording "
        "stopped; the focus moves to Save when the MP3 is ready.",
        "Play opens the MP3 so you can review it before attaching it.",
        "Save attaches the MP3 to the compose dialog; no browsing is needed.",
        "Cancel discards the temporary recording. While recording, it asks first."};
    for (int i = 0; i < 6; ++i)
        if (focus == buttons_[i]) return texts[i];
    return "This is the Record Audio dialog. Tab and Shift+Tab move between the controls. Stop "
           "creates the MP3, and Save returns it to the compose screen.";
}

}  // namespace quilmo::social
