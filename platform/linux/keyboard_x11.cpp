// Keyboard area: XTest for synthetic keys, XQueryKeymap for key state.
#include <quilmo/platform/keyboard.h>

#include "platform/linux/x11_display.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <cctype>
#include <mutex>

#include "platform/linux/backend_slot.h"

namespace quilmo::platform {
namespace {

// Keys whose held state would turn a synthetic Ctrl+V into another command.
constexpr std::array<KeySym, 11> MODIFIER_KEYS = {
    XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,           XK_Alt_R,
    XK_Meta_L,  XK_Meta_R,  XK_Super_L,   XK_Super_R,   XK_ISO_Level3_Shift};

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, and a plain char holding a byte of 0x80 or
    // above can be negative, hence the cast to unsigned char first.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The keysyms a name stands for: the pair for ctrl/shift/alt/super, else one.
std::vector<KeySym> keysyms_for(std::string_view name) {
    // Only the modifier names are matched without regard to case. In a pair the left key comes
    // first, which matters because send_keys presses the first keysym while key_is_down accepts
    // either.
    std::string folded = lower(name);
    if (folded == "ctrl" || folded == "control") return {XK_Control_L, XK_Control_R};
    if (folded == "shift") return {XK_Shift_L, XK_Shift_R};
    if (folded == "alt") return {XK_Alt_L, XK_Alt_R};
    if (folded == "super" || folded == "win" || folded == "windows")
        return {XK_Super_L, XK_Super_R};
    // XStringToKeysym is case-sensitive and needs a terminated string, so the caller's spelling is
    // copied unchanged: "Return" is a keysym name, "return" is not.
    std::string exact(name);
    KeySym sym = XStringToKeysym(exact.c_str());
    if (sym == NoSymbol) return {};
    return {sym};
}

// XQueryKeymap fills 32 bytes with one bit per keycode, lowest bit first. Keycode 37 is byte 4 (37
// / 8), bit 5 (37 % 8). Code 0 is what XKeysymToKeycode gives for a keysym on no key, so it counts
// as not held.
bool held(const char keys[32], KeyCode code) {
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

// Works from one snapshot of the keyboard and sends a release for each listed modifier that is
// down in it. Nothing here presses them again, and the caller must hold the connection lock.
void release_held_modifiers(Display* d) {
    char keys[32];
    XQueryKeymap(d, keys);
    for (KeySym sym : MODIFIER_KEYS) {
        KeyCode code = XKeysymToKeycode(d, sym);
        if (held(keys, code)) XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
}

// One "a+b+c" group: press in order, release in reverse.
bool type_group(Display* d, const std::vector<KeyCode>& codes) {
    for (KeyCode code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
    // Releasing backwards keeps a modifier down until the key it modifies is up: ctrl+v becomes
    // ctrl down, v down, v up, ctrl up.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
    }
    return true;
}

bool xtest_available(Display* d) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XTestQueryExtension(d, &event_base, &error_base, &major, &minor) != 0;
}

// Every method holds the connection's lock from its first use of the display to its return, so key
// sequences sent by two threads through here cannot interleave. A missing display makes each
// method return false.
class X11Keyboard final : public KeyboardBackend {
  public:
    bool send_paste(WindowHandle focus) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display || !xtest_available(c.display)) return false;
        // A focus of 0 skips this check; otherwise the window must still exist before any key
        // event goes out.
        if (focus != 0 && !x11::window_exists(c.display, focus)) return false;
        release_held_modifiers(c.display);
        KeyCode ctrl = XKeysymToKeycode(c.display, XK_Control_L);
        KeyCode v = XKeysymToKeycode(c.display, XK_v);
        if (ctrl == 0 || v == 0) return false;
        type_group(c.display, {ctrl, v});
        // Xlib buffers requests, so without this the events could stay unsent after the return.
        // False keeps the events already queued for the program.
        XSync(c.display, False);
        return true;
    }

    // Spaces separate groups and '+' joins the keys of one group: "ctrl+a Delete" becomes
    // {Control_L, a} and then {Delete}. Repeated spaces are skipped, and a text without groups
    // sends nothing and returns true.
    bool send_keys(std::string_view keys) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display || !xtest_available(c.display)) return false;
        // Resolve everything first so an unknown name sends nothing.
        std::vector<std::vector<KeyCode>> groups;
        std::size_t start = 0;
        while (start < keys.size()) {
            std::size_t end = keys.find(' ', start);
            if (end == std::string_view::npos) end = keys.size();
            std::string_view group = keys.substr(start, end - start);
            start = end + 1;
            if (group.empty()) continue;
            std::vector<KeyCode> codes;
            std::size_t part_start = 0;
            // The test is <= so that a trailing '+' still yields a last, empty part, which is
            // looked up like the others instead of being dropped.
            while (part_start <= group.size()) {
                std::size_t plus = group.find('+', part_start);
                if (plus == std::string_view::npos) plus = group.size();
                auto syms = keysyms_for(group.substr(part_start, plus - part_start));
                if (syms.empty()) return false;
                KeyCode code = XKeysymToKeycode(c.display, syms.front());
                if (code == 0) return false;
                codes.push_back(code);
                part_start = plus + 1;
            }
            groups.push_back(std::move(codes));
        }
        for (const auto& codes : groups) type_group(c.display, codes);
        XSync(c.display, False);
        return true;
    }

    bool key_is_down(std::string_view key) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display) return false;
        char keys[32];
        // Reading the key state is part of the core protocol, so this method does not ask for
        // XTest.
        XQueryKeymap(c.display, keys);
        for (KeySym sym : keysyms_for(key)) {
            if (held(keys, XKeysymToKeycode(c.display, sym))) return true;
        }
        return false;
    }
};

// The free functions below fetch the backend from this slot on every call and keep no copy of it,
// which is what lets set_keyboard_for_testing replace it.
detail::BackendSlot<KeyboardBackend> keyboard_slot([]() -> std::shared_ptr<KeyboardBackend> {
    return std::make_shared<X11Keyboard>();
});

std::shared_ptr<KeyboardBackend> keyboard_area() { return keyboard_slot.get(); }

}  // namespace

void set_keyboard_for_testing(std::shared_ptr<KeyboardBackend> replacement) {
    keyboard_slot.set(std::move(replacement));
}

bool send_paste(WindowHandle focus) { return keyboard_area()->send_paste(focus); }
bool send_keys(std::string_view keys) { return keyboard_area()->send_keys(keys); }
bool key_is_down(std::string_view key) { return keyboard_area()->key_is_down(key); }

}  // namespace quilmo::platform
