// The file manager's settings.json (merged on save, so keys it does not know
// survive), the shortcut texts, the shell captions, share links, staged
// attachments named on the clipboard and the sound preference of the JAWS files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "filemanager/constants.h"
#include "shell/data_files.h"

namespace quilmo::filemanager {

using Json = nlohmann::ordered_json;

struct SettingsRead {
    Json settings = Json::object();
    /// What to tell the user about a file that had to be set aside ("" for nothing).
    std::string notice;
};

/// The settings object; anything but a readable JSON object gives an empty one,
/// and a file that is there but unusable is set aside first.
SettingsRead read_settings(const std::filesystem::path& file = settings_file());
Json load_settings(const std::filesystem::path& file = settings_file());
/// Replaces the given keys in the current object and writes it whole (two-space
/// indentation, ASCII escapes), atomically. Refuses to write over a file that could
/// be neither read nor set aside.
shell::SaveResult save_settings(const Json& settings,
                                const std::filesystem::path& file = settings_file());

/// A flag as the settings hold it: false, 0, "", null and empty containers are false.
bool setting_truth(const Json& settings, std::string_view key, bool fallback);
/// "details" or "name"; anything else reads as "details".
std::string detail_mode(const Json& settings);

/// The parsed JSON of a UTF-8 file (a byte-order mark allowed); nothing when
/// missing, unreadable or not JSON.
std::optional<Json> read_json_file(const std::filesystem::path& path);

/// A stored or typed folder: trimmed, outer double quotes removed, %NAME% and ~
/// expanded, drive forms made absolute; only an existing folder counts.
std::optional<std::filesystem::path> folder_from_setting(const Json& value);
std::filesystem::path configured_start_folder(const Json& settings);
std::filesystem::path configured_start_folder();

/// Every action of the default shortcut table with its default text.
std::map<std::string, std::string> load_keyboard_shortcuts(const Json& settings);

struct ShortcutKey {
    enum class Kind { Character, Named, Function } kind = Kind::Character;
    char32_t character = 0;  // upper-cased for letters
    NamedKey named = NamedKey::Space;
    int function = 0;  // 1 to 24
    bool operator==(const ShortcutKey&) const = default;
};
struct ParsedShortcut {
    bool ctrl = false, alt = false, shift = false;
    ShortcutKey key;
    bool operator==(const ParsedShortcut&) const = default;
};
/// Nothing when the text names the Windows key or no key at all.
std::optional<ParsedShortcut> parse_shortcut_text(std::string_view text);

std::string sendto_display_name(const std::filesystem::path& path);
/// The form in which verb captions are compared: no "&" or "...", tabs as spaces,
/// trimmed and case-folded.
std::string shell_menu_text(std::string_view text);

/// A share link's direct-download form: a trailing "dl=0" becomes "dl=1", and in
/// a link ending in neither digit every "dl=0" does.
std::string dropbox_download_link(std::string_view link);
/// The staged attachment a clipboard text names: a file inside the attach folder.
std::optional<std::filesystem::path> quilmo_attachment_path_from_clipboard_text(
    std::string_view text, const std::filesystem::path& attach_dir = quilmo_attach_dir());

/// QuilmoMainMenu's data folder: the folder its pointer file (data_location.json in
/// its default folder, $QUILMO_MAIN_MENU_DATA or C:\QuilmoData\QuilmoMain Menu) names,
/// else the default folder; and its item file there.
std::filesystem::path main_menu_data_folder();
std::filesystem::path main_menu_file();

/// 0 speech only, 1 sound only, 2 both; read afresh each time, 0 when unreadable.
int quilmo_sound_preference(const std::filesystem::path& ini_file = quilmo_ini_file());

}  // namespace quilmo::filemanager
