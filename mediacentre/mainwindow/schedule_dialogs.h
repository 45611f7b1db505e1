// The recording schedule dialogs: the list of schedules (add, edit, suspend or
// resume, delete) and the editor of one schedule, whose date and time lists
// answer typed digits. Both work on copies; the main window stores the result.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/schedule_rules.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class OneShotTimer;
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::media {

inline constexpr int SCHEDULE_DIGIT_BUFFER_MS = 900;

class RecordingScheduleEditDialog : public wxDialog {
  public:
    /// `schedule` null for a new one; `now` gives the start of a new schedule.
    RecordingScheduleEditDialog(wxWindow* parent, const std::vector<Station>& stations,
                                const std::string& default_folder, const UserData* schedule,
                                shell::Scheduler& scheduler, const LocalClock& now = local_now);
    ~RecordingScheduleEditDialog() override;

    /// Checks and builds the record; true when the dialog may close with OK.
    bool accept();
    /// A key of one of the six lists; true when it was acted on.
    bool on_list_key(wxListBox* list, int key_code);

    /// The accepted record.
    std::optional<UserData> schedule;

    wxChoice* station_choice = nullptr;
    wxListBox *year_list = nullptr, *month_list = nullptr, *day_list = nullptr;
    wxListBox *hour_list = nullptr, *minute_list = nullptr, *ampm_list = nullptr;
    wxTextCtrl* duration_text = nullptr;
    wxChoice* repeat_choice = nullptr;
    wxTextCtrl* folder_text = nullptr;
    wxButton* browse_button = nullptr;

  private:
    void on_browse();
    struct DigitBuffer {
        std::string text;
        std::unique_ptr<shell::OneShotTimer> clear;
    };
    std::vector<Station> stations_;
    std::string default_folder_;
    std::optional<UserData> original_;
    LocalClock now_;
    shell::Scheduler& scheduler_;
    std::map<wxListBox*, DigitBuffer> buffers_;
};

class RecordingSchedulesDialog : public wxDialog {
  public:
    RecordingSchedulesDialog(wxWindow* parent, const std::vector<Station>& stations,
                             UserData schedules, const std::string& default_folder,
                             std::set<std::string> running_ids, shell::Speaker* speaker,
                             shell::Scheduler& scheduler);

    /// The edited list, read after the modal loop.
    UserData schedules;

    void refresh();
    void on_add();
    void on_edit();
    void on_toggle_suspend();
    void on_delete();
    void on_selected();
    /// A key pressed anywhere in the dialog; true when it was acted on.
    bool on_dialog_key(int key_code);
    /// Opens the editor on a record (null: a new one); the test replaces it.
    std::function<std::optional<UserData>(const UserData*)> run_editor;

    wxListBox* schedule_list = nullptr;
    wxButton *add_button = nullptr, *edit_button = nullptr, *delete_button = nullptr;
    wxButton *suspend_button = nullptr, *close_button = nullptr;

  private:
    bool running(const UserData& schedule) const;
    void say(const std::string& text);
    void sort_schedules();
    std::vector<Station> stations_;
    std::string default_folder_;
    std::set<std::string> running_ids_;
    shell::Speaker* speaker_;
};

}  // namespace quilmo::media
