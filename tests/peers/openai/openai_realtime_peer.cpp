// The real-time part of the OpenAI peer: a TLS WebSocket server on Beast that reads
// the handshake's headers, logs the client's events and sends the events a test
// gives it, on one I/O thread so reads and writes never overlap.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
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

#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace quilmo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = OpenAIPeer::Json;

struct OpenAIPeer::Realtime {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;
    int port = 0;
    mutable std::mutex m;
    mutable std::condition_variable changed;
    std::vector<RealtimeHandshake> handshakes;
    std::vector<Json> events;

    struct Connection : std::enable_shared_from_this<Connection> {
        Realtime& owner;
        websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> request;
        std::deque<std::string> outgoing;
        bool writing = false;
        Connection(Realtime& o, tcp::socket socket) : owner(o), ws(std::move(socket), o.tls) {}

        void start() {
            ws.next_layer().async_handshake(asio::ssl::stream_base::server,
                                            [self = shared_from_this()](beast::error_code ec) {
                                                if (!ec) self->read_request();
                                            });
        }
        void read_request() {
            beast::http::async_read(ws.next_layer(), buffer, request,
                                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                        if (ec) return;
                                        self->accept();
                                    });
        }
        void accept() {
            {
                std::lock_guard lock(owner.m);
                owner.handshakes.push_back({std::string(request.target()),
                                            std::string(request[beast::http::field::authorization]),
                                            std::string(request["OpenAI-Safety-Identifier"])});
                owner.changed.notify_all();
            }
            ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
                if (!ec) self->read();
            });
        }
        void read() {
            ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return;
                Json event =
                    Json::parse(beast::buffers_to_string(self->buffer.data()), nullptr, false);
                self->buffer.consume(self->buffer.size());
                {
                    std::lock_guard lock(self->owner.m);
                    self->owner.events.push_back(std::move(event));
                    self->owner.changed.notify_all();
                }
                self->read();
            });
        }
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
            ws.async_write(asio::buffer(outgoing.front()),
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->outgoing.pop_front();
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

    Realtime() {
        const auto& c = peer_certificate();
        tls.use_certificate_chain_file(c.cert_file);
        tls.use_private_key_file(c.key_file, asio::ssl::context::pem);
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        accept();
        thread = std::thread([this] { io.run(); });
    }
    ~Realtime() {
        io.stop();
        if (thread.joinable()) thread.join();
    }
    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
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
    return realtime_->changed.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& e : realtime_->events)
            if (e.is_object() && e.value("type", "") == type) ++n;
        return n >= count;
    });
}

void OpenAIPeer::realtime_send(const Json& event) {
    asio::post(realtime_->io, [this, text = event.dump()] {
        if (realtime_->newest) realtime_->newest->send(text);
    });
}

void OpenAIPeer::realtime_close() {
    asio::post(realtime_->io, [this] {
        if (!realtime_->newest) return;
        auto connection = realtime_->newest;
        connection->ws.async_close(websocket::close_code::normal,
                                   [connection](beast::error_code) {});
    });
}

void OpenAIPeer::start_realtime() { realtime_ = std::make_unique<Realtime>(); }

}  // namespace quilmo::testing
