// The Shortcut keys page of a program's options dialog: its actions with their
// keys in a list, the selected one's description, key field and global box, and
// Assign, Clear, Reset and Restore Defaults over a working copy the program owns.
// What differs between programs (its table, its rules for a typed key, its
// labels and messages) comes in through the model and the texts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/panel.h>

#include "shell/prompts.h"

class wxListBox;
class wxTextCtrl;
class wxCheckBox;
class wxButton;
class wxCommandEvent;

namespace quilmo::shell {

/// One action as the page lists it.
struct ShortcutPageAction {
    std::string key;
    std::string name;
    std::string description;
};

/// An action's key text (canonical, empty for none) and whether it is global.
struct ShortcutPageEntry {
    std::string shortcut;
    bool global = false;
    bool operator==(const ShortcutPageEntry&) const = default;
};

/// "<name>, <shortcut>, <scope>": "Boost, Ctrl+B, app shortcut", "Edit, no shortcut, unassigned".
std::string shortcut_list_line(const std::string& name, const ShortcutPageEntry& entry);

/// A program's shortcut table and its working copy of the user's choices.
class ShortcutPageModel {
  public:
    virtual ~ShortcutPageModel() = default;
    /// The actions in list order.
    virtual const std::vector<ShortcutPageAction>& actions() const = 0;
    /// The entry the action has now (its default when the copy holds none).
    virtual ShortcutPageEntry entry_of(std::string_view key) const = 0;
    virtual void set(std::string_view key, const ShortcutPageEntry& entry) = 0;
    /// The action back to its default.
    virtual void reset(std::string_view key) = 0;
    virtual void restore_defaults() = 0;
    /// The name of the action that already has `shortcut`; empty when none.
    virtual std::string conflict(std::string_view key, std::string_view shortcut,
                                 bool global) const = 0;
    /// Why `typed` cannot be assigned, empty when it can; `normal` gets its canonical form.
    virtual std::string refusal(std::string_view typed, bool global, std::string& normal) const = 0;
    /// "<name>, <shortcut>, <scope>" as the list shows the action.
    std::string line(const ShortcutPageAction& action) const;
};

/// The page's words and the program's ways of speaking and asking.
struct ShortcutPageTexts {
    std::string shortcut_tooltip;
    std::string clear_label = "C&lear";
    std::string reset_label = "&Reset";
    /// Title of the refusal boxes.
    std::string box_title;
    /// Refusals of the typed key come as this kind of box; a conflict is information.
    MessageKind refusal_kind = MessageKind::Error;
    std::string assigned = "Shortcut assigned";
    std::string cleared = "Shortcut cleared";
    std::string reset = "Shortcut reset";
    std::string restored = "Shortcut defaults restored";
    int description_height = 72;
    /// The Shortcut key label on the left of its field rather than above it.
    bool key_label_beside = false;
    std::function<void(const std::string&)> say;
    /// The question before Restore Defaults; plain Yes/No when not given.
    std::function<bool(wxWindow*, const std::string& message, const std::string& title)> confirm;
};

class ShortcutKeysPage : public wxPanel {
  public:
    ShortcutKeysPage(wxWindow* parent, ShortcutPageModel& model, ShortcutPageTexts texts);

    void on_select(wxCommandEvent& event);
    void on_assign(wxCommandEvent& event);
    void on_clear(wxCommandEvent& event);
    void on_reset(wxCommandEvent& event);
    void on_restore_defaults(wxCommandEvent& event);

    /// Fills the three fields from the selected row (empties them without one).
    void load_selected();
    /// Rebuilds the lines, keeping the selection (the first row when none).
    void refresh_list();
    /// The selected action, or null.
    const ShortcutPageAction* selected_page_action() const;

    wxListBox* actions_list = nullptr;
    wxTextCtrl* description_text = nullptr;
    wxTextCtrl* shortcut_text = nullptr;
    wxCheckBox* global_check = nullptr;
    wxButton* assign_button = nullptr;
    wxButton* clear_button = nullptr;
    wxButton* reset_button = nullptr;
    wxButton* restore_button = nullptr;

  private:
    void refuse(const std::string& message, MessageKind kind);
    void say(const std::string& message);

    ShortcutPageModel& model_;
    ShortcutPageTexts texts_;
};

}  // namespace quilmo::shell
