/*
 * Runs the window in which the user talks with the assistant, reads the transcript and chooses a
 * voice. Starting creates a session whose callbacks bring status, questions, answers and errors
 * back to the frame, which updates the transcript, the status line and speech from them. The frame
 * owns the session, and session_ is emptied before a stop the user asks for, so that a late notice
 * is not announced again. Voice previews run on a worker and come back as a temporary file, which
 * the frame plays and later deletes. Live conversation and previews share one audio player, so
 * starting a conversation silences a preview.
 */
#include "cloudtools/quilmo_conversation/conversation_frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "base/uuid.h"
#include "cloudtools/quilmo_context_help.h"
#include "shell/clipboard.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::cloudtools::conversation {

namespace fs = std::filesystem;
using shell::wx;

// The order matters: the Options dialog uses a voice's position here as its index in the combo
// box, and its default selection is the fixed index 3.
const std::vector<std::string> VOICE_NAMES = {"alloy", "ash",   "ballad", "coral", "echo",
                                              "fable", "nova",  "onyx",   "sage",  "shimmer",
                                              "verse", "marin", "cedar"};

namespace {

bool known_voice(const std::string& v) {
    return std::find(VOICE_NAMES.begin(), VOICE_NAMES.end(), v) != VOICE_NAMES.end();
}

std::string two(const char* a, const char* b) { return std::string(a) + "\n\n" + b; }

}  // namespace

// Built on the first call and shared by reference afterwards; the frame, both help windows and the
// clipboard call read their settings from it.
const shell::ShellVariant& conversation_variant() {
    static const shell::ShellVariant v = [] {
        shell::ShellVariant r;
        r.title = APP_TITLE;
        r.guard.required_processes = {"jfw.exe"};
        r.foreground.activation_delays_ms = {0, 100, 350};
        r.foreground.stay_on_top_pulse_ms = 150;
        // Starts from a copy of the common cloud help settings. The lines below change size and
        // names for this program alone and leave the shared variant as it was.
        r.context_help = cloud_help_variant();
        r.context_help.width = 640;
        r.context_help.height = 420;
        // Takes away the 520 by 340 minimum that came with the copy.
        r.context_help.min_width = 0;
        r.context_help.min_height = 0;
        r.context_help.close_name = "Close";
        r.data_location.app_name = "QuilmoConversation";
        r.data_location.default_data_dir_windows = R"(C:\QuilmoData\QuilmoApps\QuilmoConversation)";
        r.speech.braille = false;
        r.speech.allow_interrupt = false;
        r.speech.status_bar_fallback = false;
        return r;
    }();
    return v;
}

// ---- Options ----

OptionsDialog::OptionsDialog(QuilmoConversationFrame* owner, const std::string& voice)
    : wxDialog(owner, wxID_ANY, "Options"), owner_(owner) {
    shell::Form form(this);
    form.heading("Voice");
    // A name that is not in the list leaves this default in place, while "sage" moves the
    // selection to 8.
    int selection = 3;  // coral
    for (std::size_t i = 0; i < VOICE_NAMES.size(); ++i)
        if (VOICE_NAMES[i] == voice) selection = static_cast<int>(i);
    voice_ = form.choice("Assistant &voice", VOICE_NAMES, selection, "Assistant voice");
    // The buttons come back in the order given here, and the three indexes below depend on it.
    const auto buttons = form.buttons({{wxID_ANY, "&Preview", "Preview"},
                                       {wxID_OK, "&OK", "OK"},
                                       {wxID_CANCEL, "&Cancel", "Cancel"}});
    preview_ = buttons[0];
    ok_ = buttons[1];
    cancel_ = buttons[2];
    form.help(
        voice_,
        two("This is the Assistant voice combo box in Options. Use Up Arrow and Down Arrow to move "
            "through the available voices. Moving through the list does not preview or apply a "
            "voice "
            "automatically.",
            "Press Tab to move to Preview, OK, or Cancel. Press Enter on OK to save the selected "
            "voice. "
            "Press Escape to leave Options without saving."));
    form.help(
        preview_,
        "This is the Preview button. Press Enter or Space to hear a short sample of the selected "
        "voice. After the preview starts, focus returns to the voice combo box.");
    form.help(ok_,
              "This is the OK button. Press Enter or Space to save the selected voice and close "
              "Options.");
    form.help(
        cancel_,
        "This is the Cancel button. Press Enter or Space to close Options without saving a voice "
        "change.");
    form.finish([this] { return get_context_help(); }, conversation_variant().context_help);
    SetMinSize(wxSize(FromDIP(420), -1));
    Fit();
    CentreOnParent();
    preview_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Passes the name now selected without storing it, so a preview followed by Cancel leaves
        // the frame's voice as it was. The request runs on a worker, so focus returns to the list
        // without waiting for the sample.
        owner_->preview_voice(chosen_voice());
        voice_->SetFocus();
    });
    voice_->SetFocus();
}

// With nothing selected GetSelection gives -1, which must not be used as an index; the default
// voice is returned instead.
std::string OptionsDialog::chosen_voice() const {
    const int i = voice_->GetSelection();
    return i >= 0 && i < static_cast<int>(VOICE_NAMES.size())
               ? VOICE_NAMES[static_cast<std::size_t>(i)]
               : "coral";
}

std::string OptionsDialog::get_context_help() const {
    return "This is the Options dialog. Use Tab and Shift+Tab to move between the voice combo box, "
           "Preview, OK, and "
           "Cancel. Press Escape to close Options without saving.";
}

// ---- the main window ----

QuilmoConversationFrame::QuilmoConversationFrame(shell::Speaker& speaker,
                                                 shell::Scheduler& scheduler,
                                                 std::string realtime_url, std::string api_url)
    : CloudToolFrame(APP_TITLE, platform::map_windows_path(SETTINGS_FILE), speaker, scheduler),
      realtime_url_(std::move(realtime_url)),
      api_url_(std::move(api_url)) {
    // The settings file can hold a name that is no longer offered, or none at all. Either way
    // coral is used, so voice_ starts as a name from the list.
    const std::string saved = settings_.value("voice", "");
    voice_ = known_voice(saved) ? saved : "coral";
    // The controls must exist before the first focus is given, since live_ is set in build().
    build();
    SetSize(FromDIP(wxSize(900, 720)));
    SetMinSize(FromDIP(wxSize(800, 640)));
    Centre();
    shell::give_first_focus(live_);
    tell_settings_notice();
}

QuilmoConversationFrame::~QuilmoConversationFrame() {
    *alive_ = false;
    // The session goes while the frame's members still exist, as its callbacks use them. Left to
    // the members' own destruction, it could outlive some of them.
    session_.reset();
}

void QuilmoConversationFrame::build() {
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    shell::Form form(this, spacing);
    auto* heading = form.heading(APP_TITLE);
    wxFont font = heading->GetFont();
    // Measured from the window's own font, so the heading stays 5 points larger whatever text size
    // the desktop uses.
    font.SetPointSize(GetFont().GetPointSize() + 5);
    heading->SetFont(font.Bold());
    status_ = form.note("Status: Ready.");
    platform::set_accessible_name(status_, "Status");
    const auto buttons =
        form.buttons({{wxID_ANY, "Start &live conversation", "Start live conversation"},
                      {wxID_ANY, "S&top speech", "Stop speech"},
                      {wxID_ANY, "Cop&y transcript", "Copy transcript"},
                      {wxID_ANY, "C&lear", "Clear"},
                      {wxID_ANY, "&Options", "Options"},
                      {wxID_EXIT, "E&xit", "Exit"}},
                     shell::ButtonRow::Wrap);
    // These indexes follow the order of the list above; a button added in the middle shifts the
    // ones after it.
    live_ = buttons[0];
    stop_audio_ = buttons[1];
    copy_ = buttons[2];
    clear_ = buttons[3];
    options_ = buttons[4];
    exit_ = buttons[5];
    transcript_ = form.multiline("Transcript", "", 200, wxTE_READONLY | wxTE_RICH2, 1);
    live_->SetDefault();
    // There is nothing to copy yet. The first answer enables the button, and Clear disables it
    // again.
    copy_->Disable();
    form.help(live_,
              two("This is the Start live conversation button. Press Enter or Space to start live "
                  "conversation. You can also press Alt+L from the main window.",
                  "When live conversation is running, speak naturally. Quilmo Conversation should "
                  "detect when "
                  "you stop speaking and answer by voice. Press Alt+S to interrupt the current "
                  "spoken answer. "
                  "Press Escape to stop the live session and close the app."));
    form.help(
        transcript_,
        two("This is the read-only transcript field. It contains the conversation history for this "
            "session, including questions and answers in order. Use the arrow keys to review the "
            "transcript.",
            "Press Tab or Shift+Tab to leave the transcript. Press Control+Comma to open Options. "
            "Use the Copy transcript button to copy all transcript text to the clipboard."));
    form.help(
        stop_audio_,
        "This is the Stop speech button. Press Enter or Space to interrupt the current spoken "
        "answer so you can speak again.");
    form.help(
        copy_,
        "This is the Copy transcript button. Press Enter or Space to copy the full conversation "
        "transcript to the clipboard.");
    form.help(clear_,
              "This is the Clear button. Press Enter or Space to clear the current conversation "
              "transcript "
              "for this session.");
    form.help(options_,
              "This is the Options button. Press Enter or Space to open Options, where you can "
              "choose and "
              "preview the assistant voice.");
    form.help(exit_, "This is the Exit button. Press Enter or Space to close Quilmo Conversation.");
    form.finish([this] { return get_context_help(); }, conversation_variant().context_help);

    // The character hook sees keys before the focused control does, so the shortcuts also work
    // from inside the transcript field.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { on_key(e); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { on_close_window(e); });
    live_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggle_live_conversation(); });
    stop_audio_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { interrupt_live_response(); });
    copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy_transcript(); });
    clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    options_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_options(); });
    exit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_exit(); });
}

std::string QuilmoConversationFrame::get_context_help() const {
    return two(
        "This is the Quilmo Conversation main window. Press Alt+L to start or stop live "
        "conversation. Press "
        "Control+Comma to open Options.",
        "Use Tab and Shift+Tab to move through the controls. The conversation transcript is in a "
        "read-only "
        "edit field so it can be reviewed with arrow keys.");
}

// Each shortcut asks for its exact modifiers, so Ctrl+Shift+Comma does not open Options. A key
// handled here returns without Skip() and goes no further.
void QuilmoConversationFrame::on_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if (key == WXK_ESCAPE && !ctrl && !alt && !shift) return on_exit();
    if (key == ',' && ctrl && !alt && !shift) return on_options();
    if ((key == 'L' || key == 'l') && alt && !ctrl && !shift) return toggle_live_conversation();
    // The Stop speech label has its mnemonic on T, so Alt+S depends on this line and not on the
    // button.
    if ((key == 'S' || key == 's') && alt && !ctrl && !shift) return interrupt_live_response();
    // Without this, keys that are not shortcuts, such as Tab and the arrows, would never reach the
    // controls.
    event.Skip();
}

// A key once loaded is kept, so later calls do not read the file again. If loading throws,
// api_key_ stays empty and the next attempt reads afresh; callers must be ready for the exception.
std::string QuilmoConversationFrame::ensure_api_key() {
    if (api_key_.empty()) api_key_ = load_api_key(access_ini_);
    return api_key_;
}

void QuilmoConversationFrame::toggle_live_conversation() {
    if (live())
        stop_live_conversation();
    else
        start_live_conversation();
}

void QuilmoConversationFrame::start_live_conversation() {
    try {
        // Comes first because it can throw: with no key, a preview that is playing goes on
        // undisturbed.
        const std::string key = ensure_api_key();
        // Silences a preview before its file is deleted, and before the session can pick it up or
        // talk over it.
        audio_player_.stop();
        cleanup_audio_file();
        // The callbacks hold a weak reference, so they do not keep the token alive themselves.
        // When it has gone they return before touching `this`.
        std::weak_ptr<bool> alive = alive_;
        SessionCallbacks callbacks;
        callbacks.on_status = [this, alive](const std::string& text) {
            if (!alive.lock()) return;
            // The end of an answer Alt+S cancelled: "Start talking" was just said.
            const bool told = status_text() == "Status: Interrupted. Start talking.";
            // `told` has to be read before this line replaces the status. After Alt+S, the first
            // "Live conversation ready" finds the interrupted text and stays silent; the next one
            // finds another status and says "Start talking" again.
            set_status("Status: " + text + ".");
            if (text == "Live conversation ready" && !told) speak("Start talking");
            if (text == "Searching web") speak("Searching web");
        };
        callbacks.on_error = [this, alive](const std::string& text) {
            if (!alive.lock()) return;
            // The session is stopped before the error is shown, and the error's status is written
            // last, so it is what stays on the status line.
            stop_live_conversation();
            report_error(text);
        };
        callbacks.on_user_text = [this, alive](const std::string& text) {
            if (!alive.lock()) return;
            // Held apart from history_ until its answer arrives. A second question before then
            // replaces the first.
            pending_question_ = text;
            update_transcript();
        };
        callbacks.on_assistant_text = [this, alive](const std::string& text) {
            if (!alive.lock()) return;
            // Pairs the answer with the question that is waiting. An answer with none, such as a
            // second one in a row, is filed under "Live question" so that the numbering stays in
            // pairs.
            history_.push_back(
                {pending_question_.empty() ? "Live question" : pending_question_, text});
            // Must be cleared before the transcript is rebuilt, or the question would appear
            // twice: once in its pair and again as the current question.
            pending_question_.clear();
            update_transcript();
            copy_->Enable();
        };
        callbacks.on_stopped = [this, alive] {
            // stop_live_conversation() empties session_ before it stops the session, so a notice
            // that follows the user's own stop ends here and is not spoken twice.
            if (!alive.lock() || !session_) return;
            session_.reset();
            live_->SetLabel("Start &live conversation");
            set_status("Status: Live conversation stopped.");
            speak("Live conversation stopped");  // the service closed it
        };
        auto session = std::make_unique<RealtimeConversationSession>(
            key, voice_, callbacks, scheduler_, realtime_url_, api_url_);
        // Started while still in a local pointer: if start() throws, the session is destroyed on
        // the way out and session_ never holds one that failed to start.
        session->start();
        session_ = std::move(session);
    } catch (const std::exception& error) {
        session_.reset();
        return report_error(error.what());
    }
    live_->SetLabel("Stop &live conversation");
    set_status("Status: Connecting live conversation...");
    speak("Connecting");
    // Focus stays on the button that now stops the conversation, so the same key press ends it
    // again.
    live_->SetFocus();
}

void QuilmoConversationFrame::stop_live_conversation() {
    // Moving the pointer out first leaves session_ empty during stop(). With no session the branch
    // is skipped, but the label, status and focus are still reset.
    if (auto session = std::move(session_)) session->stop();
    live_->SetLabel("Start &live conversation");
    set_status("Status: Live conversation stopped.");
    speak("Live conversation stopped");
    live_->SetFocus();
}

void QuilmoConversationFrame::interrupt_live_response() {
    if (!live()) return;
    // Cancels the answer and not the session, so the user can speak again at once.
    session_->cancel_response();
    // on_status compares the status line with this exact text; a change here must be made there
    // too, or "Start talking" is spoken twice.
    set_status("Status: Interrupted. Start talking.");
    speak("Start talking");
}

void QuilmoConversationFrame::update_transcript() {
    std::vector<std::string> blocks;
    // Rebuilt in full on each change, so the numbers follow the history: after Clear the next pair
    // is Question 1 again.
    for (std::size_t i = 0; i < history_.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        blocks.push_back("Question " + n + ":\n" + history_[i].question + "\n\nAnswer " + n +
                         ":\n" + history_[i].answer);
    }
    // A question still without an answer goes last and has no number, since it gets one only when
    // its pair is filed.
    if (!pending_question_.empty()) blocks.push_back("Current question:\n" + pending_question_);
    transcript_->SetValue(wx(base::join(blocks, "\n\n")));
}

void QuilmoConversationFrame::on_copy_transcript() {
    // Copies what the field shows, so a question still waiting for its answer is included.
    const std::string text = transcript_->GetValue().utf8_string();
    if (text.empty()) return report_error("There is no transcript to copy.");
    if (!shell::set_unicode_clipboard_text(text, conversation_variant().clipboard))
        return report_error("Could not open the clipboard.");
    set_status("Status: Transcript copied to clipboard.");
    speak("Transcript copied");
}

void QuilmoConversationFrame::on_clear() {
    // Clears both the filed pairs and the waiting question; either one left behind would return at
    // the next update. A running session is not stopped, so its next answer starts a new
    // transcript.
    history_.clear();
    pending_question_.clear();
    transcript_->Clear();
    copy_->Disable();
    set_status("Status: Ready.");
    speak("Cleared");
    live_->SetFocus();
}

void QuilmoConversationFrame::on_options() {
    OptionsDialog dialog(this, voice_);
    // Lets report_error place its message over this dialog while it is open. The dialog lives on
    // the stack, so the pointer has to be reset before this function returns.
    options_dialog_ = &dialog;
    const int result = dialog.ShowModal();
    options_dialog_ = nullptr;
    if (result != wxID_OK) return;
    // Still readable here, as ShowModal() only hides the dialog and its controls last until the
    // end of the function.
    voice_ = dialog.chosen_voice();
    // Changes this one entry, so the other settings in the file are written back as they were
    // loaded.
    settings_["voice"] = voice_;
    // The voice is used from the next start either way; "saved" only when it was.
    if (const shell::SaveResult saved = save_json(settings_file_, settings_); !saved)
        return report_error("The voice could not be saved. " + saved.reason());
    set_status("Status: Voice set to " + voice_ + ".");
    speak("Voice saved");
}

void QuilmoConversationFrame::preview_voice(const std::string& voice) {
    std::string key;
    try {
        // Read here, on the window's thread, before the worker starts.
        key = ensure_api_key();
    } catch (const std::exception& error) {
        return report_error(error.what());
    }
    set_status("Status: Previewing " + voice + ".");
    speak("Previewing voice");
    // The worker gets its own copies of key, voice and address, so a later change in the window
    // cannot reach a request already under way.
    preview_task_.start([this, key, voice, api = api_url_](const shell::TaskContext& task) {
        // The sample's file goes with the delivery when that is dropped unplayed.
        struct Sample {
            fs::path path;
            bool played = false;
            ~Sample() {
                std::error_code ec;
                if (!played && !path.empty()) fs::remove(path, ec);
            }
        };
        // Shared between the worker and the posted delivery, so the file lasts until both are done
        // with it. If the request fails, the last reference goes with `played` still false and the
        // file is removed.
        auto sample = std::make_shared<Sample>();
        try {
            sample->path = fs::temp_directory_path() /
                           ("quilmo_voice_preview_" +
                            base::replace_all(base::random_uuid(), "-", "") + ".wav");
            // O_EXCL refuses a name that already exists, and mode 0600 keeps the sample readable
            // by its owner alone. The file is made empty here and filled by speech().
            const int fd =
                ::open(sample->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                // With the path empty, the destructor leaves alone a file that this preview did
                // not create.
                sample->path.clear();
                throw ClientError("The voice preview file could not be created.");
            }
            ::close(fd);
            OpenAIClient(key, api).speech(
                "This is a preview of the selected Quilmo Conversation voice.", voice,
                sample->path);
            task.post([this, sample] {
                // From here the frame owns the file. The flag is set before playing, because
                // otherwise the destructor would delete the file while the player still needs it.
                sample->played = true;
                play_voice_preview(sample->path);
            });
        } catch (const std::exception& error) {
            // The message is copied into the delivery because `error` is gone by the time it runs.
            task.post([this, text = std::string(error.what())] { report_error(text); });
        }
    });
}

// Stops the previous sample before removing its file, so two quick previews leave one file and one
// sound.
void QuilmoConversationFrame::play_voice_preview(const fs::path& path) {
    audio_player_.stop();
    cleanup_audio_file();
    // Recorded before play() is tried, so the cleanup after a failure finds the new file and
    // deletes it.
    current_audio_path_ = path;
    try {
        audio_player_.play(path);
    } catch (const std::exception& error) {
        cleanup_audio_file();
        return report_error(std::string("Could not play the generated voice preview. ") +
                            error.what());
    }
    set_status("Status: Playing voice preview.");
}

// Safe to call with no file, as the start of a conversation does. A failed removal is ignored, and
// the path is forgotten either way so it is not tried again.
void QuilmoConversationFrame::cleanup_audio_file() {
    if (!current_audio_path_) return;
    std::error_code ec;
    fs::remove(*current_audio_path_, ec);
    current_audio_path_.reset();
}

void QuilmoConversationFrame::report_error(const std::string& message) {
    set_status("Status: Error. " + message);
    speak("Error");
    // While Options is open the message belongs to that dialog and not to the window behind it,
    // which the dialog keeps disabled.
    wxWindow* over =
        options_dialog_ ? static_cast<wxWindow*>(options_dialog_) : static_cast<wxWindow*>(this);
    shell::prompts().message(over, shell::MessageKind::Error, message, APP_TITLE, {});
}

void QuilmoConversationFrame::on_close_window(wxCloseEvent& event) {
    // Empties session_ before stopping, so a late notice does not announce an end the user has
    // just asked for by closing.
    if (auto session = std::move(session_)) session->stop();
    audio_player_.stop();
    cleanup_audio_file();
    // Passes the event on to the default handler, which destroys the window; without it the window
    // would stay open.
    event.Skip();
}

}  // namespace quilmo::cloudtools::conversation
