/*
 * Checks how titles and windows are scored, how a saved window is matched to the open ones, and
 * how the slots are written and read back. The windows are plain values made by a helper, so no
 * desktop is needed. Python is the reference in two places: difflib for the similarity ratio and
 * json.dumps for the bytes of the bookmarks file. These tests therefore need python3 on the path.
 */
#include "utilities/quilmo_window_bookmarks/bookmarks.h"

#include <random>

#include <gtest/gtest.h>

#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "platform/tests/sys_test_env.h"
#include "shell/tests/shell_test_env.h"
#include "utilities/quilmo_window_bookmarks/sequence_matcher.h"

namespace quilmo::window_bookmarks {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Leaves saved_at at its default, which the store test expects to be written as 0.0. The default
// process id of 10 is shared by windows made without one, so a test that needs different processes
// has to pass its own.
WindowBookmark window(const std::string& title, const std::string& process,
                      const std::string& klass, std::uint64_t hwnd, std::int64_t pid = 10) {
    WindowBookmark w;
    w.title = title;
    w.process_name = process;
    w.class_name = klass;
    w.hwnd = hwnd;
    w.process_id = pid;
    return w;
}

// Returns what the program printed, with input fed to its standard input. A failing exit code
// marks the test as failed but does not stop it, so the caller still compares whatever came out.
std::string python(const std::string& program, const std::string& input = "") {
    auto run =
        platform::run_and_capture({"python3", "-c", program}, std::chrono::seconds(60), {}, input);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    return run.stdout_text;
}

TEST(WindowScores, TitlesAndWindowsScoreAsTheTablesSay) {
    // An en dash equals a hyphen, and case and extra spaces do not count.
    EXPECT_EQ(title_score("Inbox \xe2\x80\x93 Mail", "  inbox   -  MAIL "), 100);
    // The sharp s folds to "ss". The literal is cut in two because the "e" after \x9f is a hex
    // digit and would be read as part of the escape.
    EXPECT_EQ(title_score("Stra\xc3\x9f"
                          "e",
                          "STRASSE"),
              100);
    // The order of the arguments matters: the first title inside the second gives 85, the second
    // inside the first 75.
    EXPECT_EQ(title_score("Inbox", "Inbox - 3 unread"), 85);
    EXPECT_EQ(title_score("Inbox - 3 unread", "Inbox"), 75);
    // Words of one letter do not count: the ratio alone decides.
    EXPECT_EQ(title_score("a b c", "x y z"), int(70 * similarity_ratio("a b c", "x y z")));
    // The same words in another order, with punctuation ignored.
    EXPECT_EQ(title_score("Report draft notes", "notes: report (draft)"), 80);
    EXPECT_EQ(title_words("Re: [Budget] draft, v2!"),
              (std::set<std::string>{"re", "budget", "draft", "v2"}));

    // A matching process adds 20 and a matching class 10, and some combinations lift the result to
    // a floor. 100 + 20 + 10 is 130, but 10 with both gives 90, not 40. With the process alone the
    // floor of 80 starts at a title score of 20, so 19 stays at 39; with the class alone it starts
    // at 45, so 44 stays at 54.
    const struct {
        int title;
        bool process, klass;
        int expected;
    } table[] = {{100, true, true, 130}, {10, true, true, 90},  {20, true, false, 80},
                 {19, true, false, 39},  {45, false, true, 80}, {44, false, true, 54},
                 {79, false, false, 79}};
    for (const auto& row : table)
        EXPECT_EQ(combine_window_score(row.title, row.process, row.klass), row.expected)
            << row.title << " " << row.process << " " << row.klass;

    const auto saved = window("Notes", "Editor.EXE", "Editor", 1);
    // Process names are compared without regard to case; the next check shows that class names are
    // not, which costs the 10 points of the class.
    EXPECT_EQ(window_score(saved, window("Notes", "editor.exe", "Editor", 2)), 130);
    EXPECT_EQ(window_score(saved, window("Notes", "editor.exe", "editor", 2)), 120);  // class case
    EXPECT_TRUE(window_matches_search(window("Inbox", "mail", "Mailer", 3), "MAILER"));
    EXPECT_TRUE(window_matches_search(window("Inbox", "mail", "Mailer", 3), ""));
    EXPECT_FALSE(window_matches_search(window("Inbox", "mail", "Mailer", 3), "notes"));
}

TEST(WindowScores, TheRatioIsDifflibsOnAThousandRandomPairs) {
    // The fixed seed makes a failing pair come back on the next run.
    std::mt19937 random(99);
    const std::u32string alphabet = U"abcde fghij-\u00e9\u2013";
    ordered_json pairs = ordered_json::array();
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < 1000; ++i) {
        auto make = [&](size_t length) {
            std::string out;
            const size_t letters = 2 + random() % alphabet.size();
            for (size_t k = 0; k < length; ++k)
                base::append_utf8(out, alphabet[random() % letters]);
            return out;
        };
        // A third of the second texts are long enough for the frequent-character rule.
        const size_t b_length = i % 3 == 0 ? 200 + random() % 120 : random() % 60;
        texts.emplace_back(make(random() % 80), make(b_length));
        pairs.push_back({texts.back().first, texts.back().second});
    }
    // repr prints a float so that reading it back gives the same value, which is why the ratios
    // can be compared for exact equality below.
    const std::string out = python(
        "import difflib, json, sys\n"
        "for a, b in json.load(sys.stdin):\n"
        "    print(repr(difflib.SequenceMatcher(None, a, b).ratio()))\n",
        pairs.dump());
    const auto lines = base::split_lines(out);
    // Must stop the test on failure, since the loop indexes lines by the positions of texts.
    ASSERT_EQ(lines.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(similarity_ratio(texts[i].first, texts[i].second), std::stod(lines[i]))
            << "pair " << i << ": " << texts[i].first << " | " << texts[i].second;
}

TEST(WindowMatching, AWindowIsFoundByItsHandleOrItsScores) {
    const auto saved = window("Budget.ods - LibreOffice Calc", "soffice.bin", "libreoffice", 7);
    // The stored handle with a near title is taken without looking at the process.
    auto same_handle = window("Budget.ods - LibreOffice", "other", "other", 7);
    // The list of open windows is empty, so the answer can only come from the window passed for
    // the stored handle.
    EXPECT_EQ(best_match(saved, same_handle, {})->hwnd, 7u);

    // Restarted: a new handle, found by title, process and class; the first of two
    // equal scores wins; a closed one finds nothing that scores 80.
    const std::vector<WindowBookmark> open{
        window("Terminal", "xterm", "XTerm", 20),
        window("Budget.ods - LibreOffice Calc", "soffice.bin", "libreoffice", 21),
        window("Budget.ods - LibreOffice Calc", "soffice.bin", "libreoffice", 22),
    };
    EXPECT_EQ(best_match(saved, std::nullopt, open)->hwnd, 21u);
    // Its own window closed: another of the same process and class, whatever its title.
    EXPECT_EQ(best_match(saved, std::nullopt,
                         {window("Terminal", "xterm", "XTerm", 20),
                          window("Untitled 1", "soffice.bin", "libreoffice", 23)})
                  ->hwnd,
              23u);
    // Neither title, process nor class agrees, so no window is returned rather than the best of a
    // bad lot.
    EXPECT_FALSE(best_match(saved, std::nullopt, {window("Terminal", "xterm", "XTerm", 20)}));

    // The focus test: the handle, the process with a near title, or process and class.
    EXPECT_TRUE(counts_as_target(window("x", "", "", 7), saved));
    // The handle differs but the process id is the saved one, 10, and the title is part of the
    // saved title.
    EXPECT_TRUE(counts_as_target(window("Budget.ods", "", "", 9, 10), saved));
    // Another process id and title: the process name, in any case, and the class decide. The next
    // check changes the class and fails.
    EXPECT_TRUE(counts_as_target(window("Other", "SOFFICE.BIN", "libreoffice", 9, 11), saved));
    EXPECT_FALSE(counts_as_target(window("Other", "soffice.bin", "Other", 9, 11), saved));
    // No window in front never counts as the target.
    EXPECT_FALSE(counts_as_target(std::nullopt, saved));
}

TEST(BookmarkStore, SlotsKeepTheirPlacesAndTheFileIsWhatPythonWrites) {
    shell::testing::TempDir dir;
    platform::testing_support::ScopedEnv env;
    env.set("QUILMO_DATA_ROOT", (dir.path() / "QuilmoData").string());
    EXPECT_TRUE(load_bookmarks().empty());
    BookmarkSlots slots;
    auto first = window("Caf\xc3\xa9 menu", "firefox-esr", "firefox-esr", 4194307, 1234);
    // A fraction of .125 is exact in binary, so both writers can print the same digits.
    first.saved_at = 1765900000.125;
    // Slot 3 is set before slot 1 to show that the file keeps the order of first saving and does
    // not sort by number.
    set_slot(slots, "3", first.to_json());
    set_slot(slots, "1", window("Terminal", "xterm", "XTerm", 12).to_json());
    first.title = "Caf\xc3\xa9 menu 2";
    set_slot(slots, "3", first.to_json());  // keeps its place
    ASSERT_TRUE(save_bookmarks(slots));
    EXPECT_EQ(shell::testing::read_bytes(bookmarks_file()), python(R"(
import json, sys
slots = {"3": {"title": "Caf\u00e9 menu 2", "process_name": "firefox-esr", "process_id": 1234,
               "class_name": "firefox-esr", "hwnd": 4194307, "saved_at": 1765900000.125},
         "1": {"title": "Terminal", "process_name": "xterm", "process_id": 10,
               "class_name": "XTerm", "hwnd": 12, "saved_at": 0.0}}
sys.stdout.write(json.dumps(slots, indent=2, ensure_ascii=True)))"));
    const auto loaded = load_bookmarks();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].first, "3");
    EXPECT_EQ(WindowBookmark::from_json(loaded[0].second).title, "Caf\xc3\xa9 menu 2");

    // Tolerant reading, and a damaged file set aside.
    const auto tolerant = WindowBookmark::from_json(ordered_json::parse(R"({"title": null})"));
    EXPECT_EQ(tolerant.title, "");
    EXPECT_EQ(tolerant.hwnd, 0u);
    // Valid JSON, but a list and not an object of slots, so it counts as damaged.
    shell::testing::write_bytes(bookmarks_file(), "[1, 2]");
    std::string notice;
    EXPECT_TRUE(load_bookmarks(&notice).empty());
    EXPECT_NE(notice.find("could not be read"), std::string::npos) << notice;

    // A slot is the exact text of a number from 1 to 10: no zero in front, no sign, no space.
    for (const char* bad : {"0", "11", "01", " 1", "+1", ""}) EXPECT_FALSE(is_slot(bad)) << bad;
    EXPECT_TRUE(is_slot("10"));
}

}  // namespace
}  // namespace quilmo::window_bookmarks
