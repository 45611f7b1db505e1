// The window's text as code points (positions index it; the GTK editor's value and the
// Word reader's offsets count a line break once, as here), with the few helpers the
// navigation, table, page and count code share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word::navigation_text {

using Text = std::u32string;
using TextView = std::u32string_view;

Text from_utf8(std::string_view utf8);
std::string to_utf8(TextView text);

/// Python's str.isspace.
bool is_space(char32_t c);
/// A line break of Python's str.splitlines.
bool is_line_break(char32_t c);

/// One line of the text with its end kept: [start, end) holds the line, [start,
/// next) the line and its break, so the starts add up to the text's offsets.
struct LineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};
/// The lines as Python's str.splitlines(keepends=True) cuts them.
std::vector<LineSpan> split_lines(TextView text);

bool is_blank(TextView text);
TextView strip(TextView text);
/// Runs of white space one space, the ends trimmed (" ".join(text.split())).
Text collapse(TextView text);
/// Python's str.isdigit on ASCII digits only.
bool all_ascii_digits(TextView text);

}  // namespace quilmo::word::navigation_text
