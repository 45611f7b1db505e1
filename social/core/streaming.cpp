/*
 * Reads an account's live event stream on a worker thread and hands the events to other threads
 * through a queue. Received bytes go to ServerSentEvents::feed, which cuts them into lines, and
 * line() queues the data of the two event kinds it accepts. Connection trouble travels in the same
 * queue, as "stream_error" and later "stream_working". A stop request or the worker's destruction
 * sets a flag and then wakes the clock, so a retry wait ends early.
 */
#include "social/core/streaming.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "social/core/constants.h"

namespace quilmo::social {

// The callback runs with the queue locked, so it should only pass the word on: another thread
// using the queue waits until it returns.
void StreamEventQueue::put(StreamEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // Under the lock: once set_notify({}) returns, no call is under way.
        if (notify_) notify_();
    }
    // Called after unlocking, so a woken waiter need not wait for this thread to release the lock.
    changed_.notify_all();
}

void StreamEventQueue::set_notify(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

std::optional<StreamEvent> StreamEventQueue::try_get() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    StreamEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

// Takes the oldest events first and leaves the rest queued, so a caller can work through a flood
// in portions.
std::vector<StreamEvent> StreamEventQueue::take(size_t most) {
    std::vector<StreamEvent> out;
    std::lock_guard lock(mutex_);
    while (!events_.empty() && out.size() < most) {
        out.push_back(std::move(events_.front()));
        events_.pop_front();
    }
    return out;
}

size_t StreamEventQueue::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

// Returns at once when enough events are already there, and false when the limit passes first. It
// removes nothing.
bool StreamEventQueue::wait_for_size(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
}

StopEvent::StopEvent(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void StopEvent::set() {
    // Set before the wake: a waiter woken first could still read false and go back to waiting.
    set_ = true;
    clock_->wake();
}

// True means stopped, false that the whole delay passed. The last look at set_ catches a stop that
// arrives just as the wait runs out.
bool StopEvent::wait(std::chrono::milliseconds delay) {
    if (set_) return true;
    return clock_->wait_for(delay, [this] { return set_.load(); }) || set_;
}

// Bytes after the last newline wait for the next chunk. With "dat" pending and the chunk "a:
// 1\nev", the search starts at 3, finds the newline at 7, passes on "data: 1" and keeps "ev".
bool ServerSentEvents::feed(std::string_view chunk) {
    // Only the new bytes are searched, so a long line costs its length once.
    size_t searched = pending_.size();
    pending_.append(chunk);
    size_t from = 0;
    for (size_t end; (end = pending_.find('\n', std::max(from, searched))) != std::string::npos;) {
        // Asked before each line, so the rest of a large chunk is not queued after a stop.
        if (stopped_ && stopped_()) {
            pending_.clear();
            return false;
        }
        line(pending_.substr(from, end - from));
        from = end + 1;
        searched = from;
    }
    // Erased once after the loop, so a chunk of many lines does not shift the buffer for each one.
    pending_.erase(0, from);
    // What remains is an unfinished line. Without a limit, a server that sends no newline would
    // make the buffer grow without end.
    if (pending_.size() > STREAM_LINE_LIMIT)
        throw StreamLineTooLong("The server sent a live update longer than QuilmoSocial reads.");
    return true;
}

void ServerSentEvents::line(std::string text) {
    text = base::trim(base::sanitize_utf8(text));
    if (text.rfind("event:", 0) == 0) {
        // Kept in a member because the data comes on a later line, perhaps in a later chunk.
        event_ = base::trim(std::string_view(text).substr(6));
        return;
    }
    if (text.rfind("data:", 0) != 0) return;
    // Other kinds are dropped before parsing, so their data need not be JSON.
    if (event_ != "update" && event_ != "notification") return;
    Json data;
    try {
        data = base::parse_json(base::trim(std::string_view(text).substr(5)));
    } catch (const std::exception& error) {
        throw JsonParseError(error.what());
    }
    queue_.put({event_, account_key_, std::move(data)});
}

// The key is read through account_, as the parameter has been moved from by then; account_ must
// therefore stay declared before account_key_.
StreamingWorker::StreamingWorker(std::shared_ptr<SharedAccount> account,
                                 std::shared_ptr<StreamEventQueue> queue,
                                 std::shared_ptr<StopEvent> stop)
    : account_(std::move(account)),
      account_key_(social::account_key(account_->snapshot())),
      queue_(std::move(queue)),
      stop_(std::move(stop)) {}

// Detaches instead of joining, so closing does not wait for a read still under way. It sets its
// own flag and not stop_, which others may share.
StreamingWorker::~StreamingWorker() {
    *abandoned_ = true;
    stop_->clock().wake();
    if (thread_.joinable()) thread_.detach();
}

// Call it once per object: assigning to thread_ while it still holds a thread ends the program.
void StreamingWorker::start() {
    // The thread owns its shares: it may outlive this object, as a daemon does.
    thread_ = std::thread([account = account_, key = account_key_, queue = queue_, stop = stop_,
                           ended = ended_, abandoned = abandoned_] {
        auto stopped = [&] { return stop->is_set() || abandoned->load(); };
        const Account record = account->snapshot();
        // No token to send: the stream waits for a new sign-in (a new worker).
        if (needs_sign_in(record)) {
            *ended = true;
            return;
        }
        std::string instance = record.instance;
        while (!instance.empty() && instance.back() == '/') instance.pop_back();
        // After a failure, the first bytes of a stream tell the window it works again.
        bool failing = false;
        while (!stopped()) {
            std::string failure;
            std::optional<std::string> bad_data;
            bool stopped_in_read = false;
            const auto opened = stop->clock().monotonic();
            try {
                // A new reader for each connection, so half a line from a broken stream is not
                // joined to the next one.
                ServerSentEvents reader(key, *queue, stopped);
                RawRequest request{"GET",
                                   instance + "/api/v1/streaming/user",
                                   {{"Authorization", "Bearer " + record.access_token},
                                    {"Accept", "text/event-stream"},
                                    {"User-Agent", APP_NAME}},
                                   "",
                                   STREAM_READ_TIMEOUT_SECONDS,
                                   [&](std::string_view chunk) {
                                       if (stopped()) {
                                           stopped_in_read = true;
                                           return false;
                                       }
                                       // Cleared at the first bytes, so a run of failures is
                                       // followed by one "stream_working", not one per chunk.
                                       if (failing) {
                                           failing = false;
                                           queue->put({"stream_working", key, nullptr});
                                       }
                                       try {
                                           if (!reader.feed(chunk)) {
                                               stopped_in_read = true;
                                               return false;
                                           }
                                       } catch (const std::runtime_error& error) {
                                           // Kept here so that the parser's own message is
                                           // reported in place of the request's error text.
                                           bad_data = error.what();
                                           return false;
                                       }
                                       return true;
                                   },
                                   {}};
                open_url_verified(std::move(request));
                // The server ended the stream: straight back, unless it ended it
                // at once, which would be hundreds of connections a second.
                if (stop->clock().monotonic() - opened >=
                    std::chrono::seconds(STREAM_SHORT_LIVED_SECONDS))
                    continue;
                // An early end without an exception queues no error; it only waits. A true result
                // means a stop came during the wait.
                if (stop->clock().wait_for(std::chrono::seconds(STREAM_RETRY_SECONDS), stopped) ||
                    stopped())
                    break;
                continue;
            } catch (const std::exception& error) {
                failure = bad_data ? *bad_data : error.what();
            }
            // Tested before reporting, so an exception that comes from stopping is not shown as a
            // stream error.
            if (stopped_in_read || stopped()) break;
            queue->put({"stream_error", key, failure});
            failing = true;
            if (stop->clock().wait_for(std::chrono::seconds(STREAM_RETRY_SECONDS), stopped) ||
                stopped())
                break;
        }
        *ended = true;
    });
}

// Polls the flag because std::thread has no timed join. The flag is the thread's last step, so the
// join after it is short. This asks for no stop itself: set the StopEvent first. After false the
// thread still runs, and the call can be repeated.
bool StreamingWorker::join_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_->load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace quilmo::social
