// The review without its window: a recording view and recording prompts, the
// manual scheduler for the paste-back road and the suggestion speller, real
// dictionaries and the platform fakes for the clipboard, the windows and the keys.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "shell/scheduler.h"
#include "shell/spell_session.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "spellcheck/announcements.h"
#include "spellcheck/review_session.h"
#include "spellcheck/tests/test_desk.h"

using quilmo::shell::testing::last_said;

namespace quilmo::spellcheck {
namespace {

namespace fs = std::filesystem;
using shell::Milliseconds;
using Shown = std::pair<std::string, std::string>;  // (text, title)

// Takes the place of the review window: show_issue overwrites the last issue, speech piles up in
// order, and requests to the window only set a flag or raise a count. Tests read these fields, and
// set list_focused to play the user's part.
struct RecordingView : ReviewView {
    void show_issue(const std::string& w, const std::string& c,
                    const std::vector<std::string>& s) override {
        word = w;
        context = c;
        suggestions = s;
    }
    // The first suggestion counts as the focused one. An unfocused or empty list gives nullopt,
    // which leaves the session with nothing to spell.
    std::optional<std::string> focused_suggestion() const override {
        if (!list_focused || suggestions.empty()) return std::nullopt;
        return suggestions.front();
    }
    wxWindow* box_parent() override { return nullptr; }
    void say(const std::string& text) override { spoken.push_back(text); }
    bool is_shown() const override { return shown; }
    void schedule_activation() override { ++activations; }
    void bring_to_front() override { ++forced; }
    void hide() override { shown = false; }
    void close() override { closed = true; }

    std::string word, context;
    std::vector<std::string> suggestions, spoken;
    bool list_focused = true, shown = true, closed = false;
    int activations = 0, forced = 0;
};

// Runs a ReviewSession against the recording view and prompts, with time moving only when a test
// advances the scheduler.
class ReviewSessionTest : public ::testing::Test {
  protected:
    // Ends the session while the view, prompts and scheduler it was given, and the desk's fakes,
    // are still there.
    void TearDown() override { review.reset(); }
    // Starts a review with window 5, the one TestDesk sets up, as the noted window. start() only
    // posts the first issue, so the view is still blank until run_posted() delivers it.
    ReviewSession& open(const std::string& text) {
        review = std::make_unique<ReviewSession>(text, root / "data", 5, view, prompts, scheduler);
        EXPECT_EQ(review->session_error(), "");
        review->start();
        EXPECT_EQ(view.word, "");  // the first issue waits for the event loop
        scheduler.run_posted();
        return *review;
    }
    // Keeps the calls that end in " 5", so "activate 5" stays and "activate 9" is dropped. The
    // length check comes first because size() - 2 would wrap round on a shorter string and make
    // compare throw.
    std::vector<std::string> noted_window_calls() const {
        std::vector<std::string> calls;
        for (const std::string& call : windows->calls)
            if (call.size() > 2 && call.compare(call.size() - 2, 2, " 5") == 0)
                calls.push_back(call);
        return calls;
    }

    // Must stay the first member: the references below bind to its fields, and as members are
    // destroyed in reverse order its fakes outlast everything else here.
    testing::TestDesk desk;
    const fs::path& root = desk.root;
    std::shared_ptr<platform::FakeWindows>& windows = desk.windows;
    std::shared_ptr<platform::FakeKeyboard>& keyboard = desk.keyboard;
    std::shared_ptr<platform::FakeClipboard>& clipboard = desk.clipboard;
    RecordingView view;
    shell::testing::RecordingPrompts prompts;
    const std::vector<Shown>& shown = prompts.shown;
    shell::ManualScheduler scheduler;
    std::unique_ptr<ReviewSession> review;
};

TEST_F(ReviewSessionTest, FirstIssueIsShownSpokenAndBroughtForwardOnce) {
    ReviewSession& r = open("Teh cat, zzqxv.");
    EXPECT_EQ(view.word, "Teh");
    EXPECT_EQ(view.context, "Teh cat, zzqxv.");
    EXPECT_FALSE(view.suggestions.empty());
    EXPECT_EQ(view.spoken, std::vector<std::string>{"Misspelled word Teh, Capital T e h"});
    // The second issue is shown without another activation, so the count below stays at 1 and the
    // window does not take the focus again for each word.
    r.ignore();
    EXPECT_EQ(view.word, "zzqxv");
    EXPECT_EQ(view.activations, 1);
    // A replacement of nothing but blanks falls back to the current word; any other is trimmed at
    // both ends.
    EXPECT_EQ(r.replacement_for("  \t"), "zzqxv");
    EXPECT_EQ(r.replacement_for(" fizz "), "fizz");
}

TEST_F(ReviewSessionTest, FinishPastesIntoTheNotedWindowAfterTheTwoDelays) {
    ReviewSession& r = open("Teh cat sat on teh mat.");
    // Replaces both "Teh" and "teh" with "The" exactly as given, without fitting the case to the
    // place. No misspelling is left after that, so the review finishes by itself, with no call to
    // finish_spell_check().
    r.change_all("The");
    EXPECT_EQ(clipboard->text, "The cat sat on The mat.");
    EXPECT_EQ(clipboard->persistent_writes, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, "Spell Check Complete");
    EXPECT_TRUE(prompts.shown_options[0].foreground.has_value());
    EXPECT_FALSE(view.shown);
    EXPECT_TRUE(r.finishing());
    EXPECT_TRUE(fs::exists(root / "data" / "settings.json"));

    // Each delay is checked one millisecond short and then on the dot: 1199 + 1 = 1200 ms to bring
    // the window back, then 449 + 1 = 450 ms more to paste, 1650 ms in all.
    scheduler.advance(Milliseconds(1199));
    EXPECT_TRUE(noted_window_calls().empty());
    scheduler.advance(Milliseconds(1));
    EXPECT_EQ(noted_window_calls(), (std::vector<std::string>{"restore 5", "activate 5"}));
    scheduler.advance(Milliseconds(449));
    EXPECT_TRUE(keyboard->sent.empty());
    EXPECT_FALSE(view.closed);
    scheduler.advance(Milliseconds(1));
    EXPECT_EQ(keyboard->sent, std::vector<std::string>{"paste 5"});
    EXPECT_TRUE(view.closed);
    // A paste that worked adds no message to the one shown at the finish.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ReviewSessionTest, NothingIsPastedWhenTheNotedWindowHasGone) {
    ReviewSession& r = open("Teh cat.");
    // Taken away before the finish, so there is no window 5 to restore when the first delay ends.
    windows->windows.erase(5);
    r.finish_spell_check();
    // 1200 + 450 ms, which takes the session past both delays in one go.
    scheduler.advance(Milliseconds(1650));
    EXPECT_TRUE(keyboard->sent.empty());
    EXPECT_TRUE(noted_window_calls().empty());
    // The text is still put on the clipboard, unchanged because nothing was corrected, so the user
    // can paste it by hand.
    EXPECT_EQ(clipboard->text, "Teh cat.");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], Shown(NOT_PASTED_MESSAGE, "Spell Check Complete"));
    EXPECT_TRUE(prompts.shown_options[1].foreground.has_value());
    EXPECT_EQ(last_said(view.spoken), NOT_PASTED_MESSAGE);
    EXPECT_TRUE(view.closed);
}

TEST_F(ReviewSessionTest, ClipboardRefusalKeepsTheReviewGoing) {
    ReviewSession& r = open("Teh cat.");
    // The fake now turns down writes, which stops the finish before the window is hidden or a
    // delay is started.
    clipboard->accept_writes = false;
    r.finish_spell_check();
    EXPECT_EQ(shown,
              (std::vector<Shown>{{"The corrected text could not be copied to the clipboard.",
                                   "Clipboard Error"}}));
    EXPECT_EQ(prompts.shown_kinds, std::vector<shell::MessageKind>{shell::MessageKind::Error});
    EXPECT_FALSE(prompts.shown_options[0].foreground.has_value());
    EXPECT_FALSE(r.finishing());
    EXPECT_TRUE(view.shown);
    // No paste is left waiting to go off while the user carries on with the review.
    EXPECT_TRUE(scheduler.pending_delays().empty());
}

TEST_F(ReviewSessionTest, TextWithoutMisspellingsEndsAtOnce) {
    // Put there beforehand so the clipboard starts with the text under review; the count of 0
    // writes below shows the session left it alone.
    clipboard->text = "The cat.";
    open("The cat.");
    // Without an issue to show, the window is brought to the front directly for the closing
    // message.
    EXPECT_EQ(view.forced, 1);
    EXPECT_EQ(shown,
              (std::vector<Shown>{{"No spelling errors were found.", "Spell Check Complete"}}));
    EXPECT_TRUE(prompts.shown_options[0].foreground.has_value());
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(clipboard->persistent_writes, 0);
    EXPECT_TRUE(scheduler.pending_delays().empty());
}

TEST_F(ReviewSessionTest, FocusedSuggestionIsSpelledAfterThePause) {
    ReviewSession& r = open("Teh cat.");
    // Drops the announcement of the first issue, so only spelled suggestions are counted from
    // here.
    view.spoken.clear();
    r.suggestion_moved();
    scheduler.advance(Milliseconds(400));
    r.suggestion_moved();  // moving on restarts the pause
    // The pause is 600 ms from the latest move. This brings the clock to 999 ms after the first
    // move but only 599 after the second, so nothing may be spoken yet.
    scheduler.advance(Milliseconds(599));
    EXPECT_TRUE(view.spoken.empty());
    scheduler.advance(Milliseconds(1));
    ASSERT_EQ(view.spoken.size(), 1u);
    EXPECT_EQ(view.spoken[0], spelled_out(view.suggestions.front()));

    view.list_focused = false;  // the user tabbed away meanwhile
    r.suggestion_moved();
    scheduler.advance(Milliseconds(600));
    // Still the one entry from before: with no focused suggestion, the end of the pause adds no
    // speech.
    EXPECT_EQ(view.spoken.size(), 1u);
}

}  // namespace
}  // namespace quilmo::spellcheck
