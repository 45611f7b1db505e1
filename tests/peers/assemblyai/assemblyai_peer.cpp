/*
 * Answers upload, transcript and status requests over loopback HTTP or HTTPS the way a
 * transcription service would, so that a client can be driven through its whole job. Test code
 * queues scripts, refusals and delays, and the route handlers, which run on the server's own
 * threads, take them from the shared State under one mutex. A handler first records the request,
 * then applies a queued delay or refusal, then checks the key, and only after that does its real
 * work. The constructor returns with the server listening, and the destructor stops and joins it
 * before State goes away.
 */
#include "tests/peers/assemblyai/assemblyai_peer.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace quilmo::testing {

namespace fs = std::filesystem;

// Shared by the calling thread and the server's worker threads. The mutex m guards the queues,
// logs and counters; key, tls and port are set up by the constructor and only read afterwards, so
// they are read without it.
struct AssemblyAIPeer::State {
    std::string key;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = true;
    mutable std::mutex m;
    std::deque<Script> scripts;
    struct Transcript {
        Script script;
        // Counts the status requests answered so far. It keeps rising past the last state, and the
        // handler caps it when it picks one.
        std::size_t step = 0;
        Json request;
    };
    std::map<std::string, Transcript> transcripts;
    struct Refusal {
        std::string path;
        int status;
        std::string body;
    };
    // Searched in the order added, and an entry is removed when it matches, so two refusals for
    // one path answer two requests.
    std::vector<Refusal> refusals;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> delays;
    std::vector<Upload> uploads;
    std::vector<Json> requests;
    int status_requests = 0;
    int next_id = 0;

    // A scripted refusal or delay for this path, taken once.
    bool refused(const httplib::Request& req, httplib::Response& res) {
        // The delay is taken out under the lock but slept after it is released; sleeping with m
        // held would stall the other handlers and the test's own calls.
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(m);
            // This rfind form is a prefix test: an entry for /v2/transcript also matches
            // /v2/transcript/tr-2, so a status request can use up an entry meant for the next
            // creation.
            for (auto it = delays.begin(); it != delays.end(); ++it)
                if (req.path.rfind(it->first, 0) == 0) {
                    delay = it->second;
                    delays.erase(it);
                    break;
                }
        }
        if (delay.count()) std::this_thread::sleep_for(delay);
        std::lock_guard lock(m);
        for (auto it = refusals.begin(); it != refusals.end(); ++it)
            if (req.path.rfind(it->path, 0) == 0) {
                res.status = it->status;
                res.set_content(it->body, "application/json");
                refusals.erase(it);
                return true;
            }
        return false;
    }
    // The header must equal the key exactly, with no Bearer prefix. On a mismatch the 401 is
    // already written, so the caller just returns.
    bool authorized(const httplib::Request& req, httplib::Response& res) const {
        if (req.get_header_value("authorization") == key) return true;
        res.status = 401;
        res.set_content(R"({"error": "Authentication error, API token missing/invalid"})",
                        "application/json");
        return false;
    }
};

AssemblyAIPeer::AssemblyAIPeer(std::string api_key, bool tls) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.key = std::move(api_key);
    s.tls = tls;
    if (tls) {
        const auto& c = peer_certificate();
        s.server = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
    } else {
        s.server = std::make_unique<httplib::Server>();
    }
    auto& server = *s.server;
    // 1 << 33 is 8,589,934,592 bytes (8 GiB), the largest body the server will accept.
    server.set_payload_max_length(1ull << 33);

    // The audio arrives as the raw body, read as it streams in.
    server.Post("/v2/upload", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
        auto& s = *state_;
        Upload upload;
        upload.content_length = req.get_header_value("Content-Length");
        upload.transfer_encoding = req.get_header_value("Transfer-Encoding");
        upload.authorization = req.get_header_value("authorization");
        upload.content_type = req.get_header_value("content-type");
        // Only the size is kept, so a very large upload costs no memory here. Returning true asks
        // for the next piece.
        reader([&](const char*, size_t n) {
            upload.bytes += n;
            return true;
        });
        {
            // The scope ends the lock before refused() is called, which locks m itself; std::mutex
            // is not recursive. Logging first means refused and unauthorized uploads show up in
            // uploads() too.
            std::lock_guard lock(s.m);
            s.uploads.push_back(upload);
        }
        if (s.refused(req, res) || !s.authorized(req, res)) return;
        if (!upload.transfer_encoding.empty()) {
            res.status = 400;
            res.set_content(R"({"error": "Chunked uploads are not accepted"})", "application/json");
            return;
        }
        // Uploads and transcripts draw on one counter: after a first upload numbered 1, the first
        // transcript is tr-2.
        std::lock_guard lock(s.m);
        const Json answer = {
            {"upload_url", "https://cdn.assemblyai.test/upload/" + std::to_string(++s.next_id)}};
        res.set_content(answer.dump(), "application/json");
    });

    server.Post("/v2/transcript", [this](const httplib::Request& req, httplib::Response& res) {
        auto& s = *state_;
        // With exceptions turned off, a malformed body becomes a discarded value. It is still
        // logged, then fails the is_object() test and gets the 400.
        Json body = Json::parse(req.body, nullptr, false);
        {
            std::lock_guard lock(s.m);
            s.requests.push_back(body);
        }
        if (s.refused(req, res) || !s.authorized(req, res)) return;
        if (!body.is_object() || !body.contains("audio_url")) {
            res.status = 400;
            res.set_content(R"({"error": "audio_url is required"})", "application/json");
            return;
        }
        std::lock_guard lock(s.m);
        State::Transcript t;
        // With no script queued, the default Script applies: queued, processing, completed, and an
        // empty answer.
        if (!s.scripts.empty()) {
            t.script = s.scripts.front();
            s.scripts.pop_front();
        }
        t.request = body;
        const std::string id = "tr-" + std::to_string(++s.next_id);
        s.transcripts[id] = t;
        const Json answer = {{"id", id}, {"status", "queued"}, {"audio_url", body["audio_url"]}};
        res.set_content(answer.dump(), "application/json");
    });

    server.Get(
        R"(/v2/transcript/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            auto& s = *state_;
            {
                std::lock_guard lock(s.m);
                ++s.status_requests;
            }
            if (s.refused(req, res) || !s.authorized(req, res)) return;
            std::lock_guard lock(s.m);
            const auto it = s.transcripts.find(req.matches[1]);
            if (it == s.transcripts.end()) {
                res.status = 404;
                res.set_content(R"({"error": "Transcript not found"})", "application/json");
                return;
            }
            auto& t = it->second;
            const auto& states = t.script.states;
            // With three states, successive requests use steps 0, 1, 2, 2 and so on. The empty
            // check keeps size() - 1 from wrapping round on an unsigned zero.
            const std::size_t step = std::min(t.step, states.empty() ? 0 : states.size() - 1);
            ++t.step;
            Json answer = {{"id", it->first}, {"audio_url", t.request.value("audio_url", "")}};
            const bool last = states.empty() || step == states.size() - 1;
            if (!states.empty() && states[step] != "<none>") answer["status"] = states[step];
            // The scripted answer is merged last, so its keys replace id, audio_url or status when
            // they share a name.
            if (last)
                for (const auto& [k, v] : t.script.answer.items()) answer[k] = v;
            res.set_content(answer.dump(), "application/json");
        });

    // Binding comes before the thread starts, so the port is known here and a failure can be
    // thrown to the caller. The wait below lasts at most 500 times 2 ms, about a second.
    s.port = server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("the AssemblyAI peer could not listen");
    s.thread = std::thread([&server] { server.listen_after_bind(); });
    // Connections wait in the listen queue until the loop runs, so none is lost.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// stop() makes the listening call return, and the join must finish before state_ is destroyed,
// because the handlers still use it until then.
AssemblyAIPeer::~AssemblyAIPeer() {
    state_->server->stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string AssemblyAIPeer::url() const {
    return std::string(state_->tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(state_->port);
}

// Scripts are handed out first in, first out, one for each transcript created.
void AssemblyAIPeer::script_next_transcript(Script script) {
    std::lock_guard lock(state_->m);
    state_->scripts.push_back(std::move(script));
}

void AssemblyAIPeer::refuse_next(const std::string& path, int status, const std::string& body) {
    std::lock_guard lock(state_->m);
    state_->refusals.push_back({path, status, body});
}

void AssemblyAIPeer::delay_next(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->m);
    state_->delays.emplace_back(path, delay);
}

// Returns a copy made under the lock, so the caller can walk it while requests keep arriving.
std::vector<AssemblyAIPeer::Upload> AssemblyAIPeer::uploads() const {
    std::lock_guard lock(state_->m);
    return state_->uploads;
}

std::vector<AssemblyAIPeer::Json> AssemblyAIPeer::transcript_requests() const {
    std::lock_guard lock(state_->m);
    return state_->requests;
}

// Counts each status request that reached the handler, including those then refused, unauthorized
// or for an unknown id.
int AssemblyAIPeer::status_requests() const {
    std::lock_guard lock(state_->m);
    return state_->status_requests;
}

}  // namespace quilmo::testing
