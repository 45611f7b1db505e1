// Key tables on the toolkit's key numbers (wx/defs.h, constants only).
#include "social/commands/shortcut_table.h"

#include <wx/defs.h>

#include <charconv>
#include <set>
#include <utility>

#include <quilmo/platform/hotkeys.h>

#include "social/commands/action_list.h"

namespace quilmo::social {

std::vector<AcceleratorRow> accelerator_rows(const std::vector<ShortcutAction>& actions,
                                             const nlohmann::ordered_json& command_shortcuts,
                                             const AcceleratorIds& ids) {
    std::vector<AcceleratorRow> rows;
    // Holds flags and key code together, so Ctrl+N and Alt+N are different entries. The first
    // action to insert a pair keeps it.
    std::set<std::pair<unsigned, int>> used;
    const unsigned ctrl_alt = wxMOD_CONTROL | wxMOD_ALT;
    rows.push_back({ctrl_alt, 'X', ids.quick_navigation, {}});
    // Entered before the loop, so an action stored with Ctrl+Alt+X gets no row and cannot displace
    // quick navigation.
    used.insert({ctrl_alt, 'X'});
    for (const ShortcutAction& action : actions) {
        const EffectiveShortcut effective = effective_command_shortcut(command_shortcuts, action);
        // Global shortcuts are left to global_hotkey_plan, so one action does not end up in both
        // tables.
        if (effective.shortcut.empty() || effective.global) continue;
        const auto parsed = parse_accelerator(effective.shortcut);
        // The parse is tested first because insert reads the parsed value. A key already in the
        // set drops this row without a message.
        if (!parsed || !used.insert(*parsed).second) continue;
        AcceleratorRow row{parsed->first, parsed->second, action.id, {}};
        // rfind from position 0 is a prefix test. Such a row keeps its full key and gets id 0,
        // which tells the caller to assign a number.
        if (action.key.rfind("special:", 0) == 0) {
            row.id = 0;
            row.special_key = action.key;
        }
        rows.push_back(std::move(row));
    }
    // Index 0 gives Ctrl+1 and index 8 gives Ctrl+9. With three timelines only Ctrl+1 to Ctrl+3
    // get rows; a tenth timeline gets none.
    for (size_t i = 0; i < 9; ++i) {
        if (i < ids.timelines.size())
            rows.push_back({unsigned(wxMOD_CONTROL), int('1' + i), ids.timelines[i], {}});
    }
    for (size_t i = 0; i < 9; ++i) {
        if (i < ids.accounts.size())
            rows.push_back({unsigned(wxMOD_ALT), int('1' + i), ids.accounts[i], {}});
    }
    rows.push_back({ctrl_alt, 'Z', ids.context_help, {}});
    return rows;
}

// Finds the key's name first and then puts the modifiers before it: Ctrl and Alt with 'N' give
// "ctrl+alt+n". Letters become lower case, and function keys count from WXK_F1, so WXK_F1 + 4
// gives "F5".
std::string hotkey_combination(unsigned modifiers, int key_code) {
    std::string key;
    if (key_code >= 'A' && key_code <= 'Z')
        key = std::string(1, char(key_code - 'A' + 'a'));
    else if (key_code >= '0' && key_code <= '9')
        key = std::string(1, char(key_code));
    else if (key_code >= WXK_F1 && key_code <= WXK_F24)
        key = "F" + std::to_string(key_code - WXK_F1 + 1);
    else {
        switch (key_code) {
            case WXK_LEFT:
                key = "Left";
                break;
            case WXK_RIGHT:
                key = "Right";
                break;
            case WXK_UP:
                key = "Up";
                break;
            case WXK_DOWN:
                key = "Down";
                break;
            case WXK_HOME:
                key = "Home";
                break;
            case WXK_END:
                key = "End";
                break;
            // X calls the Page Up and Page Down keys Prior and Next.
            case WXK_PAGEUP:
                key = "Prior";
                break;
            case WXK_PAGEDOWN:
                key = "Next";
                break;
            case WXK_SPACE:
                key = "space";
                break;
            case WXK_RETURN:
                key = "Return";
                break;
            case ',':
                key = "comma";
                break;
            case '.':
                key = "period";
                break;
            case '/':
                key = "slash";
                break;
            case ';':
                key = "semicolon";
                break;
            default:
                // Returning before the modifiers are added keeps a text such as "ctrl+" without a
                // key from coming out; global_hotkey_plan takes the empty text as a failure.
                return "";
        }
    }
    std::string out;
    // The order is fixed, so the same set of modifiers always gives the same text.
    if (modifiers & platform::HOTKEY_CONTROL) out += "ctrl+";
    if (modifiers & platform::HOTKEY_ALT) out += "alt+";
    if (modifiers & platform::HOTKEY_SHIFT) out += "shift+";
    if (modifiers & platform::HOTKEY_WIN) out += "super+";
    return out + key;
}

// Walks the actions in their given order, so of two with the same key the earlier one gets the
// hotkey and the later one's name goes into the failures.
HotkeyPlan global_hotkey_plan(const std::vector<ShortcutAction>& actions,
                              const nlohmann::ordered_json& command_shortcuts) {
    HotkeyPlan plan;
    std::set<std::pair<unsigned, int>> taken;
    for (const ShortcutAction& action : actions) {
        const EffectiveShortcut effective = effective_command_shortcut(command_shortcuts, action);
        if (!effective.global || effective.shortcut.empty()) continue;
        const auto parsed = parse_hotkey(effective.shortcut);
        // An unparsable shortcut is passed over and not listed as a failure, unlike a taken or
        // unnameable key.
        if (!parsed) continue;
        if (!taken.insert(*parsed).second) {
            plan.failures.push_back(action.name);
            continue;
        }
        PlannedHotkey hotkey{action.key, action.name, parsed->first, parsed->second,
                             hotkey_combination(parsed->first, parsed->second)};
        if (hotkey.combination.empty())
            plan.failures.push_back(action.name);
        else
            plan.hotkeys.push_back(std::move(hotkey));
    }
    return plan;
}

// Splits the key at its prefix and sets at most one of the two results. "command:12" gives the
// number 12; "special:" alone gives an empty name, which still counts as set.
ActionTarget action_target(std::string_view action_key) {
    ActionTarget target;
    constexpr std::string_view special = "special:";
    constexpr std::string_view command = "command:";
    // substr shortens its length to what is there, so a key shorter than the prefix just compares
    // unequal.
    if (action_key.substr(0, special.size()) == special) {
        target.special = std::string(action_key.substr(special.size()));
    } else if (action_key.substr(0, command.size()) == command) {
        const std::string_view number = action_key.substr(command.size());
        int value = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must use up the whole rest: "12x" parses as 12 but stops early and is
        // refused, as is a value too large for int.
        if (error == std::errc() && end == number.data() + number.size() && !number.empty())
            target.command = value;
    }
    return target;
}

}  // namespace quilmo::social
