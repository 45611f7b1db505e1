// What every QuilmoConnect window shares: the notifier found through the parents,
// the names spoken for controls, the custom-field keys (Ctrl+Shift+A and M), the
// dialogs' where-am-I and help keys, the prompt for a new custom field's name and
// the chooser of one of several values (both through the shell's prompts).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxDialog;
class wxWindow;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::connect {

/// The main window's commands that dialogs without their own reach.
class CustomFieldCommands {
  public:
    virtual ~CustomFieldCommands() = default;
    virtual void on_add_custom_field() = 0;
    virtual void on_manage_custom_fields() = 0;
};

/// The first notifier on the window or its parents, outward; null when none.
shell::Speaker* get_window_notifier(wxWindow* window);
/// The first top-level frame among the window and its parents.
wxWindow* get_main_frame(wxWindow* window);

/// Ampersands and "..." removed, trimmed, white space runs made one space.
std::string label_text_to_name(const std::string& label);

/// The control's accessible name, else its label as label_text_to_name gives it.
std::string button_name(wxWindow* control);

/// Ctrl+Shift+A and Ctrl+Shift+M (Alt not looked at) on the window and all in it.
void bind_custom_field_shortcuts(wxWindow* window, std::function<void()> add_handler,
                                 std::function<void()> manage_handler);

/// The main window's add and manage commands, found as the first frame among the
/// window's parents.
void bind_main_window_custom_field_shortcuts(wxWindow* window);

/// A dialog's keys, in this order: Ctrl+Shift+I speaks `where_am_i` through the
/// notifier, Ctrl+Alt+Z shows `help` (finished with the help window's closing line).
void install_dialog_support(wxDialog* dialog, std::function<std::string()> where_am_i,
                            std::function<std::string()> help);

/// The new field's name, or empty: Cancel, a blank name or one that exists
/// (case-folded) gives nothing, the last two after their error box.
std::string prompt_for_custom_field_name(wxWindow* parent,
                                         const std::vector<std::string>& existing_names);

/// One of several (label, value) pairs; nothing on Cancel.
std::optional<std::string> choose_value(
    wxWindow* parent, const std::string& title, const std::string& prompt,
    const std::vector<std::pair<std::string, std::string>>& pairs);

/// An error box titled QuilmoConnect.
void show_connect_error(wxWindow* parent, const std::string& message);

}  // namespace quilmo::connect
