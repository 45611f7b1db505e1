// The file manager's window on the virtual desktop, with the manual scheduler and
// the speech it makes recorded: rows and where-am-I, archives, the reading column,
// tags and sizes, the Braille status, devices and the eject.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "filemanager/constants.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/variant.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::filemanager;
using namespace std::chrono_literals;
using shell::testing::pump;
using shell::testing::read_bytes;
using shell::testing::send_keys;
using shell::testing::TempDir;
using shell::testing::wait_until;
using shell::testing::write_bytes;

namespace {

const auto* const filemanager_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

class FileManagerWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        ::setenv("QUILMO_BRAILLE_STATUS_FILE", braille_file.c_str(), 1);
        speaker = std::make_unique<shell::Speaker>(
            quilmo_file_manager_variant().speech, &scheduler, nullptr,
            std::make_unique<shell::testing::RecordingOutput>(&said));
        speaker->set_script_runner([this](std::string_view name) {
            scripts.push_back(std::string(name) + ":" + read_bytes(braille_file));
        });
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(30ms);
        ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
        ::unsetenv("QUILMO_FAKE_PORTABLE_DEVICES");
        ::unsetenv("QUILMO_FAKE_MOUNTINFO");
        ::unsetenv("QUILMO_FAKE_SYS_BLOCK");
    }
    void open(const fs::path& folder) {
        frame = new QuilmoFileManagerFrame({folder, false}, speaker.get(), scheduler,
                                           [this] { return clock; });
        frame->Show();
        frame->file_list()->SetFocus();
        pump(50ms);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& i : frame->items()) out.push_back(i.display_name());
        return out;
    }
    void focus_row(const std::string& name) {
        for (std::size_t i = 0; i < frame->items().size(); ++i)
            if (frame->items()[i].display_name() == name) return frame->set_focused_index(i);
        ADD_FAILURE() << "no row " << name;
    }
    bool heard(const std::string& text) const {
        return std::find(said.begin(), said.end(), text) != said.end();
    }

    TempDir dir;
    fs::path braille_file = dir / "BrailleStatus.txt";
    shell::ManualScheduler scheduler;
    std::vector<std::string> said;
    std::vector<std::string> scripts;
    std::unique_ptr<shell::Speaker> speaker;
    shell::testing::RecordingPrompts prompts;
    double clock = 100;
    wxWeakRef<QuilmoFileManagerFrame> frame;
};

using Names = std::vector<std::string>;

TEST_F(FileManagerWindow, RowsInNaturalOrderWithWhereAmITagsAndTheEmptyFolder) {
    const fs::path music = dir / "Music";
    for (const char* n : {"Track 10", "Track 2", "Track 11", "Track 9", "Track 1"})
        write_bytes(music / n, "x");
    fs::create_directories(dir / "Empty");
    open(music);
    EXPECT_EQ(names(), (Names{"Track 1", "Track 2", "Track 9", "Track 10", "Track 11"}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), music.string() + " - Quilmo File Manager");
    EXPECT_EQ(frame->status_line()->GetLabel().utf8_string(),
              "5 items. 0 tagged. " + music.string());

    frame->set_focused_index(2);
    send_keys("ctrl+shift+i");
    ASSERT_TRUE(
        wait_until([&] { return heard("Files, " + music.string() + ", Track 9, 3 of 5."); }));
    frame->toggle_tag();
    EXPECT_TRUE(heard("Tagged."));  // no sound preference: speech only
    EXPECT_EQ(frame->where_am_i_text(), "Files, " + music.string() + ", Track 9 tagged, 3 of 5.");
    EXPECT_EQ(frame->status_line()->GetLabel().utf8_string(),
              "5 items. 1 tagged. " + music.string());
    frame->toggle_tag();
    EXPECT_TRUE(heard("Tag removed."));

    ASSERT_TRUE(frame->load_folder(dir / "Empty", frame->current_view_history_entry()));
    EXPECT_EQ(names(), Names{"Empty folder"});
    EXPECT_EQ(frame->where_am_i_text(), "Files, " + (dir / "Empty").string() + ", 0 items.");
    said.clear();
    frame->on_open_item();  // the placeholder opens nothing
    EXPECT_TRUE(said.empty());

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
    write_bytes(dir / "make.py",
                "import zipfile,sys\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                "    z.writestr('a/b/c.txt', 'c')\n"
                "    z.writestr('d.txt', 'dd')\n"
                "    z.writestr('a\\\\e.txt', 'eee')\n"
                "    z.writestr('../../x', 'escape')\n");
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
    EXPECT_EQ(names(), (Names{"b", "e.txt"}));
    EXPECT_EQ(frame->view().archive_folder, "a");
    frame->go_back();
    EXPECT_EQ(names(), (Names{"..", "a", "d.txt"}));

    focus_row("..");
    frame->on_open_item();
    focus_row("..");
    frame->on_open_item();
    focus_row("x");
    frame->on_open_item();  // the default program may be missing here: a box, not a crash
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
    frame->on_activate_reload();
    EXPECT_TRUE(prompts.shown.empty());
    write_bytes(zip, "damaged now");
    frame->on_activate_reload();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "This zip file could not be opened.");
    frame->on_activate_reload();  // the activation the box's closing brings
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(names(), Names{"a.txt"});  // the list as it was
}

TEST_F(FileManagerWindow, TheReadingColumnIsHeardWithTheArrows) {
    fs::create_directories(dir / "Top" / "Folder One");
    open(dir / "Top");
    frame->set_focused_index(0);
    send_keys("Right");
    ASSERT_TRUE(wait_until([&] { return heard("Type: Folder"); }));
    send_keys("Right");
    ASSERT_TRUE(wait_until([&] { return heard("Size: Blank"); }));
    send_keys("Left Left Left");
    ASSERT_TRUE(wait_until([&] { return heard("Beginning of columns. Name: Folder One"); }));
}

TEST_F(FileManagerWindow, TagsStayAcrossFoldersAndSizesSayWhatCouldNotBeMeasured) {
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
    frame->file_list()->SetFocus();
    send_keys("slash");
    ASSERT_TRUE(wait_until([&] { return heard("2 tagged: a.txt, b.txt"); }));
    frame->report_tag_count();
    EXPECT_TRUE(heard("2 items tagged."));

    frame->clear_tags();
    EXPECT_TRUE(heard("All tags cleared."));
    frame->load_folder(dir.path());
    focus_row("Two");
    frame->on_report_selected_size();
    EXPECT_TRUE(heard("Calculating selected size."));
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("1 item selected. Total size 24 bytes. Some items could not be measured.");
    }));
}

TEST_F(FileManagerWindow, OnlyTheLastStatusOfABurstIsBrailledOnce) {
    fs::create_directories(dir / "Top");
    open(dir / "Top");
    scheduler.advance(1000ms);
    scripts.clear();
    frame->output_status("First.");
    scheduler.advance(50ms);
    frame->output_status("Second.");
    scheduler.advance(50ms);
    frame->output_status("Third.");
    scheduler.advance(149ms);
    EXPECT_TRUE(scripts.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(scripts, std::vector<std::string>{"BrailleQuilmoStatus:" + std::string("\xFF\xFE") +
                                                std::string("T\0h\0i\0r\0d\0.\0", 12)});
    EXPECT_EQ(frame->status_line()->GetLabel().utf8_string(), "Third.");
}

TEST_F(FileManagerWindow, DevicesAreInTheDriveBoxAndAStandInStickEjects) {
    write_bytes(dir / "devices" / "Mantis" / "Documents" / "book.brf", "brf");
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "devices").c_str(), 1);
    const fs::path stick = dir / "media" / "stick";
    write_bytes(stick / "song.mp3", "s");
    write_bytes(dir / "mountinfo",
                "21 1 0:19 / / rw - overlay overlay rw\n"
                "23 21 8:17 / " +
                    stick.string() + " rw - vfat /dev/sdb1 rw\n");
    write_bytes(dir / "block" / "sdb" / "removable", "1\n");
    fs::create_directories(dir / "block" / "sdb" / "sdb1");
    ::setenv("QUILMO_FAKE_MOUNTINFO", (dir / "mountinfo").c_str(), 1);
    ::setenv("QUILMO_FAKE_SYS_BLOCK", (dir / "block").c_str(), 1);
    open(stick);

    wxChoice* box = frame->drive_box();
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
    EXPECT_EQ(frame->location_field()->GetValue().utf8_string(), "Mantis\\Documents");
    frame->go_back();
    frame->go_back();
    ASSERT_EQ(frame->view().current_path, stick);

    box->SetSelection(1);
    prompts.answer_all(true);
    frame->on_eject_drive();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].message,
              "Eject USB drive " + stick.string() +
                  "?\n\nMake sure copying and saving to this drive have finished "
                  "before continuing.");
    EXPECT_TRUE(heard("Ejecting USB drive " + stick.string() + "."));
    scheduler.run_posted();
    EXPECT_TRUE(
        heard("USB drive " + stick.string() + " has been ejected. It is now safe to remove it."));
    EXPECT_EQ(frame->view().current_path, fs::path("/"));
    EXPECT_EQ(box->GetCount(), 2u);

    // A drive that is not removable is refused before anything is asked.
    box->SetSelection(0);
    frame->on_eject_drive();
    EXPECT_TRUE(heard("Drive / is not a removable USB drive."));
    EXPECT_EQ(prompts.questions.size(), 1u);
}

TEST_F(FileManagerWindow, TheWindowIsNamedForTheScreenReader) {
    write_bytes(dir / "Top" / "a.txt", "a");
    open(dir / "Top");
    EXPECT_EQ(shell::testing::atspi_names_check(frame->GetTitle().utf8_string()), 0);
}

}  // namespace
