/*
 * Decides what Enter does in the palette and which where-am-I sentence is spoken, from plain
 * values alone. Neither function touches a window or keeps state, so the dialog gathers the values
 * and carries out the answer.
 */
#include "shell/command_palette_rules.h"

#include "base/text.h"
#include "shell/where_am_i_text.h"

namespace quilmo::shell {

// The two OnlyMatch rules settle Enter in the field by themselves. FirstWhenTyped falls through
// when the field is blank: with three rows and row 2 selected, typed text runs row 0, a blank
// field row 2.
EnterChoice choose_on_enter(const PaletteRules& rules, EnterSource source,
                            std::string_view field_text, size_t listed,
                            std::optional<size_t> selected) {
    if (source == EnterSource::Field) {
        if (rules.field_enter == FieldEnterRule::OnlyMatch)
            return listed == 1 ? EnterChoice{EnterChoice::Run, 0} : EnterChoice{};
        if (rules.field_enter == FieldEnterRule::OnlyMatchElseList)
            return listed == 1 ? EnterChoice{EnterChoice::Run, 0}
                               : EnterChoice{EnterChoice::MoveToList, 0};
        if (rules.field_enter == FieldEnterRule::FirstWhenTyped &&
            !base::trim_view(field_text).empty() && listed > 0)
            return {EnterChoice::Run, 0};
    }
    // A selection beyond the listed rows counts as none.
    if (selected && *selected < listed) return {EnterChoice::Run, *selected};
    if (rules.first_row_when_none_selected && listed > 0) return {EnterChoice::Run, 0};
    return {EnterChoice::NothingToRun, 0};
}

// Name, line and position are blank without a valid selection, so a template using them still
// fills.
std::string palette_where_am_i(const PaletteWhereAmITexts& texts, const PaletteState& state) {
    const std::string text = base::trim(state.field_text);
    const bool selected = state.selected && *state.selected < state.listed;
    const std::string control =
        state.control_name.empty() ? texts.unnamed_control : state.control_name;
    const TemplateValues values = {
        {"text", text},
        {"count", std::to_string(state.listed)},
        {"commands", count_word(state.listed, "command")},
        {"items", count_word(state.listed, "item")},
        {"name", selected ? state.selected_name : std::string()},
        {"line", selected ? state.selected_line : std::string()},
        {"position", selected ? std::to_string(*state.selected + 1) : std::string()},
        {"control", control},
    };
    const std::string* chosen = nullptr;
    switch (state.focus) {
        case PaletteFocus::List:
            chosen = state.listed == 0 ? &texts.list_empty
                     : selected        ? &texts.list_selected
                                       : &texts.list_unselected;
            break;
        case PaletteFocus::Button:
            chosen = &texts.button;
            break;
        case PaletteFocus::Other:
            break;
        case PaletteFocus::Field:
            chosen = text.empty() ? &texts.field_blank : &texts.field_typed;
            break;
    }
    // Two fallbacks in turn: an empty sentence gives way to `other`, and an empty `other` to the
    // field's sentence for blank or typed text.
    if (!chosen || chosen->empty()) chosen = &texts.other;
    if (chosen->empty()) chosen = text.empty() ? &texts.field_blank : &texts.field_typed;
    return fill_template(*chosen, values);
}

}  // namespace quilmo::shell
