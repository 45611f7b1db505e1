// What the cloud tools' windows share: the settings object and its file, the status
// line that starts "Status: ", speech through the shell's speaker, Escape (cancel a
// running request, else close), Delete in the path field or on Browse, the spoken
// reminder every 30 seconds while a request runs, and the Exit button.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "cloudtools/cloud_settings.h"
#include "shell/scheduler.h"

class wxButton;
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

  private:
    void on_progress_tick();
    std::string settings_notice_;
    std::string reminder_;
    std::unique_ptr<shell::OneShotTimer> progress_timer_;
};

}  // namespace quilmo::cloudtools
