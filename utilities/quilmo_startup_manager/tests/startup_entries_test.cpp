/*
 * Runs the start-up entries through listing, disabling and enabling against a registry and folders
 * that belong to the test. Entries are planted directly, as another program would leave them, then
 * listed, switched and listed again. The checks look at both sides of each switch: the registry
 * value or file itself, and the record in the store of disabled entries. Several tests write that
 * store by hand, to cover older, foreign or damaged contents. The publisher checks need a system
 * whose dpkg is an installed package, and the format check needs `python3`.
 */
#include "utilities/quilmo_startup_manager/startup_entries.h"

#include <algorithm>
#include <system_error>

#include <quilmo/platform/processes.h>

#include "utilities/quilmo_startup_manager/tests/startup_test_support.h"

namespace quilmo::startup_manager::testing {
namespace {

using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;
using platform::RegistryView;

// Writes a Run value straight through the platform layer, without the code under test. The type
// matters, since an expandable string has to come back as one after disabling and enabling.
void set_run(RegistryRoot root, RegistryView view, const std::string& name,
             const std::string& command, RegistryType type = RegistryType::String) {
    platform::registry_set_value(root, view, RUN_KEY, name, RegistryValue{type, command, 0});
}

// A label carries name, status and source, so comparing the whole vector checks the order, the
// state and that nothing else is listed.
std::vector<std::string> labels(const std::vector<StartupItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.list_label());
    return out;
}

// The result refers into `items`, so the vector must outlive its use. A missing label throws,
// which ends the test with that label in the message.
const StartupItem& find(const std::vector<StartupItem>& items, const std::string& label) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const StartupItem& i) { return i.list_label() == label; });
    if (it == items.end()) throw std::runtime_error("not listed: " + label);
    return *it;
}

// Lets Python's own `json` module produce the expected text instead of a copy kept here. A nonzero
// exit is recorded as a failure, but the output is still returned.
std::string python_json(const std::string& program) {
    auto run = platform::run_and_capture({"python3", "-c", program}, std::chrono::seconds(30));
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    return run.stdout_text;
}

using StartupEntriesTest = StartupTest;

// The machine's two views hold "Agent" and "agent" with the same command, which count as one entry
// because names are compared without case. One JAWS entry is known by its command, the other by
// its file name.
TEST_F(StartupEntriesTest, RunValuesAreListedOnceByTheFirstViewThatShowsThemAndNeverJaws) {
    set_run(RegistryRoot::CurrentUser, RegistryView::Default, "Updater", "/usr/bin/dpkg --audit");
    set_run(RegistryRoot::LocalMachine, RegistryView::Default, "Agent", "\"/usr/bin/dpkg\" -l");
    set_run(RegistryRoot::LocalMachine, RegistryView::Bits32, "agent", "\"/usr/bin/dpkg\" -l");
    set_run(RegistryRoot::LocalMachine, RegistryView::Bits32, "Screen", "C:\\JAWS\\jfw.exe /s");
    set_run(RegistryRoot::CurrentUser, RegistryView::Default, "Paths",
            "%ProgramFiles%\\Tool\\tool.exe", RegistryType::ExpandString);
    launcher(all_users_startup(), "JAWS Helper.desktop", "/opt/helper");

    auto items = enumerate_startup_items();
    EXPECT_EQ(labels(items), (std::vector<std::string>{"Agent, Enabled, All users registry",
                                                       "Paths, Enabled, Current user registry",
                                                       "Updater, Enabled, Current user registry"}));
    // Copies, not references: `items` is assigned again further down, which would leave references
    // into it dangling.
    const StartupItem updater = items[2];
    EXPECT_EQ(updater.path, "/usr/bin/dpkg");
    EXPECT_EQ(updater.publisher, "Dpkg Developers <debian-dpkg@lists.debian.org>");
    EXPECT_EQ(items[0].path, "/usr/bin/dpkg");  // the quoted program
    const StartupItem paths = items[1];
    EXPECT_EQ(paths.command, "%ProgramFiles%\\Tool\\tool.exe");  // never expanded
    EXPECT_EQ(paths.registry_value_type, REG_EXPAND_SZ);
    // The command is kept unexpanded and names no file that exists here, so there is neither a
    // path nor, following from that, a publisher.
    EXPECT_EQ(paths.path, "");
    EXPECT_EQ(paths.publisher, "");

    // The machine's 32-bit copy comes up once the first is switched off.
    disable_startup_item(items[0]);
    items = enumerate_startup_items();
    // The order ignores case: "agent" comes before "Paths", though by byte value lower case would
    // sort last.
    EXPECT_EQ(labels(items), (std::vector<std::string>{"Agent, Disabled, All users registry",
                                                       "agent, Enabled, All users registry, 32-bit",
                                                       "Paths, Enabled, Current user registry",
                                                       "Updater, Enabled, Current user registry"}));
    // Disabling has to take the value out of the registry; a mere mark in the store would leave
    // the program starting.
    EXPECT_FALSE(platform::registry_get_value(RegistryRoot::LocalMachine, RegistryView::Default,
                                              RUN_KEY, "Agent"));

    // An expandable value goes back as one.
    disable_startup_item(paths);
    // `find` refers into the temporary list, which lives until the end of this whole statement, so
    // the entry is still valid while it is enabled.
    enable_startup_item(find(enumerate_startup_items(), "Paths, Disabled, Current user registry"));
    auto back = platform::registry_get_value(RegistryRoot::CurrentUser, RegistryView::Default,
                                             RUN_KEY, "Paths");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, RegistryType::ExpandString);
    EXPECT_EQ(back->data, "%ProgramFiles%\\Tool\\tool.exe");

    // A value its program wrote again is listed once, as enabled; disabling it again
    // keeps one record.
    set_run(RegistryRoot::LocalMachine, RegistryView::Default, "Agent", "\"/usr/bin/dpkg\" -l");
    items = enumerate_startup_items();
    // Counts the exact name, so the 32-bit "agent" doesn't disturb the result.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const StartupItem& i) { return i.name == "Agent"; }),
              1);
    disable_startup_item(find(items, "Agent, Enabled, All users registry"));
    // Agent was stored, then Paths stored and removed again, so one record was left. Disabling
    // Agent a second time must replace that record, not add to it.
    EXPECT_EQ(load_disabled_items().size(), 1u);
}

TEST_F(StartupEntriesTest, TheStoreIsWhatPythonWritesAndReadsItsOtherForms) {
    set_run(RegistryRoot::CurrentUser, RegistryView::Default, "Caf\xc3\xa9", "caf\xc3\xa9 --tray");
    disable_startup_item(enumerate_startup_items().at(0));
    const std::string expected = python_json(R"(
import json, sys
item = {"name": "Caf\u00e9", "source": "Current user registry", "status": "Disabled",
        "kind": "registry", "command": "caf\u00e9 --tray", "path": "", "publisher": "",
        "registry_hive": "HKEY_CURRENT_USER",
        "registry_path": "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        "registry_view": 0, "registry_value_type": 1,
        "disabled_id": "registry_HKEY_CURRENT_USER_Software_Microsoft_Windows_CurrentVersion_Run_0_Caf",
        "original_path": ""}
sys.stdout.write(json.dumps([item], indent=2, ensure_ascii=True))
)");
    // A comparison of bytes, so field order, indentation, escaping and the missing final line end
    // all count.
    EXPECT_EQ(read_bytes(store_file()), expected);

    // {"value": [...]} is read as the list; a record with a field of its own is not
    // listed but stays; the next write is a plain list.
    write_bytes(store_file(),
                "\xef\xbb\xbf{\"value\": [" + expected.substr(1, expected.size() - 2) +
                    ", {\"name\": \"Odd\", \"source\": \"s\", \"status\": \"Disabled\", \"kind\": "
                    "\"registry\", \"colour\": \"red\"}, 7]}");
    // The two extra elements are a record with an unknown field and a bare number. Neither may be
    // listed, nor may they make the whole store unusable.
    auto items = enumerate_startup_items();
    ASSERT_EQ(labels(items),
              std::vector<std::string>{"Caf\xc3\xa9, Disabled, Current user registry"});
    enable_startup_item(items[0]);
    // Enabling rewrites the store: the entry's record goes and so does the bare 7, while the odd
    // record stays with just the fields it had, in their order and without defaults filled in.
    EXPECT_EQ(read_bytes(store_file()), python_json(R"(
import json, sys
sys.stdout.write(json.dumps([{"name": "Odd", "source": "s", "status": "Disabled",
    "kind": "registry", "colour": "red"}], indent=2, ensure_ascii=True)))"));

    // A store that is not JSON is set aside, not written over, and reads as empty.
    write_bytes(store_file(), "{ broken");
    std::string notice;
    EXPECT_TRUE(enumerate_startup_items(&notice).size() == 1);  // the value is back
    EXPECT_NE(notice.find("could not be read"), std::string::npos) << notice;
    // The broken text must no longer stand under the store's name, or the next save would
    // overwrite it.
    EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(StartupEntriesTest, LongIdentitiesThatAgreeInTheirFirst150CharactersStayApart) {
    // The hive, the key and the view with their separators take 17 + 1 + 45 + 1 + 1 + 1 = 66
    // characters. With 160 more from the stem, the two texts first differ at character 227, well
    // past the cut at 150.
    const std::string stem(160, 'a');
    const std::vector<std::string> one{"HKEY_CURRENT_USER", RUN_KEY, "0", stem + "1"};
    const std::vector<std::string> two{"HKEY_CURRENT_USER", RUN_KEY, "0", stem + "2"};
    EXPECT_NE(make_disabled_id("registry", one), make_disabled_id("registry", two));
    // The limit of 150 doesn't count the prefix: "registry_" adds 9 before it, and "_" with 8 hex
    // digits adds 9 after it, which makes 168.
    EXPECT_EQ(make_disabled_id("registry", one).size(), std::string("registry_").size() + 150 + 9);
    // Without the hash both names give the same identity, which is why old records can't be told
    // apart by it.
    EXPECT_EQ(legacy_disabled_id("registry", one), legacy_disabled_id("registry", two));
    // A short identity is not cut and gets no hash. A run of unsuitable characters becomes one
    // underscore, as ":\" after the C shows, while the dot of the extension stays.
    EXPECT_EQ(
        make_disabled_id("startup_folder",
                         {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"
                          "Startup\\Tool.lnk"}),
        "startup_folder_C_ProgramData_Microsoft_Windows_Start_Menu_Programs_Startup_Tool.lnk");

    set_run(RegistryRoot::CurrentUser, RegistryView::Default, stem + "1", "one");
    set_run(RegistryRoot::CurrentUser, RegistryView::Default, stem + "2", "two");
    // The list is made once, before the loop starts, so disabling entries doesn't disturb the
    // iteration.
    for (const auto& item : enumerate_startup_items()) disable_startup_item(item);
    EXPECT_EQ(load_disabled_items().size(), 2u);  // neither record took the other's place

    // A record an older version stored under the cut identity still matches its entry.
    auto records = load_disabled_items();
    // Entries were disabled in name order, so the record kept is the one ending in "1", to which
    // the identity `one` belongs.
    records.resize(1);
    records[0].disabled_id = legacy_disabled_id("registry", one);
    save_disabled_items(records);
    auto items = enumerate_startup_items();
    ASSERT_EQ(items.size(), 1u);
    // The entry's fields give the hashed identity, yet the record lies under the cut one. Enabling
    // must find and remove it there too, or the entry would stay in the store after its value is
    // back.
    enable_startup_item(items[0]);
    EXPECT_TRUE(load_disabled_items().empty());
    EXPECT_EQ(platform::registry_query_string(RegistryRoot::CurrentUser, RUN_KEY, stem + "1"),
              "one");
}

TEST_F(StartupEntriesTest, AutostartFilesMoveIntoTheDisabledFolderAndBack) {
    const fs::path tool = launcher(user_startup(), "Tool.desktop", "/usr/bin/dpkg --list");
    launcher(user_startup(), "notes.txt", "x");  // not a start-up kind
    // Occupies the name that the disabled file would otherwise get, so the move has to pick
    // another instead of overwriting it.
    write_bytes(data() / DISABLED_FOLDER_NAME / "Tool.desktop", "taken");

    auto items = enumerate_startup_items();
    ASSERT_EQ(labels(items),
              std::vector<std::string>{"Tool, Enabled, Current user Startup folder"});
    EXPECT_EQ(items[0].command, "/usr/bin/dpkg --list");
    EXPECT_EQ(items[0].path, tool.string());
    EXPECT_EQ(items[0].publisher, "Dpkg Developers <debian-dpkg@lists.debian.org>");

    disable_startup_item(items[0]);
    // The number goes before the extension, so the file keeps its kind while it is stored.
    const fs::path moved = data() / DISABLED_FOLDER_NAME / "Tool.1.desktop";
    EXPECT_FALSE(fs::exists(tool));
    EXPECT_TRUE(fs::exists(moved));
    items = enumerate_startup_items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, moved.string());
    // The stored name may differ from the first one, as here, so only `original_path` tells where
    // the file goes back and under which name.
    EXPECT_EQ(items[0].original_path, tool.string());

    // With the original there again nothing moves.
    write_bytes(tool, "new");
    try {
        enable_startup_item(items[0]);
        // `ADD_FAILURE` records the failure and goes on, where `FAIL` would leave the test at
        // once.
        ADD_FAILURE() << "enabled over the original";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The original startup shortcut already exists.");
    }
    EXPECT_TRUE(fs::exists(moved));
    fs::remove(tool);
    enable_startup_item(items[0]);
    EXPECT_TRUE(fs::exists(tool));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(load_disabled_items().empty());

    // An old in-place disabled file with its record is moved in at the next listing;
    // one without a record is never listed.
    write_bytes(user_startup() / "Old.desktop.quilmo-disabled", "old");
    write_bytes(user_startup() / "Stray.desktop.quilmo-disabled", "stray");
    // Such a record has only the suffixed path. `original_path` and `status` keep their defaults,
    // so the listing itself must work out the first place from the suffix and show the entry as
    // disabled.
    StartupItem old;
    old.name = "Old";
    old.source = "Current user Startup folder";
    old.kind = "startup_folder";
    old.path = (user_startup() / "Old.desktop.quilmo-disabled").string();
    old.disabled_id = "startup_folder_old";
    // Replaces the whole store. Nothing is lost, since it was found empty just above.
    save_disabled_items({old});
    items = enumerate_startup_items();
    ASSERT_EQ(labels(items),
              (std::vector<std::string>{"Old, Disabled, Current user Startup folder",
                                        "Tool, Enabled, Current user Startup folder"}));
    // The name without the suffix is free in the disabled folder, so no number is added.
    EXPECT_EQ(items[0].path, (data() / DISABLED_FOLDER_NAME / "Old.desktop").string());
    EXPECT_EQ(items[0].original_path, (user_startup() / "Old.desktop").string());
    enable_startup_item(items[0]);
    EXPECT_EQ(read_bytes(user_startup() / "Old.desktop"), "old");
}

// The desktop's own autostart rules: a user entry replaces the all-users one of the
// same file name, and Hidden=true counts as deleted, hiding the all-users one too.
TEST_F(StartupEntriesTest, AUserEntryOverridesTheAllUsersOneAndHiddenCountsAsDeleted) {
    launcher(all_users_startup(), "Shared.desktop", "/usr/bin/true --system");
    launcher(user_startup(), "Shared.desktop", "/usr/bin/true --mine");
    launcher(all_users_startup(), "Gone.desktop", "/usr/bin/true --gone");
    write_bytes(user_startup() / "Gone.desktop",
                "[Desktop Entry]\nType=Application\nName=Gone\nExec=/usr/bin/true\nHidden=true\n");
    // Unlike Gone, this one has no all-users entry behind it: a hidden entry is left out in its
    // own right, not just as an override.
    write_bytes(user_startup() / "Off.desktop",
                "[Desktop Entry]\nType=Application\nName=Off\nExec=/usr/bin/true\nHidden=true\n");
    launcher(all_users_startup(), "Other.desktop", "/usr/bin/true --other");

    // Calls the folder listing itself, which keeps the folders' order, the user's first. Sorted by
    // name, Other would come before Shared.
    const auto items = enumerate_startup_folder_items();
    std::vector<std::string> shown;
    // The command is added to show which of the two Shared files won.
    for (const auto& item : items) shown.push_back(item.list_label() + " " + item.command);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Shared, Enabled, Current user Startup folder /usr/bin/true --mine",
                         "Other, Enabled, All users Startup folder /usr/bin/true --other"}));
}

// A store edited by hand, or written by something else, names the files: only a file
// of the Disabled folder moves, and only into a startup folder.
TEST_F(StartupEntriesTest, EnableMovesOnlyDisabledFilesAndOnlyIntoAStartupFolder) {
    const fs::path user_file = dir.path() / "Documents/report.desktop";
    write_bytes(user_file, "mine");
    const fs::path staged = data() / DISABLED_FOLDER_NAME / "Tool.desktop";
    write_bytes(staged, "tool");
    struct Case {
        const char* what;
        fs::path path, original;
    };
    // Each case breaks one rule and keeps the other: the first two have a proper destination but
    // an unfit file, the last two a proper file but an unfit destination. A subfolder of autostart
    // is refused as well, so the file must go directly into a startup folder.
    const Case cases[] = {
        {"a user file outside the Disabled folder", user_file, user_startup() / "report.desktop"},
        {"a link in the Disabled folder", data() / DISABLED_FOLDER_NAME / "Link.desktop",
         user_startup() / "Link.desktop"},
        {"an original place outside autostart", staged, dir.path() / "Documents/Tool.desktop"},
        {"an original place beneath autostart", staged, user_startup() / "deeper/Tool.desktop"},
    };
    // The link's name lies inside the disabled folder, but it leads to the user's document.
    // Checking the path text alone would let it pass.
    fs::create_symlink(user_file, data() / DISABLED_FOLDER_NAME / "Link.desktop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartupItem item;
        item.name = "Tool";
        item.status = "Disabled";
        item.source = "Current user Startup folder";
        item.kind = "startup_folder";
        item.path = c.path.string();
        item.original_path = c.original.string();
        item.disabled_id = "startup_folder_tool";
        // The store gets the same record as the call, so a refusal can't come from a record that
        // is absent. Each round replaces the one before.
        save_disabled_items({item});
        EXPECT_THROW(enable_startup_item(item), std::runtime_error);
        // A refusal must leave everything as it was: nothing at the destination, the file in its
        // place and the record kept, so the entry isn't lost from the list.
        EXPECT_FALSE(fs::exists(c.original));
        EXPECT_TRUE(fs::exists(c.path));
        EXPECT_EQ(load_disabled_items().size(), 1u);
    }
    EXPECT_EQ(read_bytes(user_file), "mine");
    EXPECT_EQ(read_bytes(staged), "tool");
}

// The same fixture without administrator rights, so that writes to the machine's root are refused.
class RefusedStartupTest : public StartupTest {
  protected:
    RefusedStartupTest() : StartupTest(/*administrator=*/false) {}
};

TEST_F(RefusedStartupTest, AMachineValueWithoutAdministratorRightsIsRefusedAndKept) {
    // A second backend over the same registry folder, opened with administrator rights, plants the
    // value that the test's own backend may read but not change.
    auto admin = platform::make_file_registry_backend(dir.path() / "registry", true);
    admin->set_value(RegistryRoot::LocalMachine, RUN_KEY, "Agent",
                     RegistryValue{RegistryType::String, "agent", 0});
    auto items = enumerate_startup_items();
    ASSERT_EQ(items.size(), 1u);
    try {
        disable_startup_item(items[0]);
        ADD_FAILURE() << "a user changed the machine's value";
    } catch (const std::exception& e) {
        // The error has to be recognisable as a lack of rights, apart from other failures such as
        // the plain `runtime_error` below.
        EXPECT_TRUE(is_access_denied_error(e)) << e.what();
    }
    // The value must still be there and count as enabled. A record left behind would claim that an
    // entry is disabled which still starts.
    EXPECT_EQ(labels(enumerate_startup_items()),
              std::vector<std::string>{"Agent, Enabled, All users registry"});
    EXPECT_TRUE(load_disabled_items().empty());  // the record went again

    EXPECT_FALSE(is_access_denied_error(std::runtime_error("other")));
    // A real hive name, but not one of the two roots that are handled.
    EXPECT_THROW(registry_hive_from_name("HKEY_USERS"), std::runtime_error);
}

}  // namespace
}  // namespace quilmo::startup_manager::testing

namespace quilmo::startup_manager::testing {
namespace {

// A Run value is whatever another program wrote: a long one is read in bounded stack.
TEST_F(StartupEntriesTest, ALongCommandIsReadWithoutRunningOutOfStack) {
    // Two million characters: a matcher that recurses once per character would need as many stack
    // frames and crash.
    const std::string run(2'000'000, 'a');
    EXPECT_EQ(extract_executable_path("C:\\" + run), "");
    // Here the extension comes at the very end, so the search has to cross the whole run to find
    // it. The result is still empty, because no such file exists.
    EXPECT_EQ(extract_executable_path("C:\\Tools\\" + run + ".EXE --start"), "");
}

}  // namespace
}  // namespace quilmo::startup_manager::testing
