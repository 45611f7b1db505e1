// QuilmoDataManager's one window: the backup location with Browse, the six action
// buttons and Close; hidden, it runs one update check and closes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "shell/background_task.h"
#include "shell/speaker_host.h"
#include "utilities/quilmo_data_manager/suite_data.h"
#include "utilities/quilmo_data_manager/updates.h"

class wxButton;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::datamanager {

inline constexpr const char* USE_LOCATION_LABEL =
    "Use this location for modern Quilmo applications";
inline constexpr const char* BACK_TO_C_LABEL =
    "Restore modern Quilmo applications from this location to the home folder";
inline constexpr const char* BACKUP_LABEL =
    "Make a Backup copy of your Quilmo settings using this location";
inline constexpr const char* RESTORE_LABEL =
    "Restore a copy of your Quilmo settings from this location to the home folder";
inline constexpr const char* JAWS_BACKUP_LABEL =
    "Make a Backup copy of your JAWS settings using this location";
inline constexpr const char* JAWS_RESTORE_LABEL =
    "Restore a copy of your JAWS settings from this location to this computer";

struct FrameOptions {
    bool check_updates_on_start = false;
    bool beta_updates = false;
    Clock clock = system_clock();
};

class MainFrame : public wxFrame, public ActionHost, public shell::SpeakerHost {
  public:
    /// `speaker` may be null (no speech output); `scheduler` takes the download's
    /// result back to the UI thread.
    MainFrame(shell::Speaker* speaker, shell::Scheduler& scheduler, FrameOptions options = {});
    ~MainFrame() override;

    // What the actions ask of the window.
    std::filesystem::path selected_quilmo_data_root() override;
    void information(const std::string& text) override;
    void error(const std::string& text) override;
    bool ask(const std::string& text, bool yes_is_default, bool warning) override;
    void say(const std::string& text) override { speak_and_log(text); }

    void speak_and_log(const std::string& message);
    /// The help for the focused control (null: none), without the closing line.
    std::string context_help_text(wxWindow* focus) const;

    void on_browse();
    void on_use_location_for_modern_apps();
    void on_restore_modern_apps();
    void on_backup_quilmo_settings();
    void on_restore_quilmo_settings();
    void on_backup_jaws_settings();
    void on_restore_jaws_settings();

    /// The hidden start's one pass; every outcome closes the window.
    void check_for_updates();

    shell::Speaker* host_speaker() override { return speaker_; }
    wxTextCtrl* path_ctrl = nullptr;

  private:
    void build_controls();
    void fail_update(const std::string& spoken, const std::string& text);
    void on_update_download_complete(const std::filesystem::path& downloaded,
                                     const UpdatePackage& package);
    void on_update_download_failed(const std::string& error);
    void end_update_pass();

    shell::Speaker* speaker_;
    FrameOptions options_;
    shell::BackgroundTask download_;
    std::string settings_notice_;
};

}  // namespace quilmo::datamanager
