#pragma once
// Starting a test's HTTP server on a free loopback port.
#include <chrono>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace quilmo::base::testing {

/// Binds `server` to a free port of 127.0.0.1, serves it on `thread` and returns
/// the port once the server accepts; throws when it has not started within 5 s.
inline int serve_on_loopback(httplib::Server& server, std::thread& thread) {
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("no loopback port for the test server");
    thread = std::thread([&server] { server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            server.stop();
            thread.join();
            throw std::runtime_error("the test server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return port;
}

}  // namespace quilmo::base::testing
