// The text of a posts-list row for every kind of item, and the small texts
// (polls, dates, counts, labels, announcements) other commands reuse.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/tests/social_test_env.h"
#include "social/timeline/row_text.h"

using namespace quilmo::social;
using namespace quilmo::social::testing;
using nlohmann::ordered_json;

namespace {

// Checks the words shown or spoken for list rows, and the smaller texts they are made of. Most
// tests pass a JSON record and a list of column numbers to single_row_text, which joins the filled
// columns with commas; others call the function for one column, date, count or announcement
// directly. The fixture holds the settings block and the context that points to it, so a test
// changes the block and the next call sees the change. This list asks for the columns 0 to 7 in
// their natural order.
const std::vector<int> ALL = {0, 1, 2, 3, 4, 5, 6, 7};

// Id, handle and display name are equal, so the expected texts do not show which of them was used.
ordered_json person(const char* name) {
    return {{"id", name}, {"acct", name}, {"display_name", name}};
}

// The counts are chosen to show three forms: 2 gives a plural, 1 a singular, and 0 leaves its
// column out of the row.
ordered_json post(const char* author, const char* text) {
    return {{"id", "1"},
            {"created_at", "2026-12-14T09:15:00.000Z"},
            {"visibility", "public"},
            {"content", std::string("<p>") + text + "</p>"},
            {"application", {{"name", "Web"}}},
            {"account", person(author)},
            {"favourites_count", 2},
            {"reblogs_count", 1},
            {"replies_count", 0}};
}

// Each test gets a fresh fixture, so a switch such as conversation or twelve_hour does not leak
// into the next one.
class SocialRowText : public ::testing::Test {
  protected:
    // The context keeps a pointer, not a copy. The block has to live as long as the context, which
    // holds here because both are members of the fixture.
    void SetUp() override { context.block = &block; }
    ScopedVariable lang{"LANG", "en_GB.UTF-8"};
    // LC_ALL takes precedence over LANG, so setting LANG alone would leave the wording of dates to
    // the machine running the tests.
    ScopedVariable all{"LC_ALL", "en_GB.UTF-8"};
    ordered_json block = ordered_json::object();
    RowContext context;
};

TEST_F(SocialRowText, PostsBoostsAndNotifications) {
    EXPECT_EQ(single_row_text(context, post("Ann", "Lunch is ready."), ALL),
              "Ann, Lunch is ready., 14 December 2026 09:15, Web, Public, 2 Favourites, 1 Boost");

    ordered_json boost = post("Ann", "");
    boost["reblog"] = post("Carol", "Tea time");
    boost["reblog"]["favourites_count"] = 1;
    // The outer count of 9 must not appear: the row counts the favourites of the boosted post,
    // which has 1.
    boost["favourites_count"] = 9;
    EXPECT_EQ(single_row_text(context, boost, {0, 1, 5}),
              "Ann boosted Carol, Tea time, 1 Favourite");

    const ordered_json follow = {{"id", "n1"},
                                 {"type", "follow"},
                                 {"created_at", "2026-12-14T09:15:00Z"},
                                 {"account", person("Ann")}};
    // A follow has no post, so the wrapper carries the follow record twice. Its row says "followed
    // you" in the text column and ends with the word Notification.
    EXPECT_EQ(single_row_text(context, {{"notification", follow}, {"status", follow}}, ALL),
              "Ann, followed you, 14 December 2026 09:15, Notification");

    const ordered_json favourite = {
        {"id", "n2"}, {"type", "favourite"}, {"account", person("Ann")}};
    // The first column takes Ann from the notification and "me" from the post's author; text and
    // visibility come from the post.
    EXPECT_EQ(single_row_text(context, {{"notification", favourite}, {"status", post("me", "Hi")}},
                              {0, 1, 4}),
              "Ann favourited me, Hi, Public");
    const ordered_json like = {{"id", "n3"}, {"type", "like"}, {"account", person("Ann")}};
    // A status that is neither an object nor absent gives an empty row instead of an error.
    EXPECT_EQ(single_row_text(context, {{"notification", like}, {"status", 5}}, {0}), "");
    // A type without wording of its own is used as the verb itself, hence "Ann like you".
    EXPECT_EQ(notification_columns(context, ordered_json::object(), like)[0], "Ann like you");
    // Without an account the name is Unknown, and the underscore in the type turns into a blank.
    const ordered_json odd = {{"type", "admin_report"}};
    EXPECT_EQ(notification_columns(context, ordered_json::object(), odd)[0],
              "Unknown admin report you");

    // In a conversation the row starts with "Thread" ahead of the chosen columns.
    context.conversation = true;
    EXPECT_EQ(single_row_text(context, post("Ann", "Hi"), {0, 1}), "Thread, Ann, Hi");
}

TEST_F(SocialRowText, AStrangersTextsAreHeardWithoutControlsAndEachColumnIsCut) {
    // The cut comes at a blank near the limit, else inside the word, never inside
    // a character; what is short stays whole.
    const struct {
        // The limit is 500 characters. With 490 a's, a blank and 100 b's, the cut falls back to
        // the blank, leaving 490 characters and the dots. With 600 c's there is no blank, so it
        // falls at 500.
        std::string body;
        std::string column;
    } cases[] = {
        {"short and whole", "short and whole"},
        {std::string(490, 'a') + " " + std::string(100, 'b'), std::string(490, 'a') + "..."},
        {std::string(600, 'c'), std::string(500, 'c') + "..."},
        {[] {
             // Each character here takes two bytes. 500 of them, or 1000 bytes, must remain, which
             // shows that the limit counts characters and not bytes.
             std::string e;
             for (int i = 0; i < 600; ++i) e += "\xc3\xa9";
             return e;
         }(),
         [] {
             std::string e;
             for (int i = 0; i < 500; ++i) e += "\xc3\xa9";
             return e + "...";
         }()},
    };
    for (const auto& c : cases) {
        // The name holds a direction override, a bell and an escape character; the row must read
        // "Mallory" without any of them.
        ordered_json status = post("Mal\u202Elory\x07\x1b", c.body.c_str());
        status["spoiler_text"] = "\u2066cw\u2069";
        block["reading"] = {{"content_warning_mode", "warning_only"}};
        EXPECT_EQ(single_row_text(context, status, {0}), "Mallory");
        // In this mode the warning stays out of the text column, so the column can be compared
        // with the cut body alone.
        block["reading"] = {{"content_warning_mode", "text_only"}};
        EXPECT_EQ(single_row_text(context, status, {1}), c.column);
    }
    ordered_json warned = post("Ann", "Hi");
    // Only the escape character itself is removed. The printable "[2J" after it is ordinary text
    // and stays, giving "cw[2J".
    warned["spoiler_text"] = "\u2066cw\u2069\x1b[2J";
    block["reading"] = {{"content_warning_mode", "warning_only"}};
    EXPECT_EQ(single_row_text(context, warned, {1}), "Content warning: cw[2J");
    ordered_json polled = post("Ann", "Vote");
    // Option titles are cleaned in the same way as names. The total of 0 leaves nothing to take a
    // percentage of, so the option shows "0 votes".
    polled["poll"] = {
        {"votes_count", 0},
        {"options", ordered_json::array({{{"title", "Ye\u202Es\x07"}, {"votes_count", 0}}})}};
    block["reading"] = {{"content_warning_mode", "text_only"}};
    EXPECT_EQ(single_row_text(context, polled, {1}), "Vote. Poll results: Yes 0 votes");
}

TEST_F(SocialRowText, PollsRoundHalvesToEven) {
    // A null total leaves votes_count out, and a string in place of an option's count leaves out
    // that count. This way one helper builds both complete and incomplete polls.
    const auto poll = [](ordered_json total, ordered_json tea, ordered_json coffee) {
        ordered_json p = {{"options", {{{"title", "Tea"}}, {{"title", "Coffee"}}}}};
        if (!total.is_null()) p["votes_count"] = total;
        if (!tea.is_string()) p["options"][0]["votes_count"] = tea;
        if (!coffee.is_string()) p["options"][1]["votes_count"] = coffee;
        return p;
    };
    // With a total of 8, one vote is 12.5% and becomes 12, while three votes are 37.5% and become
    // 38: halves go to the even neighbour. Without a total, votes are shown instead of
    // percentages. If an option has no count, the text begins with "Poll:" instead of "Poll
    // results:". A value that is no object gives an empty text.
    const struct {
        ordered_json poll;
        const char* summary;
    } cases[] = {
        {poll(3, 2, 1), "Poll results: Tea 67%, Coffee 33%"},
        {poll(3, 3, 0), "Poll results: Tea 100%, Coffee 0%"},
        {poll(nullptr, 3, 0), "Poll results: Tea 3 votes, Coffee 0 votes"},
        {poll(nullptr, "hidden", 2), "Poll: Tea, votes hidden, Coffee 2 votes"},
        {poll(8, 1, 3), "Poll results: Tea 12%, Coffee 38%"},
        {poll(nullptr, 1, 1), "Poll results: Tea 1 vote, Coffee 1 vote"},
        {ordered_json::object(), "Poll"},
        {ordered_json("x"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(poll_summary(c.poll), c.summary) << c.poll.dump();

    // Trailing blanks go first. After closing punctuation a single blank is enough; otherwise a
    // full stop is added, so that a screen reader pauses before the poll.
    EXPECT_EQ(append_poll_summary("Which one?  ", "Poll"), "Which one? Poll");
    EXPECT_EQ(append_poll_summary("Which one", "Poll"), "Which one. Poll");
    EXPECT_EQ(append_poll_summary("", " Poll "), "Poll");
    ordered_json with_poll = post("Ann", "Which");
    with_poll["poll"] = poll(3, 2, 1);
    EXPECT_EQ(status_columns(context, with_poll, with_poll)[1],
              "Which. Poll results: Tea 67%, Coffee 33%");
}

TEST_F(SocialRowText, DatesCountsAndLabels) {
    // Text that is no date comes back unchanged.
    EXPECT_EQ(format_status_date(context, "yesterday"), "yesterday");
    EXPECT_EQ(format_status_date(context, ""), "");
    // Dates the clock cannot hold are shown as they stand, not as a wrapped-round day.
    for (const char* far : {"4052-03-01T10:00:00Z", "1013-01-01T00:00:00+01:00",
                            "1500-06-01T12:00:00", "9999-12-31T23:59:59.999999Z"})
        EXPECT_EQ(format_status_date(context, far), far);
    // The offset is taken into account: 11:15 at two hours ahead of UTC is 09:15 UTC.
    EXPECT_EQ(format_status_date(context, "2026-12-14T11:15:00+02:00"), "14 December 2026 09:15");
    context.twelve_hour = true;
    // The hour without a leading zero and the locale's word for the afternoon.
    EXPECT_EQ(
        format_status_date(context, "2026-12-14T21:05:00Z").rfind("14 December 2026 9:05 ", 0), 0u);
    context.relative_dates = true;
    // The present is fixed, so the result does not depend on when the test runs: from 21:05 to
    // 21:10 is five minutes. The twelve-hour switch is still on and makes no difference to a
    // relative date.
    context.now = *parse_iso_datetime("2026-12-14T21:10:00Z");
    EXPECT_EQ(format_status_date(context, "2026-12-14T21:05:00Z"), "5 minutes ago");

    // Case is ignored, so "PRIVATE" is recognised. A value without a label of its own, "limited",
    // is shown with a capital, while an empty or null one reads "Not provided".
    for (const auto& [value, label] :
         std::vector<std::pair<ordered_json, std::string>>{{"public", "Public"},
                                                           {"direct", "Direct message"},
                                                           {"PRIVATE", "Followers only"},
                                                           {"limited", "Limited"},
                                                           {"", "Not provided"},
                                                           {nullptr, "Not provided"}})
        EXPECT_EQ(status_visibility_label({{"visibility", value}}), label) << value;

    // Null and negative counts are read as 0, but a string or a missing member gives no value at
    // all. Callers can thus tell "none" from "not known". The label is empty for 0, which drops
    // the column.
    const ordered_json counts = {{"a", 1}, {"b", 0}, {"c", nullptr}, {"d", -4}, {"e", "x"}};
    EXPECT_EQ(status_count_label(counts, "a", "Favourite", "Favourites"), "1 Favourite");
    EXPECT_EQ(status_count_label(counts, "b", "Favourite", "Favourites"), "");
    EXPECT_EQ(status_count_value(counts, "c"), 0);
    EXPECT_EQ(status_count_value(counts, "d"), 0);
    EXPECT_EQ(status_count_value(counts, "e"), std::nullopt);
    EXPECT_EQ(status_count_value(counts, "z"), std::nullopt);
}

TEST_F(SocialRowText, ResultRows) {
    block["nicknames"] = {{{"original", "ann"}, {"substitute", "Annie"}}};
    // The following member is an address and not a boolean; its presence is enough for
    // "Following".
    const ordered_json user = {{"_result_type", "user"},
                               {"account",
                                {{"acct", "ann@host.test"},
                                 {"note", "<p>Hello</p>"},
                                 {"viewer", {{"following", "at://x"}}}}}};
    EXPECT_EQ(single_row_text(context, user, ALL),
              "Annie@host.test, @Annie@host.test. Hello, User, Following");
    // "annual" contains "ann" and would turn into "Annieual" if nicknames were applied. The uses
    // arrive as a string and are still counted.
    const ordered_json tag = {
        {"_result_type", "hashtag"},
        {"hashtag", {{"name", "annual"}, {"following", false}, {"history", {{{"uses", "12"}}}}}}};
    // A hashtag keeps its name whatever the nicknames say.
    EXPECT_EQ(single_row_text(context, tag, ALL),
              "#annual, 12 recent uses, Hashtag, Not following hashtag");
    // Without a title the address stands in as the name, and it is repeated after the description.
    // The 4 interactions come from accounts, not from the 9 uses.
    const ordered_json link = {{"_result_type", "link"},
                               {"link",
                                {{"url", "https://l.test/a"},
                                 {"description", "<b>Big</b> news"},
                                 {"history", {{{"accounts", "4"}, {"uses", "9"}}}}}}};
    EXPECT_EQ(
        single_row_text(context, link, ALL),
        "https://l.test/a, Big news. https://l.test/a. 4 recent interactions, Trending link, Link");
    // Text and visibility are taken from params, not from the top level. The visibility appears as
    // the raw word "direct" here, unlike the label "Direct message" used for posts.
    const ordered_json scheduled = {{"_result_type", "scheduled"},
                                    {"scheduled",
                                     {{"id", "5"},
                                      {"scheduled_at", "2026-12-15T08:00:00Z"},
                                      {"params", {{"text", "Later"}, {"visibility", "direct"}}},
                                      {"media_attachments", {{{"id", "m"}}}}}}};
    EXPECT_EQ(single_row_text(context, scheduled, ALL),
              "Scheduled post, Media attached. Later, 15 December 2026 08:00, Scheduled, direct");
    // The relationship state recorded on the row wins over the account's own following member.
    // With neither present the state is unknown, not false.
    EXPECT_EQ(
        user_result_following_state({{"_relationship_following", false}, {"following", true}}),
        false);
    EXPECT_EQ(user_result_following_state(ordered_json::object()), std::nullopt);
}

TEST_F(SocialRowText, Announcements) {
    const ordered_json status = post("Ann", "see https://x.test/a at six");
    EXPECT_EQ(format_stream_announcement(context, "home post", status, "", true),
              "from Ann: see https://x.test/a at six");
    block["reading"]["exclude_web_addresses_from_speech"] = true;
    // Only the beginning is compared, up to "see"; how the rest reads without the address is left
    // open.
    EXPECT_EQ(format_stream_announcement(context, "mention", status,
                                         speech_account_prefix("Work", 2, false), false)
                  .rfind("Work. New mention from Ann: see", 0),
              0u);
    // With a single account there is nothing to tell apart, so the account's name is not spoken.
    EXPECT_EQ(speech_account_prefix("Work", 1, false), "");
    const ordered_json follow = {{"type", "follow"}, {"account", person("Ann")}};
    EXPECT_EQ(format_notification_announcement(context, follow, "", false),
              "New notification from Ann: followed you");
    // The post has two sentences, and this announcement quotes only the first.
    const ordered_json favourite = {{"type", "favourite"},
                                    {"account", person("Ann")},
                                    {"status", post("Bob", "Lunch is ready. Come now.")}};
    EXPECT_EQ(format_notification_announcement(context, favourite, "", true),
              "New notification from Ann favourited Bob: Lunch is ready.");
}

}  // namespace
