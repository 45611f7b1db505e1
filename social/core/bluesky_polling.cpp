/*
 * Runs a background loop that reads four timelines through the client and turns unseen items into
 * events on a shared queue. The first complete poll just records ids as a baseline; later polls
 * queue what is not yet recorded. A failed poll becomes an error event, and the next success after
 * it a recovery event. Worker and thread share the state by shared pointer, so a detached thread
 * can still finish its poll. The record of seen ids has no lock, so poll_once must not be called
 * while the started thread is running.
 */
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

struct BlueskyPollingWorker::State {
    // Members are initialised in the order of their declaration, so account_key reads the account
    // before client moves it away; with client declared first, this would go through a null
    // pointer.
    State(std::shared_ptr<SharedAccount> account, std::shared_ptr<StreamEventQueue> events,
          std::shared_ptr<StopEvent> stop, SessionChanged session_changed)
        : account_key(social::account_key(account->snapshot())),
          events(std::move(events)),
          stop(std::move(stop)),
          client(std::move(account), std::move(session_changed)) {}

    struct Seen {
        std::set<std::string> ids;
        std::vector<std::string> order;  // oldest first, to keep the newest
    };

    // The shared stop ends every worker; `abandoned` ends only this one.
    bool stopped() const { return stop->is_set() || abandoned.load(); }
    void poll_once();
    void run();

    const std::string account_key;
    const std::shared_ptr<StreamEventQueue> events;
    const std::shared_ptr<StopEvent> stop;
    BlueskyClient client;
    std::map<std::string, Seen> seen;
    std::atomic<bool> ready{false};
    std::atomic<bool> abandoned{false};
    std::atomic<bool> ended{false};
};

void BlueskyPollingWorker::State::poll_once() {
    static const std::pair<const char*, const char*> areas[] = {{"Home", "update"},
                                                                {"Mentions", "notification"},
                                                                {"Notifications", "notification"},
                                                                {"Messages", "message"}};
    for (const auto& [area, event] : areas) {
        std::vector<Json> items;
        try {
            items = client.timeline(area, BLUESKY_POLL_ITEMS);
        } catch (...) {
            if (std::string(area) == "Messages") continue;  // the chat service may refuse us
            throw;
        }
        Seen& known = seen[area];
        std::vector<Json> fresh;
        // Nothing is reported until a poll has reached its end: if Notifications fails in the
        // first one, the next is silent too. Both loops walk from the back, so a newest-first
        // answer is queued and recorded oldest first.
        if (ready)
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                const std::string id = item_id(*it);
                if (!id.empty() && !known.ids.count(id)) fresh.push_back(*it);
            }
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const std::string id = item_id(*it);
            if (id.empty() || !known.ids.insert(id).second) continue;
            known.order.push_back(id);
        }
        // The newest 300 stay; an id given up may be reported once more.
        while (known.order.size() > BLUESKY_SEEN_LIMIT) {
            // The set and the order must shrink together. With 300 known ids and 5 new ones, the 5
            // oldest go. The limit has to stay above BLUESKY_POLL_ITEMS, or items still in the
            // answer would be forgotten and reported again.
            known.ids.erase(known.order.front());
            known.order.erase(known.order.begin());
        }
        // A stopped worker's late answers are nobody's news any more.
        if (stopped()) return;
        // Each area's news goes out as soon as it is read: a later area failing
        // must not lose them, since their ids are already marked seen.
        for (auto& item : fresh) events->put({event, account_key, std::move(item)});
    }
    ready = true;
}

void BlueskyPollingWorker::State::run() {
    bool failing = false;
    while (!stopped()) {
        try {
            poll_once();
            if (failing && !stopped()) events->put({"stream_working", account_key, nullptr});
            failing = false;
        } catch (const std::exception& failure) {
            if (!stopped()) events->put({"stream_error", account_key, failure.what()});
            failing = true;
        }
        // A true result means stopped() held, either at once or after a wake, so a stop does not
        // have to sit out the interval.
        if (stop->clock().wait_for(std::chrono::seconds(BLUESKY_POLL_SECONDS),
                                   [this] { return stopped(); }))
            break;
    }
    ended = true;
}

BlueskyPollingWorker::BlueskyPollingWorker(std::shared_ptr<SharedAccount> account,
                                           std::shared_ptr<StreamEventQueue> events,
                                           std::shared_ptr<StopEvent> stop,
                                           SessionChanged session_changed)
    : state_(std::make_shared<State>(std::move(account), std::move(events), std::move(stop),
                                     std::move(session_changed))) {}

BlueskyPollingWorker::~BlueskyPollingWorker() {
    // The flag is set before the wake, so the waiting thread finds stopped() true when it checks
    // again. The detach is needed because destroying a joinable std::thread terminates the
    // program.
    state_->abandoned = true;
    state_->stop->clock().wake();
    if (thread_.joinable()) thread_.detach();
}

const std::string& BlueskyPollingWorker::account_key() const { return state_->account_key; }

bool BlueskyPollingWorker::ready() const { return state_->ready; }

void BlueskyPollingWorker::poll_once() { state_->poll_once(); }

std::string BlueskyPollingWorker::item_id(const Json& item) {
    if (!item.is_object()) return "";
    std::string id = id_text(item);
    if (!id.empty()) return id;
    const auto status = item.find("status");
    return status != item.end() ? id_text(*status) : "";
}

void BlueskyPollingWorker::start() {
    // The lambda holds its own shared pointer, which keeps the state alive after a detach. Call
    // this once: assigning over a joinable thread terminates the program.
    thread_ = std::thread([state = state_] { state->run(); });
}

// std::thread has no timed join, so the ended flag is checked every 5 ms; run sets it last, which
// keeps the join short. If start was not called, this waits out the limit and returns false.
bool BlueskyPollingWorker::join_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!state_->ended.load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace quilmo::social
