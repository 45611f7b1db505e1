// A music-recognition server on loopback for QuilmoMusicRecognition's tests: POST
// /api/recognize takes the sample as the multipart part `file` (audio/wav, its WAV
// header read), POST /api/results/<uuid> with an empty form body answers with the
// scripted states and then the scripted result; the token and the browser-like
// headers of every request are logged and checked. Serves TLS.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::testing {

class RecognitionPeer {
  public:
    using Json = nlohmann::ordered_json;

    struct LoggedRequest {
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string content_type;
        std::string content_length;
        std::size_t body_bytes = 0;
        std::string header(const std::string& name) const;
    };
    struct Sample {
        std::string filename;
        std::string content_type;
        int channels = 0;
        int sample_rate = 0;
        int bits = 0;
        std::size_t data_bytes = 0;
        bool wav = false;
    };
    struct Script {
        bool uuid_in_data = false;
        std::vector<std::string> states = {"processing", "completed"};
        Json result = Json::object();   // merged into the completed answer
        int refuse_status = 0;          // answer every request with this status...
        Json refusal = Json::object();  // ...and this body
    };

    explicit RecognitionPeer(std::string token);
    ~RecognitionPeer();
    RecognitionPeer(const RecognitionPeer&) = delete;
    RecognitionPeer& operator=(const RecognitionPeer&) = delete;

    std::string url() const;
    void script(Script script);
    std::vector<LoggedRequest> log() const;
    std::vector<Sample> samples() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quilmo::testing
