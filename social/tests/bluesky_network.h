// What the tests on the local Bluesky network share (scripts/bluesky-network, one
// network for a whole test run): its addresses, people made on it, the retry for
// an AppView that learns of accounts and writes a moment after the PDS, and a TCP
// forwarder that stands for a service going away and coming back.
//
// Tests of every binary run side by side on that one network. What a test counts
// or checks of an account (its follows, likes, Home, notifications) is on people
// of its own: fresh ones from network_person(), or a named one no other test
// uses. The named people others share (alice.test, bob.test) are only signed in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "social/core/bluesky_client.h"
#include "social/core/http_layer.h"
#include "social/tests/social_test_env.h"

namespace quilmo::social::testing {

/// The running network's addresses, from the file its start script wrote.
struct BlueskyNetwork {
    std::string pds;
    std::string chat_did;
    std::filesystem::path chat_log;
    std::filesystem::path run;  // the network's run folder
};

inline const BlueskyNetwork& bluesky_network() {
    static const BlueskyNetwork network = [] {
        const std::filesystem::path ports =
            quilmo::testing::binary_dir() / "bluesky-run" / "ports.json";
        const auto json = nlohmann::json::parse(read_all(ports));
        return BlueskyNetwork{json["pds"].get<std::string>(), json["chat_did"].get<std::string>(),
                              json["chat_log"].get<std::string>(), ports.parent_path()};
    }();
    return network;
}

inline std::string network_pds() { return bluesky_network().pds; }

/// The client's Bluesky settings pointed at the network's PDS and chat service.
inline void use_network_services() {
    set_bluesky_settings(
        {bluesky_network().pds, bluesky_network().chat_did + "#bsky_chat", "https://bsky.app"});
}

/// What waits between two tries: a sleep, or in a window's tests the event pump
/// (platform::testing::pump).
using NetworkPause = void (*)(std::chrono::milliseconds);
inline void network_sleep(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

/// Tries `step` every 20 ms until it holds, for at most `limit`; a throw counts as
/// not yet.
inline bool network_eventually(const std::function<bool()>& step,
                               std::chrono::milliseconds limit = std::chrono::seconds(20),
                               NetworkPause pause = network_sleep) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            if (step()) return true;
        } catch (const std::exception&) {
            // Not there yet.
        }
        pause(std::chrono::milliseconds(20));
    }
    return false;
}

/// A person of the network with a handle of this run's own ("bob123456.test").
struct NetworkPerson {
    std::string handle;
    std::string did;
    std::string password;
    std::string app_password;  // when the person signed in with one
    std::shared_ptr<SharedAccount> account;
    std::shared_ptr<BlueskyClient> client;
    /// How often the client asked for the account to be saved (a renewed session).
    std::shared_ptr<int> saves = std::make_shared<int>(0);
};

enum class SignIn {
    Password,
    AppPassword,  // privileged, as direct messages need
};

/// A fresh *.test account, signed in once the AppView knows it; the client's
/// settings are pointed at the network first.
inline NetworkPerson network_person(const std::string& name, SignIn sign_in = SignIn::Password) {
    static std::mt19937 random(std::random_device{}());
    use_network_services();
    const std::string pds = network_pds();
    NetworkPerson person;
    person.handle = name + std::to_string(random() % 1000000) + ".test";
    person.password = name + "-password";
    const Json created{{"handle", person.handle},
                       {"email", person.handle + "@mail.test"},
                       {"password", person.password}};
    const Json session =
        *http_json_request(pds + "/xrpc/com.atproto.server.createAccount", "POST", "", &created);
    person.did = session["did"].get<std::string>();
    std::string secret = person.password;
    if (sign_in == SignIn::AppPassword) {
        const Json name_body{{"name", "quilmo"}, {"privileged", true}};
        const Json app = *http_json_request(pds + "/xrpc/com.atproto.server.createAppPassword",
                                            "POST", session["accessJwt"], &name_body);
        person.app_password = secret = app["password"].get<std::string>();
    }
    person.account =
        std::make_shared<SharedAccount>(BlueskyClient::login(person.handle, secret, pds));
    person.client =
        std::make_shared<BlueskyClient>(person.account, [saves = person.saves] { ++*saves; });
    auto* client = person.client.get();
    if (!network_eventually([client] { return !client->raw_profile().empty(); }))
        throw std::runtime_error("the AppView did not learn " + person.handle);
    return person;
}

/// `name`.test with the password "`name`-password", made once for the whole run
/// (by whichever test asks first) and signed in afresh.
inline Account named_person(const std::string& name) {
    const Json created{{"handle", name + ".test"},
                       {"email", name + "@mail.test"},
                       {"password", name + "-password"}};
    try {
        http_json_request(network_pds() + "/xrpc/com.atproto.server.createAccount", "POST", "",
                          &created);
    } catch (const std::exception&) {
        // Made by an earlier test of this run.
    }
    return BlueskyClient::login(name + ".test", name + "-password", network_pds());
}

/// A TCP forwarder on 127.0.0.1: stopped, the service behind it is gone for whoever
/// reaches it through its port; started again on that port, it is back. Held, it
/// takes what clients send and passes none of it on, as a service that has gone
/// slow, until it is released.
class TcpForwarder {
  public:
    ~TcpForwarder() { stop(); }
    void hold() {
        std::lock_guard lock(hold_mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(hold_mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    /// Connections whose client's bytes wait on the hold now.
    int waiting() {
        std::lock_guard lock(hold_mutex_);
        return waiting_;
    }
    int start(int port, int target) {
        target_ = target;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("the forwarder cannot listen");
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        stopping_ = false;
        accepter_ = std::thread([this, listener = listener_] { accept_loop(listener); });
        return ntohs(address.sin_port);
    }
    void stop() {
        if (listener_ < 0) return;
        {
            std::lock_guard lock(hold_mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        // The accepter holds its own copy of the socket; it is closed only once the
        // accepter has left accept(), so no new socket can take its number meanwhile.
        ::shutdown(listener_, SHUT_RDWR);
        if (accepter_.joinable()) accepter_.join();
        ::close(listener_);
        listener_ = -1;
        std::lock_guard lock(mutex_);
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
        for (auto& pump : pumps_) pump.join();
        pumps_.clear();
        for (const int fd : open_) ::close(fd);
        open_.clear();
    }

  private:
    void accept_loop(int listener) {
        while (!stopping_) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(std::uint16_t(target_));
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(mutex_);
            open_.push_back(client);
            open_.push_back(server);
            pumps_.emplace_back([this, client, server] { pass(client, server, true); });
            pumps_.emplace_back([this, client, server] { pass(server, client, false); });
        }
    }
    void pass(int from, int to, bool from_client) {
        char buffer[16384];
        while (true) {
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            if (from_client) {
                std::unique_lock lock(hold_mutex_);
                if (held_ && !stopping_) {
                    ++waiting_;
                    released_.wait(lock, [this] { return !held_ || stopping_; });
                    --waiting_;
                }
            }
            if (::send(to, buffer, size_t(got), MSG_NOSIGNAL) != got) break;
        }
        ::shutdown(to, SHUT_WR);
    }
    int listener_ = -1;  // the controlling thread's only
    int target_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accepter_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> pumps_;
    std::mutex hold_mutex_;  // apart from mutex_, which stop() holds while it joins
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
};

}  // namespace quilmo::social::testing
