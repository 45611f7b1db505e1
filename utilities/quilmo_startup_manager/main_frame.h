// QuilmoStartupManager's one window: the list of start-up entries with Details,
// Explain, Disable or Enable, Refresh and Close, each change asked first; a change
// refused for want of rights offers the restart as an administrator.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "shell/background_task.h"
#include "shell/screen_reader_watch.h"
#include "shell/speaker_host.h"
#include "utilities/quilmo_startup_manager/explanation/read_only_text_dialog.h"
#include "utilities/quilmo_startup_manager/startup_entries.h"

class wxButton;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::startup_manager {

/// The read-only text window at this program's size.
class StartupItemDialog : public ReadOnlyTextDialog {
  public:
    StartupItemDialog(wxWindow* parent, const std::string& title, const std::string& text);
};

/// The seven lines Details shows, joined by CR LF.
std::string item_details_text(const StartupItem& item);
/// The stable key: name, source, kind, command and the original (or current) path.
std::string item_stable_key(const StartupItem& item);

class QuilmoStartupManagerFrame : public wxFrame, public shell::SpeakerHost {
  public:
    /// `speaker` may be null; `scheduler` runs the JAWS watch and the explanation's
    /// hand-back.
    QuilmoStartupManagerFrame(shell::Speaker* speaker, shell::Scheduler& scheduler);
    ~QuilmoStartupManagerFrame() override;

    void announce_status(const std::string& message);
    std::string context_help_text() const;
    std::optional<StartupItem> selected_item() const;
    /// Lists the entries on a worker (dpkg names their publishers, which may take a
    /// while), then fills the list and runs `then`.
    void refresh_items(std::optional<std::string> keep_key = {},
                       std::optional<std::string> keep_stable_key = {},
                       std::optional<int> fallback_index = {}, std::function<void()> then = {});
    bool loading() const { return loading_; }
    void on_selection_changed();
    void on_details();
    void on_disable_enable();
    bool offer_admin_restart(const StartupItem& item);
    void on_refresh();
    void on_explain();
    void show_explanation(const std::string& name, const std::string& explanation);
    void show_explain_error(const std::string& message);
    /// One tick of the JAWS watch.
    void on_jaws_timer();

    const std::vector<StartupItem>& items() const { return items_; }
    shell::Speaker* host_speaker() override { return speaker_; }

    wxListBox* list = nullptr;
    wxButton* details_button = nullptr;
    wxButton* explain_button = nullptr;
    wxButton* toggle_button = nullptr;
    wxButton* refresh_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void build_controls();
    void on_char_hook(wxKeyEvent& event);
    void set_status(const std::string& text);
    void show_items(std::vector<StartupItem> items, std::optional<std::string> keep_key,
                    std::optional<std::string> keep_stable_key, std::optional<int> fallback_index,
                    wxWindow* focus_before);

    shell::Speaker* speaker_;
    std::vector<StartupItem> items_;
    std::unique_ptr<shell::ScreenReaderWatch> watch_;
    shell::BackgroundTask explanation_;
    shell::BackgroundTask listing_;
    bool loading_ = false;
    std::string last_notice_;
};

}  // namespace quilmo::startup_manager
