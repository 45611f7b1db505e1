// The timeline caches: which files are trusted, what they hold, the United View
// from its sources, debounced writes on the writer thread and clearing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/tests/test_support.h"
#include "shell/scheduler.h"
#include "social/core/storage.h"
#include "social/timeline/settings_file.h"
#include "social/timeline/timeline_cache.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::base::testing;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

namespace {

const std::string KEY = "https://m.test|1";

// The accented letter is there for the byte comparison with python3, which writes it as an escape.
// The default time is the same for all items, so tests about order pass their own.
ordered_json cached_status(const std::string& id,
                           const std::string& created = "2026-03-01T10:00:00.000Z") {
    return {{"id", id},
            {"created_at", created},
            {"content", "<p>caf\u00e9 " + id + "</p>"},
            {"account", {{"id", "7"}, {"acct", "bob"}}}};
}

std::vector<std::string> cached_ids(const TimelineItems& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(id_member(*item, "id"));
    return out;
}

// Builds a TimelineCache over a temporary directory and a scheduler moved by hand. The cache gets
// its settings, order and sources through callbacks that read the fixture's members, so a test
// changes a member and the next call sees it.
class SocialTimelineCache : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two accounts: KEY with the plain timelines, and a second one whose order holds just Home
        // but which has two dynamic timelines of different kinds.
        settings = {{"accounts",
                     {{KEY, {{"timeline_order", order}}},
                      {"bluesky|x|did",
                       {{"timeline_order", {"Home"}},
                        {"dynamic_timelines",
                         {{"Conversation", {{"kind", "conversation"}}},
                          {"User: bob", {{"kind", "user"}}}}}}}}}};
        cache = std::make_unique<TimelineCache>(
            dir.path, TimelineCache::Services{&scheduler,
                                              nullptr,
                                              [this]() -> ordered_json& { return settings; },
                                              [] { return KEY; },
                                              [this] { return order; },
                                              [this](const std::string& key) -> ordered_json& {
                                                  // Returns a reference into the fixture's settings,
                                                  // so what the cache changes in an account's block
                                                  // shows up there.
                                                  return account_settings_block(settings, key);
                                              },
                                              [this](const std::string&) { return sources; },
                                              {}});
    }
    fs::path file(const std::string& timeline, const std::string& key = KEY) {
        return cache->persistent_cache_path(key, timeline);
    }
    void write_file(const std::string& timeline, const ordered_json& content) {
        // Goes straight to disk past the cache, so a test can plant files that the cache itself
        // would not write.
        save_json(file(timeline), content);
    }
    ordered_json read_file(const std::string& timeline) {
        return ordered_json::parse(read_all(file(timeline)));
    }

    TempDir dir;
    quilmo::shell::ManualScheduler scheduler;
    ordered_json settings;
    std::vector<std::string> order = {"Home", "Mentions", "Notifications", "Sent", "United View"};
    std::vector<std::string> sources = {"Home", "Mentions"};
    // Declared last so that it is destroyed first: the cache holds a pointer to the scheduler and
    // callbacks into the members above, which must outlive it.
    std::unique_ptr<TimelineCache> cache;
};

TEST_F(SocialTimelineCache, OnlyTrustedFilesAreRead) {
    // The space in the name becomes an underscore in the file name.
    EXPECT_EQ(file("United View").filename(), "United_View.json");
    const auto home = items_to_json({make_item(cached_status("1"))});
    // Each of the first three cases differs from the good file in one field, so a wrong acceptance
    // points to the check that failed. The fourth is a bare array without any header.
    const struct {
        const char* name;
        ordered_json content;
        bool trusted;
    } cases[] = {
        {"version 1",
         {{"version", 1}, {"account_key", KEY}, {"area", "Home"}, {"items", home}},
         false},
        {"another account",
         {{"version", 2}, {"account_key", "x|2"}, {"area", "Home"}, {"items", home}},
         false},
        {"another area",
         {{"version", 2}, {"account_key", KEY}, {"area", "Sent"}, {"items", home}},
         false},
        {"not an object", home, false},
        {"good", {{"version", 2}, {"account_key", KEY}, {"area", "Home"}, {"items", home}}, true},
    };
    for (const auto& c : cases) {
        // Memory answers before the file does, so it is emptied to make each case read its own
        // file whatever the order of the cases.
        cache->timeline_cache().clear();
        write_file("Home", c.content);
        const auto loaded = cache->load_persistent_timeline_cache("Home");
        EXPECT_EQ(loaded.has_value(), c.trusted) << c.name;
        // A refused file must not leave an entry in memory either, or the next load would take it
        // for a trusted one.
        EXPECT_EQ(cache->timeline_cache().count("Home") > 0, c.trusted) << c.name;
    }
    // Once trusted it is memory that answers, not the file.
    fs::remove(file("Home"));
    EXPECT_EQ(cache->load_persistent_timeline_cache("Home")->size(), 1u);
    // A timeline not in the order is not cached at all.
    EXPECT_FALSE(cache->load_persistent_timeline_cache("Local"));
}

TEST_F(SocialTimelineCache, ReadingDropsItemsOfOtherTimelinesAndTheOldUnitedViewIsRead) {
    // The favourite belongs in Notifications, not in Mentions, so reading this file must give "a"
    // alone.
    write_file(
        "Mentions",
        {{"version", 2},
         {"account_key", KEY},
         {"area", "Mentions"},
         {"items", {{{"id", "a"}, {"type", "mention"}}, {{"id", "b"}, {"type", "favourite"}}}}});
    EXPECT_EQ(cached_ids(*cache->load_persistent_timeline_cache("Mentions")),
              std::vector<std::string>{"a"});

    // Both the file name and the area carry the old name, while the load below asks for the new
    // one. The items are stored oldest first and come back as 2 (February) before 1 (January).
    save_json(file("Unified View"), {{"version", 2},
                                     {"account_key", KEY},
                                     {"area", "Unified View"},
                                     {"items",
                                      {cached_status("1", "2026-01-01T00:00:00Z"),
                                       cached_status("2", "2026-02-01T00:00:00Z")}}});
    EXPECT_EQ(cached_ids(*cache->load_persistent_timeline_cache("United View")),
              (std::vector<std::string>{"2", "1"}));
}

TEST_F(SocialTimelineCache, WhichTimelinesAreCachedOnDisk) {
    EXPECT_TRUE(cache->should_cache_timeline("Home"));
    EXPECT_FALSE(cache->should_cache_timeline("Bookmarks"));
    EXPECT_FALSE(cache->should_cache_timeline(""));
    // "User: bob" is not in that account's order. It is cached because it is a dynamic timeline of
    // kind user, whereas the kind conversation is refused on the next line.
    EXPECT_TRUE(cache->should_cache_timeline("User: bob", "bluesky|x|did"));
    EXPECT_FALSE(cache->should_cache_timeline("Conversation", "bluesky|x|did"));
    // Saving applies the same rule itself, so a caller that did not ask should_cache_timeline
    // first still creates no file.
    cache->save_persistent_timeline_cache("Conversation", {make_item(cached_status("1"))},
                                          "bluesky|x|did");
    EXPECT_FALSE(fs::exists(file("Conversation", "bluesky|x|did")));
}

TEST_F(SocialTimelineCache, TheUnitedViewComesFromItsSources) {
    // One source is in memory and the other just on disk, so the view has to load what memory
    // lacks.
    cache->timeline_cache()["Home"] = {make_item(cached_status("h1", "2026-03-01T09:00:00Z"))};
    write_file("Mentions", {{"version", 2},
                            {"account_key", KEY},
                            {"area", "Mentions"},
                            {"items",
                             {{{"id", "m1"},
                               {"type", "mention"},
                               {"created_at", "2026-03-01T10:00:00Z"},
                               {"status", cached_status("s9")}}}}});
    // The mention of 10:00 comes before the post of 09:00, and it keeps its own id m1 rather than
    // that of the status inside it.
    EXPECT_EQ(cached_ids(cache->derive_unified_view_items_from_source_cache()),
              (std::vector<std::string>{"m1", "h1"}));
    // Both caches still hold items, so the empty result comes from the empty list of sources.
    sources.clear();
    EXPECT_TRUE(cache->derive_unified_view_items_from_source_cache().empty());
}

TEST_F(SocialTimelineCache, SavesComeOnceAfterTheLastChangeInPythonsBytes) {
    const TimelineItems items = {make_item(cached_status("1")), make_item(cached_status("2"))};
    for (int i = 0; i < 5; ++i) {
        // Each call starts the delay again. After the loop the clock stands 200ms past the last
        // call, so 1599ms more makes 1799ms and the next 1ms reaches the delay of 1800ms. Counted
        // from the first call, the write would have come within the 1599ms.
        cache->schedule_persistent_timeline_cache_save("Home", items);
        scheduler.advance(milliseconds(200));
    }
    // The writer is waited for before the file is looked for. Otherwise a missing file could just
    // mean a write that has not finished.
    cache->wait_for_writer();
    EXPECT_FALSE(fs::exists(file("Home")));
    // Changes after the timer fired stay out of the write.
    scheduler.advance(milliseconds(1599));
    cache->wait_for_writer();
    EXPECT_FALSE(fs::exists(file("Home")));
    scheduler.advance(milliseconds(1));
    (*items[0])["content"] = "changed later";
    // The item was changed after the timer fired and before this wait. The write must therefore
    // work from what was taken at the timer, not from the shared item.
    cache->wait_for_writer();
    ASSERT_TRUE(fs::exists(file("Home")));
    const std::string written = read_all(file("Home"));

    // python3's json.dump(indent=2) of the same object, with Windows line ends.
    const fs::path source = dir / "source.json";
    // Built from new items because items[0] has been changed by now. The dump is compact, so the
    // indentation in the expected file is python3's own.
    write_all(
        source,
        cache_file_json(KEY, "Home", {make_item(cached_status("1")), make_item(cached_status("2"))})
            .dump());
    ASSERT_EQ(
        run_shell("python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
                  "open(sys.argv[2],'w',newline='\\r\\n').write(json.dumps(d, indent=2))\" " +
                  source.string() + " " + (dir / "python.json").string()),
        0);
    // Compared as bytes: the order of keys, the indentation, the escaped accent, the CR LF line
    // ends and the absence of a line end after the last brace all count.
    EXPECT_EQ(written, read_all(dir / "python.json"));
}

TEST_F(SocialTimelineCache, ADirectWriteDropsTheOlderPendingSave) {
    auto a = make_item(cached_status("A")), b = make_item(cached_status("B"));
    // The pending save holds two items and the direct write one, so the count in the file tells
    // which of them was written last.
    cache->schedule_persistent_timeline_cache_save("Home", {a, b});
    EXPECT_TRUE(cache->has_pending_save(KEY, "Home"));
    cache->save_persistent_timeline_cache("Home", {b});
    EXPECT_FALSE(cache->has_pending_save(KEY, "Home"));
    // Well past the save delay: a timer that had survived the direct write would have put two
    // items back.
    scheduler.advance(milliseconds(5000));
    cache->wait_for_writer();
    EXPECT_EQ(read_file("Home")["items"].size(), 1u);

    // Close: what is pending is written at once.
    cache->schedule_persistent_timeline_cache_save("Sent", {a});
    // The clock is not moved and the writer is not waited for, so the flush itself must have the
    // file written before it returns.
    cache->flush_pending_cache_saves();
    EXPECT_EQ(read_file("Sent")["area"], "Sent");
}

TEST_F(SocialTimelineCache, ClearingTellsWhetherThereWasAnything) {
    EXPECT_FALSE(cache->clear_timeline_cache_for_account(KEY));
    cache->timeline_cache()["Home"] = {make_item(cached_status("1"))};
    cache->save_persistent_timeline_cache("Home", cache->timeline_cache()["Home"]);
    // Now there is something in each of the three places that clearing has to reach: memory, the
    // disk and the pending saves.
    cache->schedule_persistent_timeline_cache_save("Sent", {make_item(cached_status("2"))});
    // The reference is taken before clearing to show that the map is emptied in place. Code that
    // holds on to it must not be left with a map that is no longer used.
    auto& memory = cache->timeline_cache();
    EXPECT_TRUE(cache->clear_timeline_cache_for_account(KEY));
    EXPECT_TRUE(memory.empty());
    EXPECT_EQ(&memory, &cache->timeline_cache());
    EXPECT_FALSE(fs::exists(dir / "Cache" / safe_cache_name(KEY)));
    // The pending save of Sent must be gone as well. If its timer still ran, it would bring back a
    // file of the cleared account.
    scheduler.advance(milliseconds(5000));
    cache->wait_for_writer();
    EXPECT_FALSE(fs::exists(file("Sent")));
}

}  // namespace
