// Making and renaming items, zip archives, handing items to the suite's programs,
// the main menu, Send To, shortcuts and the desktop's file manager, on the window.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/shell_links.h>
#include <wx/menu.h>

#include "base/text.h"
#include "filemanager/settings.h"
#include "filemanager/tests/window_fixture.h"
#include "shell/main_menu_file.h"
#include "shell/tests/heard_log.h"

namespace {

// Registered while statics are initialised, so the private home is in place before googletest sets
// up its environments and runs the first test. Googletest owns the object from then on, and
// nothing here may delete it.
const auto* const edit_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// What a command printed, and its exit code.
std::string run_output(const std::vector<std::string>& argv, int* status = nullptr) {
    // Both output streams and the runner's own error are joined, so a check that prints the string
    // shows the reason for a failure wherever it was written. A caller that splits the text into
    // lines also gets whatever the command wrote to standard error.
    const auto result = platform::run_and_capture(argv, 30s);
    if (status) *status = result.exit_code;
    return result.stdout_text + result.stderr_text + result.error;
}

// A stand-in for an installed program: it writes the arguments it was started with,
// one per line, to args.txt beside itself.
fs::path install_recorder(const fs::path& apps, const std::string& program) {
    const fs::path path = apps / program / program;
    // The script writes args.txt.part and then renames it. A test that waits for args.txt to exist
    // therefore never reads it half written. The quoted "$@" keeps an argument with spaces on one
    // line.
    write_bytes(path,
                "#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/args.txt\"\n"
                "printf '%s\\n' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
    // The execute bit for the owner is what lets the script be started. The file must already
    // exist here, and the call replaces its mode as a whole.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return path.parent_path() / "args.txt";
}

// Splits at each newline, and a newline at the very end adds no empty line: "a\nb\n" gives "a" and
// "b". An empty line in the middle is kept, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // Without a further newline, end is npos and the length is huge; substr cuts it down to
        // the rest of the text, and the loop stops just below.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

class EditWindow : public FileManagerWindow {
  protected:
    void SetUp() override {
        FileManagerWindow::SetUp();
        ::setenv("QUILMO_APPS_DIR", apps.c_str(), 1);
    }
    // The variable belongs to the whole process, so leaving it set would point later tests at this
    // test's folder.
    void TearDown() override {
        ::unsetenv("QUILMO_APPS_DIR");
        FileManagerWindow::TearDown();
    }
    // Tags are toggled, so a row that is already tagged, or named twice in the list, ends up
    // untagged. Callers start with no tags set.
    void tag_rows(const std::vector<std::string>& rows) {
        for (const auto& r : rows) {
            focus_row(r);
            frame->toggle_tag();
        }
    }
    // The Send to Quilmo menu as it would pop up now: (label, enabled) per item.
    std::vector<std::pair<std::string, bool>> send_menu() {
        QuilmoFileManagerFrame::MenuRuns runs;
        // The menu is attached to no window, so the unique_ptr has to delete it. The actions put
        // into runs are not needed for listing.
        std::unique_ptr<wxMenu> menu(frame->build_quilmo_send_menu(runs));
        std::vector<std::pair<std::string, bool>> out;
        // GetItemLabel keeps the "&" of the access key, so the expected labels must hold it too.
        for (const wxMenuItem* item : menu->GetMenuItems())
            out.emplace_back(item->GetItemLabel().utf8_string(), item->IsEnabled());
        return out;
    }
    // Runs the item of the menu labelled `label`, as choosing it would.
    void run_menu_item(wxMenu* (QuilmoFileManagerFrame::*build)(QuilmoFileManagerFrame::MenuRuns&),
                       const std::string& label) {
        // The builder fills runs with pairs of item id and action. Both runs and the menu stay
        // alive until the action has returned, because it is called from inside the loops.
        QuilmoFileManagerFrame::MenuRuns runs;
        std::unique_ptr<wxMenu> menu(((*frame).*build)(runs));
        for (const wxMenuItem* item : menu->GetMenuItems())
            if (item->GetItemLabel().utf8_string() == label)
                for (const auto& [id, run] : runs)
                    if (id == item->GetId()) return run();
        // Reached when no label is equal, "&" included, or when the item found has no action in
        // runs. The failure is recorded but the test goes on, so later checks may fail as well.
        ADD_FAILURE() << "no menu item " << label;
    }
    // Waits for the end of an archive, good or bad: true means that it finished, not that it
    // worked. Messages from before count too, so a test that makes a second archive must clear
    // said first, or the old "Zip archive created." ends the wait at once.
    bool zip_finished() {
        return wait_until(
            [&] {
                // Jobs posted to the manual scheduler run when they are asked to, so each poll
                // runs them; otherwise the result of the work would never reach said or prompts.
                scheduler.run_posted();
                // Searching backwards from position 0 can match at the very start alone, which
                // makes this a test for a prefix. The count that follows the sentence is left to
                // the caller to check.
                return std::any_of(said.begin(), said.end(),
                                   [](const std::string& s) {
                                       return s.rfind("Zip archive created.", 0) == 0;
                                   }) ||
                       std::any_of(prompts.shown.begin(), prompts.shown.end(), [](const auto& m) {
                           return m.first.rfind("Zip archive could not be created.", 0) == 0;
                       });
            },
            30s);
    }

    // Merely a path at first. Until install_recorder puts a program there none can be found, which
    // the first half of the Tag Editor test relies on.
    fs::path apps = dir / "apps";
};

using Menu = std::vector<std::pair<std::string, bool>>;

// Goes from one item of each kind to several. A single item gets the actions for its extension and
// the main menu entry. Two songs get Play alone, and one text file among them leaves a single
// disabled line.
TEST_F(EditWindow, SendToQuilmoOffersWhatTheChosenItemsExtensionsAllow) {
    const fs::path folder = dir / "Media";
    for (const char* n :
         {"song.mp3", "second.mp3", "clip.wav", "list.m3u", "notes.txt", "Report.docx"})
        write_bytes(folder / n, "x");
    fs::create_directories(folder / "Album");
    open(folder);
    const std::string add = "Add to Quilmo &Main Menu";
    // Menus are compared whole, in order and with the enabled state, so a new entry or a changed
    // label must be entered in each case it affects.
    const struct {
        std::vector<std::string> tagged;
        Menu menu;
    } cases[] = {
        {{"song.mp3"},
         {{"&Play with Quilmo Media Centre", true},
          {"Add to Quilmo Media Centre &Queue", true},
          {"&Tag with Quilmo Tag Editor", true},
          {"&Convert with Quilmo Audio Converter", true},
          {add, true}}},
        {{"clip.wav"},
         {{"&Play with Quilmo Media Centre", true},
          {"Add to Quilmo Media Centre &Queue", true},
          {"&Convert with Quilmo Audio Converter", true},
          {add, true}}},
        {{"list.m3u"},
         {{"&Play with Quilmo Media Centre", true},
          {"Add to Quilmo Media Centre &Queue", true},
          {add, true}}},
        {{"Report.docx"}, {{"Open in &QuilmoWord", true}, {add, true}}},
        {{"Album"},
         {{"&Play with Quilmo Media Player", true},
          {"&Convert folder with Quilmo Audio Converter", true},
          {add, true}}},
        {{"song.mp3", "second.mp3"}, {{"&Play with Quilmo Media Player", true}}},
        {{"song.mp3", "second.mp3", "notes.txt"}, {{"No Quilmo actions available", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tagged.front() + " and " + std::to_string(c.tagged.size() - 1) + " more");
        // The tags of the case before would otherwise be toggled off, or be added to this
        // selection.
        frame->clear_tags();
        // One name is focused and not tagged, which also checks that the menu goes by the focused
        // row when nothing is tagged.
        if (c.tagged.size() == 1)
            focus_row(c.tagged.front());
        else
            tag_rows(c.tagged);
        EXPECT_EQ(send_menu(), c.menu);
    }
}

TEST_F(EditWindow, SendingStartsTheInstalledProgramByItsArgumentsOrSaysItIsMissing) {
    // The spaces and the apostrophe would split or break a command line put together for a shell.
    // The recorder must get the path back as one argument.
    const fs::path song = dir / "Songs" / "it's a song.mp3";
    write_bytes(song, "x");
    open(song.parent_path());
    focus_row("it's a song.mp3");

    // Nothing is installed yet, so the same menu item must say that the program is missing. It is
    // chosen again below once the recorder is there.
    run_menu_item(&QuilmoFileManagerFrame::build_quilmo_send_menu, "&Tag with Quilmo Tag Editor");
    EXPECT_TRUE(heard("Quilmo Tag Editor was not found."));

    // The tag editor is reached through the media centre's program with --edit-tags, so the
    // recorder takes that program's name.
    const fs::path args = install_recorder(apps, "QuilmoMediaCentre");
    run_menu_item(&QuilmoFileManagerFrame::build_quilmo_send_menu, "&Tag with Quilmo Tag Editor");
    EXPECT_TRUE(heard("Sent to Quilmo Tag Editor."));
    // The program runs as a process of its own and may write after the menu item has returned. The
    // assertion also keeps the read below from a file that is not there.
    ASSERT_TRUE(wait_until([&] { return fs::exists(args); }));
    EXPECT_EQ(lines_of(read_bytes(args)),
              (std::vector<std::string>{"--show-main-window", "--edit-tags", song.string()}));
}

TEST_F(EditWindow, AnItemIsAddedToTheMainMenuOnceAndAnUnreadableMenuIsLeftAlone) {
    const fs::path song = dir / "Songs" / "Morning.mp3";
    write_bytes(song, "x");
    open(song.parent_path());
    focus_row("Morning.mp3");
    // The entry is named without the extension: Morning.mp3 becomes "Morning" with the full path
    // as its target.
    frame->on_add_to_main_menu();
    EXPECT_TRUE(heard("Morning added to Quilmo Main Menu."));
    said.clear();
    frame->on_add_to_main_menu();
    EXPECT_TRUE(heard("Morning is already on the Quilmo Main Menu."))
        << ::testing::PrintToString(said);
    // Read back through the shell's own loader, to show that the second attempt added no second
    // entry.
    const auto items =
        shell::main_menu::items_of(shell::main_menu::load_main_menu(main_menu_file()));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().name, "Morning");
    EXPECT_EQ(items.front().target, song.string());

    // A menu that cannot be parsed must not be taken for an empty one, since saving over it would
    // lose what it held. The file has to come out byte for byte the same.
    write_bytes(main_menu_file(), "{ not json");
    focus_row("Morning.mp3");
    frame->on_add_to_main_menu();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_NE(prompts.shown.back().first.find("could not be read"), std::string::npos);
    EXPECT_EQ(read_bytes(main_menu_file()), "{ not json");
}

TEST_F(EditWindow, RenameKeepsTheExtensionAndNeverReplaces) {
    const fs::path folder = dir / "Docs";
    write_bytes(folder / "Report.docx", "report");
    write_bytes(folder / "Taken.docx", "taken");
    fs::create_directories(folder / "Old folder");
    open(folder);

    std::string typed;
    // typed is captured by reference, so one callback answers each case with the name set just
    // before it.
    prompts.text = [&](const std::string&) { return std::optional<std::string>(typed); };
    // The cases build on each other: Summary.docx exists for the second because the first made it.
    // A file keeps its extension, so "Taken" means Taken.docx and meets the file already there,
    // while a folder takes "New.folder" as typed.
    const struct {
        std::string row, typed, heard;
        std::vector<std::string> names_after;
    } cases[] = {
        {"Report.docx",
         "Summary",
         "Renamed to Summary.docx.",
         {"Old folder", "Summary.docx", "Taken.docx"}},
        {"Summary.docx",
         "Taken",
         "An item with that name already exists.",
         {"Old folder", "Summary.docx", "Taken.docx"}},
        {"Summary.docx",
         "a/b",
         "The new name cannot contain a slash.",
         {"Old folder", "Summary.docx", "Taken.docx"}},
        {"Old folder",
         "New.folder",
         "Renamed to New.folder.",
         {"New.folder", "Summary.docx", "Taken.docx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        focus_row(c.row);
        typed = c.typed;
        said.clear();
        frame->on_rename();
        EXPECT_TRUE(heard(c.heard)) << ::testing::PrintToString(said);
        EXPECT_EQ(names(), c.names_after);
    }
    // The pair holds the text of the question and then the title of the box.
    EXPECT_EQ(prompts.text_requests.front(),
              (std::pair<std::string, std::string>{"Type the new name.", "Rename"}));
    EXPECT_EQ(frame->selected_item()->display_name(), "New.folder");
    // The contents show that the refused renames neither moved nor replaced a file, which the list
    // of names alone could not tell.
    EXPECT_EQ(read_bytes(folder / "Summary.docx"), "report");
    EXPECT_EQ(read_bytes(folder / "Taken.docx"), "taken");

    // A name the file system refuses shows its reason and changes nothing.
    focus_row("Taken.docx");
    // File names on Linux's usual file systems end at 255 bytes, so 300 letters pass the frame's
    // own checks and are refused by the system.
    typed = std::string(300, 'n');
    frame->on_rename();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_NE(prompts.shown.back().first.find("too long"), std::string::npos)
        << prompts.shown.back().first;
    EXPECT_EQ(read_bytes(folder / "Taken.docx"), "taken");
}

TEST_F(EditWindow, NewFolderAndNewDocumentOpenedInQuilmoWord) {
    const fs::path folder = dir / "Work";
    fs::create_directories(folder);
    // Installed before the document is made, because making one also sends it to QuilmoWord.
    const fs::path args = install_recorder(apps, "QuilmoWord");
    open(folder);
    std::string typed;
    prompts.text = [&](const std::string&) { return std::optional<std::string>(typed); };

    // The spaces at both ends must be cut: the folder is "Plans", both on disk and in the message.
    typed = "  Plans  ";
    frame->on_new_folder();
    EXPECT_TRUE(fs::is_directory(folder / "Plans"));
    EXPECT_TRUE(heard("Folder created: Plans."));
    EXPECT_EQ(frame->selected_item()->display_name(), "Plans");

    // A name without an extension gets .txt, and the new file is empty.
    typed = "Notes";
    frame->on_new_document();
    ASSERT_TRUE(fs::is_regular_file(folder / "Notes.txt"));
    EXPECT_EQ(fs::file_size(folder / "Notes.txt"), 0u);
    EXPECT_EQ(frame->selected_item()->display_name(), "Notes.txt");
    EXPECT_TRUE(heard("Sent to QuilmoWord."));
    ASSERT_TRUE(wait_until([&] { return fs::exists(args); }));
    EXPECT_EQ(lines_of(read_bytes(args)),
              (std::vector<std::string>{"--open-file", (folder / "Notes.txt").string()}));

    // "Notes" becomes Notes.txt again, which exists by now, and .doc is not among the plain text
    // extensions. Both boxes must come before anything is written.
    const struct {
        std::string typed, shown;
    } refused[] = {
        {"Notes.doc",
         "Use a plain text document extension such as .txt, .md, .html, .ini, .json, .jkm, .cue or "
         ".xml."},
        {"Notes", "An item with that name already exists."},
    };
    for (const auto& r : refused) {
        typed = r.typed;
        frame->on_new_document();
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.back().first, r.shown);
    }
    EXPECT_FALSE(fs::exists(folder / "Notes.doc"));
    EXPECT_EQ(fs::file_size(folder / "Notes.txt"), 0u);
}

TEST_F(EditWindow, AZipHasAnEntryPerFolderLeavesLinksOutAndAFailedRewriteKeepsTheOldArchive) {
    const fs::path folder = dir / "Pictures";
    // Three files of 5000 bytes, 4 bytes and 5 MiB, an empty folder and a link that leads out of
    // the tree. The link must not bring a system file into the archive.
    write_bytes(folder / "Photos" / "beach.jpg", std::string(5000, 'b'));
    write_bytes(folder / "Photos" / "2024" / "snow.jpg", "snow");
    write_bytes(folder / "Photos" / "2024" / "clip.raw", std::string(5u << 20, 'c'));  // streamed
    fs::create_directories(folder / "Photos" / "Empty");
    fs::create_symlink("/etc/hostname", folder / "Photos" / "link.txt");
    open(folder);
    focus_row("Photos");
    // Accepts the folder and name that the frame suggests, as pressing Save at once would.
    prompts.save_file = [](const shell::FileRequest& r) {
        return std::optional<std::string>(r.folder + "/" + r.file_name);
    };
    keys_to_list("ctrl+4");
    // The key goes through the window's event loop, so the request arrives some time after
    // keys_to_list returns.
    ASSERT_TRUE(wait_until([&] { return !prompts.save_requests.empty(); }));
    const auto& request = prompts.save_requests.front();
    EXPECT_EQ(request.title, "Create zip archive");
    EXPECT_EQ(request.file_name, "Photos.zip");
    EXPECT_EQ(request.folder, folder.string());
    EXPECT_EQ(request.wildcard, "Zip archive (*.zip)|*.zip");
    ASSERT_TRUE(zip_finished());
    EXPECT_TRUE(heard("Creating zip archive with 1 item."));
    // The first message counts what was chosen, one folder. The second counts the files packed:
    // beach.jpg, snow.jpg and clip.raw make 3, although the archive has 6 entries with its three
    // folders.
    EXPECT_TRUE(heard("Zip archive created. 3 items.")) << ::testing::PrintToString(said);
    EXPECT_EQ(frame->selected_item()->display_name(), "Photos.zip");

    const fs::path zip = folder / "Photos.zip";
    int status = -1;
    const std::string test = run_output({"unzip", "-t", zip.string()}, &status);
    EXPECT_EQ(status, 0) << test;
    // Sorted by bytes, as the order inside the archive is not part of the check; capitals come
    // first, so "Photos/Empty/" stands before "Photos/beach.jpg".
    auto entries = lines_of(run_output({"zipinfo", "-1", zip.string()}));
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Photos/", "Photos/2024/", "Photos/2024/clip.raw",
                                                 "Photos/2024/snow.jpg", "Photos/Empty/",
                                                 "Photos/beach.jpg"}));

    // The rewrite runs out of room: the old archive stays as it was, no part is left.
    const std::string before = read_bytes(zip);
    // Random bytes hardly compress, so these 400000 cannot fit under the limit of 100000 set
    // below. The fixed seed gives the same bytes in each run.
    std::string noise(400000, '\0');
    std::mt19937 random(7);
    for (auto& ch : noise) ch = static_cast<char>(random());
    write_bytes(folder / "Photos" / "big.raw", noise);
    // The success message of the first archive would otherwise end zip_finished before the second
    // has been tried.
    said.clear();
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // A copy with just the soft limit lowered. The hard limit stays, so the process may raise the
    // soft one again afterwards.
    rlimit small = old_limit;
    small.rlim_cur = 100000;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. While it is
    // ignored, the write fails with an error that the frame can report.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    focus_row("Photos");
    frame->on_create_zip();
    // Kept in a variable and asserted after the limit and the handler are restored. An assertion
    // here would leave the test at once, and later tests would run with both still changed.
    const bool done = zip_finished();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(done);
    ASSERT_FALSE(prompts.shown.empty()) << ::testing::PrintToString(said);
    EXPECT_EQ(prompts.shown.back().first.rfind("Zip archive could not be created. ", 0), 0u);
    EXPECT_FALSE(heard("Zip archive created. 4 items."));
    // The old archive must be the same byte for byte, so the new one may take its place only when
    // it is complete.
    EXPECT_EQ(read_bytes(zip), before);
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(EditWindow, AFolderShortcutIsAValidLauncherThatOpensTheFolderHere) {
    const fs::path desktop = platform::known_folder(platform::KnownFolder::Desktop);
    fs::create_directories(desktop);
    fs::create_directories(dir / "Music");
    open(dir.path());
    focus_row("Music");
    // The suggestion is accepted unchanged, so the launcher's path below also checks the name
    // suggested for it.
    prompts.save_file = [](const shell::FileRequest& r) {
        return std::optional<std::string>(r.folder + "/" + r.file_name);
    };
    frame->on_create_shortcut();
    EXPECT_TRUE(heard("Shortcut created."));
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    // The shortcut is offered for the desktop, not for the folder on view.
    EXPECT_EQ(prompts.save_requests.front().folder, desktop.string());
    const fs::path launcher = desktop / "Music - Quilmo File Manager.desktop";
    ASSERT_TRUE(fs::exists(launcher));
    int status = -1;
    // The freedesktop validator exits with an error for a malformed launcher, and its output
    // becomes the failure text.
    const std::string problems = run_output({"desktop-file-validate", launcher.string()}, &status);
    EXPECT_EQ(status, 0) << problems;
    const auto link = platform::read_shell_link(launcher);
    ASSERT_TRUE(link);
    // The launcher starts the program that is running now, here the test itself, with the folder
    // as its single argument.
    EXPECT_EQ(link->target, platform::executable_path());
    EXPECT_EQ(link->arguments, std::vector<std::string>{(dir / "Music").string()});
}

TEST_F(EditWindow, SendToCopiesIntoAFolderAndGivesALauncherThePaths) {
    const fs::path send_to = send_to_dir();
    fs::create_directories(send_to / "Backup");
    // A file of the same name with other contents makes the send ask before replacing it.
    write_bytes(send_to / "Backup" / "a.txt", "old");
    const fs::path got = dir / "got.txt";
    // The same write and rename as in install_recorder. The path stands in single quotes in the
    // script, so the test folder's name must hold no apostrophe.
    write_bytes(dir / "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + got.string() +
                                       ".part' && mv '" + got.string() + ".part' '" + got.string() +
                                       "'\n");
    fs::permissions(dir / "record.sh", fs::perms::owner_all);
    platform::ShellLink link;
    link.target = dir / "record.sh";
    link.name = "Record";
    platform::write_shell_link(send_to / "Record.desktop", link);

    write_bytes(dir / "Out" / "a.txt", "new");
    write_bytes(dir / "Out" / "b.txt", "b");
    open(dir / "Out");
    // The exact list, folder before launcher. An entry left by another test would break it.
    EXPECT_EQ(frame->send_to_entries(),
              (std::vector<fs::path>{send_to / "Backup", send_to / "Record.desktop"}));
    EXPECT_EQ(sendto_display_name(send_to / "Record.desktop"), "Record");
    tag_rows({"a.txt", "b.txt"});
    // No keeps the old a.txt and leaves it out of the count, hence one item sent for two tagged.
    prompts.answer = [](const shell::Question&) { return shell::Answer::No; };
    frame->on_send_to(send_to / "Backup");
    EXPECT_TRUE(heard("1 item sent."));
    EXPECT_EQ(read_bytes(send_to / "Backup" / "a.txt"), "old");
    EXPECT_EQ(read_bytes(send_to / "Backup" / "b.txt"), "b");

    // The tags outlive the first send, so the launcher gets both paths, in the order of the list.
    frame->on_send_to(send_to / "Record.desktop");
    EXPECT_TRUE(heard("2 items sent."));
    ASSERT_TRUE(wait_until([&] { return fs::exists(got); }));
    EXPECT_EQ(lines_of(read_bytes(got)),
              (std::vector<std::string>{(dir / "Out" / "a.txt").string(),
                                        (dir / "Out" / "b.txt").string()}));
}

// A launcher whose program has gone, chosen by keys from the context menu: the box
// says what happened in this system's words.
TEST_F(EditWindow, ASendToLauncherThatCannotStartSaysWhyByKeys) {
    platform::ShellLink link;
    link.target = dir / "gone.sh";
    link.name = "Gone";
    platform::write_shell_link(send_to_dir() / "Gone.desktop", link);
    // A scope guard: the deleter ignores its pointer, and &link is there because unique_ptr calls
    // no deleter for null. It removes the launcher even when an assertion ends the test early; a
    // leftover would upset the test that expects an exact Send To list.
    const std::unique_ptr<void, void (*)(void*)> gone_removed(
        &link, [](void*) { fs::remove(send_to_dir() / "Gone.desktop"); });
    write_bytes(dir / "Out" / "a.txt", "a");
    open(dir / "Out");
    focus_row("a.txt");
    // The menu runs a loop of its own: the keys go from a timer, each once the item
    // the last one reached was read. "t" marks four items, each press the next; the
    // fourth is Send to, and Right opens it on Gone.
    shell::testing::HeardLog menu_heard;
    // The state of the key sequence: 0 opens the menu, 1 looks for Send to, 2 for Gone in the
    // submenu, 3 presses Return. sent says that the step's key has gone and its reading is
    // awaited; tries counts further presses within the step.
    int step = 0, tries = 0;
    bool sent = false;
    const auto read_since = [&](const std::string& part) {
        for (const auto& h : menu_heard.since_mark())
            if (h.kind == "read" && h.text.find(part) != std::string::npos) return true;
        return false;
    };
    const auto press = [&](const std::string& keys) {
        // Marked before the keys go out, so even a quick reading counts as following them.
        menu_heard.mark();
        send_keys(keys);
        sent = true;
    };
    ASSERT_TRUE(focus_list());
    shell::testing::Poller keys(
        [&] {
            if (!sent) {
                press(step == 0 ? "shift+F10" : step == 1 ? "t" : step == 2 ? "Right" : "Return");
                return step == 3;
            }
            // Other tests' Send To items may come before Gone in the submenu.
            if ((step == 1 || step == 2) && read_since(", ") &&
                !read_since(step == 1 ? "Send to" : "Gone")) {
                // A reading with a comma that is not the wanted one means another item was
                // reached, so the key goes again. With the first press that makes up to 8; after
                // that the poller runs into its time limit.
                if (++tries < 8) press(step == 1 ? "t" : "Down");
                return false;
            }
            // The wanted reading has come. The next poll sends the following step's key.
            if (!read_since(step == 0 ? "menu" : step == 1 ? "Send to" : "Gone")) return false;
            ++step;
            sent = false;
            tries = 0;
            return false;
        },
        [] { send_keys("Escape Escape Escape"); }, 20s);
    // Longer than the poller's own 20 seconds, so it gives up first and its Escapes close the
    // menus.
    ASSERT_TRUE(wait_until([&] { return keys.done(); }, 25s));
    std::string read;
    for (const auto& h : menu_heard.since_mark()) read += " [" + h.kind + ": " + h.text + "]";
    ASSERT_FALSE(keys.timed_out())
        << "Send to's Gone was never reached (step " << step << "); heard" << read;
    ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }, 10s));
    EXPECT_EQ(prompts.shown.back().first, "Send To failed: the program it starts was not found.");
}

// Owns org.freedesktop.FileManager1 on the session bus and writes the URIs of each
// ShowItems call to a file.
class FileManagerRecorder {
  public:
    // Returns once the name is owned, or records a failure after 15 seconds. Without that wait,
    // the frame's call could reach the bus before anything here answers it.
    explicit FileManagerRecorder(const fs::path& folder) : out_(folder / "shown.txt") {
        const fs::path script = folder / "recorder.py";
        // The script adds the URIs to its output file before it replies, so a caller that waits
        // for the reply finds them written. It creates the ready file when it gets the name and
        // exits if it cannot have it or loses it.
        write_bytes(script, R"(import sys
from gi.repository import Gio, GLib
XML = """<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""
out, ready = sys.argv[1], sys.argv[2]
def call(conn, sender, path, iface, method, params, invocation):
    with open(out, "a") as f:
        f.write("\n".join(params.unpack()[0]) + "\n")
    invocation.return_value(None)
def bus_acquired(conn, name):
    conn.register_object("/org/freedesktop/FileManager1", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call)
def name_acquired(conn, name):
    open(ready, "w").close()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.REPLACE,
                 bus_acquired, name_acquired, lambda *a: sys.exit(1))
GLib.MainLoop().run()
)");
        const fs::path ready = folder / "ready";
        process_ = std::make_unique<platform::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", script.string(), out_.string(), ready.string()});
        // EXPECT is used because googletest's ASSERT macros cannot stand in a constructor.
        EXPECT_TRUE(wait_until([&] { return fs::exists(ready); }, 15s))
            << "the recorder did not own the name";
    }
    // Empty until the first call. Each call adds its URIs one per line, so two calls for one item
    // give the same line twice.
    std::string shown() const { return fs::exists(out_) ? read_bytes(out_) : ""; }

  private:
    fs::path out_;
    std::unique_ptr<platform::ChildProcess> process_;
};

TEST_F(EditWindow, ShowInTheDesktopsFileManagerAndTheScreenReaderMenu) {
    const fs::path folder = dir / "Scans";
    write_bytes(folder / "page one.png", "png");
    fs::create_directories(folder / "Sub");
    FileManagerRecorder recorder(dir.path());
    open(folder);
    focus_row("page one.png");
    // Only spaces are escaped here, so the test folder's path must hold no other character that a
    // URI would escape.
    const std::string uri =
        "file://" + base::replace_all(folder.string(), " ", "%20") + "/page%20one.png";

    // Chosen by its letter from the context menu, which runs a loop of its own: the
    // letter goes from a timer once the menu was read.
    shell::testing::HeardLog menu_heard;
    ASSERT_TRUE(focus_list());
    menu_heard.mark();
    send_keys("shift+F10");
    bool chosen = false;
    shell::testing::Poller keys(
        [&] {
            // Once the letter has gone, the sequence is done when the recorder has been called.
            if (chosen) return !recorder.shown().empty();
            for (const auto& h : menu_heard.since_mark())
                if (h.kind == "read" && h.text.find("menu") != std::string::npos) {
                    send_keys("m");
                    chosen = true;
                }
            return false;
        },
        [] { send_keys("Escape Escape"); }, 20s);
    ASSERT_TRUE(wait_until([&] { return keys.done(); }, 25s));
    EXPECT_FALSE(keys.timed_out()) << "m did not choose the item from the context menu";
    EXPECT_TRUE(wait_until([&] { return recorder.shown() == uri + "\n"; })) << recorder.shown();

    run_menu_item(&QuilmoFileManagerFrame::build_jaws_menu,
                  "Describe &Picture with the Screen Reader");
    EXPECT_TRUE(heard("Screen reader command not available. Opening the desktop's file manager."));
    // Checked without a wait, so it relies on the frame staying in the call until the recorder,
    // which writes first, has replied.
    EXPECT_EQ(recorder.shown(), uri + "\n" + uri + "\n");
    // These tools work on files, so a folder must be answered with a message.
    focus_row("Sub");
    run_menu_item(&QuilmoFileManagerFrame::build_jaws_menu,
                  "Recognise &Text with the Screen Reader");
    EXPECT_TRUE(heard("Screen reader tools are available for files."));

    shell::testing::HeardLog log;
    run_menu_item(&QuilmoFileManagerFrame::build_jaws_menu, "Screen Reader &Settings");
    EXPECT_TRUE(heard("Screen reader settings opened."));
    EXPECT_TRUE(wait_until([&] { return log.heard("script", "RunJAWSSettings"); }));
}

}  // namespace
