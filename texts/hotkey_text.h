// Hotkey text as the options edit it and the hotkeys take it, and recognising
// a web address or an existing path in a clipboard text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::texts {

inline constexpr unsigned MOD_ALT = 1;
inline constexpr unsigned MOD_CONTROL = 2;
inline constexpr unsigned MOD_SHIFT = 4;
inline constexpr unsigned MOD_WIN = 8;

struct Hotkey {
    unsigned modifiers = 0;
    unsigned key_code = 0;  // the Windows virtual-key code
    bool operator==(const Hotkey&) const = default;
};

/// The trimmed text when it is one web address, else empty.
std::string text_as_web_link(std::string_view text);
/// The trimmed text without one pair of enclosing quotes.
std::string clean_path_text(std::string_view text);
/// Environment variables expanded, quotes dropped, a leading ~ for the home
/// folder; nothing for an empty text.
std::optional<std::filesystem::path> clean_location_path(std::string_view text);
/// The cleaned path when it exists, else empty.
std::string text_as_existing_path(std::string_view text);

std::optional<unsigned> key_name_to_code(std::string_view name);
std::string display_key_name(unsigned code);
std::optional<Hotkey> parse_hotkey(std::optional<std::string_view> text);
/// The hotkey in its standard spelling ("Ctrl+Alt+T"), or empty when unusable.
std::string normalize_hotkey_text(std::string_view text);
/// The combination as the platform's hotkeys take it ("ctrl+alt+t", "alt+shift+F9");
/// empty when the key has no X name.
std::string hotkey_combination(const Hotkey& hotkey);

}  // namespace quilmo::texts
