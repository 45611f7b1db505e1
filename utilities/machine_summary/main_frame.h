// MachineSummary's one window: the output folder with Browse, the status line,
// and Generate Report, which builds the report on a worker, Open Report, Open
// Folder and Close.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <wx/frame.h>

#include "shell/background_task.h"
#include "shell/speaker_host.h"
#include "utilities/machine_summary/report.h"
#include "utilities/machine_summary/settings.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::machine_summary {

class MainFrame : public wxFrame, public shell::SpeakerHost {
  public:
    /// `speaker` may be null; `scheduler` brings the worker's outcome back;
    /// `collectors` are the report's sources (tests put stubs in).
    MainFrame(const std::filesystem::path& data_folder, shell::Speaker* speaker,
              shell::Scheduler& scheduler, Collectors collectors = machine_collectors());
    ~MainFrame() override;

    void on_browse();
    void on_generate();
    void report_finished(const ReportPaths& paths);
    void report_failed(const std::string& message);
    void on_open_report();
    void on_open_folder();
    void update_status(const std::string& message, bool speak);
    std::string get_context_help() const;

    shell::Speaker* host_speaker() override { return speaker_; }
    const Settings& settings() const { return settings_; }

    wxTextCtrl* folder_field = nullptr;
    wxButton* browse_button = nullptr;
    wxStaticText* status_text = nullptr;
    wxButton* generate_button = nullptr;
    wxButton* open_report_button = nullptr;
    wxButton* open_folder_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void build_controls();
    void on_key(wxKeyEvent& event);
    void say(const std::string& message);
    /// The field's trimmed text, or the default folder.
    std::filesystem::path chosen_folder() const;

    std::filesystem::path data_folder_;
    shell::Speaker* speaker_;
    Collectors collectors_;
    Settings settings_;
    std::optional<std::filesystem::path> last_report_;
    std::optional<std::filesystem::path> last_text_report_;
    shell::BackgroundTask worker_;
};

}  // namespace quilmo::machine_summary
