#pragma once
// System-wide hotkeys: a key combination that reaches the program whichever
// window has the focus (XGrabKey on the root window on Linux).
#include <functional>
#include <memory>
#include <string_view>

namespace quilmo::platform {

/// Modifier flags of a hotkey as the programs keep them (the values of the
/// Windows registration flags).
inline constexpr unsigned HOTKEY_ALT = 0x1;
inline constexpr unsigned HOTKEY_CONTROL = 0x2;
inline constexpr unsigned HOTKEY_SHIFT = 0x4;
inline constexpr unsigned HOTKEY_WIN = 0x8;

/// Called on the UI thread with the id the hotkey was registered under.
using HotkeyCallback = std::function<void(int id)>;

/// The swappable hotkey area (see testing.h). Combinations use keyboard.h's text
/// form: "ctrl+alt+p", "super+F5" (X keysym names joined by '+').
class HotkeysBackend {
  public:
    virtual ~HotkeysBackend() = default;
    /// False when the combination is unknown or another program holds it.
    virtual bool register_hotkey(int id, std::string_view combination, HotkeyCallback callback) = 0;
    virtual bool unregister_hotkey(int id) = 0;
};

/// False when the combination is unknown, another program holds it, or there is
/// no X server; registering takes every Caps Lock and Num Lock state of the key.
bool register_hotkey(int id, std::string_view combination, HotkeyCallback callback);
bool unregister_hotkey(int id);

}  // namespace quilmo::platform
