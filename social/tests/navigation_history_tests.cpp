// The timeline history, the wrapping timeline moves, the clamped row moves and
// the boundary sound's memory.
#include <gtest/gtest.h>

#include "social/timeline/navigation_history.h"

using namespace quilmo::social;

namespace {

// Drives a timeline history, two functions that work out where a move lands, and a gate for the
// edge sound, checking each through its return values and with no window. The history takes the
// current timeline order on each call, so a test closes a timeline just by passing a shorter list.
// Its steps answer with a position in that order, not in the history. The history and the gate
// both remember earlier calls, so the lines inside a test depend on their order.
const std::vector<std::string> navigation_order = {"Home", "Mentions", "Notifications", "Sent"};

TEST(SocialNavigationHistory, RecordingDropsTheForwardPartAndKeepsTheLastFifty) {
    TimelineNavigationHistory history;
    history.reset("Home", navigation_order);
    history.record("Mentions", navigation_order);
    history.record("Mentions", navigation_order);
    history.record("Sent", navigation_order);
    // The name is not in the order passed in, so it leaves no entry, just as the repeated
    // "Mentions" above leaves none.
    history.record("Closed Search", navigation_order);
    EXPECT_EQ(history.entries(), (std::vector<std::string>{"Home", "Mentions", "Sent"}));
    EXPECT_EQ(history.index(), 2);

    // Back once, then a new switch: "Sent" ahead of the index goes.
    const auto back = history.navigate(-1, navigation_order, "Sent", "Sent");
    EXPECT_EQ(back.switch_to, 1);
    history.record("Notifications", navigation_order);
    EXPECT_EQ(history.entries(), (std::vector<std::string>{"Home", "Mentions", "Notifications"}));

    // The 3 entries plus 60 switches make 63, so the oldest 13 fall off and the index rests on the
    // last of 50. The final i is 59, and 59 % 4 is 3, which is "Sent".
    for (int i = 0; i < 60; ++i) history.record(navigation_order[size_t(i % 4)], navigation_order);
    EXPECT_EQ(history.entries().size(), TIMELINE_HISTORY_LIMIT);
    EXPECT_EQ(history.index(), 49);
    EXPECT_EQ(history.entries().back(), "Sent");

    history.reset("Gone", navigation_order);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(history.index(), -1);
}

TEST(SocialNavigationHistory, WalkingPassesOverClosedTimelinesAndSaysWhenNothingIsLeft) {
    std::vector<std::string> order = {"Home", "Search: cats", "Mentions"};
    TimelineNavigationHistory history;
    history.reset("Home", order);
    history.record("Search: cats", order);
    history.record("Mentions", order);
    order = {"Home", "Mentions"};  // the search was closed
    auto step = history.navigate(-1, order, "Mentions", "Mentions");
    EXPECT_EQ(step.switch_to, 0);
    EXPECT_EQ(history.index(), 0);
    step = history.navigate(-1, order, "Home", "Home");
    EXPECT_EQ(step.switch_to, std::nullopt);
    EXPECT_EQ(step.message, "No previous timeline");
    // The failed step back left the index at 0, so going forward passes the closed search and
    // reaches "Mentions", now position 1 in the shortened order.
    step = history.navigate(1, order, "Home", "Home");
    EXPECT_EQ(step.switch_to, 1);
    EXPECT_EQ(history.navigate(1, order, "Mentions", "Mentions").message, "No next timeline");
    EXPECT_EQ(history.navigate(0, order, "Mentions", "Mentions").message, "");

    // An entry that is the selected timeline is walked past.
    TimelineNavigationHistory same;
    same.reset("Home", order);
    same.record("Mentions", order);
    same.record("Home", order);
    // The index stands on the second "Home". One step back is "Mentions", already selected, so the
    // walk goes on to the first "Home" at 0.
    EXPECT_EQ(same.navigate(-1, order, "Mentions", "Mentions").switch_to, 0);
    EXPECT_EQ(same.index(), 0);
}

TEST(SocialNavigationHistory, TimelineMovesWrapAndRowMovesStopAtTheEnds) {
    const struct {
        int count, current, direction;
        std::optional<int> target;
    } wraps[] = {{4, 3, 1, 0}, {4, 0, -1, 3}, {4, 1, 1, 2}, {1, 0, 1, 0}, {0, 0, 1, std::nullopt}};
    // A single timeline wraps onto itself, while an empty list gives no target at all.
    for (const auto& c : wraps)
        EXPECT_EQ(wrapped_timeline_target(c.count, c.current, c.direction), c.target)
            << c.count << " " << c.current << " " << c.direction;
    EXPECT_EQ(clamped_row_target(5, 0, -1), 0);
    EXPECT_EQ(clamped_row_target(5, 4, 1), 4);
    EXPECT_EQ(clamped_row_target(5, 2, 1), 3);

    BoundarySoundGate gate;
    EXPECT_TRUE(gate.should_play("Home", 0, 5, false));
    EXPECT_FALSE(gate.should_play("Home", 0, 5, false));
    EXPECT_TRUE(gate.should_play("Home", 0, 5, true));  // pressed again at the edge
    EXPECT_TRUE(gate.should_play("Mentions", 0, 5, false));
    EXPECT_FALSE(gate.should_play("Mentions", 2, 5, false));
    EXPECT_TRUE(gate.should_play("Mentions", 0, 5, false));  // left the edge and came back
    EXPECT_TRUE(gate.should_play("Sent", 0, 1, false));
    // With no rows there is no edge to hit, so even a repeated press stays silent.
    EXPECT_FALSE(gate.should_play("Sent", 0, 0, true));
}

}  // namespace
