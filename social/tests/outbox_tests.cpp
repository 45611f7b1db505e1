// The outbox against the loopback Mastodon server: jobs as an earlier run (or
// python3) wrote them, the delays after passing errors and a server's
// Retry-After, a failure for good, Retry Now, the media copy, an unreadable
// file set aside, and a job that was sent while it was being edited.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/outbox.h"
#include "social/core/storage.h"
#include "social/tests/network_test_support.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace {

// Gives each test its own folder, clock and queue. Tests put files into the folder or call the
// queue, then compare the stored job with the clock's time, which lets them expect exact delays
// instead of ranges.
class SocialOutbox : public ::testing::Test {
  protected:
    OutboxQueue& queue() { return outbox; }
    // Seconds since the epoch as a double, the same unit as next_attempt_at in the file.
    double now() const {
        return std::chrono::duration<double>(clock->now().time_since_epoch()).count();
    }
    // Seconds until the job's next try. The job must exist and its time must be a number: for a
    // job that failed for good the time is null, and get<double> throws.
    double due_in(const std::string& id) {
        return outbox.job_by_id(id)->at("next_attempt_at").get<double>() - now();
    }
    // Stands in for a server's refusal. The header is added only when a value is given, so an
    // empty one means the server named no time.
    static HttpStatusError status(int code, const std::string& retry_after = "") {
        Headers headers;
        if (!retry_after.empty()) headers.emplace_back("Retry-After", retry_after);
        return HttpStatusError(code, "Error", headers, "{}");
    }
    TempDir dir;
    // Time moves only when a test advances it, so a due time can be compared with == right after
    // it is set.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Declared after the folder and the clock because it is built from both; members are
    // initialized in the order of their declaration.
    OutboxQueue outbox{dir.path, {clock, nullptr}};
};

TEST_F(SocialOutbox, AJobWrittenByPython3IsDueAndANewJobKeepsItsKeysInOrder) {
    fs::create_directories(dir.path / "Outbox");
    // Another program's writing: a due time that is not a number counts as due.
    ASSERT_EQ(run_shell("python3 -c \"import json,sys; json.dump([7, {'id': 'old', "
                        "'account_key': 'k', 'next_attempt_at': 'soon', 'post': {'text': 'Hi'}}], "
                        "open(sys.argv[1], 'w'), indent=2)\" " +
                        (dir.path / "Outbox" / "queued_posts.json").string()),
              0);
    // The leading 7 is skipped and does not spoil the list, so the job behind it is still found.
    EXPECT_EQ(queue().due_job_id(), "old");

    write_all(dir.path / "photo.png", "png bytes");
    QueuedPost post;
    post.text = "Hello";
    post.media_path = dir.path / "photo.png";
    post.alt_text = "A photo";
    post.in_reply_to_status = "not a record";
    const std::string id = queue().queue_post(status(503), post, "k2", "Post sent");
    EXPECT_EQ(id.size(), 32u);
    // Read from the file itself and not through the queue, since the layout on disk is what is
    // checked. ordered_json keeps the keys as they stand there; the plain json type would sort
    // them.
    const ordered_json file =
        ordered_json::parse(read_all(dir.path / "Outbox" / "queued_posts.json"));
    // The element that was not a job is gone with the first write.
    ASSERT_EQ(file.size(), 2u);
    // The new job is element 1 because it is added after the old one.
    std::vector<std::string> keys;
    for (const auto& [key, value] : file[1].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "account_key", "created_at", "updated_at",
                                              "next_attempt_at", "attempt_count", "last_error",
                                              "success_message", "post"}));
    keys.clear();
    for (const auto& [key, value] : file[1]["post"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "reply_to_id", "in_reply_to_status",
                                              "visibility", "quoted_status_id", "quoted_status",
                                              "spoiler_text", "media_path", "alt_text",
                                              "scheduled_at", "poll", "write_key"}));
    // The post was given a string here, and a status that is not an object is stored as null.
    EXPECT_TRUE(file[1]["post"]["in_reply_to_status"].is_null());
    const fs::path copy = file[1]["post"]["media_path"].get<std::string>();
    // The copy takes the job's id as its name and keeps the extension of the original, so two jobs
    // with the same photo do not share a file.
    EXPECT_EQ(copy, dir.path / "Outbox" / "Media" / (id + ".png"));
    EXPECT_EQ(read_all(copy), "png bytes");
    EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(dir.path / "photo.png"));
    // The first wait, set on queueing while no retry has been counted yet; later waits double from
    // here.
    EXPECT_EQ(due_in(id), 120);

    // Without an account or with the media gone nothing is written.
    EXPECT_THROW(queue().queue_post(status(503), post, "", "Post sent"), std::runtime_error);
    // The original must still exist when the post is queued, because the copy is made from it.
    post.media_path = dir.path / "gone.png";
    EXPECT_THROW(queue().queue_post(status(503), post, "k2", "Post sent"), std::runtime_error);
    // Still the old job and the first new one: neither refused post left an entry behind.
    EXPECT_EQ(queue().jobs().size(), 2u);
}

TEST_F(SocialOutbox, PassingErrorsWaitLongerEachTimeAndAServerNamesItsOwnTime) {
    QueuedPost post;
    post.text = "Later";
    const std::string id = queue().queue_post(status(503), post, "k", "Post sent");
    std::vector<double> delays;
    // Queueing gave 120 seconds, and each passing error doubles that: 240, 480, 960. The fourth
    // would be 1920 and is held at 1800, as is every later one.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        queue().reschedule(id, status(503));
        delays.push_back(due_in(id));
    }
    EXPECT_EQ(delays, (std::vector<double>{240, 480, 960, 1800, 1800}));
    EXPECT_EQ(queue().job_by_id(id)->at("attempt_count"), 5);
    // The job is still waiting, and the empty string means that no job is due.
    EXPECT_EQ(queue().due_job_id(), "");
    struct Case {
        std::string retry_after;
        double delay;
    };
    // The server's time replaces the doubled one but is kept between 15 and 1800 seconds: 5 is
    // raised to 15, and 7200 is lowered to 1800. By now the doubled wait would be 1800, so the 15
    // can only come from the header.
    for (const Case& c : {Case{"5", 15}, Case{"7200", 1800}}) {
        queue().reschedule(id, status(429, c.retry_after));
        EXPECT_EQ(due_in(id), c.delay) << c.retry_after;
    }
    // The last case left a wait of 1800 seconds. Advancing by exactly that much shows that a job
    // is due at its time, not only after it.
    clock->advance(1800s);
    EXPECT_EQ(queue().due_job_id(), id);
}

TEST_F(SocialOutbox, AnUnreadableFileIsSetAsideBeforeTheNextWriteAndSaidOnce) {
    fs::create_directories(dir.path / "Outbox");
    // Cut off in the middle of an object, so it does not parse at all.
    write_all(dir.path / "Outbox" / "queued_posts.json", "[{\"id\": \"lost?\"");
    QueuedPost post;
    post.text = "New";
    // Queueing reads the list before it writes, and that read is what moves the damaged file out
    // of the way.
    queue().queue_post(status(503), post, "k", "Post sent");
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path / "Outbox"))
        if (entry.path().filename().string().rfind("queued_posts.json.unreadable-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    // The damaged text is kept byte for byte, so whatever it held can still be recovered by hand.
    EXPECT_EQ(read_all(aside[0]), "[{\"id\": \"lost?\"");
    EXPECT_EQ(queue().jobs().size(), 1u);
    // Taking the notice also clears it, so the second call returns an empty string and the user is
    // told once.
    const std::string notice = queue().take_set_aside_notice();
    EXPECT_NE(notice.find("queued_posts.json could not be read"), std::string::npos) << notice;
    EXPECT_EQ(queue().take_set_aside_notice(), "");
}

TEST_F(SocialOutbox, AJobSentWhileItWasEditedIsNotSavedAgain) {
    QueuedPost post;
    post.text = "Draft";
    const std::string id = queue().queue_post(status(503), post, "k", "Post sent");
    // A copy of the job, as an editor would hold it: changes to it reach the queue only through
    // save_job.
    OutboxJob edited = *queue().job_by_id(id);
    edited["post"]["text"] = "Draft, edited";
    EXPECT_TRUE(queue().save_job(edited));
    EXPECT_EQ(queue().job_by_id(id)->at("post")["text"], "Draft, edited");
    queue().remove(id, true);
    // save_job replaces a job with the same id and never adds one. If it added the missing job, a
    // post already sent would return to the outbox and go out twice.
    EXPECT_FALSE(queue().save_job(edited));
    EXPECT_TRUE(queue().jobs().empty());
    EXPECT_FALSE(queue().request_retry_now(id));
}

TEST_F(SocialOutbox, RemovingAJobDeletesOnlyItsCopyInTheOutboxMediaFolder) {
    write_all(dir.path / "photo.png", "png bytes");
    QueuedPost post;
    post.text = "With media";
    post.media_path = dir.path / "photo.png";
    const std::string id = queue().queue_post(status(503), post, "k", "Post sent");
    // The file is the user's to edit: a path put there outside the media folder stays.
    OutboxJob edited = *queue().job_by_id(id);
    // The job now names the user's own photo in place of the copy, so a removal that trusted the
    // stored path would delete the original.
    edited["post"]["media_path"] = (dir.path / "photo.png").string();
    ASSERT_TRUE(queue().save_job(edited));
    queue().remove(id, true);
    EXPECT_TRUE(queue().jobs().empty());
    EXPECT_EQ(read_all(dir.path / "photo.png"), "png bytes");
}

TEST_F(SocialOutbox, RetriesOnTheServerRescheduleFailAndSendWithTheMediaCopy) {
    MastodonServer server;
    MastodonClient client(server.account());
    // The queue does not know the client: attempt hands the job to this function and decides the
    // outcome from what it returns or throws.
    const auto send = [&](const OutboxJob& job) { return send_queued_post(client, job, dir.path); };
    write_all(dir.path / "photo.png", "png bytes");
    QueuedPost post;
    post.text = "From the outbox";
    post.media_path = dir.path / "photo.png";
    post.alt_text = "A photo";
    const std::string id = queue().queue_post(status(503), post, "k", "Post sent");
    // Noted now because the job, and the path in it, are gone once the post is sent.
    const fs::path copy = queue().job_by_id(id)->at("post")["media_path"].get<std::string>();

    // The path keeps failing until another failure replaces this one or stop_failing is called.
    server.peer.fail_path("/api/v1/statuses", 503);
    auto tried = queue().attempt(id, send);
    EXPECT_EQ(tried.outcome, OutboxQueue::Outcome::Rescheduled);
    EXPECT_EQ(queue().job_by_id(id)->at("attempt_count"), 1);
    EXPECT_EQ(due_in(id), 240);
    server.peer.fail_path("/api/v1/statuses", 503, "5");
    // The clock has not moved and the job is not due for 240 seconds, yet it is tried: attempt
    // leaves the due time to its caller. The new wait is 15 seconds because the server's 5 is
    // raised to the minimum.
    queue().attempt(id, send);
    EXPECT_EQ(due_in(id), 15);

    // Unlike a 503, a 422 will not pass by waiting, so the job stays in the list as failed, with
    // no next time, and is not picked up again by itself.
    server.peer.fail_path("/api/v1/statuses", 422);
    tried = queue().attempt(id, send);
    EXPECT_EQ(tried.outcome, OutboxQueue::Outcome::Failed);
    EXPECT_EQ(queue().job_by_id(id)->at("state"), "failed");
    EXPECT_TRUE(queue().job_by_id(id)->at("next_attempt_at").is_null());
    EXPECT_EQ(queue().due_job_id(), "");

    // The way back for a failed job: it becomes due at once, without the clock moving.
    ASSERT_TRUE(queue().request_retry_now(id));
    EXPECT_EQ(queue().due_job_id(), id);
    server.peer.stop_failing("/api/v1/statuses");
    tried = queue().attempt(id, send);
    ASSERT_EQ(tried.outcome, OutboxQueue::Outcome::Sent);
    // The last job leaves an empty list behind, not a missing file.
    EXPECT_EQ(read_all(dir.path / "Outbox" / "queued_posts.json"), "[]");
    EXPECT_FALSE(fs::exists(copy));
    // The failed tries were requests too, so the last one is the try that went through.
    const auto sent = server.peer.requests_to("/api/v1/statuses");
    ASSERT_FALSE(sent.empty());
    bool with_media = false;
    // The form is a list of pairs, so it is searched for the key. Finding it shows that the
    // upload's id was attached to the post.
    for (const auto& [key, value] : sent.back().form) with_media |= key == "media_ids[]";
    EXPECT_TRUE(with_media);
    EXPECT_EQ(tried.post.value("content", ""), "<p>From the outbox</p>");
    // Tried again once it is gone: nothing happens.
    EXPECT_EQ(queue().attempt(id, send).outcome, OutboxQueue::Outcome::Gone);
}

TEST_F(SocialOutbox, ADamagedJobFailsWithItsReasonAndSendsNothing) {
    MastodonServer server;
    MastodonClient client(server.account());
    const auto send = [&](const OutboxJob& job) { return send_queued_post(client, job, dir.path); };
    // Every kind of value that is not an object: a string, null, a list and a number.
    for (const ordered_json& post : {ordered_json("Hello"), ordered_json(nullptr),
                                     ordered_json::array({"Hello"}), ordered_json(7)}) {
        SCOPED_TRACE(post.dump());
        const std::string id(32, 'd');
        fs::create_directories(dir.path / "Outbox");
        // Written behind the queue's back on each round while the queue object stays the same.
        // This works because attempt reads the file again and does not rely on jobs it saw before.
        write_all(dir.path / "Outbox" / "queued_posts.json",
                  ordered_json::array({{{"id", id},
                                        {"account_key", "k"},
                                        {"next_attempt_at", 0},
                                        {"attempt_count", 0},
                                        {"post", post}}})
                      .dump());
        const auto tried = queue().attempt(id, send);
        EXPECT_EQ(tried.outcome, OutboxQueue::Outcome::Failed);
        EXPECT_EQ(tried.error, "This queued post is damaged, so it was not sent.");
        // The job is kept as failed and not dropped, so the user can still see it and the reason.
        EXPECT_EQ(queue().job_by_id(id)->value("state", ""), "failed");
    }
    // Checked once after all four rounds: the damage is found before any post request is made.
    EXPECT_TRUE(server.peer.requests_to("/api/v1/statuses").empty());
}

// A job an earlier version wrote has no key: it gets one before its first try,
// kept in the file, so the try after a 500 that the server had already acted on
// is the same post and the same upload.
TEST_F(SocialOutbox, AnOldJobGetsItsKeyBeforeItsFirstTryAndEveryTryCarriesIt) {
    MastodonServer server;
    MastodonClient client(server.account());
    const auto send = [&](const OutboxJob& job) { return send_queued_post(client, job, dir.path); };
    fs::create_directories(dir.path / "Outbox" / "Media");
    const fs::path copy = dir.path / "Outbox" / "Media" / "old.png";
    write_all(copy, "png bytes");
    // Besides the key, attempt_count and last_error are missing too, and the job must still be
    // tried.
    write_all(dir.path / "Outbox" / "queued_posts.json",
              ordered_json::array({{{"id", "old"},
                                    {"account_key", "k"},
                                    {"next_attempt_at", 0},
                                    {"post",
                                     {{"text", "Once from the outbox"},
                                      {"media_path", copy.string()},
                                      {"alt_text", "A photo"}}}}})
                  .dump(2));

    // The server keeps the post but answers 500 once. To the client this looks like any passing
    // error, so it has to try again without knowing that the post exists.
    server.peer.fail_once_after_storing("/api/v1/statuses", 500);
    EXPECT_EQ(queue().attempt("old", send).outcome, OutboxQueue::Outcome::Rescheduled);
    const ordered_json file =
        ordered_json::parse(read_all(dir.path / "Outbox" / "queued_posts.json"));
    // Read from disk after the failed try: a key held only in memory would be lost on a restart,
    // and the next try would count as a new post.
    const std::string key = file[0]["post"].value("write_key", "");
    EXPECT_TRUE(is_write_key(key)) << key;
    EXPECT_EQ(queue().attempt("old", send).outcome, OutboxQueue::Outcome::Sent);

    const auto posts = server.peer.requests_to("/api/v1/statuses");
    const auto uploads = server.peer.requests_to("/api/v2/media");
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(uploads.size(), 2u);
    // The photo is uploaded again on the second try. Its key is the post's key with -media added,
    // so post and upload stay apart while each repeats its own key.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(posts[i].header("Idempotency-Key"), key);
        EXPECT_EQ(uploads[i].header("Idempotency-Key"), key + "-media");
    }
    // Counted in the account's own list, not by requests: two requests with one key must leave a
    // single post.
    int copies = 0;
    for (const auto& status : client.account_statuses(server.reader_id))
        copies += status.value("content", "").find("Once from the outbox") != std::string::npos;
    EXPECT_EQ(copies, 1);
}

}  // namespace
