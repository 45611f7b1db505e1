/*
 * Keeps generated chapters in the user's settings map, keyed per episode, and holds two small text
 * rules for the job that makes them. Loading and storing share one helper that guarantees a JSON
 * object to work in.
 */
#include "mediacentre/engine/suggested_chapters.h"

#include "mediacentre/engine/transcription.h"

namespace quilmo::media {

namespace {

// A missing or wrongly typed entry is replaced by an empty object, so even a load can change
// `data`.
nlohmann::ordered_json& suggested_chapter_records(UserData& data) {
    auto& records = data["suggested_chapters"];
    if (!records.is_object()) records = nlohmann::ordered_json::object();
    return records;
}

}  // namespace

std::vector<Chapter> load_suggested_chapter_cache(UserData& data, const std::string& key) {
    const auto& records = suggested_chapter_records(data);
    const auto found = records.find(key);
    if (found == records.end()) return {};
    return deserialize_chapters(*found);
}

bool store_suggested_chapter_cache(UserData& data, const std::string& key,
                                   const std::vector<Chapter>& chapters) {
    // Refusing an empty list keeps an earlier good result under the same key.
    if (key.empty() || chapters.empty()) return false;
    suggested_chapter_records(data)[key] = serialize_chapters(chapters);
    return true;
}

bool suggested_chapters_source_usable(std::string_view source_url) {
    return source_url.starts_with("http://") || source_url.starts_with("https://");
}

std::string suggested_chapter_progress_text(std::string_view mode, long long elapsed_seconds) {
    // Any mode other than SUMMARY_MODE reads as "suggested".
    return std::string("Still creating ") + (mode == SUMMARY_MODE ? "summary" : "suggested") +
           " chapters, " + std::to_string(elapsed_seconds) + " seconds.";
}

}  // namespace quilmo::media
