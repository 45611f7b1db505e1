// UTF-8 helpers the parser and writers share: white space, letters and digits in
// the Unicode sense, trimming and case folding. Invalid bytes never stop a scan:
// each one reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace quilmo::format_shifter {

/// Decodes the code point at `pos` and moves `pos` past it. Unlike the shared
/// decoder, a bad sequence reads as one U+FFFD per byte, so a writer can tell a
/// stray byte (one byte consumed) from a real U+FFFD (three).
char32_t next_code_point(std::string_view text, std::size_t& pos);

/// Decodes the code point that ends just before `end` and moves `end` to its start.
char32_t previous_code_point(std::string_view text, std::size_t& end);

using base::append_utf8;

bool is_space(char32_t cp);
bool is_letter(char32_t cp);
bool is_decimal_digit(char32_t cp);

/// The text without white space at either end.
std::string_view trim(std::string_view text);

/// Whether `text` starts with `prefix`, ASCII letters compared without case.
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace quilmo::format_shifter
