/*
 * Answers the file, vector store, responses, chat completion and speech calls of OpenAI's REST API
 * over TLS on loopback, from state held in memory. The constructor registers the handlers, binds a
 * free port and runs the server on its own thread, so handlers and the test's calls meet in State
 * under one mutex. A handler logs the request, lets a scripted delay, a refusal or a wrong key
 * answer it, checks the input, then takes the next queued reply or a default. Tests queue replies
 * before the request that should meet them and read the log and the live ids afterwards.
 */
#include "tests/peers/openai/openai_peer.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/text.h"
#include "tests/peers/tls/peer_certificate.h"

namespace quilmo::testing {

namespace fs = std::filesystem;

struct OpenAIPeer::State {
    std::string key;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // Guards the id counter, the log, the lists and the queues. It is not recursive, and note()
    // and answered() both take it, so a handler must call them before it locks for its own work.
    // The key needs no lock: it is set before the server thread starts and not changed after.
    mutable std::mutex m;
    int next_id = 0;
    std::vector<LoggedRequest> log;
    // Keeps a record of every stored upload, even once its file is deleted; `files` and `stores`
    // hold only the ids that still exist.
    std::vector<Upload> uploads;
    std::vector<std::string> files, stores;
    std::deque<std::vector<std::string>> batch_scripts;
    struct Batch {
        std::vector<std::string> statuses;
        // Index into `statuses` of the status last reported; creation reports index 0.
        std::size_t step = 0;
    };
    std::map<std::string, Batch> batches;
    std::deque<Reply> replies;
    std::deque<Reply> chat_replies;
    std::deque<std::string> speech;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> delays;
    std::vector<std::pair<std::string, Reply>> refusals;

    // The caller must hold `m`. One counter serves all prefixes, so a file, a store and a batch
    // made in turn get file-1, vs_2 and vsfb_3.
    std::string id(const char* prefix) { return std::string(prefix) + std::to_string(++next_id); }

    // Runs first in each handler, so refused, unauthorised and malformed requests are logged too.
    // A multipart request is logged with an empty body; what is kept of its parts goes into the
    // Upload record.
    void note(const httplib::Request& req) {
        std::lock_guard lock(m);
        log.push_back({req.method, req.path, req.get_header_value("Authorization"),
                       req.get_header_value("Content-Type"),
                       req.is_multipart_form_data() ? std::string() : req.body});
    }
    // A scripted delay or refusal for the path, or a wrong key; true when answered.
    bool answered(const httplib::Request& req, httplib::Response& res) {
        std::chrono::milliseconds delay{0};
        std::optional<Reply> refusal;
        {
            std::lock_guard lock(m);
            // rfind(x, 0) == 0 is a prefix test, so an entry for /v1/files also matches
            // /v1/files/file-1. The oldest matching entry is used once and erased; the break is
            // needed because erasing invalidates the iterator.
            for (auto it = delays.begin(); it != delays.end(); ++it)
                if (req.path.rfind(it->first, 0) == 0) {
                    delay = it->second;
                    delays.erase(it);
                    break;
                }
            // Searched separately from the delays, so one request can use up both and be refused
            // after a wait.
            for (auto it = refusals.begin(); it != refusals.end(); ++it)
                if (req.path.rfind(it->first, 0) == 0) {
                    refusal = it->second;
                    refusals.erase(it);
                    break;
                }
        }
        // Sleeps after the lock is released, so other requests and the test's own calls go on
        // during the delay.
        if (delay.count()) std::this_thread::sleep_for(delay);
        // Tested before the key, so a scripted refusal is what the client sees even when its key
        // is wrong.
        if (refusal) {
            res.status = refusal->status;
            res.set_content(refusal->body, refusal->content_type);
            return true;
        }
        if (req.get_header_value("Authorization") != "Bearer " + key) {
            res.status = 401;
            res.set_content(
                R"({"error": {"message": "Incorrect API key provided.", "type": "invalid_request_error"}})",
                "application/json");
            return true;
        }
        return false;
    }
};

namespace {

void json(httplib::Response& res, const OpenAIPeer::Json& value, int status = 200) {
    res.status = status;
    res.set_content(value.dump(), "application/json");
}

// The error type is the same for 400 and 404 alike; only the status and the message tell failures
// apart.
void error(httplib::Response& res, int status, const std::string& message) {
    json(res, {{"error", {{"message", message}, {"type", "invalid_request_error"}}}}, status);
}

}  // namespace

OpenAIPeer::OpenAIPeer(std::string api_key) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.key = std::move(api_key);
    const auto& c = peer_certificate();
    s.server = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
    auto& server = *s.server;
    // 2^33 bytes, so bodies up to 8 GiB are accepted.
    server.set_payload_max_length(1ull << 33);

    // Takes a content reader so that the body arrives in chunks and a large file is counted
    // without being held in memory.
    server.Post("/v1/files", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        auto& s = *state_;
        s.note(req);
        Upload upload;
        // The length the client declared for the whole body, kept beside `bytes`, which counts
        // only what arrived in the file part.
        upload.content_length = req.get_header_value("Content-Length");
        std::string current, purpose;
        bool multipart = req.is_multipart_form_data();
        bool whole = true;
        if (multipart) {
            whole = reader(
                [&](const httplib::MultipartFormData& part) {
                    // The data callback is not told which part its bytes belong to, so the name is
                    // remembered here. Parts may come in any order.
                    current = part.name;
                    if (part.name == "file") {
                        upload.filename = part.filename;
                        upload.file_content_type = part.content_type;
                    }
                    return true;
                },
                [&](const char* data, size_t n) {
                    // Runs once per chunk, so both the count and the purpose have to accumulate.
                    if (current == "file") upload.bytes += n;
                    if (current == "purpose") purpose.append(data, n);
                    return true;
                });
        } else {
            // Reads the body to its end and drops it before the 400 below is sent.
            whole = reader([](const char*, size_t) { return true; });
        }
        // An upload cut off on the way stores nothing.
        if (!whole) return;
        upload.purpose = purpose;
        // Comes after the body is read, so a refused upload has been received in full, and one cut
        // off on the way does not use up a scripted delay or refusal.
        if (s.answered(req, res)) return;
        if (!multipart) return error(res, 400, "Expected multipart/form-data.");
        if (upload.purpose != "user_data") return error(res, 400, "Invalid purpose.");
        if (upload.filename.empty()) return error(res, 400, "A file is required.");
        std::lock_guard lock(s.m);
        upload.id = s.id("file-");
        s.files.push_back(upload.id);
        s.uploads.push_back(upload);
        json(res, {{"id", upload.id},
                   {"object", "file"},
                   {"bytes", upload.bytes},
                   {"filename", upload.filename},
                   {"purpose", upload.purpose}});
    });

    server.Delete(
        R"(/v1/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            auto& s = *state_;
            s.note(req);
            if (s.answered(req, res)) return;
            std::lock_guard lock(s.m);
            const auto it = std::find(s.files.begin(), s.files.end(), req.matches[1].str());
            if (it == s.files.end()) return error(res, 404, "No such File object.");
            // The Upload record stays; a second delete of the same id gets 404.
            s.files.erase(it);
            json(res, {{"id", req.matches[1].str()}, {"object", "file"}, {"deleted", true}});
        });

    server.Post("/v1/vector_stores", [this](const httplib::Request& req, httplib::Response& res) {
        auto& s = *state_;
        s.note(req);
        if (s.answered(req, res)) return;
        // With exceptions off, bad JSON gives a discarded value, which is not an object and so
        // falls into the 400 below.
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object()) return error(res, 400, "Invalid JSON.");
        std::lock_guard lock(s.m);
        const std::string id = s.id("vs_");
        s.stores.push_back(id);
        json(res, {{"id", id}, {"object", "vector_store"}, {"name", body.value("name", "")}});
    });

    server.Delete(R"(/v1/vector_stores/([^/]+))", [this](const httplib::Request& req,
                                                         httplib::Response& res) {
        auto& s = *state_;
        s.note(req);
        if (s.answered(req, res)) return;
        std::lock_guard lock(s.m);
        const auto it = std::find(s.stores.begin(), s.stores.end(), req.matches[1].str());
        if (it == s.stores.end()) return error(res, 404, "No such vector store.");
        s.stores.erase(it);
        json(res,
             {{"id", req.matches[1].str()}, {"object", "vector_store.deleted"}, {"deleted", true}});
    });

    server.Post(R"(/v1/vector_stores/([^/]+)/file_batches)", [this](const httplib::Request& req,
                                                                    httplib::Response& res) {
        auto& s = *state_;
        s.note(req);
        if (s.answered(req, res)) return;
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(s.m);
        // The store is looked up before the body is judged, so an unknown store gives 404 even
        // with a malformed body.
        if (std::find(s.stores.begin(), s.stores.end(), req.matches[1].str()) == s.stores.end())
            return error(res, 404, "No such vector store.");
        // The order matters: operator[] on a const object requires the key to exist, so contains()
        // must come first. The ids in the list are not compared with the stored files.
        if (!body.is_object() || !body.contains("file_ids") || !body["file_ids"].is_array())
            return error(res, 400, "file_ids is required.");
        State::Batch batch;
        // Unscripted, creation answers in_progress and the first poll completed.
        batch.statuses = {"in_progress", "completed"};
        if (!s.batch_scripts.empty()) {
            batch.statuses = s.batch_scripts.front();
            s.batch_scripts.pop_front();
        }
        const std::string id = s.id("vsfb_");
        s.batches[id] = batch;
        json(res, {{"id", id},
                   {"object", "vector_store.file_batch"},
                   {"status", batch.statuses.front()}});
    });

    server.Get(R"(/v1/vector_stores/([^/]+)/file_batches/([^/]+))",
               [this](const httplib::Request& req, httplib::Response& res) {
                   auto& s = *state_;
                   s.note(req);
                   if (s.answered(req, res)) return;
                   std::lock_guard lock(s.m);
                   const auto it = s.batches.find(req.matches[2].str());
                   if (it == s.batches.end()) return error(res, 404, "No such file batch.");
                   auto& b = it->second;
                   // Each poll moves one status on and stays at the last. With the script
                   // in_progress, in_progress, completed, creation reports the first, poll 1 the
                   // second, and poll 2 and later ones completed.
                   b.step = std::min(b.step + 1, b.statuses.size() - 1);
                   json(res, {{"id", it->first},
                              {"object", "vector_store.file_batch"},
                              {"status", b.statuses[b.step]}});
               });

    server.Post("/v1/responses", [this](const httplib::Request& req, httplib::Response& res) {
        auto& s = *state_;
        s.note(req);
        if (s.answered(req, res)) return;
        if (!Json::parse(req.body, nullptr, false).is_object())
            return error(res, 400, "Invalid JSON.");
        // The default when nothing is queued. A queued reply is taken only by a request that
        // passed the checks above, so a rejected one leaves the queue as it was.
        Reply reply{200, text_reply("Answer.").dump()};
        {
            std::lock_guard lock(s.m);
            if (!s.replies.empty()) {
                reply = s.replies.front();
                s.replies.pop_front();
            }
        }
        // The reply is already a copy off the queue, so the wait holds no lock and a later request
        // can be answered first.
        if (reply.delay.count()) std::this_thread::sleep_for(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    });

    server.Post(
        "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            auto& s = *state_;
            s.note(req);
            if (s.answered(req, res)) return;
            const Json body = Json::parse(req.body, nullptr, false);
            if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array())
                return error(res, 400, "Invalid JSON.");
            // Chat has its own queue; replies queued for /v1/responses are not used here.
            Reply reply{200, chat_reply("Explanation.").dump()};
            {
                std::lock_guard lock(s.m);
                if (!s.chat_replies.empty()) {
                    reply = s.chat_replies.front();
                    s.chat_replies.pop_front();
                }
            }
            if (reply.delay.count()) std::this_thread::sleep_for(reply.delay);
            res.status = reply.status;
            res.set_content(reply.body, reply.content_type);
        });

    server.Post("/v1/audio/speech", [this](const httplib::Request& req, httplib::Response& res) {
        auto& s = *state_;
        s.note(req);
        if (s.answered(req, res)) return;
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || body.value("response_format", "") != "pcm")
            return error(res, 400, "Invalid request.");
        // Half a second of tone is 12000 samples, or 24000 bytes, when no speech is queued.
        std::string pcm = tone_pcm(0.5);
        {
            std::lock_guard lock(s.m);
            if (!s.speech.empty()) {
                pcm = s.speech.front();
                s.speech.pop_front();
            }
        }
        res.set_content(pcm, "application/octet-stream");
    });

    // Binding before the thread starts makes the port known at once, and a failure throws while
    // there is no thread to join.
    s.port = server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("the OpenAI peer could not listen");
    s.thread = std::thread([&server] { server.listen_after_bind(); });
    // Waits for the thread to start serving, for about a second at most (500 times 2 ms), then
    // goes on either way.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    start_realtime(s.key);
}

OpenAIPeer::~OpenAIPeer() {
    // The order matters: stop() makes listen_after_bind() return, and the join must end before
    // State is destroyed, because the handlers use it and a thread still joinable would terminate
    // the program.
    realtime_.reset();
    state_->server->stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string OpenAIPeer::url() const { return "https://127.0.0.1:" + std::to_string(state_->port); }

// Each script serves one batch, in the order queued. It needs at least one status, since creation
// reports the first.
void OpenAIPeer::script_next_batch(std::vector<std::string> statuses) {
    std::lock_guard lock(state_->m);
    state_->batch_scripts.push_back(std::move(statuses));
}

void OpenAIPeer::queue_response(Reply reply) {
    std::lock_guard lock(state_->m);
    state_->replies.push_back(std::move(reply));
}

// `path` is matched as a prefix, and the delay applies to one request. Calling twice for the same
// path delays the next two.
void OpenAIPeer::delay_next(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->m);
    state_->delays.emplace_back(path, delay);
}

void OpenAIPeer::refuse_next(const std::string& path, int status, const std::string& body) {
    std::lock_guard lock(state_->m);
    state_->refusals.emplace_back(path, Reply{status, body, "application/json"});
}

void OpenAIPeer::queue_chat(Reply reply) {
    std::lock_guard lock(state_->m);
    state_->chat_replies.push_back(std::move(reply));
}

// The extra braces round the choice make `choices` an array of one object; with one pair fewer,
// the JSON library would build a plain object from the pairs.
OpenAIPeer::Json OpenAIPeer::chat_reply(const std::string& content) {
    return {{"id", "chatcmpl-1"},
            {"object", "chat.completion"},
            {"model", "gpt-4o-mini"},
            {"choices",
             {{{"index", 0},
               {"message", {{"role", "assistant"}, {"content", content}}},
               {"finish_reason", "stop"}}}}};
}

void OpenAIPeer::queue_speech(std::string pcm) {
    std::lock_guard lock(state_->m);
    state_->speech.push_back(std::move(pcm));
}

std::string OpenAIPeer::tone_pcm(double seconds, double level) {
    const int frames = static_cast<int>(seconds * 24000);
    std::string pcm;
    pcm.reserve(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(
            level * 32767 * std::sin(2 * 3.14159265358979 * 440 * i / 24000.0));
        // Low byte first whatever the host's byte order: 1000 is 0x03E8 and is written as E8 03.
        pcm += static_cast<char>(v & 0xFF);
        pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    return pcm;
}

OpenAIPeer::Json OpenAIPeer::text_reply(const std::string& text) { return parts_reply({text}); }

// Each text becomes its own part of a single message, so a reader must join them. A reasoning item
// stands before the message, so output[0] holds no text. The usage numbers are fixed and do not
// follow the texts.
OpenAIPeer::Json OpenAIPeer::parts_reply(const std::vector<std::string>& texts) {
    // As the REST API answers: the text only inside the output's message items
    // (output_text is a convenience of the SDKs, never in the JSON).
    Json content = Json::array();
    for (const auto& t : texts)
        content.push_back({{"type", "output_text"}, {"annotations", Json::array()}, {"text", t}});
    return {{"id", "resp_1"},
            {"object", "response"},
            {"created_at", 1767225600},
            {"status", "completed"},
            {"model", "gpt-4.1-mini"},
            {"output",
             {{{"type", "reasoning"}, {"id", "rs_1"}, {"summary", Json::array()}},
              {{"type", "message"},
               {"id", "msg_1"},
               {"status", "completed"},
               {"role", "assistant"},
               {"content", content}}}},
            {"usage", {{"input_tokens", 12}, {"output_tokens", 8}, {"total_tokens", 20}}}};
}

// The picture travels as base64 in `result`, and the output has no message item, so a reader
// looking for text finds none.
OpenAIPeer::Json OpenAIPeer::image_reply(const std::string& picture_bytes,
                                         const std::string& revised_prompt) {
    return {{"id", "resp_3"},
            {"object", "response"},
            {"output",
             {{{"type", "image_generation_call"},
               {"id", "ig_1"},
               {"status", "completed"},
               {"revised_prompt", revised_prompt},
               {"result", base::encode_base64(picture_bytes)}}}}};
}

// Returns a copy made under the lock, so the test can walk it while the server thread goes on
// adding; the three getters below do the same.
std::vector<OpenAIPeer::LoggedRequest> OpenAIPeer::log() const {
    std::lock_guard lock(state_->m);
    return state_->log;
}

std::vector<OpenAIPeer::Upload> OpenAIPeer::uploads() const {
    std::lock_guard lock(state_->m);
    return state_->uploads;
}

std::vector<std::string> OpenAIPeer::live_files() const {
    std::lock_guard lock(state_->m);
    return state_->files;
}

std::vector<std::string> OpenAIPeer::live_stores() const {
    std::lock_guard lock(state_->m);
    return state_->stores;
}

// Has ffmpeg draw one 64x48 teal frame into a temporary file and returns its bytes. The process id
// in the name keeps test processes running side by side apart, and -y lets a later call overwrite
// a file left behind.
std::string test_picture(const std::string& format) {
    const fs::path file = fs::temp_directory_path() /
                          ("quilmo-peer-picture-" + std::to_string(::getpid()) + "." + format);
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i color=c=teal:s=64x48 -frames:v 1 " +
        std::string(format == "jpeg" ? "-f mjpeg " : "") + "'" + file.string() + "'";
    // Non-zero both when the shell cannot find ffmpeg and when ffmpeg itself fails.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg could not make the picture");
    std::string bytes;
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) throw std::runtime_error("the picture could not be read");
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) bytes.append(buf, n);
        std::fclose(f);
    }
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up does not lose the bytes already
    // read.
    fs::remove(file, ec);
    return bytes;
}

}  // namespace quilmo::testing
