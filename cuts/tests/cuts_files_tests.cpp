/*
 * Checks the files the cuts leave on disk: the JSON data and settings, the INI of folder paths and
 * the hand-off between instances. Saving items writes both the data file and the INI, and many
 * checks compare raw bytes, so line ends and spacing count. Loading repairs single bad records,
 * but moves a file it cannot use aside and keeps a notice about it until that is taken. The last
 * two tests cover writes that meet a link or are killed halfway.
 */
#include "cuts/cuts_files.h"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "cuts/startup_options.h"
#include "cuts/tests/cuts_test_support.h"

using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;
using nlohmann::ordered_json;

namespace {

// The Python script has to write the same cuts for the bytes to match, so a change here needs the
// same change there. The names are picked to be awkward as INI keys: three differ only in case,
// one holds "=", and one is blank.
std::vector<CutItem> golden_items() {
    // A fixed time, because the current one would change the bytes from run to run.
    const std::string created = "2024-01-02 03:04:05";
    auto cut = [&](std::string id, std::string name, std::string target, std::string kind,
                   std::string category) {
        return CutItem{std::move(id),
                       std::move(name),
                       std::move(target),
                       std::move(kind),
                       std::move(category),
                       created,
                       ""};
    };
    return {
        cut("00000000000000000000000000000001", "Music", "/srv/music", "folder", "Work"),
        cut("00000000000000000000000000000002", "music", "\"%USERPROFILE%\\Music\\\"", "folder",
            ""),
        cut("00000000000000000000000000000003", "a = b", "/srv/a//b/", "folder", ""),
        cut("00000000000000000000000000000004", " \t ", "/srv/blank", "folder", ""),
        cut("00000000000000000000000000000005", "Caf\xC3\xA9 Men\xC3\xBC \xF0\x9F\x98\x80",
            "https://www.example.org/menu", "web", "Home"),
        cut("00000000000000000000000000000006", "Budget", "/srv/budget.ods", "file", "Work"),
        cut("00000000000000000000000000000007", "MUSIC", "/srv/loud", "folder", "work"),
    };
}

}  // namespace

TEST(CutsFiles, DataFileAndFolderPathsIniMatchPythonByteForByte) {
    // The Python process started below inherits these values, so both sides expand %USERPROFILE%
    // to the same folder.
    ScopedEnv env({{"HOME", "/home/tester"}, {"USERPROFILE", "/home/tester"}});
    CutsTempDir dir;
    std::filesystem::create_directories(dir / "expected");
    const std::string script =
        (quilmo::testing::source_dir() / "cuts" / "tests" / "cuts_goldens.py").string();
    // The single quotes keep paths with spaces in one piece for the shell. If the script fails
    // there is nothing to compare with, so the test stops here.
    ASSERT_EQ(
        std::system(
            ("/usr/bin/python3 '" + script + "' '" + (dir / "expected").string() + "'").c_str()),
        0);

    CutsStore store(dir / "data", dir / "JAWSFiles" / "QuilmoPaths.ini");
    EXPECT_TRUE(
        store.save_items(golden_items(), std::vector<std::string>{"Work", "work ", "", "Archive"})
            .ok());
    EXPECT_EQ(read_bytes(store.data_file()), read_bytes(dir / "expected" / DATA_FILE));
    EXPECT_EQ(read_bytes(store.paths_ini()), read_bytes(dir / "expected" / "QuilmoPaths.ini"));
    // The keys the scripts read: Music and music (2); a = b as "a b"; blanks unnamed.
    const std::string ini = read_bytes(store.paths_ini());
    // The number keeps keys apart that differ only in case: "Music" comes first and stays plain,
    // "music" becomes the second and "MUSIC" the third. The target is written cleaned, without its
    // quotes, variable and final backslash.
    EXPECT_NE(ini.find("\r\nmusic (2)=/home/tester/Music\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nMUSIC (3)=/srv/loud\r\n"), std::string::npos);
    // An "=" inside the key would end it early for a reader of the INI.
    EXPECT_NE(ini.find("\r\na b=/srv/a/b\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nUnnamed folder=/srv/blank\r\n"), std::string::npos);

    // Without categories the stored ones are used; the cuts' own follow.
    EXPECT_TRUE(store.save_items({golden_items()[5]}).ok());
    // "Home" came from a cut in the first save and stays, although the only cut left is in "Work".
    // The "work " and the empty entry given then were dropped as a repeat and a blank.
    EXPECT_EQ(store.load_categories(), (std::vector<std::string>{"Work", "Archive", "Home"}));
    EXPECT_TRUE(store.save_items({}).ok());
    // With no cuts the section header is still written.
    EXPECT_EQ(read_bytes(store.paths_ini()), "[FolderPaths]\r\n\r\n");
}

TEST(CutsFiles, AStoredTargetWithLineBreaksOrNulIsWrittenToTheIniWithoutThem) {
    CutsTempDir dir;
    CutsStore store(dir / "data", dir / "JAWSFiles" / "QuilmoPaths.ini");
    // The length is needed, since "\0" alone would make an empty string.
    const std::string nul("\0", 1);
    EXPECT_TRUE(
        store
            .save_items({
                CutItem{"1", "Evil", "/srv/a\r\n[Injected]\r\nEvil=/etc", "folder", "", "", ""},
                CutItem{"2", "N" + nul + "ul", "/srv/b" + nul + "c", "folder", "", "", ""},
            })
            .ok());
    // With its line breaks gone, "[Injected]" stays part of the value and cannot open a section of
    // its own. A NUL becomes a space in the name but is simply dropped from the target.
    EXPECT_EQ(read_bytes(store.paths_ini()),
              "[FolderPaths]\r\nEvil=/srv/a[Injected]Evil=/etc\r\nN ul=/srv/bc\r\n\r\n");
}

TEST(CutsFiles, LoadingRepairsRecordsAndKeepsAnUnreadableFileAside) {
    CutsTempDir dir;
    std::filesystem::create_directories(dir / "Pictures");
    const std::string pictures = (dir / "Pictures").string();
    CutsStore store(dir / "data", dir / "ini" / "QuilmoPaths.ini");
    // Begins with a UTF-8 mark and holds four entries. The bare number and the record with a blank
    // name are dropped, which leaves two.
    write_bytes(store.data_file(),
                "\xEF\xBB\xBF{\"categories\": [\"Work\", \"work \", \"\", 7],"
                " \"items\": [1, {\"name\": \" \", \"target\": \"/x\"},"
                " {\"name\": \"Pics\", \"target\": \" " +
                    pictures +
                    " \", \"kind\": \"Folder\","
                    " \"category\": \" Home \", \"created\": 5},"
                    " {\"id\": \"abc\", \"name\": \"Site\", \"target\": \"https://a.org\"}]}");
    const std::vector<CutItem> items = store.load_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Pics");
    EXPECT_EQ(items[0].target, pictures);
    EXPECT_EQ(items[0].kind, "folder");
    EXPECT_EQ(items[0].category, "Home");
    // A number where text belongs is turned into text, not thrown away.
    EXPECT_EQ(items[0].created, "5");
    EXPECT_EQ(items[0].id.size(), 32u);
    EXPECT_NE(store.load_items()[0].id, items[0].id);  // fresh until saved
    EXPECT_EQ(items[1].id, "abc");
    // The record has no kind, so it is worked out from the target.
    EXPECT_EQ(items[1].kind, "web");
    // "work " repeats "Work" once trimmed and compared without case, the blank is dropped and 7
    // becomes text. The cut's own "Home" is not added on loading.
    EXPECT_EQ(store.load_categories(), (std::vector<std::string>{"Work", "7"}));
    // Repairing single records does not count as an unusable file, so nothing is moved aside.
    EXPECT_TRUE(store.set_aside_file().empty());

    // Broken JSON, bad UTF-8, and JSON of the wrong shape, which a save would lose as surely.
    const std::vector<std::string> unusable = {
        "{\"items\": [",
        "{\"items\": [\"\xFF\"]}",
        "[{\"name\": \"Mail\", \"target\": \"https://mail.example\"}]",
        "{\"items\": {\"name\": \"Mail\"}}",
        "{\"categories\": \"Work\", \"items\": []}",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (size_t n = 0; n < unusable.size(); ++n) {
        const std::string& broken = unusable[n];
        // Shortened because the last input is 200,000 characters long.
        SCOPED_TRACE(broken.substr(0, 40));
        // A store and folder for each input, so that no kept file or notice carries over.
        CutsStore fresh(dir / ("broken" + std::to_string(n)), dir / "ini" / "x.ini");
        write_bytes(fresh.data_file(), broken);
        // The load is what moves the file aside, so it has to come before the checks on
        // set_aside_file.
        EXPECT_TRUE(fresh.load_items().empty());
        ASSERT_FALSE(fresh.set_aside_file().empty());
        EXPECT_EQ(read_bytes(fresh.set_aside_file()), broken);
        // rfind from position 0 tests the beginning of the name; what follows the hyphen is left
        // open.
        EXPECT_EQ(fresh.set_aside_file().filename().string().rfind(
                      "quilmo_cuts_data.json.unreadable-", 0),
                  0u);
        // A save after the failed load must write a new data file and leave the kept one as it
        // was.
        EXPECT_TRUE(fresh.save_items({}).ok());
        EXPECT_EQ(read_bytes(fresh.set_aside_file()), broken);
        const auto notices = fresh.take_set_aside_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(fresh.set_aside_file().filename().string()), std::string::npos);
        // Taking the notices empties the list, so each is given out once.
        EXPECT_TRUE(fresh.take_set_aside_notices().empty());
    }
}

TEST(CutsFiles, SettingsDropRemovedKeysAtOnceAndKeepUnknownOnes) {
    CutsTempDir dir;
    CutsStore store(dir / "data", dir / "ini" / "QuilmoPaths.ini");
    write_bytes(store.settings_file(),
                "{\"last_view\": \"web\", \"last_category\": \"Work\", \"future\": [1.5, null],"
                " \"last_item_id\": \"x\"}");
    // The load itself rewrites the file without the removed keys; no save is needed. "future" is
    // unknown here but survives with its values.
    const ordered_json settings = store.load_settings();
    EXPECT_FALSE(settings.contains("last_category"));
    EXPECT_EQ(
        read_bytes(store.settings_file()),
        "{\r\n  \"last_view\": \"web\",\r\n  \"future\": [\r\n    1.5,\r\n    null\r\n  ]\r\n}");
    // A settings file of the wrong shape or nested too deep is kept aside, not replaced.
    for (const std::string& unusable :
         {std::string("[1]"), std::string(100000, '[') + std::string(100000, ']')}) {
        write_bytes(store.settings_file(), unusable);
        EXPECT_EQ(store.load_settings(), ordered_json::object());
        // The unusable file has been moved away by the load, so this save cannot overwrite it.
        EXPECT_TRUE(store.save_settings({{"last_view", "web"}}).ok());
        const auto notices = store.take_set_aside_notices();
        ASSERT_EQ(notices.size(), 1u);
        // The notice ends with the file name and one closing character, which is cut off below to
        // get the name alone.
        const std::string kept = notices[0].substr(notices[0].find("quilmo_cuts_settings.json."));
        EXPECT_EQ(read_bytes(store.data_folder() / kept.substr(0, kept.size() - 1)), unusable);
    }

    EXPECT_TRUE(store.ensure_folder_paths_ini().ok());
    EXPECT_EQ(read_bytes(store.paths_ini()), "[FolderPaths]\r\n\r\n");
    // Content that is not even a valid INI shows that an existing file is left untouched.
    write_bytes(store.paths_ini(), "kept");
    EXPECT_TRUE(store.ensure_folder_paths_ini().ok());
    EXPECT_EQ(read_bytes(store.paths_ini()), "kept");
}

TEST(CutsFiles, AFileWrittenOrDeletedWhereALinkStandsLeavesTheLinkedFileAlone) {
    namespace fs = std::filesystem;
    CutsTempDir dir;
    const fs::path precious = dir / "elsewhere" / "precious.txt";
    CutsStore store(dir / "data", dir / "JAWSFiles" / "QuilmoPaths.ini");
    const CutItem folder{"1", "Music", "/srv/music", "folder", "", "", ""};
    struct Case {
        fs::path place;
        std::function<void()> act;
        // False for the temporary name, where it does not matter what becomes of the link as long
        // as the file behind it is unharmed.
        bool replaced = true;  // the file itself stands where the link was
    };
    const std::vector<Case> cases = {
        {store.data_file(), [&] { EXPECT_TRUE(store.save_items({folder}).ok()); }},
        {store.settings_file(),
         [&] {
             EXPECT_TRUE(store.save_settings({{"a", 1}}).ok());
         }},
        {store.paths_ini(), [&] { EXPECT_TRUE(store.save_folder_paths_ini({folder}).ok()); }},
        {dir / "data" / HANDOFF_FILE,
         [&] { EXPECT_TRUE(write_single_instance_handoff(dir / "data" / HANDOFF_FILE, {})); }},
        // A link where an earlier hand-off kept its temporary is never written through.
        {dir / "data" / (std::string(HANDOFF_FILE) + ".tmp"),
         [&] { EXPECT_TRUE(write_single_instance_handoff(dir / "data" / HANDOFF_FILE, {})); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.string());
        write_bytes(precious, "keep me");
        fs::create_directories(c.place.parent_path());
        // Earlier cases may already have made this file, as save_items also writes the INI, and
        // create_symlink fails on a name in use.
        fs::remove(c.place);
        fs::create_symlink(precious, c.place);
        c.act();
        EXPECT_EQ(read_bytes(precious), "keep me");
        if (c.replaced) {
            EXPECT_FALSE(fs::is_symlink(c.place));
        }
    }
}

TEST(CutsFiles, AKilledHandOffKeepsTheOneBeforeAndLeavesOnlyWhatTheNextStartSweeps) {
    namespace fs = std::filesystem;
    CutsTempDir dir;
    const fs::path file = dir / "data" / HANDOFF_FILE;
    StartupOptions first;
    first.target = "/srv/first.txt";
    ASSERT_TRUE(write_single_instance_handoff(file, first));
    const std::string before = read_bytes(file);
    // The hand-off can be read and written by its owner and by nobody else.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    StartupOptions second;
    second.target = "/srv/" + std::string(4096, 'x');
    // The limit lies 16 bytes past the size of the first hand-off, while the second holds a target
    // of over 4096 characters, so the write is cut off in the middle.
    ASSERT_TRUE(quilmo::base::testing::killed_writing_past(
        before.size() + 16, [&] { write_single_instance_handoff(file, second); }));
    // The old content is still whole, which a write straight into the file would not allow.
    EXPECT_EQ(read_bytes(file), before);
    // What the next start's sweep of the data folder takes.
    EXPECT_EQ(quilmo::base::sweep_write_leftovers(dir / "data"), 1u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "data"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{HANDOFF_FILE});
}
