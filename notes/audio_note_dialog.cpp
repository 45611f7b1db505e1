/*
 * Runs one recording session in a modal window: pick a source, record, then play, save or throw
 * away the result. on_record creates the temporary file and starts the recorder on a background
 * task, which sees the UI only through a stop flag and a pause flag. Progress and the outcome come
 * back as functions posted to the scheduler, and on_success or on_failure then sets the buttons
 * for the next step. running_, finished_ and saved_ hold the state between those steps, and path_
 * names the file until it is saved or removed.
 */
#include "notes/audio_note_dialog.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "base/text.h"
#include "notes/variant.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"
#include "shell/wx_scheduler.h"

namespace quilmo::notes {

// An empty format becomes WAV, a null scheduler the shared UI one, and an empty recorder
// record_to_format. task_ is built from *scheduler_, so scheduler_ must stay declared before task_
// in the class. The sources are listed last because the result is shown in controls created
// further up.
AudioNoteDialog::AudioNoteDialog(wxWindow* parent, const std::string& recording_format,
                                 Announce announce, shell::Scheduler* scheduler, Recorder recorder)
    : wxDialog(parent, wxID_ANY, "Record Audio Note"),
      format_(recording_format.empty() ? RECORDING_FORMAT_WAV : recording_format),
      announce_(std::move(announce)),
      scheduler_(scheduler ? scheduler : &shell::ui_scheduler()),
      recorder_(recorder ? std::move(recorder) : Recorder(record_to_format)),
      task_(std::make_unique<shell::BackgroundTask>(*scheduler_)) {
    shell::Form form(this);
    sources_ = form.choice("Recording source", {});
    // Reached by Tab and read even when no source is found.
    platform::keep_focusable_when_empty(sources_);
    status_ = form.note("Ready. Format " + format_ + ".");
    // Stop takes Alt+T, so that Alt+S, pressed once a take has stopped, saves it.
    const auto buttons = form.buttons({{wxID_ANY, "&Record", "Record"},
                                       {wxID_ANY, "&Pause", "Pause"},
                                       {wxID_ANY, "S&top", "Stop"},
                                       {wxID_ANY, "P&lay", "Play"},
                                       {wxID_OK, "&Save", "Save"},
                                       {wxID_CANCEL, "&Cancel", "Cancel"}},
                                      shell::ButtonRow::Left);
    // The indices follow the order of the list given to form.buttons; a button moved there must be
    // moved here too.
    record_ = buttons[0];
    pause_ = buttons[1];
    stop_ = buttons[2];
    play_ = buttons[3];
    save_ = buttons[4];
    cancel_ = buttons[5];
    record_->SetDefault();
    form.finish([this] { return context_help_text(); }, quilmo_notes_variant().context_help);
    Fit();
    if (GetSize().GetWidth() < 620) SetSize(620, GetSize().GetHeight());
    CentreOnParent();
    // Nothing has been recorded yet, so only Record and Cancel start enabled.
    for (wxButton* b : {pause_, stop_, play_, save_}) b->Disable();

    record_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_record(); });
    pause_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_pause(); });
    stop_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_stop(); });
    play_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_play(); });
    save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
    // Escape acts as Cancel, but is swallowed while a take runs, since Cancel is disabled then.
    // Other keys must be skipped on, or the controls would not receive them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            if (cancel_->IsEnabled()) on_cancel();
            return;
        }
        event.Skip();
    });
    // Closing during a take only asks the worker to stop and is refused where it can be. The
    // worker's report later clears running_, and a close after that goes through.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        platform::stop_sound();
        if (running_) {
            stop_signal_->store(true);
            set_status("Stopping recording.");
            if (event.CanVeto()) {
                event.Veto();
                return;
            }
        }
        if (!saved_) discard_file();
        shell::end_dialog(this, wxID_CANCEL);
    });

    // A failure to list the sources does not keep the dialog from opening: its message becomes the
    // reason why Record is off.
    try {
        // Entries are appended in the order of source_list_, because on_record uses the selected
        // position as an index into it.
        source_list_ = list_sources(false);
        for (const AudioSource& source : source_list_)
            sources_->Append(shell::wx(source.display_name()));
        if (source_list_.empty()) {
            record_off_because("No active recording sources found.");
        } else {
            // Defaults are listed first, so entry 0 is a default source whenever there is one.
            sources_->SetSelection(0);
            set_status(std::to_string(source_list_.size()) + " recording sources found.");
        }
    } catch (const std::exception& error) {
        record_off_because(std::string("Error: ") + error.what());
    }
}

void AudioNoteDialog::record_off_because(const std::string& reason) {
    set_status(reason);
    record_->Disable();
    // The status line is not read as the dialog opens: its description is.
    platform::set_accessible_description(this, shell::wx(reason));
}

AudioNoteDialog::~AudioNoteDialog() {
    // The flag ends a take that is still running; cancelling the task keeps its later reports from
    // reaching a destroyed dialog. The flags exist from construction on, so this also works when
    // nothing was recorded.
    stop_signal_->store(true);
    task_->cancel();
}

void AudioNoteDialog::set_status(const std::string& text) {
    status_->SetLabel(shell::wx(text));
    Layout();
}

std::string AudioNoteDialog::status() const { return status_->GetLabel().utf8_string(); }

// Checks everything that can be refused before the controls change, then creates the file, locks
// the controls and starts the worker. Returns at once; the result arrives through on_success or
// on_failure.
void AudioNoteDialog::on_record() {
    const int chosen = sources_->GetSelection();
    if (chosen == wxNOT_FOUND || source_list_.empty()) {
        set_status("Select a recording source first.");
        sources_->SetFocus();
        return;
    }
    // Looked up before a file is created, so that a missing encoder leaves the dialog as it was,
    // ready for another try.
    if (format_ != RECORDING_FORMAT_WAV && !find_ffmpeg_executable()) {
        set_status(FFMPEG_NOT_FOUND);
        if (announce_) announce_(FFMPEG_NOT_FOUND);
        return;
    }
    platform::stop_sound();
    // Each take gets new flags: the last take's stop flag may still be true and would end this one
    // at once.
    stop_signal_ = std::make_shared<std::atomic<bool>>(false);
    pause_signal_ = std::make_shared<std::atomic<bool>>(false);
    pause_->SetLabel("&Pause");
    finished_ = saved_ = false;
    try {
        path_ = create_take_file(format_);
    } catch (const std::exception& error) {
        // No worker has started here, so on_failure is called directly; it puts the controls back
        // for another try.
        on_failure(error.what());
        return;
    }
    // Cancel is off too, so that the file is not removed while the worker writes to it.
    for (wxWindow* w : std::initializer_list<wxWindow*>{record_, sources_, cancel_, play_, save_})
        w->Disable();
    pause_->Enable();
    stop_->Enable();
    // Record, which had the focus, is now disabled. Stop must be enabled first to be able to take
    // it.
    stop_->SetFocus();
    set_status("Recording " + format_ + ".");
    running_ = true;
    // The worker gets copies, so it never reads members that the UI thread may change.
    const AudioSource source = source_list_[static_cast<size_t>(chosen)];
    const std::filesystem::path path = path_;
    const std::string format = format_;
    auto stop = stop_signal_, pause = pause_signal_;
    Recorder recorder = recorder_;
    // The task is cancelled before the dialog goes, so what it posts finds it alive.
    task_->start([=, this](const shell::TaskContext& task) {
        CaptureSignals signals;
        // Plain pointers are enough: the task's function holds the shared pointers, so the flags
        // outlive the recorder call even if the members are replaced.
        signals.stop = stop.get();
        signals.pause = pause.get();
        // Called on the capture thread: the text is built here from copies, and only the label
        // change is posted to the UI thread.
        signals.progress = [this, task, pause, format](int seconds) {
            const std::string text =
                pause->load()
                    ? "Paused. " + std::to_string(seconds) + " seconds."
                    : "Recording " + format + ". " + std::to_string(seconds) + " seconds.";
            task.post([this, text] { set_status(text); });
        };
        // An exception must not leave the worker, so it becomes a posted message. The text is
        // copied because the exception is gone by the time the posted function runs.
        try {
            recorder(source, path, format, signals);
            task.post([this] { on_success(); });
        } catch (const std::exception& error) {
            const std::string message = error.what();
            task.post([this, message] { on_failure(message); });
        }
    });
}

void AudioNoteDialog::on_pause() {
    if (!running_) return;
    // The flag is the only record of being paused: the button's next action, its label and the
    // progress text follow from it.
    if (!pause_signal_->load()) {
        pause_signal_->store(true);
        pause_->SetLabel("&Resume");
        set_status("Paused.");
    } else {
        pause_signal_->store(false);
        pause_->SetLabel("&Pause");
        set_status("Recording " + format_ + ".");
    }
}

// Only asks for the end. running_ stays true until the worker reports, so both buttons are
// disabled now to prevent further presses.
void AudioNoteDialog::on_stop() {
    pause_->Disable();
    stop_->Disable();
    set_status("Stopping recording.");
    stop_signal_->store(true);
}

// Record and the source list stay disabled, so a dialog yields at most one successful take; only a
// failed one can be repeated.
void AudioNoteDialog::on_success() {
    running_ = false;
    finished_ = true;
    pause_->Disable();
    stop_->Disable();
    for (wxButton* b : {play_, save_, cancel_}) b->Enable();
    set_status("Recording stopped. Play or save.");
    save_->SetFocus();
}

// Serves both a file that could not be created and a take that failed, and returns the buttons to
// their opening state, with Record ready again.
void AudioNoteDialog::on_failure(const std::string& message) {
    running_ = false;
    // A failed take leaves no file, so get_path must not name one and discard_file has nothing to
    // do.
    path_.clear();
    record_->Enable();
    sources_->Enable();
    cancel_->Enable();
    for (wxButton* b : {pause_, stop_, play_, save_}) b->Disable();
    pause_->SetLabel("&Pause");
    set_status("Error: " + message);
    if (announce_) announce_("Error: " + message);
}

void AudioNoteDialog::on_play() {
    std::error_code ec;
    if (path_.empty() || !std::filesystem::exists(path_, ec)) {
        set_status("No recording to play.");
        return;
    }
    // WAV is played within the program, where stop_sound can end it; an MP3 is handed to the
    // system's own player, with 0 meaning that it was opened.
    const bool wav = base::to_lower_ascii(path_.extension().string()) == ".wav";
    const bool started =
        wav ? platform::play_sound_async(path_) : platform::shell_open(path_.string()) == 0;
    if (!started) {
        const std::string message = "Error: The recording could not be played.";
        set_status(message);
        if (announce_) announce_(message);
        return;
    }
    set_status("Playing recording.");
}

void AudioNoteDialog::on_save() {
    platform::stop_sound();
    std::error_code ec;
    // finished_ is tested as well as the file, because the file exists, still empty, from before
    // the take starts.
    if (!finished_ || path_.empty() || !std::filesystem::exists(path_, ec)) {
        set_status("No recording to save.");
        return;
    }
    // Set before the dialog ends, so that a close event arriving later does not delete the file
    // the opener is about to use.
    saved_ = true;
    shell::end_dialog(this, wxID_OK);
}

// Errors are ignored, as a file that is already gone is no problem. The second name covers a
// leftover partial file, such as "x.mp3.part" beside "x.mp3".
void AudioNoteDialog::discard_file() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    std::filesystem::remove(path_.string() + ".part", ec);
}

void AudioNoteDialog::on_cancel() {
    platform::stop_sound();
    discard_file();
    shell::end_dialog(this, wxID_CANCEL);
}

std::string AudioNoteDialog::context_help_text() const {
    // The cast is needed because the lookup takes a non-const window; nothing is changed. Focus
    // outside the listed controls, on Cancel for instance, gets the general text at the end.
    wxWindow* focus = shell::focused_control_of(const_cast<AudioNoteDialog*>(this));
    if (shell::focus_within(focus, sources_))
        return shell::help_lines({"This is the Recording source list.",
                                  "Choose the microphone or recording input to use for this "
                                  "audio note.",
                                  "Tab to Record and press Enter or Space to begin recording."});
    if (shell::focus_within(focus, record_))
        return shell::help_lines({"This is the Record button.",
                                  "Press Enter or Space to start recording from the selected "
                                  "source.",
                                  "The current recording format is " + format_ + "."});
    if (shell::focus_within(focus, pause_))
        return shell::help_lines({"This is the Pause button.",
                                  "Press Enter or Space to pause recording. Press it again to "
                                  "resume."});
    if (shell::focus_within(focus, stop_))
        return shell::help_lines({"This is the Stop button.",
                                  "Press Enter or Space when you have finished recording.",
                                  "After recording stops, you can play or save the audio note."});
    if (shell::focus_within(focus, play_))
        return shell::help_lines({"This is the Play button.",
                                  "Press Enter or Space to listen to the recording before saving "
                                  "it."});
    if (shell::focus_within(focus, save_))
        return shell::help_lines({"This is the Save button.",
                                  "Press Enter or Space to attach the recording to the selected "
                                  "note."});
    return shell::help_lines({"This is the Record Audio Note dialog.",
                              "Choose a recording source, press Record, press Stop when finished, "
                              "then press Save to attach the audio file to the selected note.",
                              "The current recording format is " + format_ + ".",
                              "Change the recording format in QuilmoNotes Options."});
}

}  // namespace quilmo::notes
