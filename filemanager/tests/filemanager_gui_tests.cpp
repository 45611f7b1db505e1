// The file manager's window on the virtual desktop, with the manual scheduler and
// the speech it makes recorded: rows and where-am-I, archives, the reading column,
// tags and sizes, the Braille status, devices and the eject.
#include <fstream>
#include <tuple>

#include <quilmo/platform/accessibility.h>

#include "filemanager/tests/window_fixture.h"
#include "shell/tests/heard_log.h"

namespace {

// Set up before the first test and owned by googletest, so settings, trash and clipboard files
// land in a home of the tests' own.
const auto* const filemanager_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

TEST_F(FileManagerWindow, RowsInNaturalOrderWithWhereAmITagsAndTheEmptyFolder) {
    const fs::path music = dir / "Music";
    // Created out of order, so that the natural order has to come from the window: a sort by
    // characters would put "Track 10" before "Track 2".
    for (const char* n : {"Track 10", "Track 2", "Track 11", "Track 9", "Track 1"})
        write_bytes(music / n, "x");
    fs::create_directories(dir / "Empty");
    open(music);
    EXPECT_EQ(names(), (Names{"Track 1", "Track 2", "Track 9", "Track 10", "Track 11"}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), music.string() + " - Quilmo File Manager");
    EXPECT_EQ(frame->status_line()->GetLabel().utf8_string(),
              "5 items. 0 tagged. " + music.string());

    // Indexes count from 0 and the spoken place from 1, so index 2 is "3 of 5".
    frame->set_focused_index(2);
    keys_to_list("ctrl+shift+i");
    ASSERT_TRUE(
        wait_until([&] { return heard("Files, " + music.string() + ", Track 9, 3 of 5."); }));
    frame->toggle_tag();
    EXPECT_TRUE(heard("Tagged."));  // no sound preference: speech only
    EXPECT_EQ(frame->where_am_i_text(), "Files, " + music.string() + ", Track 9 tagged, 3 of 5.");
    EXPECT_EQ(frame->status_line()->GetLabel().utf8_string(),
              "5 items. 1 tagged. " + music.string());
    frame->toggle_tag();
    EXPECT_TRUE(heard("Tag removed."));

    // The current view is handed over as the history entry; going back at the end must return to
    // it with "Track 9" still focused.
    ASSERT_TRUE(frame->load_folder(dir / "Empty", frame->current_view_history_entry()));
    EXPECT_EQ(names(), Names{"Empty folder"});
    // The placeholder is a row of the list but not an item, so the place is given as "0 items".
    EXPECT_EQ(frame->where_am_i_text(), "Files, " + (dir / "Empty").string() + ", 0 items.");
    // Cleared so that the empty check shows that opening the placeholder says nothing at all.
    said.clear();
    frame->on_open_item();  // the placeholder opens nothing
    EXPECT_TRUE(said.empty());

    // A file's path is no folder. The view must stay where it was, and no history step may be
    // added, or go_back below would not reach Music.
    EXPECT_FALSE(frame->load_folder(dir / "Music" / "Track 1"));
    EXPECT_TRUE(heard("Folder not found."));
    EXPECT_EQ(frame->view().current_path, dir / "Empty");
    frame->go_back();
    EXPECT_EQ(frame->view().current_path, music);
    EXPECT_EQ(frame->selected_item()->display_name(), "Track 9");
}

TEST_F(FileManagerWindow, ArchivesBrowseTheirFoldersAndMembersOpenOnlyInsideTheZipClipboard) {
    const fs::path zip = dir / "Files" / "pack.ZIP";
    fs::create_directories(zip.parent_path());
    // The members test how names become folders. After C++ and Python have read the escapes, the
    // third is a\e.txt, with a backslash that must count as a separator. The last begins with
    // "..", which has to be shown as a folder and not followed upwards. The archive's own name has
    // its suffix in capitals.
    write_bytes(dir / "make.py",
                "import zipfile,sys\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                "    z.writestr('a/b/c.txt', 'c')\n"
                "    z.writestr('d.txt', 'dd')\n"
                "    z.writestr('a\\\\e.txt', 'eee')\n"
                "    z.writestr('../../x', 'escape')\n");
    // The paths stand in single quotes for the shell, so the test folder's name must hold no
    // apostrophe.
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + zip.string() + "'")
                        .c_str()),
        0);
    open(zip.parent_path());
    focus_row("pack.ZIP");
    frame->on_open_item();
    ASSERT_TRUE(frame->view().in_archive());
    EXPECT_EQ(names(), (Names{"..", "a", "d.txt"}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), zip.string() + " - Quilmo File Manager");
    focus_row("a");
    frame->on_open_item();
    // "b" is implied by a/b/c.txt and "e.txt" comes from the member with the backslash.
    EXPECT_EQ(names(), (Names{"b", "e.txt"}));
    EXPECT_EQ(frame->view().archive_folder, "a");
    frame->go_back();
    EXPECT_EQ(names(), (Names{"..", "a", "d.txt"}));

    // Here ".." is a folder of the archive like any other. Opening it twice goes down to ../..,
    // where x is listed.
    focus_row("..");
    frame->on_open_item();
    focus_row("..");
    frame->on_open_item();
    focus_row("x");
    frame->on_open_item();  // the default program may be missing here: a box, not a crash
    // The member is extracted in the background and finished by a posted job, so each poll has to
    // run the scheduler.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !frame->extraction_running();
    }));
    // There must be a single copy, exactly one folder below the zip clipboard folder. Had the ".."
    // parts been used, x would lie higher up; the two checks after the loop look at such places.
    int copies = 0;
    for (const auto& e : fs::recursive_directory_iterator(zip_clipboard_dir()))
        if (e.path().filename() == "x") {
            ++copies;
            EXPECT_EQ(e.path().parent_path().parent_path(), zip_clipboard_dir());
            EXPECT_EQ(read_bytes(e.path()), "escape");
        }
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists(data_dir().parent_path() / "x"));

    write_bytes(dir / "Files" / "fake.zip", "not a zip");
    // Three steps back: from ../.. to .., then to the archive's top, then to the folder that holds
    // it.
    frame->go_back();
    frame->go_back();
    frame->go_back();
    focus_row("fake.zip");
    frame->on_open_item();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "This zip file could not be opened.");
}

// Closing the box of a failed reload activates the window again: that activation
// must not start the same failure over.
TEST_F(FileManagerWindow, AFailedReloadOnActivationShowsItsBoxOnce) {
    const fs::path zip = dir / "z.zip";
    write_bytes(dir / "make.py",
                "import zipfile,sys\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('a.txt', 'a')\n");
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + zip.string() + "'")
                        .c_str()),
        0);
    open(dir.path());
    ASSERT_TRUE(frame->load_archive(zip, ""));
    // With the archive intact, an activation reloads without a box, so the box below comes from
    // the damage alone.
    frame->on_activate_reload();
    EXPECT_TRUE(prompts.shown.empty());
    // The file is damaged behind the window's back, as another program might do it.
    write_bytes(zip, "damaged now");
    frame->on_activate_reload();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "This zip file could not be opened.");
    // The count must stay at 1. If each activation tried the same failed reload again, closing its
    // box would bring the next one without end.
    frame->on_activate_reload();  // the activation the box's closing brings
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(names(), Names{"a.txt"});  // the list as it was
}

TEST_F(FileManagerWindow, TheReadingColumnIsHeardWithTheArrows) {
    fs::create_directories(dir / "Top" / "Folder One");
    open(dir / "Top");
    // A folder is used because it has no size, so an empty cell has to be read as "Blank".
    frame->set_focused_index(0);
    keys_to_list("Right");
    ASSERT_TRUE(wait_until([&] { return heard("Type: Folder"); }));
    send_keys("Right");
    ASSERT_TRUE(wait_until([&] { return heard("Size: Blank"); }));
    // From Size, two Lefts reach Type and Name. The third finds no further column, so the name is
    // read again after "Beginning of columns."
    send_keys("Left Left Left");
    ASSERT_TRUE(wait_until([&] { return heard("Beginning of columns. Name: Folder One"); }));
}

TEST_F(FileManagerWindow, TagsStayAcrossFoldersAndSizesSayWhatCouldNotBeMeasured) {
    // Sizes of 1000 and 24 bytes, so the total below shows at once whether the link in Two was
    // followed.
    write_bytes(dir / "One" / "a.txt", std::string(1000, 'a'));
    write_bytes(dir / "Two" / "b.txt", std::string(24, 'b'));
    fs::create_directories(dir / "Three");
    fs::create_symlink(dir / "One", dir / "Two" / "link-to-one");
    open(dir / "One");
    focus_row("a.txt");
    frame->toggle_tag();
    frame->load_folder(dir / "Two");
    focus_row("b.txt");
    frame->toggle_tag();
    frame->load_folder(dir / "Three");
    // Asked from a third, empty folder: the tags belong to the window and not to the folder on
    // view.
    keys_to_list("slash");
    ASSERT_TRUE(wait_until([&] { return heard("2 tagged: a.txt, b.txt"); }));
    frame->report_tag_count();
    EXPECT_TRUE(heard("2 items tagged."));

    // With tags still set, the size would be asked for them and not for the focused row.
    frame->clear_tags();
    EXPECT_TRUE(heard("All tags cleared."));
    frame->load_folder(dir.path());
    focus_row("Two");
    frame->on_report_selected_size();
    EXPECT_TRUE(heard("Calculating selected size."));
    // The 24 bytes are b.txt alone. The link to One is not followed, which would have given 1024,
    // and the last sentence tells that something was left out.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("1 item selected. Total size 24 bytes. Some items could not be measured.");
    }));
}

TEST_F(FileManagerWindow, OnlyTheLastStatusOfABurstIsBrailledOnce) {
    fs::create_directories(dir / "Top");
    open(dir / "Top");
    // Lets a status still waiting from the window's start go out before the record is cleared.
    scheduler.advance(1000ms);
    scripts.clear();
    frame->output_status("First.");
    scheduler.advance(50ms);
    frame->output_status("Second.");
    scheduler.advance(50ms);
    frame->output_status("Third.");
    // Each status starts a wait of 150 ms over again. The third comes at 100 ms, so nothing may be
    // sent up to 249 and everything is due at 250. Without the restart, "First." would have gone
    // out at 150.
    scheduler.advance(149ms);
    EXPECT_TRUE(scripts.empty());
    scheduler.advance(1ms);
    // The text travels as UTF-16 with its byte order mark. The length of 12, two bytes for each of
    // 6 characters, must be given because the bytes hold zeros.
    EXPECT_EQ(scripts, std::vector<std::string>{"BrailleQuilmoStatus:" + std::string("\xFF\xFE") +
                                                std::string("T\0h\0i\0r\0d\0.\0", 12)});
    EXPECT_EQ(frame->status_line()->GetLabel().utf8_string(), "Third.");
}

TEST_F(FileManagerWindow, DevicesAreInTheDriveBoxAndAStandInStickEjects) {
    // The device is a plain folder tree: the folder under devices gives the device its name.
    write_bytes(dir / "devices" / "Mantis" / "Documents" / "book.brf", "brf");
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "devices").c_str(), 1);
    const fs::path stick = dir / "media" / "stick";
    write_bytes(stick / "song.mp3", "s");
    // Lines in the form of Linux's mountinfo: the root and one vfat partition mounted at the
    // test's own folder.
    write_bytes(dir / "mountinfo",
                "21 1 0:19 / / rw - overlay overlay rw\n"
                "23 21 8:17 / " +
                    stick.string() + " rw - vfat /dev/sdb1 rw\n");
    // The partition sdb1 lies in the folder of its disk sdb, whose "removable" file says 1. Both
    // are needed for the drive to count as one that can be ejected.
    write_bytes(dir / "block" / "sdb" / "removable", "1\n");
    fs::create_directories(dir / "block" / "sdb" / "sdb1");
    ::setenv("QUILMO_FAKE_MOUNTINFO", (dir / "mountinfo").c_str(), 1);
    ::setenv("QUILMO_FAKE_SYS_BLOCK", (dir / "block").c_str(), 1);
    open(stick);

    wxChoice* box = frame->drive_box();
    // Local drives come first and devices last; tests below pick the device by taking the last
    // entry.
    ASSERT_EQ(box->GetCount(), 3u);
    EXPECT_EQ(box->GetString(0).utf8_string(), "/ Local disk");
    EXPECT_EQ(box->GetString(1).utf8_string(), stick.string() + " Removable drive");
    EXPECT_EQ(box->GetString(2).utf8_string(), "Mantis Portable device");
    EXPECT_EQ(box->GetSelection(), 1);  // the box follows the folder shown

    box->SetSelection(2);
    frame->open_selected_drive();
    ASSERT_TRUE(frame->view().in_portable_device());
    EXPECT_EQ(names(), Names{"Documents"});
    frame->on_open_item();
    EXPECT_EQ(names(), Names{"book.brf"});
    // A device has no path on this computer; its location is written with backslashes, starting at
    // the device's name.
    EXPECT_EQ(frame->location_field()->GetValue().utf8_string(), "Mantis\\Documents");
    // Two steps back, through the device's top folder to the stick.
    frame->go_back();
    frame->go_back();
    ASSERT_EQ(frame->view().current_path, stick);

    box->SetSelection(1);
    // Answers yes to the one question that is expected; the count below shows that there was no
    // other.
    prompts.answer_all(true);
    frame->on_eject_drive();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].message,
              "Eject USB drive " + stick.string() +
                  "?\n\nMake sure copying and saving to this drive have finished "
                  "before continuing.");
    EXPECT_TRUE(heard("Ejecting USB drive " + stick.string() + "."));
    // The result of the eject comes through a posted job, so its message is not there before the
    // scheduler runs.
    scheduler.run_posted();
    EXPECT_TRUE(
        heard("USB drive " + stick.string() + " has been ejected. It is now safe to remove it."));
    // The folder on view was on the ejected drive, so the window has to move to the root, and the
    // drive leaves the box.
    EXPECT_EQ(frame->view().current_path, fs::path("/"));
    EXPECT_EQ(box->GetCount(), 2u);

    // A drive that is not removable is refused before anything is asked.
    box->SetSelection(0);
    frame->on_eject_drive();
    EXPECT_TRUE(heard("Drive / is not a removable USB drive."));
    // Still the one question from before: the refusal comes without asking.
    EXPECT_EQ(prompts.questions.size(), 1u);
}

TEST_F(FileManagerWindow, TheWindowIsNamedForTheScreenReader) {
    write_bytes(dir / "Top" / "a.txt", "a");
    open(dir / "Top");
    // The check looks the window up by its title and gives 0 when the names are as they should be.
    EXPECT_EQ(shell::testing::atspi_names_check(frame->GetTitle().utf8_string()), 0);
}

// A folder of 50,000 files reloaded by F5 after a file was renamed and one added,
// then sorted again by Ctrl+1: each time the focused row is read once, with the new
// rows' text and its place among them, and no cell of the list is told to the
// screen reader one by one (told for each of 250,000 cells, a reload took seconds).
TEST_F(FileManagerWindow, AManyFileFolderReloadedByItsKeysIsReadOnceWithItsNewRows) {
    constexpr int FILES = 50000;
    const fs::path folder = dir / "Many";
    fs::create_directories(folder);
    // The stream is a temporary, closed at the end of its statement. The files stay empty and no
    // handles pile up.
    for (int i = 0; i < FILES; ++i) std::ofstream(folder / ("Track " + std::to_string(i) + ".mp3"));
    shell::testing::HeardLog log;
    // Counts the readings since the mark that hold the name and end with the place. The size is
    // compared first, because the subtraction would wrap for a reading shorter than the place.
    const auto readings_of = [&](const std::string& name, const std::string& place) {
        int count = 0;
        for (const auto& h : log.since_mark())
            if (h.kind == "read" && h.text.find(name) != std::string::npos &&
                h.text.size() >= place.size() &&
                h.text.compare(h.text.size() - place.size(), place.size(), place) == 0)
                ++count;
        return count;
    };
    open(folder);
    // Down and Up, each read before the next key: the reader has then caught up with
    // the window's start, which it may still be reading after a quiet while.
    for (const auto& [keys, row, place] : {std::tuple{"Down", "Track 1.mp3", "2 of 50000"},
                                           std::tuple{"Up", "Track 0.mp3", "1 of 50000"}}) {
        // Marked before the key, so readings of the window's start cannot pass for the answer to
        // it.
        log.mark();
        keys_to_list(keys);
        ASSERT_TRUE(wait_until([&] { return readings_of(row, place) > 0; }, 30s))
            << shell::testing::HeardLog::joined(log.read());
    }
    // Waits until the reader is quiet, so no late reading falls into the counts below.
    log.settle();
    // The focused row is the one renamed, and its new name still sorts first, before "Track". With
    // one file added the list has 50001 rows, so the focus must be read as "1 of 50001".
    fs::rename(folder / "Track 0.mp3", folder / "A first.mp3");
    std::ofstream(folder / "Track 50000.mp3");
    const std::string total = " of " + std::to_string(FILES + 1);
    const struct {
        const char* keys;
        const char* said;
        std::string place;
    } steps[] = {
        {"F5", "Folder refreshed.", "1" + total},
        {"ctrl+1", "Sorted by name descending.", std::to_string(FILES + 1) + total},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        log.mark();
        said.clear();
        // Counts the cells told to the screen reader from here on, so a new one is made for each
        // step.
        const platform::testing::CellsTold told(frame->file_list());
        keys_to_list(step.keys);
        ASSERT_TRUE(wait_until([&] { return heard(step.said); }, 30s))
            << ::testing::PrintToString(said);
        EXPECT_TRUE(wait_until([&] { return readings_of("A first.mp3", step.place) > 0; }, 30s))
            << shell::testing::HeardLog::joined(log.read());
        // A second reading might still be on its way. The count of one means something only after
        // the reader has gone quiet.
        log.settle();
        const auto read = log.read();
        EXPECT_EQ(read.size(), 1u) << shell::testing::HeardLog::joined(read);
        EXPECT_EQ(readings_of("A first.mp3", step.place), 1)
            << shell::testing::HeardLog::joined(read);
        // The list has some 250,000 cells; fewer than 100 leaves room for the focused row's own.
        EXPECT_LT(told.count(), 100);
    }
    ASSERT_EQ(names().size(), FILES + 1u);
    ASSERT_NE(frame->selected_item(), nullptr);
    EXPECT_EQ(frame->selected_item()->display_name(), "A first.mp3");
    // Descending natural order: the added Track 50000 comes first, and 49999 follows it.
    EXPECT_EQ(names().front(), "Track 50000.mp3");
    EXPECT_EQ(names()[1], "Track 49999.mp3");
    EXPECT_EQ(names().back(), "A first.mp3");
    said.clear();
    keys_to_list("ctrl+shift+i");
    EXPECT_TRUE(wait_until([&] {
        return heard("Files, " + folder.string() + ", A first.mp3, " + std::to_string(FILES + 1) +
                     total + ".");
    })) << ::testing::PrintToString(said);
}

// Tab and Shift+Tab go between the location field and the list: the column headers
// are no stop of their own.
TEST_F(FileManagerWindow, TabAndShiftTabGoBetweenTheLocationAndTheListPastNoHeader) {
    for (const char* n : {"a.txt", "b.txt"}) write_bytes(dir / "Top" / n, n);
    // Made before the window opens, so that the list's first reading is caught for the wait below.
    shell::testing::HeardLog log;
    open(dir / "Top");
    struct Step {
        const char* keys;
        const char* reaches;
    };
    ASSERT_TRUE(focus_list());
    // The list's own reading first: a loaded desktop reads it late.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& h : log.since_mark())
            if (h.kind == "read" && h.event == "focus" && h.text.rfind("Files", 0) == 0)
                return true;
        return false;
    }));
    // Anything still being read from the start would otherwise be taken for the answer to the
    // first key.
    log.settle();
    for (const Step& step :
         {Step{"shift+Tab", "Location"}, Step{"Tab", "Files"}, Step{"shift+Tab", "Location"}}) {
        log.mark();
        send_keys(step.keys);
        // Holds the first focus reading after the key. If a column header were a stop, its reading
        // would come here and the prefix check below would fail.
        std::string first;
        EXPECT_TRUE(wait_until([&] {
            // The assignment inside the condition keeps the text for the checks after the wait; an
            // empty reading does not end it.
            for (const auto& h : log.since_mark())
                if (h.kind == "read" && h.event == "focus") return !(first = h.text).empty();
            return false;
        })) << step.keys
            << " was followed by no focus reading";
        EXPECT_EQ(first.rfind(step.reaches, 0), 0u) << step.keys << " reached " << first;
        // What was read and what holds the focus are checked apart, as a reading alone does not
        // prove where the next key will go.
        wxWindow* held = step.reaches == std::string("Files")
                             ? static_cast<wxWindow*>(frame->file_list())
                             : frame->location_field();
        EXPECT_TRUE(wait_until([&] { return platform::holds_focus(held); })) << step.keys;
    }
}

}  // namespace

namespace {

TEST_F(FileManagerWindow, SearchesSpeakTheirProgressAndNeverEnterLinks) {
    const fs::path tree = dir / "Tree";
    // The 120 files are spread over 7 folders by i % 7, so the search has to go into subfolders to
    // find them all.
    for (int i = 0; i < 120; ++i)
        write_bytes(
            tree / ("folder " + std::to_string(i % 7)) / ("report " + std::to_string(i) + ".txt"),
            "r");
    write_bytes(dir / "Outside" / "report outside.txt", "o");
    // The link leads to a file that would match. Followed, it would make 121 items.
    fs::create_directory_symlink(dir / "Outside", tree / "linked");
    open(tree);
    frame->start_search("report", tree, "document");
    EXPECT_TRUE(heard("Searching."));
    // The search works in the background and hands over its results as posted jobs, so the
    // scheduler is run in each poll.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("Search complete. 120 items.");
    }));
    // Progress is told at each 50 matches, so 120 give two messages before the total.
    EXPECT_TRUE(heard("50 matches found."));
    EXPECT_TRUE(heard("100 matches found."));
    EXPECT_TRUE(frame->view().in_search_results);
    EXPECT_EQ(frame->real_items().size(), 120u);
    for (const auto& item : frame->items()) EXPECT_EQ(item.path->find("linked"), std::string::npos);
    EXPECT_EQ(frame->selected_index(), 0u);
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Search results for report, Document, in " +
                                                   tree.string() + " - Quilmo File Manager");
    frame->go_back();
    EXPECT_FALSE(frame->view().in_search_results);
    EXPECT_EQ(frame->view().current_path, tree);

    // The quotes ask for an exact name, and no file has it. The list then holds a placeholder row.
    frame->start_search("\"nothing here\"", tree, "all");
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("No matches.");
    }));
    EXPECT_EQ(names(), Names{"No matches"});

    frame->go_back();
    said.clear();
    frame->start_search("report", tree, "all");
    // The scheduler is not run between the start and the key, so no result can have been shown
    // when Escape arrives.
    keys_to_list("Escape");  // before any result has been shown
    // The request to stop must be in place before the posted jobs run; otherwise the results might
    // be shown first.
    ASSERT_TRUE(wait_until([&] { return frame->search_cancel_requested(); }));
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("Search cancelled.");
    }));
    EXPECT_FALSE(frame->view().in_search_results);
    EXPECT_FALSE(frame->search_running());
}

TEST_F(FileManagerWindow, ThePaletteFindsCommandsByEveryWordAndRunsTheChosenOneAfterItCloses) {
    fs::create_directories(dir / "Top");
    open(dir / "Top");
    // Runs the palette's matching over the frame's own table without opening the dialog. The
    // indexes found point into that table, so the names are taken from the same copy.
    auto listed = [&](const std::string& typed) {
        const auto table = frame->command_definitions();
        std::vector<std::string> out;
        // The palette's own rule and table, as the dialog uses them.
        for (size_t i : shell::matching_commands(table, typed, shell::MatchRule::AllWords, true))
            out.push_back(table[i].name);
        return out;
    };
    // None of these names holds the word "order", so the match must go by more than the name.
    EXPECT_EQ(listed("order"),
              (Names{"Sort by name", "Sort by date created", "Sort by date modified"}));
    EXPECT_EQ(listed("remove"), (Names{"Delete", "Permanently delete", "Eject selected USB drive",
                                       "Tag or remove tag"}));
    // An exact count, so adding or removing a command means changing it here.
    EXPECT_EQ(frame->command_definitions().size(), 41u);

    bool palette_gone_when_run = false;
    // The handler has to be in place first: the palette is modal, and on_command_centre does not
    // return until it has closed.
    NextDialog chooser([&](wxDialog& dialog) {
        auto& palette = dynamic_cast<shell::CommandCentreDialog&>(dialog);
        palette.field()->SetValue("refresh");
        palette.update_matches();
        shell::testing::press(palette.ok_button());
    });
    frame->on_command_centre();
    EXPECT_FALSE(heard("Folder refreshed."));  // not yet: it runs after the palette has gone
    ASSERT_TRUE(wait_until([&] {
        // Set anew at each poll and taken back if a dialog is still shown. The value that remains
        // belongs to the poll in which the message was first heard.
        palette_gone_when_run = true;
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<wxDialog*>(w) && w->IsShown()) palette_gone_when_run = false;
        return heard("Folder refreshed.");
    }));
    EXPECT_TRUE(palette_gone_when_run);
}

TEST_F(FileManagerWindow, SortKeysGoingUpAndBackKeepTheFocusedRows) {
    const fs::path tree = dir / "Tree";
    write_bytes(tree / "Music" / "a.mp3", "a");
    write_bytes(tree / "Music" / "b.mp3", "b");
    write_bytes(tree / "zeta.txt", "z");
    open(tree / "Music");
    focus_row("b.mp3");
    // A key for the column already sorted by turns the order round. A key for another column
    // starts ascending, so Ctrl+1 after Ctrl+2 gives ascending again.
    keys_to_list("ctrl+1");
    ASSERT_TRUE(wait_until([&] { return heard("Sorted by name descending."); }));
    EXPECT_EQ(names(), (Names{"b.mp3", "a.mp3"}));
    send_keys("ctrl+2");
    ASSERT_TRUE(wait_until([&] { return heard("Sorted by date created ascending."); }));
    send_keys("ctrl+1");
    ASSERT_TRUE(wait_until([&] { return heard("Sorted by name ascending."); }));
    focus_row("b.mp3");
    // Going up puts the focus on the folder just left.
    send_keys("alt+Up");
    ASSERT_TRUE(wait_until([&] { return frame->view().current_path == tree; }));
    EXPECT_EQ(frame->selected_item()->display_name(), "Music");
    // Going back restores the row that was focused there, not the first one.
    send_keys("alt+Left");
    ASSERT_TRUE(wait_until([&] { return frame->view().current_path == tree / "Music"; }));
    EXPECT_EQ(frame->selected_item()->display_name(), "b.mp3");
    // Calls go_back more often than there are steps, so the last has to say so and leave the view
    // alone.
    frame->go_back();
    frame->go_back();
    EXPECT_TRUE(heard("No previous folder."));
}

TEST_F(FileManagerWindow, OptionsRefuseAMissingStartFolderAndMergeIntoTheSettings) {
    fs::create_directories(dir / "Top");
    // The window position is a setting that the dialog does not show. It must still be in the file
    // after saving.
    write_bytes(settings_file(), R"({"window": {"x": 3}, "detail_mode": "details"})");
    const std::string before = read_bytes(settings_file());
    open(dir / "Top");
    {
        // Set up before on_options, which runs the dialog and returns after it has closed. The
        // block's end lets go of this handler before the next is made.
        NextDialog options([&](wxDialog& d) {
            auto& o = dynamic_cast<OptionsDialog&>(d);
            o.start_folder_field()->SetValue(wxString::FromUTF8((dir / "gone").string()));
            shell::testing::press(o.save_button());
        });
        frame->on_options();
    }
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "The start folder could not be found.");
    // Refused options may change nothing at all, so the file is compared byte for byte.
    EXPECT_EQ(read_bytes(settings_file()), before);
    {
        NextDialog options([&](wxDialog& d) {
            auto& o = dynamic_cast<OptionsDialog&>(d);
            o.app_name_box()->SetValue(true);
            o.start_folder_field()->SetValue(wxString::FromUTF8((dir / "Top").string()));
            shell::testing::press(o.save_button());
        });
        frame->on_options();
    }
    EXPECT_TRUE(heard("Options saved."));
    // The first option shows at once: the title is now the path without the program's name.
    EXPECT_EQ(frame->GetTitle().utf8_string(), (dir / "Top").string());
    // Read by Python's JSON parser, so the check does not depend on the program's own reader. The
    // 3 shows that the window position was merged and not dropped.
    write_bytes(
        dir / "read.py",
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "print(d['window']['x'], d['remove_app_name_from_title'], d['show_full_path_title'],"
        " d['skip_delete_confirmation'], d['start_folder'])\n");
    FILE* p = ::popen(
        ("/usr/bin/python3 '" + (dir / "read.py").string() + "' '" + settings_file().string() + "'")
            .c_str(),
        "r");
    // The buffer starts as zeros and at most 511 bytes are read, which is ample for the one line
    // printed.
    char buf[512] = {};
    const std::string out(buf, std::fread(buf, 1, sizeof buf - 1, p));
    ::pclose(p);
    EXPECT_EQ(out, "3 True True False " + (dir / "Top").string() + "\n");
}

TEST_F(FileManagerWindow, PropertiesOfAnMp3AndCopiedPaths) {
    const fs::path mp3 = dir / "Top" / "tone.mp3";
    fs::create_directories(mp3.parent_path());
    // Makes a real sound file of 3 seconds at 128 kbit/s, the two values looked for in the
    // properties below.
    ASSERT_EQ(
        std::system(("ffmpeg -loglevel error -f lavfi -i sine=d=3 -b:a 128k '" + mp3.string() + "'")
                        .c_str()),
        0);
    write_bytes(dir / "Top" / "b.txt", "b");
    open(dir / "Top");
    focus_row("tone.mp3");
    // Declared outside the block because the dialog is gone when the text is checked.
    std::string details;
    {
        NextDialog properties([&](wxDialog& d) {
            details = dynamic_cast<PropertiesDialog&>(d).details()->GetValue().utf8_string();
            d.EndModal(wxID_CANCEL);
        });
        frame->on_properties();
    }
    EXPECT_NE(details.find("Length: 0:03"), std::string::npos) << details;
    EXPECT_NE(details.find("Bit rate: 128 kbps"), std::string::npos) << details;
    EXPECT_NE(details.find("Full path: " + mp3.string()), std::string::npos) << details;

    // tone.mp3 is tagged first and b.txt second, but the copied paths follow the list's order.
    frame->toggle_tag();
    focus_row("b.txt");
    frame->toggle_tag();
    keys_to_list("ctrl+shift+p");
    ASSERT_TRUE(wait_until([&] { return heard("Path copied."); }));
    std::string copied;
    // The clipboard is read by another program, as any other would see it, and may take a moment
    // to hold the text.
    ASSERT_TRUE(wait_until([&] {
        const auto r = platform::testing::run("xclip -o -selection clipboard");
        copied = r.output;
        return !copied.empty();
    }));
    // A Windows line ending stands between the paths and none after the last.
    EXPECT_EQ(copied, (dir / "Top" / "b.txt").string() + "\r\n" + mp3.string());
}

}  // namespace

namespace {

// Runs the posted jobs until the paste is over. A test calls it after each on_paste before it
// looks at the files; false means that the time ran out.
bool finished(FileManagerWindow& t, shell::ManualScheduler& scheduler,
              QuilmoFileManagerFrame* frame) {
    (void)t;
    return wait_until([&] {
        scheduler.run_posted();
        return !frame->paste_running();
    });
}

TEST_F(FileManagerWindow, PastesMakeCopyNamesAskBeforeReplacingAndNeverLoseTheOldFile) {
    const fs::path folder = dir / "Docs";
    write_bytes(folder / "Notes.txt", "notes");
    open(folder);
    focus_row("Notes.txt");
    frame->on_copy();
    EXPECT_TRUE(heard("1 item copied."));
    // Pasting into the folder the file came from asks nothing and makes a new name; the second
    // time "(2)" is added because the first copy is there.
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    EXPECT_EQ(read_bytes(folder / "Notes - Copy.txt"), "notes");
    EXPECT_EQ(read_bytes(folder / "Notes - Copy (2).txt"), "notes");
    EXPECT_TRUE(heard("Paste finished. 1 item."));

    // Three files, the second already in the target: No leaves it out, Cancel stops all.
    const fs::path from = dir / "From", to = dir / "To";
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        write_bytes(from / n, std::string("new ") + n);
    write_bytes(to / "b.txt", "old b");
    frame->load_folder(from);
    frame->select_all_items();
    frame->on_copy();
    frame->load_folder(to);
    // a.txt comes before the clash in the list, yet it must not be copied: the question is asked
    // before any file is written, so Cancel leaves the folder as it was.
    prompts.answer = [](const shell::Question&) { return shell::Answer::Cancel; };
    said.clear();
    frame->on_paste();
    EXPECT_TRUE(heard("Paste cancelled."));
    EXPECT_FALSE(fs::exists(to / "a.txt"));
    ASSERT_FALSE(prompts.questions.empty());
    EXPECT_EQ(prompts.questions.back().message,
              "b.txt already exists in this folder.\n\nDo you want to replace it?");
    EXPECT_EQ(prompts.questions.back().default_answer, shell::Answer::No);
    // The same clipboard is pasted again. No leaves out b.txt, so 2 of the 3 files are counted.
    prompts.answer = [](const shell::Question&) { return shell::Answer::No; };
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    EXPECT_TRUE(heard("Paste finished. 2 items."));
    EXPECT_EQ(read_bytes(to / "b.txt"), "old b");
    EXPECT_EQ(read_bytes(to / "c.txt"), "new c.txt");

    // A folder replacing a file of its name: the file goes only once the folder is there.
    write_bytes(dir / "Src" / "Music" / "x.mp3", "x");
    // A file stands where the folder should go.
    write_bytes(to / "Music", "a file in the way");
    frame->load_folder(dir / "Src");
    focus_row("Music");
    frame->on_copy();
    frame->load_folder(to);
    prompts.answer_all(true);
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    EXPECT_EQ(read_bytes(to / "Music" / "x.mp3"), "x");
    // Names beginning with ".qfm-" would be working files of the paste, and none may stay behind.
    for (const auto& e : fs::directory_iterator(to))
        EXPECT_EQ(e.path().filename().string().rfind(".qfm-", 0), std::string::npos) << e.path();
}

TEST_F(FileManagerWindow, ACutInOneWindowIsAMoveInAnotherAndTheCopyIsServedToOtherPrograms) {
    write_bytes(dir / "A" / "move me.txt", "m");
    fs::create_directories(dir / "B");
    open(dir / "A");
    focus_row("move me.txt");
    frame->on_cut();
    EXPECT_TRUE(heard("1 item cut."));
    // The clipboard state file records that this was a cut and which paths it took. Its start is
    // compared as text, layout included, so a change of format shows here.
    const std::string marker = read_bytes(clipboard_state_file());
    EXPECT_EQ(marker.rfind("{\n  \"operation\": \"cut\",\n  \"paths\": [\n    \"" +
                               (dir / "A" / "move me.txt").string(),
                           0),
              0u)
        << marker;

    // Another window knows nothing of the first: the clipboard and the marker tell it.
    auto* other = new QuilmoFileManagerFrame({dir / "B", false}, speaker.get(), scheduler,
                                             [this] { return clock; });
    other->Show();
    other->on_paste();
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !other->paste_running();
    }));
    EXPECT_FALSE(fs::exists(dir / "A" / "move me.txt"));
    EXPECT_EQ(read_bytes(dir / "B" / "move me.txt"), "m");
    // The marker goes with the finished move, as the path in it no longer exists.
    EXPECT_FALSE(fs::exists(clipboard_state_file()));
    other->Destroy();

    write_bytes(dir / "A" / "copy me.txt", "c");
    frame->load_folder(dir / "A");
    focus_row("copy me.txt");
    frame->on_copy();
    // The format that GNOME's file manager uses: the first line says copy or cut, and URIs with
    // escaped spaces follow.
    const auto served =
        platform::testing::run("xclip -o -selection clipboard -t x-special/gnome-copied-files");
    EXPECT_EQ(served.output, "copy\nfile://" + (dir / "A" / "copy%20me.txt").string());
}

TEST_F(FileManagerWindow, DeleteGoesToTheTrashFocusesTheNextRowAndSaysWhatCouldNotGo) {
    const fs::path folder = dir / "Five";
    for (const char* n : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) write_bytes(folder / n, n);
    write_bytes(dir / "Kept" / "inside.txt", "kept");
    fs::create_directories(folder / "Holder");
    fs::create_directory_symlink(dir / "Kept", folder / "Holder" / "link");
    // Deletions then need no answer. It is written before the window opens the folder.
    write_bytes(settings_file(), R"({"skip_delete_confirmation": true})");
    open(folder);
    focus_row("3.txt");
    // False sends the item to the trash; true, further down, deletes it for good.
    frame->on_delete(false);
    EXPECT_TRUE(heard("1 item deleted."));
    // The freedesktop trash lies under XDG_DATA_HOME, or under ~/.local/share if that is not set.
    // The file goes to "files", and a .trashinfo of the same name to "info".
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const fs::path trash =
        (data_home ? fs::path(data_home) : fs::path(std::getenv("HOME")) / ".local/share") /
        "Trash";
    EXPECT_EQ(read_bytes(trash / "files" / "3.txt"), "3.txt");
    EXPECT_TRUE(fs::exists(trash / "info" / "3.txt.trashinfo"));
    // The focus goes to the row that took the deleted one's place.
    EXPECT_EQ(frame->selected_item()->display_name(), "4.txt");

    // A folder deleted for good takes the link inside it, never what the link names.
    focus_row("Holder");
    said.clear();
    keys_to_list("shift+Delete");
    ASSERT_TRUE(wait_until([&] { return heard("1 item deleted."); }))
        << ::testing::PrintToString(said);
    // symlink_status does not follow links, so a link left in the folder's place would be noticed
    // too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "Holder")));
    EXPECT_EQ(read_bytes(dir / "Kept" / "inside.txt"), "kept");

    // A file nothing may remove, even for root.
    ASSERT_TRUE(frame->load_folder("/proc/self"));
    // Entries under /proc cannot be removed. The refusal is counted, and the focus stays on the
    // row.
    focus_row("status");
    frame->on_delete(true);
    EXPECT_TRUE(heard("1 item could not be deleted."));
    EXPECT_EQ(frame->selected_item()->display_name(), "status");
}

TEST_F(FileManagerWindow, VirtualFilesFromAnotherProgramArePastedUnderUniqueNames) {
    fs::create_directories(dir / "In");
    // A python3-made file-group descriptor of two report.pdf, and their contents.
    write_bytes(dir / "descriptor.py",
                "import struct,sys\n"
                "n=int(sys.argv[2])\n"
                "out=struct.pack('<I', n)\n"
                "for i in range(min(n, 2)):\n"
                "    d=bytearray(592)\n"
                "    struct.pack_into('<II', d, 64, 0, 4)\n"
                "    name='report.pdf'.encode('utf-16-le')\n"
                "    d[72:72+len(name)]=name\n"
                "    out+=bytes(d)\n"
                "open(sys.argv[1],'wb').write(out)\n");
    // Puts a descriptor and two contents on the clipboard. The descriptor claims count files but
    // describes two at most. An assertion that fails in here leaves the lambda, not the test.
    auto offer = [&](int count) {
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "descriptor.py").string() + "' '" +
                               (dir / "d.bin").string() + "' " + std::to_string(count))
                                  .c_str()),
                  0);
        ASSERT_TRUE(platform::set_clipboard_data_persistent(
            {{VIRTUAL_FILE_DESCRIPTOR_TARGET, read_bytes(dir / "d.bin")},
             {virtual_file_contents_target(0), "one!"},
             {virtual_file_contents_target(1), "two!"}}));
    };
    offer(2);
    open(dir / "In");
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    EXPECT_TRUE(heard("Paste finished. 2 attachments."));
    // Both files are called report.pdf, so the second gets "(2)" and neither replaces the other.
    EXPECT_EQ(read_bytes(dir / "In" / "report.pdf"), "one!");
    EXPECT_EQ(read_bytes(dir / "In" / "report (2).pdf"), "two!");

    // A claim of 10001 files with records for two: the paste has to refuse it as a whole instead
    // of reading past the data.
    offer(10001);
    said.clear();
    frame->on_paste();
    EXPECT_TRUE(heard("Nothing to paste."));
}

TEST_F(FileManagerWindow, OnADeviceWhatIsRefusedNamesThisComputersThings) {
    write_bytes(dir / "devices" / "Phone" / "Music" / "song.mp3", "song");
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "devices").c_str(), 1);
    open(dir.path());
    wxChoice* box = frame->drive_box();
    // Devices come after the drives, so the last entry is the phone.
    box->SetSelection(static_cast<int>(box->GetCount()) - 1);
    frame->open_selected_drive();
    ASSERT_TRUE(frame->view().in_portable_device());
    const struct {
        const char* keys;
        const char* said;
    } cases[] = {
        {"ctrl+n",
         "Create the document in a folder on this computer, then copy it onto the portable "
         "device."},
        {"ctrl+shift+a",
         "Save the Outlook attachment to a folder on this computer before copying it to a "
         "portable device."},
        {"ctrl+shift+p", "Portable-device items have no path on this computer."},
        {"alt+d Return", "The portable-device location cannot be edited as a folder path."},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the wait ends at this command's message and not at the one
        // before.
        said.clear();
        keys_to_list(c.keys);
        EXPECT_TRUE(wait_until([&] { return !said.empty(); })) << c.keys;
        EXPECT_TRUE(heard(c.said)) << c.keys << ": " << (said.empty() ? "" : said.back());
    }
}

TEST_F(FileManagerWindow, DeviceItemsCopyOutAndFilesCutOntoADeviceAreMoved) {
    write_bytes(dir / "devices" / "Phone" / "Music" / "song.mp3", "song");
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "devices").c_str(), 1);
    write_bytes(dir / "Local" / "tune.mp3", "tune");
    open(dir / "Local");
    wxChoice* box = frame->drive_box();
    box->SetSelection(static_cast<int>(box->GetCount()) - 1);
    frame->open_selected_drive();
    ASSERT_TRUE(frame->view().in_portable_device());
    // The top of a device lists its storage folders and takes no files itself.
    frame->on_paste();
    EXPECT_TRUE(heard(
        "Open Media folder or another storage folder on the portable device before pasting."));
    focus_row("Music");
    frame->on_open_item();
    focus_row("song.mp3");
    frame->on_copy();
    EXPECT_TRUE(heard("1 item copied from portable device."));
    // The copy outlives leaving the device: the paste fetches the file when the window already
    // shows a folder on this computer.
    frame->load_folder(dir / "Local");
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    EXPECT_EQ(read_bytes(dir / "Local" / "song.mp3"), "song");

    focus_row("tune.mp3");
    // Cut here and pasted on the device: a move from one kind of place to the other, so the file
    // has to be written there before it goes here.
    frame->on_cut();
    frame->go_back();
    ASSERT_TRUE(frame->view().in_portable_device());
    focus_row("Music");
    frame->on_open_item();
    frame->on_paste();
    ASSERT_TRUE(finished(*this, scheduler, frame));
    EXPECT_EQ(read_bytes(dir / "devices" / "Phone" / "Music" / "tune.mp3"), "tune");
    EXPECT_FALSE(fs::exists(dir / "Local" / "tune.mp3"));
}

}  // namespace

namespace {

TEST_F(FileManagerWindow, AZipFolderCopiedOutStaysInsideItsNewFolderAndPastesWhole) {
    const fs::path zip = dir / "Z" / "hostile.zip";
    fs::create_directories(zip.parent_path());
    fs::create_directories(dir / "Out");
    // Two of the members try to leave "pack", one by ".." and one by a drive letter. Only the last
    // part of each name may be kept, inside the folder.
    write_bytes(dir / "make.py",
                "import zipfile,sys\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                "    z.writestr('pack/../../x', 'x')\n"
                "    z.writestr('pack/C:/y', 'y')\n"
                "    z.writestr('pack/fine.txt', 'fine')\n");
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + zip.string() + "'")
                        .c_str()),
        0);
    open(zip.parent_path());
    ASSERT_TRUE(frame->load_archive(zip, ""));
    focus_row("pack");
    frame->on_copy();
    // The folder is extracted before it counts as copied, so the message comes through the
    // scheduler.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("1 item copied.");
    }));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(zip_clipboard_dir())) {
        if (!e.is_regular_file()) continue;
        ++files;
        // Exactly three parts are wanted, for example <stamp>/pack/x. A file that had climbed out
        // would have fewer, and one with "C:" kept as a folder would have more.
        const auto relative = fs::relative(e.path(), zip_clipboard_dir());
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 3)
            << relative;  // <stamp>/pack/<name>
    }
    // Counts the whole clipboard folder, so it also needs nothing to be left there from an earlier
    // extraction.
    EXPECT_EQ(files, 3);
    EXPECT_FALSE(fs::exists(dir / "x"));
    frame->load_folder(dir / "Out");
    frame->on_paste();
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !frame->paste_running();
    }));
    // All three arrive side by side in the pasted folder, so the two odd members were renamed into
    // it and not dropped.
    EXPECT_EQ(read_bytes(dir / "Out" / "pack" / "fine.txt"), "fine");
    EXPECT_EQ(read_bytes(dir / "Out" / "pack" / "x"), "x");
    EXPECT_EQ(read_bytes(dir / "Out" / "pack" / "y"), "y");
}

}  // namespace
