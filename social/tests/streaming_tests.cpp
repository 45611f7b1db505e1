// The user stream against the loopback Mastodon server: updates as the server
// sent them, nothing for deletes and heartbeats, retries on the clock, and the
// stop event.
#include <gtest/gtest.h>

#include "social/core/streaming.h"
#include "social/tests/network_test_support.h"
#include "social/tests/raw_http_server.h"

using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;

namespace {

// Polls in real time, not on a ManualClock, because the servers and workers run on threads of
// their own. The condition is tested before the deadline, so one that already holds succeeds
// whatever the limit, and a timeout is told by false rather than by a failed check.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(SocialStreaming, AnotherAccountsStatusArrivesOnceAndDeletesAndHeartbeatsGiveNothing) {
    MastodonServer server;
    server.peer.set_heartbeat(20ms);
    const std::string bea = server.peer.add_account("bea", "Bea");
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>();
    StreamingWorker worker(server.account(), queue, stop);
    worker.start();
    // The post below must come after the stream is open, since the test counts on it arriving live
    // over that connection.
    ASSERT_TRUE(wait_for([&] { return server.peer.open_streams() == 1; }));
    const auto status = server.peer.post_as(bea, "Hello reader");
    ASSERT_TRUE(queue->wait_for_size(1, 10s));
    const auto events = queue->take(10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "update");
    // The key is the server's address, a bar and the account's name, so events from several
    // accounts can share one queue and still be told apart.
    EXPECT_EQ(events[0].account_key, server.peer.url() + "|reader");
    EXPECT_EQ(events[0].data, Json(status));
    const auto requests = server.peer.requests_to("/api/v1/streaming/user");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");

    // Nothing can be waited for when a delete should give nothing, so the notification sent after
    // it serves as a marker. The stream keeps its order: had the delete or a heartbeat been
    // queued, it would stand beside the notification and take(10) would return more than one
    // event.
    server.peer.stream_delete(server.reader_id, status["id"]);
    std::this_thread::sleep_for(60ms);  // heartbeats pass meanwhile (the server's timing)
    server.peer.notify(server.reader_id, "favourite", bea);
    ASSERT_TRUE(queue->wait_for_size(1, 10s));
    const auto next = queue->take(10);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].event, "notification");
    EXPECT_EQ(next[0].data["type"], "favourite");
    // The stop has to be set before the post. The worker then finds it set when the post's lines
    // arrive, and the queue must still be empty once the thread has ended.
    stop->set();
    server.peer.post_as(bea, "After the stop");  // the next line ends the worker
    EXPECT_TRUE(worker.join_for(10s));
    EXPECT_EQ(queue->size(), 0u);
}

// Letting one account's worker go (its account removed) ends its stream alone;
// the shared stop is the window's, for every account at once.
TEST(SocialStreaming, AWorkerLetGoEndsItsOwnStreamAndLeavesTheOthersRunning) {
    MastodonServer server;
    server.peer.set_heartbeat(20ms);
    const std::string bea = server.peer.add_account("bea", "Bea");
    const std::string cy = server.peer.add_account("cy", "Cy");
    // A second account on the same server with a token of its own. Both workers share the queue
    // and the stop event, so whatever ends one of them alone cannot be the stop.
    auto other = std::make_shared<SharedAccount>(Account{
        server.peer.url(), "client", "secret", server.peer.issue_token(cy), "cy", "", "mastodon"});
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>();
    auto kept = std::make_unique<StreamingWorker>(server.account(), queue, stop);
    auto let_go = std::make_unique<StreamingWorker>(other, queue, stop);
    kept->start();
    let_go->start();
    ASSERT_TRUE(wait_for([&] { return server.peer.open_streams() == 2; }));
    const auto started = std::chrono::steady_clock::now();
    // Destroying the worker has to end its thread while the stream is still open. The limit of
    // 100ms shows that the destructor does not sit out a long network wait.
    let_go.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
    // The server notices the closed connection in its own time, so the count is polled instead of
    // read once.
    EXPECT_TRUE(wait_for([&] { return server.peer.open_streams() == 1; }));
    server.peer.post_as(bea, "Still streaming");
    ASSERT_TRUE(queue->wait_for_size(1, 10s));
    const auto events = queue->take(10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].account_key, server.peer.url() + "|reader");
    EXPECT_FALSE(kept->ended());
    stop->set();
    EXPECT_TRUE(kept->join_for(10s));
}

TEST(SocialStreaming, ARefusedTokenRetriesEveryTenSecondsAndAStopInThePauseEndsIt) {
    MastodonServer server;
    // The token is revoked before the worker starts, so its very first request is answered with
    // 401.
    server.peer.revoke_token(server.token);
    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>(clock);
    StreamingWorker worker(server.account(), queue, stop);
    worker.start();
    // A worker waiting on the clock has already queued its error, which is why the size can be
    // checked next without another wait.
    ASSERT_TRUE(clock->wait_until_waiting(1, 10s));
    ASSERT_EQ(queue->size(), 1u);
    const auto first = queue->take(1)[0];
    EXPECT_EQ(first.event, "stream_error");
    EXPECT_EQ(first.data, "HTTP Error 401: Unauthorized");
    // One millisecond short of ten seconds: the worker must still be in its pause, with no second
    // error queued. The next advance of 1ms completes the 10000ms and lets it try again.
    clock->advance(9999ms);
    EXPECT_EQ(clock->waiting(), 1);
    EXPECT_EQ(queue->size(), 0u);
    clock->advance(1ms);
    ASSERT_TRUE(queue->wait_for_size(1, 10s));
    // The second error is queued before the worker is back in its pause, so the test waits for the
    // pause too. Without that, the counts below could be read in the middle of the retry.
    ASSERT_TRUE(wait_for([&] { return clock->waiting() == 1; }));
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_EQ(server.peer.requests_to("/api/v1/streaming/user").size(), 2u);
    // The stop event was built with the manual clock, so setting it must wake the worker although
    // the clock stands still. The one event left at the end is the second error, which was never
    // taken.
    stop->set();
    EXPECT_TRUE(worker.join_for(10s));
    EXPECT_EQ(queue->size(), 1u);
}

// A stream the server ends at once is opened again only after the retry wait;
// one that lasted is opened again straight away.
TEST(SocialStreaming, AStreamEndedAtOnceWaitsBeforeTheNextAndALastingOneDoesNot) {
    std::atomic<int> connections{0};
    std::atomic<bool> hold_first{true};
    RawHttpServer server([&](const std::string&, const auto& send) {
        // Each handler keeps its own number in n, because the shared counter may have moved on by
        // the time it is compared.
        const int n = ++connections;
        if (n == 1) {
            if (!send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n: hello\n\n"))
                return;
            while (hold_first) std::this_thread::sleep_for(5ms);
            return;
        }
        // From the second connection on, the empty body ends the stream as soon as its headers are
        // read.
        send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 0\r\n\r\n");
    });
    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>(clock);
    auto account = std::make_shared<SharedAccount>(
        Account{server.url(""), "client", "secret", "token", "reader", "", "mastodon"});
    StreamingWorker worker(account, queue, stop);
    worker.start();
    ASSERT_TRUE(wait_for([&] { return connections == 1; }));
    // The clock moves while the first stream is still held open, and the hold is released
    // afterwards. In the other order the stream could end with an age of zero and count as
    // short-lived.
    clock->advance(std::chrono::seconds(STREAM_SHORT_LIVED_SECONDS));
    hold_first = false;
    // The first lasted: the second comes at once, ends at once, and waits.
    ASSERT_TRUE(clock->wait_until_waiting(1, 10s));
    // The clock did not move between the end of the first stream and this second connection, so no
    // retry wait lay between them.
    EXPECT_EQ(connections, 2);
    clock->advance(std::chrono::seconds(STREAM_RETRY_SECONDS) - 1ms);
    EXPECT_EQ(clock->waiting(), 1);
    EXPECT_EQ(connections, 2);
    clock->advance(1ms);
    ASSERT_TRUE(wait_for([&] { return connections == 3; }));
    ASSERT_TRUE(clock->wait_until_waiting(1, 10s));
    EXPECT_EQ(connections, 3);
    // A stream that ends normally, however soon, is not reported: no stream_error was queued.
    EXPECT_EQ(queue->size(), 0u);
    stop->set();
    EXPECT_TRUE(worker.join_for(10s));
}

// A stream whose line never ends must not grow without end: the line is given
// up as a failure of the stream, and the worker retries on its clock.
TEST(SocialStreaming, ALineLongerThanTheCapIsAStreamFailure) {
    std::atomic<bool> done{false};
    RawHttpServer server([&](const std::string&, const auto& send) {
        if (!send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\nevent: update\n"
                  "data: "))
            return;
        const std::string chunk(64 * 1024, 'x');
        // The chunks hold no line end, so the data line grows past the cap, up to about four times
        // its length. The handler then keeps the connection open, so the failure comes from the
        // length and not from the server closing.
        for (size_t sent = 0; sent <= 4 * STREAM_LINE_LIMIT && !done; sent += chunk.size())
            if (!send(chunk)) return;
        while (!done) std::this_thread::sleep_for(5ms);
    });
    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>(clock);
    auto account = std::make_shared<SharedAccount>(
        Account{server.url(""), "client", "secret", "token", "reader", "", "mastodon"});
    StreamingWorker worker(account, queue, stop);
    worker.start();
    // The result is kept and the handler released before the assertion. Asserting first would
    // leave the test on a failure with the handler still looping on done.
    const bool failed = queue->wait_for_size(1, 10s);
    done = true;
    ASSERT_TRUE(failed);
    const auto event = queue->take(1)[0];
    EXPECT_EQ(event.event, "stream_error");
    EXPECT_EQ(event.data, "The server sent a live update longer than QuilmoSocial reads.");
    stop->set();
    EXPECT_TRUE(worker.join_for(10s));
}

TEST(SocialStreaming, ServerSentEventLinesKeepTheirEventName) {
    StreamEventQueue queue;
    ServerSentEvents reader("key", queue);
    reader.feed("event: update\ndata: {\"id\": \"1\"}\n\n: heartbeat\nid: 5\n");
    // The delete gives nothing, and neither does the data line after the blank line, which has no
    // event name of its own. The chunk breaks off inside a line, and the reader has to keep
    // "event: notifi" until the next feed completes it.
    reader.feed("event: delete\ndata: 1\n\ndata: {\"id\": \"2\"}\nevent: notifi");
    // The carriage returns are stripped, and the event is queued at its data line, without waiting
    // for a blank line.
    reader.feed("cation\r\ndata: {\"type\": \"mention\"}\r\n");
    const auto events = queue.take(10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "update");
    EXPECT_EQ(events[0].data, Json({{"id", "1"}}));
    EXPECT_EQ(events[1].event, "notification");
    // No blank line has ended the notification yet, so its name still applies and this data is
    // parsed. Broken JSON leaves feed as an exception.
    EXPECT_THROW(reader.feed("data: not json\n"), JsonParseError);
}

// Many events can come in one chunk: a stop set meanwhile ends the reading at
// the next line, so nothing more reaches the window after it.
TEST(SocialStreaming, AStopBetweenTheLinesOfOneChunkEndsTheReadingThere) {
    StreamEventQueue queue;
    // The third argument is the stop check. It turns true once the first event is queued, which
    // stands for a stop set while the chunk is being read.
    ServerSentEvents reader("key", queue, [&] { return queue.size() >= 1; });
    std::string chunk;
    for (int i = 1; i <= 3; ++i)
        chunk += "event: update\ndata: {\"id\": \"" + std::to_string(i) + "\"}\n\n";
    // False tells the caller that reading was stopped. Events 2 and 3 were already in the chunk,
    // yet they are not queued.
    EXPECT_FALSE(reader.feed(chunk));
    const auto events = queue.take(10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, Json({{"id", "1"}}));
}

}  // namespace
