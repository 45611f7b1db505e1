// The small text services of podcasts: HTML removal, show-notes layout,
// publication dates, durations, and safe names for saved episodes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/html.h"

namespace quilmo::media {

using base::html_unescape;
/// Characters escaped for HTML text and attributes (quotes included).
std::string html_escape(std::string_view text);

std::string strip_html(std::string_view text);

/// Where a comment that opens at `at` ("<!--") ends, as the HTML tokenizer reads it
/// ("-->", "--!>", and the abrupt "<!-->" and "<!--->"); the text's end when open.
size_t html_comment_end(std::string_view html, size_t at);
/// Paragraphs of lines wrapped at `width`, CR LF line ends.
std::string format_show_notes_for_edit_control(std::string_view text, int width = 100);
/// Greedy fill at `width` columns; words are never broken (not at hyphens either).
std::vector<std::string> wrap_words(std::string_view line, int width);
/// "05 March 2024" for an RFC 2822 date, in the date's own zone; other text trimmed.
std::string format_pub_date(std::string_view text);
long long parse_podcast_duration_ms(std::string_view text);
/// A name that is safe as one path component; never "", "." or "..". At most 160
/// characters and SAFE_FILENAME_MAX_BYTES bytes.
inline constexpr std::size_t SAFE_FILENAME_MAX_BYTES = 200;
std::string safe_filename(std::string_view text);
/// The address's file extension with its dot, or ".mp3".
std::string extension_from_url(std::string_view url);

}  // namespace quilmo::media
