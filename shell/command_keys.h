// The keys of a window's commands: each reaches the window whichever control has
// the focus (a list or a button would otherwise take a key such as Ctrl+N for
// itself, or a menu accelerator would never see it), except the keys the focused
// control needs for editing or moving.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_table.h"

class wxFrame;
class wxKeyEvent;
class wxWindow;

namespace quilmo::shell {

/// One key: wx modifier flags (wxMOD_CONTROL, wxMOD_ALT, wxMOD_SHIFT) and a wx
/// key code (an upper-case letter, a digit, ',' or WXK_F2, WXK_DELETE, ...).
struct Key {
    int modifiers = 0;
    int code = 0;
    bool operator==(const Key&) const = default;
};

/// The key of a shortcut as the tables write it: "Control+Shift+I", "Ctrl+Comma",
/// "Alt+F4", "F5", "Delete", "Control+Page Down"; nothing for what is not one key
/// ("Alt+1 to Alt+4", a key with Win, an empty text).
std::optional<Key> parse_shortcut(std::string_view text);

/// The key of a key event (its modifiers, and the code of an upper-case letter).
Key key_of(const wxKeyEvent& event);

/// Whether `focus` needs the key for its own editing or moving: typing, the
/// arrows, Home, End, Delete, Backspace and Ctrl+A, C, V, X, Z, Y and Insert in a
/// text field or editable combo box; the arrows, Home, End and the page keys in a
/// list, choice, slider or spin control.
bool focused_control_needs(wxWindow* focus, const Key& key);

/// A key and what it does.
struct CommandKey {
    Key key;
    std::function<void()> run;
};

/// Binds the keys on `window` through its char hook, which sees a key before the
/// focused control does. The first entry for a key runs; other keys go on.
void bind_command_keys(wxWindow* window, std::vector<CommandKey> keys);

/// The keys of a command table: each command whose shortcut is one key runs
/// through run_command, speaking its disabled text through `say`. Commands whose
/// keys are not the window's (a player's, a global hotkey's) are left out by the
/// caller.
void bind_command_table_keys(wxWindow* window, const std::vector<CommandDefinition>& table,
                             std::function<void(const std::string&)> say);

/// The rows of the frame's menu bar (their labels, submenus' rows too) that no
/// handler is bound for by the row's own id, on its menu or on the frame. A handler
/// bound for every id counts for none: it cannot say which rows it serves.
std::vector<std::string> menu_rows_without_handler(wxFrame* frame);

}  // namespace quilmo::shell
