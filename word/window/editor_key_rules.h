// How QuilmoWord's window reads a key of its document editor or of its window-wide
// hook: the key code (the toolkit's named keys, letters in upper case, digits, keypad
// digits), the character, the raw code (the toolkit's own key value: a GDK key value
// here; the editor's own events have none) and the modifiers.
#pragma once

#include <optional>

namespace quilmo::word {

// The toolkit's key codes these rules name (the UI side checks them against wx).
namespace keys {
inline constexpr int BACK = 8;
inline constexpr int TAB = 9;
inline constexpr int RETURN = 13;
inline constexpr int SPACE = 32;
inline constexpr int DELETE = 127;
inline constexpr int END = 312;
inline constexpr int HOME = 313;
inline constexpr int LEFT = 314;
inline constexpr int UP = 315;
inline constexpr int RIGHT = 316;
inline constexpr int DOWN = 317;
inline constexpr int NUMPAD0 = 324;
inline constexpr int NUMPAD9 = 333;
inline constexpr int F1 = 340;
inline constexpr int F3 = 342;
inline constexpr int F10 = 349;
inline constexpr int F24 = 363;
inline constexpr int PAGEUP = 366;
inline constexpr int PAGEDOWN = 367;
inline constexpr int APPLICATIONS = 395;
// GDK key values of the keypad digits and of F6, for the raw code.
inline constexpr long GDK_KP_0 = 0xffb0;
inline constexpr long GDK_KP_9 = 0xffb9;
inline constexpr long GDK_F6 = 0xffc3;
inline constexpr long GDK_SEMICOLON = 0x3b;
inline constexpr long GDK_APOSTROPHE = 0x27;
}  // namespace keys

struct EditorKey {
    int key_code = 0;
    int unicode = 0;  // 0: the key gives no character
    std::optional<long> raw_key_code;
    bool control = false, shift = false, alt = false;
    /// The physical key's value without Shift (a GDK key value), where the window's
    /// hook can read it: a shifted digit's raw code is its symbol.
    std::optional<long> unshifted_key_value;

    bool no_modifiers() const { return !control && !shift && !alt; }
};

/// A character (Space too) without Ctrl or Alt.
bool is_plain_printable_editor_key(const EditorKey& key);
/// Ctrl with `letter` by key code, character or raw code; never for F1 to F24, and for
/// Tab only by the raw code.
bool ctrl_letter_key(const EditorKey& key, char letter);
/// Ctrl+Alt+Z without Shift.
bool is_context_help_editor_key(const EditorKey& key);
/// Ctrl+Shift+Z without Alt.
bool is_quick_navigation_toggle_key(const EditorKey& key);
/// Digits 1 to 9 give 1 to 9 and 0 gives 10, on the main row or the keypad.
std::optional<int> key_to_point_number(long key);
/// The key code, else the character, else the raw code, else the unshifted key value,
/// as a point number.
std::optional<int> event_to_point_number(const EditorKey& key);

enum class PointKeyAction { none, set, go_to };
struct PointKey {
    PointKeyAction action = PointKeyAction::none;
    int number = 0;
};
/// Ctrl+Shift+digit sets point n, Alt+Shift+digit goes to it.
PointKey quilmo_point_key(const EditorKey& key);

/// The keys the selection anchors forget: arrows, Home and End without Shift.
bool is_plain_movement_key(const EditorKey& key);

}  // namespace quilmo::word
