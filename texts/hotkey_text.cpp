/*
 * Parses hotkey text into modifier bits and a virtual-key code, writes such a hotkey back in two
 * spellings, and recognises a web address or an existing path in a text. Text goes through
 * parse_hotkey and key_name_to_code; normalize_hotkey_text then rebuilds it with display_key_name,
 * while hotkey_combination starts from a Hotkey already parsed. The path functions form a chain in
 * which each one calls the one before it. No state is kept between calls, and unusable input comes
 * back as an empty string or nullopt.
 */
#include "texts/hotkey_text.h"

#include <array>
#include <cstdlib>
#include <utility>

#include <unicode/uchar.h>

#include "base/text.h"

namespace quilmo::texts {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<const char*, unsigned>, 8> KEY_NAME_TO_CODE = {{
    {"Space", 32},
    {"Enter", 13},
    {"Return", 13},
    {"Insert", 45},
    {"Delete", 46},
    {"Escape", 27},
    {"Esc", 27},
    {"Tab", 9},
}};

// Holds one name per code, so the aliases "Return" and "Esc" come back from normalising as "Enter"
// and "Escape".
constexpr std::array<std::pair<unsigned, const char*>, 6> KEY_CODE_TO_NAME = {{
    {32, "Space"},
    {13, "Enter"},
    {45, "Insert"},
    {46, "Delete"},
    {27, "Escape"},
    {9, "Tab"},
}};

bool has_white_space(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (base::is_python_space(base::next_code_point(text, i))) return true;
    return false;
}

}  // namespace

std::string text_as_web_link(std::string_view text) {
    const std::string t = base::python_strip(text);
    if (t.empty() || has_white_space(t)) return {};
    if (base::istarts_with(t, "http://") || base::istarts_with(t, "https://")) return t;
    return {};
}

std::string clean_path_text(std::string_view text) {
    std::string t = base::python_strip(text);
    // The size test keeps a lone quote character from counting as its own closing partner. One
    // pair at most is removed, and the inside is trimmed again.
    if (t.size() >= 2 && t.front() == t.back() && (t.front() == '"' || t.front() == '\''))
        return base::python_strip(std::string_view(t).substr(1, t.size() - 2));
    return t;
}

std::optional<fs::path> clean_location_path(std::string_view text) {
    // Variables are expanded before the quotes go, so a variable whose value is itself quoted is
    // cleaned too.
    const std::string cleaned = clean_path_text(base::expand_environment_variables(text));
    if (cleaned.empty()) return std::nullopt;
    std::string path = cleaned;
    // A bare ~ or one followed by a separator stands for the home folder; "~name/x" stays as it
    // is, and so does ~ when HOME is unset or empty.
    if (path[0] == '~' && (path.size() == 1 || path[1] == '/' || path[1] == '\\')) {
        const char* home = std::getenv("HOME");
        if (home && *home) path = std::string(home) + path.substr(1);
    }
    for (char& c : path)
        if (c == '\\') c = '/';
    return fs::path(path);
}

std::string text_as_existing_path(std::string_view text) {
    const auto path = clean_location_path(text);
    if (!path) return {};
    std::error_code ec;
    if (!fs::exists(*path, ec) || ec) return {};
    return path->string();
}

std::optional<unsigned> key_name_to_code(std::string_view name) {
    const std::string n = base::python_strip(name);
    if (n.empty()) return std::nullopt;
    for (const auto& [key, code] : KEY_NAME_TO_CODE)
        if (base::casefold(key) == base::casefold(n)) return code;
    size_t i = 0;
    const char32_t first = base::next_code_point(n, i);
    // A single letter or digit is its own code once upper-cased: "t" gives 84, "5" gives 53. A
    // lone "F" ends here too, before the function-key branch.
    if (i == n.size()) return static_cast<unsigned>(u_toupper(static_cast<UChar32>(first)));
    if (n[0] == 'F' || n[0] == 'f') {
        const std::string_view digits = std::string_view(n).substr(1);
        // At most two digits reach stoi, so it can neither throw nor overflow. "F9" gives 112 + 9
        // - 1 = 120; "F0" and "F25" fail the range check.
        if (!digits.empty() && digits.size() <= 2 &&
            digits.find_first_not_of("0123456789") == std::string_view::npos) {
            const unsigned number = static_cast<unsigned>(std::stoi(std::string(digits)));
            if (number >= 1 && number <= 24) return 112 + number - 1;
        }
    }
    return std::nullopt;
}

std::string display_key_name(unsigned code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        return std::string(1, static_cast<char>(code));
    if (code >= 112 && code <= 135) return "F" + std::to_string(code - 111);
    for (const auto& [key, name] : KEY_CODE_TO_NAME)
        if (key == code) return name;
    return {};
}

std::optional<Hotkey> parse_hotkey(std::optional<std::string_view> text) {
    std::string t = base::replace_all(text.value_or(""), "-", "+");
    // The loop below knows only "ctrl", so the long form has to be rewritten first.
    t = base::replace_all(t, "Control", "Ctrl");
    std::vector<std::string> parts;
    for (const std::string& part : base::split(t, '+'))
        if (std::string p = base::python_strip(part); !p.empty()) parts.push_back(p);
    if (parts.empty()) return std::nullopt;
    Hotkey hotkey;
    // Each part but the last must be a modifier, and an unknown one refuses the whole text. With a
    // single part the loop does not run, so "F9" parses without modifiers.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = base::casefold(parts[i]);
        if (m == "ctrl")
            hotkey.modifiers |= MOD_CONTROL;
        else if (m == "alt")
            hotkey.modifiers |= MOD_ALT;
        else if (m == "shift")
            hotkey.modifiers |= MOD_SHIFT;
        else if (m == "win" || m == "windows")
            hotkey.modifiers |= MOD_WIN;
        else
            return std::nullopt;
    }
    // Win is understood as a modifier but not accepted, so a parsed hotkey never carries MOD_WIN
    // and the spellings below need not write it.
    if (hotkey.modifiers & MOD_WIN) return std::nullopt;
    const auto code = key_name_to_code(parts.back());
    if (!code) return std::nullopt;
    hotkey.key_code = *code;
    return hotkey;
}

std::string normalize_hotkey_text(std::string_view text) {
    const auto hotkey = parse_hotkey(text);
    if (!hotkey) return {};
    const std::string key = display_key_name(hotkey->key_code);
    if (key.empty()) return {};
    // The fixed order gives one hotkey one spelling: "shift + Control + t" becomes "Ctrl+Shift+T".
    std::string out;
    if (hotkey->modifiers & MOD_CONTROL) out += "Ctrl+";
    if (hotkey->modifiers & MOD_ALT) out += "Alt+";
    if (hotkey->modifiers & MOD_SHIFT) out += "Shift+";
    return out + key;
}

std::string hotkey_combination(const Hotkey& hotkey) {
    std::string key;
    const unsigned code = hotkey.key_code;
    if (code >= 'A' && code <= 'Z')
        key = std::string(1, static_cast<char>(code - 'A' + 'a'));
    else if (code >= '0' && code <= '9')
        key = std::string(1, static_cast<char>(code));
    else if (code >= 112 && code <= 135)
        key = "F" + std::to_string(code - 111);
    else if (code == 32)
        key = "space";
    else if (code == 13)
        key = "Return";
    else if (code == 45)
        key = "Insert";
    else if (code == 46)
        key = "Delete";
    else if (code == 27)
        key = "Escape";
    else if (code == 9)
        key = "Tab";
    if (key.empty()) return {};
    std::string out;
    if (hotkey.modifiers & MOD_CONTROL) out += "ctrl+";
    if (hotkey.modifiers & MOD_ALT) out += "alt+";
    if (hotkey.modifiers & MOD_SHIFT) out += "shift+";
    return out + key;
}

}  // namespace quilmo::texts
