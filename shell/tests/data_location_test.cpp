/*
 * Tests where a program keeps its data folder and how that folder is moved. A typed path is
 * cleaned and completed, save_location records the result in a small pointer file, and
 * read_location follows it or gives the default folder when the pointer is absent or unusable.
 * copy_data_folder carries the files over, and a move that was killed is undone at the next start.
 * Two variants, model() and media(), go through the same functions under different rules. The
 * pointer tests share data_root(), so it is emptied before each of them.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "shell/data_location.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

namespace fs = std::filesystem;
using namespace quilmo::shell;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Registering in a static initialiser puts the environment in place before the first test runs.
// gtest takes ownership of the object. DataLocationTest::SetUp deletes data_root(), so keep this
// registration.
const auto* const data_location_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// model() uses its pointer as written, and its copy overwrites, leaving numbered .bak files.
// media() completes its pointer to a full folder, and its copy keeps what the target has unless
// told to overwrite.
const DataLocationVariant& model() { return model_record().data_location; }
const DataLocationVariant& media() { return media_record().data_location; }

fs::path data_root() { return quilmo::platform::data_root(); }

class DataLocationTest : public ::testing::Test {
  protected:
    // Pointer files outlive the test that wrote them, and the next test would otherwise read them
    // as its own location.
    void SetUp() override {
        fs::remove_all(data_root());
        fs::create_directories(data_root());
    }
};

TEST_F(DataLocationTest, ResolveFinalDataFolderAddsWhatIsMissing) {
    struct Case {
        std::string chosen;
        std::string expected;
    } cases[] = {
        {"/", "/QuilmoData/QuilmoSpellCheck"},
        {"/data/quilmodata", "/data/quilmodata/QuilmoSpellCheck"},
        {"/data/QUILMODATA/quilmospellcheck", "/data/QUILMODATA/quilmospellcheck"},
        {"/data/QuilmoData/Other", "/data/QuilmoData/Other/QuilmoData/QuilmoSpellCheck"},
        {"/data/plain/", "/data/plain/QuilmoData/QuilmoSpellCheck"},
    };
    // Only a missing tail is added, and names already there match in any case and keep their
    // spelling. /data/QuilmoData/Other ends in neither name, so it counts as a plain folder and
    // gets both, although QuilmoData stands further up.
    for (const auto& c : cases)
        EXPECT_EQ(resolve_final_data_folder(model(), c.chosen), fs::path(c.expected)) << c.chosen;
    EXPECT_EQ(resolve_final_data_folder(media(), "/media/QuilmoData"),
              fs::path("/media/QuilmoData/MediaCentre"));
}

// A relative pointer would name another folder whenever the program starts in
// another working folder: empty and relative locations are refused, never stored.
TEST_F(DataLocationTest, EmptyAndRelativeLocationsAreRefusedAndNeverStored) {
    TempDir cwd;
    const auto previous = fs::current_path();
    // A relative path that was accepted and created would end up here, where the is_empty check
    // below finds it.
    fs::current_path(cwd.path());
    // Returns the text of a DataLocationError, or "accepted" if nothing is thrown. Other exception
    // types pass through and fail the test.
    const auto refusal = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const DataLocationError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    const struct {
        std::function<void()> call;
        std::string says;
    } cases[] = {
        {[] { resolve_data_location(model(), ""); }, "The data location is empty."},
        {[] { resolve_data_location(model(), "  \"\"  "); }, "The data location is empty."},
        {[] { resolve_data_location(media(), "sub"); }, "\"sub\" is not a full path."},
        {[] { resolve_data_location(model(), "./QuilmoData"); }, "\"./QuilmoData\" is not"},
        {[] { resolve_final_data_folder(model(), "sub"); }, "\"sub\" is not a full path."},
        {[] { resolve_final_data_folder(model(), ""); }, "The data location is empty."},
        {[] { save_location(model(), "QuilmoData/QuilmoSpellCheck"); }, "is not a full path"},
        {[] { save_location(media(), ""); }, "The data location is empty."},
    };
    // Two quotes with spaces around them count as empty because the quotes are stripped before the
    // check. save_location refuses an empty media() location, although resolving a blank one gives
    // the default.
    for (const auto& c : cases)
        EXPECT_NE(refusal(c.call).find(c.says), std::string::npos) << c.says;
    EXPECT_FALSE(fs::exists(pointer_file_path(model())));
    EXPECT_FALSE(fs::exists(pointer_file_path(media())));
    EXPECT_TRUE(fs::is_empty(cwd.path()));
    // The media centre reads an empty field as its default folder.
    EXPECT_EQ(resolve_data_location(media(), " "), default_data_folder(media()));
    // The working folder belongs to the whole process, so it is put back before cwd is removed and
    // other tests run.
    fs::current_path(previous);
}

TEST_F(DataLocationTest, CleanTypedPathStripsQuotesAndExpands) {
    const std::string home = std::getenv("HOME");
    ::setenv("QUILMO_TEST_FOLDER", "/srv/music", 1);
    ::unsetenv("QUILMO_TEST_UNSET");
    ::unsetenv("USERPROFILE");
    // In the first row the outer spaces go, then the matching quotes, then the spaces inside them.
    // A quote without its partner stays, and so does a variable that is not set. USERPROFILE is
    // the exception: unset, it stands for the home folder, and the backslash after it becomes a
    // slash.
    struct Case {
        std::string typed;
        std::string expected;
    } cases[] = {
        {"  \" /data/My Folder \"  ", "/data/My Folder"},
        {"'/data/x'", "/data/x"},
        {"\"/data/open", "\"/data/open"},
        {"%QUILMO_TEST_FOLDER%/a", "/srv/music/a"},
        {"$QUILMO_TEST_FOLDER/a", "/srv/music/a"},
        {"${QUILMO_TEST_FOLDER}/a", "/srv/music/a"},
        {"%QUILMO_TEST_UNSET%/a", "%QUILMO_TEST_UNSET%/a"},
        {"%USERPROFILE%\\Documents", home + "/Documents"},
        {"~/notes", home + "/notes"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_typed_path(model(), c.typed), fs::path(c.expected)) << c.typed;
    EXPECT_EQ(clean_typed_path(media(), "   "), default_data_folder(media()));
}

TEST_F(DataLocationTest, PointerFileBytesPerVariant) {
    // Non-ASCII is escaped, a backslash in a name doubled, CR LF inside.
    const fs::path folder = "/data/Caf\xc3\xa9\\x/QuilmoData/QuilmoSpellCheck";
    save_location(model(), folder);
    EXPECT_EQ(pointer_file_path(model()),
              data_root() / "AppSettings" / "QuilmoSpellCheck_location.json");
    // Compared byte for byte, since a JSON parser would also accept other escapes and line ends.
    // The four backslashes in the C++ literal are two in the file, which JSON reads as one.
    EXPECT_EQ(read_bytes(pointer_file_path(model())),
              "{\r\n  \"data_folder\": \"/data/Caf\\u00e9\\\\x/QuilmoData/QuilmoSpellCheck\"\r\n}");

    const fs::path media_folder = "/data/Caf\xc3\xa9/QuilmoData/MediaCentre";
    save_location(media(), media_folder);
    EXPECT_EQ(pointer_file_path(media()), data_root() / "MediaCentre" / "data_location.json");
    // Unlike the model() file, this one uses the key data_location, ends with CR LF and lies in
    // MediaCentre instead of AppSettings.
    EXPECT_EQ(read_bytes(pointer_file_path(media())),
              "{\r\n  \"data_location\": \"/data/Caf\\u00e9/QuilmoData/MediaCentre\"\r\n}\r\n");

    // Backslashes in a pointer read as separators (pointers may come from Windows).
    EXPECT_EQ(read_location(model()).folder,
              fs::path("/data/Caf\xc3\xa9/x/QuilmoData/QuilmoSpellCheck"));
    EXPECT_TRUE(read_location(model()).is_custom);
    EXPECT_EQ(read_location(media()).folder, media_folder);
}

TEST_F(DataLocationTest, SavingTheDefaultRemovesThePointer) {
    save_location(model(), "/data/elsewhere");
    save_location(model(), default_data_folder(model()));
    EXPECT_FALSE(fs::exists(pointer_file_path(model())));
    EXPECT_EQ(read_location(model()).folder, default_data_folder(model()));
    EXPECT_FALSE(read_location(model()).is_custom);

    save_location(media(), "/data/elsewhere");
    // With a slash at the end it is still the default folder; compared as plain text it would be
    // stored as a custom one.
    save_location(media(), default_data_folder(media()).string() + "/");
    EXPECT_FALSE(fs::exists(pointer_file_path(media())));
    save_location(media(), default_data_folder(media()));  // no pointer: still fine
}

TEST_F(DataLocationTest, DamagedPointersGiveTheDefault) {
    // In order: no bytes, no JSON, a list at the top, an empty name, a number, a missing key, and
    // a byte-order mark before an otherwise good object.
    const std::string bad[] = {"",
                               "not json",
                               "[1, 2]",
                               "{\"data_folder\": \"\"}",
                               "{\"data_folder\": 5}",
                               "{\"other\": \"/x\"}",
                               "\xef\xbb\xbf{\"data_folder\": \"/x\"}"};
    for (const auto& bytes : bad) {
        write_bytes(pointer_file_path(model()), bytes);
        // read_location does not throw for these; it answers as if there were no pointer at all.
        const auto location = read_location(model());
        EXPECT_EQ(location.folder, default_data_folder(model())) << bytes;
        EXPECT_FALSE(location.is_custom) << bytes;
    }
    write_bytes(pointer_file_path(media()), "{\"data_location\": \"   \"}");
    EXPECT_EQ(read_location(media()).folder, default_data_folder(media()));
}

TEST_F(DataLocationTest, MediaPointerResolvesABaseFolder) {
    // The spaces are trimmed and the rest is treated as a base folder: /data/Media ends in neither
    // expected name, so both are added.
    write_bytes(pointer_file_path(media()), "{\"data_location\": \" /data/Media \"}");
    EXPECT_EQ(read_location(media()).folder, fs::path("/data/Media/QuilmoData/MediaCentre"));
    // The model uses its pointer as written; Windows separators read as separators.
    write_bytes(pointer_file_path(model()), "{\"data_folder\": \"D:\\\\Data\\\\Words\"}");
    EXPECT_EQ(read_location(model()).folder, fs::path("D:/Data/Words"));
}

// A move killed while its caller points at the copy, before the pointer is written
// and after: the next start puts back the data and the pointer as they were, and says so.
TEST_F(DataLocationTest, AMoveKilledAsItsPointerIsWrittenIsUndoneWithThePointer) {
    const fs::path pointer = pointer_file_path(model());
    const fs::path source = data_root() / "From", target = data_root() / "To";
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "killed with the pointer written" : "killed before it");
        write_bytes(source / "settings.json", "data");
        write_bytes(pointer, "the pointer before");
        // SIGKILL cannot be caught and runs no destructors, so a real child process is needed to
        // show what a killed move leaves on disk.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child is meant to die in the callback. If that were not called, _exit would end
            // the child without running the test program's teardown, and the WIFSIGNALED check
            // would fail.
            copy_data_folder(model(), source, target, false, pointer, [&] {
                if (written) save_location(model(), target);
                ::raise(SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Plays the part of the next start: it finds the unfinished move, undoes it and returns
        // what to tell the user.
        const auto said = end_stopped_data_moves(model());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("was stopped; your data is still in " + source.string()),
                  std::string::npos)
            << said[0];
        // The copy is gone again and the source untouched. The pointer's text is not JSON, so it
        // cannot have been rebuilt from a parsed location; its bytes themselves have to survive.
        EXPECT_FALSE(fs::exists(target / "settings.json"));
        EXPECT_EQ(read_bytes(pointer), "the pointer before");
        EXPECT_EQ(read_bytes(source / "settings.json"), "data");
    }
}

TEST_F(DataLocationTest, EnsureDataFolderMakesTheStandardSubfolders) {
    TempDir dir;
    ensure_data_folder(model(), dir / "a/b");
    for (const char* sub : {"Backups", "Cache", "Settings"})
        EXPECT_TRUE(fs::is_directory(dir / "a/b" / sub));
    ensure_data_folder(model(), dir / "a/b");  // existing folders are fine
}

// Members are initialised in the order declared, so dir has to stay ahead of the two paths built
// from it. Neither folder exists until a test writes into it.
class CopyDataFolderTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path source = dir / "source";
    fs::path target = dir / "target";
};

TEST_F(CopyDataFolderTest, BacksUpOverwrittenFilesAtEveryDepth) {
    write_bytes(source / "settings.json", "new settings");
    write_bytes(source / "words.txt", "new words");
    write_bytes(source / "Cache/deep/list.json", "new list");
    write_bytes(target / "settings.json", "old settings");
    write_bytes(target / "settings.json.bak1", "oldest settings");
    write_bytes(target / "Cache/deep/list.json", "old list");
    write_bytes(target / "only-here.txt", "kept");
    const auto source_time = fs::last_write_time(source / "words.txt") - std::chrono::hours(5);
    fs::last_write_time(source / "words.txt", source_time);

    copy_data_folder(model(), source, target);

    EXPECT_EQ(read_bytes(target / "settings.json"), "new settings");
    EXPECT_EQ(read_bytes(target / "settings.json.bak1"), "oldest settings");
    EXPECT_EQ(read_bytes(target / "settings.json.bak2"), "old settings");
    EXPECT_EQ(read_bytes(target / "Cache/deep/list.json"), "new list");
    EXPECT_EQ(read_bytes(target / "Cache/deep/list.json.bak1"), "old list");
    EXPECT_EQ(read_bytes(target / "words.txt"), "new words");
    EXPECT_EQ(fs::last_write_time(target / "words.txt"), source_time);
    EXPECT_EQ(read_bytes(target / "only-here.txt"), "kept");
    // The source is left as it was.
    EXPECT_EQ(read_bytes(source / "settings.json"), "new settings");
    EXPECT_FALSE(fs::exists(source / "settings.json.bak1"));
}

TEST_F(CopyDataFolderTest, RefusesToCopyIntoItselfEitherWay) {
    write_bytes(source / "settings.json", "data");
    // Comes to source/sub/QuilmoData/QuilmoSpellCheck. Copying there would make the walk over the
    // source meet its own output.
    const fs::path inside = resolve_final_data_folder(model(), source / "sub");
    EXPECT_THROW(copy_data_folder(model(), source, inside), DataLocationError);
    EXPECT_FALSE(fs::exists(source / "sub"));

    const fs::path nested_source = target / "QuilmoData" / "QuilmoSpellCheck";
    write_bytes(nested_source / "settings.json", "data");
    EXPECT_THROW(copy_data_folder(model(), nested_source, target), DataLocationError);
    // A link to the folder is the folder.
    fs::create_directory_symlink(source, dir / "link");
    // By their text, link and source/Backups are unrelated; the nesting shows only once the link
    // is followed.
    EXPECT_THROW(copy_data_folder(model(), dir / "link", source / "Backups"), DataLocationError);
}

TEST_F(CopyDataFolderTest, NestedFoldersAreRefusedWithoutACopy) {
    EXPECT_THROW(refuse_nested_folders(source, source / "QuilmoData"), DataLocationError);
    EXPECT_THROW(refuse_nested_folders(source / "a/b", source), DataLocationError);
    EXPECT_NO_THROW(refuse_nested_folders(source, target));
    // source-2 begins with the same characters as source but is its neighbour, so comparing the
    // paths as plain strings would refuse it wrongly.
    EXPECT_NO_THROW(refuse_nested_folders(source, source.string() + "-2"));
    EXPECT_NO_THROW(refuse_nested_folders(source, source));  // the same folder copies nothing
}

TEST_F(CopyDataFolderTest, SameFolderCopiesNothing) {
    write_bytes(source / "settings.json", "data");
    // The slash at the end does not make it another folder. Taken for one, settings.json would be
    // backed up and replaced by itself.
    copy_data_folder(model(), source, source.string() + "/");
    EXPECT_EQ(read_bytes(source / "settings.json"), "data");
    EXPECT_FALSE(fs::exists(source / "settings.json.bak1"));
}

TEST_F(CopyDataFolderTest, FirstFailureIsReported) {
    write_bytes(source / "Cache/list.json", "list");
    write_bytes(target / "Cache", "a file where the folder goes");
    // A file stands where the folder Cache is needed. The error is the filesystem library's, not a
    // DataLocationError, so callers can meet either type.
    EXPECT_THROW(copy_data_folder(model(), source, target), fs::filesystem_error);
}

// The resident program's copy: what is at the target stays unless the copy
// overwrites, and then it is kept under a dated name.
class KeepingCopyTest : public ::testing::Test {
  protected:
    void fill(const fs::path& folder) {
        write_bytes(folder / "settings.json", "{\"from\": \"source\"}");
        write_bytes(folder / "podcasts.json", "[]");
        write_bytes(folder / "Presets" / "Preset1.desktop", "preset");
        write_bytes(folder / "Downloads" / "show" / "ep.mp3", "audio");
    }
    // Lists folders as well as files, relative to folder, so comparing with a full set also
    // catches entries that should not be there.
    static std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(e.path(), folder).string());
        return names;
    }
    TempDir dir;
};

TEST_F(KeepingCopyTest, ATargetWithSettingsIsUsedAsItIs) {
    fill(dir / "src");
    write_bytes(dir / "dst" / "settings.json", "{\"from\": \"destination\"}");
    // The target's settings.json marks it as already in use, and then nothing is copied, not even
    // podcasts.json, which the target lacks.
    copy_data_folder(media(), dir / "src", dir / "dst");
    EXPECT_EQ(names_in(dir / "dst"), (std::set<std::string>{"settings.json"}));
    EXPECT_EQ(read_bytes(dir / "dst" / "settings.json"), "{\"from\": \"destination\"}");
}

TEST_F(KeepingCopyTest, AnEmptyTargetGetsEverythingButTheDefaultFoldersPointer) {
    // This fixture does not empty data_root(), so the default folder is cleared by hand here and
    // again at the end.
    const fs::path source = default_data_folder(media());
    fs::remove_all(source);
    fill(source);
    write_bytes(source / "data_location.json", "{\"data_location\": \"/elsewhere\"}");
    // A pipe is no regular file, and opening one for reading normally waits for a writer, so the
    // copy has to pass over it.
    ASSERT_EQ(::mkfifo((source / "a-pipe").c_str(), 0600), 0);
    const auto old_time = fs::last_write_time(source / "podcasts.json") - std::chrono::hours(48);
    fs::last_write_time(source / "podcasts.json", old_time);
    fs::permissions(source / "podcasts.json", fs::perms::owner_read | fs::perms::owner_write);

    const fs::path target = dir / "new" / "QuilmoData" / "MediaCentre";
    copy_data_folder(media(), source, target);
    // The source also held a-pipe and data_location.json; both are absent here because neither is
    // data to be moved.
    EXPECT_EQ(names_in(target), (std::set<std::string>{"settings.json", "podcasts.json", "Presets",
                                                       "Presets/Preset1.desktop", "Downloads",
                                                       "Downloads/show", "Downloads/show/ep.mp3"}));
    EXPECT_EQ(read_bytes(target / "Downloads" / "show" / "ep.mp3"), "audio");
    EXPECT_EQ(fs::last_write_time(target / "podcasts.json"), old_time);
    EXPECT_EQ(fs::status(target / "podcasts.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(source / "settings.json"));  // the source is left as it was
    fs::remove_all(source);
}

TEST_F(KeepingCopyTest, WithoutOverwriteExistingFilesStay) {
    fill(dir / "src");
    // Without a settings.json the target does not count as in use, so the copy goes ahead and
    // decides file by file.
    write_bytes(dir / "dst" / "Presets" / "Preset1.desktop", "mine");
    copy_data_folder(media(), dir / "src", dir / "dst");
    EXPECT_EQ(read_bytes(dir / "dst" / "Presets" / "Preset1.desktop"), "mine");
    EXPECT_EQ(read_bytes(dir / "dst" / "settings.json"), "{\"from\": \"source\"}");
    for (const auto& name : names_in(dir / "dst"))
        EXPECT_EQ(name.find(".backup-"), std::string::npos) << name;
}

TEST_F(KeepingCopyTest, OverwritingKeepsDatedBackupsOfWhatItReplaces) {
    const fs::path custom = dir / "custom", target = dir / "default";
    fill(custom);
    write_bytes(target / "settings.json", "old settings");
    write_bytes(target / "Presets" / "Preset1.desktop", "old preset");
    write_bytes(target / "only_here.txt", "untouched");

    // The last argument asks for overwriting; with it, a settings.json at the target no longer
    // stops the copy.
    copy_data_folder(media(), custom, target, true);
    EXPECT_EQ(read_bytes(target / "settings.json"), "{\"from\": \"source\"}");
    EXPECT_EQ(read_bytes(target / "only_here.txt"), "untouched");
    std::map<std::string, std::string> backups;
    for (const auto& e : fs::recursive_directory_iterator(target))
        if (e.path().filename().string().find(".backup-") != std::string::npos)
            backups[fs::relative(e.path(), target).string()] = read_bytes(e.path());
    // Only two of the four copied files were there before; podcasts.json and ep.mp3 replaced
    // nothing and so add no backup.
    ASSERT_EQ(backups.size(), 2u);
    const std::regex settings_backup(R"(settings\.json\.backup-\d{8}-\d{6})");
    const std::regex preset_backup(R"(Presets/Preset1\.desktop\.backup-\d{8}-\d{6})");
    for (const auto& [name, bytes] : backups) {
        if (std::regex_match(name, settings_backup))
            EXPECT_EQ(bytes, "old settings");
        else if (std::regex_match(name, preset_backup))
            EXPECT_EQ(bytes, "old preset");
        else
            ADD_FAILURE() << "unexpected backup " << name;
    }
}

TEST_F(KeepingCopyTest, BackupsWithinOneSecondGetNumbered) {
    // Formatted below in local time, as the backup names are, so the expected stamp does not
    // depend on the time zone.
    const auto when = std::chrono::system_clock::from_time_t(1786543509);  // a fixed second
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);

    for (const char* content : {"first", "second", "third"}) {
        // Written anew each round because the backup moves the file away. All three share one
        // stamp: the first gets it bare, the next ones add -2 and -3.
        write_bytes(dir / "settings.json", content);
        backup_existing_path(dir / "settings.json", when);
    }
    const std::string base = "settings.json.backup-" + std::string(stamp);
    EXPECT_EQ(read_bytes(dir / base), "first");
    EXPECT_EQ(read_bytes(dir / (base + "-2")), "second");
    EXPECT_EQ(read_bytes(dir / (base + "-3")), "third");
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    backup_existing_path(dir / "missing.json", when);  // nothing to do
}

TEST_F(KeepingCopyTest, SetAsideUnderAnInfixOfTheCallersFilesAndFoldersAlike) {
    const auto when = std::chrono::system_clock::from_time_t(1786543509);
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string aside = std::string(".before-move-") + stamp;

    // enu is a folder here and is renamed with its contents, which frees the name for the plain
    // file that follows.
    write_bytes(dir / "enu/default.jcf", "folder");
    EXPECT_EQ(set_aside_dated(dir / "enu", ".before-move-", when), dir / ("enu" + aside));
    write_bytes(dir / "enu", "a file of the same name, the same second");
    EXPECT_EQ(set_aside_dated(dir / "enu", ".before-move-", when), dir / ("enu" + aside + "-2"));
    EXPECT_EQ(read_bytes(dir / ("enu" + aside) / "default.jcf"), "folder");
    EXPECT_FALSE(fs::exists(dir / "enu"));
    // With nothing there to move, the answer is an empty path and not an error.
    EXPECT_EQ(set_aside_dated(dir / "missing", ".before-move-", when), fs::path());
}

TEST_F(KeepingCopyTest, TheStampGoesBeforeTheExtensionWhenTheVariantSaysSo) {
    // A copy of the variant, so the changes below do not reach the record that media() refers to.
    DataLocationVariant v = media();
    v.main_data_file = "databases.json";
    v.backup_stamp_before_extension = true;
    write_bytes(dir / "custom" / "databases.json", "new");
    write_bytes(dir / "default" / "databases.json", "old");
    copy_data_folder(v, dir / "custom", dir / "default", true);
    EXPECT_EQ(read_bytes(dir / "default" / "databases.json"), "new");
    const std::regex backup(R"(databases\.backup-\d{8}-\d{6}\.json)");
    std::vector<std::string> backups;
    for (const auto& name : names_in(dir / "default"))
        if (name != "databases.json") backups.push_back(name);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0], backup)) << backups[0];
    EXPECT_EQ(read_bytes(dir / "default" / backups[0]), "old");

    // Within one second the number also goes before the extension.
    const auto when = std::chrono::system_clock::from_time_t(1786543509);
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (const char* content : {"first", "second"}) {
        write_bytes(dir / "databases.json", content);
        // The third argument puts the stamp ahead of the extension, so the name still ends in
        // .json, with any -2 right after the stamp.
        backup_existing_path(dir / "databases.json", when, true);
    }
    const std::string base = "databases.backup-" + std::string(stamp);
    EXPECT_EQ(read_bytes(dir / (base + ".json")), "first");
    EXPECT_EQ(read_bytes(dir / (base + "-2.json")), "second");
}

TEST_F(KeepingCopyTest, EdgeFolders) {
    // A source that does not exist is no error: the target is made, parents included, and stays
    // empty.
    copy_data_folder(media(), dir / "missing", dir / "made" / "MediaCentre");
    EXPECT_TRUE(fs::is_directory(dir / "made" / "MediaCentre"));
    EXPECT_TRUE(fs::is_empty(dir / "made" / "MediaCentre"));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    fill(dir / "same");
    // The added dot still names the same folder, so even with overwriting asked for, its files
    // stay in place.
    copy_data_folder(media(), dir / "same", dir / "same" / ".", true);
    EXPECT_EQ(names_in(dir / "same").count("settings.json"), 1u);

    EXPECT_THROW(
        copy_data_folder(media(), dir / "same", dir / "same" / "QuilmoData" / "MediaCentre"),
        DataLocationError);
    EXPECT_FALSE(fs::exists(dir / "same" / "QuilmoData"));
}

}  // namespace
