// QuilmoConversation's request-and-reply side of the OpenAI API: a web-searching
// answer for the live session's search tool, a short voice sample for the preview,
// the WAV wrapping of the sample, and the player that plays it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::cloudtools::conversation {

using Json = nlohmann::ordered_json;

inline constexpr const char* CONVERSATION_MODEL = "gpt-5.2";
inline constexpr const char* TTS_MODEL = "gpt-4o-mini-tts";
inline constexpr std::size_t MAX_TRANSCRIPT_CHARS = 16000;
inline constexpr int PCM_SAMPLE_RATE = 24000;
inline constexpr int PCM_CHANNELS = 1;
inline constexpr int PCM_BITS_PER_SAMPLE = 16;

struct ClientError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct HistoryEntry {
    std::string question;
    std::string answer;
};

class OpenAIClient {
  public:
    /// `base_url` empty: the service's address.
    explicit OpenAIClient(std::string api_key, std::string base_url = "");
    std::string ask(const std::vector<HistoryEntry>& history, const std::string& question);
    std::filesystem::path speech(const std::string& text, const std::string& voice,
                                 const std::filesystem::path& output_path);

  private:
    std::string request(const std::string& path, const Json& payload, long timeout_s);
    std::string api_key_;
    std::string base_url_;
};

/// The context ask sends: the last 8 entries, the whole cut to its last 16000 characters.
std::string build_context(const std::vector<HistoryEntry>& history);
/// 24 kHz mono 16-bit PCM as a WAV file.
std::string build_pcm_wav(const std::string& pcm);

/// Plays one WAV file at a time, stopping the one before.
class AudioPlayer {
  public:
    /// Throws ClientError with the reason when the file cannot be played.
    void play(const std::filesystem::path& audio_path);
    void stop();

  private:
    bool is_open_ = false;
};

}  // namespace quilmo::cloudtools::conversation
