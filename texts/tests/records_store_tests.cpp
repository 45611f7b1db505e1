// The data file's bytes against Python's writer, its loading rules, and the
// store's operations.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "texts/data_store.h"
#include "texts/tests/texts_test_support.h"

namespace {

using namespace quilmo::texts;
using namespace quilmo::texts::testing;
namespace fs = std::filesystem;

// Checks the snippet store against files written by Python and files spelled out by hand. The data
// file tests put bytes on disk, build a DataStore on that path and compare both what it holds and
// what the file contains afterwards. The TextsStore tests drive one store through its operations
// and look at order, lookups and settings after each step. The last group calls the text helpers
// on their own, with no store. private_home() runs while globals are initialised, and its result
// is kept by reference.
const auto& records_store_home = private_home();

// The defaults in their written order, as Python would hold them.
const char* const PYTHON_DEFAULTS = R"(
def default_settings():
    return {
        "minimize_to_tray": False,
        "paste_list_hotkey": "Ctrl+Alt+T",
        "clipboard_history_hotkey": "Alt+Shift+F9",
        "clipboard_paste_list_hotkey": "Alt+Shift+F10",
        "app_status_hotkey": "Alt+Shift+F11",
        "recent_clipboard_hotkeys": ["Alt+Shift+%d" % i for i in range(1, 10)] + ["Alt+Shift+0"],
        "expand_before_punctuation": True,
        "punctuation_triggers": ".,;:!?",
        "categories": [],
        "legacy_quilmotexts_import_attempted": False,
        "auto_sort_alphabetically": False,
        "text_caret_positions": {},
        "last_reviewed_text_id": "",
        "clipboard_history_enabled": True,
        "clipboard_sort_alphabetically": False,
        "show_clipboard_timestamps": True,
        "path_launch_mode": "File Explorer",
        "clipboard_separator": "Line break",
    }

def written(data):
    return json.dumps(data, indent=2, ensure_ascii=False).replace("\n", "\r\n").encode("utf-8")
)";

// The fixture and the expected file hold the same data in different layouts, so copying the input
// through would fail. The store has to parse the escaped ASCII form and write it again with
// two-space indents, CRLF line ends and plain UTF-8.
TEST(TextsDataFile, SaveEqualsPythonByteForByte) {
    TempDir dir;
    // Python writes the fixture compactly and the bytes it expects after a load
    // and a save: the history cut to 1000, everything else as it was.
    ASSERT_EQ(run_python(dir, std::string("import json\n") + PYTHON_DEFAULTS + R"(
texts = [
    {"id": "a1", "name": "Caf\u00e9 \U0001F600", "text": "Kind regards\r\nJos\u00e9 \U0001F600",
     "abbreviation": "caf", "abbreviation_case_sensitive": True, "category": "Work",
     "enabled": False, "speak_expansion": True, "speech_mode": "Name of Quilmo Text",
     "play_sound": True, "sound_path": "C:\\Windows\\Media\\ding.wav", "add_trailing_space": False,
     "created": "2026-01-02T03:04:05", "updated": "2026-01-02T03:04:06"},
    {"id": "b2", "name": "Plain", "text": "tab\there \"quoted\" \\ slash", "abbreviation": "",
     "abbreviation_case_sensitive": False, "category": "", "enabled": True,
     "speak_expansion": False, "speech_mode": "Full Text", "play_sound": False, "sound_path": "",
     "add_trailing_space": True, "created": "2026-01-02T03:04:05", "updated": "2026-01-02T03:04:05"},
]
history = [{"id": "h%d" % i, "text": "copy %d \u00e9" % i, "copied": "2026-02-01T10:00:00"}
           for i in range(1005)]
history[3]["text"] = "q \" b \\ n \n r \r t \t \x07 \x1f \x7f \u2028 \U0001F600 \u00e9"
settings = default_settings()
settings["categories"] = ["Home", "Work"]
settings["text_caret_positions"] = {"a1": 3}
data = {"texts": texts, "clipboard_history": history, "settings": settings}
open("quilmo_texts.json", "w", encoding="utf-8").write(json.dumps(data))
data["clipboard_history"] = history[:1000]
open("expected", "wb").write(written(data))
)"),
              0)
        << read_bytes(dir / "python.out");
    DataStore store(dir / "quilmo_texts.json");
    // The history runs from newest to oldest, so the cut takes the tail: of h0 to h1004, the
    // entries h1000 to h1004 go.
    EXPECT_EQ(store.clipboard_history().size(), 1000u);
    ASSERT_TRUE(store.save().ok());
    EXPECT_EQ(read_bytes(dir / "quilmo_texts.json"), read_bytes(dir / "expected"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "quilmo_texts.json").c_str(), &info), 0);
    // The mask leaves only the permission bits of st_mode. The owner alone may read and write the
    // file, which holds copied text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // One more copy drops the oldest of the thousand.
    const auto added = store.add_clipboard_text("newest");
    ASSERT_TRUE(added.saved.ok());
    ASSERT_EQ(store.clipboard_history().size(), 1000u);
    EXPECT_EQ(store.clipboard_history().front().text, "newest");
    // The new copy goes in at the front and h999 falls off the end, which leaves h998 last and the
    // count at 1000.
    EXPECT_EQ(store.clipboard_history().back().id, "h998");
}

TEST(TextsDataFile, TheHistoryKeepsToItsBytesSoTheFileStaysReadable) {
    TempDir dir;
    DataStore store(dir / "quilmo_texts.json");
    // A 12 MiB snippet takes up part of the file's limit, so the history reaches its limit in
    // bytes long before it reaches 1000 entries.
    QuilmoText big = snippet("big", "Big", "", std::string(12 << 20, 's'));
    ASSERT_TRUE(store.upsert(big).ok());
    // Copies of 3 MB each: the oldest go once the history passes its share.
    const std::size_t copy = std::size_t(3) << 20;
    // Each copy is filled with its own letter, so the first character of an entry later tells
    // which copy it was.
    for (int i = 0; i < 12; ++i) {
        const auto added = store.add_clipboard_text(std::string(copy, char('a' + i)));
        ASSERT_TRUE(added.saved.ok()) << i << ": " << added.saved.reason();
        ASSERT_TRUE(added.value) << i;
        const auto& trim = store.last_history_trim();
        // Ten copies make 30 MiB and fit. The eleventh would make 33 MiB, so one old copy goes and
        // the history is back at 30 MiB; the twelfth does the same.
        EXPECT_EQ(trim.oldest_dropped, i < 10 ? 0u : 1u) << i;
        // Only the first trim carries this flag: it is set at i == 10 and clear again at i == 11,
        // although that copy also pushes one out.
        EXPECT_EQ(trim.first, i == 10) << i;
    }
    ASSERT_EQ(store.clipboard_history().size(), 10u);
    // Twelve copies went in, 'a' to 'l', and two were dropped, so 'a' and 'b' are gone and 'c' is
    // the oldest left.
    EXPECT_EQ(store.clipboard_history().back().text[0], 'c');
    EXPECT_LE(fs::file_size(dir / "quilmo_texts.json"), DATA_FILE_MAX_BYTES);

    // Snippets leave the history what the file has left; a copy larger than that is
    // not kept, and the history stays as it was.
    big.text.assign(17 << 20, 's');
    // The snippet now takes 17 MiB beside 30 MiB of history, 47 MiB in all. The history is not
    // trimmed by this save, as the count of ten further down shows.
    ASSERT_TRUE(store.upsert(big).ok()) << "the file still fits";
    const auto huge = store.add_clipboard_text(std::string(32 << 20, 'h'));
    // Dropping old copies could not make room for 32 MiB beside this snippet. The copy is turned
    // away before anything is dropped, and the trim record gives the reason.
    EXPECT_FALSE(huge.value);
    EXPECT_TRUE(store.last_history_trim().text_too_large);
    EXPECT_EQ(store.clipboard_history().size(), 10u);
    const auto next = store.add_clipboard_text(std::string(2 << 20, 'n'));
    ASSERT_TRUE(next.saved.ok()) << next.saved.reason();
    // 30 MiB and 2 MiB more pass the limit again. One 3 MiB copy goes, which leaves nine of 3 MiB
    // and one of 2 MiB: 29 MiB in ten entries.
    EXPECT_EQ(store.last_history_trim().oldest_dropped, 1u);
    EXPECT_FALSE(store.last_history_trim().first) << "told once";
    EXPECT_LE(fs::file_size(dir / "quilmo_texts.json"), DATA_FILE_MAX_BYTES);
    // A second store reads the same file from disk. Its empty notice shows that a file filled this
    // far still loads and is not set aside as unreadable.
    const DataStore again(dir / "quilmo_texts.json");
    EXPECT_TRUE(again.load_notice().empty());
    EXPECT_EQ(again.clipboard_history().size(), 10u);
    EXPECT_EQ(again.clipboard_history().front().text[0], 'n');

    // Snippets alone past the bound: the save is refused, the old file stays.
    big.text.assign(49 << 20, 's');
    const auto refused = store.upsert(big);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.reason().find(DATA_FILE_ADVICE), std::string::npos) << refused.reason();
    // This reads the disk through a new store, since the first one has just been handed the 49 MiB
    // text. The 17 MiB from the last good save must still be there.
    EXPECT_EQ(DataStore(dir / "quilmo_texts.json").texts().at(0).text.size(), 17u << 20);
}

TEST(TextsDataFile, MissingFileIsWrittenWithTheDefaults) {
    TempDir dir;
    ASSERT_EQ(run_python(dir, std::string("import json\n") + PYTHON_DEFAULTS + R"(
open("expected", "wb").write(written({"texts": [], "clipboard_history": [], "settings": default_settings()}))
)"),
              0);
    // The folder "sub" does not exist yet. The constructor has to create it and write the defaults
    // straight away, with no call to save().
    DataStore store(dir / "sub" / "quilmo_texts.json");
    EXPECT_EQ(read_bytes(dir / "sub" / "quilmo_texts.json"), read_bytes(dir / "expected"));
    EXPECT_TRUE(store.load_notice().empty());
}

// One file to load and what should come of it. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores, and no two cases may share one.
struct LoadCase {
    const char* name;
    std::string file;
    // True when the load must move the file aside and start afresh, false when it must accept the
    // file and leave its bytes alone.
    bool damaged;
    // Further checks on the loaded store. Cases that only care whether the file was accepted leave
    // it empty.
    std::function<void(const DataStore&)> check;
};

// Wraps a JSON object of settings in an otherwise empty data file, so that the settings alone
// decide how the load goes.
std::string with_settings(const std::string& settings) {
    return R"({"texts": [], "clipboard_history": [], "settings": )" + settings + "}";
}

// Builds a file with one snippet that has just its id, name and text. The extra part goes inside
// that object, so it must begin with a comma or be empty.
std::string with_text(const std::string& extra) {
    return R"({"texts": [{"id": "1", "name": "N", "text": "T")" + extra + R"(}]})";
}

class TextsLoadCases : public ::testing::TestWithParam<LoadCase> {};

// The constructor does all the work under test. The body looks for a file moved aside, compares
// the bytes on disk and the notice with what the case expects, and then runs the case's own check.
TEST_P(TextsLoadCases, Loads) {
    const LoadCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir / "quilmo_texts.json";
    write_bytes(file, c.file);
    DataStore store(file);
    bool set_aside = false;
    // The end of the set-aside name is not fixed, so the folder is searched by prefix; rfind with
    // position 0 matches only at the start of the name.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("quilmo_texts.json.unreadable-", 0) == 0) {
            set_aside = true;
            EXPECT_EQ(read_bytes(entry.path()), c.file) << "the damaged bytes are kept";
            EXPECT_NE(store.load_notice().find(entry.path().filename().string()), std::string::npos)
                << store.load_notice();
        }
    EXPECT_EQ(set_aside, c.damaged);
    if (c.damaged) {
        EXPECT_TRUE(store.texts().empty());
        EXPECT_NE(read_bytes(file), c.file) << "a fresh file takes its place";
    } else {
        // Values that the load drops, cleans or fills in are therefore changed in memory only. The
        // file keeps its old form until something saves.
        EXPECT_EQ(read_bytes(file), c.file) << "a good load writes nothing";
        EXPECT_TRUE(store.load_notice().empty());
    }
    // Calling an empty std::function throws, so cases without a check are skipped here.
    if (c.check) c.check(store);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextsLoadCases,
    ::testing::Values(
        LoadCase{"CursorPositionDropped", with_text(R"(, "cursor_position": 4)"), false,
                 [](const DataStore& s) {
                     // cursor_position is an unknown member that is let through and dropped, while
                     // "colour" in the next case condemns the whole file. Members the snippet
                     // lacks take their defaults.
                     ASSERT_EQ(s.texts().size(), 1u);
                     EXPECT_EQ(s.texts()[0].speech_mode, "Full Text");
                     EXPECT_TRUE(s.texts()[0].enabled);
                 }},
        LoadCase{"UnknownTextMember", with_text(R"(, "colour": "red")"), true, {}},
        LoadCase{"TextWithoutName", R"({"texts": [{"id": "1", "text": "T"}]})", true, {}},
        LoadCase{"NotJson", "{\"texts\": [", true, {}}, LoadCase{"TopLevelList", "[]", true, {}},
        LoadCase{"UnknownSetting", with_settings(R"({"theme": "dark"})"), true, {}},
        LoadCase{"UnknownHistoryMember",
                 R"({"clipboard_history": [{"id": "x", "text": "t", "pinned": true}]})",
                 true,
                 {}},
        LoadCase{"NoSettings", R"({"texts": []})", false,
                 [](const DataStore& s) {
                     // A file without a settings object is not damaged: each setting falls back to
                     // its default.
                     EXPECT_EQ(s.settings().punctuation_triggers, ".,;:!?");
                     EXPECT_EQ(s.settings().recent_clipboard_hotkeys.size(), 10u);
                 }},
        LoadCase{"ByteOrderMarkReadPast", "\xEF\xBB\xBF" + with_text(""), false,
                 [](const DataStore& s) { EXPECT_EQ(s.texts().size(), 1u); }},
        LoadCase{"PunctuationNormalised", with_settings(R"({"punctuation_triggers": " .a,.!"})"),
                 false,
                 [](const DataStore& s) { EXPECT_EQ(s.settings().punctuation_triggers, ".,!"); }},
        LoadCase{"CategoriesCleaned",
                 with_settings(R"({"categories": [" Work", "work", "", "Home"]})"), false,
                 [](const DataStore& s) {
                     // Names are trimmed, empty ones dropped, and repeats that differ only in case
                     // are merged under the first spelling. " Work" and "work" become "Work", and
                     // the result is sorted.
                     EXPECT_EQ(s.settings().categories, (std::vector<std::string>{"Home", "Work"}));
                 }},
        LoadCase{
            "RecentHotkeysNormalised",
            with_settings(
                R"({"recent_clipboard_hotkeys": ["alt + shift + 5", "control-alt-t", "ctrl+F2"]})"),
            false,
            [](const DataStore& s) {
                const auto& keys = s.settings().recent_clipboard_hotkeys;
                // The list is brought to ten slots whatever its length. Three entries were given,
                // so slots 3 to 9 take the defaults for their own positions: "Alt+Shift+4" at
                // index 3, "Alt+Shift+0" at index 9.
                ASSERT_EQ(keys.size(), 10u);
                EXPECT_EQ(keys[0], "Alt+Shift+5");
                // The second entry is not kept, but its slot stays as an empty string. It is
                // neither closed up nor given its default, so the later hotkeys keep their
                // positions.
                EXPECT_EQ(keys[1], "");
                EXPECT_EQ(keys[2], "Ctrl+F2");
                EXPECT_EQ(keys[3], "Alt+Shift+4");
                EXPECT_EQ(keys[9], "Alt+Shift+0");
            }},
        LoadCase{
            "CaretsAndChoices",
            with_settings(
                R"({"text_caret_positions": {"a": 3.7, "b": -2, "c": "x"}, "path_launch_mode": "Finder", "clipboard_separator": "Comma"})"),
            false,
            [](const DataStore& s) {
                using Carets = std::vector<std::pair<std::string, long long>>;
                // Carets become whole numbers from zero up: 3.7 is cut to 3 and -2 is raised to 0.
                // The entry "c" is dropped, as its value is not a number.
                EXPECT_EQ(s.settings().text_caret_positions, (Carets{{"a", 3}, {"b", 0}}));
                // A choice that is not on the list falls back to the default, and this does not
                // disturb the valid separator beside it.
                EXPECT_EQ(s.settings().path_launch_mode, "File Explorer");
                EXPECT_EQ(s.settings().clipboard_separator, "Comma");
            }},
        LoadCase{"HistoryCompleted", R"({"clipboard_history": [{"text": 5}]})", false,
                 [](const DataStore& s) {
                     ASSERT_EQ(s.clipboard_history().size(), 1u);
                     // The number 5 is taken as the text "5". The missing id is filled with 36
                     // characters, the length of a written UUID, and the missing time with 19, as
                     // in "2026-02-01T10:00:00".
                     EXPECT_EQ(s.clipboard_history()[0].text, "5");
                     EXPECT_EQ(s.clipboard_history()[0].id.size(), 36u);
                     EXPECT_EQ(s.clipboard_history()[0].copied.size(), 19u);
                 }}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

class TextsStore : public ::testing::Test {
  protected:
    TempDir dir;
    // Members are built in the order they are declared, so dir must stay above store. It is also
    // destroyed after it, so the folder outlives the store.
    DataStore store{dir / "quilmo_texts.json"};

    // ASSERT_TRUE returns from this helper only. The test that called it goes on after a failure.
    void add(const QuilmoText& t) { ASSERT_TRUE(store.upsert(t).ok()); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& t : store.texts()) out.push_back(t.name);
        return out;
    }
};

TEST_F(TextsStore, AbbreviationLookupFollowsStoredOrderCaseAndEnabled) {
    QuilmoText first = snippet("1", "First", "Sig");
    QuilmoText second = snippet("2", "Second", "sig");
    QuilmoText exact = snippet("3", "Exact", "Mail");
    exact.abbreviation_case_sensitive = true;
    QuilmoText off = snippet("4", "Off", "off");
    off.enabled = false;
    QuilmoText street = snippet("5", "Street", "STRASSE");
    for (const auto& t : {first, second, exact, off, street}) add(t);

    // The text is trimmed and matched without regard to case. "Sig" and "sig" both fit, and the
    // one stored first wins.
    EXPECT_EQ(store.find_abbreviation_match(" sig ")->id, "1");
    EXPECT_FALSE(store.find_abbreviation_match("mail"));
    EXPECT_EQ(store.find_abbreviation_match("Mail")->id, "3");
    EXPECT_FALSE(store.find_abbreviation_match("off"));
    EXPECT_FALSE(store.find_abbreviation_match("  "));
    // Case folding turns "ß" into "ss", so "straße" and "STRASSE" compare equal. Plain lowercasing
    // would not match them.
    EXPECT_EQ(store.find_abbreviation_match("straße")->id, "5");
    // The hook thread's snapshot follows each change.
    auto before = store.lookup_snapshot();
    store.texts()[0].enabled = false;
    ASSERT_TRUE(store.save().ok());
    // The snapshot taken earlier still finds snippet 1 after it was disabled. A reader holding one
    // sees a fixed state, and the store's own lookup has moved on to snippet 2.
    EXPECT_EQ(before->find("sig")->id, "1");
    EXPECT_EQ(store.find_abbreviation_match("sig")->id, "2");

    // Unlike the lookup, this counts disabled snippets too. The second argument leaves one id out,
    // so a snippet does not clash with itself while it is edited.
    EXPECT_TRUE(store.abbreviation_exists("OFF"));
    EXPECT_FALSE(store.abbreviation_exists("off", "4"));
    EXPECT_FALSE(store.abbreviation_exists(""));
}

TEST_F(TextsStore, InsertMoveAndSortAmongHiddenSnippets) {
    for (const auto& t : {snippet("c", "c"), snippet("x", "x"), snippet("a", "a")}) add(t);
    ASSERT_TRUE(store.insert_new_item(snippet("n", "new"), "c").ok());
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "new", "x", "a"}));

    const std::string before = read_bytes(store.data_file());
    // These are copies of the two snippets a filtered list would show. "new" and "x" lie between
    // them in the store but are hidden.
    const std::vector<QuilmoText> visible = {*store.find_by_id("c"), *store.find_by_id("a")};
    auto refused = store.move_item_relative_to_visible(visible, 0, -1);
    EXPECT_FALSE(refused.moved);
    EXPECT_EQ(refused.message, "Cannot move any further");
    EXPECT_EQ(read_bytes(store.data_file()), before) << "a refused move writes nothing";

    auto moved = store.move_item_relative_to_visible(visible, 0, +1);
    EXPECT_TRUE(moved.moved);
    EXPECT_EQ(moved.message, "Moved c below a");
    // The two visible snippets trade places, c from slot 0 and a from slot 3, and the hidden ones
    // stay where they were.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "new", "x", "c"}));

    const std::vector<QuilmoText> shown = {*store.find_by_id("c"), *store.find_by_id("x")};
    const auto sorted = store.sort_items_alphabetically(shown);
    EXPECT_TRUE(sorted.value);
    // Sorting uses only the slots the shown snippets already hold. c and x stood in slots 3 and 2,
    // and are put back as c in 2 and x in 3.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "new", "c", "x"}));

    store.settings().auto_sort_alphabetically = true;
    EXPECT_EQ(store.move_item_relative_to_visible(visible, 0, 1).message,
              "Move Up and Move Down are unavailable while automatic alphabetical sorting is "
              "enabled.");
}

TEST_F(TextsStore, CategoriesCaretsAndLastReviewed) {
    QuilmoText a = snippet("a", "A");
    a.category = "Work";
    add(a);
    ASSERT_TRUE(store.remember_category(" home ").ok());
    ASSERT_TRUE(store.remember_category("HOME").ok());
    // "HOME" repeats "home", so the first spelling stays. "Work" is listed although only the
    // snippet named it.
    EXPECT_EQ(store.categories(), (std::vector<std::string>{"home", "Work"}));
    ASSERT_TRUE(store.rename_category("work", "Jobs").ok());
    EXPECT_EQ(store.find_by_id("a")->category, "Jobs");
    ASSERT_TRUE(store.delete_category("JOBS").ok());
    // Deleting a category keeps its snippets and clears the category on them.
    EXPECT_EQ(store.find_by_id("a")->category, "");

    const auto body = store.update_text_body("a", "four", 9);
    ASSERT_TRUE(body.saved.ok());
    // The caret asked for was 9, but "four" has four characters, so it is held to the end of the
    // text at 4.
    EXPECT_EQ(store.text_caret_position(*store.find_by_id("a")), 4);
    ASSERT_TRUE(store.remember_last_reviewed_text("a").ok());
    EXPECT_EQ(store.last_reviewed_text().value->id, "a");
    ASSERT_TRUE(store.remove("a").ok());
    // Removing a snippet also clears what the settings remember about it, so neither the last
    // reviewed id nor a caret entry points to a snippet that is gone.
    EXPECT_FALSE(store.last_reviewed_text().value);
    EXPECT_EQ(store.settings().last_reviewed_text_id, "");
    EXPECT_TRUE(store.settings().text_caret_positions.empty());
}

TEST_F(TextsStore, ImportSkipsKnownNamesAndDisablesTakenAbbreviations) {
    add(snippet("1", "Greeting", "gr"));
    QuilmoText same_name = snippet("2", "GREETING", "x");
    QuilmoText taken = snippet("3", "Other", "GR");
    QuilmoText repeat = snippet("4", "Third", "gr");
    const auto imported = store.import_legacy_quilmotexts({same_name, taken, repeat});
    ASSERT_TRUE(imported.saved.ok());
    // "GREETING" matches a stored name when case is ignored and is skipped. The other two are
    // added, and count as added, though "gr" is already taken.
    EXPECT_EQ(imported.added, 2);
    EXPECT_EQ(imported.skipped, 1);
    EXPECT_EQ(store.find_by_id("3")->abbreviation, "");
    EXPECT_FALSE(store.find_by_id("3")->enabled);
    EXPECT_FALSE(store.find_by_id("4")->enabled);
}

TEST(TextsRecords, FirstSentenceForStatus) {
    EXPECT_EQ(first_sentence_for_status("  \n\t "), "Clipboard entry");
    EXPECT_EQ(first_sentence_for_status("Two words.  More words here"), "Two words.");
    const std::string long_text(300, 'a');
    // The limit is 160 characters with the dots: 157 of the text and three dots.
    EXPECT_EQ(first_sentence_for_status(long_text), std::string(157, 'a') + "...");
    // The cut at 157 falls just after a space, which is dropped before the dots. The result is 159
    // characters long.
    EXPECT_EQ(first_sentence_for_status(std::string(156, 'b') + "   " + std::string(50, 'c')),
              std::string(156, 'b') + "...");
}

TEST(TextsRecords, ClipboardSummaryAndSeparators) {
    EXPECT_EQ(clipboard_summary(" \r\n\t "), "Blank");
    EXPECT_EQ(clipboard_summary("  one\r\n\r\n two\tthree  "), "one two three");
    // Cut by characters, not bytes, and the spaces before the cut dropped.
    const std::string e_acute = "\xC3\xA9";
    std::string accented;
    for (int i = 0; i < 121; ++i) accented += e_acute;
    std::string kept;
    for (int i = 0; i < 117; ++i) kept += e_acute;
    // 121 characters pass the limit of 120, so 117 stay and three dots follow. Counting bytes, at
    // two for each letter, would cut far earlier.
    EXPECT_EQ(clipboard_summary(accented), kept + "...");
    EXPECT_EQ(clipboard_summary(std::string(116, 'a') + " b" + std::string(10, 'c')),
              std::string(116, 'a') + "...");
    EXPECT_EQ(clipboard_summary(std::string(120, 'x')), std::string(120, 'x'));
    EXPECT_EQ(clipboard_separator_text("Paragraph Break"), "\r\n\r\n");
    EXPECT_EQ(clipboard_separator_text("Full-Stop or Period"), ".");
    // "Semicolon" gives a line break and not a semicolon.
    EXPECT_EQ(clipboard_separator_text("Semicolon"), "\r\n");
}

TEST(TextsRecords, TimestampsForDisplay) {
    EXPECT_EQ(format_iso_timestamp("2026-03-04T05:06:07"), "04/03/2026 05:06:07");
    EXPECT_EQ(format_iso_timestamp("2026-03-04"), "04/03/2026 00:00:00");
    // The fraction and the offset are dropped and the clock time stays as written, with no change
    // of time zone.
    EXPECT_EQ(format_iso_timestamp("2026-03-04T05:06:07.123+01:00"), "04/03/2026 05:06:07");
    EXPECT_EQ(format_iso_timestamp("yesterday"), "yesterday");
    // The shape is right but February has no 30th day, so the text comes back unchanged, as
    // "yesterday" does.
    EXPECT_EQ(format_iso_timestamp("2026-02-30T00:00:00"), "2026-02-30T00:00:00");
    EXPECT_EQ(format_iso_timestamp(""), "");
    EXPECT_EQ(now_iso().size(), 19u);
}

}  // namespace
