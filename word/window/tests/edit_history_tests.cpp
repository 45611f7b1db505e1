// The page's undo history on a text kept here, changed as the editor reports it:
// typing gathered by word, deletions by key, a selection typed over, rewrites as one
// step keeping only what differs, Redo until the next change, the size limit.
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "word/window/edit_history.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;

// A text changed by character positions, telling the history as the editor does.
struct Page {
    // Held as code points so that an index is a character position, the unit the history works in;
    // the history itself is given UTF-8.
    std::u32string text;
    long cursor = 0;
    EditHistory history;

    static std::u32string chars(const std::string& utf8) {
        std::u32string out;
        // next_code_point moves `at` on, which is why the loop has no step of its own.
        for (std::size_t at = 0; at < utf8.size();) out += base::next_code_point(utf8, at);
        return out;
    }
    static std::string utf8(const std::u32string& text) {
        std::string out;
        for (char32_t c : text) base::append_utf8(out, c);
        return out;
    }
    std::string value() const { return utf8(text); }
    // A replacement is reported as a deletion and then an insertion. Each is recorded before the
    // text changes, because the removed text must still be there to read and the cursor must be
    // the one from before the edit. The new cursor counts characters, not bytes: "café" moves it
    // by 4, not 5.
    void change(long position, long length, const std::string& inserted) {
        const auto at = static_cast<std::size_t>(position);
        const auto count = static_cast<std::size_t>(length);
        if (count > 0) {
            history.record({position, utf8(text.substr(at, count)), ""}, cursor);
            text.erase(at, count);
            cursor = position;
        }
        if (!inserted.empty()) {
            history.record({position, "", inserted}, cursor);
            text.insert(at, chars(inserted));
            cursor = position + static_cast<long>(chars(inserted).size());
        }
    }
    void type(const std::string& keys) {
        // One change for each character, as single keys arrive; joining them into words is left to
        // the history.
        for (char32_t c : chars(keys)) change(cursor, 0, utf8(std::u32string(1, c)));
    }
    void backspace(int times) {
        for (int i = 0; i < times; ++i) change(cursor - 1, 1, "");
    }
    // A rewrite as the window writes it: the range taken out and the new text put in.
    void rewrite(long from, long to, const std::string& replacement) {
        // The group ties the deletion and the insertion into one step and notes the cursor before
        // either. An empty range or an empty replacement simply skips its half.
        history.begin_group(cursor);
        change(from, to - from, "");
        change(from, 0, replacement);
        history.end_group();
    }
    void apply(const EditReplay& replay) {
        // The replay runs through change(), which records. This guard keeps the history from
        // taking its own undo for new edits while it is in scope. The cursor is set last because
        // change() moves it.
        EditHistory::Replaying quiet(history);
        for (const auto& r : replay.replacements) change(r.position, r.length, r.text);
        cursor = replay.cursor;
    }
    bool undo() {
        // Undo is given the present cursor, while redo takes none and gets its cursor from the
        // replay.
        const auto replay = history.undo(cursor);
        if (replay) apply(*replay);
        return replay.has_value();
    }
    bool redo() {
        const auto replay = history.redo();
        if (replay) apply(*replay);
        return replay.has_value();
    }
};

TEST(EditHistory, TypingIsTakenBackWordByWordAndRedoneUntilTheNextChange) {
    Page page;
    page.type("one two");
    // A space belongs to the word before it, so the steps are "one " and "two".
    EXPECT_EQ(page.history.undo_steps(), 2u);
    ASSERT_TRUE(page.undo());
    EXPECT_EQ(page.value(), "one ");
    EXPECT_EQ(page.cursor, 4);
    ASSERT_TRUE(page.undo());
    EXPECT_EQ(page.value(), "");
    EXPECT_EQ(page.cursor, 0);
    // With no step left, the call only returns false.
    EXPECT_FALSE(page.undo());

    ASSERT_TRUE(page.redo());
    EXPECT_EQ(page.value(), "one ");
    ASSERT_TRUE(page.redo());
    EXPECT_EQ(page.value(), "one two");
    EXPECT_EQ(page.cursor, 7);
    EXPECT_FALSE(page.redo());

    // A change after Undo ends Redo.
    ASSERT_TRUE(page.undo());
    // The new "x" is a step of its own: undoing it leaves "one " and does not take that word
    // along.
    page.type("x");
    EXPECT_FALSE(page.redo());
    EXPECT_EQ(page.value(), "one x");
    ASSERT_TRUE(page.undo());
    EXPECT_EQ(page.value(), "one ");
}

TEST(EditHistory, KeysJoinAStepOnlyWhileTheyFollowOnFromIt) {
    struct Case {
        const char* name;
        void (*keys)(Page&);
        std::vector<std::string> after_each_undo;
    };
    const std::vector<Case> cases = {
        {"backspaces within a word",
         [](Page& p) {
             p.type("one two ");
             p.history.close_typing();
             p.backspace(4);
         },
         {"one two ", "one ", ""}},
        {"typing elsewhere",
         [](Page& p) {
             p.type("ab");
             p.cursor = 0;
             p.type("c");
         },
         {"ab", ""}},
        {"a selection typed over",
         [](Page& p) {
             p.type("the cat ");
             p.history.close_typing();
             p.cursor = 4;
             p.change(4, 3, "");
             p.type("dog");
         },
         {"the cat ", "the ", ""}},
        {"a pasted block",
         [](Page& p) {
             p.type("a");
             p.rewrite(1, 1, "bc");
         },
         {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        c.keys(page);
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.after_each_undo.size() && page.undo(); ++i)
            seen.push_back(page.value());
        seen.resize(c.after_each_undo.size());
        EXPECT_EQ(seen, c.after_each_undo);
    }
}

TEST(EditHistory, ARewriteIsOneStepThatKeepsOnlyWhatDiffers) {
    Page page;
    // The text is set directly, so the history starts empty. é is two bytes but one character, so
    // trimming the equal parts around ONE and TWO must not mix the two counts.
    page.text = Page::chars("Caf\xC3\xA9 one, caf\xC3\xA9 two, and the end");
    page.cursor = 6;
    const std::string before = page.value();
    const std::string after = "Caf\xC3\xA9 ONE, caf\xC3\xA9 TWO, and the end";
    page.rewrite(0, static_cast<long>(page.text.size()), after);
    // Set apart from the cursor before the rewrite, 6, so that undo and redo must each restore a
    // different one.
    page.cursor = static_cast<long>(page.text.size());
    EXPECT_EQ(page.history.undo_steps(), 1u);
    ASSERT_TRUE(page.undo());
    EXPECT_EQ(page.value(), before);
    EXPECT_EQ(page.cursor, 6);
    ASSERT_TRUE(page.redo());
    EXPECT_EQ(page.value(), after);
    EXPECT_EQ(page.cursor, static_cast<long>(page.text.size()));

    // The same text again is no step at all.
    page.rewrite(0, static_cast<long>(page.text.size()), after);
    EXPECT_EQ(page.history.undo_steps(), 1u);
}

TEST(EditHistory, TheOldestStepsGoPastTheSizeLimitAndClearForgetsAll) {
    Page page;
    // Each block goes in at the front, so the newest comes first. Three blocks alone would reach
    // 3000, and two steps are kept, those of 'e' and 'd'. Undoing both leaves c, b and a, which
    // can no longer be taken back.
    page.history = EditHistory(3000);
    for (char block : {'a', 'b', 'c', 'd', 'e'}) page.rewrite(0, 0, std::string(1000, block));
    EXPECT_EQ(page.history.undo_steps(), 2u);
    while (page.undo()) {
    }
    EXPECT_EQ(page.value(),
              std::string(1000, 'c') + std::string(1000, 'b') + std::string(1000, 'a'));
    // The undos above have left steps to redo, so clear() has both lists to answer for.
    page.history.clear();
    EXPECT_FALSE(page.history.can_undo());
    EXPECT_FALSE(page.history.can_redo());
}

}  // namespace
