// Song facts: a plain-text fact sheet for "Artist - Title" from a web-searching
// chat model, cleaned for reading aloud.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::media {

inline constexpr const char* SONG_FACTS_API_PATH = "/v1/chat/completions";
inline constexpr const char* SONG_FACTS_MODEL = "gpt-5-search-api";

/// The cleaned fact sheet; throws std::runtime_error with the readable message
/// (HTTP failures pass through as HttpStatusError / base::HttpError).
std::string fetch_song_facts(std::string_view song_text);

/// Trimmed content of the first choice's message; empty for any other shape.
std::string chat_completion_output_text(const nlohmann::ordered_json& data);

/// Links, addresses and rule lines removed, blank runs reduced.
std::string clean_song_facts_text(std::string_view value);

}  // namespace quilmo::media
