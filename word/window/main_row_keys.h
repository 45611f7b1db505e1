// The keys of the keyboard's main row by where they are, whatever Shift makes of
// them: with Shift the toolkit gives the shifted character (")" for 0 on many
// layouts), while QuilmoWord's keys name the digit.
#pragma once

#include <optional>

class wxKeyEvent;

namespace quilmo::word {

/// The digit of a main-row digit key (0 to 9), with or without Shift; nothing for
/// any other key (the numeric pad's digits have key codes of their own).
std::optional<int> main_row_digit(const wxKeyEvent& event);
/// Whether the key is the main row's minus key, with or without Shift.
bool is_main_row_minus(const wxKeyEvent& event);

}  // namespace quilmo::word
