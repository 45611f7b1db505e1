// The Outbox manager, which lists the queued posts and refreshes them every
// second from the main window, and the editor of one queued post. Neither
// writes the outbox: the caller acts on their results.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/repeated_dialog.h"
#include "shell/scheduler.h"
#include "social/core/clock.h"
#include "social/core/constants.h"
#include "social/core/outbox_rules.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxTextCtrl;

namespace quilmo::social {

class PostCommandServices;

class OutboxManagerDialog : public shell::RepeatedDialog {
  public:
    /// `parent` (or a window above it) offers outbox_jobs; the timer and the
    /// retry times run on `scheduler` and `clock`.
    OutboxManagerDialog(wxWindow* parent, const CommandIdentifiers& ids,
                        const std::vector<OutboxJob>& jobs, shell::Scheduler& scheduler,
                        std::shared_ptr<Clock> clock = system_clock_source());
    ~OutboxManagerDialog() override;

    void refresh_jobs(const std::vector<OutboxJob>& jobs);
    /// The chosen job's id; empty when none is chosen.
    std::string selected_job_id() const;
    std::string context_help_text() const;
    /// The result of Retry Now.
    int retry_now_id() const { return retry_now_id_; }
    /// Marked by the window's close request; the timer no longer runs.
    bool closed() const { return closed_; }
    /// Whether the refresh timer is running.
    bool refreshing() const;

    wxListBox* jobs_list() const { return list_; }
    wxButton* edit_button() const { return edit_; }
    wxButton* delete_button() const { return delete_; }
    wxButton* retry_button() const { return retry_; }

  private:
    void on_tick();
    void end_with(int result);

    PostCommandServices* services_ = nullptr;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<shell::OneShotTimer> timer_;
    std::vector<OutboxJob> jobs_;
    int retry_now_id_;
    bool closed_ = false;
    wxListBox* list_ = nullptr;
    wxButton* edit_ = nullptr;
    wxButton* delete_ = nullptr;
    wxButton* retry_ = nullptr;
};

class OutboxEditDialog : public wxDialog {
  public:
    OutboxEditDialog(wxWindow* parent, const OutboxJob& job,
                     std::shared_ptr<Clock> clock = system_clock_source());

    /// A copy of the job with the edited post, queued afresh and stamped now.
    OutboxJob updated_job() const;
    std::string context_help_text() const;

    wxTextCtrl* text_field() const { return text_; }
    wxChoice* visibility_choice() const { return visibility_; }
    wxCheckBox* warning_box() const { return warning_; }
    wxTextCtrl* warning_field() const { return warning_text_; }
    /// Nothing when the job has no media.
    wxTextCtrl* media_field() const { return media_; }
    wxTextCtrl* alt_text_field() const { return alt_text_; }

  private:
    OutboxJob job_;
    std::shared_ptr<Clock> clock_;
    wxTextCtrl* text_ = nullptr;
    wxChoice* visibility_ = nullptr;
    wxCheckBox* warning_ = nullptr;
    wxTextCtrl* warning_text_ = nullptr;
    wxTextCtrl* media_ = nullptr;
    wxTextCtrl* alt_text_ = nullptr;
};

}  // namespace quilmo::social
