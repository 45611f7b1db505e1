#include "social/core/bluesky_polling.h"

namespace quilmo::social {

namespace {

std::string id_text(const Json& object) {
    if (!object.is_object()) return "";
    const auto it = object.find("id");
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return "";
}

}  // namespace

BlueskyPollingWorker::BlueskyPollingWorker(std::shared_ptr<SharedAccount> account,
                                           std::shared_ptr<StreamEventQueue> events,
                                           std::shared_ptr<StopEvent> stop,
                                           SessionChanged session_changed)
    : account_(account),
      account_key_(social::account_key(account->snapshot())),
      events_(std::move(events)),
      stop_(std::move(stop)),
      client_(std::move(account), std::move(session_changed)) {}

BlueskyPollingWorker::~BlueskyPollingWorker() {
    if (thread_.joinable()) {
        stop_->set();
        thread_.join();
    }
}

std::string BlueskyPollingWorker::item_id(const Json& item) {
    if (!item.is_object()) return "";
    std::string id = id_text(item);
    if (!id.empty()) return id;
    const auto status = item.find("status");
    return status != item.end() ? id_text(*status) : "";
}

void BlueskyPollingWorker::poll_once() {
    static const std::pair<const char*, const char*> areas[] = {{"Home", "update"},
                                                                {"Mentions", "notification"},
                                                                {"Notifications", "notification"},
                                                                {"Messages", "message"}};
    for (const auto& [area, event] : areas) {
        std::vector<Json> items;
        try {
            items = client_.timeline(area, BLUESKY_POLL_ITEMS);
        } catch (...) {
            if (std::string(area) == "Messages") continue;  // the chat service may refuse us
            throw;
        }
        Seen& seen = seen_[area];
        std::vector<Json> fresh;
        if (ready_)
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                const std::string id = item_id(*it);
                if (!id.empty() && !seen.ids.count(id)) fresh.push_back(*it);
            }
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const std::string id = item_id(*it);
            if (id.empty() || !seen.ids.insert(id).second) continue;
            seen.order.push_back(id);
        }
        // The newest 300 stay; an id given up may be reported once more.
        while (seen.order.size() > BLUESKY_SEEN_LIMIT) {
            seen.ids.erase(seen.order.front());
            seen.order.erase(seen.order.begin());
        }
        // Each area's news goes out as soon as it is read: a later area failing
        // must not lose them, since their ids are already marked seen.
        for (auto& item : fresh) events_->put({event, account_key_, std::move(item)});
    }
    ready_ = true;
}

void BlueskyPollingWorker::start() {
    thread_ = std::thread([this] {
        while (!stop_->is_set()) {
            try {
                poll_once();
            } catch (const std::exception& failure) {
                events_->put({"stream_error", account_key_, failure.what()});
            }
            if (stop_->wait(std::chrono::seconds(BLUESKY_POLL_SECONDS))) break;
        }
        *ended_ = true;
    });
}

bool BlueskyPollingWorker::join_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_->load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace quilmo::social
