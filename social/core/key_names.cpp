// Key names of the compose log, on the toolkit's key numbers (constants only).
#include <wx/defs.h>

#include "social/core/diagnostic_log.h"

namespace quilmo::social {

// A key without a name here comes back as its decimal number, so no code gives an empty name. The
// main Enter key and the keypad's are told apart.
std::string compose_key_name(const KeyPress& key) {
    switch (key.key_code) {
        case WXK_LEFT:
            return "Left";
        case WXK_RIGHT:
            return "Right";
        case WXK_UP:
            return "Up";
        case WXK_DOWN:
            return "Down";
        case WXK_HOME:
            return "Home";
        case WXK_END:
            return "End";
        case WXK_PAGEUP:
            return "PageUp";
        case WXK_PAGEDOWN:
            return "PageDown";
        case WXK_RETURN:
            return "Enter";
        case WXK_NUMPAD_ENTER:
            return "NumpadEnter";
        default:
            return std::to_string(key.key_code);
    }
}

// Modifiers come in the fixed order Control, Alt, Shift, whichever was pressed first: Shift and
// Control held together give "Control+Shift".
std::string compose_key_modifiers(const KeyPress& key) {
    std::string out;
    auto add = [&](bool held, const char* name) {
        if (!held) return;
        if (!out.empty()) out += "+";
        out += name;
    };
    add(key.control, "Control");
    add(key.alt, "Alt");
    add(key.shift, "Shift");
    return out.empty() ? "None" : out;
}

// Answers by the key code alone, so Shift+Left counts as well as Left. The two Enter keys have
// names above but are false here, as are keypad arrows, which carry codes of their own.
bool is_text_navigation_key(const KeyPress& key) {
    switch (key.key_code) {
        case WXK_LEFT:
        case WXK_RIGHT:
        case WXK_UP:
        case WXK_DOWN:
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace quilmo::social
