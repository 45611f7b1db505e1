/*
 * Answers uploads and result polls over HTTPS from a script the test sets, and records what the
 * client sent. Each request is logged first, then passes the scripted refusal and the token and
 * header check, and only then reaches its endpoint's own logic. An upload stores the sample's
 * parsed header and restarts the script's states; each accepted poll moves one state on. The
 * server's handlers and the test thread share one state under a mutex, and tests get copies of the
 * logs.
 */
#include "tests/peers/recognition/recognition_peer.h"

#include <httplib.h>
#include <strings.h>

#include <cctype>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/peers/tls/peer_certificate.h"

namespace quilmo::testing {

// `m` guards the script, both logs and the two counters. The token, the server and the port are
// set before requests are served.
struct RecognitionPeer::State {
    std::string token;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex m;
    Script script;
    std::vector<LoggedRequest> log;
    std::vector<Sample> samples;
    // Which scripted state the next poll gets. There is one position for the whole server, not one
    // per uuid.
    std::size_t step = 0;
    int next = 0;
};

// Header names are compared without regard to case, as HTTP defines them. The first match wins,
// and a missing header gives the same empty string as an empty one.
std::string RecognitionPeer::LoggedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
}

namespace {

// Reads a little-endian number of up to 4 bytes: 0x44 0xAC gives 0xAC44, or 44100. Bytes past the
// end of the string count as zero.
unsigned le(const std::string& s, std::size_t at, int bytes) {
    unsigned v = 0;
    for (int i = 0; i < bytes && at + i < s.size(); ++i)
        v |= static_cast<unsigned>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// The fields of a RIFF WAVE header, walking its chunks.
void read_wav(const std::string& bytes, RecognitionPeer::Sample& sample) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const unsigned size = le(bytes, at + 4, 4);
        if (id == "fmt ") {
            // Offsets are from the chunk's start: 8 bytes of id and size, then the format tag at
            // 8, channels at 10, the sample rate at 12 and bits per sample at 22.
            sample.channels = static_cast<int>(le(bytes, at + 10, 2));
            sample.sample_rate = static_cast<int>(le(bytes, at + 12, 4));
            sample.bits = static_cast<int>(le(bytes, at + 22, 2));
        } else if (id == "data") {
            // The size the header declares, not the number of bytes that arrived.
            sample.data_bytes = size;
            // True only if a `fmt ` chunk with at least one channel came before the data.
            sample.wav = sample.channels > 0;
            return;
        }
        // Chunks are padded to an even length, and the size leaves the pad byte out: a chunk of
        // size 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
}

}  // namespace

RecognitionPeer::RecognitionPeer(std::string token) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.token = std::move(token);
    const auto& c = peer_certificate();
    s.server = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
    auto& server = *s.server;
    auto note = [this](const httplib::Request& req) {
        LoggedRequest r;
        r.path = req.path;
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        r.content_type = req.get_header_value("Content-Type");
        r.content_length = req.get_header_value("Content-Length");
        r.body_bytes = req.body.size();
        // Locked only for the append, since `admitted` takes the same mutex right after.
        std::lock_guard lock(state_->m);
        state_->log.push_back(r);
    };
    // The token and the headers a browser would send; false when refused.
    auto admitted = [this](const httplib::Request& req, httplib::Response& res) {
        auto& s = *state_;
        Script script;
        {
            std::lock_guard lock(s.m);
            // A copy, so the lock is not held while the answer is built.
            script = s.script;
        }
        // Comes before the token check, so a scripted refusal also meets a client that sends
        // everything correctly. 0 means no refusal.
        if (script.refuse_status) {
            res.status = script.refuse_status;
            res.set_content(script.refusal.dump(), "application/json");
            return false;
        }
        // All four must hold. `rfind` from position 0 is a prefix test, so any User-Agent starting
        // with Mozilla/5.0 passes.
        const bool browser = req.get_header_value("Accept") == "application/json" &&
                             req.get_header_value("User-Agent").rfind("Mozilla/5.0", 0) == 0 &&
                             !req.get_header_value("Origin").empty() &&
                             !req.get_header_value("Referer").empty();
        if (req.get_header_value("Authorization") != "Bearer " + s.token || !browser) {
            res.status = 403;
            res.set_content(
                R"({"status": 403, "title": "Forbidden", "detail": "Invalid token or client."})",
                "application/json");
            return false;
        }
        return true;
    };

    server.Post("/api/recognize",
                [this, note, admitted](const httplib::Request& req, httplib::Response& res) {
                    note(req);
                    if (!admitted(req, res)) return;
                    auto& s = *state_;
                    if (!req.has_file("file")) {
                        res.status = 400;
                        res.set_content(R"({"status": 400, "title": "A file is required."})",
                                        "application/json");
                        return;
                    }
                    const auto part = req.get_file_value("file");
                    // The remaining fields keep their defaults if the content is not a WAV. Such a
                    // sample is still stored and answered, with `wav` false for the test to see.
                    Sample sample{part.filename, part.content_type};
                    read_wav(part.content, sample);
                    std::lock_guard lock(s.m);
                    s.samples.push_back(sample);
                    s.step = 0;
                    // The counter fills the last group of 12 digits: the first upload gets
                    // 100000000001, the second 100000000002.
                    const std::string uuid =
                        "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++s.next);
                    // The script chooses between the two shapes, {"data": {"uuid": ...}} and
                    // {"uuid": ...}.
                    Json answer = s.script.uuid_in_data ? Json{{"data", {{"uuid", uuid}}}}
                                                        : Json{{"uuid", uuid}};
                    res.set_content(answer.dump(), "application/json");
                });

    server.Post(R"(/api/results/([^/]+))", [this, note, admitted](const httplib::Request& req,
                                                                  httplib::Response& res) {
        note(req);
        if (!admitted(req, res)) return;
        auto& s = *state_;
        if (!req.body.empty() ||
            req.get_header_value("Content-Type") != "application/x-www-form-urlencoded") {
            res.status = 400;
            res.set_content(R"({"status": 400, "title": "Expected an empty form body."})",
                            "application/json");
            return;
        }
        std::lock_guard lock(s.m);
        const auto& states = s.script.states;
        // The last state repeats: with processing and completed, steps 0, 1 and 2 give processing,
        // completed, completed. The empty case is handled first because `size() - 1` would wrap
        // around.
        const std::string state =
            states.empty() ? "completed" : states[std::min(s.step, states.size() - 1)];
        ++s.step;
        Json answer = {{"uuid", req.matches[1].str()}, {"status", state}};
        // Lowered for the comparison alone: a scripted "COMPLETED" still brings the result, and
        // the client receives it as written.
        std::string lower = state;
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The result's keys land at the top level, so a `uuid` or `status` in it replaces the one
        // set above.
        if (lower == "completed")
            for (const auto& [k, v] : s.script.result.items()) answer[k] = v;
        res.set_content(answer.dump(), "application/json");
    });

    s.port = server.bind_to_any_port("127.0.0.1");
    // Thrown before the thread exists, so nothing is left to join.
    if (s.port <= 0) throw std::runtime_error("the recognition peer could not listen");
    s.thread = std::thread([&server] { server.listen_after_bind(); });
    // Waits up to about a second (500 times 2 ms) for the server to run, so that a test can
    // connect as soon as the constructor returns.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Stopping makes the listening call return, and the join must finish before the state goes,
// because the handlers use it.
RecognitionPeer::~RecognitionPeer() {
    state_->server->stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string RecognitionPeer::url() const {
    return "https://127.0.0.1:" + std::to_string(state_->port);
}

// Leaves `step` alone: a script set between polls continues at the current position, and the next
// upload starts it from the first state.
void RecognitionPeer::script(Script script) {
    std::lock_guard lock(state_->m);
    state_->script = std::move(script);
}

std::vector<RecognitionPeer::LoggedRequest> RecognitionPeer::log() const {
    std::lock_guard lock(state_->m);
    return state_->log;
}

std::vector<RecognitionPeer::Sample> RecognitionPeer::samples() const {
    std::lock_guard lock(state_->m);
    return state_->samples;
}

}  // namespace quilmo::testing
