/*
 * Stands in for the desktop so that window, keyboard and clipboard logic can be tested without
 * touching the real one. Each fake keeps its state in public fields: a test fills them, runs the
 * code, then reads the fields or the recorded calls. Each override holds its object's mutex for
 * its whole body, so calls from several threads do not mix. The three fakes share nothing, so a
 * paste sent to the keyboard does not read the clipboard or change a window.
 */
#pragma once
// Test doubles for the windows, keyboard and clipboard areas: they record what they
// were asked and answer from fields the test sets. Install with
// set_<area>_for_testing(std::make_shared<Fake...>()).
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/keyboard.h>
#include <quilmo/platform/windows.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::platform {

class FakeWindows : public WindowsBackend {
  public:
    struct Window {
        std::string title;
        std::string window_class;
        int pid = 0;
        bool minimised = false;
        bool on_top = false;
    };

    // Not recursive, so an override must not call another one on the same object. A test that
    // touches the fields while other threads are running has to take it as well.
    std::mutex lock;
    std::map<WindowHandle, Window> windows;  // top_level_windows() in handle order
    WindowHandle foreground = 0;
    WindowHandle focus = 0;          // 0: the foreground window
    std::vector<std::string> calls;  // "restore 5", "activate 5", "on_top 5 1", "pulse 5 75"

    WindowHandle foreground_window() override {
        std::lock_guard guard(lock);
        return foreground;
    }
    bool is_window(WindowHandle h) override {
        std::lock_guard guard(lock);
        return windows.count(h) != 0;
    }
    // An unknown handle gives 0, and the title and class lookups give empty strings. They use
    // find, because operator[] would create the window and make is_window true.
    int window_pid(WindowHandle h) override {
        std::lock_guard guard(lock);
        auto it = windows.find(h);
        return it == windows.end() ? 0 : it->second.pid;
    }
    std::string window_title(WindowHandle h) override {
        std::lock_guard guard(lock);
        auto it = windows.find(h);
        return it == windows.end() ? std::string() : it->second.title;
    }
    std::string window_class(WindowHandle h) override {
        std::lock_guard guard(lock);
        auto it = windows.find(h);
        return it == windows.end() ? std::string() : it->second.window_class;
    }
    std::vector<TopLevelWindow> top_level_windows() override {
        std::lock_guard guard(lock);
        std::vector<TopLevelWindow> list;
        for (const auto& [h, w] : windows) list.push_back({h, w.title, w.window_class, w.pid});
        return list;
    }
    bool is_minimised(WindowHandle h) override {
        std::lock_guard guard(lock);
        auto it = windows.find(h);
        return it != windows.end() && it->second.minimised;
    }
    // The call is recorded before the lookup, so a request for an unknown handle still shows in
    // calls although it changes no window.
    void restore_window(WindowHandle h) override {
        std::lock_guard guard(lock);
        calls.push_back("restore " + std::to_string(h));
        if (auto it = windows.find(h); it != windows.end()) it->second.minimised = false;
    }
    // Changes the foreground just for a known window: with window 5 alone in the map, activating 9
    // records "activate 9" and leaves the foreground as it was. A focus set by the test is kept,
    // so it still overrides the new foreground below.
    void raise_and_activate(WindowHandle h) override {
        std::lock_guard guard(lock);
        calls.push_back("activate " + std::to_string(h));
        if (auto it = windows.find(h); it != windows.end()) {
            it->second.minimised = false;
            foreground = h;
        }
    }
    WindowHandle focused_window_of_foreground() override {
        std::lock_guard guard(lock);
        return focus != 0 ? focus : foreground;
    }
    void set_stay_on_top(WindowHandle h, bool on_top) override {
        std::lock_guard guard(lock);
        calls.push_back("on_top " + std::to_string(h) + (on_top ? " 1" : " 0"));
        if (auto it = windows.find(h); it != windows.end()) it->second.on_top = on_top;
    }
    // Records the request and returns at once. It neither waits nor changes on_top, so tests do
    // not spend the duration.
    void stay_on_top_pulse(WindowHandle h, std::chrono::milliseconds duration) override {
        std::lock_guard guard(lock);
        calls.push_back("pulse " + std::to_string(h) + " " + std::to_string(duration.count()));
    }
};

class FakeKeyboard : public KeyboardBackend {
  public:
    std::mutex lock;
    std::vector<std::string> sent;  // "paste <focus>" or the keys given
    std::vector<std::string> down;  // names key_is_down answers true for
    bool paste_result = true;

    // The paste is recorded even when paste_result is false, so a test can count failed attempts
    // too.
    bool send_paste(WindowHandle focus) override {
        std::lock_guard guard(lock);
        sent.push_back("paste " + std::to_string(focus));
        return paste_result;
    }
    // Reports success whatever paste_result says; that field governs send_paste alone.
    bool send_keys(std::string_view keys) override {
        std::lock_guard guard(lock);
        sent.emplace_back(keys);
        return true;
    }
    // Names are compared exactly, so the test must spell a key as the caller does, including case.
    bool key_is_down(std::string_view key) override {
        std::lock_guard guard(lock);
        for (const auto& name : down) {
            if (name == key) return true;
        }
        return false;
    }
};

class FakeClipboard : public ClipboardBackend {
  public:
    std::mutex lock;
    // Empty means the clipboard has no text, which differs from holding an empty string.
    std::optional<std::string> text;
    bool accept_writes = true;
    int persistent_writes = 0;

    std::optional<std::string> get_text() override {
        std::lock_guard guard(lock);
        return text;
    }
    bool set_text(const std::string& value) override {
        std::lock_guard guard(lock);
        if (!accept_writes) return false;
        text = value;
        return true;
    }
    // Stores the text as set_text does; the counter is what shows which of the two was used. A
    // refused write leaves both the text and the counter unchanged.
    bool set_text_persistent(const std::string& value) override {
        std::lock_guard guard(lock);
        if (!accept_writes) return false;
        ++persistent_writes;
        text = value;
        return true;
    }
};

}  // namespace quilmo::platform
