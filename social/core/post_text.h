// A post's display text (body, image words, quoted post, condensed mentions,
// first sentence, speech-safe spelling), its links worth opening and the text
// forms of user names and reply recipients. Pure functions, safe on any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "social/core/post_html.h"

namespace quilmo::social {

std::string format_status_body(const StatusRecord& status, bool multiline = false);
std::string condense_leading_mentions(std::string_view text);
std::string first_sentence_text(std::string_view text, int most_characters = 320);
/// Every speech-unsafe token spelled apart, one blank between its characters.
std::string speech_safe_display_text(std::string_view text);
std::string remove_web_addresses_from_text(std::string_view text);
std::string display_post_text(const StatusRecord& status, bool condense_mentions = false,
                              bool multiline = false);
std::string remove_non_ascii_text(std::string_view text);

std::optional<StatusRecord> quoted_status_from(const StatusRecord& status);
bool quote_is_pending(const StatusRecord& status);

std::string comparable_link_url(std::string_view url);
std::set<std::string> mastodon_profile_urls_from_status(const StatusRecord& status);
bool is_likely_profile_link(std::string_view text, std::string_view url,
                            const std::set<std::string>& profile_urls);
bool is_likely_hashtag_link(std::string_view text, std::string_view url);
std::vector<Link> prioritise_post_links(const std::vector<Link>& links);
std::vector<Link> extract_external_links_from_single_status(const StatusRecord& status);
/// The status's links, then its quoted status's, and so on; no URL twice.
std::vector<Link> extract_external_links(const StatusRecord& status);

std::string username_from_entry(std::string_view entry);
std::string normalise_reply_recipients(std::string_view recipients);
std::string combine_reply_recipients(std::string_view recipients, std::string_view text);

}  // namespace quilmo::social
