// Chapters made from a cloud transcript for a podcast episode without chapters of
// its own: the per-episode cache in the settings map, who may ask for them, and
// the progress sentence of a running job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

inline constexpr int PODCAST_TRANSCRIPTION_PROGRESS_MS = 15000;
inline constexpr const char* SUGGESTED_MODE = "suggested";
inline constexpr const char* SUMMARY_MODE = "summary";

/// The cached chapters stored under `key` (creating an empty `suggested_chapters`
/// object when missing); none for a record of another version.
std::vector<Chapter> load_suggested_chapter_cache(UserData& data, const std::string& key);
/// Stores a non-empty list under `key`; false when nothing was stored.
bool store_suggested_chapter_cache(UserData& data, const std::string& key,
                                   const std::vector<Chapter>& chapters);
/// True for a source address a cloud job can fetch ("http://" or "https://").
bool suggested_chapters_source_usable(std::string_view source_url);
/// "Still creating summary chapters, <n> seconds." or the suggested form.
std::string suggested_chapter_progress_text(std::string_view mode, long long elapsed_seconds);

}  // namespace quilmo::media
