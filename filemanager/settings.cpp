/*
 * Reads and saves the file manager's settings, and interprets the values and texts that come from
 * users and other programs: start folder, shortcuts, menu texts, links, clipboard paths and the
 * suite's shared files. Saving reads the file again and merges into it, so keys the caller does
 * not hold survive. The interpreting functions mostly answer bad input with a fallback or an empty
 * result instead of throwing, so callers need to handle that result.
 */
#include "filemanager/settings.h"

#include <system_error>

#include <quilmo/platform/paths.h>

#include "base/cp1252.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/json.h"
#include "base/text.h"
#include "filemanager/path_rules.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

const base::JsonWriteOptions SETTINGS_FORMAT{2, true, false, false};

// The error_code form makes a path that cannot be examined count as no folder, where the other
// form would throw.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Empty values and zeros are false, the rest true. A string counts by its length alone, so "false"
// and "0" are both true.
bool truth(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<long long>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// An optional sign and ASCII digits, with white space around them allowed: " +5 " gives 5, "5.0"
// and "5x" give nothing.
std::optional<int> whole_number(std::string_view text) {
    std::string t = base::python_strip(text);
    if (t.empty()) return std::nullopt;
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // A sign with no digits after it is no number.
    if (i == t.size()) return std::nullopt;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return std::nullopt;
    try {
        // All digits by now, so stoi can only fail on a number too large for int, which gives
        // nothing as well.
        return std::stoi(t);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The one character a text holds (decoded from UTF-8), or nothing.
std::optional<char32_t> single_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b = static_cast<unsigned char>(s[0]);
    // The first byte's leading bits tell how many bytes the character takes; 0 marks a byte that
    // cannot start one. A text longer or shorter than that is not a single character.
    const std::size_t length = b < 0x80         ? 1
                               : (b >> 5) == 6  ? 2
                               : (b >> 4) == 14 ? 3
                               : (b >> 3) == 30 ? 4
                                                : 0;
    if (length == 0 || s.size() != length) return std::nullopt;
    if (length == 1) return b;
    // The mask drops the length bits, then each further byte adds six. For "é", bytes C3 A9: C3 &
    // 1F is 3, shifted to C0, and with 29 from A9 gives E9.
    char32_t cp = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    return cp;
}

std::optional<int> digits_number(std::string_view s) {
    // Three digits at most, so the sum cannot pass 999 or overflow.
    if (s.empty() || s.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

// The settings are filled in only when an object was read; the notice is passed on for the caller
// to show.
SettingsRead read_settings(const fs::path& file) {
    SettingsRead result;
    const shell::DataFileRead read = shell::read_json_data_file(file, {shell::JsonShape::Object});
    if (read.read()) result.settings = read.value;
    result.notice = shell::set_aside_notice(read);
    return result;
}

Json load_settings(const fs::path& file) { return read_settings(file).settings; }

shell::SaveResult save_settings(const Json& settings, const fs::path& file) {
    const shell::DataFileRead read = shell::read_json_data_file(file, {shell::JsonShape::Object});
    // When the existing file may not be written over, the save ends here with the reason and the
    // file is not touched.
    if (!read.writable()) return shell::SaveResult::failure(file, shell::set_aside_notice(read));
    Json merged = read.read() ? read.value : Json::object();
    // Merged at the top level only: a nested object replaces the stored one whole. A key left out
    // of the settings given stays in the file, so leaving it out does not delete it.
    for (const auto& [key, value] : settings.items()) merged[key] = value;
    return shell::run_save(file, [&] {
        // A first save may find no folder yet, so it is made before the file is written.
        fs::create_directories(file.parent_path());
        base::write_json_file(file, merged, SETTINGS_FORMAT);
    });
}

// The fallback stands for a missing key only. A key that is there with null counts as false, even
// when the fallback is true.
bool setting_truth(const Json& settings, std::string_view key, bool fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(std::string(key));
    return it == settings.end() ? fallback : truth(*it);
}

std::string detail_mode(const Json& settings) {
    const std::string mode = base::json_string(settings, "detail_mode", "details");
    // Any value but "name" counts as "details", so callers have just two modes to handle.
    return mode == "name" ? "name" : "details";
}

std::optional<Json> read_json_file(const fs::path& path) {
    return base::read_json_file(path, base::BomPolicy::Skip);
}

// Anything but a string counts as empty text. Quotes around the text are taken off, variables
// expanded, and only then is the drive form resolved, since a variable may itself hold one. The
// folder must exist now.
std::optional<fs::path> folder_from_setting(const Json& value) {
    std::string text = value.is_string() ? value.get<std::string>() : std::string();
    text = base::python_strip(text);
    while (!text.empty() && text.front() == '"') text.erase(0, 1);
    while (!text.empty() && text.back() == '"') text.pop_back();
    if (text.empty()) return std::nullopt;
    text = absolute_drive_path(base::expand_environment_variables(text, true));
    if (text.empty() || !is_folder(text)) return std::nullopt;
    return fs::path(text);
}

// A missing, unusable or vanished start folder gives the default path, which is not itself checked
// here.
fs::path configured_start_folder(const Json& settings) {
    const Json value = settings.is_object() && settings.contains("start_folder")
                           ? settings["start_folder"]
                           : Json();
    if (auto folder = folder_from_setting(value)) return *folder;
    return DEFAULT_START_PATH;
}

fs::path configured_start_folder() { return configured_start_folder(load_settings()); }

std::map<std::string, std::string> load_keyboard_shortcuts(const Json&) {
    std::map<std::string, std::string> shortcuts;
    // Keyed by action, so if an action were listed twice the later shortcut would stand.
    for (const auto& s : DEFAULT_SHORTCUTS) shortcuts[s.action] = s.shortcut;
    return shortcuts;
}

// Pieces may come in any order and case; "-" separates like "+". "Ctrl+Shift+n" gives ctrl, shift
// and the character N. Unknown pieces are passed over, and if several keys are named the last one
// stands. With no key, or with the Windows key, the result is nothing.
std::optional<ParsedShortcut> parse_shortcut_text(std::string_view text) {
    ParsedShortcut result;
    bool windows = false, has_key = false;
    for (const auto& raw : base::split(base::replace_all(text, "-", "+"), '+')) {
        const std::string piece = base::to_lower_unicode(base::python_strip(raw));
        if (piece.empty()) continue;
        if (piece == "ctrl" || piece == "control") {
            result.ctrl = true;
        } else if (piece == "alt") {
            result.alt = true;
        } else if (piece == "shift") {
            result.shift = true;
        } else if (piece == "win" || piece == "windows" || piece == "windows key") {
            windows = true;
        } else if (const auto c = single_code_point(piece)) {
            ShortcutKey key;
            key.kind = ShortcutKey::Kind::Character;
            // Letters a to z are kept as capitals: n, 110, becomes N, 78. Other characters stay as
            // they are.
            key.character = *c >= U'a' && *c <= U'z' ? *c - 32 : *c;
            result.key = key;
            has_key = true;
        } else {
            bool named = false;
            for (const auto& k : KEY_NAME_CODES) {
                if (piece == k.name) {
                    result.key = {ShortcutKey::Kind::Named, 0, k.key, 0};
                    has_key = named = true;
                    break;
                }
            }
            // A lone "f" was already taken as a character above, so this needs a digit after it:
            // "f5" gives function key 5, while "f25" is out of range and sets no key.
            if (!named && piece.size() >= 2 && piece[0] == 'f') {
                if (auto n = digits_number(piece.substr(1)); n && *n >= 1 && *n <= 24) {
                    result.key = {ShortcutKey::Kind::Function, 0, NamedKey::Space, *n};
                    has_key = true;
                }
            }
        }
    }
    if (windows || !has_key) return std::nullopt;
    return result;
}

// Only the listed endings are hidden, in any case: "Notes.LNK" shows as "Notes", but "Notes.txt"
// keeps its ending.
std::string sendto_display_name(const fs::path& path) {
    static const char* const HIDDEN[] = {".lnk",    ".desktop",  ".desklink",
                                         ".mydocs", ".mapimail", ".zfsendtotarget"};
    const std::string extension = base::to_lower_ascii(path.extension().string());
    for (const char* e : HIDDEN)
        if (extension == e) return path.stem().string();
    return path.filename().string();
}

// Brings menu texts to one form for comparing: "&Send to..." and "send to" both give "send to".
std::string shell_menu_text(std::string_view text) {
    std::string t = base::replace_all(text, "&", "");
    t = base::replace_all(t, "\t", " ");
    t = base::replace_all(t, "...", "");
    return base::casefold(base::python_strip(t));
}

std::string dropbox_download_link(std::string_view link) {
    std::string t = base::python_strip(link);
    if (t.empty()) return t;
    // Only the parameter itself changes: a link that merely ends in a 0 is left alone.
    if (t.size() >= 4 && t.compare(t.size() - 4, 4, "dl=0") == 0) {
        t.back() = '1';
        return t;
    }
    if (t.back() == '0' || t.back() == '1') return t;
    // Reached when the parameter stands before others: "?dl=0&x=y" becomes "?dl=1&x=y".
    if (t.find("dl=0") != std::string::npos) return base::replace_all(t, "dl=0", "dl=1");
    return t;
}

std::optional<fs::path> quilmo_attachment_path_from_clipboard_text(std::string_view text,
                                                                   const fs::path& attach_dir) {
    std::string t = base::python_strip(text);
    // One matching pair of quotes is taken off; the size test keeps a lone quote mark from
    // counting as both ends.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        t = base::python_strip(std::string_view(t).substr(1, t.size() - 2));
    if (t.empty() || t.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    t = absolute_drive_path(base::expand_environment_variables(t));
    const fs::path path(t);
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    // Both paths have links and ".." resolved before they are compared, so a link inside the
    // folder is judged by where it leads. The file itself need not exist.
    const fs::path normal = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    const fs::path folder = fs::weakly_canonical(fs::absolute(attach_dir), ec);
    if (ec) return std::nullopt;
    const fs::path relative = normal.lexically_relative(folder);
    // "." is the attachment folder itself and a leading ".." lies outside it: with folder /d/att,
    // the path /d/att/../x resolves to /d/x, which is "../x" from there, and is refused.
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    return normal;
}

fs::path main_menu_data_folder() {
    const std::string env = base::env(MAIN_MENU_DATA_ENV);
    const fs::path folder = env.empty()
                                ? platform::map_windows_path(MAIN_MENU_DEFAULT_DATA_FOLDER_WINDOWS)
                                : fs::path(env);
    // A pointer file in the chosen folder, whether that came from the environment or the default,
    // can name another. It is followed once: a pointer in the named folder is not read.
    if (const auto pointer = read_json_file(folder / MAIN_MENU_LOCATION_POINTER_FILE_NAME);
        pointer && pointer->is_object()) {
        const std::string named = base::python_strip(base::json_string(*pointer, "data_folder"));
        if (!named.empty()) return named;
    }
    return folder;
}

fs::path main_menu_file() { return main_menu_data_folder() / "main_menu.json"; }

// 0 is the answer for each failure alike: an unreadable file, undecodable text, a bad INI, a
// missing value or one that is no whole number. Callers cannot tell these from a stored 0.
int quilmo_sound_preference(const fs::path& ini_file) {
    std::string bytes;
    try {
        bytes = base::read_file_bytes(ini_file);
    } catch (const std::exception&) {
        return 0;
    }
    const auto text = base::decode_cp1252(bytes);
    if (!text) return 0;
    const base::IniResult ini = base::parse_ini(*text, base::ini_key_file_dialect());
    if (!ini.file) return 0;
    const auto value = ini.file->get("Sound Preference Settings", "SoundPreferenceSettings");
    if (!value) return 0;
    return whole_number(*value).value_or(0);
}

}  // namespace quilmo::filemanager
