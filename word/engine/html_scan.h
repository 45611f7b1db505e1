// Elements of outside HTML found in one pass, never by a backtracking pattern: a
// chapter of a hundred thousand unclosed tags costs what its size costs. Each
// scan keeps the matches a PCRE2 pattern would give (noted at each); tag names
// compare in ASCII letter case only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

/// Every `<a\b[^>]*?href=(["'])(.*?)\1[^>]*>(.*?)</a\s*>` in turn: its link, its
/// content, and where the element starts and ends. `spaced`: `\bhref\s*=\s*` in place
/// of `href=`.
using HtmlLinkTaker =
    std::function<void(std::string_view link, std::string_view content, size_t start, size_t end)>;
void for_each_html_link(std::string_view html, const HtmlLinkTaker& take, bool spaced = false);

struct HtmlHeadingElement {
    int level = 0;
    std::string_view attributes, content;
    size_t start = 0, end = 0;
};
/// Every `<h([1-6])([^>]*)>(.*?)</h\1>` (letter case ignored, across lines) in turn.
void for_each_html_heading(std::string_view html,
                           const std::function<void(const HtmlHeadingElement&)>& take);

/// The first `<h([1-6])(?:\s[^>]*)?>(.*?)</h\1\s*>` of a line without line breaks: its
/// level and content.
std::optional<std::pair<int, std::string_view>> first_html_heading_of_line(std::string_view line);

}  // namespace quilmo::word
