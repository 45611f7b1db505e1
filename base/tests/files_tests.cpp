/*
 * Checks file writing, copying, backup naming and reading against real files in temporary folders.
 * Most checks come in threes: the content, the mode or time, and the full list of names in the
 * folder, so that a forgotten temporary file fails the test. Failures are provoked with link
 * loops, paths through a plain file, size limits and killed writers. Some tests change the
 * process's umask and put it back, so they rely on no other thread creating files meanwhile.
 */
#include "base/files.h"

#include <csignal>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/tests/test_support.h"

namespace fs = std::filesystem;
using namespace quilmo::base;
using quilmo::base::testing::killed_writing_past;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::with_file_size_limit;
using quilmo::base::testing::write_all;

namespace {

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Names with
// a leading dot are included, which is how a hidden temporary file shows up; subfolders are not
// entered.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// links, so a link reports its target's mode, and a failed stat leaves the zeroed struct and gives
// 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Returning a fixed text when nothing is thrown lets one comparison check both that an error came
// and what it says. Filesystem errors derive from runtime_error and are caught too; other
// exception types pass through to the test.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(WriteRoad, ADocumentReachedThroughALinkIsSavedToItsTargetAndTheLinkStays) {
    struct Case {
        const char* what;
        std::function<fs::path(const TempDir&)> link;  // makes the link, returns the target
    };
    const std::vector<Case> cases = {
        {"relative link",
         [](const TempDir& d) {
             fs::create_directories(d / "real");
             write_all(d / "real" / "letter.txt", "old");
             // A relative link is resolved from the folder that holds it, not from the working
             // directory, so the write must join the two.
             fs::create_symlink("real/letter.txt", d / "letter.txt");
             return d / "real" / "letter.txt";
         }},
        {"chain of links",
         [](const TempDir& d) {
             fs::create_directories(d / "real");
             write_all(d / "real" / "letter.txt", "old");
             fs::create_symlink(d / "real" / "letter.txt", d / "middle.txt");
             // Two steps lead to the real file. A writer that followed only the first would
             // replace middle.txt and leave the target with its old text.
             fs::create_symlink("middle.txt", d / "letter.txt");
             return d / "real" / "letter.txt";
         }},
        {"link to a file not there yet",
         [](const TempDir& d) {
             // The folder exists but the file does not, so the link dangles until the write
             // creates its target.
             fs::create_directories(d / "real");
             fs::create_symlink(d / "real" / "letter.txt", d / "letter.txt");
             return d / "real" / "letter.txt";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path target = c.link(dir);
        // Mode 0600 differs from what a new file gets under a common umask such as 022, so the
        // later check shows that the mode was carried over. A target not there yet has no mode to
        // keep, and that case skips the check.
        if (fs::exists(target)) ::chmod(target.c_str(), 0600);
        atomic_write_document(dir / "letter.txt", "new text");
        EXPECT_TRUE(fs::is_symlink(dir / "letter.txt"));
        EXPECT_EQ(read_all(target), "new text");
        EXPECT_EQ(document_write_target(dir / "letter.txt"), target);
        if (std::string(c.what) != "link to a file not there yet") {
            EXPECT_EQ(mode_of(target), 0600u);
        }
        // The listing covers the target's folder, where a leftover temporary would appear beside
        // letter.txt.
        EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"letter.txt"});
    }

    TempDir dir;
    // A link to itself can never be resolved; the write has to fail with a message naming the path
    // and leave the link in place.
    fs::create_symlink("loop.txt", dir / "loop.txt");
    EXPECT_NE(message_of([&] { atomic_write_document(dir / "loop.txt", "x"); }).find("loop.txt"),
              std::string::npos);
    EXPECT_TRUE(fs::is_symlink(dir / "loop.txt"));
}

// Data files behave the opposite way from documents: the link itself is replaced by a regular
// file, and the file it pointed to keeps its content.
TEST(WriteRoad, ADataFileThatIsALinkIsReplacedAndWhatItNamesIsLeft) {
    TempDir dir;
    fs::create_directories(dir / "data");
    write_all(dir / "secret.txt", "not ours");
    ::chmod((dir / "secret.txt").c_str(), 0604);
    for (const auto& write : std::vector<std::function<void(const fs::path&)>>{
             [](const fs::path& p) { atomic_write_file(p, "{}"); },
             [](const fs::path& p) { atomic_write_private_file(p, "{}"); },
         }) {
        // Removing a missing name is no error, so the first round passes here too. The second
        // round must clear the regular file left by the first, because create_symlink fails on an
        // existing name.
        fs::remove(dir / "data" / "settings.json");
        fs::create_symlink(dir / "secret.txt", dir / "data" / "settings.json");
        // A fixed umask makes the outcome independent of the caller's: an ordinary new file would
        // get 0666 less 022, which is 0644, and so differs from the 0604 of the linked file.
        mode_t old = ::umask(022);
        write(dir / "data" / "settings.json");
        ::umask(old);
        EXPECT_FALSE(fs::is_symlink(dir / "data" / "settings.json"));
        EXPECT_EQ(read_all(dir / "data" / "settings.json"), "{}");
        // The new file's mode is its own, not the mode of the file the link named.
        EXPECT_NE(mode_of(dir / "data" / "settings.json"), 0604u);
        EXPECT_EQ(read_all(dir / "secret.txt"), "not ours");
        EXPECT_EQ(names_in(dir / "data"), std::vector<std::string>{"settings.json"});
    }
}

TEST(WriteRoad, APrivateFileStaysPrivateAndItsOwnerIsKept) {
    TempDir dir;
    for (const auto& write : std::vector<std::function<void(const fs::path&, const std::string&)>>{
             [](const fs::path&p, const std::string&b) { atomic_write_file(p, b); },
             [](const fs::path&p, const std::string&b) { atomic_write_document(p, b); },
         }) {
        const fs::path p = dir / "diary.txt";
        write_all(p, "old");
        ::chmod(p.c_str(), 0600);
        // Only root can give a file to another user, so the ownership checks run only then; other
        // users still check content and mode.
        const bool root = ::geteuid() == 0;
        if (root) {
            // Owner and group 65534 differ from root's 0, so a replacement file that simply kept
            // its creator's ids would be noticed.
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        }
        write(p, "new");
        EXPECT_EQ(read_all(p), "new");
        EXPECT_EQ(mode_of(p), 0600u);
        struct stat st {};
        ::stat(p.c_str(), &st);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
    }
}

TEST(WriteRoad, AWriteCutOffLeavesNoTemporaryInTheTargetsFolder) {
    TempDir dir;
    fs::create_directories(dir / "real");
    write_all(dir / "real" / "letter.txt", "old content");
    fs::create_symlink("real/letter.txt", dir / "letter.txt");
    std::string msg;
    // The 100,000 bytes cannot fit under the 4,096-byte limit, so the write fails midway, after
    // output has begun.
    with_file_size_limit(4096, [&] {
        msg = message_of(
            [&] { atomic_write_document(dir / "letter.txt", std::string(100000, 'n')); });
    });
    EXPECT_NE(msg.find("letter.txt"), std::string::npos) << msg;
    EXPECT_EQ(read_all(dir / "real" / "letter.txt"), "old content");
    EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"letter.txt"});
    EXPECT_TRUE(fs::is_symlink(dir / "letter.txt"));
}

TEST(WriteRoad, AStartSweepsOnlyWhatKilledWritesLeftBehind) {
    TempDir dir;
    fs::create_directories(dir / "Attachments" / "deep");
    write_all(dir / "data.json", "old");
    write_all(dir / "big.bin", std::string(100000, 'b'));
    // The writer dies partway, so its own cleanup cannot run and the temporary stays behind. The
    // second killed write leaves its temporary two folders down, to show that the sweep descends.
    ASSERT_TRUE(killed_writing_past(
        4096, [&] { atomic_write_file(dir / "data.json", std::string(100000, 'n')); }));
    ASSERT_TRUE(killed_writing_past(4096, [&] {
        StagedCopy copy(dir / "big.bin", dir / "Attachments" / "deep" / "restored.bin");
        copy.place();
    }));
    // Three names were made here, so a fourth proves that the first killed write left its
    // temporary; without it the sweep would have nothing to prove.
    ASSERT_EQ(names_in(dir.path).size(), 4u) << "no temporary was left to sweep";

    // What is not the road's own, or is still being written, stays.
    write_all(dir / "notes.tmp-123456", "a user's file");
    write_all(dir / ".hidden.tmp-12", "too short a mark");
    fs::create_symlink(dir / "data.json", dir / ".linked.json.tmp-AbC123");
    write_all(dir / ".busy.json.tmp-Xy12Z3", "a live write");
    // O_CLOEXEC closes the descriptor on exec, not on fork, so the child below still inherits it.
    const int busy = ::open((dir / ".busy.json.tmp-Xy12Z3").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    // A folder outside the one swept keeps its own.
    TempDir other;
    write_all(other / ".data.json.tmp-AbC123", "another folder's");

    // Another process holds the live write's lock as a writer would.
    const pid_t holder = ::fork();
    // The child does nothing but keep the descriptor open. Should pause return, _exit ends it
    // without running the rest of the test or the destructors that belong to the parent.
    if (holder == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(busy);  // the child's copy of the descriptor keeps the lock

    // The two are the temporary beside data.json and the one in Attachments/deep. The child is
    // killed only after this count, and waitpid makes sure its lock is gone before the last sweep.
    EXPECT_EQ(sweep_write_leftovers(dir.path), 2u);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The expected names are in byte order: leading dots first, then the capital A, then lower
    // case.
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{".busy.json.tmp-Xy12Z3", ".hidden.tmp-12",
                                        ".linked.json.tmp-AbC123", "Attachments", "big.bin",
                                        "data.json", "notes.tmp-123456"}));
    EXPECT_TRUE(names_in(dir / "Attachments" / "deep").empty());
    EXPECT_EQ(read_all(dir / "data.json"), "old");
    EXPECT_TRUE(fs::exists(other / ".data.json.tmp-AbC123"));
    // Once its writer is gone, the held one is a leftover too.
    EXPECT_EQ(sweep_write_leftovers(dir.path), 1u);
}

TEST(AtomicWrite, ReplacesContentKeepsModeAndLeavesNoTemporary) {
    TempDir dir;
    fs::path p = dir / "settings.json";
    // The length is given because the text holds a zero byte, which would otherwise end it after
    // "a". Together with the line break and the byte 0xff it shows that content is not altered as
    // text.
    std::string binary("a\0b\r\n\xff", 6);
    atomic_write_file(p, binary);
    EXPECT_EQ(read_all(p), binary);
    EXPECT_EQ(read_file_bytes(p), binary);

    ::chmod(p.c_str(), 0640);
    atomic_write_file(p, "second");
    EXPECT_EQ(read_all(p), "second");
    EXPECT_EQ(mode_of(p), 0640u);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"settings.json"});

    // A new file starts from 0666, and umask 027 takes away group write and all access for others,
    // which leaves 0640.
    mode_t old = ::umask(027);
    atomic_write_file(dir / "new.json", "");
    ::umask(old);
    EXPECT_EQ(mode_of(dir / "new.json"), 0640u);
    EXPECT_EQ(read_all(dir / "new.json"), "");
}

TEST(AtomicWrite, FailureNamesTheFileAndKeepsTheOldContent) {
    TempDir dir;
    write_all(dir / "plain", "x");
    // Here a path component is a regular file, so no temporary can be created under it; the
    // message must still name the full target.
    std::string msg = message_of([&] { atomic_write_file(dir / "plain" / "data.json", "new"); });
    EXPECT_NE(msg.find("plain/data.json"), std::string::npos) << msg;

    // A write cut short (file-size limit, which binds root too) must not touch the old file.
    fs::path p = dir / "data.json";
    write_all(p, "old content");
    with_file_size_limit(
        4096, [&] { msg = message_of([&] { atomic_write_file(p, std::string(100000, 'n')); }); });
    EXPECT_NE(msg.find("data.json"), std::string::npos) << msg;
    EXPECT_EQ(read_all(p), "old content");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"data.json", "plain"}));

    // The target is a folder: rename fails, nothing left behind.
    fs::create_directory(dir / "folder.json");
    // The file inside shows that the failed write left the folder's content alone.
    write_all(dir / "folder.json" / "inside", "keep");
    EXPECT_NE(message_of([&] { atomic_write_file(dir / "folder.json", "x"); }), "(no error)");
    EXPECT_EQ(read_all(dir / "folder.json" / "inside"), "keep");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"data.json", "folder.json", "plain"}));
}

TEST(ReadFileBytes, MissingFileNamesIt) {
    TempDir dir;
    std::string msg = message_of([&] { read_file_bytes(dir / "absent.txt"); });
    EXPECT_NE(msg.find("absent.txt"), std::string::npos) << msg;
}

TEST(ReadFileBytes, AFileOverItsBoundIsRefusedByNameAndOneAtItIsRead) {
    TempDir dir;
    write_all(dir / "at.json", std::string(1 << 20, 'x'));
    // The bound is inclusive: 1,048,576 bytes pass and one more is refused. The /dev/zero case
    // below never reaches an end, so the bound has to be checked during reading as well.
    EXPECT_EQ(read_file_bytes(dir / "at.json", 1 << 20).size(), size_t(1) << 20);
    write_all(dir / "over.json", std::string((1 << 20) + 1, 'x'));
    const std::string msg = message_of([&] { read_file_bytes(dir / "over.json", 1 << 20); });
    EXPECT_EQ(
        msg, "\"" + (dir / "over.json").string() + "\" is larger than 1 MB, the most it may hold.");
    // A file that grows past the bound while it is read (its size was 0 at the start).
    EXPECT_NE(message_of([&] { read_file_bytes("/dev/zero", 1 << 20); }).find("larger than 1 MB"),
              std::string::npos);
}

TEST(BackupNames, NumberedBackupTakesTheFirstFreeNumber) {
    TempDir dir;
    fs::path p = dir / "settings.json";
    write_all(p, "x");
    EXPECT_EQ(next_numbered_backup_path(p), dir / "settings.json.bak1");
    write_all(dir / "settings.json.bak1", "1");
    write_all(dir / "settings.json.bak3", "3");
    // The gap at 2 is filled although 3 exists, so the number is the first free one, not the
    // highest plus one. Once 2 is taken as well, the next is 4.
    EXPECT_EQ(next_numbered_backup_path(p), dir / "settings.json.bak2");
    fs::create_symlink(dir / "nowhere", dir / "settings.json.bak2");  // a dangling link is taken
    EXPECT_EQ(next_numbered_backup_path(p), dir / "settings.json.bak4");
}

TEST(BackupNames, DatedAndFirstFreeNames) {
    TempDir dir;
    fs::path p = dir / "settings.json";
    EXPECT_EQ(dated_backup_path(p, "1700000000"), dir / "settings.json.backup-1700000000");
    fs::path b = dated_backup_path(p, "20261215-101010");
    EXPECT_EQ(first_free_path(b), b);
    write_all(b, "");
    // The plain name counts as the first, so suffixes start at 2. Even an empty file makes a name
    // taken.
    EXPECT_EQ(first_free_path(b), dir / "settings.json.backup-20261215-101010-2");
    write_all(dir / "settings.json.backup-20261215-101010-2", "");
    EXPECT_EQ(first_free_path(b), dir / "settings.json.backup-20261215-101010-3");
}

TEST(SetAsideDamaged, MovesTheFileToAFreshNameEveryTime) {
    TempDir dir;
    fs::path p = dir / "data.json";
    write_all(p, "broken 1");
    fs::path first = set_aside_damaged(p);
    write_all(p, "broken 2");
    // Both calls come within moments of each other, so a name built from the time in seconds alone
    // could repeat and overwrite the first damaged file.
    fs::path second = set_aside_damaged(p);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir.path);
    // Finding the prefix at position 0 is a starts-with check; the rest of the name varies.
    EXPECT_EQ(first.filename().string().rfind("data.json.damaged-", 0), 0u) << first;
    EXPECT_EQ(read_all(first), "broken 1");
    EXPECT_EQ(read_all(second), "broken 2");

    // The second call moved the file away, so there is nothing left to set aside and the error
    // must name it.
    std::string msg = message_of([&] { set_aside_damaged(p); });
    EXPECT_NE(msg.find("data.json"), std::string::npos) << msg;
}

TEST(CopyFileKeepingTimes, CopiesBytesAndModificationTime) {
    TempDir dir;
    write_all(dir / "a", "content");
    // The old content is longer than the new, so a copy that did not shorten the file would leave
    // a tail.
    write_all(dir / "b", "older and longer");
    // A time two days back cannot be confused with the moment of copying.
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(dir / "a", when);
    copy_file_keeping_times(dir / "a", dir / "b");
    EXPECT_EQ(read_all(dir / "b"), "content");
    EXPECT_EQ(fs::last_write_time(dir / "b"), when);
    EXPECT_NE(message_of([&] { copy_file_keeping_times(dir / "none", dir / "c"); }).find("none"),
              std::string::npos);
}

TEST(StagedCopy, OnlyPlacingPutsTheCopyUnderItsNameWithTimesAndMode) {
    TempDir dir;
    write_all(dir / "source.json", "new content");
    ::chmod((dir / "source.json").c_str(), 0640);
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time(dir / "source.json", when);
    write_all(dir / "dest.json", "old");
    {
        // Leaving the scope without place() must drop the copy, even after flush(): the
        // destination keeps its content and no temporary remains.
        StagedCopy abandoned(dir / "source.json", dir / "dest.json");
        abandoned.flush();
    }
    EXPECT_EQ(read_all(dir / "dest.json"), "old");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"dest.json", "source.json"}));

    StagedCopy copy(dir / "source.json", dir / "dest.json");
    EXPECT_EQ(copy.size(), 11u);
    copy.place();
    EXPECT_EQ(read_all(dir / "dest.json"), "new content");
    // The mode comes from the source, which was set to 0640, not from the file being replaced.
    EXPECT_EQ(mode_of(dir / "dest.json"), 0640u);
    EXPECT_EQ(fs::last_write_time(dir / "dest.json"), when);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"dest.json", "source.json"}));

    // A copy cut short (file-size limit) leaves neither a part nor a temporary.
    write_all(dir / "big", std::string(100000, 'b'));
    std::string msg;
    // No place() is called here, so the error comes from the constructor, which already copies the
    // bytes.
    with_file_size_limit(
        4096, [&] { msg = message_of([&] { StagedCopy(dir / "big", dir / "dest.json"); }); });
    EXPECT_NE(msg.find("dest.json"), std::string::npos) << msg;
    EXPECT_EQ(read_all(dir / "dest.json"), "new content");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"big", "dest.json", "source.json"}));
}

TEST(SameFileContents, SizesFirstThenBytes) {
    TempDir dir;
    write_all(dir / "a", std::string(300000, 'x'));
    write_all(dir / "b", std::string(300000, 'x'));
    // The same length as the others with only the last byte changed, so the sizes agree and the
    // comparison must read to the end.
    write_all(dir / "c", std::string(299999, 'x') + "y");
    write_all(dir / "d", std::string(10, 'x'));
    fs::create_directory(dir / "folder");
    EXPECT_TRUE(same_file_contents(dir / "a", dir / "b"));
    EXPECT_FALSE(same_file_contents(dir / "a", dir / "c"));  // the last byte of the third chunk
    EXPECT_FALSE(same_file_contents(dir / "a", dir / "d"));
    // A folder counts as different, while a missing file is an error.
    EXPECT_FALSE(same_file_contents(dir / "a", dir / "folder"));
    EXPECT_NE(message_of([&] { same_file_contents(dir / "a", dir / "none"); }), "(no error)");
}
