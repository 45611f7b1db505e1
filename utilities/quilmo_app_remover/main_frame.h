// QuilmoAppRemover's one window: a filter, the advanced check box, the installed
// applications with typed-letter search, and Details, Explain, Uninstall (asked
// twice), the desktop's two pages, Refresh and Close.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "shell/background_task.h"
#include "shell/screen_reader_watch.h"
#include "shell/speaker_host.h"
#include "shell/typeahead.h"
#include "utilities/quilmo_app_remover/installed_apps.h"

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::app_remover {

/// The lines Details shows, joined by CR LF.
std::string details_text(const InstalledApp& item);
/// size_kb in megabytes to one decimal, halves to the even digit: "0.2 MB".
std::string size_text(std::int64_t size_kb);

class QuilmoAppRemoverFrame : public wxFrame, public shell::SpeakerHost {
  public:
    using Clock = std::function<double()>;  // monotonic seconds

    /// `speaker` may be null; `scheduler` runs the JAWS watch and the explanation's
    /// hand-back; `clock` times the typed letters.
    QuilmoAppRemoverFrame(shell::Speaker* speaker, shell::Scheduler& scheduler, Clock clock = {});
    ~QuilmoAppRemoverFrame() override;

    void announce_status(const std::string& text);
    std::string context_help_text() const;
    /// Lists the applications on a worker (dpkg may take a while); the rows come
    /// when it ends, announced when asked or when the filter changed meanwhile.
    void refresh_items(bool announce);
    bool loading() const { return loading_; }
    void apply_filter(bool announce);
    void announce_filter_result();
    std::optional<InstalledApp> get_selected_item() const;
    void update_button_state();
    void on_filter_enter();
    void on_show_advanced();
    void on_list_selection();
    /// A typed character's search in the list.
    void move_to_typeahead_match(const std::string& character);
    void on_details();
    bool confirm_uninstall(const InstalledApp& item);
    void on_uninstall();
    void on_open_programs_features();
    void on_open_apps_settings();
    void on_refresh();
    void on_explain();
    void show_explanation(const std::string& name, const std::string& explanation);
    void show_explain_error(const std::string& message);
    void force_to_front();
    void on_jaws_timer();

    const std::vector<InstalledApp>& visible() const { return visible_; }
    std::string status_label_text() const;
    shell::Speaker* host_speaker() override { return speaker_; }

    wxTextCtrl* filter = nullptr;
    wxCheckBox* show_advanced = nullptr;
    wxListBox* list = nullptr;
    wxStaticText* status_label = nullptr;
    wxButton* details_button = nullptr;
    wxButton* explain_button = nullptr;
    wxButton* uninstall_button = nullptr;
    wxButton* programs_button = nullptr;
    wxButton* settings_button = nullptr;
    wxButton* refresh_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void build_controls();
    void on_char_hook(wxKeyEvent& event);
    void on_filter_key_down(wxKeyEvent& event);
    void on_list_key_down(wxKeyEvent& event);
    void on_list_char(wxKeyEvent& event);
    void select_row(int row, bool announce);
    void set_status_label(const std::string& text);

    shell::Speaker* speaker_;
    Clock clock_;
    std::vector<InstalledApp> all_;
    std::vector<InstalledApp> visible_;
    shell::TypeAhead typeahead_;
    double last_letter_ = -1e9;
    std::unique_ptr<shell::ScreenReaderWatch> watch_;
    shell::BackgroundTask explanation_;
    shell::BackgroundTask listing_;
    bool loading_ = false;
    bool announce_when_listed_ = false;
};

}  // namespace quilmo::app_remover
