// The export file byte for byte against one python3 writes from the lines a
// reader expects, and the name offered for it.
#include <chrono>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "social/commands/timeline_export.h"
#include "social/tests/social_test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using Json = nlohmann::ordered_json;

Json account(const std::string& name) {
    return {{"id", name}, {"acct", name}, {"display_name", name}};
}

// The fixed time, visibility and application end up as the Date, Status and Client parts of the
// exported line.
Json post(const std::string& id, const std::string& author, const std::string& html) {
    return {{"id", id},
            {"account", account(author)},
            {"content", html},
            {"created_at", "2026-12-14T09:15:00Z"},
            {"visibility", "public"},
            {"application", {{"name", "Web"}}}};
}

TEST(TimelineExport, NotificationsFromMemoryMatchTheGoldenPython3Writes) {
    TempDir dir;
    RowContext context;
    Json favourite = {{"id", "n1"},
                      {"type", "favourite"},
                      {"account", account("Ann")},
                      {"status", post("1", "Bob", "<p>Lunch is ready.</p>")}};
    Json follow = {{"id", "n2"}, {"type", "follow"}, {"account", account("Caf\xC3\xA9")}};
    // The text between the two records gets no line but still uses up its number, so the follow is
    // exported as "3." and not as "2.".
    const Json items = Json::array({favourite, Json("not a record"), follow});
    const std::string home =
        timeline_export_text(context, "Home", Json::array({post("2", "Ann", "<p>Hi</p>")}));
    const std::string text =
        join_timeline_exports({timeline_export_text(context, "Notifications", items), home,
                               timeline_export_text(context, "Caf\xC3\xA9 list", Json::array())});
    const fs::path ours = dir.path / "ours.txt";
    ASSERT_TRUE(write_export_file(ours, text));

    // Each line as a reader expects it; python3 writes them UTF-8 with CR LF.
    const std::string first = export_item_text(context, favourite);
    const std::string second = export_item_text(context, follow);
    EXPECT_EQ(first.rfind("Author: Ann favourited", 0), 0u) << first;
    EXPECT_NE(first.find("Post: Lunch is ready."), std::string::npos) << first;
    EXPECT_NE(second.find("Caf\xC3\xA9"), std::string::npos) << second;
    const std::string hi = export_item_text(context, post("2", "Ann", "<p>Hi</p>"));
    EXPECT_EQ(hi.rfind("Author: Ann, Post: Hi, Date: ", 0), 0u) << hi;
    EXPECT_NE(hi.find(", Client: Web, Status: Public"), std::string::npos) << hi;
    const fs::path lines = dir.path / "lines.json";
    // Each underline is as long as its heading in characters, not in bytes: "Café list" has 9
    // characters in 10 bytes of UTF-8 and gets 9 signs. The last timeline is empty and says so.
    write_all(lines, Json::array({"Notifications", "=============", "1. " + first, "3. " + second,
                                  "", "Home", "====", "1. " + hi, "", "Caf\xC3\xA9 list",
                                  "=========", "No items."})
                         .dump());
    const fs::path golden = dir.path / "golden.txt";
    // The newline argument turns each line end into CR LF while writing. Joining the lines puts
    // nothing after the last one, so our file must not end in a line break either.
    ASSERT_EQ(run_shell("python3 -c " +
                        quoted("import json, sys\n"
                               "lines = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                               "open(sys.argv[2], 'w', encoding='utf-8', newline='\\r\\n')"
                               ".write('\\n'.join(lines))\n") +
                        " " + quoted(lines.string()) + " " + quoted(golden.string())),
              0);
    EXPECT_EQ(read_all(ours), read_all(golden));
}

TEST(TimelineExport, TheOfferedNameReplacesEachRunOfUnsafeCharactersByOneSpace) {
    // The offered name shows local time, so the zone is fixed. Otherwise 09:15 would come out
    // differently on a machine in another zone.
    ScopedVariable tz("TZ", "UTC");
    std::tm when{};
    // The year counts from 1900 and the month from 0, so 11 is December.
    when.tm_year = 2026 - 1900, when.tm_mon = 11, when.tm_mday = 14, when.tm_hour = 9,
    when.tm_min = 15;
    const auto now = std::chrono::system_clock::from_time_t(timegm(&when));
    // In the first case the colon becomes a space and the space after it stays, which makes two.
    // In the second, nine unsafe characters in a row become one space. In the third nothing is
    // left once the ends are trimmed, and the name falls back to the program's.
    const struct {
        std::string name;
        std::string offered;
    } cases[] = {
        {timeline_export_name("News: local"), "QuilmoSocial News  local 2026-12-14 0915.txt"},
        {"QuilmoSocial a<>:\"/\\|?*b", "QuilmoSocial a b 2026-12-14 0915.txt"},
        {" :?* ", "QuilmoSocial 2026-12-14 0915.txt"},
        {ALL_TIMELINES_EXPORT_NAME, "QuilmoSocial All Timelines 2026-12-14 0915.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(export_file_name(c.name, now), c.offered) << c.name;
}

}  // namespace
