/*
 * Sorts key presses into what the window's commands ask about: printable characters, Ctrl with a
 * letter, point digits, plain movement. The tests read just the key record they are given and keep
 * no state. Because one key can report itself through several codes, the letter and digit tests
 * try these in turn.
 */
#include "word/window/editor_key_rules.h"

namespace quilmo::word {

bool is_plain_printable_editor_key(const EditorKey& key) {
    if (key.control || key.alt || key.unicode == 0) return false;
    return key.unicode >= 32 && key.unicode < 0x110000;
}

bool ctrl_letter_key(const EditorKey& key, char letter) {
    if (!key.control) return false;
    if (key.key_code >= keys::F1 && key.key_code <= keys::F24) return false;
    // Both cases are worked out, so a caller may pass either: 'b' (98) gives 66 and 98, and the
    // key matches on either code.
    const long upper = letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
    const long lower = upper >= 'A' && upper <= 'Z' ? upper + 32 : upper;
    const auto is_letter = [&](long code) { return code == upper || code == lower; };
    const long raw = key.raw_key_code.value_or(0);
    if (key.key_code == keys::TAB) return is_letter(raw);
    return is_letter(key.key_code) || is_letter(key.unicode) || is_letter(raw);
}

bool is_context_help_editor_key(const EditorKey& key) {
    return key.control && key.alt && !key.shift && (key.key_code == 'Z' || key.key_code == 'z');
}

bool is_quick_navigation_toggle_key(const EditorKey& key) {
    return key.control && key.shift && !key.alt && (key.key_code == 'Z' || key.key_code == 'z');
}

std::optional<int> key_to_point_number(long key) {
    if (key >= '1' && key <= '9') return static_cast<int>(key - '0');
    if (key == '0') return 10;
    // Zero is left out of this range because it stands for 10, not 0; key code 326 gives 326 - 324
    // = 2.
    if (key > keys::NUMPAD0 && key <= keys::NUMPAD9) return static_cast<int>(key - keys::NUMPAD0);
    if (key == keys::NUMPAD0) return 10;
    if (key > keys::GDK_KP_0 && key <= keys::GDK_KP_9)
        return static_cast<int>(key - keys::GDK_KP_0);
    if (key == keys::GDK_KP_0) return 10;
    return std::nullopt;
}

std::optional<int> event_to_point_number(const EditorKey& key) {
    if (auto n = key_to_point_number(key.key_code)) return n;
    if (key.unicode != 0)
        if (auto n = key_to_point_number(key.unicode)) return n;
    if (key.raw_key_code)
        if (auto n = key_to_point_number(*key.raw_key_code)) return n;
    if (key.unshifted_key_value)
        if (auto n = key_to_point_number(*key.unshifted_key_value)) return n;
    return std::nullopt;
}

PointKey quilmo_point_key(const EditorKey& key) {
    const std::optional<int> number = event_to_point_number(key);
    if (!number) return {};
    // Ctrl, Alt and Shift together match neither line and give no action.
    if (key.control && key.shift && !key.alt) return {PointKeyAction::set, *number};
    if (key.alt && key.shift && !key.control) return {PointKeyAction::go_to, *number};
    return {};
}

bool is_plain_movement_key(const EditorKey& key) {
    if (key.shift) return false;
    switch (key.key_code) {
        case keys::LEFT:
        case keys::RIGHT:
        case keys::UP:
        case keys::DOWN:
        case keys::HOME:
        case keys::END:
            return true;
        default:
            return false;
    }
}

}  // namespace quilmo::word
