// Live updates of a Bluesky account: a worker that reads the newest items of
// four timelines every 45 s and queues what it has not seen before.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "social/core/bluesky_client.h"
#include "social/core/streaming.h"

namespace quilmo::social {

inline constexpr int BLUESKY_POLL_SECONDS = 45;
inline constexpr int BLUESKY_POLL_ITEMS = 30;
inline constexpr size_t BLUESKY_SEEN_LIMIT = 300;

class BlueskyPollingWorker {
  public:
    BlueskyPollingWorker(std::shared_ptr<SharedAccount> account,
                         std::shared_ptr<StreamEventQueue> events, std::shared_ptr<StopEvent> stop,
                         SessionChanged session_changed = {});
    /// Tells this worker's thread alone to end and lets it go: a poll under way
    /// finishes on its own time, never on the caller's.
    ~BlueskyPollingWorker();
    BlueskyPollingWorker(const BlueskyPollingWorker&) = delete;
    BlueskyPollingWorker& operator=(const BlueskyPollingWorker&) = delete;
    const std::string& account_key() const;
    void start();
    /// One poll of Home, Mentions, Notifications and Messages; raises when one of
    /// the first three fails, after queueing what the areas before it found.
    void poll_once();
    static std::string item_id(const Json& item);
    bool ready() const;
    /// Waits (real time, with a limit) for the thread to end (tests).
    bool join_for(std::chrono::milliseconds limit);

  private:
    struct State;  // everything the thread touches, shared so it may outlive this object
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace quilmo::social
