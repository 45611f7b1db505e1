#pragma once
// Every key the session types, seen as it happens (the low-level keyboard hook's
// counterpart): XRecord on a thread and X connection of its own on Linux, keys
// turned into characters by xkbcommon. X cannot keep a key from the focused
// program, so the observer only watches; the one exception is Ctrl+V, which it
// can grab while asked to. Keys this process sends through the functions below
// are known as ours.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quilmo::platform {

struct ObservedKey {
    enum class Kind { Character, Space, BackSpace, Return, Tab, Escape, Super, Modifier, Other };
    Kind kind = Kind::Other;
    /// The character the key types with the modifiers held (UTF-8); empty when it
    /// types none (a modifier, an arrow, a function key) and for a dead key.
    std::string text;
    /// The key starts a dead-key sequence.
    bool dead = false;
    /// This process sent it.
    bool injected = false;
    bool ctrl = false, alt = false, shift = false, super = false;
    /// The V key (for Ctrl+V).
    bool v = false;
    /// A Ctrl+V caught by the paste grab: the focused program did not get it.
    bool grabbed = false;
    /// The server's auto-repeat of a key still held, not a new press.
    bool repeat = false;
};

class KeyObserver {
  public:
    using Callback = std::function<void(const ObservedKey&)>;
    virtual ~KeyObserver() = default;
    /// Starts watching; `callback` runs on the observer's thread for each key press.
    /// False when keys cannot be watched (no X server, no XRecord).
    virtual bool start(Callback callback) = 0;
    /// Ends the thread, waiting for it at most `timeout_ms`.
    virtual void stop(int timeout_ms = 1500) = 0;
    /// Grabs Ctrl+V (and Ctrl+Shift+V) while on, so the focused program does not get it.
    virtual void set_paste_grab(bool on) = 0;
};

/// `thread_name` names the observer's thread (cut to the system's 15 characters).
std::unique_ptr<KeyObserver> make_key_observer(const std::string& thread_name = "KeyObserver");

/// Backspace, pressed and released, `count` times; the observer knows them as ours.
bool inject_backspaces(int count);
/// Ctrl+V to whatever has the focus, held modifiers released first; known as ours.
bool inject_paste();
/// Hands a Ctrl+V the grab caught on to the focused program: the grab is lifted
/// while it is sent, and taken again afterwards when it was on.
bool pass_grabbed_paste(KeyObserver& observer);

/// What kind of control has the keyboard focus in the process `pid`, read over
/// the accessibility bus.
enum class FocusKind { Unknown, Ordinary, Password, Terminal };
FocusKind focused_control_kind(int pid);
/// The same, on any thread and over a bus connection of its own, given up as
/// Unknown once `budget` has passed: a program that does not answer costs no more.
FocusKind focused_control_kind_within(int pid, std::chrono::milliseconds budget);

/// What the window `window` (an X window id) is by its X class and its process's
/// name: a terminal when either names one, an editor when both name the same one.
enum class KnownProgram { Other, Terminal, Editor };
KnownProgram known_program(std::uint64_t window);
/// The kind of the control that typed keys and pastes reach in `window`, whose
/// program's bus answered `bus`: a known terminal is a terminal whatever the bus
/// says; a program that does not answer is an ordinary field only when it is a
/// known editor. Only Ordinary may be typed into.
FocusKind typing_target_kind(std::uint64_t window, FocusKind bus);

}  // namespace quilmo::platform
