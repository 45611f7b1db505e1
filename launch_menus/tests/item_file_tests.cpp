// The two item files: repair on loading, the bytes written (against Python's
// json module), the cache, the display order, power entries, seeding and addresses.
#include <quilmo/platform/launching.h>
#include <quilmo/platform/testing.h>

#include <functional>

#include <gtest/gtest.h>

#include "launch_menus/main_menu_file.h"
#include "launch_menus/menu_shell.h"
#include "launch_menus/start_menu_file.h"
#include "launch_menus/tests/menu_test_support.h"
#include "platform/fake/fake_power.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;
using namespace quilmo::launch_menus;
using namespace quilmo::launch_menus::testing;
using json = quilmo::launch_menus::Json;

namespace {

// Registered while the program's globals are set up, so the private home is in place before the
// first test runs. GoogleTest takes ownership of the object, which therefore must not be deleted
// here.
const auto* const home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// A file's bytes as found, and the value it must have after loading and saving. `what` names the
// row when a comparison fails.
struct RepairCase {
    const char* what;
    std::string stored;
    json expected;
};

// Builds a complete file from the defaults, so that a row of the table states just what differs. A
// changed key replaces the whole default value and is not merged into it.
json start_defaults_with(json changes) {
    json v = {{"cached_items", json::array()}, {"close_after_launch", false},
              {"custom", json::array()},       {"hidden", json::array()},
              {"order", json::array()},        {"renamed", json::object()}};
    // Empty braces passed as the argument make a JSON null, not an empty object, and update()
    // throws on null. A row with no changes therefore skips it.
    if (changes.is_object()) v.update(changes);
    return v;
}

TEST(StartMenuFile, RepairTableAndPythonBytes) {
    // Keys and values are treated differently: targets used as keys are lower-cased, while a new
    // name is only trimmed, so " Bar " becomes "Bar". The number 3 in `order` is kept as the text
    // "3".
    const std::vector<RepairCase> cases = {
        {"empty file", "", start_defaults_with({})},
        {"a JSON list", "[1, 2]", start_defaults_with({})},
        {"upper-case keys match", R"({"hidden": ["C:\\A.LNK"], "order": ["X", 3],
            "renamed": {"Foo.Desktop": " Bar "}})",
         start_defaults_with({{"hidden", {"c:\\a.lnk"}},
                              {"order", {"x", "3"}},
                              {"renamed", {{"foo.desktop", "Bar"}}}})},
        {"blank rename, nameless or targetless custom, extra keys", R"({"renamed": {"a": "  "},
            "custom": [{"name": "N", "target": " /t ", "extra": 1}, {"name": "no target"},
                       {"target": "/no/name"}, "text"], "stray": true})",
         start_defaults_with({{"custom", {{{"name", "N"}, {"target", "/t"}}}}})},
        {"close after launch as text", R"({"close_after_launch": "yes"})",
         start_defaults_with({{"close_after_launch", true}})},
        {"close after launch as zero", R"({"close_after_launch": 0})", start_defaults_with({})},
        {"not lists count as empty", R"({"hidden": "x", "custom": {}, "renamed": [],
            "cached_items": 5})",
         start_defaults_with({})},
        {"non-ASCII names escaped", R"({"renamed": {"k": "Caf\u00e9 \u2603"}})",
         start_defaults_with({{"renamed", {{"k", "Café ☃"}}}})},
    };
    TempDir dir;
    std::vector<json> expected;
    std::vector<std::string> written;
    for (size_t i = 0; i < cases.size(); ++i) {
        const fs::path in = dir / ("in" + std::to_string(i) + ".json");
        // The result goes to a second file, so the bytes compared come from save_json() and cannot
        // be left over from the input.
        const fs::path out = dir / ("out" + std::to_string(i) + ".json");
        write_bytes(in, cases[i].stored);
        EXPECT_TRUE(start_menu::save_json(out, start_menu::load_json(in)).ok());
        written.push_back(read_bytes(out));
        expected.push_back(cases[i].expected);
    }
    // Python's output is the yardstick for spacing, key order and escapes, which comparing parsed
    // values would miss. All expected values are passed in one call, and the results come back in
    // the same order.
    const auto python = python_item_file_bytes(expected);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(written[i], python[i]) << cases[i].what;
}

TEST(StartMenuFile, ADamagedFileIsKeptBesideItBeforeAnythingReplacesIt) {
    // Broken JSON, the wrong shape, and nesting deeper than any reader follows.
    const std::vector<std::string> damaged = {
        "{\"custom\": [ broken",
        "[{\"name\": \"Mail\", \"target\": \"/usr/bin/mail\"}]",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const std::string& bytes : damaged) {
        // The trace shows the first 30 bytes, as the nested text is 200,000 bytes long.
        SCOPED_TRACE(bytes.substr(0, 30));
        TempDir dir;
        const fs::path file = dir / "start_menu.json";
        write_bytes(file, bytes);
        std::string notice;
        EXPECT_EQ(start_menu::load_json(file, &notice), start_menu::default_data());
        // The damaged file was renamed and not copied, so its old place is free for the next save.
        EXPECT_FALSE(fs::exists(file));
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(dir.path())) kept.push_back(entry.path());
        // An assertion that stops the test, because the lines below read kept[0].
        ASSERT_EQ(kept.size(), 1u);
        // rfind() from position 0 tests just the start of the name. What follows the dash differs
        // from run to run, so the notice is built from the name actually found.
        EXPECT_EQ(kept[0].filename().string().rfind("start_menu.json.unreadable-", 0), 0u);
        EXPECT_EQ(read_bytes(kept[0]), bytes);
        EXPECT_EQ(notice, "start_menu.json could not be read. It was kept as " +
                              kept[0].filename().string() + ".");
        // The next save writes beside it, never over it.
        EXPECT_TRUE(start_menu::save_json(file, start_menu::default_data()).ok());
        EXPECT_EQ(read_bytes(kept[0]), bytes);
    }
}

TEST(MainMenuDamagedFile, IsKeptAsideByTheMenuAndByAnAppender) {
    // Two routes reach the same file: the menu loading it and another program adding an entry.
    // Either one would overwrite the damaged list if it did not set it aside first.
    for (const bool appender : {false, true}) {
        SCOPED_TRACE(appender ? "appender" : "main menu");
        TempDir dir;
        const fs::path file = dir / "main_menu.json";
        // Well-formed JSON with a usable entry in it, but a bare list where an object belongs. It
        // counts as damaged, and the user's entry survives in the kept copy.
        const std::string bytes = "[{\"name\": \"Notes\", \"target\": \"/usr/bin/notes\"}]";
        write_bytes(file, bytes);
        std::string notice;
        if (appender)
            main_menu::append_main_menu_entry(file, {"Mail", "/usr/bin/mail", "", ""});
        else
            EXPECT_EQ(main_menu::load_data(file, &notice), main_menu::empty_list_object());
        size_t kept = 0;
        // The kept copies are counted by their prefix because the appender also writes a new list
        // into this folder.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("main_menu.json.unreadable-", 0) == 0) {
                ++kept;
                EXPECT_EQ(read_bytes(entry.path()), bytes);
            }
        EXPECT_EQ(kept, 1u);
        if (!appender) {
            EXPECT_NE(notice.find("main_menu.json could not be read."), std::string::npos);
        }
    }
}

TEST(StartMenuFile, CacheReadsSourcesAndKeys) {
    json data = start_menu::default_data();
    // "Windows App" is the one source that is kept; "Custom", an unknown source and a missing one
    // all read as "Start Menu". The second C has the same target in other letter case and is
    // dropped as a duplicate. The blank name and the bare number are no items.
    data["cached_items"] = json::parse(R"([
        {"name": "A", "target": "/x/A.desktop", "source": "Custom"},
        {"name": "B", "target": "/x/B.desktop", "source": "Elsewhere"},
        {"name": "C", "target": "/x/C.desktop"},
        {"name": "W", "target": "shell:AppsFolder\\W", "source": "Windows App"},
        {"name": "c again", "target": "/X/c.DESKTOP"},
        {"name": " ", "target": "/x/blank"}, 7])");
    const auto items = start_menu::menu_items_from_cache(data);
    using start_menu::MenuItem;
    EXPECT_EQ(items, (std::vector<MenuItem>{{"A", "/x/A.desktop", "Start Menu"},
                                            {"B", "/x/B.desktop", "Start Menu"},
                                            {"C", "/x/C.desktop", "Start Menu"},
                                            {"W", "shell:AppsFolder\\W", "Windows App"}}));
    // Custom items never enter the cache; a written cache reads back the same.
    auto with_custom = items;
    // Custom items have their own list in the file. In the cache as well they would come up twice,
    // so they are filtered out on writing.
    with_custom.push_back({"Mine", "/home/me/tool", "Custom"});
    data["cached_items"] = start_menu::cached_menu_item_data(with_custom);
    EXPECT_EQ(start_menu::menu_items_from_cache(data), items);
    // The signature tells whether a new scan found anything different, so a trip through the file
    // must not change it.
    EXPECT_EQ(start_menu::menu_item_signature(items),
              start_menu::menu_item_signature(start_menu::menu_items_from_cache(data)));
    auto renamed = items;
    renamed[1].name = "b";  // the signature folds case
    EXPECT_EQ(start_menu::menu_item_signature(renamed), start_menu::menu_item_signature(items));
    renamed[1].name = "Bee";
    EXPECT_NE(start_menu::menu_item_signature(renamed), start_menu::menu_item_signature(items));
}

TEST(StartMenuFile, DisplayOrderBeforeAndAfterTheFirstMove) {
    using start_menu::MenuItem;
    json data = start_menu::default_data();
    // A custom item joins the discovered ones and is sorted among them.
    data["custom"] = json::parse(R"([{"name": "beta", "target": "/c/beta"}])");
    // Renames are keyed by the item's target in lower case, not by its name, so they still hold
    // when a scan finds the item again.
    data["renamed"] = json::parse(R"({"/s/gamma.desktop": "Alpha"})");
    const std::vector<MenuItem> discovered = {{"Delta", "/s/delta.desktop"},
                                              {"Gamma", "/s/gamma.desktop"}};
    auto names = [](const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.name);
        return out;
    };
    // With no saved order, rows are sorted by the name shown and without regard to case. Gamma
    // comes first under its new name "Alpha", and "beta" comes before "Delta", which plain byte
    // order would reverse.
    EXPECT_EQ(names(start_menu::build_all_items(data, discovered)),
              (std::vector<std::string>{"Alpha", "beta", "Delta"}));
    data["order"] = json::parse(R"(["/s/delta.desktop", "/c/beta", "/s/gamma.desktop"])");
    auto later = discovered;
    // An item found after the order was saved has no place in it. It goes to the end, although
    // "Aardvark" would sort first by name.
    later.push_back({"Aardvark", "/s/new.desktop"});
    EXPECT_EQ(names(start_menu::build_all_items(data, later)),
              (std::vector<std::string>{"Delta", "beta", "Alpha", "Aardvark"}));
}

TEST(StartMenuFile, LegacyFileMovesInOnlyWhenThereIsNoDataFile) {
    TempDir dir;
    write_bytes(dir / "old/menu.json", "{\"hidden\": [\"x\"]}");
    // The `data` folder does not exist yet, so the move has to create it.
    start_menu::migrate_start_menu_data(dir / "data/start_menu.json", dir / "old/menu.json");
    EXPECT_EQ(read_bytes(dir / "data/start_menu.json"), "{\"hidden\": [\"x\"]}");
    EXPECT_FALSE(fs::exists(dir / "old/menu.json"));
    write_bytes(dir / "old/menu.json", "{}");
    // This time there is a data file, so the old one is ignored; replacing the file would lose
    // what the user has since saved.
    start_menu::migrate_start_menu_data(dir / "data/start_menu.json", dir / "old/menu.json");
    EXPECT_EQ(read_bytes(dir / "data/start_menu.json"), "{\"hidden\": [\"x\"]}");
}

// Swaps in a fake power interface for each test and takes it out again. Seeding asks whether power
// actions exist, so the fake also makes the default list the same on every machine.
class MainMenuFile : public ::testing::Test {
  protected:
    void SetUp() override { quilmo::platform::set_power_for_testing(power); }
    void TearDown() override { quilmo::platform::set_power_for_testing(nullptr); }
    // Stands for a search that finds no program, so seeding adds the fixed defaults and nothing
    // that depends on the machine.
    static std::string no_shortcut(const std::vector<std::string>&) { return {}; }
    std::shared_ptr<quilmo::platform::FakePower> power =
        std::make_shared<quilmo::platform::FakePower>();
    TempDir dir;
    // Declared after `dir` because its initialiser uses it, and members are set up in the order
    // they are declared.
    fs::path file = dir / "main_menu.json";
};

// The four fields of a stored entry, with empty texts where a field is not used: the file holds
// all four each time.
json entry(const std::string& name, const std::string& target, const std::string& args = "",
           const std::string& confirm = "") {
    return {{"args", args}, {"confirm", confirm}, {"name", name}, {"target", target}};
}

json list(json items, bool seeded, int version) {
    return {{"items", items}, {"required_defaults_version", version}, {"seeded_defaults", seeded}};
}

TEST_F(MainMenuFile, RepairTableAndPythonBytes) {
    // The path depends on the environment, so the expected entries ask for it and do not spell it
    // out.
    const std::string shutdown = main_menu::get_shutdown_executable();
    // Two entries are the same when target and arguments match without regard to case; one without
    // a name is dropped before that comparison, so it cannot displace a good one. The version
    // becomes a whole number: "1", 1.9 and true all give 1, while "one" gives 0. A power entry is
    // known by its program's file name, and then its name or arguments decide which action it is.
    const std::vector<RepairCase> cases = {
        {"duplicates differing in case: the first stays",
         R"({"items": [{"name": "A", "target": "/Bin/App", "args": "-X"},
                       {"name": "B", "target": "/bin/app", "args": "-x"}],
             "seeded_defaults": true, "required_defaults_version": 1})",
         list({entry("A", "/Bin/App", "-X")}, true, 1)},
        {"a nameless entry does not hide a later valid one",
         R"({"items": [{"target": "/bin/app"}, {"name": "Kept", "target": "/bin/app"}],
             "seeded_defaults": 1, "required_defaults_version": "1"})",
         list({entry("Kept", "/bin/app")}, true, 1)},
        {"restart through shutdown.exe in any folder; a restart batch file stays",
         R"({"items": [{"name": "Restart", "target": "D:\\tools\\SHUTDOWN.EXE"},
                       {"name": "restart router", "target": "/home/me/restart.sh"}],
             "seeded_defaults": true, "required_defaults_version": 1.9})",
         list({entry("Restart", shutdown, "/r /t 0",
                     "Are you sure you want to restart the computer?"),
               entry("restart router", "/home/me/restart.sh")},
              true, 1)},
        {"a log-off entry is dropped; a nameless shut-down gets its name",
         R"({"items": [{"name": "Log off", "target": "C:\\Windows\\System32\\shutdown.exe",
                        "args": "/l"},
                       {"name": "", "target": "shutdown.exe", "args": "/s"}],
             "seeded_defaults": true, "required_defaults_version": 1})",
         list({entry("Shut down the computer", shutdown, "/s /t 0",
                     "Are you sure you want to shut down the computer?")},
              true, 1)},
        {"items not a list, odd version", R"({"items": {"a": 1},
             "required_defaults_version": "one", "extra": 1})",
         list(json::array(), false, 0)},
        {"texts trimmed, other keys dropped, non-text fields as text",
         R"({"items": [{"name": " N\u00e9 ", "target": " /t ", "args": 5, "x": 1}, 3],
             "seeded_defaults": true, "required_defaults_version": true})",
         list({entry("Né", "/t", "5")}, true, 1)},
    };
    std::vector<json> expected;
    std::vector<std::string> written;
    for (size_t i = 0; i < cases.size(); ++i) {
        const fs::path in = dir / ("in" + std::to_string(i) + ".json");
        write_bytes(in, cases[i].stored);
        main_menu::load_data(in);  // every case changes something, so the file is rewritten
        // Unlike the Start Menu's loader, this one writes the repaired list back itself, so the
        // result is read from the input file.
        written.push_back(read_bytes(in));
        expected.push_back(cases[i].expected);
    }
    const auto python = python_item_file_bytes(expected);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(written[i], python[i]) << cases[i].what;
}

TEST_F(MainMenuFile, FirstLoadWritesTheDefaultsWithVersionOne) {
    const json data = main_menu::load_and_seed(file, no_shortcut);
    // Read back from the disk, so the checks cover what was stored and not just the value
    // returned.
    const json stored = json::parse(read_bytes(file));
    // The file must already be in the exact form Python would write for the same value.
    EXPECT_EQ(read_bytes(file), python_item_file_bytes(stored));
    EXPECT_EQ(stored["seeded_defaults"], true);
    EXPECT_EQ(stored["required_defaults_version"], 1);
    std::vector<std::string> names;
    for (const auto& e : stored["items"]) names.push_back(e["name"]);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "File Explorer", "QuilmoConnect", "QuilmoCuts", "QuilmoDatabase Manager",
                  "QuilmoDiary", "QuilmoFile Manager", "QuilmoMedia Centre", "QuilmoNotes",
                  "QuilmoSocial", "QuilmoWord", "Shut down the computer", "Restart the computer"}));
    // Items count from 0, so number 10 is "Shut down the computer".
    EXPECT_EQ(stored["items"][10]["args"], "/s /t 0");
    // Listing the power entries must not set any of them off.
    EXPECT_TRUE(power->calls.empty());
}

TEST_F(MainMenuFile, SeedingKeepsForeignEntriesFirstAndRemovalsStayRemoved) {
    // The list starts unseeded and at version 0, with one entry of the user's own.
    write_bytes(file, list({entry("Mine", "/home/me/tool")}, false, 0).dump());
    // The search is given several possible names for one program and answers for the group that
    // begins with "Word". An empty text means not found.
    auto data = main_menu::load_and_seed(file, [](const std::vector<std::string>& names) {
        return names.front() == "Word" ? std::string("/apps/word.desktop") : std::string();
    });
    auto items = main_menu::items_of(data);
    ASSERT_GE(items.size(), 3u);
    // What the user had stays on top, programs found by the search follow, and the fixed defaults
    // come after them.
    EXPECT_EQ(items[0].name, "Mine");
    EXPECT_EQ(items[1].name, "Word");
    EXPECT_EQ(items[2].name, "File Explorer");

    // The user takes QuilmoNotes out: the next start does not bring it back.
    json saved = data;
    // The list is rebuilt without one entry, while the seeded mark and the version stay as loaded.
    // Those two tell the next start that the missing entry was removed and not yet to be added.
    saved["items"] = json::array();
    for (const auto& item : items)
        if (item.name != "QuilmoNotes") saved["items"].push_back(main_menu::item_json(item));
    main_menu::save_data(file, saved);
    for (const auto& item : main_menu::items_of(main_menu::load_and_seed(file, no_shortcut)))
        EXPECT_NE(item.name, "QuilmoNotes");

    // A version that is no whole number: the required entries come back and it becomes 1.
    saved["required_defaults_version"] = "x";
    main_menu::save_data(file, saved);
    data = main_menu::load_and_seed(file, no_shortcut);
    EXPECT_EQ(data["required_defaults_version"], 1);
    // Exactly one: the entry comes back, and the defaults still in the list are not what is
    // counted here.
    int notes = 0;
    for (const auto& item : main_menu::items_of(data)) notes += item.name == "QuilmoNotes";
    EXPECT_EQ(notes, 1);
}

// A Windows folder named as a path of this machine keeps its own separators, so a
// list already in its standard form is read back unchanged, byte for byte.
TEST_F(MainMenuFile, PowerEntriesUnderAPosixWindowsFolderStayAsWritten) {
    const char* before = std::getenv("WINDIR");
    // Copied before setenv() can invalidate the pointer; a null pointer cannot be given to
    // std::string.
    const std::string saved = before ? before : "";
    ::setenv("WINDIR", "/srv/windows", 1);
    main_menu::load_and_seed(file, no_shortcut);
    const std::string first = read_bytes(file);
    // The folder is joined with forward slashes because it is itself written that way. A backslash
    // here would make the path differ from its standard form.
    EXPECT_NE(first.find("\"/srv/windows/System32/shutdown.exe\""), std::string::npos) << first;
    // The second load finds nothing to repair. If the two sides disagreed about separators, it
    // would rewrite the file at each start.
    main_menu::load_and_seed(file, no_shortcut);
    EXPECT_EQ(read_bytes(file), first);
    EXPECT_EQ(main_menu::get_shutdown_executable(), "/srv/windows/System32/shutdown.exe");
    if (before)
        ::setenv("WINDIR", saved.c_str(), 1);
    else
        ::unsetenv("WINDIR");
}

TEST_F(MainMenuFile, WithoutPowerActionsTheDefaultsHaveNoPowerEntries) {
    // Set before the first load, since the defaults are chosen while the list is being seeded.
    power->is_available = false;
    for (const auto& item : main_menu::items_of(main_menu::load_and_seed(file, no_shortcut)))
        EXPECT_FALSE(main_menu::is_power_target(item.target)) << item.name;
}

TEST(MainMenuUrl, CleanUrlTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"example.com", "https://example.com"},
        {"  \"https://example.com/a\"  ", "https://example.com/a"},
        {"'ftp://host/x'", "ftp://host/x"},
        {"http://", ""},
        {"https:example.com", ""},
        {"HTTPS://?q", ""},
        {"mailto:", ""},
        {"mailto:me@example.com", "mailto:me@example.com"},
        {"news:comp.lang", "news:comp.lang"},
        {"   ", ""},
    };
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(main_menu::clean_url(typed), stored) << typed;
}

TEST_F(MainMenuFile, AnOlderListIsCopiedInAndStays) {
    write_bytes(dir / "old/main_menu.json", "{\"items\": []}");
    // The older places are tried in order; the first does not exist, so the second is used. The
    // old list is copied and not moved, unlike the Start Menu's legacy file.
    main_menu::migrate_main_menu_data(file,
                                      {dir / "pointed/main_menu.json", dir / "old/main_menu.json"});
    EXPECT_EQ(read_bytes(file), "{\"items\": []}");
    EXPECT_TRUE(fs::exists(dir / "old/main_menu.json"));
}

}  // namespace

// Four operations that write or delete a file are run where that file's place is taken by a
// symbolic link. A write must put a plain file there and a deletion must take away the link, with
// the linked file unchanged both times.
TEST(ItemFilesAndPointer, AFileWrittenOrDeletedWhereALinkStandsLeavesTheLinkedFileAlone) {
    TempDir dir;
    ::setenv("QUILMO_START_MENU_DATA", (dir / "start").c_str(), 1);
    const quilmo::shell::DataLocationVariant& v = start_menu_variant().data_location;
    const fs::path precious = dir / "elsewhere/precious.txt";
    const fs::path pointer = quilmo::shell::pointer_file_path(v);
    // `place` is where the link is planted and `act` is the operation that meets it.
    struct Case {
        fs::path place;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {dir / "start/start_menu.json",
         [&] {
             EXPECT_TRUE(
                 start_menu::save_json(dir / "start/start_menu.json", start_menu::default_data())
                     .ok());
         }},
        {dir / "main/main_menu.json",
         [&] {
             main_menu::append_main_menu_entry(dir / "main/main_menu.json", {"A", "/a", "", ""});
         }},
        {pointer, [&] { quilmo::shell::save_location(v, dir / "moved"); }},
        {pointer, [&] { restore_default_data_location(start_menu_variant(), dir / "moved"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.string());
        // Written anew for each case, so damage done in one cannot show up as a failure of the
        // next.
        write_bytes(precious, "keep me");
        fs::create_directories(c.place.parent_path());
        // The pointer's place is used by two cases, and the first leaves a real file there.
        // Removing it makes room for the link; where nothing exists, remove() just returns false.
        fs::remove(c.place);
        fs::create_symlink(precious, c.place);
        c.act();
        EXPECT_EQ(read_bytes(precious), "keep me");
        // Holds both for a new plain file and for no file at all, so it also fits the last case,
        // where the pointer is deleted.
        EXPECT_FALSE(fs::is_symlink(c.place));
    }
    ::unsetenv("QUILMO_START_MENU_DATA");
}
