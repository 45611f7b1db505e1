// What the post commands' desktop tests share: people of their own on the local
// Bluesky network, a TCP forwarder that stands for a service going away and
// coming back, a sound output that records what is played, and a script that
// answers the modal dialogs a command opens, one after another.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <wx/dialog.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/sound.h>

#include "base/tests/test_paths.h"
#include "shell/tests/gui_support.h"
#include "social/core/bluesky_client.h"
#include "social/core/http_layer.h"
#include "social/tests/social_test_env.h"

namespace quilmo::social::testing {

/// The PDS of the network the fixture started, with the client's settings set once.
inline std::string network_pds() {
    static const std::string pds = [] {
        const auto ports = nlohmann::json::parse(
            read_all(quilmo::testing::binary_dir() / "bluesky-run" / "ports.json"));
        set_bluesky_settings({ports["pds"], ports["chat_did"].get<std::string>() + "#bsky_chat",
                              "https://bsky.app"});
        return ports["pds"].get<std::string>();
    }();
    return pds;
}

/// Tries `step` every 20 ms for at most 20 s: the AppView indexes a write late.
/// Runs the window's events meanwhile.
inline bool network_eventually(const std::function<bool()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            if (step()) return true;
        } catch (const std::exception&) {
            // Not there yet.
        }
        platform::testing::pump(std::chrono::milliseconds(20));
    }
    return false;
}

/// A person of the network with a handle of this run's own ("bob123456.test").
struct NetworkPerson {
    std::string handle;
    std::shared_ptr<SharedAccount> account;
    std::shared_ptr<BlueskyClient> client;
    std::string did() const { return account->snapshot().account_id; }
};

inline NetworkPerson network_person(const std::string& name) {
    static std::mt19937 random(std::random_device{}());
    NetworkPerson person;
    person.handle = name + std::to_string(random() % 1000000) + ".test";
    const Json created{{"handle", person.handle},
                       {"email", person.handle + "@mail.test"},
                       {"password", name + "-password"}};
    http_json_request(network_pds() + "/xrpc/com.atproto.server.createAccount", "POST", "",
                      &created);
    person.account = std::make_shared<SharedAccount>(
        BlueskyClient::login(person.handle, name + "-password", network_pds()));
    person.client = std::make_shared<BlueskyClient>(person.account);
    auto* client = person.client.get();
    if (!network_eventually([client] { return !client->raw_profile().empty(); }))
        throw std::runtime_error("the AppView did not learn " + person.handle);
    return person;
}

/// A TCP forwarder on 127.0.0.1: stopped, the service behind it is gone for whoever
/// reaches it through its port; started again on that port, it is back.
class TcpForwarder {
  public:
    ~TcpForwarder() { stop(); }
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
        accepter_ = std::thread([this] { accept_loop(); });
        return ntohs(address.sin_port);
    }
    void stop() {
        if (listener_ < 0) return;
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        listener_ = -1;
        if (accepter_.joinable()) accepter_.join();
        std::lock_guard lock(mutex_);
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
        for (auto& pump : pumps_) pump.join();
        pumps_.clear();
        for (const int fd : open_) ::close(fd);
        open_.clear();
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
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
            pumps_.emplace_back([client, server] { pass(client, server); });
            pumps_.emplace_back([client, server] { pass(server, client); });
        }
    }
    static void pass(int from, int to) {
        char buffer[16384];
        while (true) {
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0 || ::send(to, buffer, size_t(got), MSG_NOSIGNAL) != got) break;
        }
        ::shutdown(to, SHUT_WR);
    }
    int listener_ = -1;
    int target_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accepter_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> pumps_;
};

/// The sound output of the tests: the files asked for, none played.
class PlayedSounds : public platform::SoundBackend {
  public:
    bool play_async(const std::filesystem::path& file) override { return play_blocking(file); }
    void stop() override {}
    bool playing() override { return false; }
    bool play_blocking(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        played_.push_back(file.stem().string());
        return true;
    }
    std::vector<std::string> played() {
        std::lock_guard lock(mutex_);
        return played_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        played_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> played_;
};

/// Answers the modal dialogs of type T as they come, one step each, in order; a
/// dialog still up at the deadline is cancelled.
template <typename T>
class DialogScript {
  public:
    using Step = std::function<void(T&)>;
    explicit DialogScript(std::vector<Step> steps,
                          std::chrono::milliseconds limit = std::chrono::seconds(60))
        : steps_(std::move(steps)),
          poller_([this] { return step(); }, [] { cancel_all(); }, limit) {}
    /// How many dialogs were answered.
    size_t answered() const { return next_; }
    bool finished() const { return next_ == steps_.size(); }

  private:
    bool step() {
        if (next_ == steps_.size()) return true;
        // A dialog answered is marked: the next may open before this one is seen gone.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown() &&
                                                         dialog->IsModal() &&
                                                         dialog->GetClientData() != &steps_) {
                dialog->SetClientData(&steps_);
                steps_[next_++](*dialog);
                break;
            }
        return false;
    }
    static void cancel_all() {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    shell::testing::Poller poller_;
};

}  // namespace quilmo::social::testing
