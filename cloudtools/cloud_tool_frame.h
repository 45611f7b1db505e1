// What the cloud tools' windows share: the settings object and its file, the form's
// opening (heading and introduction), the status line that starts "Status: " and the
// progress gauge, the busy state and the error report, speech through the shell's
// speaker, Escape (cancel a running request, else close), Delete in the path field
// or on Browse, the spoken reminder every 30 seconds while a request runs, and the
// Exit button.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "cloudtools/cloud_settings.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"

class wxButton;
class wxGauge;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cloudtools {

class CloudToolFrame : public wxFrame {
  public:
    CloudToolFrame(const std::string& title, std::filesystem::path settings_file,
                   shell::Speaker& speaker, shell::Scheduler& scheduler);
    ~CloudToolFrame() override;

    const Json& settings() const { return settings_; }
    const std::filesystem::path& settings_file() const { return settings_file_; }
    wxStaticText* status_line() const { return status_; }
    wxTextCtrl* path_field() const { return path_; }
    wxButton* browse_button() const { return browse_; }
    wxButton* cancel_button() const { return cancel_; }
    /// The status line's text.
    std::string status_text() const;

    void set_status(const std::string& message);
    void speak(const std::string& message);
    /// Asks the window to close, as its Exit button does.
    void on_exit();
    virtual void on_cancel() = 0;

  protected:
    /// The window's form opened: the tools' margins, the heading 5 points larger than
    /// the window's font, the introduction wrapped at `wrap` pixels.
    struct OpenedForm {
        shell::Form form;
        wxStaticText* heading;
        wxStaticText* intro;
    };
    OpenedForm open_form(const std::string& heading, const std::string& intro, int wrap);
    /// "Status: Ready." named "Status", and below it the progress gauge when asked.
    void add_status_line(shell::Form& form, bool with_gauge);
    /// While a request runs only Cancel of the busy controls is usable; idle, all
    /// but Cancel.
    virtual void set_busy_state(bool busy);
    /// The error as every tool tells it: the reminder stopped, idle again, the gauge
    /// emptied, "Status: Error. <message>", "Error" heard and the box titled `title`.
    void report_failure(const std::string& message, const std::string& title);
    /// Writes the settings object (a failure is not shown: the work goes on).
    void save_settings();
    /// Escape: the running request's cancel, else closing.
    void on_char_hook(wxKeyEvent& event);
    /// Delete in a non-empty path field (or on Browse): empties it, keeps the empty
    /// `last_file`, shows `status` and says "File cleared". False: not handled.
    bool clear_path_on_delete(wxKeyEvent& event, const std::string& status);
    void bind_path_delete(const std::string& status);
    /// The reminder spoken every 30 s while Cancel is enabled.
    void start_progress_timer(std::string reminder);
    void stop_progress_timer();
    /// Tells the user, once the window is up, of a settings file set aside at start.
    void tell_settings_notice();

    Json settings_;
    std::filesystem::path settings_file_;
    shell::Speaker& speaker_;
    shell::Scheduler& scheduler_;
    wxStaticText* status_ = nullptr;
    wxTextCtrl* path_ = nullptr;
    wxButton* browse_ = nullptr;
    wxButton* cancel_ = nullptr;
    wxGauge* gauge_ = nullptr;
    /// Usable only while no request runs.
    std::vector<wxWindow*> idle_only_;

  private:
    void on_progress_tick();
    std::string settings_notice_;
    std::string reminder_;
    std::unique_ptr<shell::OneShotTimer> progress_timer_;
};

}  // namespace quilmo::cloudtools
