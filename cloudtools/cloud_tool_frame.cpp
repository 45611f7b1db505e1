/*
 * Gives the cloud tools' windows their common behaviour around one request at a time. The derived
 * window builds its controls and fills in the path, Browse and Cancel pointers and the idle-only
 * list; most methods here test those pointers, so they can run before the controls exist. Whether
 * Cancel is enabled is the one sign that a request runs: set_busy_state sets it, and Escape and
 * the spoken reminder both go by it. Changes to the settings object reach the disk only through
 * save_settings.
 */
#include "cloudtools/cloud_tool_frame.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::cloudtools {

CloudToolFrame::CloudToolFrame(const std::string& title, std::filesystem::path settings_file,
                               shell::Speaker& speaker, shell::Scheduler& scheduler)
    : wxFrame(nullptr, wxID_ANY, shell::wx(title)),
      settings_file_(std::move(settings_file)),
      speaker_(speaker),
      scheduler_(scheduler) {
    // The notice is only stored here, as there is no status line yet; tell_settings_notice passes
    // it on later.
    settings_ = load_json(settings_file_, &settings_notice_);
    progress_timer_ = scheduler_.make_timer([this] { on_progress_tick(); });
}

CloudToolFrame::~CloudToolFrame() = default;

std::string CloudToolFrame::status_text() const {
    return status_ ? status_->GetLabel().utf8_string() : "";
}

void CloudToolFrame::set_status(const std::string& message) {
    if (!status_) return;
    status_->SetLabel(shell::wx(message));
    // The new text may need another width or height, so the window is laid out again.
    Layout();
}

void CloudToolFrame::speak(const std::string& message) { speaker_.say(message); }

void CloudToolFrame::on_exit() { Close(); }

CloudToolFrame::OpenedForm CloudToolFrame::open_form(const std::string& heading,
                                                     const std::string& intro, int wrap) {
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    spacing.between = 8;
    spacing.below = 8;
    shell::Form form(this, spacing);
    wxStaticText* title = form.heading(heading);
    wxFont font = title->GetFont();
    font.SetPointSize(GetFont().GetPointSize() + 5);
    title->SetFont(font);
    wxStaticText* note = form.note(intro, wrap);
    return {form, title, note};
}

void CloudToolFrame::add_status_line(shell::Form& form, bool with_gauge) {
    status_ = form.note("Status: Ready.");
    platform::set_accessible_name(status_, "Status");
    if (!with_gauge) return;
    gauge_ = new wxGauge(form.panel(), wxID_ANY, 100);
    form.add(gauge_, "Progress");
}

void CloudToolFrame::set_busy_state(bool busy) {
    // The entries are used without a null check, so the list must hold only controls that exist.
    for (wxWindow* w : idle_only_) w->Enable(!busy);
    if (cancel_) cancel_->Enable(busy);
}

void CloudToolFrame::report_failure(const std::string& message, const std::string& title) {
    // The order matters: the window is idle, with a usable focus and its status line set, before
    // the error box is shown.
    stop_progress_timer();
    set_busy_state(false);
    // The control that had the focus (Cancel) may have just been disabled: without
    // a focus in the window, no key (not even Escape) would reach it.
    if (const wxWindow* focus = wxWindow::FindFocus(); path_ && (!focus || !focus->IsEnabled()))
        path_->SetFocus();
    if (gauge_) gauge_->SetValue(0);
    set_status("Status: Error. " + message);
    speak("Error");
    shell::prompts().message(this, shell::MessageKind::Error, message, title, {});
}

// The object in memory changes as well: after a save the plain member may be gone, so the key has
// to be read through read_service_key.
void CloudToolFrame::save_settings() {
    // The service key is kept protected from the first save on.
    settings_ = with_protected_service_key(std::move(settings_), "assemblyai_api_key");
    (void)save_json(settings_file_, settings_);
}

void CloudToolFrame::on_char_hook(wxKeyEvent& event) {
    // Returning without Skip uses the key up; Escape with a modifier, like the other keys, is
    // passed on to the focused control.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        if (cancel_ && cancel_->IsEnabled())
            on_cancel();
        else
            Close();
        return;
    }
    event.Skip();
}

bool CloudToolFrame::clear_path_on_delete(wxKeyEvent& event, const std::string& status) {
    // An already empty field counts as not handled, so nothing is saved or spoken and the key
    // keeps its normal effect.
    if (event.GetKeyCode() != WXK_DELETE || event.HasAnyModifiers() || !path_ || path_->IsEmpty())
        return false;
    path_->Clear();
    settings_["last_file"] = "";
    save_settings();
    set_status(status);
    speak("File cleared");
    return true;
}

// Call it after the path field and Browse exist, as a missing control is passed over silently. The
// handler holds its own copy of `status` because it outlives this call.
void CloudToolFrame::bind_path_delete(const std::string& status) {
    auto handler = [this, status](wxKeyEvent& event) {
        if (!clear_path_on_delete(event, status)) event.Skip();
    };
    if (path_) path_->Bind(wxEVT_KEY_DOWN, handler);
    if (browse_) browse_->Bind(wxEVT_KEY_DOWN, handler);
}

void CloudToolFrame::start_progress_timer(std::string reminder) {
    reminder_ = std::move(reminder);
    if (progress_timer_)
        progress_timer_->start(std::chrono::seconds(LONG_RUNNING_ANNOUNCE_SECONDS));
}

void CloudToolFrame::stop_progress_timer() {
    if (progress_timer_) progress_timer_->stop();
}

// The timer fires once for each start, so a tick arms the next one: the reminder is heard after
// 30, 60 and 90 seconds. When Cancel is disabled the tick returns without arming, which ends the
// chain even if nobody stopped the timer.
void CloudToolFrame::on_progress_tick() {
    if (!cancel_ || !cancel_->IsEnabled()) return;
    speak(reminder_);
    progress_timer_->start(std::chrono::seconds(LONG_RUNNING_ANNOUNCE_SECONDS));
}

void CloudToolFrame::tell_settings_notice() {
    // The callback takes its own copy of the text, since the member is cleared below before the
    // event loop runs it; clearing makes a second call do nothing.
    if (settings_notice_.empty()) return;
    // Told once the window is up, on the event loop (not the tools' own scheduler).
    CallAfter([this, notice = settings_notice_] {
        set_status("Status: " + notice);
        speak(notice);
    });
    settings_notice_.clear();
}

}  // namespace quilmo::cloudtools
