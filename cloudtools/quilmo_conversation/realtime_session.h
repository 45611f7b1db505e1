// One live spoken conversation with the OpenAI real-time model: one TLS WebSocket,
// the model configured once, the microphone streamed in 100 ms blocks, the spoken
// answers played as they arrive and silenced when the user speaks over them, both
// sides' transcripts, and the model's web searches answered on threads of their own.
// Every callback runs on the UI thread; every event goes out through one queue.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/scheduler.h"

namespace quilmo::cloudtools::conversation {

inline constexpr const char* REALTIME_MODEL = "gpt-realtime-2.1";
inline constexpr const char* TRANSCRIPTION_MODEL = "gpt-4o-mini-transcribe";
inline constexpr int REALTIME_AUDIO_BUFFER_MS = 100;
inline constexpr int REALTIME_BLOCK_FRAMES = 2400;
// How long the connection, the secure handshake and the upgrade may take together.
inline constexpr std::chrono::seconds REALTIME_CONNECT_LIMIT{30};

struct SessionCallbacks {
    std::function<void(const std::string&)> on_status;
    std::function<void(const std::string&)> on_error;
    std::function<void(const std::string&)> on_user_text;
    std::function<void(const std::string&)> on_assistant_text;
    std::function<void()> on_stopped;
};

/// The configuration the session sends first.
nlohmann::ordered_json session_update_event(const std::string& voice);
/// A cancel error that only says there was nothing to cancel.
bool is_benign_cancel_error(const std::string& message);

class RealtimeConversationSession {
  public:
    /// `realtime_url` and `api_url` empty: the services' addresses.
    RealtimeConversationSession(std::string api_key, std::string voice, SessionCallbacks callbacks,
                                shell::Scheduler& ui, std::string realtime_url = "",
                                std::string api_url = "");
    ~RealtimeConversationSession();
    RealtimeConversationSession(const RealtimeConversationSession&) = delete;
    RealtimeConversationSession& operator=(const RealtimeConversationSession&) = delete;

    void start();
    void stop();
    void cancel_response();
    bool running() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quilmo::cloudtools::conversation
