// The real-time part of the OpenAI peer: a TLS WebSocket server on Beast that reads
// the handshake's headers, refuses a wrong key as the service does, logs the
// client's events and sends the events a test gives it, on one I/O thread so reads
// and writes never overlap. It can also stall a connection before TLS or before
// the upgrade's answer or answer the upgrade late, and notes when the client lets a
// connection go.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace quilmo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = OpenAIPeer::Json;

// The I/O thread runs the whole of a connection's life through chained handlers: accept, TLS,
// upgrade request, upgrade answer, event reads. Test threads reach it in two ways: through fields
// guarded by `m`, and by posting work to `io`. `newest` and the connections' own state are touched
// on the I/O thread and therefore need no lock.
struct OpenAIPeer::Realtime {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;
    int port = 0;
    // Guards the handshakes, the events, the stall and delay settings and the three counters.
    // `port` and `key` are set before the thread starts and stay as they are.
    mutable std::mutex m;
    // One condition variable serves waits with different predicates, which is why changes are
    // announced with notify_all.
    mutable std::condition_variable changed;
    std::vector<RealtimeHandshake> handshakes;
    std::vector<Json> events;
    std::string key;
    RealtimeStall stall = RealtimeStall::None;
    std::chrono::milliseconds upgrade_delay{0};
    // Running totals that are never reset, so a test that expects a second connection waits for 2,
    // not for 1 more.
    std::size_t accepted = 0, spoken_to = 0, let_go = 0;

    // Takes `m` itself, so a caller must not already hold it: the mutex is not recursive.
    void count(std::size_t& counter) {
        std::lock_guard lock(m);
        ++counter;
        changed.notify_all();
    }

    // Kept alive by the shared pointer its pending handlers capture, besides `newest`. When no
    // handler is left and a newer connection has taken its place, it is destroyed and its socket
    // closes.
    struct Connection : std::enable_shared_from_this<Connection> {
        Realtime& owner;
        // Three layers: `next_layer()` is the TLS stream, used for the handshake and plain HTTP,
        // and the lowest layer is the TCP stream beneath it.
        websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> request;
        // Messages waiting to be sent. The front one is being written while `writing` is true.
        std::deque<std::string> outgoing;
        bool writing = false;
        // Copies taken when the connection was accepted, so a test that changes the settings later
        // does not affect this one.
        RealtimeStall stall;
        std::chrono::milliseconds upgrade_delay;
        asio::steady_timer timer;
        char scratch[4096];
        bool heard = false;
        Connection(Realtime& o, tcp::socket socket, RealtimeStall s,
                   std::chrono::milliseconds delay)
            : owner(o), ws(std::move(socket), o.tls), stall(s), upgrade_delay(delay), timer(o.io) {}

        // Takes whatever the client sends and says nothing, until it lets go.
        template <typename Stream>
        void say_nothing(Stream& stream) {
            // `stream` is a layer of this connection's own `ws`, so the captured `self` keeps the
            // reference valid as well as the scratch buffer.
            stream.async_read_some(asio::buffer(scratch), [self = shared_from_this(), &stream](
                                                              beast::error_code ec, std::size_t) {
                // An error, end of stream included, ends the chain of reads, so a connection is
                // counted as let go at most once.
                if (ec) return self->owner.count(self->owner.let_go);
                // The exchange counts just the first bytes of a connection, however many reads
                // follow. With BeforeUpgradeAnswer the request has already been consumed, so it
                // takes further bytes to count here.
                if (!std::exchange(self->heard, true)) self->owner.count(self->owner.spoken_to);
                self->say_nothing(stream);
            });
        }

        void start() {
            // Reads the raw socket below TLS, so the client's opening TLS message is swallowed and
            // its handshake never gets an answer.
            if (stall == RealtimeStall::BeforeSecureConnection)
                return say_nothing(beast::get_lowest_layer(ws).socket());
            ws.next_layer().async_handshake(asio::ssl::stream_base::server,
                                            [self = shared_from_this()](beast::error_code ec) {
                                                if (!ec) self->read_request();
                                            });
        }
        void read_request() {
            // The upgrade request is read as ordinary HTTP rather than by the WebSocket stream, so
            // that its headers can be logged and checked before anything is answered.
            beast::http::async_read(ws.next_layer(), buffer, request,
                                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                        if (ec) return;
                                        self->accept();
                                    });
        }
        // The order matters: the handshake is logged first, so refused and stalled ones show up
        // too, and the stall comes before the key check, so a stalled client hears nothing even
        // with a wrong key.
        void accept() {
            {
                // The lock ends with this block, before `say_nothing` can lead to `count`, which
                // takes it again.
                std::lock_guard lock(owner.m);
                owner.handshakes.push_back({std::string(request.target()),
                                            std::string(request[beast::http::field::authorization]),
                                            std::string(request["OpenAI-Safety-Identifier"])});
                owner.changed.notify_all();
            }
            if (stall == RealtimeStall::BeforeUpgradeAnswer) return say_nothing(ws.next_layer());
            if (request[beast::http::field::authorization] != "Bearer " + owner.key)
                return refuse();
            if (upgrade_delay.count() == 0) return answer_upgrade();
            timer.expires_after(upgrade_delay);
            // The timer waits without blocking the I/O thread, so other connections carry on
            // during the delay.
            timer.async_wait([self = shared_from_this()](beast::error_code ec) {
                if (!ec) self->answer_upgrade();
            });
        }
        void answer_upgrade() {
            // Passes the request already read, since the stream would otherwise wait for a second
            // one.
            ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
                if (!ec) self->read();
            });
        }
        // A wrong key: 401 with the service's JSON error, and the connection closed.
        void refuse() {
            // Shared because the asynchronous write refers to the response after this method has
            // returned; the handler holds it until the write is over.
            auto response = std::make_shared<beast::http::response<beast::http::string_body>>();
            response->result(beast::http::status::unauthorized);
            response->version(request.version());
            response->set(beast::http::field::content_type, "application/json");
            response->keep_alive(false);
            response->body() = R"({"error": {"message": "Incorrect API key provided.", "type": )"
                               R"("invalid_request_error", "code": "invalid_api_key"}})";
            // Sets Content-Length from the body, so it must come after the body is assigned.
            response->prepare_payload();
            beast::http::async_write(
                ws.next_layer(), *response,
                [self = shared_from_this(), response](beast::error_code, std::size_t) {
                    // TLS is shut down once the answer has been written, whether or not that
                    // worked. Capturing `self` keeps the stream alive until then.
                    self->ws.next_layer().async_shutdown([self](beast::error_code) {});
                });
        }
        void read() {
            ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return;
                // Parsing with exceptions off turns malformed text into a discarded value, which
                // is logged like an event instead of throwing on the I/O thread.
                Json event =
                    Json::parse(beast::buffers_to_string(self->buffer.data()), nullptr, false);
                // Reads append to the buffer, so without this the next event would be parsed
                // together with this one.
                self->buffer.consume(self->buffer.size());
                {
                    std::lock_guard lock(self->owner.m);
                    self->owner.events.push_back(std::move(event));
                    self->owner.changed.notify_all();
                }
                self->read();
            });
        }
        // Runs on the I/O thread. Starts a write just when none is under way, because a WebSocket
        // stream allows one write at a time; otherwise the text waits for `write_next` to reach
        // it.
        void send(std::string text) {
            outgoing.push_back(std::move(text));
            if (!writing) write_next();
        }
        void write_next() {
            if (outgoing.empty()) {
                writing = false;
                return;
            }
            writing = true;
            ws.text(true);
            // The buffer merely points at the front string, so that string stays in the queue
            // until the handler runs. Appending to a deque does not move it.
            ws.async_write(asio::buffer(outgoing.front()),
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->outgoing.pop_front();
                               // After a failed write the rest of the queue is dropped.
                               if (ec) {
                                   self->outgoing.clear();
                                   self->writing = false;
                                   return;
                               }
                               self->write_next();
                           });
        }
    };
    std::shared_ptr<Connection> newest;

    explicit Realtime(std::string api_key) : key(std::move(api_key)) {
        const auto& c = peer_certificate();
        tls.use_certificate_chain_file(c.cert_file);
        tls.use_private_key_file(c.key_file, asio::ssl::context::pem);
        // Port 0 lets the system choose a free port, which is read back below once the socket is
        // bound.
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        // The first accept is queued before the thread starts; with no work pending, `io.run()`
        // would return at once.
        accept();
        thread = std::thread([this] { io.run(); });
    }
    // The thread is joined before any member goes, since the handlers use them through `this`.
    ~Realtime() {
        io.stop();
        if (thread.joinable()) thread.join();
    }
    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            RealtimeStall how;
            std::chrono::milliseconds delay;
            {
                // Both settings are read under one lock, which is released before `count` takes it
                // again.
                std::lock_guard lock(m);
                how = stall;
                delay = upgrade_delay;
            }
            count(accepted);
            auto connection = std::make_shared<Connection>(*this, std::move(socket), how, delay);
            // An earlier connection loses its place here but lives on through its own pending
            // handlers, and its events are still logged.
            newest = connection;
            connection->start();
            accept();
        });
    }
};

std::string OpenAIPeer::realtime_url() const {
    return "wss://127.0.0.1:" + std::to_string(realtime_->port);
}

std::vector<OpenAIPeer::RealtimeHandshake> OpenAIPeer::realtime_handshakes() const {
    std::lock_guard lock(realtime_->m);
    return realtime_->handshakes;
}

std::vector<Json> OpenAIPeer::realtime_events() const {
    std::lock_guard lock(realtime_->m);
    return realtime_->events;
}

bool OpenAIPeer::wait_realtime_events(const std::string& type, std::size_t count,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(realtime_->m);
    // The predicate looks at the whole log, so events that came before the call count too. On a
    // timeout the result is the predicate's last value.
    return realtime_->changed.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& e : realtime_->events)
            if (e.is_object() && e.value("type", "") == type) ++n;
        return n >= count;
    });
}

void OpenAIPeer::realtime_send(const Json& event) {
    // The event is serialised on the caller's thread and the text moved to the I/O thread, where
    // the queue may be touched. Without a connection so far, it is dropped.
    asio::post(realtime_->io, [this, text = event.dump()] {
        if (realtime_->newest) realtime_->newest->send(text);
    });
}

void OpenAIPeer::realtime_close(int code, const std::string& reason) {
    asio::post(realtime_->io, [this, code, reason] {
        if (!realtime_->newest) return;
        // Held by the completion handler, so the connection outlives the closing handshake even if
        // a newer one replaces it meanwhile.
        auto connection = realtime_->newest;
        const websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
        connection->ws.async_close(why, [connection](beast::error_code) {});
    });
}

void OpenAIPeer::realtime_stall(RealtimeStall stall) {
    // Read by `accept` for each new connection; those already accepted keep their copy.
    std::lock_guard lock(realtime_->m);
    realtime_->stall = stall;
}

void OpenAIPeer::realtime_delay_upgrade(std::chrono::milliseconds delay) {
    std::lock_guard lock(realtime_->m);
    realtime_->upgrade_delay = delay;
}

bool OpenAIPeer::wait_realtime_accepted(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(realtime_->m);
    // Counted before the connection starts, so this can hold before TLS has begun.
    return realtime_->changed.wait_for(lock, timeout, [&] { return realtime_->accepted >= count; });
}

bool OpenAIPeer::wait_realtime_spoken_to(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(realtime_->m);
    return realtime_->changed.wait_for(lock, timeout,
                                       [&] { return realtime_->spoken_to >= count; });
}

bool OpenAIPeer::wait_realtime_let_go(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(realtime_->m);
    // Just stalled connections add to this counter, as it is `say_nothing` that watches for the
    // end.
    return realtime_->changed.wait_for(lock, timeout, [&] { return realtime_->let_go >= count; });
}

void OpenAIPeer::start_realtime(const std::string& key) {
    // The constructor returns with the socket listening, so a client may connect right after this.
    realtime_ = std::make_unique<Realtime>(key);
}

}  // namespace quilmo::testing
