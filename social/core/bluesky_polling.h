// Live updates of a Bluesky account: a worker that reads the newest items of
// four timelines every 45 s and queues what it has not seen before.
#pragma once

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
    ~BlueskyPollingWorker();
    const std::string& account_key() const { return account_key_; }
    void start();
    /// One poll of Home, Mentions, Notifications and Messages; raises when one of
    /// the first three fails, after queueing what the areas before it found.
    void poll_once();
    static std::string item_id(const Json& item);
    bool ready() const { return ready_; }
    bool join_for(std::chrono::milliseconds limit);

  private:
    struct Seen {
        std::set<std::string> ids;
        std::vector<std::string> order;  // oldest first, to keep the newest
    };
    std::shared_ptr<SharedAccount> account_;
    std::string account_key_;
    std::shared_ptr<StreamEventQueue> events_;
    std::shared_ptr<StopEvent> stop_;
    BlueskyClient client_;
    std::map<std::string, Seen> seen_;
    bool ready_ = false;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace quilmo::social
