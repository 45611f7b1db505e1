/*
 * Checks the batch tag loader against real files in temporary folders: which files a folder scan
 * lists and in what order, what an entry holds when its tags can or cannot be read, and how
 * progress, stopping and hand-picked paths behave. Files whose content does not matter are written
 * as a few bytes, while those that must be readable are copies of one silent MP3, so ffmpeg has to
 * be installed. Results are compared by position, so a change of sort order fails these tests as
 * surely as a missing file.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediacentre/dialogs/batch_tag_loader.h"
#include "mediacentre/dialogs/tests/tag_dialogs_test_files.h"
#include "mediacentre/engine/media_variant.h"
#include "shell/diagnostics.h"
#include "shell/tests/shell_test_env.h"
#include "shell/variant.h"

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;
namespace fs = std::filesystem;

namespace {

// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of it, so nothing here deletes it.
const auto* const tag_dialogs_loader_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

std::vector<std::string> relative(const std::vector<fs::path>& files, const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.lexically_relative(root).string());
    return names;
}

TEST(BatchTagLoader, ListsEditableRegularFilesOrderedByCasefoldedPath) {
    TempDir dir;
    const fs::path root = dir / "A";
    for (const char* name : {"b/c.mp3", "b.mp3", "C.OGG", "a.Flac", "b/deeper/z.m4a", "notes.txt",
                             "song.wav", "clip.opus", "video.mp4"})
        write_bytes(root / name, "x");
    fs::create_directories(root / "folder.mp3");  // not a regular file

    EXPECT_EQ(relative(list_batch_tag_files(root, false), root),
              (std::vector<std::string>{"a.Flac", "b.mp3", "C.OGG", "clip.opus", "video.mp4"}));
    // The dot sorts before the slash, which puts b.mp3 ahead of b/c.mp3. C.OGG follows the b
    // folder only because it is compared as c.ogg; in plain byte order the capital would come
    // first.
    EXPECT_EQ(relative(list_batch_tag_files(root, true), root),
              (std::vector<std::string>{"a.Flac", "b.mp3", "b/c.mp3", "b/deeper/z.m4a", "C.OGG",
                                        "clip.opus", "video.mp4"}));
    EXPECT_TRUE(list_batch_tag_files(dir / "missing", true).empty());
}

TEST(BatchTagLoader, ReadsTagsAndKeepsUnreadableFilesWithTheirError) {
    TempDir dir;
    // This must precede the load, because the failure is logged during it and the log is read back
    // from this folder below.
    shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics, dir / "data");
    const fs::path tagged = copy_mp3(dir / "music" / "tagged.mp3");
    write_audio_tags(tagged, {{"title", "Song"}, {"artist", "Band"}, {"track_number", "3"}});
    const fs::path broken = dir / "music" / "broken.flac";
    write_bytes(broken, "not audio at all");

    const auto entries = load_batch_tag_folder(dir / "music", false);
    // broken.flac sorts before tagged.mp3, so entry 0 is the failure and entry 1 the success.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, broken.string());
    EXPECT_EQ(entries[0].tags, blank_audio_tags());
    EXPECT_FALSE(entries[0].error.empty());
    EXPECT_FALSE(entries[0].modified);
    EXPECT_EQ(entries[1].tags.at("title"), "Song");
    EXPECT_EQ(entries[1].tags.at("artist"), "Band");
    EXPECT_EQ(entries[1].tags.at("track_number"), "3");
    EXPECT_TRUE(entries[1].error.empty());

    const std::string log =
        read_bytes(dir / "data" / quilmo::media::media_centre_variant().diagnostics.log_file);
    EXPECT_NE(log.find("Batch tag read failed: file=" + broken.string() +
                       "; error=TagError: " + entries[0].error),
              std::string::npos)
        << log;
}

TEST(BatchTagLoader, ReportsEveryTwentyFifthFileAndStopsWhenAsked) {
    TempDir dir;
    for (int i = 0; i < 60; ++i) copy_mp3(dir / ("f" + std::to_string(100 + i) + ".mp3"));
    std::vector<std::size_t> progress;
    const auto all =
        load_batch_tag_folder(dir.path(), false, [&](std::size_t n) { progress.push_back(n); });
    EXPECT_EQ(all.size(), 60u);
    // With 60 files the callback comes at 25 and 50; there is no closing call for the last ten.
    EXPECT_EQ(progress, (std::vector<std::size_t>{25, 50}));

    std::atomic<bool> stop{false};
    std::size_t read = 0;
    const auto some = load_batch_tag_folder(
        dir.path(), false,
        [&](std::size_t n) {
            read = n;
            // The flag is raised inside the callback for file 25 and takes effect before file 26,
            // and the 25 entries already read are still returned.
            stop = true;
        },
        &stop);
    EXPECT_EQ(read, 25u);
    EXPECT_EQ(some.size(), 25u);
}

TEST(BatchTagLoader, ChosenPathsKeepTheirOrderAndDropOtherTypes) {
    TempDir dir;
    const auto second = copy_mp3(dir / "z.mp3");
    const auto first = copy_mp3(dir / "a.MP3");
    write_bytes(dir / "take.wav", "RIFF");
    const auto entries =
        load_batch_tag_paths({second.string(), (dir / "take.wav").string(), first.string()});
    // The WAV file leaves no entry at all, not even one with an error. Sorting would have put
    // a.MP3 first, so z.mp3 in front proves that the given order is kept.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, second.string());
    EXPECT_EQ(entries[1].path, first.string());
    EXPECT_TRUE(entries[0].error.empty());
}

}  // namespace
