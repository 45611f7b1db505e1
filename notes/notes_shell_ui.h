// What every notes window and dialog leans on: the editors' caret, selection and
// Ctrl+Delete, F7 over an editor, the destructive question, the clipboard, context
// help and the list-selection sentence. Editor positions here are text positions
// (code points of the text with one line feed per break), which the GTK control
// counts alike.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shell/command_table.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"

class wxKeyEvent;
class wxListBox;
class wxTextCtrl;
class wxWindow;

namespace quilmo::notes {

using Announce = std::function<void(const std::string&)>;

bool is_plain_home_key(const wxKeyEvent& event);
bool move_text_control_to_current_line_start(wxTextCtrl* control);
std::pair<std::size_t, std::size_t> text_control_selection_as_text_positions(wxTextCtrl* control);
void set_text_control_insertion_point(wxTextCtrl* control, std::size_t position);
std::string word_at_or_after_text_control_cursor(wxTextCtrl* control);
/// Ctrl+Delete: removes the selection or the next word; the word now at the caret,
/// or "blank".
std::string delete_next_word_in_text_control(wxTextCtrl* control);

/// A window's Command Centre rows as its table writes them: aliases split at "|",
/// each row's handler handing its command id to `run`.
struct CommandRow {
    const char* name;
    const char* shortcut;
    const char* aliases;
    int id;
};
std::vector<shell::CommandDefinition> command_rows(std::span<const CommandRow> rows,
                                                   const std::function<void(int)>& run);

/// A window's commands by id, each bound on `window` as the handler of its own id
/// (its menu rows, accelerators and context menu rows alike), so that a row whose id
/// has no command shows as one.
using CommandHandlers = std::map<int, std::function<void()>>;
void bind_command_handlers(wxWindow* window, const CommandHandlers& handlers);

struct SpellScope {
    std::string whole;
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
    bool is_selection = false;
};
SpellScope spell_check_scope_for_text_control(wxTextCtrl* control);

/// The spelling dialog over `scope`, the caller's ignore-all words kept whatever the
/// result: the whole text with the corrections and the caret after the last one, or
/// nothing when there was nothing to check or no checker (both said) or on Cancel.
struct SpellCorrection {
    std::string text;
    std::size_t caret = 0;
    bool changed = false;
};
std::optional<SpellCorrection> correct_spelling(wxWindow* parent, const SpellScope& scope,
                                                std::unordered_set<std::string>& ignore_all,
                                                const Announce& announce,
                                                shell::Scheduler* scheduler = nullptr);

/// F7 over an editor: the selection or the whole text, "Spell check complete" after OK.
void spell_check_text_control(wxWindow* parent, wxTextCtrl* control,
                              std::unordered_set<std::string>& ignore_all, const Announce& announce,
                              shell::Scheduler* scheduler = nullptr);

/// Yes (the default) or No; Escape answers No.
bool confirm_destructive_action(wxWindow* parent, const std::string& message);
bool set_clipboard_text(const std::string& text);
void show_jaws_stopped_dialog(wxWindow* parent);

/// "Quilmo Help" over `parent`; an empty text shows that no help is available.
void show_context_help(wxWindow* parent, const std::string& text);
/// Ctrl+Alt+Z in `window` and every control inside it.
void bind_context_help(wxWindow* window, shell::HelpProvider provider);

/// "No item is selected." or "The selected item is <item>, <n> of <count>."
std::string selected_list_item_text(wxListBox* list);

}  // namespace quilmo::notes
