// The tasks view's two small windows: the new status of a task, and everything
// about a task as read-only text with its attachment to open.
#pragma once

#include <optional>
#include <string>

#include <wx/dialog.h>

#include "diary/clock.h"
#include "diary/records.h"

class wxButton;
class wxChoice;
class wxTextCtrl;

namespace quilmo::diary {

class TaskStatusDialog : public wxDialog {
  public:
    TaskStatusDialog(wxWindow* parent, const TaskItem& task);
    /// The status key chosen (after OK).
    const std::optional<std::string>& result() const { return result_; }
    void confirm();
    std::string where_am_i_text() const;
    wxChoice* status_ctrl = nullptr;
    wxButton* save_button = nullptr;
    wxButton* cancel_button = nullptr;

  private:
    std::optional<std::string> result_;
};

/// The twelve lines of the task details, the status worked out against `today`.
std::string task_details_text(const TaskItem& task, const DateFormat& format,
                              const std::string& time_display, const Date& today);

class TaskDetailsDialog : public wxDialog {
  public:
    TaskDetailsDialog(wxWindow* parent, const TaskItem& task, const DateFormat& format,
                      const std::string& time_display, const Clock& clock = system_clock());
    void open_attachment_now();
    wxTextCtrl* details_ctrl = nullptr;
    wxButton* attachment_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    TaskItem task_;
};

}  // namespace quilmo::diary
