// Live updates: the records the account workers put on the main window's
// queue, the queue, the stop event they share, and the Mastodon worker that
// reads the server's user stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "social/core/clock.h"
#include "social/core/network_client.h"

namespace quilmo::social {

struct StreamEvent {
    // "update", "notification", "message", "stream_error", and "stream_working"
    // when a worker that failed has its updates again.
    std::string event;
    std::string account_key;
    Json data;  // the record, or the failure's text
};

/// First in, first out; many writers, one reader; no limit.
class StreamEventQueue {
  public:
    void put(StreamEvent event);
    /// Called (from the putting thread) after each put; an empty one ends the calls.
    void set_notify(std::function<void()> notify);
    std::optional<StreamEvent> try_get();
    /// At most `most` events, oldest first.
    std::vector<StreamEvent> take(size_t most);
    size_t size() const;
    /// Blocks up to `limit` (real time) until `count` events wait (tests).
    bool wait_for_size(size_t count, std::chrono::milliseconds limit);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<StreamEvent> events_;
    std::function<void()> notify_;
};

/// A flag the workers wait on with a time-out, on the clock they run by.
class StopEvent {
  public:
    explicit StopEvent(std::shared_ptr<Clock> clock = system_clock_source());
    void set();
    bool is_set() const { return set_.load(); }
    /// Waits up to `delay` on the clock; true when the event was set.
    bool wait(std::chrono::milliseconds delay);
    Clock& clock() { return *clock_; }

  private:
    std::shared_ptr<Clock> clock_;
    std::atomic<bool> set_{false};
};

inline constexpr int STREAM_READ_TIMEOUT_SECONDS = 60;
inline constexpr int STREAM_RETRY_SECONDS = 10;
/// A stream the server ended sooner than this is reopened only after the retry wait.
inline constexpr int STREAM_SHORT_LIVED_SECONDS = 5;
/// The longest line of the user stream kept while it waits for its end.
inline constexpr size_t STREAM_LINE_LIMIT = size_t(1) << 20;

/// Holds /api/v1/streaming/user open and queues its update and notification
/// events; a failure is queued as "stream_error" and retried after 10 s, and
/// the first bytes of a stream after one as "stream_working".
class StreamingWorker {
  public:
    StreamingWorker(std::shared_ptr<SharedAccount> account, std::shared_ptr<StreamEventQueue> queue,
                    std::shared_ptr<StopEvent> stop);
    /// Tells this worker's thread alone to end and lets it go, never waiting
    /// for a read under way.
    ~StreamingWorker();
    const std::string& account_key() const { return account_key_; }
    void start();
    /// Whether the thread has ended (tests).
    bool ended() const { return ended_->load(); }
    /// Waits (real time, with a limit) for the thread to end.
    bool join_for(std::chrono::milliseconds limit);

  private:
    std::shared_ptr<SharedAccount> account_;
    std::string account_key_;
    std::shared_ptr<StreamEventQueue> queue_;
    std::shared_ptr<StopEvent> stop_;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    // Set when this worker is let go: ends its thread alone, the shared stop aside.
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

struct StreamLineTooLong : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One connection's reading of server-sent events: lines in, events out.
class ServerSentEvents {
  public:
    /// `stopped` is asked before each line: a stop set while a long chunk is read
    /// ends the reading at the next line, not after the whole chunk.
    ServerSentEvents(std::string account_key, StreamEventQueue& queue,
                     std::function<bool()> stopped = {})
        : account_key_(std::move(account_key)), queue_(queue), stopped_(std::move(stopped)) {}
    /// Feeds body bytes; complete lines are handled. False when a stop came
    /// between its lines (the rest is dropped). A data line of an update or
    /// notification that is not JSON throws JsonParseError; a line past
    /// STREAM_LINE_LIMIT throws StreamLineTooLong.
    bool feed(std::string_view chunk);

  private:
    void line(std::string text);
    std::string account_key_;
    StreamEventQueue& queue_;
    std::function<bool()> stopped_;
    std::string pending_;
    std::string event_;
};

}  // namespace quilmo::social
