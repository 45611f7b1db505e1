// The sentences of QuilmoSocial's dialog help that need no window: the close
// instruction, the help lines of common buttons, the character count, spoken
// recipient lists and the visibility and profile-option explanations.
#pragma once

#include <string>
#include <string_view>

namespace quilmo::social {

inline constexpr const char* CLOSE_INSTRUCTION = "Press Escape to close this window.";
inline constexpr const char* NO_HELP_TEXT = "No help is available for this item.";

/// Trimmed; the no-help text for nothing; a blank line and the close
/// instruction appended unless the text already holds it.
std::string help_with_close_instruction(std::string_view text);
/// The help line of a button with this label.
std::string common_button_help_text(std::string_view label);
std::string character_count_help_sentence(long long typed, long long limit);
/// "@a, @b and @c" from a recipients text.
std::string readable_recipient_list(std::string_view value);
std::string mastodon_visibility_help(bool include_direct = true);
std::string mastodon_profile_option_help(std::string_view name);
/// The main window's controls, for their context help.
enum class MainHelpTarget { Accounts, Timelines, Posts, Button, Window };
/// The help of a main-window control; the posts list's keys follow quick
/// navigation, a button's lines its label.
std::string main_window_help_text(MainHelpTarget target, bool quick_navigation = false,
                                  std::string_view button_label = {});
/// Whether a control name is one the toolkit gives a control never named.
bool is_default_control_name(std::string_view name);

}  // namespace quilmo::social
