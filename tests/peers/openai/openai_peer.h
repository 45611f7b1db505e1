// An OpenAI server on loopback for the tests of every OpenAI user of the suite, from
// the public API: /v1/files as multipart (each part's headers checked and logged,
// the file streamed), vector stores and their file batches walking through scripted
// statuses, DELETEs, and /v1/responses answering with queued replies (in the REST
// shape: message items whose parts carry the text, an image_generation_call
// carrying a picture, or an error in JSON, text or nothing), slow answers included.
// Serves TLS with the tests' certificate.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::testing {

class OpenAIPeer {
  public:
    using Json = nlohmann::ordered_json;

    struct LoggedRequest {
        std::string method;
        std::string path;
        std::string authorization;
        std::string content_type;
        std::string body;  // JSON requests only
    };
    /// One upload to /v1/files as the peer parsed it.
    struct Upload {
        std::string purpose;
        std::string filename;  // as sent in Content-Disposition
        std::string file_content_type;
        std::uint64_t bytes = 0;
        std::string content_length;
        std::string id;
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
        std::chrono::milliseconds delay{0};
    };

    /// `api_key` is the only bearer token the server takes.
    explicit OpenAIPeer(std::string api_key = "sk-test-0123456789");
    ~OpenAIPeer();
    OpenAIPeer(const OpenAIPeer&) = delete;
    OpenAIPeer& operator=(const OpenAIPeer&) = delete;

    /// "https://127.0.0.1:<port>" (the API's paths start with /v1).
    std::string url() const;

    /// The statuses the next file batch goes through: its creation answers with
    /// the first, each status request moves one on (the last repeats).
    void script_next_batch(std::vector<std::string> statuses);
    /// The next /v1/responses request is answered with this (else "Answer.").
    void queue_response(Reply reply);
    void queue_response(const Json& body) { queue_response(Reply{200, body.dump()}); }
    /// The next request whose path starts with `path` waits first.
    void delay_next(const std::string& path, std::chrono::milliseconds delay);
    void refuse_next(const std::string& path, int status, const std::string& body);

    /// The next /v1/chat/completions request is answered with this (else a
    /// completion saying "Explanation.").
    void queue_chat(Reply reply);
    static Json chat_reply(const std::string& content);
    /// The next /v1/audio/speech request is answered with these bytes (else a short tone).
    void queue_speech(std::string pcm);
    /// `seconds` of a 440 Hz tone as 24 kHz mono 16-bit PCM.
    static std::string tone_pcm(double seconds, double level = 0.5);

    /// A response as the REST API sends it: a reasoning item, then one message whose
    /// output_text parts hold the texts (no top-level output_text).
    static Json text_reply(const std::string& text);
    static Json parts_reply(const std::vector<std::string>& texts);
    static Json image_reply(const std::string& picture_bytes,
                            const std::string& revised_prompt = "");

    // ---- the real-time API: a TLS WebSocket at /v1/realtime on a port of its own ----
    struct RealtimeHandshake {
        std::string target;
        std::string authorization;
        std::string safety_identifier;
    };
    /// "wss://127.0.0.1:<port>".
    std::string realtime_url() const;
    std::vector<RealtimeHandshake> realtime_handshakes() const;
    /// The client's events of every connection, in arrival order.
    std::vector<Json> realtime_events() const;
    /// Waits until `count` client events of `type` have arrived.
    bool wait_realtime_events(const std::string& type, std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    /// How connections accepted from now on go: answered (a wrong key refused with
    /// 401 as the service refuses it), or silent from the start (not even TLS), or
    /// silent once the upgrade request has been read.
    enum class RealtimeStall { None, BeforeSecureConnection, BeforeUpgradeAnswer };
    void realtime_stall(RealtimeStall stall);
    /// The upgrade of connections accepted from now on is answered only after `delay`.
    void realtime_delay_upgrade(std::chrono::milliseconds delay);
    /// Waits until `count` connections have been accepted; stalled ones, until the
    /// client has sent something on `count` of them, or let them go.
    bool wait_realtime_accepted(std::size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool wait_realtime_spoken_to(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool wait_realtime_let_go(std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    /// Sends a server event on the newest connection.
    void realtime_send(const Json& event);
    /// Closes the newest connection as the server would, with the close code and reason.
    void realtime_close(int code = 1000, const std::string& reason = "");

    std::vector<LoggedRequest> log() const;
    std::vector<Upload> uploads() const;
    /// What is still stored: files and vector stores not deleted.
    std::vector<std::string> live_files() const;
    std::vector<std::string> live_stores() const;

  private:
    void start_realtime(const std::string& key);
    struct State;
    struct Realtime;
    std::unique_ptr<State> state_;
    std::unique_ptr<Realtime> realtime_;
};

/// A 64 x 48 picture of one colour made by ffmpeg: "png" or "jpeg".
std::string test_picture(const std::string& format);

}  // namespace quilmo::testing
