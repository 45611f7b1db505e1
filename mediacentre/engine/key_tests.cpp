// Everything that needs the toolkit's key numbers is in this file, so the rest
// of the engine compiles without wx.
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/shortcut_actions.h"

#include <wx/defs.h>

namespace quilmo::media {

bool is_enter_key(int key_code) { return key_code == WXK_RETURN || key_code == WXK_NUMPAD_ENTER; }

std::optional<char> key_event_digit(int key_code) {
    if (key_code >= '0' && key_code <= '9') return static_cast<char>(key_code);
    if (key_code >= WXK_NUMPAD0 && key_code <= WXK_NUMPAD9)
        return static_cast<char>('0' + (key_code - WXK_NUMPAD0));
    return std::nullopt;
}

int to_wx_key_code(Key key) {
    switch (key) {
        case Key::Up:
            return WXK_UP;
        case Key::Down:
            return WXK_DOWN;
        case Key::Left:
            return WXK_LEFT;
        case Key::Right:
            return WXK_RIGHT;
        case Key::PageUp:
            return WXK_PAGEUP;
        case Key::PageDown:
            return WXK_PAGEDOWN;
        case Key::Home:
            return WXK_HOME;
        case Key::End:
            return WXK_END;
        case Key::Enter:
            return WXK_RETURN;
        case Key::Insert:
            return WXK_INSERT;
        case Key::Delete:
            return WXK_DELETE;
        case Key::Escape:
            return WXK_ESCAPE;
        case Key::Tab:
            return WXK_TAB;
        case Key::Space:
            return WXK_SPACE;
        default:
            break;
    }
    const int c = static_cast<int>(key), f1 = static_cast<int>(Key::F1);
    if (c >= f1 && c <= static_cast<int>(Key::F24)) return WXK_F1 + (c - f1);
    return c;  // printable characters are their own toolkit codes
}

}  // namespace quilmo::media
