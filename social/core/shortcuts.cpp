// Shortcut texts on the toolkit's key numbers (wx/defs.h, constants only).
#include "social/core/shortcuts.h"

#include <wx/defs.h>

#include <algorithm>

#include <quilmo/platform/hotkeys.h>

#include "base/text.h"

namespace quilmo::social {

namespace {

// Two words may share one code, as ENTER and RETURN do; key_code_from_name takes the first word
// that matches, and the words must be upper case because it upper-cases what was typed.
struct NamedKey {
    const char* typed;
    int code;
};

// Typed names (upper case) of the keys that have one.
const std::vector<NamedKey>& key_names() {
    static const std::vector<NamedKey> names = [] {
        std::vector<NamedKey> table = {
            {"LEFT", WXK_LEFT},     {"RIGHT", WXK_RIGHT},       {"UP", WXK_UP},
            {"DOWN", WXK_DOWN},     {"HOME", WXK_HOME},         {"END", WXK_END},
            {"PAGEUP", WXK_PAGEUP}, {"PAGEDOWN", WXK_PAGEDOWN}, {"SPACE", WXK_SPACE},
            {"ENTER", WXK_RETURN},  {"RETURN", WXK_RETURN},     {"COMMA", ','},
            {"PERIOD", '.'},        {"FULLSTOP", '.'},          {"SLASH", '/'},
            {"SEMICOLON", ';'}};
        static const char* const function_keys[] = {
            "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
            "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
        // The toolkit numbers F1 to F24 consecutively, so index 4, "F5", gets WXK_F1 + 4. The
        // names must stay in this order here and in display_names.
        for (int i = 0; i < 24; ++i) table.push_back({function_keys[i], WXK_F1 + i});
        return table;
    }();
    return names;
}

// The way back from code to text, with one name per code: a shortcut typed with RETURN or ENTER is
// written back as "Enter" either way.
struct DisplayName {
    int code;
    const char* name;
};

const std::vector<DisplayName>& display_names() {
    static const std::vector<DisplayName> names = [] {
        std::vector<DisplayName> table = {{WXK_LEFT, "Left"},     {WXK_RIGHT, "Right"},
                                          {WXK_UP, "Up"},         {WXK_DOWN, "Down"},
                                          {WXK_HOME, "Home"},     {WXK_END, "End"},
                                          {WXK_PAGEUP, "Pageup"}, {WXK_PAGEDOWN, "Pagedown"},
                                          {WXK_SPACE, "Space"},   {WXK_RETURN, "Enter"},
                                          {',', "Comma"},         {'.', "Period"},
                                          {'/', "Slash"},         {';', "Semicolon"}};
        static const char* const function_keys[] = {
            "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
            "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
        for (int i = 0; i < 24; ++i) table.push_back({WXK_F1 + i, function_keys[i]});
        return table;
    }();
    return names;
}

// The whole text is one character: its code, upper-cased.
std::optional<int> single_character(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t i = 0;
    const char32_t c = base::next_code_point(text, i);
    // Bytes left over mean more than one code point, so "F5" goes on to the table of names instead
    // of being read as "F".
    if (i != text.size()) return std::nullopt;
    if (c < 0x80) return int(c >= 'a' && c <= 'z' ? c - 32 : c);
    std::string one;
    base::append_utf8(one, c);
    const std::string upper = base::to_upper_unicode(one);
    size_t j = 0;
    const char32_t u = base::next_code_point(upper, j);
    // Upper-casing can turn one code point into several; the original is kept then, since a key
    // has a single code.
    return int(j == upper.size() ? u : c);
}

}  // namespace

// shortcut_modifier_flags and parse_accelerator compare these spellings exactly, so a change to
// one must be made there too.
std::optional<std::string> canonical_modifier(std::string_view word) {
    const std::string upper = base::to_upper_ascii(base::trim(word));
    if (upper == "CTRL" || upper == "CONTROL") return "Ctrl";
    if (upper == "ALT") return "Alt";
    if (upper == "SHIFT") return "Shift";
    if (upper == "WIN" || upper == "WINDOWS") return "Win";
    return std::nullopt;
}

int key_code_from_name(std::string_view name) {
    const std::string trimmed = base::python_strip(name);
    // Single characters go first: "a" gives 65 and "," its own code with no table search. A typed
    // space is stripped away before this, so that key has to be written as "Space".
    if (auto code = single_character(trimmed)) return *code;
    const std::string upper = base::to_upper_ascii(trimmed);
    for (const auto& key : key_names())
        if (upper == key.typed) return key.code;
    return 0;
}

std::string display_key_name(int key_code) {
    // Letters and digits are their own key codes. Lower-case codes are not matched, because
    // key_code_from_name has already upper-cased them.
    if ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))
        return std::string(1, char(key_code));
    for (const auto& key : display_names())
        if (key.code == key_code) return key.name;
    return "";
}

std::optional<ShortcutParts> parse_shortcut_parts(std::string_view value) {
    // A hyphen separates like a plus, so "ctrl-shift-d" and "Ctrl+Shift+D" parse alike, and
    // neither character can be the key itself. Blank pieces are dropped below: "Ctrl++A" reads as
    // Ctrl and A.
    const std::string text = base::replace_all(value, "-", "+");
    std::vector<std::string> parts;
    for (const std::string& part : base::split(text, '+')) {
        std::string trimmed = base::python_strip(part);
        if (!trimmed.empty()) parts.push_back(std::move(trimmed));
    }
    if (parts.empty()) return std::nullopt;
    ShortcutParts result;
    for (const std::string& part : parts) {
        if (auto modifier = canonical_modifier(part)) {
            // A repeated modifier keeps its first place: "Ctrl+Shift+Control+A" yields Ctrl,
            // Shift.
            if (std::find(result.modifiers.begin(), result.modifiers.end(), *modifier) ==
                result.modifiers.end())
                result.modifiers.push_back(*modifier);
        } else {
            // The last word that is no modifier decides: "Ctrl+A+B" means B, and an unknown last
            // word sets 0 even after a valid key, which rejects the whole text.
            result.key_code = key_code_from_name(part);
        }
    }
    // Modifiers alone, as in "Ctrl+Shift", end here too, since key_code starts at 0.
    if (result.key_code == 0) return std::nullopt;
    return result;
}

std::string normalize_shortcut_text(std::string_view value) {
    const auto parts = parse_shortcut_parts(value);
    if (!parts) return "";
    const std::string key = display_key_name(parts->key_code);
    // A text can parse and still have no name for its key, as "Ctrl+é" does; without this check it
    // would come out as "Ctrl+".
    if (key.empty()) return "";
    std::vector<std::string> words = parts->modifiers;
    words.push_back(key);
    return base::join(words, "+");
}

// Builds both flag sets in one pass. The words must come from canonical_modifier; other spellings
// add no flag.
ModifierFlags shortcut_modifier_flags(const std::vector<std::string>& modifiers) {
    ModifierFlags flags;
    for (const std::string& modifier : modifiers) {
        if (modifier == "Ctrl") {
            flags.hotkey |= platform::HOTKEY_CONTROL;
            flags.accelerator |= wxMOD_CONTROL;
        } else if (modifier == "Alt") {
            flags.hotkey |= platform::HOTKEY_ALT;
            flags.accelerator |= wxMOD_ALT;
        } else if (modifier == "Shift") {
            flags.hotkey |= platform::HOTKEY_SHIFT;
            flags.accelerator |= wxMOD_SHIFT;
        } else if (modifier == "Win") {
            // There is no accelerator flag to set, so a caller that wants accelerators must turn
            // "Win" away first, as parse_accelerator does; otherwise Win+Ctrl+D would become plain
            // Ctrl+D.
            flags.hotkey |= platform::HOTKEY_WIN;
        }
    }
    return flags;
}

std::optional<std::pair<unsigned, int>> parse_hotkey(std::string_view value) {
    const auto parts = parse_shortcut_parts(value);
    // A bare key is refused here but accepted by parse_accelerator: "F5" gives nothing here and
    // flags of 0 with WXK_F5 there.
    if (!parts || parts->modifiers.empty()) return std::nullopt;
    return std::pair{shortcut_modifier_flags(parts->modifiers).hotkey, parts->key_code};
}

std::optional<std::pair<unsigned, int>> parse_accelerator(std::string_view value) {
    const auto parts = parse_shortcut_parts(value);
    if (!parts || std::find(parts->modifiers.begin(), parts->modifiers.end(), "Win") !=
                      parts->modifiers.end())
        return std::nullopt;
    return std::pair{shortcut_modifier_flags(parts->modifiers).accelerator, parts->key_code};
}

const std::vector<SpecialShortcutAction>& special_shortcut_actions() {
    // Each key carries the "special:" prefix that ShortcutAction::key uses to tell these from
    // numbered menu commands.
    static const std::vector<SpecialShortcutAction> actions = {
        {"special:next_timeline", "Next timeline", "move timeline forward"},
        {"special:previous_timeline", "Previous timeline", "move timeline backward"},
        {"special:timeline_up", "Up in current timeline", "move up previous post"},
        {"special:timeline_down", "Down in current timeline", "move down next post"},
        {"special:timeline_start", "First item", "top first post start home"},
        {"special:timeline_end", "Last item", "bottom last post end"},
        {"special:item_open", "Open item", "enter open post item details"},
        {"special:item_close", "Close item", "escape close item dialog"},
        {"special:toggle_tray", "Minimize or restore from system tray", "tray minimize restore"},
    };
    return actions;
}

const std::vector<std::pair<std::string, std::string>>& shortcut_action_descriptions() {
    // The rows are compiled in from the included text, so a changed sentence needs a rebuild.
    static const std::vector<std::pair<std::string, std::string>> table = {
#include "social/core/shortcut_descriptions.inc"
    };
    return table;
}

// Tries the table first, then the "Discover: " prefix, then a general sentence, so a command
// without a row still gets a description.
std::string shortcut_action_description(std::string_view name, std::string_view aliases) {
    for (const auto& [known, sentence] : shortcut_action_descriptions())
        if (known == name) return sentence;
    // The prefix is cut off for the sentence: "Discover: Trending" gives "Opens Trending from the
    // Discover menu." A name shorter than the prefix simply compares unequal.
    constexpr std::string_view discover = "Discover: ";
    if (name.substr(0, discover.size()) == discover)
        return "Opens " + std::string(name.substr(discover.size())) + " from the Discover menu.";
    if (!aliases.empty())
        return "Runs the " + std::string(name) +
               " command. Search terms include: " + std::string(aliases) + ".";
    return "Runs the " + std::string(name) + " command.";
}

}  // namespace quilmo::social
