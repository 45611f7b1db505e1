// Every re-assignable keyboard command of the media centre as one row of a fixed
// table, the user's assignments in the settings, and the shortcut text format.
//
// Shortcut texts are parsed to a key code of our own (Key), never to a Windows
// virtual-key or toolkit number, so each consumer maps keys itself: "Up" is the
// Up arrow and never the '&' character, "Ctrl+#" is '#' and never End.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// Neutral key codes: printable ASCII keys (33..126, letters upper case) and Space
/// are their character codes; the other keys sit above the character range.
enum class Key : int {
    Space = 32,
    Up = 0x100,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    Enter,
    Insert,
    Delete,
    Escape,
    Tab,
    F1 = 0x200,  // F1 + (n - 1) for F1..F24
    F24 = F1 + 23,
};

constexpr Key character_key(char c) { return static_cast<Key>(static_cast<unsigned char>(c)); }
constexpr Key function_key(int n) { return static_cast<Key>(static_cast<int>(Key::F1) + n - 1); }

// Hotkey modifier flags (the values of the Windows hotkey API).
constexpr int MOD_ALT = 1;
constexpr int MOD_CONTROL = 2;
constexpr int MOD_SHIFT = 4;
constexpr int MOD_WIN = 8;

struct Hotkey {
    int modifiers = 0;
    Key key = Key::Space;
    bool operator==(const Hotkey&) const = default;
};

/// Toolkit accelerator flags (wx ACCEL_*) and toolkit key code (WXK_* or character).
struct Accelerator {
    int flags = 0;
    int key_code = 0;
    bool operator==(const Accelerator&) const = default;
};

/// Modifier flags and key of a shortcut text; none when it is not a valid shortcut.
std::optional<Hotkey> parse_hotkey(std::string_view text);
/// A window accelerator for the text; none when invalid or when it uses Win.
std::optional<Accelerator> parse_accelerator(std::string_view text);
/// The key of one key name ("Page Up", "esc", "f5", "a", ","); none when unknown.
std::optional<Key> key_name_to_code(std::string_view name);
/// "A", "F5", "PageUp", ","; empty for a code that has no name.
std::string display_key_name(Key key);
/// "Ctrl+Alt+Shift+Win+<key name>" with the modifiers present; empty when invalid.
std::string normalize_shortcut_text(std::string_view text);
/// The toolkit's key code for a key (WXK_UP for Up, 'A' for A).
int to_wx_key_code(Key key);
/// The X keysym name of a key ("Up", "Prior", "a", "comma", "F5").
std::string keysym_name(Key key);
/// A hotkey in the platform's combination form for system-wide registration:
/// "ctrl+alt+super+p", "ctrl+alt+super+Prior".
std::string hotkey_combination(const Hotkey& hotkey);

// Fixed feature switches that hide rows.
constexpr bool CD_IMPORT_TASK_VISIBLE = false;
constexpr bool RADIO_HISTORY_VISIBLE = true;
constexpr bool SONG_HISTORY_VISIBLE = true;

struct ShortcutAction {
    std::string key{};
    std::string name{};
    std::string default_shortcut{};  // canonical; empty for none
    std::string description{};
    std::string scope{};              // "main", "player", "both" or "global"
    std::string command_id{};         // window command name ("ID_PLAY", "ID_STOP"); empty for none
    std::string legacy_global_key{};  // global rows: the action's key in global_hotkeys
    bool default_global = false;      // global rows: registered system-wide by default
};

struct ShortcutEntry {
    std::string shortcut{};  // canonical; empty for none
    bool global = false;
    bool operator==(const ShortcutEntry&) const = default;
};

struct GlobalHotkeyAction {
    std::string_view action;
    std::string_view label;
    std::string_view default_shortcut;
    bool default_global;
};

/// The 26 global actions in order.
const std::vector<GlobalHotkeyAction>& global_hotkey_actions();

/// All 113 rows in table order, hidden ones included (SHORTCUT_ACTIONS).
const std::vector<ShortcutAction>& shortcut_action_table();
/// The visible rows sorted by name, case-insensitively; equal names keep table order.
const std::vector<ShortcutAction>& shortcut_actions();
/// The visible row with that key, or null.
const ShortcutAction* shortcut_action_by_key(std::string_view key);

/// Fresh map: action key -> {"shortcut", "global"} defaults, in name order.
nlohmann::ordered_json default_shortcut_settings();
/// Fresh map: global action -> its default shortcut when global by default, else "".
nlohmann::ordered_json default_global_hotkeys();

/// Rebuilds data["shortcuts"] (and global_hotkeys from it); returns the new shortcuts.
nlohmann::ordered_json migrate_shortcut_settings(UserData& data,
                                                 bool migrate_legacy_global = false);

/// The load's shortcut repairs in order: the rebuild, the dated one-time repairs
/// (each keyed by a flag stored in data), the version-6 repair and the rebuild of
/// global_hotkeys. True when a flagged repair ran or the version-6 repair changed an entry.
bool repair_shortcut_settings(UserData& data, long long loaded_version, bool migrate_legacy_global);

/// The action's entry; stores the default map first when data has none.
ShortcutEntry shortcut_entry(UserData& data, std::string_view key);
/// Stores the canonical shortcut (empty when invalid) and the flag, mirroring it
/// into global_hotkeys for global rows.
void set_shortcut_entry(UserData& data, std::string_view key, std::string_view shortcut,
                        bool is_global);

/// The flag keys of the dated repairs, in the order they run.
const std::vector<std::string_view>& shortcut_repair_flags();

}  // namespace quilmo::media
