// The key observer on X11: XRecord delivers every key event of the session to
// a thread with two connections of its own (one the record context's data
// stream, one for control and the paste grab); xkbcommon, kept in step with
// each press and release, turns keys into characters and knows dead keys.
// Keys this process sends through XTest are noted before they go out, and the
// observer takes the next matching event as ours.
#include <quilmo/platform/key_observer.h>

#include "platform/linux/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quilmo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// ---- what this process sent ----

struct SentKey {
    unsigned keycode;
    bool press;
    Clock::time_point when;
};

std::mutex sent_lock;
std::deque<SentKey> sent_keys;

void note_sent(unsigned keycode, bool press) {
    std::lock_guard lock(sent_lock);
    sent_keys.push_back({keycode, press, Clock::now()});
}

// Whether the event is one we sent: the oldest noted key of that code and kind.
bool take_sent(unsigned keycode, bool press) {
    std::lock_guard lock(sent_lock);
    const auto now = Clock::now();
    while (!sent_keys.empty() && now - sent_keys.front().when > std::chrono::seconds(5))
        sent_keys.pop_front();
    for (auto it = sent_keys.begin(); it != sent_keys.end(); ++it)
        if (it->keycode == keycode && it->press == press) {
            sent_keys.erase(it);
            return true;
        }
    return false;
}

void fake_key(Display* d, KeyCode code, bool press) {
    note_sent(code, press);
    XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
}

bool key_held(const char keys[32], KeyCode code) {
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

// Held keys that would turn a Ctrl+V into another command.
constexpr KeySym PASTE_SPOILERS[] = {XK_Shift_L, XK_Shift_R, XK_Control_L,       XK_Control_R,
                                     XK_Alt_L,   XK_Alt_R,   XK_Meta_L,          XK_Meta_R,
                                     XK_Super_L, XK_Super_R, XK_ISO_Level3_Shift};

// ---- the observer ----

bool is_dead(xkb_keysym_t sym) { return sym >= 0xfe50 && sym <= 0xfe93; }

ObservedKey::Kind kind_of(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_space:
        case XKB_KEY_KP_Space:
            return ObservedKey::Kind::Space;
        case XKB_KEY_BackSpace:
            return ObservedKey::Kind::BackSpace;
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            return ObservedKey::Kind::Return;
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
            return ObservedKey::Kind::Tab;
        case XKB_KEY_Escape:
            return ObservedKey::Kind::Escape;
        case XKB_KEY_Super_L:
        case XKB_KEY_Super_R:
        case XKB_KEY_Hyper_L:
        case XKB_KEY_Hyper_R:
            return ObservedKey::Kind::Super;
        case XKB_KEY_Shift_L:
        case XKB_KEY_Shift_R:
        case XKB_KEY_Control_L:
        case XKB_KEY_Control_R:
        case XKB_KEY_Alt_L:
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_L:
        case XKB_KEY_Meta_R:
        case XKB_KEY_ISO_Level3_Shift:
        case XKB_KEY_Caps_Lock:
        case XKB_KEY_Num_Lock:
            return ObservedKey::Kind::Modifier;
        default:
            return ObservedKey::Kind::Other;
    }
}

class X11KeyObserver;

// The observers of this process: our own injected Ctrl+V must not be caught by
// the paste grab of any of them.
std::mutex observers_lock;
std::vector<X11KeyObserver*> observers;

class X11KeyObserver final : public KeyObserver {
  public:
    explicit X11KeyObserver(std::string thread_name) : thread_name_(std::move(thread_name)) {
        std::lock_guard lock(observers_lock);
        observers.push_back(this);
    }
    ~X11KeyObserver() override {
        stop(1500);
        std::lock_guard lock(observers_lock);
        std::erase(observers, this);
    }

    /// While lifted (counted), the grab is off whatever is wanted.
    void lift_paste_grab(bool lift) {
        lifts_ += lift ? 1 : -1;
        wake();
    }

    bool start(Callback callback) override {
        if (thread_.joinable()) return true;
        callback_ = std::move(callback);
        if (pipe(wake_) != 0) return false;
        std::unique_lock lock(state_lock_);
        started_ = false;
        ok_ = false;
        thread_ = std::thread([this] { run(); });
        started_changed_.wait(lock, [this] { return started_; });
        if (!ok_) {
            lock.unlock();
            thread_.join();
            close_pipe();
        }
        return ok_;
    }

    void stop(int timeout_ms) override {
        if (!thread_.joinable()) return;
        stopping_ = true;
        wake();
        // The thread ends at its next poll; a thread that does not is left to the
        // process's exit rather than holding it up.
        std::unique_lock lock(state_lock_);
        if (ended_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [this] { return ended_; })) {
            lock.unlock();
            thread_.join();
            close_pipe();
        } else {
            thread_.detach();
        }
    }

    void set_paste_grab(bool on) override {
        paste_grab_wanted_ = on;
        wake();
    }

    bool paste_grab_active() const { return paste_grab_active_; }

  private:
    void wake() {
        if (wake_[1] >= 0) {
            const char one = 1;
            [[maybe_unused]] ssize_t n = write(wake_[1], &one, 1);
        }
    }

    void close_pipe() {
        for (int& fd : wake_)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
    }

    void report_start(bool ok) {
        std::lock_guard lock(state_lock_);
        started_ = true;
        ok_ = ok;
        started_changed_.notify_all();
    }

    bool load_keymap() {
        if (!xcb_) return false;
        const int32_t device = xkb_x11_get_core_keyboard_device_id(xcb_);
        if (device < 0) return false;
        xkb_keymap* keymap =
            xkb_x11_keymap_new_from_device(context_, xcb_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) return false;
        xkb_state* state = xkb_x11_state_new_from_device(keymap, xcb_, device);
        if (!state) {
            xkb_keymap_unref(keymap);
            return false;
        }
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        keymap_ = keymap;
        state_ = state;
        return true;
    }

    bool open() {
        x11::connection();  // its error handler first, so ours chain behind it
        control_ = XOpenDisplay(nullptr);
        data_ = XOpenDisplay(nullptr);
        if (!control_ || !data_) return false;
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(control_, &major, &minor)) return false;
        xcb_ = xcb_connect(nullptr, nullptr);
        if (!xcb_ || xcb_connection_has_error(xcb_)) return false;
        if (!xkb_x11_setup_xkb_extension(
                xcb_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return false;
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context_ || !load_keymap()) return false;
        XRecordRange* range = XRecordAllocRange();
        if (!range) return false;
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        XRecordClientSpec clients = XRecordAllClients;
        record_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        if (!record_) return false;
        XSync(control_, False);
        v_code_ = XKeysymToKeycode(control_, XK_v);
        return XRecordEnableContextAsync(data_, record_, &X11KeyObserver::intercepted,
                                         reinterpret_cast<XPointer>(this)) != 0;
    }

    void close_all() {
        if (paste_grab_active_) apply_grab(false);
        if (record_ && control_) {
            XRecordDisableContext(control_, record_);
            XSync(control_, False);
            if (data_) XRecordProcessReplies(data_);
            XRecordFreeContext(control_, record_);
            XSync(control_, False);
        }
        record_ = 0;
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        if (context_) xkb_context_unref(context_);
        state_ = nullptr;
        keymap_ = nullptr;
        context_ = nullptr;
        if (xcb_) xcb_disconnect(xcb_);
        xcb_ = nullptr;
        if (data_) XCloseDisplay(data_);
        if (control_) XCloseDisplay(control_);
        data_ = control_ = nullptr;
    }

    void apply_grab(bool on) {
        if (!v_code_) return;
        const Window root = DefaultRootWindow(control_);
        const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
        const unsigned bases[] = {ControlMask, ControlMask | ShiftMask};
        if (on) {
            // Another client's grab leaves ours off; the keys then pass as usual.
            paste_grab_active_ = x11::without_errors(control_, [&] {
                for (unsigned base : bases)
                    for (unsigned lock : locks)
                        XGrabKey(control_, v_code_, base | lock, root, False, GrabModeAsync,
                                 GrabModeAsync);
            });
            if (!paste_grab_active_) apply_grab(false);
        } else {
            x11::without_errors(control_, [&] {
                for (unsigned base : bases)
                    for (unsigned lock : locks) XUngrabKey(control_, v_code_, base | lock, root);
            });
            paste_grab_active_ = false;
        }
    }

    void run() {
        const bool ok = open();
        // Named once it watches: a test waits for the name before it types.
        if (ok) {
            XFlush(data_);
            XSync(control_, False);
            pthread_setname_np(pthread_self(), thread_name_.substr(0, 15).c_str());
        }
        report_start(ok);
        if (ok) loop();
        close_all();
        std::lock_guard lock(state_lock_);
        ended_ = true;
        ended_changed_.notify_all();
    }

    void loop() {
        while (!stopping_) {
            const bool want = paste_grab_wanted_ && lifts_ == 0;
            if (want != paste_grab_active_ && !(want && grab_refused_)) {
                apply_grab(want);
                grab_refused_ = want && !paste_grab_active_;
            }
            if (!want) grab_refused_ = false;
            pollfd fds[3] = {{ConnectionNumber(data_), POLLIN, 0},
                             {ConnectionNumber(control_), POLLIN, 0},
                             {wake_[0], POLLIN, 0}};
            XFlush(control_);
            // Each change the loop acts on writes the wake pipe: no timeout, so the
            // thread sleeps while no key is pressed.
            if (XPending(control_) == 0 && poll(fds, 3, -1) < 0) continue;
            if (fds[2].revents & POLLIN) {
                char drained[64];
                [[maybe_unused]] ssize_t n = read(wake_[0], drained, sizeof drained);
            }
            XRecordProcessReplies(data_);
            while (XPending(control_) > 0) {
                XEvent event;
                XNextEvent(control_, &event);
                if (event.type == MappingNotify) {
                    XRefreshKeyboardMapping(&event.xmapping);
                    load_keymap();
                    v_code_ = XKeysymToKeycode(control_, XK_v);
                }
            }
        }
    }

    static void intercepted(XPointer closure, XRecordInterceptData* data) {
        auto* self = reinterpret_cast<X11KeyObserver*>(closure);
        if (data->category == XRecordFromServer && data->data && data->data_len * 4 >= 2) {
            const int type = data->data[0] & 0x7f;
            const unsigned keycode = data->data[1];
            // The event's own modifier state: the server's word, where the modifier
            // keys we tracked can miss a release (a keymap reload mid-press).
            const unsigned mods =
                data->data_len * 4 >= 30 ? data->data[28] | (data->data[29] << 8) : NO_MODS;
            if (type == KeyPress || type == KeyRelease)
                self->on_key(keycode, type == KeyPress, mods);
        }
        XRecordFreeData(data);
    }

    static constexpr unsigned NO_MODS = ~0u;

    void on_key(unsigned keycode, bool press, unsigned mods = NO_MODS) {
        const bool injected = take_sent(keycode, press);
        if (!state_) return;
        const bool held = keycode < down_.size() && down_[keycode];
        if (keycode < down_.size()) down_[keycode] = press;
        if (!press) {
            xkb_state_update_key(state_, keycode, XKB_KEY_UP);
            return;
        }
        if (mods != NO_MODS) {
            const unsigned locks = LockMask | Mod2Mask;
            const xkb_layout_index_t group = (mods >> 13) & 3;
            xkb_state_update_mask(state_, mods & 0xff & ~locks, 0, mods & locks, 0, 0, group);
        }
        ObservedKey key;
        key.repeat = held;
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
        auto active = [&](const char* name) {
            return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        key.ctrl = active(XKB_MOD_NAME_CTRL);
        key.alt = active(XKB_MOD_NAME_ALT);
        key.shift = active(XKB_MOD_NAME_SHIFT);
        key.super = active(XKB_MOD_NAME_LOGO);
        key.injected = injected;
        key.kind = kind_of(sym);
        key.dead = is_dead(sym);
        key.v = keycode == v_code_;
        key.grabbed = key.v && key.ctrl && paste_grab_active_;
        if (!key.dead && !key.ctrl && !key.alt && !key.super) {
            char text[16] = {};
            const int length = xkb_state_key_get_utf8(state_, keycode, text, sizeof text);
            if (length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
                key.text.assign(text, static_cast<size_t>(length));
        }
        if (key.text.empty() && key.kind == ObservedKey::Kind::Other && !key.dead)
            key.kind = ObservedKey::Kind::Other;
        else if (!key.text.empty() && key.kind == ObservedKey::Kind::Other)
            key.kind = ObservedKey::Kind::Character;
        if (!held) xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
        try {
            if (callback_) callback_(key);
        } catch (...) {
        }
    }

    std::string thread_name_;
    Callback callback_;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    std::mutex state_lock_;
    std::condition_variable started_changed_, ended_changed_;
    bool started_ = false, ok_ = false, ended_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paste_grab_wanted_{false};
    std::atomic<int> lifts_{0};
    std::atomic<bool> paste_grab_active_{false};
    bool grab_refused_ = false;

    Display* control_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext record_ = 0;
    xcb_connection_t* xcb_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    KeyCode v_code_ = 0;
    std::bitset<256> down_;
};

bool send_with(const std::function<bool(Display*)>& send) {
    auto& c = x11::connection();
    std::lock_guard lock(c.lock);
    if (!c.display) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(c.display, &event_base, &error_base, &major, &minor)) return false;
    const bool sent = send(c.display);
    XSync(c.display, False);
    return sent;
}

}  // namespace

std::unique_ptr<KeyObserver> make_key_observer(const std::string& thread_name) {
    return std::make_unique<X11KeyObserver>(thread_name);
}

bool inject_backspaces(int count) {
    if (count < 1) return true;
    return send_with([count](Display* d) {
        const KeyCode code = XKeysymToKeycode(d, XK_BackSpace);
        if (!code) return false;
        for (int i = 0; i < count; ++i) {
            fake_key(d, code, true);
            fake_key(d, code, false);
        }
        return true;
    });
}

namespace {

bool send_paste_keys(Display* d, bool keep_ctrl) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(d, XK_v);
    if (!ctrl || !v) return false;
    char keys[32];
    XQueryKeymap(d, keys);
    const KeyCode right_ctrl = XKeysymToKeycode(d, XK_Control_R);
    const bool ctrl_held = key_held(keys, ctrl) || key_held(keys, right_ctrl);
    for (KeySym sym : PASTE_SPOILERS) {
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (!key_held(keys, code)) continue;
        if (keep_ctrl && (code == ctrl || code == right_ctrl)) continue;
        fake_key(d, code, false);
    }
    const bool press_ctrl = !(keep_ctrl && ctrl_held);
    if (press_ctrl) fake_key(d, ctrl, true);
    fake_key(d, v, true);
    fake_key(d, v, false);
    if (press_ctrl) fake_key(d, ctrl, false);
    return true;
}

}  // namespace

// Sends Ctrl+V with every paste grab of this process lifted, so that the keys
// reach the focused program instead of our own grab. A grab that caught the
// user's Ctrl+V holds the keyboard a little longer than the key: the keys wait
// until the keyboard is free.
static bool send_paste_lifted(bool keep_ctrl) {
    std::lock_guard lock(observers_lock);
    for (X11KeyObserver* observer : observers) observer->lift_paste_grab(true);
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    for (X11KeyObserver* observer : observers)
        while (observer->paste_grab_active() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool sent = send_with([&](Display* d) {
        // Also when the grab went off before this paste: the key it caught may hold
        // the keyboard still.
        while (Clock::now() < deadline) {
            const Window root = DefaultRootWindow(d);
            if (XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                GrabSuccess) {
                XUngrabKeyboard(d, CurrentTime);
                XSync(d, False);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return send_paste_keys(d, keep_ctrl);
    });
    for (X11KeyObserver* observer : observers) observer->lift_paste_grab(false);
    return sent;
}

bool inject_paste() { return send_paste_lifted(false); }

bool pass_grabbed_paste(KeyObserver&) { return send_paste_lifted(true); }

}  // namespace quilmo::platform
