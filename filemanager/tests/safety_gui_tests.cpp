// The window off the happy road, driven by keys: a replace that a full disk or
// Escape stops, a cut split by a full disk and pasted again, a tree copy that a full
// disk or a socket stops, Find from the keyboard.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "filemanager/formatting.h"
#include "filemanager/tests/disk_trouble.h"
#include "filemanager/tests/window_fixture.h"

namespace {

// The environment must be registered before the tests are run, so it happens while the program's
// globals are initialised. The pointer exists to give that call a place to run; GoogleTest owns
// the object and deletes it.
const auto* const safety_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

using filemanager::testing::OpenGate;
using filemanager::testing::SmallDisk;

// Adds to the window fixture what these tests share: waiting for a paste to end, reading the last
// message box, listing a folder as it is on disk, and checking where the focus is before keys are
// sent. Tests pair what the window said or showed with what the disk holds, because either one
// alone could be right while the other is wrong.
class SafetyWindow : public FileManagerWindow {
  protected:
    // Until the paste's last word: its box or its spoken end.
    bool paste_ended() {
        // Each poll first runs what was posted to the scheduler, since work finished off the
        // window reports back that way. The result is false if the paste or a search still runs
        // after 30 seconds. Call it only once a paste is known to have started, or it returns true
        // at once.
        return wait_until(
            [&] {
                scheduler.run_posted();
                return frame && !frame->paste_running() && !frame->search_running();
            },
            30s);
    }
    // An empty string stands for no box at all, so the checks on a box's text fail normally
    // instead of reading from an empty list.
    std::string last_box() const { return prompts.shown.empty() ? "" : prompts.shown.back().first; }
    // The names in a folder, hidden ones included, sorted.
    static Names listing(const fs::path& folder) {
        // A directory iterator gives names in no fixed order, so they are sorted to compare with a
        // literal list. Hidden names stay in so that a leftover working file of a paste shows up.
        Names out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether the focus is in a top-level window titled `title`, the desktop's active one.
    static bool focus_in_window_titled(const std::string& title) {
        // Keys go to whatever window is active, so tests wait for this before they press Escape or
        // type. FindFocus gives null when no window of this program has the focus, and that counts
        // as no.
        wxWindow* focus = wxWindow::FindFocus();
        auto* top = focus ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(focus)) : nullptr;
        return top && top->IsActive() && top->GetTitle().utf8_string() == title;
    }
    void copy_row(const fs::path& folder, const std::string& row, const char* keys = "ctrl+c") {
        frame->load_folder(folder);
        focus_row(row);
        // Cleared before the keys are sent, so that an earlier announcement of the same words
        // cannot satisfy the wait below.
        said.clear();
        keys_to_list(keys);
        ASSERT_TRUE(wait_until([&] { return heard("1 item copied.") || heard("1 item cut."); }));
    }
};

// The new D holds 3 MiB and the disk 1 MiB, so the replace cannot succeed whatever order it works
// in. The old D has to be back with its content, and the box has to say so.
TEST_F(SafetyWindow, AFolderReplaceStoppedByAFullDiskPutsTheOldFolderBack) {
    SmallDisk disk(dir / "Disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    write_bytes(dir / "Disk" / "D" / "keep.txt", "keep");
    write_bytes(dir / "Src" / "D" / "big.bin", std::string(3 << 20, 'b'));
    open(dir / "Src");
    copy_row(dir / "Src", "D");
    frame->load_folder(dir / "Disk");
    prompts.answer_all(true);
    keys_to_list("ctrl+v");
    // Wait for the start before waiting for the end: until the paste runs, paste_ended would find
    // nothing running and return true too early.
    ASSERT_TRUE(wait_until([&] { return frame->paste_running(); }));
    ASSERT_TRUE(paste_ended());
    // rfind with position 0 matches only at the start, so this is a test for a prefix; the
    // system's reason follows it and is not pinned down.
    EXPECT_EQ(last_box().rfind("Paste did not finish. ", 0), 0u) << last_box();
    EXPECT_NE(last_box().find("D is as it was before the paste."), std::string::npos) << last_box();
    // A single name in the listing also shows that no partly written or set-aside copy stayed
    // beside D.
    EXPECT_EQ(listing(dir / "Disk"), Names{"D"});
    EXPECT_EQ(listing(dir / "Disk" / "D"), Names{"keep.txt"});
    EXPECT_EQ(read_bytes(dir / "Disk" / "D" / "keep.txt"), "keep");
}

TEST_F(SafetyWindow, EscapeDuringAFolderReplacePutsTheOldFolderBackAndSaysCancelled) {
    write_bytes(dir / "Src" / "D" / "held.bin", "new");
    write_bytes(dir / "To" / "D" / "keep.txt", "keep");
    // The gate holds the copy at the moment it opens held.bin, which keeps the paste running for
    // as long as the test needs to press Escape. Without it a file of three bytes would be copied
    // before any key arrived.
    OpenGate gate(dir / "Src" / "D" / "held.bin");
    if (!gate.ready()) GTEST_SKIP() << gate.reason();
    open(dir / "Src");
    copy_row(dir / "Src", "D");
    frame->load_folder(dir / "To");
    prompts.answer_all(true);
    keys_to_list("ctrl+v");
    // The copy waits on its file while the user presses Escape in its progress window.
    ASSERT_TRUE(wait_until([&] { return gate.holding(); }, 10s));
    ASSERT_TRUE(wait_until([&] { return focus_in_window_titled("Copying"); }, 10s));
    send_keys("Escape");
    // The window must have taken note of the cancel before the gate opens; released earlier, the
    // copy could run to its end and the test would see a finished paste.
    ASSERT_TRUE(wait_until([&] { return frame->paste_cancel_requested(); }, 10s));
    gate.release();
    ASSERT_TRUE(paste_ended());
    EXPECT_TRUE(heard("Paste cancelled."));
    // Cancelling is the user's own choice, so it is spoken and no box appears.
    EXPECT_TRUE(prompts.shown.empty()) << last_box();
    EXPECT_EQ(listing(dir / "To"), Names{"D"});
    EXPECT_EQ(listing(dir / "To" / "D"), Names{"keep.txt"});
    EXPECT_EQ(read_bytes(dir / "To" / "D" / "keep.txt"), "keep");
    EXPECT_EQ(read_bytes(dir / "Src" / "D" / "held.bin"), "new");
}

// The first move stops on the full disk with some files moved; the user makes room
// and pastes again, answering Yes to the replace: every file ends up in the target.
TEST_F(SafetyWindow, ACutSplitByAFullDiskAndPastedAgainWithReplaceKeepsEveryFile) {
    SmallDisk disk(dir / "Disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const Names files{"f1", "f2", "f3"};
    // Each file is 409,600 bytes. Two take 819,200 and fit in the disk's 1,048,576; a third would
    // make 1,228,800 and does not. Each file is filled with the digit from its own name, so
    // content that ended up under the wrong name would be noticed later.
    for (const auto& f : files) write_bytes(dir / "Src" / "M" / f, std::string(400 << 10, f[1]));
    open(dir / "Src");
    copy_row(dir / "Src", "M", "ctrl+x");
    frame->load_folder(dir / "Disk");
    keys_to_list("ctrl+v");
    ASSERT_TRUE(wait_until([&] { return frame->paste_running(); }));
    ASSERT_TRUE(paste_ended());
    ASSERT_EQ(last_box().rfind("Paste did not finish. ", 0), 0u) << last_box();
    ASSERT_EQ(listing(dir / "Disk" / "M").size(), 2u);  // two moved, one left behind
    ASSERT_EQ(listing(dir / "Src" / "M").size(), 1u);

    // The disk grows in place, with the two moved files still on it. The second paste needs that
    // state: M now exists on both sides, with different files in each.
    ASSERT_TRUE(disk.resize("8m"));
    prompts.answer_all(true);
    said.clear();
    // Nothing is cut again, so this also relies on the clipboard keeping the cut after a paste
    // that did not finish.
    keys_to_list("ctrl+v");
    ASSERT_TRUE(wait_until([&] { return frame->paste_running(); }));
    ASSERT_TRUE(paste_ended());
    ASSERT_FALSE(prompts.questions.empty());
    EXPECT_EQ(prompts.questions.back().message,
              "M already exists in this folder.\n\nDo you want to replace it?");
    EXPECT_TRUE(heard("Paste finished. 1 item.")) << last_box();
    EXPECT_EQ(listing(dir / "Disk"), Names{"M"});
    // A replace that simply threw the old M away would lose the two files moved before, which
    // exist nowhere else by now. Here Yes has to end with all three in the target.
    ASSERT_EQ(listing(dir / "Disk" / "M"), files);
    for (const auto& f : files)
        EXPECT_EQ(read_bytes(dir / "Disk" / "M" / f), std::string(400 << 10, f[1])) << f;
    EXPECT_FALSE(fs::exists(dir / "Src" / "M"));
}

// A socket of its own at `path`, as a running program leaves in its folder.
void plant_socket(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, and the strict comparison leaves room for the terminating zero
    // that strcpy writes. Deep temporary folders can make a path too long, which fails here with a
    // clear message.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // bind is what creates the entry in the file system. Closing the descriptor afterwards does
    // not remove it, so the socket file stays for the copy to meet.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Gives the permission bits with setuid, setgid and sticky. lstat looks at a link itself, and a
// missing path gives 0, which no expected mode here equals.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A copy that cannot finish takes back what it made and says so; a socket is refused
// before anything is written; a cut says what it moved.
TEST_F(SafetyWindow, ATreeCopyThatFailsLeavesNothingOfItAndSaysWhatWasLeft) {
    // The cases share this one disk and run in table order. The first must leave nothing behind,
    // or the third would not have the room its numbers count on.
    SmallDisk disk(dir / "Disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    for (const char* sub : {"a", "b", "c"})
        write_bytes(dir / "Src" / "T" / sub / "part.bin", std::string(400 << 10, sub[0]));
    write_bytes(dir / "Sockets" / "T" / "a.txt", "a");
    plant_socket(dir / "Sockets" / "T" / "sub" / "s.sock");
    fs::create_directories(dir / "To");
    write_bytes(dir / "Cut" / "A" / "small.txt", std::string(100 << 10, 's'));
    write_bytes(dir / "Disk" / "Into" / "T" / "old.txt", "old");
    write_bytes(dir / "Mixed" / "A" / "x.txt", "x");
    plant_socket(dir / "Mixed" / "T" / "sub" / "s.sock");
    // A takes 102,400 bytes and the M files 409,600 each. A and two of them make 921,600 and fit
    // in 1 MiB; the third does not, which gives the "2 files were moved" that the box must report.
    for (const char* f : {"f1", "f2", "f3"})
        write_bytes(dir / "Cut" / "M" / f, std::string(400 << 10, f[1]));
    open(dir / "Src");
    // One row is one paste: where it copies or cuts from and to, the words the box must end with,
    // and the names that must be in the target folder afterwards.
    const struct {
        const char* name;
        fs::path from, to;
        const char* keys;
        std::string box;
        Names left;
    } cases[] = {
        {"a full disk", dir / "Src", dir / "Disk", "ctrl+c", " Nothing was pasted.", {"Into"}},
        {"a socket",
         dir / "Sockets",
         dir / "To",
         "ctrl+c",
         "Paste did not finish. \"" + (dir / "Sockets" / "T" / "sub" / "s.sock").string() +
             "\" is a socket, which cannot be copied. Nothing was pasted.",
         {}},
        {"a cut onto a full disk",
         dir / "Cut",
         dir / "Disk",
         "ctrl+x",
         " A was moved. Of M, 2 files were moved to " + (dir / "Disk" / "M").string() +
             "; the rest is still in " + (dir / "Cut" / "M").string() + ".",
         {"A", "Into", "M"}},
        // The socket waits in a replace after an item that could move at once.
        {"a socket in a replace",
         dir / "Mixed",
         dir / "Disk" / "Into",
         "ctrl+x",
         "Paste did not finish. \"" + (dir / "Mixed" / "T" / "sub" / "s.sock").string() +
             "\" is a socket, which cannot be copied. Nothing was moved.",
         {"T"}},
    };
    prompts.answer_all(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame->load_folder(c.from);
        said.clear();
        keys_to_list("ctrl+a");
        // The selection is complete when the window's items match the folder's entries in number;
        // a copy sent sooner could take just part of them.
        ASSERT_TRUE(
            wait_until([&] { return frame->action_items().size() == listing(c.from).size(); }));
        keys_to_list(c.keys);
        ASSERT_TRUE(wait_until([&] {
            return std::any_of(said.begin(), said.end(), [](const std::string& s) {
                return s.find("copied.") != std::string::npos ||
                       s.find("cut.") != std::string::npos;
            });
        })) << ::testing::PrintToString(said);
        frame->load_folder(c.to);
        // The wait below ends on a box being shown, so the one from the previous case has to go
        // first.
        prompts.shown.clear();
        keys_to_list("ctrl+v");
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !frame->paste_running() && !prompts.shown.empty();
        })) << ::testing::PrintToString(said);
        EXPECT_EQ(last_box().rfind("Paste did not finish. ", 0), 0u) << last_box();
        // Tests for an ending: a full disk's reason stands in the middle and is left open. The
        // length is compared first, because a shorter box would make the subtraction wrap around
        // and compare would throw.
        EXPECT_TRUE(last_box().size() >= c.box.size() &&
                    last_box().compare(last_box().size() - c.box.size(), c.box.size(), c.box) == 0)
            << last_box();
        EXPECT_EQ(listing(c.to), c.left);
    }
    // What stayed of the cut is where the box says.
    EXPECT_EQ(listing(dir / "Disk" / "M").size() + listing(dir / "Cut" / "M").size(), 3u);
    EXPECT_EQ(listing(dir / "Disk" / "A"), Names{"small.txt"});
    EXPECT_EQ(listing(dir / "Disk" / "Into" / "T"), Names{"old.txt"});
    // The cut from Mixed must not have moved A, although A held no socket, because the whole
    // selection is checked before the first move.
    EXPECT_EQ(listing(dir / "Mixed"), (Names{"A", "T"}));
}

// Folders of a copy have their own modes while the copy runs, not only once it is done.
TEST_F(SafetyWindow, FoldersOfACopyHaveTheirModesFromTheStart) {
    write_bytes(dir / "Src" / "T" / "sub" / "held.bin", "held");
    fs::permissions(dir / "Src" / "T", static_cast<fs::perms>(0755));
    // 0750 is the telling one: under the usual umask of 022 a newly made folder has 0755, which
    // would match T by chance but not sub.
    fs::permissions(dir / "Src" / "T" / "sub", static_cast<fs::perms>(0750));
    fs::create_directories(dir / "To");
    OpenGate gate(dir / "Src" / "T" / "sub" / "held.bin");
    if (!gate.ready()) GTEST_SKIP() << gate.reason();
    open(dir / "Src");
    copy_row(dir / "Src", "T");
    frame->load_folder(dir / "To");
    keys_to_list("ctrl+v");
    ASSERT_TRUE(wait_until([&] { return gate.holding(); }, 10s));
    // The copy is held at the file inside sub, so both folders exist by now and nothing in them is
    // finished. Modes set at the end of the copy would not show yet.
    EXPECT_EQ(mode_of(dir / "To" / "T"), 0755u);
    EXPECT_EQ(mode_of(dir / "To" / "T" / "sub"), 0750u);
    gate.release();
    ASSERT_TRUE(paste_ended());
    EXPECT_TRUE(heard("Paste finished. 1 item.")) << last_box();
    EXPECT_EQ(mode_of(dir / "To" / "T" / "sub"), 0750u);
}

TEST_F(SafetyWindow, FindFromTheKeyboardShowsItsResults) {
    const fs::path folder = dir / "Fourteen";
    // Odd numbers get "report" and even ones "other", so 7 of the 14 files match the search.
    for (int i = 0; i < 14; ++i)
        write_bytes(folder / ((i % 2 ? "report " : "other ") + std::to_string(i) + ".txt"), "x");
    open(folder);
    // Types into the Find dialog once its text field has the focus.
    shell::testing::Poller typist(
        [&] {
            // Returning false means not yet, and the poller tries again. It has to be in place
            // before Ctrl+F, because the dialog runs its own loop and the test's next line may not
            // be reached until it closes. The second function ends the dialog if the typing never
            // happens, so that the test fails instead of hanging.
            if (!focus_in_window_titled("Find")) return false;
            send_keys("r e p o r t Return");
            return true;
        },
        [] { shell::testing::end_every_modal_dialog(); });
    keys_to_list("ctrl+f");
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            // A cancelled search ends the wait as well; the next check then reports it right away
            // instead of after 20 seconds.
            return heard("Search complete. 7 items.") || heard("Search cancelled.");
        },
        20s));
    EXPECT_FALSE(heard("Search cancelled."));
    EXPECT_TRUE(heard("Search complete. 7 items."));
    ASSERT_TRUE(frame->view().in_search_results);
    EXPECT_EQ(frame->real_items().size(), 7u);
}

// A zip made by Python's zipfile from `body`, lines run with the archive open as z.
fs::path make_zip(const fs::path& zip, const std::string& body, const std::string& options = "") {
    // The body goes inside Python's "with" block, so its lines must be indented by four spaces.
    // The options are pasted after the 'w' argument and must begin with a comma. The script stays
    // beside the zip, and since the shell gets both paths in single quotes, they must not contain
    // one.
    fs::create_directories(zip.parent_path());
    const fs::path script = zip.parent_path() / "make.py";
    write_bytes(script, "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1], 'w'" + options +
                            ") as z:\n" + body);
    EXPECT_EQ(
        std::system(("/usr/bin/python3 '" + script.string() + "' '" + zip.string() + "'").c_str()),
        0);
    return zip;
}

// A zip of a few MB whose one member unpacks to more than a GB.
fs::path make_zip_bomb(const fs::path& folder) {
    // 68 chunks of 16 MiB are 1088 MiB, or 1.0625 GB, which the messages show as 1.1 GB. The
    // chunks are all zero bytes, so they compress to very little, and they are written one at a
    // time to keep Python's memory use low.
    return make_zip(folder / "bomb.zip",
                    "    with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                    "        chunk = bytes(16 << 20)\n"
                    "        for i in range(68): f.write(chunk)\n",
                    ", zipfile.ZIP_DEFLATED, compresslevel=1");
}

Names zip_clipboard_folders() {
    // With the error code, a clipboard folder that does not exist yet gives an empty list instead
    // of an exception.
    std::error_code ec;
    Names out;
    for (const auto& e : fs::directory_iterator(zip_clipboard_dir(), ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(SafetyWindow, ACopyOutOfAZipBombIsCheckedAskedAboutAndCancelledWithNothingLeft) {
    const fs::path zip = make_zip_bomb(dir / "Z");
    open(dir / "Z");
    ASSERT_TRUE(frame->load_archive(zip, ""));
    focus_row("big.bin");
    const Names before = zip_clipboard_folders();  // other tests' copies
    // Ends on the expected words or on any box, so an unexpected error shows at once. Old boxes
    // must be cleared before a call, or it returns without waiting.
    const auto copy_and_wait_for = [&](const std::string& word) {
        said.clear();
        keys_to_list("ctrl+c");
        return wait_until(
            [&] {
                scheduler.run_posted();
                return heard(word) || !prompts.shown.empty();
            },
            20s);
    };

    {  // Too large for the disk: refused before a byte is written.
        // Mounting over the clipboard folder hides what it held, which is why the listing inside
        // this block is expected to be empty. The block keeps the small disk apart from the steps
        // after it, which need room for over a GB.
        SmallDisk disk(zip_clipboard_dir(), "1m");
        if (!disk.mounted()) GTEST_SKIP() << disk.reason();
        ASSERT_TRUE(copy_and_wait_for("Copy cancelled."));
        EXPECT_EQ(last_box(),
                  "Zip items could not be copied. There is not enough free space: it takes "
                  "1.1 GB and 1.0 MB is free.");
        // The lack of space is found before the question about size, so the user is not asked to
        // agree to something that cannot be done.
        EXPECT_TRUE(prompts.questions.empty());
        EXPECT_EQ(zip_clipboard_folders(), Names{});  // the small disk's own
    }
    prompts.shown.clear();

    // Room enough, but over a GB: asked first, No by default, and No writes nothing.
    prompts.answer = [](const shell::Question&) { return shell::Answer::No; };
    ASSERT_TRUE(copy_and_wait_for("Copy cancelled.")) << last_box();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].message,
              "Copying these items writes 1.1 GB to the disk.\n\nDo you want to continue?");
    EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
    EXPECT_EQ(zip_clipboard_folders(), before);

    // Yes: the copy runs off the window, whose progress window takes Escape.
    std::optional<OpenGate> gate;
    prompts.answer = [&](const shell::Question&) {
        // Made only when the question is answered, so it holds the opening that follows Yes and
        // not an earlier one by the window itself, which would then stop before it could ask.
        gate.emplace(zip);  // holds the worker's opening of the archive
        return shell::Answer::Yes;
    };
    said.clear();
    keys_to_list("ctrl+c");
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return gate.has_value();
        },
        20s));
    if (!gate->ready()) GTEST_SKIP() << gate->reason();
    ASSERT_TRUE(wait_until([&] { return gate->holding(); }, 10s));
    ASSERT_TRUE(wait_until([&] { return focus_in_window_titled("Copying"); }, 10s));
    EXPECT_TRUE(heard("Copying from the zip file."));
    send_keys("Escape");
    // As with a paste, the cancel must be registered before the gate is released, or the
    // extraction could go on to write the whole file.
    ASSERT_TRUE(wait_until([&] { return frame->extraction_cancel_requested(); }, 10s));
    gate->release();
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return heard("Copy cancelled.");
        },
        20s));
    EXPECT_TRUE(prompts.shown.empty()) << last_box();
    // Compared with the list taken at the start, because the clipboard folder is shared with other
    // tests and need not be empty.
    EXPECT_EQ(zip_clipboard_folders(), before);
}

TEST_F(SafetyWindow, MembersNamedFromTheRootHaveRowsAndACopySaysWhatItLeftOutAndReplacesTheLast) {
    const fs::path zip = make_zip(dir / "Z" / "odd.zip",
                                  "    z.writestr('/abs/x.txt', 'x')\n"
                                  "    z.writestr('../y.txt', 'y')\n"
                                  "    z.writestr('C:/z.txt', 'z')\n"
                                  "    z.writestr('fine.txt', 'fine')\n");
    open(zip.parent_path());
    ASSERT_TRUE(frame->load_archive(zip, ""));
    Names rows = names();
    std::sort(rows.begin(), rows.end());
    // The rows take the first part of each member's name as it is stored, so the odd ones can be
    // seen even though they cannot become file names. "../y.txt" shows as ".." and "C:/z.txt" as
    // "C:".
    EXPECT_EQ(rows, (Names{"..", "C:", "abs", "fine.txt"}));
    keys_to_list("ctrl+a");
    ASSERT_TRUE(wait_until([&] { return frame->action_items().size() == 4; }));
    keys_to_list("ctrl+c");
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return std::any_of(said.begin(), said.end(), [](const std::string& s) {
            return s.find("copied.") != std::string::npos;
        });
    }));
    // All four rows were selected. "abs" and "fine.txt" can be written as files; ".." and "C:"
    // cannot, and they are reported rather than dropped silently.
    EXPECT_TRUE(
        heard("2 items copied. 2 items were left out because their names cannot be used "
              "here."));
    ASSERT_EQ(frame->file_clipboard().paths.size(), 2u);
    EXPECT_EQ(read_bytes(frame->file_clipboard().paths[1] / "x.txt"), "x");

    // A further copy takes the place of the one it replaces on the clipboard.
    const fs::path first = frame->file_clipboard().paths[0].parent_path();
    // The second copy says exactly the same sentence, so the first one has to be cleared to know
    // that the new copy is done.
    said.clear();
    keys_to_list("ctrl+c");
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard(
            "2 items copied. 2 items were left out because their names cannot be used "
            "here.");
    }));
    // The item names are the same in both copies, so the parent folders are compared: the second
    // copy must have one of its own instead of writing over the first.
    EXPECT_NE(frame->file_clipboard().paths[0].parent_path(), first);
    EXPECT_TRUE(wait_until([&] { return !fs::exists(first); }));  // removed off the window
}

// The screen reader ended after the start: its socket is gone.
class ScreenReaderGone {
  public:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // stay valid once the variable changes.
    explicit ScreenReaderGone(const fs::path& gone) {
        if (const char* was = std::getenv("QUILMO_SCREEN_READER_SOCKET")) before_ = was;
        ::setenv("QUILMO_SCREEN_READER_SOCKET", gone.c_str(), 1);
    }
    // Puts the variable back as it was, even when an assertion leaves the test early, so that
    // later tests in this process find the reader they started with.
    ~ScreenReaderGone() {
        if (before_)
            ::setenv("QUILMO_SCREEN_READER_SOCKET", before_->c_str(), 1);
        else
            ::unsetenv("QUILMO_SCREEN_READER_SOCKET");
    }

  private:
    // Empty when the variable was not set at all, which differs from being set to an empty text;
    // the destructor then unsets it.
    std::optional<std::string> before_;
};

TEST_F(SafetyWindow, DeleteWorksWhenTheScreenReaderHasEnded) {
    write_bytes(dir / "Top" / "a.txt", "a");
    write_bytes(dir / "Top" / "b.txt", "b");
    open(dir / "Top");
    // Comes after the window is open, so the window has started with the reader present and loses
    // it afterwards. Nothing exists at this path, so a connection to it fails.
    ScreenReaderGone gone(dir / "no-reader.sock");
    focus_row("a.txt");
    prompts.answer_all(true);
    keys_to_list("Delete");
    ASSERT_TRUE(wait_until([&] { return heard("1 item deleted.") || !prompts.shown.empty(); }))
        << ::testing::PrintToString(said);
    EXPECT_TRUE(prompts.shown.empty()) << last_box();
    EXPECT_FALSE(fs::exists(dir / "Top" / "a.txt"));
    EXPECT_EQ(names(), Names{"b.txt"});
}

TEST_F(SafetyWindow, WhereTheTrashCannotGoDeleteSaysWhyAndOffersToDeletePermanently) {
    SmallDisk disk(dir / "Disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    write_bytes(dir / "Disk" / "a.txt", "a");
    write_bytes(dir / "Disk" / "b.txt", "b");
    // Turns off the ordinary delete confirmation. That leaves the offer to delete permanently as
    // the only question, which the count below relies on.
    write_bytes(settings_file(), R"({"skip_delete_confirmation": true})");
    open(dir / "Disk");
    // No comes first because it leaves a.txt in place for the second round; Yes removes it.
    for (const auto answer : {shell::Answer::No, shell::Answer::Yes}) {
        SCOPED_TRACE(answer == shell::Answer::Yes ? "Yes" : "No");
        prompts.questions.clear();
        prompts.answer = [answer](const shell::Question&) { return answer; };
        said.clear();
        focus_row("a.txt");
        keys_to_list("Delete");
        ASSERT_TRUE(wait_until([&] {
            return std::any_of(said.begin(), said.end(), [](const std::string& s) {
                // Fits both endings, "1 item could not be deleted." and "1 item deleted.", so one
                // wait serves both rounds and the branches below tell them apart.
                return s.find("deleted.") != std::string::npos;
            });
        })) << ::testing::PrintToString(said);
        ASSERT_EQ(prompts.questions.size(), 1u) << ::testing::PrintToString(said);
        const shell::Question& offer = prompts.questions[0];
        EXPECT_EQ(offer.message.rfind("1 item could not be moved to the Recycle Bin. ", 0), 0u)
            << offer.message;
        EXPECT_NE(offer.message.find("system internal mounts"), std::string::npos)
            << offer.message;  // the system's reason
        EXPECT_NE(offer.message.find("\n\nDo you want to delete it permanently?"),
                  std::string::npos)
            << offer.message;
        // The delete cannot be undone, so Enter pressed without reading must not agree to it, even
        // for a user who has switched confirmations off.
        EXPECT_EQ(offer.default_answer, shell::Answer::No);
        if (answer == shell::Answer::No) {
            EXPECT_TRUE(heard("1 item could not be deleted."));
            EXPECT_EQ(read_bytes(dir / "Disk" / "a.txt"), "a");
        } else {
            EXPECT_TRUE(heard("1 item deleted."));
            EXPECT_FALSE(fs::exists(dir / "Disk" / "a.txt"));
            EXPECT_EQ(names(), Names{"b.txt"});
        }
    }
}

TEST_F(SafetyWindow, ANameThatIsNotUtf8IsShownSpokenAndOfferedReadably) {
    const std::string raw = "caf\xe9.txt";  // Latin-1 bytes, as an old disk may hold
    // The byte E9 followed by a dot is not valid UTF-8, so it is shown as the replacement
    // character U+FFFD, whose UTF-8 bytes are EF BF BD. The shown name therefore cannot be turned
    // back into the real one, and the window has to keep the raw name for work on the file.
    const std::string readable = "caf\xef\xbf\xbd.txt";
    const fs::path folder = dir / "Old\xe9";
    write_bytes(folder / raw, "old");
    open(folder);
    const std::string folder_shown = (dir / "Old\xef\xbf\xbd").string();
    EXPECT_EQ(frame->GetTitle().utf8_string(), folder_shown + " - Quilmo File Manager");
    focus_row(readable);
    keys_to_list("ctrl+shift+i");
    ASSERT_TRUE(wait_until([&] {
        return heard("Files, " + folder_shown + ", " + readable + ", 1 of 1.");
    })) << ::testing::PrintToString(said);
    // Hands back the name just as it is shown, like a user who presses Enter in the rename box
    // without typing.
    prompts.text = [&](const std::string&) { return std::optional<std::string>(readable); };
    keys_to_list("F2");
    ASSERT_TRUE(wait_until([&] { return !prompts.text_requests.empty(); }));
    // There is no event to wait for when nothing should happen, so a wrong rename is given a
    // moment to take place before the disk is checked.
    pump(100ms);
    EXPECT_EQ(read_bytes(folder / raw), "old");  // accepted unchanged: not renamed
    EXPECT_EQ(listing(folder), Names{raw});
}

// The folder shown through a link is the folder itself: pasting there is pasting
// into the item's own folder, never a question of replacing the item with itself.
TEST_F(SafetyWindow, APasteIntoTheSameFolderThroughALinkIsASameFolderPaste) {
    write_bytes(dir / "F" / "a.txt", "a");
    fs::create_directory_symlink(dir / "F", dir / "L");
    open(dir / "F");
    // A cut back into its own folder has nothing to do. A copy there makes a second file with a
    // new name, and neither asks a question.
    const struct {
        const char* keys;
        const char* heard;
        Names after;
    } cases[] = {
        {"ctrl+x", "Nothing pasted.", {"a.txt"}},
        {"ctrl+c", "Paste finished. 1 item.", {"a - Copy.txt", "a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        copy_row(dir / "F", "a.txt", c.keys);
        frame->load_folder(dir / "L");
        prompts.questions.clear();
        prompts.answer_all(true);
        said.clear();
        keys_to_list("ctrl+v");
        ASSERT_TRUE(wait_until(
            [&] {
                scheduler.run_posted();
                return !frame->paste_running() &&
                       std::any_of(said.begin(), said.end(), [](const std::string& s) {
                           // Both possible endings start with one of these two words, so a wrong
                           // one ends the wait too and the check below shows what was said.
                           return s.rfind("Paste", 0) == 0 || s.rfind("Nothing", 0) == 0;
                       });
            },
            20s))
            << ::testing::PrintToString(said);
        EXPECT_TRUE(prompts.questions.empty()) << prompts.questions.front().message;
        EXPECT_TRUE(heard(c.heard)) << ::testing::PrintToString(said);
        // "a - Copy.txt" sorts before "a.txt" because a space has a lower code than a dot.
        EXPECT_EQ(listing(dir / "F"), c.after);
        EXPECT_EQ(read_bytes(dir / "F" / "a.txt"), "a");
    }
}

// Closing a dialog activates the window again: the folder is listed again only when
// its entries changed, which a large folder makes worth knowing; a file that grew
// is such a change, though its folder's time stays as it was.
TEST_F(SafetyWindow, AReturnToTheWindowListsTheFolderAgainOnlyWhenItChanged) {
    const fs::path folder = dir / "Quiet";
    write_bytes(folder / "a.txt", "a");
    const auto set_back_an_hour = [&] {
        // With the folder's time an hour back, a new entry later gives it a clearly newer time,
        // while text added to a.txt leaves it unchanged. That keeps the two kinds of change apart.
        const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    set_back_an_hour();
    open(folder);
    // Reads the first row, which is a.txt both before and after b.txt is added. An empty list
    // gives empty text rather than an access past the end.
    const auto size_shown = [&] {
        return frame->items().empty() ? std::string() : format_size(frame->items()[0].size);
    };
    // Properties opened and closed by keys; `inside` runs while it is up.
    const auto properties_round_trip = [&](std::function<void()> inside) {
        focus_row("a.txt");
        shell::testing::Poller closer(
            [&] {
                if (!focus_in_window_titled("Properties")) return false;
                // Runs while the dialog is still up, so the change is on disk before Escape closes
                // it and the window becomes active again.
                inside();
                send_keys("Escape");
                return true;
            },
            [] { shell::testing::end_every_modal_dialog(); });
        keys_to_list("alt+Return");
        // The trip counts only if the poller did its work, the window is active again and the
        // dialog did not have to be closed by the timeout.
        return wait_until([&] { return closer.done() && frame->IsActive(); }, 10s) &&
               !closer.timed_out();
    };
    // A change inside a file leaves the folder's entries as they were, but not the row.
    std::ofstream(folder / "a.txt", std::ios::app) << std::string(5000, 'm');
    // One byte from the start and 5000 added. The stream was a temporary, so it is already closed
    // and its bytes are written when the size is read.
    ASSERT_EQ(fs::file_size(folder / "a.txt"), 5001u);
    ASSERT_TRUE(properties_round_trip([] {}));
    EXPECT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return size_shown() == format_size(5001);
    })) << size_shown();
    // A new entry is listed.
    ASSERT_TRUE(properties_round_trip([&] { write_bytes(folder / "b.txt", "b"); }));
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return names() == Names{"a.txt", "b.txt"};
    })) << ::testing::PrintToString(names());
    EXPECT_EQ(size_shown(), format_size(5001));
}

// Pasted with Yes onto a device, a folder takes the place of a file of its name (and
// a file that of a folder) only once it is there whole: a full disk leaves the
// device's item as it was, and a paste with room replaces it.
TEST_F(SafetyWindow, AReplaceOnADeviceRemovesTheDeviceItemOnlyOnceTheNewOneIsWhole) {
    SmallDisk disk(dir / "Devices", "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const fs::path music = dir / "Devices" / "Phone" / "Music";
    // The kinds are crossed: Album is a file on the device and a folder locally, Notes the other
    // way round. Neither can be replaced by merging or by writing over it, so the old item has to
    // be removed at some point.
    write_bytes(music / "Album", "old file");
    write_bytes(music / "Notes" / "kept.txt", "old folder");
    write_bytes(dir / "Local" / "Album" / "big.bin", std::string(3 << 20, 'b'));
    write_bytes(dir / "Local" / "Notes", "new file");
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "Devices").c_str(), 1);
    open(dir / "Local");
    const auto paste_on_device = [&](const std::string& row) {
        copy_row(dir / "Local", row);
        wxChoice* box = frame->drive_box();
        // The device is the last entry in the box. SetSelection sends no event in wxWidgets, so
        // the drive is opened by a call of its own.
        box->SetSelection(static_cast<int>(box->GetCount()) - 1);
        frame->open_selected_drive();
        ASSERT_TRUE(frame->view().in_portable_device());
        focus_row("Music");
        frame->on_open_item();
        prompts.questions.clear();
        prompts.shown.clear();
        prompts.answer_all(true);
        said.clear();
        keys_to_list("ctrl+v");
        ASSERT_TRUE(wait_until([&] { return frame->paste_running(); }));
        ASSERT_TRUE(paste_ended());
        // One question for one item: a second would mean the user is asked again while the replace
        // is under way.
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].message,
                  row + " already exists on the portable device.\n\nDo you want to replace it?");
    };

    paste_on_device("Album");
    EXPECT_EQ(last_box().rfind("Paste did not finish. ", 0), 0u) << last_box();
    ASSERT_TRUE(fs::is_regular_file(music / "Album")) << "the device's file is gone";
    EXPECT_EQ(read_bytes(music / "Album"), "old file");
    // The part of the 3 MiB folder that fitted must be gone too, under whatever name it was
    // written.
    EXPECT_EQ(listing(music), (Names{"Album", "Notes"}));

    // The same paste is now repeated with room for it, which shows that the failed try left the
    // device's item in a state that can still be replaced.
    ASSERT_TRUE(disk.resize("8m"));
    paste_on_device("Album");
    EXPECT_TRUE(heard("Paste finished. 1 item.")) << last_box();
    EXPECT_EQ(read_bytes(music / "Album" / "big.bin").size(), 3u << 20);

    paste_on_device("Notes");
    EXPECT_TRUE(heard("Paste finished. 1 item.")) << last_box();
    ASSERT_TRUE(fs::is_regular_file(music / "Notes")) << "the device's folder was not replaced";
    EXPECT_EQ(read_bytes(music / "Notes"), "new file");
    EXPECT_EQ(listing(music), (Names{"Album", "Notes"}));
}

// While a delete on a device runs (its end waits on the window's scheduler here), a
// return to the window leaves the list alone and a device file does not open.
TEST_F(SafetyWindow, WhileADeviceDeleteRunsAReturnDoesNotReloadAndAFileDoesNotOpen) {
    const fs::path music = dir / "Devices" / "Phone" / "Music";
    write_bytes(music / "a.txt", "a");
    write_bytes(music / "b.txt", "b");
    write_bytes(settings_file(), R"({"skip_delete_confirmation": true})");
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "Devices").c_str(), 1);
    fs::create_directories(dir / "Local");
    open(dir / "Local");
    wxChoice* box = frame->drive_box();
    box->SetSelection(static_cast<int>(box->GetCount()) - 1);
    frame->open_selected_drive();
    ASSERT_TRUE(frame->view().in_portable_device());
    focus_row("Music");
    keys_to_list("Return");
    // The rows must be there before one is focused, since opening the folder by key may finish
    // later than the key press.
    ASSERT_TRUE(wait_until([&] {
        return names() == Names{"a.txt", "b.txt"};
    })) << ::testing::PrintToString(names());
    focus_row("a.txt");
    said.clear();
    keys_to_list("Delete");
    // This wait does not run the scheduler's posted work. The file is already gone from the
    // device, but the end of the delete stays queued, so the window still counts the operation as
    // running. Adding run_posted anywhere before the last wait would remove the situation under
    // test.
    ASSERT_TRUE(
        wait_until([&] { return heard("Deleting 1 item.") && !fs::exists(music / "a.txt"); }));

    // Away to another window and back, as Alt+Tab does.
    auto* elsewhere = new wxFrame(nullptr, wxID_ANY, "Elsewhere");
    elsewhere->Show();
    platform::raise_and_activate(platform::handle_of(elsewhere));
    EXPECT_TRUE(wait_until([&] { return elsewhere->IsActive(); }, 10s));
    ASSERT_TRUE(focus_list());
    // Gives a reload the time to happen if the return to the window were to start one.
    pump(100ms);
    elsewhere->Destroy();
    // a.txt is off the disk by now, so its row can still be there only because the list was not
    // read again.
    EXPECT_EQ(names(), (Names{"a.txt", "b.txt"})) << "listed again in the middle of the delete";

    focus_row("b.txt");
    said.clear();
    keys_to_list("Return");
    EXPECT_TRUE(wait_until([&] { return heard("Another file operation is already running."); }))
        << ::testing::PrintToString(said);
    // The announcement of a temporary copy would mean that opening had begun in spite of the
    // running delete.
    EXPECT_FALSE(
        heard("Opening a temporary copy. Changes will not be saved back to the portable device."));

    // Now the posted work runs, the delete reaches its end, and the list drops the row.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return heard("1 item deleted.");
    }));
    EXPECT_EQ(names(), Names{"b.txt"});
}

// A device that fails says why in the suite's words, never in the library's.
TEST_F(SafetyWindow, ADeviceThatFailsSaysWhyInPlainWords) {
    SmallDisk disk(dir / "Devices", "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const fs::path music = dir / "Devices" / "Phone" / "Music";
    write_bytes(music / "Old.txt", "old");
    write_bytes(dir / "Local" / "big.bin", std::string(3 << 20, 'b'));
    ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", (dir / "Devices").c_str(), 1);
    open(dir / "Local");
    copy_row(dir / "Local", "big.bin");
    wxChoice* box = frame->drive_box();
    box->SetSelection(static_cast<int>(box->GetCount()) - 1);
    frame->open_selected_drive();
    ASSERT_TRUE(frame->view().in_portable_device());
    focus_row("Music");
    frame->on_open_item();
    prompts.answer_all(true);
    // Sends the keys and returns the text of the box that follows. Old boxes are cleared first, so
    // the text belongs to this operation; if none appears the test is marked as failed and the
    // text is empty.
    const auto box_after = [&](const std::string& keys) {
        prompts.shown.clear();
        keys_to_list(keys);
        EXPECT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !prompts.shown.empty();
        })) << keys;
        return last_box();
    };
    // The 3 MiB file does not fit on the 1 MiB device. The whole text is compared, not just its
    // start, so any wording from a library that slipped in would be caught.
    EXPECT_EQ(box_after("ctrl+v"),
              "Paste did not finish. The file could not be copied to the device: the disk could "
              "not be read or written.");
    // Remounting changes the mounted disk to read-only and keeps its files, so Old.txt can still
    // be listed and read while deleting it fails.
    ASSERT_EQ(::mount("tmpfs", (dir / "Devices").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
              0);
    focus_row("Old.txt");
    EXPECT_EQ(box_after("Delete"),
              "Delete did not finish. The item could not be deleted: the disk can only be read.");
    EXPECT_EQ(read_bytes(music / "Old.txt"), "old");
}

}  // namespace
