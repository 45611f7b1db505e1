// Cloud transcription of podcast episodes: a speaker-labelled transcript laid
// out for review, a summary through the service's language-model gateway, and
// suggested chapters from a summarisation by sections (cached per episode).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr int ASSEMBLYAI_POLL_SECONDS = 5;
extern const std::vector<std::string> ASSEMBLYAI_SPEECH_MODELS;
inline constexpr const char* ASSEMBLYAI_SUMMARY_MODEL = "claude-sonnet-4-6";
inline constexpr int TRANSCRIPT_REVIEW_LINE_WIDTH = 100;
inline constexpr int SUGGESTED_CHAPTER_CACHE_VERSION = 3;
/// The longest the program's own calls wait for one transcript.
inline constexpr int ASSEMBLYAI_MAX_WAIT_SECONDS = 4 * 3600;
inline constexpr const char* NO_ASSEMBLYAI_KEY_MESSAGE = "No AssemblyAI key is configured.";
inline constexpr const char* TRANSCRIPTION_CANCELLED_MESSAGE = "Transcription was cancelled.";

/// The form kept per episode in the settings value `suggested_chapters`.
struct SuggestedChapterCache {
    int version = SUGGESTED_CHAPTER_CACHE_VERSION;
    std::vector<Chapter> chapters;
};

using StatusCallback = std::function<void(const std::string&)>;
/// Returns true when the caller wants the work to stop.
using CancelCheck = std::function<bool()>;

/// The clock and the pause between status requests; tests make them instant.
struct TranscriptionTiming {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};
void set_transcription_timing_for_testing(TranscriptionTiming timing);

/// Every request fails with NO_ASSEMBLYAI_KEY_MESSAGE, before anything is sent, without a key.
std::string request_assemblyai_transcription(
    const std::string& audio_url, bool speaker_labels = true,
    const nlohmann::ordered_json* speech_understanding_request = nullptr);
std::string request_assemblyai_summary_chapter_transcription(const std::string& audio_url);
/// Polls every ASSEMBLYAI_POLL_SECONDS until completed or error; a time limit
/// and a cancel check stop it early.
nlohmann::ordered_json wait_for_assemblyai_transcription(
    const std::string& transcript_id, const StatusCallback& status_callback = {},
    std::optional<int> time_limit_seconds = std::nullopt,
    const StatusCallback& diagnostic_callback = {}, const CancelCheck& cancelled = {});
/// (review text, transcript id)
std::pair<std::string, std::string> transcribe_podcast_episode_url(
    const std::string& audio_url, const StatusCallback& status_callback = {},
    const CancelCheck& cancelled = {});

std::string format_assemblyai_transcript(const nlohmann::ordered_json& data,
                                         bool speaker_labels = true);
std::string normalise_transcript_speaker_name(const nlohmann::ordered_json& raw);
std::string wrap_transcript_text_for_review(std::string_view value,
                                            int width = TRANSCRIPT_REVIEW_LINE_WIDTH);

/// (chapters, transcript id)
std::pair<std::vector<Chapter>, std::string> create_summary_podcast_chapters(
    const std::string& audio_url, const StatusCallback& status_callback = {},
    const CancelCheck& cancelled = {});
nlohmann::ordered_json assemblyai_summary_chapter_sections(const nlohmann::ordered_json& data);
std::vector<Chapter> assemblyai_summary_sections_to_chapters(
    const nlohmann::ordered_json& sections);
std::string summary_chapter_display_text(const nlohmann::ordered_json& item,
                                         std::string_view fallback);
std::string clean_summary_chapter_title(std::string_view value, std::string_view fallback);
nlohmann::ordered_json serialize_chapters(const std::vector<Chapter>& chapters);
std::vector<Chapter> deserialize_chapters(const nlohmann::ordered_json& value);

std::string summarize_assemblyai_transcript(const std::string& transcript_id);
std::string clean_podcast_summary_text(std::string_view value);

}  // namespace quilmo::media
