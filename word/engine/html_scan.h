// Elements of outside HTML found in one pass, never by a backtracking pattern: a
// chapter of a hundred thousand unclosed tags costs what its size costs. Each
// scan keeps the matches a PCRE2 pattern would give (noted at each); tag names
// compare in ASCII letter case only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quilmo::word {

/// Every `<[^>]*>` replaced by `with`.
std::string replace_html_tags(std::string_view html, std::string_view with);

/// Every `<name\b[^>]*>.*?</name>` (letter case ignored, across lines) removed.
std::string remove_html_elements(std::string_view html, std::string_view name);

/// Whether `<h[1-6]\b[^>]*>.*?</h[1-6]\s*>` occurs (letter case ignored, across lines).
bool html_has_closed_heading(std::string_view html);

/// Every `<h([1-6])\b[^>]*>(.*?)</h\1\s*>` replaced by what `replace` makes of
/// its level and content.
std::string replace_html_headings(std::string_view html,
                                  const std::function<std::string(int, std::string_view)>& replace);

/// Every `<a\b[^>]*?href=(["'])(.*?)\1[^>]*>(.*?)</a\s*>` in turn: its link and content.
void for_each_html_link(std::string_view html,
                        const std::function<void(std::string_view, std::string_view)>& take);

}  // namespace quilmo::word
