/*
 * Runs folder scans, natural sorting, path keys, the file manager's selection and tag titles
 * against real files in fresh folders. Lists are compared whole, because the order of the paths is
 * part of the result. Scans and selection reads also write to the diagnostics log, so their tests
 * route it to a fresh folder before the call and search its text afterwards. The selection tests
 * share a fixture that names a JSON file through an environment variable.
 */
#include "mediacentre/engine/media_folders.h"

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;
using ::testing::HasSubstr;

// The plain scan counts A.MP3, b.mp3 and notes.txt: three scanned, two playable, one not. With
// subfolders the two files below x bring the count to five.
TEST(MediaFolders, ScanCollectsPlayableFilesInCasefoldedOrder) {
    const fs::path log = use_test_diagnostics();
    const fs::path folder = fresh_folder("scan");
    for (const char* name : {"b.mp3", "A.MP3", "notes.txt", "x/c.flac", "x/deeper/d.OPUS"})
        write_bytes(folder / name, "x");
    // A link with a playable name but no file behind it: it is neither returned nor counted as
    // scanned.
    fs::create_symlink(folder / "gone.mp3", folder / "dangling.mp3");

    EXPECT_EQ(collect_playable_media_paths_from_folder(folder),
              (std::vector<std::string>{(folder / "A.MP3").string(), (folder / "b.mp3").string()}));
    EXPECT_THAT(
        log_text(),
        HasSubstr("Folder playback scan: folder=" + folder.string() +
                  "; include_subfolders=no; scanned=3; playable=2; unsupported_or_unavailable=1"));

    // The third argument is the label that opens the log line, in place of the default "Folder
    // playback".
    EXPECT_EQ(collect_playable_media_paths_from_folder(folder, true, "Audio task"),
              (std::vector<std::string>{(folder / "A.MP3").string(), (folder / "b.mp3").string(),
                                        (folder / "x/c.flac").string(),
                                        (folder / "x/deeper/d.OPUS").string()}));
    EXPECT_THAT(log_text(), HasSubstr("Audio task scan: folder=" + folder.string() +
                                      "; include_subfolders=yes; scanned=5"));
    // A folder that does not exist is an error for the caller, not an empty result.
    EXPECT_THROW(collect_playable_media_paths_from_folder(folder / "missing"),
                 fs::filesystem_error);
}

// The folder decides first, so "a 1.mp3" in B follows all of A. The two 21-digit numbers do not
// fit in 64 bits, so they must be compared without converting them to such an integer.
TEST(MediaFolders, NaturalOrderComparesNumbersAsNumbersWithinEachFolder) {
    std::vector<std::string> paths = {"/m/B/a 1.mp3",
                                      "/m/A/Track 10.mp3",
                                      "/m/A/track 9.mp3",
                                      "/m/A/Track 2.mp3",
                                      "/m/A/Track 01.mp3",
                                      "/m/A/Track 1.mp3",
                                      "/m/A/Track 100000000000000000002.mp3",
                                      "/m/A/Track 100000000000000000001.mp3",
                                      "/m/A/Track.mp3"};
    natural_sort_paths(paths);
    EXPECT_EQ(paths,
              (std::vector<std::string>{
                  "/m/A/Track 01.mp3", "/m/A/Track 1.mp3", "/m/A/Track 2.mp3", "/m/A/track 9.mp3",
                  "/m/A/Track 10.mp3", "/m/A/Track 100000000000000000001.mp3",
                  "/m/A/Track 100000000000000000002.mp3", "/m/A/Track.mp3", "/m/B/a 1.mp3"}));
    // Case and leading zeros vanish from the key, so "Track 01" and "Track 1" tie, and the key
    // alone cannot decide which of them comes first.
    EXPECT_EQ(natural_path_sort_key("/m/A/Track 01.mp3"),
              natural_path_sort_key("/m/a/track 1.MP3"));
    // Compared as plain text, "10" would come before "2".
    EXPECT_LT(natural_path_sort_key("Track 2.mp3"), natural_path_sort_key("Track 10.mp3"));
}

TEST(MediaFolders, KeysAndExtensionSets) {
    const fs::path folder = fresh_folder("keys");
    fs::create_directories(folder / "Novel");
    // A trailing slash or a "." step must not give one folder two keys, or whatever is stored
    // under the key would be missed.
    EXPECT_EQ(folder_playback_key(folder / "Novel" / ""),
              folder_playback_key(folder / "." / "Novel"));
    EXPECT_EQ(folder_playback_key(folder / "Novel"), "folder:" + (folder / "Novel").string());
    EXPECT_EQ(casefolded_extension("a/Song.MP3"), ".mp3");
    // A leading dot starts a hidden name, not an extension.
    EXPECT_EQ(casefolded_extension("a/.hidden"), "");
    // Full case folding turns "ß" into "ss"; plain lowercasing would leave the two words
    // different.
    EXPECT_EQ(casefold("STRASSE Straße"), "strasse strasse");
    // The sizes are fixed here, so adding or removing an extension must be matched in these lines.
    EXPECT_EQ(PLAYABLE_MEDIA_EXTENSIONS.size(), 17u);
    EXPECT_EQ(OPENABLE_MEDIA_EXTENSIONS.size(), 20u);
    EXPECT_EQ(CONVERTIBLE_AUDIO_EXTENSIONS.size(), 10u);
    EXPECT_EQ(diagnostic_bool(true), "yes");
}

// SetUp names the selection file but does not create it, so a test that writes none meets the case
// of an absent file. TearDown clears the variable, which would otherwise reach later tests in the
// same process.
class SelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        use_test_diagnostics();
        folder_ = fresh_folder("selection");
        selection_ = folder_ / "selection.json";
        ::setenv(FILE_MANAGER_SELECTION_ENV, selection_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv(FILE_MANAGER_SELECTION_ENV); }
    // The one-byte content is no audio: a file is accepted here by its name and its being there,
    // not by what it holds.
    std::string file(const std::string& name) {
        write_bytes(folder_ / name, "x");
        return (folder_ / name).string();
    }
    fs::path folder_;
    fs::path selection_;
};

// The foreground window wins although it is listed last. Of its seven entries the padded path and
// its repeat count once, and the text file, folder, absent file and empty entry drop out; natural
// order then puts "Track 2" before "Track 10".
TEST_F(SelectionTest, OnlyTheForegroundWindowsFilesAreTaken) {
    const std::string a = file("Track 10.mp3"), b = file("Track 2.mp3"), c = file("other.mp3");
    fs::create_directories(folder_ / "folder.mp3");
    const nlohmann::json doc = {
        {"windows",
         {{{"foreground", false}, {"selected", {c}}},
          {{"foreground", false}, {"selected", nlohmann::json::array()}},
          {{"foreground", true},
           {"selected",
            {"  " + a + "  ", b, a, file("notes.txt"), (folder_ / "folder.mp3").string(),
             (folder_ / "missing.mp3").string(), ""}}}}}};
    write_bytes(selection_, doc.dump());
    EXPECT_EQ(get_explorer_selection_media_paths(), (std::vector<std::string>{b, a}));
    EXPECT_THAT(log_text(), HasSubstr("File Explorer selected media paths found: 2"));
    // The argument replaces the default extensions, so the same window now gives only its text
    // file.
    EXPECT_EQ(get_explorer_selection_media_paths({".txt"}),
              std::vector<std::string>{(folder_ / "notes.txt").string()});
}

// The foreground window comes first only while it offers something: its one path does not exist,
// so the background window's file is used.
TEST_F(SelectionTest, AWindowWithNothingUsableGivesWayToTheNext) {
    const std::string kept = file("kept.flac");
    const nlohmann::json doc = {
        {"windows",
         {{{"foreground", true}, {"selected", {(folder_ / "missing.mp3").string()}}},
          {{"foreground", false}, {"selected", {kept}}}}}};
    write_bytes(selection_, doc.dump());
    EXPECT_EQ(get_explorer_selection_media_paths(), std::vector<std::string>{kept});
    // A bare list of paths, without any windows, is accepted too.
    write_bytes(selection_, nlohmann::json::array({kept}).dump());
    EXPECT_EQ(get_explorer_selection_media_paths(), std::vector<std::string>{kept});
}

TEST_F(SelectionTest, NoOrDamagedSelectionFileGivesNothing) {
    EXPECT_TRUE(get_explorer_selection_media_paths().empty());
    write_bytes(selection_, "{not json");
    EXPECT_TRUE(get_explorer_selection_media_paths().empty());
    EXPECT_THAT(log_text(), HasSubstr("Could not read File Explorer selection. "));
    ::unsetenv(FILE_MANAGER_SELECTION_ENV);
    EXPECT_TRUE(get_explorer_selection_media_paths().empty());
}

// Artist and title are joined as "Band - Song"; either one stands alone when the other is absent,
// and album_artist fills in for a missing artist. No tags or no file gives an empty text, not an
// error. The containers differ so that several tag formats are read.
TEST(MediaFolders, ShellTitleComesFromTheFilesTags) {
    const fs::path folder = fresh_folder("shell-title");
    EXPECT_EQ(windows_shell_media_title(make_tone(
                  folder, "both.mp3", 1, {"-metadata", "title=Song", "-metadata", "artist=Band"})),
              "Band - Song");
    EXPECT_EQ(
        windows_shell_media_title(make_tone(folder, "title.flac", 1, {"-metadata", "title=Alone"})),
        "Alone");
    EXPECT_EQ(windows_shell_media_title(
                  make_tone(folder, "album.m4a", 1, {"-metadata", "album_artist=Crew"})),
              "Crew");
    EXPECT_EQ(windows_shell_media_title(make_tone(folder, "none.wav", 1)), "");
    EXPECT_EQ(windows_shell_media_title(folder / "missing.mp3"), "");
}

}  // namespace
}  // namespace quilmo::media
