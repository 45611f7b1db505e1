#pragma once
// Synthetic key input and key state (XTest and XQueryKeymap on Linux).
#include <memory>
#include <string>
#include <string_view>

#include <quilmo/platform/windows.h>

namespace quilmo::platform {

/// Makes the control with the keyboard focus paste: releases any held Shift, Ctrl,
/// Alt or Super first (else the paste would arrive as Ctrl+Shift+V and the like),
/// then types Ctrl+V. `focus` is the control meant to receive it (0: whatever has the
/// focus); nothing is sent and false returned when `focus` is set but no longer exists.
bool send_paste(WindowHandle focus);

/// Types key combinations to whatever has the focus. `keys` holds combinations
/// separated by spaces, each keys joined by '+', pressed in order and released in
/// reverse: "ctrl+v", "super+r", "BackSpace BackSpace", "alt". Names are X keysym
/// names or ctrl, shift, alt, super. False when a name is unknown (nothing is sent).
bool send_keys(std::string_view keys);

/// True while the key is held down. `key` is an X keysym name ("Shift_L", "a") or
/// ctrl, shift, alt, super for either key of the pair.
bool key_is_down(std::string_view key);

/// The operations above, as tests swap them.
class KeyboardBackend {
  public:
    virtual ~KeyboardBackend() = default;
    virtual bool send_paste(WindowHandle focus) = 0;
    virtual bool send_keys(std::string_view keys) = 0;
    virtual bool key_is_down(std::string_view key) = 0;
};

/// Replaces the keyboard area; nullptr puts the real one back.
void set_keyboard_for_testing(std::shared_ptr<KeyboardBackend> area);

}  // namespace quilmo::platform
