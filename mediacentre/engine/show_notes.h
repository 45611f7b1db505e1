// The show-notes page opened in the web browser. Outside HTML is rebuilt from
// an allow-list of tags and attributes, and the page forbids scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr const char* SHOW_NOTES_CSP =
    "default-src 'none'; img-src http: https:; style-src 'unsafe-inline'";

/// Limits of the page cleaner: notes longer than MAX_NOTES_BYTES are cut there,
/// elements nested deeper than MAX_NOTES_DEPTH give up their tags, and the
/// cleaned markup stops (closing what is open) past MAX_NOTES_OUTPUT_BYTES.
inline constexpr std::size_t MAX_NOTES_BYTES = 512 * 1024;
inline constexpr std::size_t MAX_NOTES_DEPTH = 100;
inline constexpr std::size_t MAX_NOTES_OUTPUT_BYTES = 4 * MAX_NOTES_BYTES;

bool looks_like_html(std::string_view text);
std::string linkify_plain_text(std::string_view text);
/// Outside HTML kept to harmless markup: text, paragraphs, emphasis, lists,
/// headings, quotes, divisions, tables, preformatted text and code, links (http,
/// https, mailto) and images (http, https); block and cell boundaries whose tags
/// go keep a line feed between their texts.
std::string sanitize_show_notes_html(std::string_view html);
std::string build_show_notes_html(const PodcastEpisode& episode);

}  // namespace quilmo::media
