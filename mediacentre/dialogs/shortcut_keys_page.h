// The Shortcut Keys page of the options dialog: every action of the shortcut table
// with its key, edited in a working copy that reaches the settings only on OK.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <wx/panel.h>

#include "mediacentre/engine/shortcut_actions.h"
#include "mediacentre/engine/user_data.h"

class wxListBox;
class wxTextCtrl;
class wxCheckBox;
class wxButton;
class wxCommandEvent;

namespace quilmo::media {

/// Action key -> entry, for the visible actions; what the page edits.
class ShortcutWorkingCopy {
  public:
    ShortcutWorkingCopy() = default;
    /// Migrates the map's shortcuts (rewriting shortcuts and global_hotkeys in
    /// the normal form) and takes every visible row's entry from them.
    explicit ShortcutWorkingCopy(UserData& data);

    /// The working entry; the default of a visible action missing from the copy;
    /// empty and not global for any other key.
    ShortcutEntry entry_of(std::string_view key) const;
    void set(std::string_view key, const ShortcutEntry& entry);
    /// The action's default shortcut and global flag.
    void reset(std::string_view key);
    /// Every visible action back to its default.
    void restore_defaults();

    /// The name of the first visible action (in list order, `key` itself skipped)
    /// whose entry clashes with `shortcut` for `key`; empty when none.
    std::string conflict(std::string_view key, std::string_view shortcut, bool global) const;

    /// "<name>, <shortcut>, <scope word>" as the list shows the action.
    std::string list_line(const ShortcutAction& action) const;

    /// shortcuts for every row of the whole table (hidden rows empty) and
    /// global_hotkeys for every row with a legacy global key.
    void write_to(UserData& data) const;

  private:
    std::map<std::string, ShortcutEntry, std::less<>> entries_;
};

/// The refusal message for assigning `typed` with the global flag, empty when the
/// text may be assigned (before the conflict check). `normal` receives its normal form.
std::string shortcut_refusal(std::string_view typed, bool global, std::string& normal);

class ShortcutKeysPage : public wxPanel {
  public:
    /// `speech_parent` is the window whose speaker the page speaks through.
    ShortcutKeysPage(wxWindow* parent, UserData& data, wxWindow* speech_parent);

    void on_select(wxCommandEvent& event);
    void on_assign(wxCommandEvent& event);
    void on_clear(wxCommandEvent& event);
    void on_reset(wxCommandEvent& event);
    void on_restore_defaults(wxCommandEvent& event);

    /// Fills the three fields from the selected row (empties them without one).
    void load_selected();
    /// Rebuilds the lines, keeping the selection (the first row when none).
    void refresh_list();
    /// Takes the global_cart entry the cart dialog wrote into the map.
    void take_cart_entry(UserData& data);
    /// Writes the working copy into the map.
    void apply(UserData& data) const;
    /// The selected visible action, or null.
    const ShortcutAction* selected_action() const;

    const ShortcutWorkingCopy& working_copy() const { return copy_; }

    wxListBox* actions_list = nullptr;
    wxTextCtrl* description_text = nullptr;
    wxTextCtrl* shortcut_text = nullptr;
    wxCheckBox* global_check = nullptr;
    wxButton* assign_button = nullptr;
    wxButton* clear_button = nullptr;
    wxButton* reset_button = nullptr;
    wxButton* restore_button = nullptr;

  private:
    void refuse(const std::string& message, bool information = false);
    void say(const std::string& message);

    ShortcutWorkingCopy copy_;
    wxWindow* speech_parent_;
};

}  // namespace quilmo::media
