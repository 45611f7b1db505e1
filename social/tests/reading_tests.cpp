// The reading commands' texts: the copied post with its poll, finding a row,
// the spoken columns, the reaction lines and the links offered and opened.
#include <gtest/gtest.h>

#include "social/commands/reading.h"

using namespace quilmo::social;
using Json = nlohmann::ordered_json;

namespace {

// Checks the texts and choices behind the reading commands by calling plain functions on hand-made
// JSON records, with no window or network. The records go from whole posts with polls down to
// fields that are null, blank or of the wrong type, since the functions must still give a usable
// line for these. Copied texts are compared with their CR LF line ends, while searches and column
// moves are checked as tables of start and result. A RowContext points at a settings block that
// the first test changes midway.
Json reading_poll() {
    return {{"options",
             {{{"title", "Tea"}, {"votes_count", 2}}, {{"title", "Coffee"}, {"votes_count", 1}}}},
            {"votes_count", 3},
            {"voters_count", 3},
            {"multiple", false},
            {"expired", true}};
}

TEST(SocialReading, CopiedPostsNameWhoAndCarryTheBodyAndPollWithCrLf) {
    Json block = Json::object();
    RowContext context;
    // The context keeps a pointer, so block must outlive it, and a later change to block shows in
    // the next call without a new context.
    context.block = &block;
    const Json boost = {{"account", {{"display_name", "Bob"}, {"acct", "bob"}}},
                        {"reblog",
                         {{"account", {{"display_name", "Ann"}}},
                          {"content", "<p>Tea or coffee?</p>"},
                          {"poll", reading_poll()}}}};
    // The percentages are shares of votes_count: 2 of 3 is 66.7, shown as 67%, and 1 of 3 is shown
    // as 33%. One vote takes the singular "vote".
    EXPECT_EQ(copyable_post_text(context, boost),
              "Bob boosted Ann\r\n\r\nTea or coffee?\r\n\r\nPoll\r\n1. Tea. 2 votes, 67%\r\n"
              "2. Coffee. 1 vote, 33%\r\nTotal votes: 3\r\nVoters: 3\r\nSingle selection\r\n"
              "Poll closed");

    // Two paragraphs give the body a line break of its own, which the line-end check in the loop
    // needs. With no display name, the author is called by acct, "me".
    const Json mine = {{"account", {{"acct", "me"}}}, {"content", "<p>Hi</p><p>there</p>"}};
    const struct {
        Json notification;
        const char* first;
    } notifications[] = {
        {{{"type", "favourite"}, {"account", {{"acct", "carol"}}}}, "carol favourited me"},
        {{{"type", "reblog"}, {"account", {{"acct", "carol"}}}}, "carol boosted me"},
        {{{"type", "mention"}, {"account", {{"acct", "carol"}}}}, "carol"},
        {{{"type", "follow_request"}, {"account", {{"acct", "carol"}}}}, "carol follow request me"},
        {nullptr, "me"},
    };
    for (const auto& c : notifications) {
        const std::string copied = copyable_post_text(context, mine, c.notification);
        EXPECT_EQ(copied.substr(0, copied.find("\r\n")), c.first);
        // Skips past the first blank line and looks at the next line feed after it: either there
        // is none, or a carriage return stands right before it.
        EXPECT_EQ(copied.find('\n', copied.find("\r\n\r\n") + 4) == std::string::npos ||
                      copied[copied.find('\n', copied.find("\r\n\r\n") + 4) - 1] == '\r',
                  true)
            << copied;
    }

    // The nickname replaces the boosted author's name in the heading, and is picked up through the
    // pointer set above.
    block["nicknames"] = Json::array({{{"original", "Ann"}, {"substitute", "Annie"}}});
    EXPECT_EQ(copyable_post_text(context, boost).rfind("Bob boosted Annie\r\n", 0), 0u);
}

TEST(SocialReading, PollLinesFollowTheirRecords) {
    RowContext context;
    // A value that is not an object gives no text at all, while an object with an empty option
    // list still gives the heading.
    EXPECT_EQ(copyable_poll_text(context, "poll"), "");
    EXPECT_EQ(copyable_poll_text(context, Json{{"options", Json::array()}}), "Poll");
    // Null votes read as hidden, but votes of the wrong type count as 0, and a blank title becomes
    // "Option". One of 8 is 12.5 and shows as 12%, so the half is not rounded up. With no
    // voters_count there is no voters line.
    const Json poll = {{"options",
                        {{{"title", "Really?"}, {"votes_count", nullptr}},
                         {{"title", " "}, {"votes_count", "many"}},
                         {{"title", "Half"}, {"votes_count", 1}}}},
                       {"votes_count", 8},
                       {"multiple", true},
                       {"expires_at", "2030-01-01T10:00:00Z"}};
    const std::string text = copyable_poll_text(context, poll);
    // Compares only up to the closing line, so the wording of the date is left open; the check
    // after it asks just that the line is there.
    EXPECT_EQ(text.substr(0, text.find("\r\nCloses: ")),
              "Poll\r\n1. Really? votes hidden\r\n2. Option. 0 votes, 0%\r\n3. Half. 1 vote, "
              "12%\r\nTotal votes: 8\r\nMultiple selections allowed");
    EXPECT_NE(text.find("\r\nCloses: "), std::string::npos);
}

TEST(SocialReading, FindWrapsAndTriesTheStartRowLast) {
    const std::vector<std::string> rows = {"Ann: hi", "Bob", "ANN again", "Carl"};
    // Start 0 forward gives 2 although row 0 matches too, as the search begins beyond the start
    // row. Start 3 forward wraps to 0, and start 0 backward wraps to 3, which does not match, then
    // reaches 2.
    const struct {
        int start;
        bool forward;
        std::optional<int> found;
    } cases[] = {{3, true, 0}, {0, true, 2}, {0, false, 2}, {2, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(find_matching_row(rows, "ann", c.start, c.forward), c.found) << c.start;
    // The start row holds the only match and is still found, after the search has been round the
    // other rows.
    EXPECT_EQ(find_matching_row({"x", "Ann"}, "ann", 1, true), 1);
    EXPECT_EQ(find_matching_row(rows, "zed", 0, true), std::nullopt);
    EXPECT_EQ(find_matching_row({}, "ann", 0, true), std::nullopt);
}

TEST(SocialReading, SpokenColumnsNameTheEndEachTimeItIsReached) {
    const struct {
        int current, count, direction, column;
        const char* prefix;
    } cases[] = {{6, 8, 1, 7, "End of Columns"},
                 {7, 8, 1, 7, "End of Columns"},
                 {1, 8, -1, 0, "Start of Columns"},
                 {0, 8, -1, 0, "Start of Columns"},
                 {3, 8, 1, 4, ""},
                 {0, 1, 1, 0, "End of Columns"}};
    for (const auto& c : cases) {
        const auto step = move_spoken_column(c.current, c.count, c.direction);
        EXPECT_EQ(step.column, c.column) << c.current;
        EXPECT_EQ(step.prefix, c.prefix) << c.current;
    }
    EXPECT_EQ(spoken_column_message("Replies", "2 replies", "End of Columns"),
              "End of Columns, Replies: 2 replies");
    // An empty value leaves just the column name, so moving onto an empty column still says
    // something.
    EXPECT_EQ(spoken_column_message("Client", ""), "Client");
    // The full row differs from the single column here: "Client" has no value and is left out,
    // name included.
    EXPECT_EQ(full_row_text({"Author", "Client", "Post"}, {"Ann", "", "Lunch is ready."}),
              "Author: Ann, Post: Lunch is ready.");
}

TEST(SocialReading, ReactionLinesNameTwentyAndCountTheRest) {
    Json block = Json::object();
    Json accounts = Json::array();
    accounts.push_back({{"display_name", "Ann"}, {"acct", "ann"}});
    // Same acct as the entry before, so it adds no second line. The empty object after it has no
    // name to show and is skipped too.
    accounts.push_back({{"display_name", "ANN"}, {"acct", "ann"}});
    accounts.push_back(Json::object());
    for (int i = 1; i < 25; ++i) accounts.push_back({{"acct", "user" + std::to_string(i)}});
    // Of the 25 reactions, 20 are named: Ann and user1 to user19. The remainder comes from the
    // total passed in, 25 - 20 = 5.
    const std::string line = format_reaction_accounts_line(block, "Boosted by", accounts, 25);
    EXPECT_EQ(line.rfind("Boosted by:\r\nAnn, @ann,\r\n@user1,\r\n", 0), 0u) << line;
    EXPECT_NE(line.find("\r\n@user19, and 5 more"), std::string::npos) << line;
    // The expected ending is 21 characters long, so this proves that nothing follows the count.
    EXPECT_EQ(line.substr(line.size() - 21), "\r\n@user19, and 5 more");
    EXPECT_EQ(format_reaction_accounts_line(block, "Favourited by",
                                            Json::array({{{"display_name", "Eve"}}}), 1),
              "Favourited by:\r\nEve");
    // Without a usable list of accounts there is no line, even though the total says 3.
    EXPECT_EQ(format_reaction_accounts_line(block, "Favourited by", "x", 3), "");
    EXPECT_EQ(format_reaction_accounts_line(block, "Favourited by", Json::array(), 3), "");
}

TEST(SocialReading, LinksOfferedCopiedAndOpened) {
    const Json hashtag_row = {
        {"_result_type", "hashtag"},
        {"hashtag", {{"name", "tea"}, {"url", "https://m.example/tags/tea"}}}};
    EXPECT_EQ(copy_link_candidates(hashtag_row),
              (std::vector<Link>{{"Result URL", "https://m.example/tags/tea"}}));
    const Json plain = {{"url", "https://m.example/@ann/1"}, {"content", "<p>no links</p>"}};
    // The post's own address is offered for copying but not for opening, which needs a link beyond
    // the post itself.
    EXPECT_EQ(copy_link_candidates(plain),
              (std::vector<Link>{{"Post URL", "https://m.example/@ann/1"}}));
    EXPECT_TRUE(open_link_candidates(plain).empty());

    const Link tag{"#tea", "https://m.example/tags/tea"};
    const Link site{"example.org/page", "https://example.org/page"};
    // One ordinary link wins over hashtags, and a hashtag is opened only when it stands alone. Two
    // links of the same kind give no answer, even when they are equal.
    EXPECT_EQ(single_link_to_open({site, tag}), site);
    EXPECT_EQ(single_link_to_open({tag}), tag);
    EXPECT_EQ(single_link_to_open({site, site}), std::nullopt);
    EXPECT_EQ(single_link_to_open({tag, tag}), std::nullopt);

    // The scheme must be http or https in either letter case, something must follow the slashes,
    // and a space rules the address out.
    const std::pair<const char*, bool> addresses[] = {{"https://example.org/a", true},
                                                      {"HTTP://example.org", true},
                                                      {"file:///etc/passwd", false},
                                                      {"javascript:alert(1)", false},
                                                      {"https://", false},
                                                      {"--help", false},
                                                      {"https://a b", false}};
    for (const auto& [address, web] : addresses) EXPECT_EQ(is_web_address(address), web) << address;
}

}  // namespace
