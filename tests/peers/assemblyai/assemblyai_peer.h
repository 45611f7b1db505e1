// An AssemblyAI server on loopback for the tests, from the public v2 API: raw
// uploads (streamed, their length and framing logged), transcript requests,
// transcripts walking through scripted states to their answer, and scripted
// refusals and slow answers. Serves TLS with a certificate made by `openssl req`.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/peers/tls/peer_certificate.h"

namespace quilmo::testing {

class AssemblyAIPeer {
  public:
    using Json = nlohmann::ordered_json;

    struct Upload {
        std::uint64_t bytes = 0;
        std::string content_length;     // the header as sent
        std::string transfer_encoding;  // "chunked" would be wrong
        std::string authorization;
        std::string content_type;
    };

    /// What the next transcript does: the states its status requests answer with,
    /// in order (the last one repeats), and what the finished object holds.
    struct Script {
        std::vector<std::string> states = {"queued", "processing", "completed"};
        Json answer = Json::object();  // merged into the object of the last state
    };

    /// `api_key` is the only authorization the server takes.
    explicit AssemblyAIPeer(std::string api_key = "0123456789abcdef0123456789abcdef",
                            bool tls = true);
    ~AssemblyAIPeer();
    AssemblyAIPeer(const AssemblyAIPeer&) = delete;
    AssemblyAIPeer& operator=(const AssemblyAIPeer&) = delete;

    /// "https://127.0.0.1:<port>".
    std::string url() const;

    void script_next_transcript(Script script);
    /// The next request whose path starts with `path` is answered with this.
    void refuse_next(const std::string& path, int status, const std::string& body);
    /// The next request whose path starts with `path` waits this long first.
    void delay_next(const std::string& path, std::chrono::milliseconds delay);

    std::vector<Upload> uploads() const;
    std::vector<Json> transcript_requests() const;
    int status_requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quilmo::testing
