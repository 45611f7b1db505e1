// The editor of one task: it hands back a complete task for the main window to
// store and writes nothing itself but the remembered reminder sound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "diary/clock.h"
#include "diary/records.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::diary {

class DataStore;

/// The existing categories: trimmed, empty ones dropped, each once, in case-folded order.
std::vector<std::string> existing_task_categories(const std::vector<TaskItem>& tasks);

// The control pointers are null until build() sets them in the constructor. The windows belong to
// their wxWidgets parent, which destroys them, so nothing here may delete them.
class TaskDialog : public wxDialog {
  public:
    TaskDialog(wxWindow* parent, const DateFormat& format, DataStore* store, const TaskItem* task,
               const Clock& clock = system_clock());

    // Empty until a save passes its checks, so it is also empty after Cancel. Test it, or the OK
    // return code, before reading the task.
    const std::optional<TaskItem>& result() const { return result_; }
    /// The Save steps; true when the dialog closed with OK.
    bool save();
    std::string where_am_i_text() const;
    std::string help_text() const;

    wxTextCtrl* subject_ctrl = nullptr;
    wxTextCtrl* due_ctrl = nullptr;
    wxChoice* repeat_ctrl = nullptr;
    // The labels are kept as members so that they can be enabled and disabled together with the
    // fields they name.
    wxStaticText* interval_label = nullptr;
    wxSpinCtrl* interval_ctrl = nullptr;
    wxChoice* status_ctrl = nullptr;
    wxComboBox* category_ctrl = nullptr;
    wxChoice* priority_ctrl = nullptr;
    wxSpinCtrl* percent_ctrl = nullptr;
    wxTextCtrl* attachment_ctrl = nullptr;
    wxButton* attachment_browse = nullptr;
    wxCheckBox* reminder_ctrl = nullptr;
    wxStaticText* date_label = nullptr;
    wxTextCtrl* reminder_date_ctrl = nullptr;
    wxStaticText* time_label = nullptr;
    wxTextCtrl* reminder_time_ctrl = nullptr;
    wxStaticText* method_label = nullptr;
    wxChoice* method_ctrl = nullptr;
    wxStaticText* message_label = nullptr;
    wxTextCtrl* message_ctrl = nullptr;
    wxStaticText* sound_label = nullptr;
    wxTextCtrl* sound_ctrl = nullptr;
    wxButton* choose_sound = nullptr;
    wxButton* preview_sound = nullptr;
    wxButton* browse_sound = nullptr;
    wxTextCtrl* notes_ctrl = nullptr;
    wxButton* save_button = nullptr;
    wxButton* cancel_button = nullptr;

  private:
    void build();
    void fill(const TaskItem* task);
    void apply_repeat_rule();
    void apply_reminder_rule();
    void on_key(wxKeyEvent& event);
    void enter_to_save();
    void on_choose_sound();
    void on_browse_sound();
    void on_preview_sound();
    void on_browse_attachment();
    void remember_sound(const std::string& path);

    DateFormat format_;
    // Not owned and may be null; then there are no categories to offer and a chosen sound is not
    // remembered.
    DataStore* store_;
    // The task as it was when the dialog opened; empty means a new task, which gets a new id.
    std::optional<TaskItem> edited_;
    // A reference, not a copy, so the clock must live as long as the dialog.
    const Clock& clock_;
    // Follows the sound chosen last, so it can change while the dialog is open.
    std::string default_sound_;
    std::string default_method_ = "speech";
    std::vector<std::string> categories_;
    std::optional<TaskItem> result_;
};

}  // namespace quilmo::diary
