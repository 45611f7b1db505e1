/*
 * Exercises how cuts are opened: a file target is split into program and file, targets are checked
 * for existence, and web, file and folder cuts are sent on their way. Requests to the desktop land
 * in a fake process layer that records them and can be told to fail. Program starts are real: the
 * tests write small shell scripts to a temporary folder, let the launcher run them, then poll the
 * log each script leaves. Failures are checked by their full message text.
 */
#include "cuts/launch.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <quilmo/platform/testing.h>

#include "cuts/tests/cuts_test_support.h"
#include "platform/fake/fake_processes.h"

using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;
namespace fs = std::filesystem;

namespace {

struct FakeShell {
    // The default initializer of fake runs before this body, so the pointer is already set here
    // although the member is declared below.
    FakeShell() { quilmo::platform::set_processes_for_testing(fake); }
    ~FakeShell() { quilmo::platform::set_processes_for_testing(nullptr); }
    std::shared_ptr<quilmo::platform::FakeProcesses> fake =
        std::make_shared<quilmo::platform::FakeProcesses>();
};

// The first line lets the system run the file directly. The mode is set exactly, with no write bit
// for group or others, and the file manager search depends on that because it drops candidates
// that others can write.
void write_script(const fs::path& path, const std::string& body) {
    write_bytes(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// The file a started child writes, once it is complete (ends with a line end).
std::string wait_for_file(const fs::path& path) {
    // The steady clock is not moved by changes of the system time, so the wait ends after about
    // ten seconds at the latest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = read_bytes(path);
        // The line end is the last thing each logging script writes, so text without one may still
        // be growing. The empty check must come first, as back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On a timeout the partial text is returned, so the caller's comparison fails and shows how
    // far the child came.
    return read_bytes(path);
}

CutItem launch_cut(std::string name, std::string target, std::string kind) {
    return CutItem{"id", std::move(name), std::move(target), std::move(kind), "", "", ""};
}

}  // namespace

TEST(LaunchCommand, CommandLineTargetsFindTheLongestTailThatIsAFile) {
    CutsTempDir dir;
    const fs::path docs = dir / "My Docs";
    write_bytes(docs / "Notes.txt", "n");
    write_bytes(docs / "two  spaces.txt", "n");
    const std::string notes = (docs / "Notes.txt").string();

    // The path has a space in its folder name, so its last word alone is Docs/Notes.txt, which
    // names no file. Only the longer tail starting at the folder's full path matches, and /ro in
    // front of it stays a parameter.
    auto command = parse_file_launch_command("\"/opt/My App/app\" /ro " + notes);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->application, "/opt/My App/app");
    // The file is put back in quotes, so that its space cannot split it into two arguments.
    EXPECT_EQ(command->parameters, "/ro \"" + notes + "\"");
    EXPECT_EQ(command->working_dir, docs.string());
    EXPECT_EQ(command->file_path, notes);

    // An extra word in front of the path becomes a parameter.
    command = parse_file_launch_command("editor --wait extra " + notes);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->application, "editor");
    EXPECT_EQ(command->parameters, "--wait extra \"" + notes + "\"");

    // A plain path with spaces is a path, not a command.
    EXPECT_FALSE(parse_file_launch_command(notes));
    EXPECT_TRUE(file_cut_target_exists(notes));
    // Two spaces in a row match only when quoted.
    const std::string two = (docs / "two  spaces.txt").string();
    EXPECT_FALSE(parse_file_launch_command("editor " + two));
    EXPECT_TRUE(parse_file_launch_command("editor \"" + two + "\""));
    EXPECT_FALSE(parse_file_launch_command("editor " + (docs / "gone.txt").string()));
    EXPECT_FALSE(parse_file_launch_command("editor " + docs.string()));  // a folder is no file

    EXPECT_EQ(file_cut_target_path("editor /ro " + notes), notes);
    EXPECT_EQ(file_cut_target_path("\"" + notes + "\""), notes);
    EXPECT_TRUE(
        target_exists(launch_cut("Docs", docs.string(), "file")));  // an existing folder counts
    // Names under .invalid never resolve, so a true result shows that a web address counts as
    // existing without being looked up.
    EXPECT_TRUE(target_exists(launch_cut("Web", "https://nowhere.invalid", "web")));
    EXPECT_FALSE(target_exists(launch_cut("Gone", (dir / "gone").string(), "folder")));
    EXPECT_FALSE(target_exists(launch_cut("Gone", "editor " + (dir / "gone").string(), "file")));
}

TEST(LaunchCut, WebAndFileFailuresSayWhatFailedAndNeverPassAShell) {
    FakeShell shell;
    CutsTempDir dir;
    Launcher launcher(dir.path, {});

    launcher.open_web(launch_cut("News", " https://news.example ", "web"));
    // The spaces around the address are gone by the time the desktop is asked.
    EXPECT_EQ(shell.fake->opened, (std::vector<std::string>{"https://news.example"}));

    shell.fake->open_succeeds = false;
    try {
        launcher.open_web(launch_cut("Notes", "notes:monday", "web"));
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below cannot swallow it. Without it, a call that wrongly succeeds would pass unnoticed.
        FAIL() << "no error";
    } catch (const LaunchError& error) {
        EXPECT_STREQ(error.what(), "The desktop could not open Notes. Error 31.");
    }
    // The second route of an http(s) address failing too is a failure.
    EXPECT_THROW(launcher.open_web(launch_cut("Site", "https://a.example", "web")), LaunchError);
    // One request for News, one for notes:monday, and two for the https address, which is tried by
    // a second route: four in all.
    EXPECT_EQ(shell.fake->opened.size(), 4u);

    write_bytes(dir / "a.txt", "x");
    try {
        launcher.open_file(launch_cut("Plain", (dir / "a.txt").string(), "file"));
        FAIL() << "no error";
    } catch (const LaunchError& error) {
        EXPECT_EQ(std::string(error.what()), "The desktop could not open Plain.\nTarget: " +
                                                 (dir / "a.txt").string() + "\nError 31.");
    }

    // A command-line target starts its program by argv: quotes and ; reach it intact.
    const fs::path log = dir / "argv.txt";
    // Quoting "$@" keeps each argument whole, and the brackets show where one ends. Only pwd adds
    // a line end, so the log counts as complete once the working folder is in it.
    write_script(dir / "viewer", "for a in \"$@\"; do printf '[%s]' \"$a\" >> '" + log.string() +
                                     "'; done; pwd >> '" + log.string() + "'\n");
    // A shell would cut this path at the semicolon and run x, so an unchanged path in the log
    // proves that none was involved.
    write_bytes(dir / "odd; name" / "f $(x).txt", "x");
    const std::string odd = (dir / "odd; name" / "f $(x).txt").string();
    // The fake still refuses to open anything here, so this succeeds only because a target with a
    // program does not go through the desktop opener.
    launcher.open_file(
        launch_cut("Odd", "\"" + (dir / "viewer").string() + "\" -v " + odd, "file"));
    EXPECT_EQ(wait_for_file(log), "[-v][" + odd + "]" + (dir / "odd; name").string() + "\n");

    try {
        launcher.open_file(launch_cut("Missing", (dir / "no-viewer").string() + " " + odd, "file"));
        FAIL() << "no error";
    } catch (const LaunchError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The desktop could not open Missing with " + (dir / "no-viewer").string() +
                      ".\nTarget: " + odd + "\nCommand: " + (dir / "no-viewer").string() + " " +
                      odd + "\nError 2.");
    }
}

TEST(LaunchCut, FolderCutsRunQfmWithTheFolderAsItsOneArgumentElseTheFolderOpener) {
    FakeShell shell;
    CutsTempDir dir;
    const fs::path bin = dir / "bin";
    const fs::path log = dir / "qfm.txt";
    // printf repeats its format for each argument, so the count comes first and the arguments
    // follow: one folder gives 1|folder| and echo ends the line.
    write_script(bin / "qfm", "printf '%s|' \"$#\" \"$@\" >> '" + log.string() + "'; echo >> '" +
                                  log.string() + "'\n");
    // The test's own bin folder stands first in PATH, so its qfm wins over an installed one. The
    // apps folder is never created, so nothing can be found there.
    ScopedEnv env(
        {{"PATH", bin.string() + ":/usr/bin:/bin"}, {"QUILMO_APPS_DIR", (dir / "apps").string()}});
    std::vector<std::string> said;
    Launcher launcher(dir / "program", [&](const std::string& text) { said.push_back(text); });
    const std::string folder = (dir / "My Music").string();
    fs::create_directories(folder);

    // The quotes and the trailing slash of the target are removed before the folder is passed on.
    launcher.open_folder(launch_cut("Music", "\"" + folder + "/\"", "folder"),
                         FOLDER_METHOD_FILE_MANAGER);
    EXPECT_EQ(wait_for_file(log), "1|" + folder + "|\n");
    EXPECT_TRUE(said.empty());
    EXPECT_TRUE(shell.fake->opened.empty());

    // This method goes to the desktop even though qfm can still be found.
    launcher.open_folder(launch_cut("Music", folder, "folder"), FOLDER_METHOD_EXPLORER);
    EXPECT_EQ(shell.fake->opened, (std::vector<std::string>{folder}));

    // PATH now names a folder that does not exist, so neither qfm nor the apps folder offers a
    // file manager and the launcher has to fall back.
    ScopedEnv no_qfm({{"PATH", (dir / "empty").string()}});
    launcher.open_folder(launch_cut("Music", folder, "folder"), FOLDER_METHOD_FILE_MANAGER);
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "Quilmo File Manager was not found. Opening in the desktop's file manager."}));
    EXPECT_EQ(shell.fake->opened.size(), 2u);

    shell.fake->open_succeeds = false;
    try {
        launcher.open_folder(launch_cut("Music", folder, "folder"), FOLDER_METHOD_EXPLORER);
        FAIL() << "no error";
    } catch (const LaunchError& error) {
        EXPECT_STREQ(error.what(), "The file manager could not open Music. Error 31.");
    }
}

TEST(LaunchCut, FileManagerIsLookedForOnlyInSafePlacesOfItsOwnTree) {
    CutsTempDir dir;
    ScopedEnv env({{"QUILMO_APPS_DIR", (dir / "apps").string()}});
    const fs::path program = dir / "tree" / "program";
    const fs::path package =
        fs::path("QuilmoFileManager") / "Package" / "QuilmoFileManager" / "QuilmoFileManager";
    write_script(dir / "apps" / "QuilmoFileManager" / "QuilmoFileManager", "");
    write_script(program / "QuilmoApps" / package, "");
    write_script(program / package, "");
    write_script(dir / "tree" / package, "");  // a parent folder: never searched
    Launcher launcher(program, {});
    // The order is part of the result: the folder from the environment, then QuilmoApps beside the
    // program, then the program folder itself.
    EXPECT_EQ(launcher.quilmo_file_manager_candidates(),
              (std::vector<fs::path>{dir / "apps" / "QuilmoFileManager" / "QuilmoFileManager",
                                     program / "QuilmoApps" / package, program / package}));

    // A folder on the way that others can write is skipped.
    fs::permissions(program / "QuilmoApps", fs::perms::others_write, fs::perm_options::add);
    // The write bit is added to the file itself, which rules out the third candidate, while the
    // second falls because of the folder it lies in. The same launcher gives a new answer, so
    // permissions are read at each call.
    fs::permissions(program / package, fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(launcher.quilmo_file_manager_candidates(),
              (std::vector<fs::path>{dir / "apps" / "QuilmoFileManager" / "QuilmoFileManager"}));
}
