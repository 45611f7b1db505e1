// The cloud tools' link to the AssemblyAI API: one local audio file streamed up,
// a transcript (or its English translation) asked for and waited on, and the
// finished transcript laid out as the windows show it. Runs on a job's worker
// thread; progress and status changes leave through callbacks, and a job is
// stopped through its cancel flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::cloudtools {

using Json = nlohmann::ordered_json;

/// How one tool's client differs from another's.
struct AssemblyAIVariant {
    std::chrono::seconds timeout{120};  // each request
    std::chrono::seconds pause{5};      // between status requests
    int pause_steps = 5;                // the pause as this many waits, each after a cancel check
    std::string cancelled_text = "Transcription cancelled.";
    /// SpeechToEnglish's reading of answers: any status below 400 is taken, a
    /// refusal's text is the service's own message, and ids are trimmed.
    bool service_messages = false;
};
AssemblyAIVariant transcribe_client_variant();
AssemblyAIVariant speech_to_english_client_variant();

/// A failure of a request; what() is the text to show.
struct AssemblyAIError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// The job was cancelled: what() is the variant's cancellation text.
struct AssemblyAICancelled : AssemblyAIError {
    using AssemblyAIError::AssemblyAIError;
};
/// The service refused a transcript request or a status request (400 or above).
struct AssemblyAIRefusal : AssemblyAIError {
    AssemblyAIRefusal(long status, std::string body, std::string description);
    long status;
    std::string body;
    /// "HTTP Error <status>: <reason>", for a body that cannot be shown.
    std::string description;
};

struct TranscriptionResult {
    std::string text;
    Json raw_response;
};

class AssemblyAIClient {
  public:
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using StatusChanged = std::function<void(const std::string& status)>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    /// `base_url` empty: the service's address (shell::service_url).
    explicit AssemblyAIClient(std::string key,
                              AssemblyAIVariant variant = transcribe_client_variant(),
                              std::string base_url = "");

    /// POST /v2/upload with an exact Content-Length, the file read and sent in
    /// chunks of 256 KiB, progress after each; the upload URL.
    std::string upload_file(const std::filesystem::path& file, const Progress& progress = {},
                            const std::atomic<bool>* cancel = nullptr);
    /// POST /v2/transcript; the transcript id.
    std::string request_transcription(const std::string& audio_url, bool speaker_labels);
    /// Polls /v2/transcript/<id> until "completed" (the object) or "error".
    Json wait_for_transcription(const std::string& transcript_id,
                                const std::atomic<bool>* cancel = nullptr,
                                const StatusChanged& status = {});

    /// SpeechToEnglish: a transcript with its translation into English.
    std::string request_translation(const std::string& audio_url);
    /// The English text of the finished job (the transcript when there is no translation).
    std::string wait_for_translation(const std::string& transcript_id,
                                     const std::atomic<bool>* cancel = nullptr,
                                     const StatusChanged& status = {});

    /// The waits between status requests (tests make them instant).
    void set_sleep(Sleep sleep) { sleep_ = std::move(sleep); }

  private:
    Json post_json(const std::string& path, const Json& body);
    Json get_json(const std::string& path);
    Json finished(const std::string& transcript_id, const std::atomic<bool>* cancel,
                  const StatusChanged& status);
    [[noreturn]] void cancelled() const;
    std::string key_;
    AssemblyAIVariant variant_;
    std::string base_url_;
    Sleep sleep_;
};

/// The transcript as the window shows it: speaker blocks, else the plain text.
std::string format_transcript(const Json& transcript, bool speaker_labels);
/// "Speaker 1" for A, "Speaker 3" for 3, "Speaker AB" for ab.
std::string normalise_speaker_name(const std::string& label);
/// The service's message in a refused request's answer, else `fallback`.
std::string extract_error_message(const Json& answer, const std::string& fallback);
/// A refusal's body as it may be shown: its text cut short, or the refusal's own
/// description of status and reason when the body is empty, not text, or JSON that
/// is too long or too deep to be words.
std::string refusal_body_text(const AssemblyAIRefusal& refusal);

}  // namespace quilmo::cloudtools
