// Hotkeys area: XGrabKey on the root window over a connection of its own, so
// that the grabbed key presses are never read by another area. The connection
// is watched from the GLib main loop the toolkit runs, so callbacks come on the
// UI thread. Each hotkey is grabbed once per lock state (Caps Lock, Num Lock),
// and a grab another client already holds is reported as a failure for that key.
#include <quilmo/platform/hotkeys.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/x11_display.h"

namespace quilmo::platform {

std::shared_ptr<HotkeysBackend> make_x11_hotkeys_backend();

namespace {

using x11::without_errors;

struct Grab {
    KeyCode code = 0;
    unsigned int modifiers = 0;
    HotkeyCallback callback;
};

class X11Hotkeys final : public HotkeysBackend {
  public:
    X11Hotkeys() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        root_ = DefaultRootWindow(display_);
        num_lock_ = num_lock_mask();
        watch_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &X11Hotkeys::on_readable, this);
    }
    ~X11Hotkeys() override {
        if (watch_) g_source_remove(watch_);
        if (display_) XCloseDisplay(display_);
    }

    bool register_hotkey(int id, std::string_view combination, HotkeyCallback callback) override {
        std::lock_guard lock(mutex_);
        if (!display_ || grabs_.count(id)) return false;
        const auto parsed = parse(combination);
        if (!parsed) return false;
        const KeyCode code = parsed->first;
        const unsigned int modifiers = parsed->second;
        const bool grabbed = without_errors(display_, [&] {
            for (unsigned int variant : lock_variants())
                XGrabKey(display_, code, modifiers | variant, root_, True, GrabModeAsync,
                         GrabModeAsync);
        });
        if (!grabbed) {
            // Give back the variants that were ours before another client's refusal.
            ungrab(code, modifiers);
            return false;
        }
        grabs_[id] = {code, modifiers, std::move(callback)};
        return true;
    }

    bool unregister_hotkey(int id) override {
        std::lock_guard lock(mutex_);
        const auto found = grabs_.find(id);
        if (found == grabs_.end()) return false;
        ungrab(found->second.code, found->second.modifiers);
        grabs_.erase(found);
        return true;
    }

  private:
    static gboolean on_readable(gint, GIOCondition, gpointer self) {
        static_cast<X11Hotkeys*>(self)->drain();
        return G_SOURCE_CONTINUE;
    }

    void drain() {
        std::vector<HotkeyCallback> due;
        std::vector<int> ids;
        {
            std::lock_guard lock(mutex_);
            while (display_ && XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != KeyPress) continue;
                const unsigned int state =
                    event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
                for (const auto& [id, grab] : grabs_)
                    if (grab.code == event.xkey.keycode && grab.modifiers == state) {
                        due.push_back(grab.callback);
                        ids.push_back(id);
                    }
            }
        }
        // Outside the lock: a callback may register or unregister hotkeys.
        for (std::size_t i = 0; i < due.size(); ++i)
            if (due[i]) due[i](ids[i]);
    }

    std::vector<unsigned int> lock_variants() const {
        return {0, LockMask, num_lock_, LockMask | num_lock_};
    }

    void ungrab(KeyCode code, unsigned int modifiers) {
        without_errors(display_, [&] {
            for (unsigned int variant : lock_variants())
                XUngrabKey(display_, code, modifiers | variant, root_);
        });
    }

    // The modifier bit the server gives Num Lock (Mod2 on most layouts).
    unsigned int num_lock_mask() const {
        unsigned int mask = 0;
        XModifierKeymap* map = XGetModifierMapping(display_);
        const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
        if (map && num_lock != 0)
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock)
                        mask = 1u << modifier;
        if (map) XFreeModifiermap(map);
        return mask;
    }

    // "ctrl+alt+super+p": modifiers by name, the last part an X keysym name.
    std::optional<std::pair<KeyCode, unsigned int>> parse(std::string_view combination) const {
        unsigned int modifiers = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t plus = combination.find('+', start);
            if (plus == std::string_view::npos || plus + 1 == combination.size()) break;
            const std::string_view part = combination.substr(start, plus - start);
            if (part == "ctrl" || part == "control")
                modifiers |= ControlMask;
            else if (part == "alt")
                modifiers |= Mod1Mask;
            else if (part == "shift")
                modifiers |= ShiftMask;
            else if (part == "super" || part == "win")
                modifiers |= Mod4Mask;
            else
                return std::nullopt;
            start = plus + 1;
        }
        const std::string name(combination.substr(start));
        const KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol) return std::nullopt;
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0) return std::nullopt;
        return std::make_pair(code, modifiers);
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
    Window root_ = 0;
    unsigned int num_lock_ = 0;
    guint watch_ = 0;
    std::map<int, Grab> grabs_;
};

}  // namespace

std::shared_ptr<HotkeysBackend> make_x11_hotkeys_backend() {
    return std::make_shared<X11Hotkeys>();
}

}  // namespace quilmo::platform
