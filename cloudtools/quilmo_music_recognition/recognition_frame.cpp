/*
 * Runs the main window and the settings dialog, and carries a recognition from the button press to
 * the opened page. on_recognize checks the chosen device and the settings, marks the frame busy
 * and gives the slow work to worker_, which records, uploads, polls and writes the page, then
 * reports through posted callbacks that end in finish_success or finish_error. While busy_ is set,
 * a second recognition, a refresh, the settings and an ordinary close are refused. set_status puts
 * a message in the window and, unless told otherwise, speaks it.
 */
#include "cloudtools/quilmo_music_recognition/recognition_frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/http.h"
#include "base/text.h"
#include "base/uuid.h"
#include "cloudtools/cloud_settings.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::cloudtools::music {

namespace fs = std::filesystem;
using shell::wx;

// Built on the first call and then shared, so the program start, the frame and the dialog all work
// from the same settings, and references to it stay valid until the program ends.
const shell::ShellVariant& music_recognition_variant() {
    static const shell::ShellVariant v = [] {
        shell::ShellVariant r;
        r.title = TITLE;
        r.guard.required_processes = {"jfw.exe"};
        r.foreground.activation_delays_ms = {};
        r.screen_reader_watch.interval_ms = 30000;
        r.screen_reader_watch.missed_checks = 2;
        r.speech.braille = false;
        r.speech.allow_interrupt = false;
        r.speech.status_bar_fallback = false;
        auto& h = r.context_help;
        h.title = "Quilmo Help";
        h.width = 560;
        h.height = 380;
        h.text_name = "Quilmo help text";
        h.close_label = "Close";
        h.close_name = "Close";
        h.keep_existing_footer = true;
        h.self_help =
            "This is the Quilmo Help window. The help text is in a read-only field, so you can "
            "review it with the "
            "arrow keys. Press Tab to move to the Close button, or Escape to close this window.";
        return r;
    }();
    return v;
}

namespace {

// Makes a file address from a path, byte by byte: letters, digits and a few marks stay, everything
// else becomes % and two hex digits. A space (0x20) turns into %20, and an é in UTF-8 into %C3%A9.
std::string file_uri(const fs::path& path) {
    std::string uri = "file://";
    // The bytes must be unsigned: a negative char would be undefined for std::isalnum and would
    // give a negative index into the hex digits.
    for (unsigned char c : fs::absolute(path).string()) {
        if (std::isalnum(c) ||
            std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            // The upper four bits first, then the lower four: 0xC3 gives C (12) and 3.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string paragraphs(std::initializer_list<const char*> parts) {
    std::vector<std::string> p(parts.begin(), parts.end());
    return base::join(p, "\n\n");
}

}  // namespace

// Of the present token the dialog keeps only whether there is one. That decides the extra sentence
// in the note and whether confirm accepts an empty field.
ServiceSettingsDialog::ServiceSettingsDialog(wxWindow* parent, const ServiceSettings& current)
    : wxDialog(parent, wxID_ANY, "Recognition service"), has_token_(!current.token.empty()) {
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    shell::Form form(this, spacing);
    form.note(
        "Type the web address of the music recognition service and your token for it. The "
        "token is kept protected for your user and is never shown." +
            std::string(has_token_ ? " Leave the token empty to keep the one you gave before."
                                   : ""),
        460);
    address_field_ = form.text("Service &address", current.base_url);
    // Starts empty even when a token is stored, so the old one cannot be read out of the field.
    token_field_ = form.text("Service &token", "", wxTE_PASSWORD);
    const auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    ok_ = buttons[0];
    form.help(address_field_,
              "Service address. Type the web address of the recognition service, starting with "
              "https://.");
    form.help(token_field_,
              "Service token. Type your token for the recognition service. It is not shown.");
    form.finish(
        [] {
            return std::string(
                "Recognition service. Type the service address and your token, then press "
                "Enter.");
        },
        music_recognition_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    // The handler does not call Skip, so the button's usual closing does not happen by itself and
    // confirm decides whether the dialog ends.
    ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    Fit();
    CentreOnParent();
    // Goes to what is most likely still to be typed: the address if there is none yet, otherwise
    // the token.
    shell::give_first_focus(address_field_->IsEmpty() ? address_field_ : token_field_);
}

// Checks both fields and closes the dialog only when they pass; a failed check shows a message,
// puts the focus in the field concerned and leaves the dialog open.
void ServiceSettingsDialog::confirm() {
    std::string address = base::trim(address_field_->GetValue().utf8_string());
    while (!address.empty() && address.back() == '/') address.pop_back();
    const std::string token = base::trim(token_field_->GetValue().utf8_string());
    // The token goes only over a secure connection.
    if (!base::is_web_address(address) || address.rfind("https://", 0) != 0) {
        shell::prompts().message(this, shell::MessageKind::Error,
                                 "Please enter the service address, starting with https://.",
                                 "Recognition service", {});
        address_field_->SetFocus();
        return;
    }
    // Empty is accepted when a token is already stored; it reaches save_service_settings as empty
    // text, which leaves the stored one alone.
    if (token.empty() && !has_token_) {
        shell::prompts().message(this, shell::MessageKind::Error, "Please enter the service token.",
                                 "Recognition service", {});
        token_field_->SetFocus();
        return;
    }
    // Set only after both checks, so the values the frame reads after OK have passed them.
    address_ = address;
    token_ = token;
    shell::end_dialog(this, wxID_OK);
}

// The speaker and the scheduler are kept by reference and must outlive the frame. The controls are
// built before the sources are loaded, because loading fills the list and sets the status.
RecognitionFrame::RecognitionFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                                   fs::path curl, shell::ScreenReaderWatch::Check jaws_check)
    : wxFrame(nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(640, 440)),
      speaker_(speaker),
      scheduler_(scheduler),
      curl_(std::move(curl)),
      watch_(
          music_recognition_variant().screen_reader_watch, scheduler, [this] { on_jaws_gone(); },
          std::move(jaws_check)),
      worker_(scheduler, shell::BackgroundTask::OnCancel::Abandon) {
    build();
    load_sources();
    // A damaged settings file is set aside now and the user told, once the window is up.
    std::string notice;
    (void)load_json(platform::map_windows_path(SETTINGS_FILE), &notice);
    // Runs once the event loop is going, after the constructor's own messages, so the count of
    // devices does not replace the notice. The text is copied because the local variable is gone
    // by then.
    if (!notice.empty()) CallAfter([this, notice] { set_status(notice); });
    Centre();
    // Last, because its callback shows a box over this window and closes it.
    watch_.start();
}

// Both can call back into the frame, so they are stopped before its members are destroyed.
RecognitionFrame::~RecognitionFrame() {
    watch_.stop();
    worker_.cancel();
}

// Creates the controls, then the keys and handlers. The list starts empty; load_sources fills it.
void RecognitionFrame::build() {
    CreateStatusBar();
    SetStatusText("Ready.");
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    shell::Form form(this, spacing);
    auto* heading = form.heading(TITLE);
    wxFont font = heading->GetFont();
    font.SetPointSize(GetFont().GetPointSize() + 2);
    heading->SetFont(font.Bold());
    choice_ = form.choice("Audio source", {}, wxNOT_FOUND, "Audio source");
    // on_recognize and on_refresh move the focus to the list even when it holds no devices, so it
    // must be able to take it then.
    platform::keep_focusable_when_empty(choice_);
    const auto buttons = form.buttons({{wxID_ANY, "&Recognize", "Recognize"},
                                       {wxID_ANY, "Re&fresh sources", "Refresh sources"},
                                       {wxID_ANY, "&Open last results", "Open last results"},
                                       {wxID_ANY, "Service se&ttings...", "Service settings"},
                                       {wxID_CLOSE, "&Close", "Close"}},
                                      shell::ButtonRow::Left);
    // The indexes follow the order of the list above; a button added or moved there has to be
    // matched here.
    recognize_ = buttons[0];
    refresh_ = buttons[1];
    open_ = buttons[2];
    settings_ = buttons[3];
    close_ = buttons[4];
    status_ = form.note("Ready.");
    platform::set_accessible_name(status_, "Status");
    // There is no result yet; set_busy and finish_success enable it once last_results_path_ is
    // set.
    open_->Disable();
    recognize_->SetDefault();
    form.finish([this] { return get_context_help_text(); },
                music_recognition_variant().context_help);

    // Enter recognises from whichever control has the focus, Escape closes.
    const int enter_id = wxWindow::NewControlId(), escape_id = wxWindow::NewControlId();
    // A window has one accelerator table and setting it replaces the former, so the help key must
    // be listed here too. Both Enter keys share one id and so one handler.
    std::vector<wxAcceleratorEntry> entries = {{wxACCEL_NORMAL, WXK_RETURN, enter_id},
                                               {wxACCEL_NORMAL, WXK_NUMPAD_ENTER, enter_id},
                                               {wxACCEL_NORMAL, WXK_ESCAPE, escape_id},
                                               shell::context_help_accelerator_entry()};
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Enter on Service settings opens them; everywhere else it recognises.
            if (wxWindow::FindFocus() == settings_) return on_service_settings();
            on_recognize();
        },
        enter_id);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, escape_id);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { on_close_window(e); });
    recognize_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_recognize(); });
    refresh_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_refresh(); });
    open_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_results(); });
    settings_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_service_settings(); });
    // The button and Escape both go through Close and so through on_close_window, where a running
    // recognition can refuse.
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
}

std::string RecognitionFrame::status_text() const { return status_->GetLabel().utf8_string(); }

// The same text goes into the label, which can be read at leisure, and into the status bar. The
// layout is redone because the label's size changes with its text. With speak false nothing is
// said, for messages that a box already tells.
void RecognitionFrame::set_status(const std::string& text, bool speak) {
    status_->SetLabel(wx(text));
    SetStatusText(wx(text));
    Layout();
    if (speak) speaker_.say(text);
}

// Chooses the text by the control that has the focus at the moment of the call; when none of those
// below has it, the text about the whole window is given.
std::string RecognitionFrame::get_context_help_text() const {
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus == choice_)
        return paragraphs(
            {"This is the Audio source list.",
             "It contains this computer's playback devices. The default playback device is "
             "listed first when the sound system names one.",
             "Use Up Arrow and Down Arrow to choose the playback device carrying the music. Press "
             "Alt+Down Arrow to open the list if needed.",
             "After choosing a source, press Tab to move to the Recognize button."});
    if (focus == recognize_)
        return paragraphs({"This is the Recognize button.",
                           "Press Enter or Space to record a 30 second sample from the selected "
                           "playback device and "
                           "send it for music recognition.",
                           "During recording, the app speaks only when recording starts and stops "
                           "so the screen reader's speech is "
                           "less likely to be captured in the sample.",
                           "When recognition finishes, the result opens in a browser page with "
                           "headings and links."});
    if (focus == refresh_)
        return paragraphs(
            {"This is the Refresh sources button.",
             "Press Enter or Space to rebuild the playback device list. Use this if "
             "you changed the "
             "default playback device in the desktop's sound settings or connected new audio "
             "hardware.",
             "After refresh, focus returns to the Audio source list."});
    if (focus == open_)
        return paragraphs(
            {"This is the Open last results button.",
             "Press Enter or Space to reopen the most recent recognition result page.",
             "This button is unavailable until a recognition result has been created. The result "
             "page "
             "opens in your browser so links can be reviewed and opened normally."});
    if (focus == settings_)
        return paragraphs(
            {"This is the Service settings button.",
             "Press Enter or Space to give the web address of the music recognition service and "
             "your token for it.",
             "The token is kept protected for your user and is never shown again."});
    if (focus == close_)
        return paragraphs(
            {"This is the Close button.", "Press Enter or Space to close Quilmo Music Recognition.",
             "You can also press Escape from the main window when recognition is not running."});
    if (focus == status_)
        return paragraphs(
            {"This is the status area.",
             "It gives short messages such as ready, recording started, recording stopped, errors, "
             "and "
             "recognition finished.",
             "Status messages may also be spoken briefly through your screen reader's speech. Full "
             "recognition results open in a browser page."});
    return paragraphs({"This is the Quilmo Music Recognition window.",
                       "Choose a playback device in the Audio source list, then press the "
                       "Recognize button to record a "
                       "30 second sample and identify the music.",
                       "Use Tab and Shift+Tab to move between controls. Press Enter on the "
                       "Recognize button to start. "
                       "Press Escape to close the app when recognition is not running.",
                       "Recognition results open in a browser page with headings and links. Use "
                       "the Open last results "
                       "button to reopen the most recent result."});
}

// Fills the list and sources_ together. Row n of the list is sources_[n], and on_recognize relies
// on that.
void RecognitionFrame::load_sources() {
    std::vector<AudioSource> found;
    try {
        found = list_sources();
    } catch (const std::exception& error) {
        // With sources_ empty on_recognize stops at its first check, so a row from an earlier
        // listing cannot start a recording.
        sources_.clear();
        set_status(std::string("Error: ") + error.what());
        return;
    }
    sources_ = found;
    choice_->Clear();
    if (sources_.empty()) return set_status("No active playback devices found.");
    for (const auto& s : sources_) choice_->Append(wx(s.display_name()));
    // list_sources puts the default device first, so the first row is the best guess.
    choice_->SetSelection(0);
    set_status(std::to_string(sources_.size()) + " playback devices found.");
}

void RecognitionFrame::on_refresh() {
    // The button is disabled while busy; the test also covers a call that comes some other way.
    if (busy_) return set_status("Recognition is already running.");
    load_sources();
    choice_->SetFocus();
}

// The settings and close buttons stay enabled and check busy_ in their handlers, where they can
// tell the user why nothing happens. The results button also needs a page, so last_results_path_
// must be up to date before this is called.
void RecognitionFrame::set_busy(bool busy) {
    busy_ = busy;
    recognize_->Enable(!busy);
    refresh_->Enable(!busy);
    choice_->Enable(!busy);
    open_->Enable(!busy && last_results_path_.has_value());
}

void RecognitionFrame::on_recognize() {
    if (busy_) return set_status("Recognition is already running.");
    const int selected = choice_->GetSelection();
    // The last test guards the index below should the list ever hold more rows than sources_.
    if (selected == wxNOT_FOUND || sources_.empty() ||
        selected >= static_cast<int>(sources_.size())) {
        set_status("Select an audio source first.");
        choice_->SetFocus();
        return;
    }
    const ServiceSettings service = load_service_settings();
    // Opens the settings at once but does not go on by itself afterwards; the user starts the
    // recognition again.
    if (!service.ready()) {
        set_status("Error: The recognition service is not set up.");
        return on_service_settings();
    }
    const AudioSource source = sources_[static_cast<std::size_t>(selected)];
    // The former result is given up at the start, so after a failure there is no older page to be
    // mistaken for the new one.
    last_results_path_.reset();
    open_->Disable();
    set_busy(true);
    set_status("Recording started.");
    // Everything the work needs is copied into the task, so it does not read the frame's members
    // from another thread. The frame pointer is used only inside the posted callbacks.
    worker_.start([this, source, service, curl = curl_, duration = record_duration_,
                   sleep = poll_sleep_](const shell::TaskContext& task) {
        // Declared outside the try so that the removal at the end sees the name whichever way the
        // work went.
        fs::path sample;
        try {
            const fs::path dir = platform::map_windows_path(APP_TEMP_DIR);
            fs::create_directories(dir);
            sample =
                dir / ("quilmo_music_" + base::replace_all(base::random_uuid(), "-", "") + ".wav");
            // Made here, for this recognition alone and for its owner alone.
            const int fd = ::open(sample.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw RecognitionError("The sample file could not be created.");
            ::close(fd);
            record_to_wav(source, duration, sample);
            task.post([this] { set_status("Recording stopped. Sending sample."); });
            RecognitionClient client(service, curl);
            // Unset in ordinary use, which leaves the client's own waiting in place.
            if (sleep) client.set_sleep(sleep);
            const Json upload = client.multipart_upload(sample);
            const Json answer = client.poll_results(extract_uuid(upload));
            const fs::path page = write_results_html(answer);
            task.post([this, answer, page] { finish_success(answer, page); });
        } catch (const std::exception& error) {
            // The text is copied, since the exception is gone by the time the callback runs.
            task.post([this, text = std::string(error.what())] { finish_error(text); });
        }
        // Runs after success and failure alike, so recordings do not pile up; the page is kept for
        // reopening. It stands outside the try, so the form that does not throw is used.
        std::error_code ec;
        if (!sample.empty()) fs::remove(sample, ec);
    });
}

void RecognitionFrame::finish_success(const Json& answer, const fs::path& page) {
    // Set before set_busy(false), which enables the results button only when a path is there.
    last_results_path_ = page;
    open_->Enable();
    platform::open_with_shell(file_uri(page));
    set_status(result_summary(answer) + " Results opened.");
    set_busy(false);
    // The button was disabled during the work and could not hold the focus; it goes back now that
    // set_busy has enabled it.
    recognize_->SetFocus();
}

void RecognitionFrame::finish_error(const std::string& message) {
    // Cleared before set_busy(false), which would otherwise enable the results button.
    last_results_path_.reset();
    open_->Disable();
    set_status("Error: " + message);
    set_busy(false);
    recognize_->SetFocus();
}

void RecognitionFrame::on_open_results() {
    std::error_code ec;
    // The page lies in a temporary directory and may have been deleted since. With the error_code
    // a failed check counts as missing.
    if (last_results_path_ && fs::exists(*last_results_path_, ec)) {
        platform::open_with_shell(file_uri(*last_results_path_));
        return set_status("Results opened.");
    }
    set_status("No results are available yet.");
}

void RecognitionFrame::on_service_settings() {
    if (busy_) return set_status("Recognition is already running.");
    ServiceSettingsDialog dialog(this, load_service_settings());
    // Cancel and Escape leave the file and the status as they were.
    if (dialog.ShowModal() != wxID_OK) return;
    const shell::SaveResult saved = save_service_settings(dialog.address(), dialog.token());
    if (!saved) {
        // Told once, by the box; the status line keeps it in view.
        const std::string text = "The service settings could not be saved. " + saved.reason();
        set_status("Error: " + text, false);
        shell::prompts().message(this, shell::MessageKind::Error, text, TITLE, {});
    } else {
        set_status("Service settings saved.");
    }
    recognize_->SetFocus();
}

void RecognitionFrame::on_jaws_gone() {
    // Set before the box, so that no close from here on is held up by a running recognition.
    force_exit_ = true;
    shell::prompts().message(
        this, shell::MessageKind::Error,
        "The screen reader is no longer running. Quilmo Music Recognition will close.", TITLE, {});
    Close();
}

void RecognitionFrame::on_close_window(wxCloseEvent& event) {
    // Stopped first, so the watch cannot report a lost screen reader in the middle of closing.
    watch_.stop();
    // A close is refused only when all three hold: work is running, the screen reader is still
    // there, and the system allows a refusal, which it may not at the end of a session.
    if (busy_ && !force_exit_ && event.CanVeto()) {
        event.Veto();
        set_status("Please wait for recognition to finish.");
        // The watch goes on while the window stays.
        watch_.start();
        return;
    }
    // Lets wxWidgets' own handler destroy the frame; the destructor then cancels the worker.
    event.Skip();
}

}  // namespace quilmo::cloudtools::music
