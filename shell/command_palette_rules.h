// A program's Command Centre as data: how typed text fills the list, what Enter
// takes, every text the palette shows or speaks, and its layout. The palette
// dialog (command_palette.h) is one; each program hands it its own record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_table.h"
#include "shell/where_am_i_text.h"

namespace quilmo::shell {

/// What Enter in the filter field takes.
enum class FieldEnterRule {
    SelectedRow,        // the list's selected row, as Enter in the list does
    FirstWhenTyped,     // the first listed command when text is typed, whatever is selected
    OnlyMatch,          // only when exactly one command is listed; otherwise nothing happens
    OnlyMatchElseList,  // the only command listed; otherwise the focus moves to the list
};

struct PaletteRules {
    MatchRule match = MatchRule::AllWords;
    /// A blank field lists every command (else nothing).
    bool blank_lists_all = false;
    /// Tab from a blank field with an empty list first lists every command.
    bool tab_from_blank_lists_all = false;
    FieldEnterRule field_enter = FieldEnterRule::SelectedRow;
    /// Enter with no row selected takes the first listed one.
    bool first_row_when_none_selected = false;
    /// OK is enabled only while something is listed.
    bool ok_needs_match = false;
    /// With WholeText: each alias is searched on its own, not the aliases joined.
    bool aliases_apart = false;
};

/// The palette's where-am-I sentences by focus. Keys: {text} (the field's trimmed
/// text), {count} (commands listed), {commands} ("command" for a count of 1, else
/// "commands"), {items} (likewise "item"/"items"), {name} and {line} (the selected
/// command's name and list line), {position} (its row from 1), {control} (the
/// focused control's name). An empty `button` falls back to `other`, an empty
/// `other` to the field's sentences.
struct PaletteWhereAmITexts {
    std::string field_typed;
    std::string field_blank;
    std::string list_selected;
    std::string list_unselected;  // rows listed, none selected
    std::string list_empty;
    std::string button;
    std::string other;
    std::string unnamed_control;  // {control} for a control without a name
};

/// Ctrl+Alt+Z in the palette: either the generic dialog help with a purpose, or
/// one text per control (an empty one falls back to `other`); "{selection}" in the
/// list's text is the sentence about the list's selected row.
struct PaletteHelpTexts {
    bool generic = false;
    std::string generic_purpose;
    std::string field;
    std::string list;
    std::string ok;
    std::string cancel;
    std::string other;
};

struct PaletteTexts {
    std::string title;
    std::string field_label;  // may carry a mnemonic
    std::string field_name;   // accessible name
    std::string list_label;
    std::string list_name;
    std::string ok_label;
    std::string ok_name;
    std::string cancel_label;
    std::string cancel_name;
    /// Spoken when Enter finds nothing to run; empty: nothing is said.
    std::string nothing_to_run;
    /// Spoken when Enter in the field finds nothing listed, in place of what the
    /// field's rule does then; empty: the rule decides.
    std::string field_no_match;
    /// Spoken when the palette closes without a command; empty: nothing is said.
    std::string cancelled;
    PaletteWhereAmITexts where_am_i;
    PaletteHelpTexts help;
};

struct PaletteLayout {
    int width = 0;  // 0: fitted to its contents, which is then its smallest size
    int height = 0;
    int border = 0;
    bool label_beside_field = false;
    int field_gap = 0;  // between a label and the field beside it
    int list_min_width = -1;
    int list_min_height = -1;
};

struct CommandCentreSpec {
    PaletteRules rules;
    PaletteTexts texts;
    PaletteLayout layout;
    SpeechRoute speech;
};

enum class EnterSource { Field, List };

/// What Enter (or a double click, or OK) does: run a listed row, say that there is
/// nothing to run, or nothing at all.
struct EnterChoice {
    enum Kind { Run, NothingToRun, Ignore, MoveToList } kind = Ignore;
    size_t row = 0;  // among the listed commands
};

EnterChoice choose_on_enter(const PaletteRules& rules, EnterSource source,
                            std::string_view field_text, size_t listed,
                            std::optional<size_t> selected);

enum class PaletteFocus { Field, List, Button, Other };

struct PaletteState {
    PaletteFocus focus = PaletteFocus::Other;
    std::string field_text;
    size_t listed = 0;
    std::optional<size_t> selected;  // among the listed commands
    std::string selected_name;
    std::string selected_line;
    std::string control_name;
};

std::string palette_where_am_i(const PaletteWhereAmITexts& texts, const PaletteState& state);

}  // namespace quilmo::shell
