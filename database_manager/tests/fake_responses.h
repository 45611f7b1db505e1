// A loopback stand-in for the Responses service: scripted answers, the requests
// it saw, and a slow mode that holds each answer until the test ends.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/gate.h"
#include "base/tests/loopback_server.h"

namespace quilmo::database::testing {

// One scripted answer per request; the last repeats.
struct Answer {
    int status;
    std::string body;
};

// The handler runs on the server's threads while the test reads from its own, so mutex_ guards
// requests_. answers_ is not changed after construction and needs no lock.
class FakeResponses {
  public:
    // Needs at least one answer, since the index is capped at size() - 1. With two answers,
    // requests 0, 1 and 2 get answers 0, 1 and 1.
    explicit FakeResponses(std::vector<Answer> answers) : answers_(std::move(answers)) {
        server_.Post("/v1/responses", [this](const httplib::Request& req, httplib::Response& res) {
            size_t n;
            {
                std::lock_guard lock(mutex_);
                n = requests_.size();
                requests_.push_back(req);
            }
            // Opened after the request is stored, so whoever waits for it can read that request.
            arrived_.open();
            // Waits outside the lock, so request_count() still works meanwhile.
            if (slow_) release_.wait_for(std::chrono::milliseconds(10000));
            const Answer& a = answers_[std::min(n, answers_.size() - 1)];
            res.status = a.status;
            res.set_content(a.body, "application/json");
        });
        port_ = base::testing::serve_on_loopback(server_, thread_);
    }
    ~FakeResponses() {
        // Comes first so that held handlers finish before the server stops and its thread is
        // joined.
        release_.open();
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    size_t request_count() {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Returns a copy, which stays usable when later requests make the vector grow.
    httplib::Request request(size_t i) {
        std::lock_guard lock(mutex_);
        return requests_.at(i);
    }
    void make_slow() { slow_ = true; }
    quilmo::testing::Gate& arrived() { return arrived_; }

  private:
    std::vector<Answer> answers_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<httplib::Request> requests_;
    std::atomic<bool> slow_{false};
    quilmo::testing::Gate arrived_, release_;
};

}  // namespace quilmo::database::testing
