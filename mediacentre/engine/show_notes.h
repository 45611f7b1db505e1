// The show-notes page opened in the web browser. Outside HTML is rebuilt from
// an allow-list of tags and attributes, and the page forbids scripts.
#pragma once

#include <string>
#include <string_view>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr const char* SHOW_NOTES_CSP = "default-src 'none'; img-src http: https:; style-src 'unsafe-inline'";

bool looks_like_html(std::string_view text);
std::string linkify_plain_text(std::string_view text);
/// Outside HTML kept to harmless markup: text, paragraphs, emphasis, lists,
/// headings, quotes, links (http, https, mailto) and images (http, https).
std::string sanitize_show_notes_html(std::string_view html);
std::string build_show_notes_html(const PodcastEpisode& episode);

}  // namespace quilmo::media
