// The Start Menu from a fixture tree of desktop entries, and launching by argv
// through a logging program on PATH.
#include <quilmo/platform/launching.h>
#include <quilmo/platform/testing.h>

#include <sys/stat.h>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <quilmo/platform/shell_links.h>
#include "base/text.h"
#include "launch_menus/discovery.h"
#include "launch_menus/main_menu_file.h"
#include "launch_menus/tests/menu_test_support.h"
#include "platform/fake/fake_power.h"

namespace fs = std::filesystem;
using namespace quilmo::launch_menus;
using namespace quilmo::launch_menus::testing;
using namespace std::chrono_literals;

namespace {

// Every place the scan reads is pointed into the temporary directory, so the tests see their own
// entries and not the machine's. The German locale is there for translated names, and the shims
// folder comes first on PATH so that a bare "menu-shim" is found.
class StartMenuTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old PATH is kept behind the shims folder because the shim itself needs `mv`, and it
        // is put back in TearDown.
        old_path = quilmo::base::env("PATH");
        ::setenv("XDG_DATA_DIRS", (dir / "system").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
        // An empty package database unless a test plants one.
        ::setenv("QUILMO_DPKG_ADMIN_DIR", (dir / "dpkg").c_str(), 1);
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        ::setenv("PATH", ((dir / "shims").string() + ":" + old_path).c_str(), 1);
        // The shim logs its arguments one a line, so the test sees the argv.
        write_bytes(dir / "shims/menu-shim",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.log.tmp\"\n"
                    "mv \"$0.log.tmp\" \"$0.log\"\n");
        ::chmod((dir / "shims/menu-shim").c_str(), 0755);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_DIRS");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("QUILMO_DPKG_ADMIN_DIR");
        ::unsetenv("LC_ALL");
        ::setenv("PATH", old_path.c_str(), 1);
    }
    // Adds the group header and the type that the entries share, so a test's body gives just the
    // keys it is about.
    void entry(const std::string& relative, const std::string& body) {
        write_bytes(dir / relative, "[Desktop Entry]\nType=Application\n" + body);
    }
    // A launch does not wait for its program, so the log is polled every 20 ms for up to 10
    // seconds. The shim writes to another name and then renames, so a log that exists is complete.
    // The log is not cleared here: a second launch in the same test would find the first one's
    // log, so use one launch per test.
    std::string wait_for_shim_log() {
        const fs::path log = dir / "shims/menu-shim.log";
        for (auto give_up = std::chrono::steady_clock::now() + 10s;
             !fs::exists(log) && std::chrono::steady_clock::now() < give_up;)
            std::this_thread::sleep_for(20ms);
        return read_bytes(log);
    }
    TempDir dir;
    std::string old_path;
};

TEST_F(StartMenuTree, ListsVisibleEntriesByTheirNamesAndSkipsHiddenOnes) {
    // The locale is de_DE, so Name[de] wins and the row reads "Texteditor".
    entry("system/applications/editor.desktop",
          "Name=Text Editor\nName[de]=Texteditor\nExec=menu-shim %F\n");
    // Lies in a subfolder, which is scanned as well. It shares its name with the user's entry
    // below, and both are listed because their targets differ.
    entry("system/applications/sub/notepad.desktop", "Name=Notepad\nExec=menu-shim\n");
    entry("system/applications/hidden.desktop", "Name=Hidden One\nHidden=true\nExec=x\n");
    entry("system/applications/nodisplay.desktop", "Name=Helper\nNoDisplay=true\nExec=x\n");
    // Without an Exec line there is nothing to start, so the entry gets no row.
    entry("system/applications/noexec.desktop", "Name=No Command\n");
    write_bytes(dir / "system/applications/link.desktop",
                "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.com\n");
    write_bytes(dir / "system/applications/App.exe", "not an entry");
    entry("user/applications/notepad.desktop", "Name=Notepad\nExec=menu-shim --user\n");
    entry("user/applications/notepadpp.desktop", "Name=Notepad++\nExec=menu-shim\n");

    const auto items = enumerate_start_menu_items();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& item : items) {
        EXPECT_EQ(item.source, "Start Menu");
        // Targets are compared relative to the temporary directory, whose own path changes from
        // run to run.
        seen.emplace_back(item.name, fs::relative(item.target, dir.path()).string());
    }
    // Rows come sorted by the name shown, so the editor stands under T for its German name and not
    // under its file name.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"Notepad", "system/applications/sub/notepad.desktop"},
                        {"Notepad", "user/applications/notepad.desktop"},
                        {"Notepad++", "user/applications/notepadpp.desktop"},
                        {"Texteditor", "system/applications/editor.desktop"}}));
    // Names are compared without regard to case, and the wanted name that matches nothing is
    // passed over.
    EXPECT_EQ(find_start_menu_target({"notepad++", "Nothing"}),
              (dir / "user/applications/notepadpp.desktop").string());
}

// Checks the rules of an Exec line one by one. Double quotes hold words together, while single
// quotes are ordinary characters. $HOME and the semicolon arrive as written, which a shell would
// not allow. %U vanishes when no files are given, and %% becomes one percent sign.
TEST_F(StartMenuTree, LaunchRunsTheExecLineAsArgvWithoutAShell) {
    // The quoted argument with backslashes is decoded twice. The file holds "a\\$b"; reading the
    // value turns the two backslashes into one, and reading the quotes then turns \$ into $, which
    // leaves a$b.
    entry("system/applications/shim.desktop",
          "Name=Shim\nExec=menu-shim --open \"two words\" 'single' $HOME;x \"a\\\\$b\" %U %%\n");
    const auto result = launch_path((dir / "system/applications/shim.desktop").string());
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(wait_for_shim_log(), "--open\ntwo words\n'single'\n$HOME;x\na$b\n%\n");
}

TEST_F(StartMenuTree, MainMenuArgumentsSplitAsACommandLine) {
    // These arguments follow Windows command line rules, not those of an Exec line. A backslash
    // before a quote makes it literal, a pair of quotes gives an empty argument, and backslashes
    // with no quote after them stay as they are, so both behind the f arrive.
    const auto result = launch_path((dir / "shims/menu-shim").string(), R"(-a "b c" d\"e "" f\\)");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(wait_for_shim_log(), "-a\nb c\nd\"e\n\nf\\\\\n");
}

TEST_F(StartMenuTree, AMissingProgramGivesTheErrorTextWithItsCode) {
    // Each result of a start in words of this system (no code of another).
    EXPECT_EQ(error_code_message(5), "It is not allowed to run.");
    EXPECT_EQ(error_code_message(31), "Nothing on this computer opens it.");
    // A code with no sentence of its own falls back to a general one that shows the number.
    EXPECT_EQ(error_code_message(8), "It could not be started (error 8).");
    entry("system/applications/gone.desktop", "Name=Gone\nExec=no-such-program-here --x\n");
    // Three different failures share one message: an entry whose program is missing, an entry file
    // that does not exist, and an app identifier no package answers to.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(dir / "system/applications/gone.desktop").string(), "It was not found."},
        {(dir / "nothing/here.desktop").string(), "It was not found."},
        {"shell:AppsFolder\\Some.App", "It was not found."},
    };
    for (const auto& [target, message] : cases) {
        const auto result = launch_path(target);
        EXPECT_FALSE(result.ok) << target;
        EXPECT_EQ(result.message, message) << target;
    }
}

// The target is the shutdown program's path, but launching it runs no program: the arguments
// choose an action of the power interface. The fake records the calls, so the test cannot switch
// the machine off.
TEST_F(StartMenuTree, PowerEntriesGoToThePowerActionsOnly) {
    auto power = std::make_shared<quilmo::platform::FakePower>();
    quilmo::platform::set_power_for_testing(power);
    const std::string shutdown = main_menu::get_shutdown_executable();
    EXPECT_TRUE(launch_path(shutdown, "/r /t 0").ok);
    EXPECT_TRUE(launch_path(shutdown, "/s /t 0").ok);
    // Logging off has no power action, so it is refused and leaves no trace in the recorded calls.
    EXPECT_FALSE(launch_path(shutdown, "/l").ok);
    // The fake is taken out before the checks so that later tests do not meet it. The test's own
    // shared pointer keeps it alive for reading.
    quilmo::platform::set_power_for_testing(nullptr);
    using quilmo::platform::PowerAction;
    EXPECT_EQ(power->calls,
              (std::vector<PowerAction>{PowerAction::Restart, PowerAction::Shutdown}));
}

TEST_F(StartMenuTree, InstalledPackagesEntriesAreTheWindowsApps) {
    using quilmo::launch_menus::start_menu::MenuItem;
    // This folder is in neither XDG directory, so its entries can be found only through the
    // package database.
    const fs::path apps = dir / "packaged/share/applications";
    entry("packaged/share/applications/tone-player.desktop",
          "Name=Tone Player\nExec=menu-shim --tones %U\n");
    entry("packaged/share/applications/tone-helper.desktop",
          "Name=Tone Helper\nNoDisplay=true\nExec=menu-shim\n");
    // Belongs to an installed package but does not lie in an applications folder, so it is no app.
    entry("packaged/share/doc/tone-player/example.desktop", "Name=Example\nExec=menu-shim\n");
    // Has the same name as the system entry two lines below. The Start Menu's row is kept and the
    // package's is left out.
    entry("packaged/share/applications/notes.desktop", "Name=Notepad\nExec=menu-shim\n");
    entry("packaged/share/applications/gone.desktop", "Name=Gone Tool\nExec=menu-shim\n");
    entry("system/applications/notepad.desktop", "Name=Notepad\nExec=menu-shim\n");
    // The third package was removed with its settings left behind. Its entry file is still on
    // disk, so its state in this file is what keeps it out of the list.
    write_bytes(dir / "dpkg/status",
                "Package: tone-player\nStatus: install ok installed\nArchitecture: amd64\n"
                "Version: 1.0\n\n"
                "Package: note-pad\nStatus: install ok installed\nArchitecture: all\n"
                "Version: 2.0\n\n"
                "Package: gone-tool\nStatus: deinstall ok config-files\nVersion: 0.1\n");
    // A package's list names folders as well as files, as this one does, so the reader has to pick
    // out the desktop entries itself.
    write_bytes(dir / "dpkg/info/tone-player.list",
                "/.\n" + apps.string() + "\n" + (apps / "tone-helper.desktop").string() + "\n" +
                    (apps / "tone-player.desktop").string() + "\n" +
                    (dir / "packaged/share/doc/tone-player/example.desktop").string() + "\n");
    write_bytes(dir / "dpkg/info/note-pad.list", (apps / "notes.desktop").string() + "\n");
    write_bytes(dir / "dpkg/info/gone-tool.list", (apps / "gone.desktop").string() + "\n");

    const auto items = enumerate_start_menu_items();
    std::vector<std::vector<std::string>> seen;
    for (const auto& item : items) seen.push_back({item.name, item.target, item.source});
    // An app's target is made of its package and its entry's file name without the ending, joined
    // by an exclamation mark. It is an identifier and not a path, and launching has to look it up
    // again.
    const std::string tones = "shell:AppsFolder\\tone-player!tone-player";
    EXPECT_EQ(seen,
              (std::vector<std::vector<std::string>>{
                  {"Notepad", (dir / "system/applications/notepad.desktop").string(), "Start Menu"},
                  {"Tone Player", tones, "Windows App"}}));

    const auto started = launch_path(tones);
    EXPECT_TRUE(started.ok) << started.message;
    EXPECT_EQ(wait_for_shim_log(), "--tones\n");
    // The shortcut is written with the command the identifier leads to, because the desktop cannot
    // start the identifier itself.
    const fs::path link = create_desktop_shortcut(MenuItem{"Tone Player", tones, "Windows App"});
    auto read = quilmo::platform::read_shell_link(link);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, "menu-shim");
    EXPECT_EQ(read->arguments, (std::vector<std::string>{"--tones"}));

    // Identifiers of packages gone, entries not shown or not listed, and paths.
    for (const char* id : {"gone-tool!gone", "tone-player!tone-helper", "tone-player!example",
                           "tone-player!../applications/tone-player", "tone-player", "!x"}) {
        // Each identifier fails for its own reason. The fourth would reach the real tone-player
        // entry if its parts were simply joined into a path, so it shows that the entry is matched
        // by name. The last two lack a package or an entry part.
        const auto result = launch_path(std::string("shell:AppsFolder\\") + id);
        EXPECT_FALSE(result.ok) << id;
        EXPECT_EQ(result.message, "It was not found.") << id;
    }
}

TEST(ShortcutNames, CleanAndSafeNames) {
    // The folder, the ending and the " - Shortcut" tail are all removed.
    EXPECT_EQ(clean_shortcut_name("/m/Word - Shortcut.lnk"), "Word");
    EXPECT_EQ(clean_shortcut_name("/m/Notes.url"), "Notes");
    // Each forbidden character becomes one underscore, so two in a row give two.
    EXPECT_EQ(safe_shortcut_filename("a<b>:c"), "a_b__c");
    // Dots at the end are dropped, which leaves nothing here, and an empty name falls back to
    // "Application".
    EXPECT_EQ(safe_shortcut_filename("..."), "Application");
    EXPECT_EQ(safe_shortcut_filename(" x/y. "), "x_y");
}

}  // namespace

namespace {

TEST_F(StartMenuTree, DesktopAndStartupShortcutsRunTheEntrysCommand) {
    using quilmo::launch_menus::start_menu::MenuItem;
    entry("system/applications/tool.desktop", "Name=Tool\nExec=menu-shim --tool \"a b\" %f\n");
    // The colon is not allowed in the file name and becomes an underscore there, while the name
    // stored inside the shortcut keeps it.
    const MenuItem item{"My: Tool", (dir / "system/applications/tool.desktop").string()};
    EXPECT_FALSE(desktop_shortcut_exists(item));
    const fs::path link = create_desktop_shortcut(item);
    EXPECT_EQ(link.filename(), "My_ Tool.desktop");
    EXPECT_TRUE(desktop_shortcut_exists(item));
    auto read = quilmo::platform::read_shell_link(link);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, "menu-shim");
    // The shortcut gets the entry's own arguments, with quotes resolved and %f dropped because
    // there is no file to pass.
    EXPECT_EQ(read->arguments, (std::vector<std::string>{"--tool", "a b"}));
    EXPECT_EQ(read->name, "My: Tool");
    remove_desktop_shortcut(item);
    EXPECT_FALSE(desktop_shortcut_exists(item));

    // This target is a program and not a desktop entry, so the shortcut points at the file itself
    // and starts in the folder it lies in.
    const MenuItem file{"Script", (dir / "shims/menu-shim").string(), "Custom"};
    const fs::path startup = create_startup_shortcut(file);
    EXPECT_TRUE(startup_shortcut_exists(file));
    read = quilmo::platform::read_shell_link(startup);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, dir / "shims/menu-shim");
    EXPECT_EQ(read->working_folder, dir / "shims");
}

TEST_F(StartMenuTree, HostileNamesAndLinkedShortcutsStayWhereTheyBelong) {
    using quilmo::launch_menus::start_menu::MenuItem;
    // A name in Latin-1 is listed with its bad byte replaced, never as an empty row.
    entry("system/applications/cafe.desktop", "Name=Caf\xE9 Menu\nExec=menu-shim\n");
    const auto items = enumerate_start_menu_items();
    ASSERT_EQ(items.size(), 1u);
    // The byte E9 is no valid UTF-8 in this place. It is replaced by U+FFFD, the three bytes EF BF
    // BD, and the rest of the name survives.
    EXPECT_EQ(items[0].name, "Caf\xEF\xBF\xBD Menu");

    // Line breaks and NULs of a name reach neither the file name nor a line of its own.
    const std::string nul("\0", 1);
    const MenuItem evil{"Evil\r\n[Injected]\nExec=rm" + nul + "x",
                        (dir / "shims/menu-shim").string(), "Custom"};
    const fs::path made = create_desktop_shortcut(evil);
    // Carriage return, line feed and NUL each become one underscore, so the CR LF pair gives two.
    EXPECT_EQ(made.filename(), "Evil__[Injected]_Exec=rm_x.desktop");
    const std::string text = read_bytes(made);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The words may stay inside the Name value. What counts is that none of them starts a line,
    // where it would be read as a group or as a second command.
    EXPECT_EQ(text.find("\n[Injected]"), std::string::npos);
    EXPECT_EQ(text.find("\nExec=rm"), std::string::npos);
    remove_desktop_shortcut(evil);

    // A shortcut's place taken by a link: writing and removing touch the link only.
    const fs::path precious = dir / "precious.txt";
    write_bytes(precious, "keep me");
    const MenuItem tool{"Tool", (dir / "shims/menu-shim").string(), "Custom"};
    // One kind of shortcut: where it goes, how it is made and how it is removed.
    struct Place {
        fs::path path;
        std::function<fs::path()> create, remove;
    };
    // The item's startup shortcut has no remover in this table, so its function returns an empty
    // path, which tells the loop to tidy up itself.
    const Place places[] = {
        {desktop_shortcut_path_for_item(tool), [&] { return create_desktop_shortcut(tool); },
         [&] { return remove_desktop_shortcut(tool); }},
        {startup_shortcut_path_for_item(tool), [&] { return create_startup_shortcut(tool); },
         [] { return fs::path(); }},
        {main_menu_startup_shortcut_path(), [] { return create_main_menu_startup_shortcut(); },
         [] { return remove_main_menu_startup_shortcut(); }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.path.string());
        fs::create_directories(place.path.parent_path());
        fs::create_symlink(precious, place.path);
        EXPECT_EQ(place.create(), place.path);
        // Writing must replace the link by a real file. Writing through it would have changed the
        // file it points to.
        EXPECT_FALSE(fs::is_symlink(place.path));
        EXPECT_EQ(read_bytes(precious), "keep me");
        // The shortcut just made has to go first, since create_symlink() fails where something
        // already exists.
        fs::remove(place.path);
        fs::create_symlink(precious, place.path);
        if (place.remove().empty()) fs::remove(place.path);
        // symlink_status() looks at the link itself. A plain exists() follows it and would also
        // report "gone" for a link left pointing at nothing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(place.path)));
        EXPECT_EQ(read_bytes(precious), "keep me");
    }
}

}  // namespace
