// The outbox's job lines, its file as python3 writes it, and the guarded
// deletion of a job's media copy.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "social/core/outbox_rules.h"
#include "social/tests/social_test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using Json = nlohmann::ordered_json;

// The job times in the preview cases are built from the same 1772700000 seconds, so now + 30 lies
// exactly 30 seconds after this instant. Change both together.
const auto NOW = std::chrono::system_clock::time_point(std::chrono::seconds(1772700000));

Json job(const std::string& text, Json next, int attempts = 2, const std::string& state = "",
         const std::string& error = "Server error") {
    Json j{{"id", "0123456789abcdef0123456789abcdef"},
           {"attempt_count", attempts},
           {"next_attempt_at", std::move(next)},
           {"last_error", error},
           {"post", {{"text", text}}}};
    // The key is left out for an empty state, so most cases also check that a job without a state
    // reads as Queued.
    if (!state.empty()) j["state"] = state;
    return j;
}

TEST(SocialOutboxRules, PreviewTellsStateTextAttemptsRetryAndError) {
    const double now = 1772700000;
    const std::string ninety_one(91, 'a');
    // Waits go to the nearest unit: 89 seconds is 1 minute, 91 is 2, 59.6 is already 1 minute and
    // 0.5 is due now. A time of 0 or null gives no retry part, nor does a failed job with a time
    // ahead. Runs of white space become one space before the text is measured: 70 b's, one space
    // and 20 c's are 91 characters, cut to 77, which leaves six c's. Eighty characters still fit
    // whole. The dots of a cut text are followed by the sentence's own full stop.
    const struct {
        Json job;
        std::string line;
    } cases[] = {
        {job("Hello  there\n you", now + 30),
         "Queued. Hello there you. 2 attempts. Next retry in 30 seconds. Server error"},
        {job("x", now + 1, 1), "Queued. x. 1 attempt. Next retry in 1 second. Server error"},
        {job("x", now + 89), "Queued. x. 2 attempts. Next retry in 1 minute. Server error"},
        {job("x", now + 91), "Queued. x. 2 attempts. Next retry in 2 minutes. Server error"},
        {job("x", now + 59.6), "Queued. x. 2 attempts. Next retry in 1 minute. Server error"},
        {job("x", now + 0.5), "Queued. x. 2 attempts. Retry due now. Server error"},
        {job("x", now - 40), "Queued. x. 2 attempts. Retry due now. Server error"},
        {job("x", 0), "Queued. x. 2 attempts. Server error"},
        {job("x", nullptr, 3, "FAILED", "  Bad request  "), "Failed. x. 3 attempts. Bad request"},
        {job("x", now + 30, 0, "failed"), "Failed. x. 0 attempts. Server error"},
        {job("", now - 1, 0, "queued", ""), "Queued. No text. 0 attempts. Retry due now"},
        {job(ninety_one, 0), "Queued. " + std::string(77, 'a') + ".... 2 attempts. Server error"},
        {job(std::string(70, 'b') + "      " + std::string(20, 'c'), 0),
         "Queued. " + std::string(70, 'b') + " cccccc.... 2 attempts. Server error"},
        {job(std::string(80, 'd'), 0),
         "Queued. " + std::string(80, 'd') + ". 2 attempts. Server error"},
        {Json{{"post", "not an object"}, {"attempt_count", "two"}}, "Queued. No text. 0 attempts"},
    };
    for (const auto& c : cases) EXPECT_EQ(queued_post_preview(c.job, NOW), c.line) << c.job.dump();
    // Seventy-seven characters, not bytes.
    const std::string long_text = [] {
        // Each é takes two bytes in UTF-8, so a cut after 77 bytes would split the 39th character
        // and leave invalid text.
        std::string s;
        for (int i = 0; i < 85; ++i) s += "é";
        return s;
    }();
    const std::string line = queued_post_preview(job(long_text, 0), NOW);
    std::string expected;
    for (int i = 0; i < 77; ++i) expected += "é";
    EXPECT_EQ(line, "Queued. " + expected + ".... 2 attempts. Server error");
}

TEST(SocialOutboxRules, TheFileAsPythonWritesItKeepsOnlyObjects) {
    TempDir dir;
    const fs::path file = outbox_file(dir.path);
    // Nothing has been written yet: a missing file is an empty outbox, not an error.
    EXPECT_TRUE(read_outbox_jobs_unlocked(file).empty());
    fs::create_directories(file.parent_path());
    // By default json.dump writes the é as an ASCII escape, so the reader has to turn it back into
    // UTF-8. The 3 and the "x" stand between the two objects to show that skipping them keeps the
    // order of the rest.
    ASSERT_EQ(run_shell("/usr/bin/python3 -c 'import json,sys; json.dump([{\"id\": \"a\", "
                        "\"post\": {\"text\": \"caf\\u00e9\"}}, 3, \"x\", {\"id\": \"b\"}], "
                        "open(sys.argv[1], \"w\"), indent=2)' " +
                        quoted(file.string())),
              0);
    const auto jobs = read_outbox_jobs_unlocked(file);
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]["post"]["text"], "café");
    EXPECT_EQ(jobs[1]["id"], "b");

    // Not a list: no jobs, and the file is set aside before anything writes over it.
    std::ofstream(file) << "{\"id\": \"a\"}";
    // This is valid JSON, but an object at the top level. Reading alone moves it away, so the path
    // is free afterwards.
    EXPECT_TRUE(read_outbox_jobs_unlocked(file).empty());
    EXPECT_FALSE(fs::exists(file));
    int kept = 0;
    // The end of the name varies, so only its beginning is compared; rfind from position 0 matches
    // nowhere else.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        kept += entry.path().filename().string().rfind("queued_posts.json.unreadable-", 0) == 0;
    EXPECT_EQ(kept, 1);
}

TEST(SocialOutboxRules, OnlyARegularFileDirectlyInTheMediaFolderIsDeleted) {
    TempDir dir;
    const fs::path media = outbox_media_folder(dir.path);
    fs::create_directories(media / "inner");
    // The one file that may be deleted. The other files, the link and the folder made below must
    // all survive.
    const fs::path own = media / "0123456789abcdef0123456789abcdef.png";
    const fs::path outside = dir.path / "photo.png";
    const fs::path nested = media / "inner" / "x.png";
    for (const auto& f : {own, outside, nested}) std::ofstream(f) << "png";
    fs::create_symlink(outside, media / "link.png");
    fs::create_directories(media / "folder.png");

    // The order matters: the row that succeeds comes last because it removes the file. The
    // relative path names that same file while it still exists, so its false means a refusal and
    // not a missing file. The last row goes through inner and back out, which shows that the place
    // a path leads to counts, not its spelling; the row with two steps up is refused by the same
    // measure.
    const struct {
        std::string path;
        bool deleted;
    } cases[] = {
        {outside.string(), false},
        {(media / ".." / ".." / "photo.png").string(), false},
        {nested.string(), false},
        {(media / "link.png").string(), false},
        {(media / "folder.png").string(), false},
        {(media / "missing.png").string(), false},
        {"Outbox/Media/0123456789abcdef0123456789abcdef.png", false},
        {"", false},
        {(media / "inner" / ".." / own.filename()).string(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(delete_outbox_media_copy(dir.path, c.path), c.deleted) << c.path;
    EXPECT_FALSE(fs::exists(own));
    // symlink_status looks at the link itself and does not follow it, so a deleted link would show
    // even though its target is still there.
    for (const auto& f : {outside, nested, media / "link.png", media / "folder.png"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(f))) << f;
}

}  // namespace
