/*
 * Exercises the text rules behind spelling while typing, and the personal word list kept on disk.
 * The first tests are tables: a text and a caret offset go in, and a word, a flag or a command
 * name comes out, with nothing shared between them. The PersonalList tests work on a real file in
 * a folder of their own and compare its exact bytes after appends and removals. Two of them cover
 * interruption, a removal killed while writing and another program holding the lock, and there the
 * order of the waits matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/tests/test_support.h"
#include "word/window/live_spelling.h"

namespace fs = std::filesystem;

namespace quilmo::word {
namespace {

// The caret stands at the end of each text. "say teh" shows that no space need follow the word,
// and "teh 3 " that a number in last place gives nothing rather than reaching back to "teh".
// Digits disqualify a word unless it is an ordinal: "x1" is dropped, "2nd" kept.
TEST(LiveSpelling, CompletedWordBeforeTheCaret) {
    struct Case {
        const char32_t* text;
        const char32_t* word;
    } cases[] = {
        {U"teh ", U"teh"},       {U"teh. ", U"teh"}, {U"say teh", U"teh"},  {U"2nd ", U"2nd"},
        {U"teh 3 ", U""},        {U"teh x1 ", U""},  {U"don't ", U"don't"}, {U"   ", U""},
        {U"one\ntwo! ", U"two"}, {U"é ", U""},
    };
    for (const Case& c : cases) {
        const Text text = c.text;
        EXPECT_EQ(completed_word_before_position(text, static_cast<long>(text.size())), c.word)
            << to_utf8(text);
    }
    EXPECT_TRUE(is_ordinal_word(U"21ST"));
    EXPECT_FALSE(is_ordinal_word(U"21x"));
}

TEST(LiveSpelling, CodeAndMarkupLines) {
    struct Case {
        const char32_t* line;
        bool code;
    } cases[] = {
        {U"<div class=x>teh", true},
        {U"# teh heading", true},
        {U"> quoted teh", true},
        {U"if x then teh {", true},
        {U"print(teh", true},
        {U"a => teh", true},
        {U"| --- | :---: |", true},
        {U"    indented teh", true},
        {U"\tteh", true},
        {U"plain teh words", false},
        {U"", false},
        {U"a cost of $5 teh", false},
        {U"class teh words", false},
    };
    for (const Case& c : cases) {
        const Text line = c.line;
        EXPECT_EQ(live_spell_line_is_code_or_markup(line, static_cast<long>(line.size())), c.code)
            << to_utf8(line);
    }
    // The tag runs from offset 4 to the ">" at 10, so caret 8 is inside it and 13 is already in
    // "here".
    EXPECT_TRUE(live_spell_line_is_code_or_markup(U"see <b teh> here", 8));
    EXPECT_FALSE(live_spell_line_is_code_or_markup(U"see <b teh> here", 13));
    // Inside a link's target only.
    const Text link = U"read [the page](http teh) and teh";
    EXPECT_TRUE(live_spell_line_is_code_or_markup(link, 22));
    EXPECT_FALSE(live_spell_line_is_code_or_markup(link, static_cast<long>(link.size())));
}

TEST(LiveSpelling, SkipRulesUseTheCaret) {
    auto skipped = [](const Text& text, bool markdown) {
        return live_spell_should_skip_word(text, static_cast<long>(text.size()), markdown);
    };
    EXPECT_TRUE(skipped(U"use `teh ", false));
    EXPECT_FALSE(skipped(U"use `x` teh ", false));
    EXPECT_TRUE(skipped(U"```\nteh ", false));
    EXPECT_FALSE(skipped(U"```\ncode\n```\nteh ", false));
    // The caret after the space is past the address; the word's start is in it.
    const Text address = U"go to https://teh ";
    EXPECT_FALSE(skipped(address, false));
    // The text is 18 long and "teh" begins at 14: the fourth argument has the word's own start
    // judged as well as the caret after the space.
    EXPECT_TRUE(live_spell_should_skip_word(address, 18, false, 14));
    EXPECT_TRUE(live_spell_should_skip_word(U"mail teh@example.com", 7, false));
    const Text linked = U"a [teh page](x) b";
    // Caret 7 is inside the link's text, which is skipped when the markdown flag is set and counts
    // as plain words when it is not.
    EXPECT_TRUE(live_spell_should_skip_word(linked, 7, true));
    EXPECT_FALSE(live_spell_should_skip_word(linked, 7, false));
    EXPECT_FALSE(skipped(U"plain teh ", true));
    // A link may run over a line break, never over a blank line.
    const Text wrapped = U"a [teh\r\npage](x) b";
    EXPECT_TRUE(live_spell_should_skip_word(wrapped, 6, true));
    const Text broken = U"a [teh\r\n\r\npage](x) b";
    EXPECT_FALSE(live_spell_should_skip_word(broken, 6, true));
}

TEST(LiveSpelling, WordForTheDictionaryCommands) {
    const Text text = U"one Quilmoword two";
    // Quilmoword fills offsets 4 to 13, so {4, 14, 14} selects it exactly and {3, 15, 15} adds a
    // space on both sides, which is trimmed. {0, 14, 14} covers two words and gives nothing; the
    // empty selection {6, 6, 6} takes the word around the caret.
    EXPECT_EQ(word_for_dictionary_add(text, {4, 14, 14}), U"Quilmoword");
    EXPECT_EQ(word_for_dictionary_add(text, {3, 15, 15}), U"Quilmoword");
    EXPECT_EQ(word_for_dictionary_add(text, {0, 14, 14}), U"");
    EXPECT_EQ(word_for_dictionary_add(text, {6, 6, 6}), U"Quilmoword");
    EXPECT_EQ(word_for_dictionary_add(U"abc12", {0, 5, 5}), U"");
    EXPECT_EQ(normalized_dictionary_word(" it\xE2\x80\x99s "), "it's");
}

TEST(LiveSpelling, SpellingKeysAndWordStarts) {
    // The third row has neither code nor character, so the raw value and shift decide: 0x3b is the
    // semicolon, and with shift it gives the same "first" as a colon.
    struct Case {
        int code, unicode;
        std::optional<long> raw;
        bool shift;
        const char* target;
    } cases[] = {
        {';', ';', 0x3b, false, "next"}, {':', ':', 0x3a, true, "first"},
        {0, 0, 0x3b, true, "first"},     {'\'', '\'', 0x27, false, "previous"},
        {'"', '"', 0x22, true, "last"},  {'x', 'x', 'x', false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spelling_navigation_target(c.code, c.unicode, c.raw, c.shift), c.target);
    const Text text = U"say teh, now";
    // Offset 5 is inside "teh", which starts at 4. Offset 7, the comma just after it, comes back
    // unchanged, and 99 is cut to the length, 12.
    EXPECT_EQ(word_start_at_or_before_position(text, 5), 4u);
    EXPECT_EQ(word_start_at_or_before_position(text, 7), 7u);
    EXPECT_EQ(word_start_at_or_before_position(text, 99), text.size());
}

// Keeps parallel runs apart by putting the process id and the test's name in the folder. SetUp
// does not create that folder, so a test that has not called write() starts with neither list nor
// directory.
class PersonalList : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("word-personal-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        list_ = folder_ / "QuilmoSpellCheck" / "personal_words.txt";
    }
    void TearDown() override { fs::remove_all(folder_); }
    void write(const std::string& text) {
        fs::create_directories(list_.parent_path());
        std::ofstream(list_, std::ios::binary) << text;
    }
    std::string read() const {
        std::ifstream in(list_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder_, list_;
};

TEST_F(PersonalList, AddsOnceAndRemovesIgnoringCaseKeepingTheOrder) {
    ASSERT_TRUE(append_personal_word(list_, "Quilmoword"));
    ASSERT_TRUE(append_personal_word(list_, "Quilmoword"));
    EXPECT_EQ(read(), "Quilmoword\n");
    // The last line has no newline here, so an append that did not add one first would give
    // "gammadelta".
    write("alpha\r\nQuilmoword\nbeta\ngamma");
    ASSERT_TRUE(append_personal_word(list_, "delta"));
    EXPECT_EQ(read(), "alpha\r\nQuilmoword\nbeta\ngamma\ndelta\n");
    EXPECT_EQ(remove_personal_word(list_, "quilmoword"), PersonalWordRemoval::removed);
    // A removal rewrites the line ends, so the "\r\n" after alpha is now "\n"; the append above
    // had left it alone.
    EXPECT_EQ(read(), "alpha\nbeta\ngamma\ndelta\n");
    EXPECT_EQ(remove_personal_word(list_, "quilmoword"), PersonalWordRemoval::not_listed);
    EXPECT_FALSE(fs::exists(list_.string() + ".tmp-" + std::to_string(::getpid())));
}

TEST_F(PersonalList, AKilledRemovalKeepsTheListAndLeavesOnlyWhatTheNextStartSweeps) {
    // Without "first" the list is still 8198 bytes (8193 for the long line, 5 for the last), so
    // rewriting it goes past the 4096 limit below.
    const std::string words = "first\n" + std::string(8192, 'w') + "\nlast\n";
    write(words);
    ASSERT_TRUE(
        base::testing::killed_writing_past(4096, [&] { remove_personal_word(list_, "first"); }));
    EXPECT_EQ(read(), words);
    // The sweep at the start of the program whose folder holds the list.
    EXPECT_EQ(base::sweep_write_leftovers(list_.parent_path()), 1u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(list_.parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{list_.filename().string(),
                                               list_.filename().string() + ".lock"}));
}

TEST_F(PersonalList, TheOnlyWordRemovedLeavesAnEmptyFileAndAMissingListHoldsNothing) {
    EXPECT_EQ(remove_personal_word(list_, "word"), PersonalWordRemoval::not_listed);
    write("Only\n");
    EXPECT_EQ(remove_personal_word(list_, "only"), PersonalWordRemoval::removed);
    // read() gives an empty string for a missing file too, so this check is what tells an emptied
    // list from a deleted one.
    EXPECT_TRUE(fs::exists(list_));
    EXPECT_EQ(read(), "");
}

// Whether someone waits for the flock on `file` (a "->" line of /proc/locks for its inode).
bool lock_has_waiter(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    // The inode follows the device numbers and ends at a space. With both delimiters in the
    // search, inode 12 does not match 112 or 123.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Gives up after 30 s, so a condition that stays false fails the test instead of hanging it.
bool wait_for(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(PersonalList, AWordAnotherProgramAppendsUnderTheLockSurvivesARemoval) {
    write("first\nsecond\n");
    // The other program takes the lock, opens the list to append and writes only when
    // told: a removal that did not wait would have replaced the file it writes to.
    // flock(1) holds the lock while the rest runs: a lock whose taker has ended is
    // missing from /proc/locks inside a process namespace (a container's).
    const std::string script =
        "exec flock \"$1.lock\" sh -c '\n"
        "exec 8>>\"$1\"\n"
        ": > \"$2\"\n"
        "for i in $(seq 6000); do [ -e \"$3\" ] && break; sleep 0.005; done\n"
        "echo third >&8' sh \"$@\"\n";
    const fs::path script_file = folder_ / "append.sh", started = folder_ / "started",
                   go = folder_ / "go";
    std::ofstream(script_file) << script;
    const std::string command = "/bin/sh '" + script_file.string() + "' '" + list_.string() +
                                "' '" + started.string() + "' '" + go.string() + "'";
    std::thread other([&] { EXPECT_EQ(std::system(command.c_str()), 0); });
    ASSERT_TRUE(wait_for([&] { return fs::exists(started); })) << "the other program never began";
    // This thread polls the flag while the removal runs, hence the atomic; the outcome can be
    // plain because it is read after join().
    std::atomic<bool> removed = false;
    PersonalWordRemoval outcome = PersonalWordRemoval::failed;
    std::thread removal([&] {
        outcome = remove_personal_word(list_, "first");
        removed = true;
    });
    // The flag ends the wait early for a removal that did not stop at the lock, and the checks
    // below then judge the result.
    EXPECT_TRUE(
        wait_for([&] { return removed || lock_has_waiter(personal_words_lock_file(list_)); }));
    // Creating the file lets the other program write and release the lock the removal waits for,
    // so it has to come before the joins.
    std::ofstream{go};
    removal.join();
    other.join();
    EXPECT_EQ(outcome, PersonalWordRemoval::removed);
    EXPECT_EQ(read(), "second\nthird\n");
}

}  // namespace
}  // namespace quilmo::word
