/*
 * Runs a live spoken conversation over a secure WebSocket: microphone blocks go out as base64 JSON
 * events, and the service's events come back as audio to play, text to report and web searches to
 * run. The public session is a thin handle on a shared State, which its detached threads and
 * pending handlers keep alive after the handle is gone. One connection thread runs the io_context
 * and does the socket's reads and writes; other threads hand it work through send() or asio::post.
 * Callbacks reach the window through the UI scheduler. A session starts once, and stop() or a lost
 * connection ends it.
 */
#include "cloudtools/quilmo_conversation/realtime_session.h"

#include <quilmo/platform/pcm_stream.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "cloudtools/quilmo_conversation/conversation_client.h"
#include "shell/service_addresses.h"

namespace quilmo::cloudtools::conversation {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

// Builds the first event sent on a new connection. The sample rate given for input and output is
// the one the PCM streams are opened with, so the three must change together or speech plays and
// is heard at the wrong speed.
Json session_update_event(const std::string& voice) {
    Json session = Json::object();
    session["type"] = "realtime";
    session["model"] = REALTIME_MODEL;
    session["instructions"] =
        "You are Quilmo Conversation, a fast spoken assistant for screen reader users on a Linux "
        "desktop. Keep "
        "spoken answers brief, "
        "useful, and natural. Avoid long lists unless the user asks. Use the search_web tool when "
        "the user's question "
        "depends on current, local, recent, changing, or source-sensitive information. Say a very "
        "brief phrase such "
        "as 'I'll check that' when you need to search. After tool results arrive, answer naturally "
        "and concisely.";
    Json parameters = Json::object();
    parameters["type"] = "object";
    parameters["properties"] = {
        {"query", {{"type", "string"}, {"description", "The web-search question to answer."}}}};
    // A single string in braces becomes a one-element JSON array here, which is the form JSON
    // Schema requires for this key.
    parameters["required"] = {"query"};
    Json tool = Json::object();
    tool["type"] = "function";
    tool["name"] = "search_web";
    tool["description"] =
        "Search the web for current, local, recent, changing, or source-sensitive information, "
        "then return a concise "
        "answer with useful source links when available.";
    tool["parameters"] = parameters;
    session["tools"] = Json::array({tool});
    session["tool_choice"] = "auto";
    Json input = Json::object();
    input["format"] = {{"type", "audio/pcm"}, {"rate", PCM_SAMPLE_RATE}};
    // The service decides when the user has finished speaking. With interrupt_response set it also
    // cancels its own answer when the user talks over it, so the speech_started branch of handle()
    // only has to silence local playback.
    input["turn_detection"] = {
        {"type", "semantic_vad"}, {"eagerness", "auto"}, {"interrupt_response", true}};
    input["transcription"] = {{"model", TRANSCRIPTION_MODEL}};
    Json output = Json::object();
    output["format"] = {{"type", "audio/pcm"}, {"rate", PCM_SAMPLE_RATE}};
    output["voice"] = voice;
    session["audio"] = {{"input", input}, {"output", output}};
    return {{"type", "session.update"}, {"session", session}};
}

// Recognises the reply to a cancel that arrived after the answer had already finished, which is no
// failure to the user. "Cancellation failed: no active response found" matches on "cancel" and "no
// active"; a message with only one of the two is still reported.
bool is_benign_cancel_error(const std::string& message) {
    const std::string folded = base::casefold(message);
    return folded.find("cancel") != std::string::npos &&
           (folded.find("no active") != std::string::npos ||
            folded.find("not active") != std::string::npos);
}

namespace {

// Gives an empty string for a missing key, a value that is not a string, or a parent that is not
// an object, so an event of unexpected shape is treated as lacking the field instead of throwing.
std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Address {
    std::string host, port, path;
};

// Splits a service address into the parts the resolver and the upgrade need. For example,
// "host:8080/base/" gives host "host", port "8080" and path "/base"; trailing slashes go because
// run_connection appends a path that begins with one.
Address parse(const std::string& url) {
    Address a;
    std::string rest = url;
    const auto scheme = rest.find("://");
    // Only picks the default port when the address names none: 80 for the scheme "ws", 443 for
    // another scheme or none at all.
    bool secure = true;
    if (scheme != std::string::npos) {
        secure = base::to_lower_ascii(rest.substr(0, scheme)) != "ws";
        rest = rest.substr(scheme + 3);
    }
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    a.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    while (!a.path.empty() && a.path.back() == '/') a.path.pop_back();
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        a.host = authority.substr(0, colon);
        a.port = authority.substr(colon + 1);
    } else {
        a.host = authority;
        a.port = secure ? "443" : "80";
    }
    return a;
}

}  // namespace

// Everything the threads share. It must be created through make_shared, because shared_from_this()
// supplies the reference that each thread and asynchronous handler holds while it works.
struct RealtimeConversationSession::State : std::enable_shared_from_this<State> {
    std::string api_key, voice, realtime_url, api_url;
    SessionCallbacks callbacks;
    // A reference, so the scheduler has to outlive this State, and the State can live longer than
    // the session object while a search or a socket operation is finishing.
    shell::Scheduler& ui;
    // Flags shared by the connection, send, capture, search and UI threads.
    std::atomic<bool> running{false}, connected{false}, response_active{false},
        suppress_audio{false}, text_reported{false}, started{false}, owner_alive{true};
    std::mutex text_mutex;
    std::vector<std::string> assistant_parts;
    std::string current_user_text;

    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::unique_ptr<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> ws;
    std::unique_ptr<tcp::resolver> resolver;
    websocket::response_type upgrade_answer;
    std::string host;
    // Which step of the opening is under way, for the words of a time-out.
    enum class Step { resolving, connecting, securing, upgrading, open };
    std::atomic<Step> step{Step::resolving};
    std::atomic<bool> out_of_time{false};
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing;  // touched on the connection thread only
    // True from the start of a write until the queue has drained or a write has failed. Like
    // outgoing, it is used on the connection thread alone and needs no lock.
    bool writing = false;
    std::thread connection;

    std::mutex output_lock;
    // Null when no stream is open, as between retire_output() and the first audio piece of an
    // answer. Guarded by output_lock, because the UI thread can close it while the connection
    // thread is writing.
    std::unique_ptr<platform::PcmOutput> output;
    std::mutex input_mutex;
    std::unique_ptr<platform::PcmInput> input;

    std::mutex queue_mutex;
    std::condition_variable queue_changed;
    // Microphone blocks waiting to be sent. An empty optional is the end marker that makes the
    // sender thread return.
    std::deque<std::optional<std::string>> audio_queue;
    std::thread sender;

    explicit State(shell::Scheduler& s) : ui(s) {}

    // Runs fn on the UI scheduler, testing owner_alive at the moment of the call and not when
    // queued, so work posted just before the session was destroyed is dropped.
    void post(std::function<void()> fn) {
        ui.post([self = shared_from_this(), fn = std::move(fn)] {
            if (self->owner_alive) fn();
        });
    }
    void status(const std::string& text) {
        if (callbacks.on_status) post([cb = callbacks.on_status, text] { cb(text); });
    }
    void error(const std::string& text) {
        if (callbacks.on_error) post([cb = callbacks.on_error, text] { cb(text); });
    }

    // ---- sending: one queue, one write at a time, on the connection thread ----
    void send(const Json& event) {
        // Until the connection is open only session.update may be queued. Audio, cancels and late
        // search results are dropped both before that point and after the end.
        if (!connected && event.value("type", "") != "session.update") return;
        // The text is made on the caller's thread, and bytes that are not valid UTF-8 are
        // replaced; by default dump() would throw on them.
        const std::string text = event.dump(-1, ' ', false, Json::error_handler_t::replace);
        asio::post(io, [self = shared_from_this(), text] {
            if (!self->ws) return;
            self->outgoing.push_back(text);
            // A WebSocket stream allows one text write at a time. If one is under way, its
            // completion handler picks up the new entry through write_next().
            if (!self->writing) self->write_next();
        });
    }
    void write_next() {
        if (outgoing.empty() || !ws) {
            writing = false;
            return;
        }
        writing = true;
        ws->text(true);
        // The buffer refers to the string in the queue without copying it, so the front entry must
        // stay until the handler pops it. Adding to the back of a deque does not move existing
        // elements.
        ws->async_write(asio::buffer(outgoing.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->outgoing.pop_front();
                            if (ec) {
                                // A failed send is dropped; the conversation goes on.
                                self->outgoing.clear();
                                self->writing = false;
                                return;
                            }
                            self->write_next();
                        });
    }

    // ---- audio ----
    void close_output(bool abort) {
        std::lock_guard lock(output_lock);
        if (output) {
            if (abort) output->abort();
            output.reset();
        }
    }
    // Each answer plays on a stream opened by its first piece: one left idle since
    // the last answer, or opened before the answer's audio, resumes later than a
    // new one starts. The old one finishes what it holds on a thread of its own,
    // so reading the next events does not wait for it.
    void retire_output() {
        // The stream is taken out under the lock but destroyed outside it, so play_delta() can
        // open the next one while the old one is still playing out.
        std::unique_ptr<platform::PcmOutput> old;
        {
            std::lock_guard lock(output_lock);
            old = std::move(output);
        }
        if (old) std::thread([old = std::move(old)]() mutable { old.reset(); }).detach();
    }
    void stop_current_output_audio() {
        // Set before the stream is closed: a play_delta() waiting for output_lock then sees the
        // flag and does not open a new stream for the answer just silenced. It stays set until the
        // next response.created.
        suppress_audio = true;
        close_output(true);
    }
    void play_delta(const std::string& delta) {
        if (delta.empty() || suppress_audio) return;
        const auto bytes = base::decode_base64_lenient(delta, true);
        if (!bytes || bytes->empty()) return;
        std::lock_guard lock(output_lock);
        // Tested again under the lock, since an interruption may have come while the piece was
        // being decoded.
        if (suppress_audio) return;
        try {
            if (!output)
                output =
                    platform::open_pcm_output(PCM_SAMPLE_RATE, PCM_CHANNELS, REALTIME_BLOCK_FRAMES);
            output->write(*bytes);
        } catch (const std::exception&) {
            // That piece of the answer is lost.
        }
    }
    // Exceptions from either open call pass to on_open(), which reports them and stops the
    // session. The sender thread starts last, once both streams exist.
    void open_audio_streams() {
        {
            std::lock_guard lock(output_lock);
            output =
                platform::open_pcm_output(PCM_SAMPLE_RATE, PCM_CHANNELS, REALTIME_BLOCK_FRAMES);
        }
        {
            std::lock_guard lock(input_mutex);
            // The input stream belongs to State, so a strong reference in its callback would form
            // a cycle and keep both alive for good.
            std::weak_ptr<State> weak = shared_from_this();
            input = platform::open_pcm_input(PCM_SAMPLE_RATE, PCM_CHANNELS, REALTIME_BLOCK_FRAMES,
                                             [weak](std::string_view block) {
                                                 const auto self = weak.lock();
                                                 if (!self || !self->running || !self->connected)
                                                     return;
                                                 std::lock_guard q(self->queue_mutex);
                                                 // The block is only a view of the stream's data, so
                                                 // it is copied before the callback returns.
                                                 self->audio_queue.emplace_back(std::string(block));
                                                 self->queue_changed.notify_one();
                                             });
        }
        sender = std::thread([self = shared_from_this()] { self->send_audio_loop(); });
        sender.detach();
    }
    // Encodes and queues microphone audio away from the capture callback, which only has to copy
    // its block and return.
    void send_audio_loop() {
        while (running) {
            std::optional<std::string> block;
            {
                std::unique_lock lock(queue_mutex);
                // The wait looks at the queue and not at running, so clearing running does not
                // wake this thread; the end marker from end_audio() does.
                queue_changed.wait(lock, [&] { return !audio_queue.empty(); });
                block = std::move(audio_queue.front());
                audio_queue.pop_front();
            }
            if (!block) return;
            if (!connected) continue;
            send({{"type", "input_audio_buffer.append"}, {"audio", base::encode_base64(*block)}});
        }
    }
    // Both stop() and on_close() come here, so it may run twice; the streams are then already null
    // and a second end marker has no reader. Output is closed without abort, which lets speech
    // already handed over finish.
    void end_audio() {
        close_output(false);
        {
            std::lock_guard lock(input_mutex);
            input.reset();
        }
        std::lock_guard lock(queue_mutex);
        // Queued after the input is closed, so the marker follows the last captured block.
        audio_queue.emplace_back(std::nullopt);
        queue_changed.notify_all();
    }

    // ---- the connection ----
    // Every step of the opening is asynchronous, so that the time limit (kept on the
    // UI's scheduler) and stop() can end it by closing the socket.
    void run_connection() {
        try {
            const Address a = parse(realtime_url);
            // Kept for messages to the user, with the port shown only when it is not 443: "host"
            // or "host:8080".
            host = a.host + (a.port == "443" ? "" : ":" + a.port);
            // The system's certificates are trusted, and service_ca_file() may add one more file
            // to them. With verify_peer a server whose chain matches neither fails the handshake.
            tls.set_default_verify_paths();
            if (const std::string ca = shell::service_ca_file(); !ca.empty())
                tls.load_verify_file(ca);
            tls.set_verify_mode(asio::ssl::verify_peer);
            ws = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(io, tls);
            // Names the wanted host inside the TLS handshake, so a server with several
            // certificates can choose the right one. It has to be set before the handshake begins.
            if (!SSL_set_tlsext_host_name(ws->next_layer().native_handle(), a.host.c_str()))
                throw std::runtime_error("Could not set up the secure connection.");
            // verify_peer checks the chain alone; this also requires the certificate to be issued
            // for the host being contacted.
            ws->next_layer().set_verify_callback(asio::ssl::host_name_verification(a.host));
            ws->set_option(
                websocket::stream_base::decorator([key = api_key](websocket::request_type& req) {
                    req.set(beast::http::field::authorization, "Bearer " + key);
                    req.set("OpenAI-Safety-Identifier", "quilmo-conversation");
                }));
            // 64 << 20 is 67,108,864 bytes, or 64 MiB. A larger message makes the read fail, which
            // ends the conversation through read_next().
            ws->read_message_max(64u << 20);
            resolver = std::make_unique<tcp::resolver>(io);
            const std::string target = a.path + "/v1/realtime?model=" + REALTIME_MODEL;
            // The opening is a chain in which each handler starts the next step. step is advanced
            // just before each one begins, so at a failure it names the step that failed.
            resolver->async_resolve(
                a.host, a.port,
                [self = shared_from_this(), target, server = a.host](
                    beast::error_code ec, const tcp::resolver::results_type& found) {
                    if (ec) return self->opening_failed(ec);
                    self->step = Step::connecting;
                    beast::get_lowest_layer(*self->ws).async_connect(
                        found, [self, target, server](beast::error_code ec, const tcp::endpoint&) {
                            if (ec) return self->opening_failed(ec);
                            self->step = Step::securing;
                            self->ws->next_layer().async_handshake(
                                asio::ssl::stream_base::client,
                                [self, target, server](beast::error_code ec) {
                                    if (ec) return self->opening_failed(ec);
                                    self->upgrade(server, target);
                                });
                        });
                });
        } catch (const std::exception& e) {
            // Stays silent if stop() has already been called, as the user then expects the end.
            if (running) error(e.what());
            on_close();
            return;
        }
        // Blocks this thread until stop() halts the loop or no operation is left. The resolve
        // above must already be pending, because run() returns at once when there is no work.
        io.run();
    }
    void upgrade(const std::string& server, const std::string& target) {
        step = Step::upgrading;
        // Beast's suggested client settings put a limit on the upgrade handshake, which is one
        // source of the timeout error that opening_words() checks for.
        ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws->async_handshake(upgrade_answer, server, target,
                            [self = shared_from_this()](beast::error_code ec) {
                                if (ec) return self->opening_failed(ec);
                                self->step = Step::open;
                                // stop() may have come while the upgrade was finishing; then no
                                // audio device is opened and no read starts.
                                if (!self->running) return;
                                self->on_open();
                                self->read_next();
                            });
    }
    // Called on the UI thread once the limit has passed.
    void opening_deadline() {
        if (!running || step == Step::open) return;
        // Set before the close is queued, so that when the pending step fails from it,
        // opening_words() speaks of the time limit and not of an ordinary failure. The close
        // itself runs on the connection thread, which owns the socket.
        out_of_time = true;
        asio::post(io, [self = shared_from_this()] { self->close_socket(); });
    }
    void close_socket() {
        // During name resolution there is no open socket, so the resolver needs its own cancel.
        // Shutdown errors are ignored because the socket may not be connected yet; close() makes
        // pending operations finish with an error.
        if (resolver) resolver->cancel();
        if (!ws) return;
        beast::error_code ignored;
        beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws).close();
    }
    std::string opening_words(const beast::error_code& ec) const {
        const std::string at = "the conversation service at " + host;
        const auto seconds = std::to_string(REALTIME_CONNECT_LIMIT.count());
        if (out_of_time) {
            switch (step.load()) {
                case Step::resolving:
                case Step::connecting:
                    return "Could not connect to " + at + " within " + seconds + " seconds.";
                case Step::securing:
                    return "The secure connection to " + at + " was not made within " + seconds +
                           " seconds.";
                default:
                    return "There was no answer from " + at + " within " + seconds +
                           " seconds: the conversation did not start.";
            }
        }
        // The server answered the upgrade with an HTTP error such as 401, so its own explanation
        // is more useful than a general sentence. The key is masked in case the reply repeats it.
        if (step == Step::upgrading && upgrade_answer.result_int() >= 400) {
            base::HttpResponse answer;
            answer.status = upgrade_answer.result_int();
            answer.reason = std::string(upgrade_answer.reason());
            answer.body = upgrade_answer.body();
            if (const auto type = upgrade_answer.find(beast::http::field::content_type);
                type != upgrade_answer.end())
                answer.headers.emplace_back("Content-Type", std::string(type->value()));
            return base::replace_all(base::http_error_text(answer), api_key, "<key>");
        }
        switch (step.load()) {
            case Step::resolving:
                return "The server " + host + " could not be found.";
            case Step::connecting:
                return "Could not connect to " + at + ".";
            case Step::securing:
                return "A secure connection to " + at + " could not be made.";
            default:
                return ec == beast::error::timeout
                           ? "There was no answer from " + at + ": the conversation did not start."
                           : "The conversation service at " + host +
                                 " did not accept the conversation.";
        }
    }
    // The common end of each failed opening step. A failure caused by stop() finds running false
    // and is not reported.
    void opening_failed(const beast::error_code& ec) {
        if (running) error(opening_words(ec));
        on_close();
    }
    void on_open() {
        // Must come before the streams open, since the capture callback throws blocks away until
        // connected is set.
        connected = true;
        // Queued ahead of any microphone audio, so the service knows the format and voice before
        // the first block arrives.
        send(session_update_event(voice));
        try {
            open_audio_streams();
        } catch (const std::exception& e) {
            error(e.what());
            stop();
            return;
        }
        status("Live conversation ready");
    }
    // Each completed read handles one message and then starts the next, so there is one read at a
    // time and events are handled in the order they arrive.
    void read_next() {
        if (!ws) return;
        ws->async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::closed && self->running) {
                    // A close in order but not a normal one: the service ended it, for a reason.
                    const websocket::close_reason& why = self->ws->reason();
                    if (why.code != websocket::close_code::normal)
                        self->error(self->ended_words(why));
                } else if (ec != asio::error::operation_aborted && self->running) {
                    self->error("The connection to the conversation service at " + self->host +
                                " broke off.");
                }
                self->on_close();
                return;
            }
            const std::string text = beast::buffers_to_string(self->buffer.data());
            // Without this the next message would be appended to the one just handled, and the
            // joined text would not parse.
            self->buffer.consume(self->buffer.size());
            self->handle(text);
            self->read_next();
        });
    }
    // Removes the reason's final full stop, since the sentence adds its own: "Session expired."
    // ends as ": Session expired." With no reason the number is given instead, as in "(close code
    // 1011)."
    std::string ended_words(const websocket::close_reason& why) const {
        std::string reason = base::short_plain_text(std::string(why.reason.c_str()), 200);
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
        return "The conversation service at " + host + " ended the conversation" +
               (reason.empty() ? " (close code " + std::to_string(why.code) + ")."
                               : ": " + reason + ".");
    }
    void on_close() {
        // exchange() lets on_stopped be posted at most once, and not at all when stop() has
        // already cleared the flag.
        const bool was_running = running.exchange(false);
        connected = false;
        end_audio();
        if (was_running && callbacks.on_stopped) post([cb = callbacks.on_stopped] { cb(); });
    }

    // ---- server events ----
    void handle(const std::string& text) {
        Json event;
        try {
            event = base::parse_json(text);  // depth-bounded: events come from outside
        } catch (const std::exception&) {
            return;
        }
        if (!event.is_object()) return;
        const std::string type = text_of(event, "type");
        if (type == "error") {
            std::string message = event.contains("error") ? text_of(event["error"], "message") : "";
            if (message.empty()) message = "Realtime API error.";
            if (!is_benign_cancel_error(message)) error(message);
        } else if (type == "input_audio_buffer.speech_started") {
            // The user has started talking over the answer. Playback ends at once, and audio
            // pieces of the old answer still on their way are discarded because suppress_audio is
            // now set.
            response_active = false;
            stop_current_output_audio();
            status("Listening");
        } else if (type == "input_audio_buffer.speech_stopped") {
            status("Thinking");
        } else if (type == "conversation.item.input_audio_transcription.completed" ||
                   type == "input_audio_transcription.completed") {
            const std::string transcript = base::trim(text_of(event, "transcript"));
            if (!transcript.empty()) {
                {
                    std::lock_guard lock(text_mutex);
                    // Kept as the fallback query for a search call whose arguments hold none.
                    current_user_text = transcript;
                }
                if (callbacks.on_user_text)
                    post([cb = callbacks.on_user_text, transcript] { cb(transcript); });
            }
        } else if (type == "response.created") {
            // Resets what belonged to the previous answer: its text, the reported mark and the
            // audio block left by an interruption. Retiring the old stream makes play_delta() open
            // a new one for this answer.
            response_active = true;
            {
                std::lock_guard lock(text_mutex);
                assistant_parts.clear();
            }
            text_reported = false;
            suppress_audio = false;
            retire_output();
        } else if (type == "response.output_audio.delta") {
            play_delta(text_of(event, "delta"));
        } else if (type == "response.output_audio_transcript.delta") {
            const std::string delta = text_of(event, "delta");
            if (!delta.empty()) {
                std::lock_guard lock(text_mutex);
                assistant_parts.push_back(delta);
            }
        } else if (type == "response.output_audio_transcript.done") {
            std::lock_guard lock(text_mutex);
            std::string whole = text_of(event, "transcript");
            // The finished transcript replaces the collected fragments; if the event carries none,
            // the fragments are joined instead, so "Hel" and "lo" become "Hello".
            if (whole.empty()) whole = base::join(assistant_parts, "");
            whole = base::trim(whole);
            if (!whole.empty()) assistant_parts = {whole};
        } else if (type == "response.done") {
            response_active = false;
            const Json response = event.contains("response") ? event["response"] : Json::object();
            // A response that asked for a search is not the final answer. Returning here leaves
            // the status at "Searching web" and reports no text; the answer comes in the response
            // that search_web() requests.
            if (handle_function_calls(response)) return;
            if (!text_reported) {
                const std::string answer = assistant_text(response);
                if (!answer.empty()) {
                    text_reported = true;
                    if (callbacks.on_assistant_text)
                        post([cb = callbacks.on_assistant_text, answer] { cb(answer); });
                }
            }
            status("Live conversation ready");
        }
    }
    // Prefers the text in the finished response, joining its pieces with a blank line, and falls
    // back to the streamed fragments when the response contains none. An empty result means there
    // is nothing to report.
    std::string assistant_text(const Json& response) {
        std::vector<std::string> pieces;
        if (response.contains("output") && response["output"].is_array())
            for (const Json& item : response["output"])
                if (item.is_object() && item.contains("content") && item["content"].is_array())
                    for (const Json& entry : item["content"]) {
                        std::string piece = text_of(entry, "transcript");
                        if (piece.empty()) piece = text_of(entry, "text");
                        if (!piece.empty()) pieces.push_back(piece);
                    }
        if (!pieces.empty()) return base::trim(base::join(pieces, "\n\n"));
        std::lock_guard lock(text_mutex);
        return base::trim(base::join(assistant_parts, ""));
    }
    // Starts a search for each usable search_web call and returns true if at least one began.
    // Calls to other functions are passed over, so a response with nothing usable is treated as an
    // ordinary answer.
    bool handle_function_calls(const Json& response) {
        bool handled = false;
        if (!response.contains("output") || !response["output"].is_array()) return false;
        for (const Json& item : response["output"]) {
            if (text_of(item, "type") != "function_call" || text_of(item, "name") != "search_web")
                continue;
            std::string arguments = text_of(item, "arguments");
            if (arguments.empty()) arguments = "{}";
            // Stays null if the arguments do not parse, which leads to the fallback below: the
            // user's last transcribed words become the query.
            Json parsed;
            try {
                parsed = base::parse_json(arguments);
            } catch (const std::exception&) {
            }
            std::string query = parsed.is_object() ? base::trim(text_of(parsed, "query")) : "";
            if (query.empty()) {
                std::lock_guard lock(text_mutex);
                query = base::trim(current_user_text);
            }
            const std::string call_id = text_of(item, "call_id");
            // The result has to carry the call's identifier so the service can match it, so a call
            // without one is skipped, as is one with no query from either source.
            if (call_id.empty() || query.empty()) continue;
            handled = true;
            status("Searching web");
            // The web request blocks, so it gets its own thread while the connection thread keeps
            // reading, and the user can still speak or interrupt. The captured reference keeps
            // State alive until the search returns.
            std::thread([self = shared_from_this(), call_id, query] {
                self->search_web(call_id, query);
            }).detach();
        }
        return handled;
    }
    void search_web(const std::string& call_id, const std::string& query) {
        Json output = Json::object();
        try {
            output["answer"] = OpenAIClient(api_key, api_url).ask({}, query);
        } catch (const std::exception& e) {
            output = Json::object();
            // A failed search is still answered, with the error text as the result, so the model
            // can tell the user instead of waiting for output that never comes.
            output["error"] = e.what();
        }
        // The result must reach the service before response.create, or the new answer would be
        // made without it. Both calls come from this thread and share one queue, which keeps their
        // order. If the conversation has ended meanwhile, send() drops them.
        send({{"type", "conversation.item.create"},
              {"item",
               {{"type", "function_call_output"},
                {"call_id", call_id},
                {"output", output.dump(-1, ' ', false, Json::error_handler_t::replace)}}}});
        send({{"type", "response.create"}});
    }

    // The flags are cleared first, so capture stops queuing blocks and later socket errors stay
    // silent. on_close() then finds running already false and posts no on_stopped.
    void stop() {
        running = false;
        connected = false;
        end_audio();
        // Ends the opening as well as a live connection: the loop runs from the start.
        asio::post(io, [self = shared_from_this()] {
            self->close_socket();
            self->io.stop();
        });
    }
};

RealtimeConversationSession::RealtimeConversationSession(std::string api_key, std::string voice,
                                                         SessionCallbacks callbacks,
                                                         shell::Scheduler& ui,
                                                         std::string realtime_url,
                                                         std::string api_url)
    : state_(std::make_shared<State>(ui)) {
    state_->api_key = std::move(api_key);
    state_->voice = std::move(voice);
    state_->callbacks = std::move(callbacks);
    state_->realtime_url =
        realtime_url.empty() ? shell::service_url(shell::OPENAI_REALTIME) : std::move(realtime_url);
    state_->api_url = std::move(api_url);
}

RealtimeConversationSession::~RealtimeConversationSession() {
    // Nothing reaches the window once it has let the session go.
    state_->owner_alive = false;
    stop();
}

void RealtimeConversationSession::start() {
    // started is not reset, so a second call does nothing, even after stop(); a new conversation
    // needs a new session object.
    if (state_->started.exchange(true)) return;
    // Set before the thread starts, because the connection code takes a false value to mean that
    // stop() was called.
    state_->running = true;
    state_->connection = std::thread([self = state_] { self->run_connection(); });
    state_->connection.detach();
    // A weak reference, so the timer does not keep a finished session's State in memory until the
    // limit passes.
    std::weak_ptr<State> weak = state_;
    state_->ui.call_later(REALTIME_CONNECT_LIMIT, [weak] {
        if (const auto self = weak.lock()) self->opening_deadline();
    });
}

void RealtimeConversationSession::stop() {
    // Before start() there is no thread, stream or socket to end, so the call does nothing.
    if (!state_->started) return;
    state_->stop();
}

void RealtimeConversationSession::cancel_response() {
    state_->stop_current_output_audio();
    if (state_->response_active.exchange(false)) state_->send({{"type", "response.cancel"}});
}

bool RealtimeConversationSession::running() const { return state_->running; }

}  // namespace quilmo::cloudtools::conversation
