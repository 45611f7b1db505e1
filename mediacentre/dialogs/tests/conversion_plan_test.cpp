/*
 * Checks conversion planning and the conversion run without a window. Folder text is cleaned,
 * files are gathered, a destination root is worked out from the output and source folders, and a
 * ConversionJob carries these to run_conversion(). That call returns when the work is done, with
 * the converted files, the failures and any reason for refusing to start. The planning tests need
 * just temporary folders and empty or tiny files, while the run tests convert real audio and use a
 * fixture that directs the log to a folder of their own.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediacentre/dialogs/conversion_plan.h"
#include "mediacentre/dialogs/tests/conversion_test_support.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/media_variant.h"
#include "shell/diagnostics.h"
#include "shell/operation_journal.h"
#include "shell/tests/shell_test_env.h"
#include "shell/variant.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using shell::testing::TempDir;

namespace {

// Global environments are set up before the first test body, so the tilde case below reads HOME
// after this one is in place.
const auto* const conversion_plan_test_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Works on the path text alone and keeps the order given. Symbolic links are not followed, so a
// wrongly chosen spelling of a file would show in the result.
std::vector<std::string> names(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(base).string());
    return out;
}

TEST(ConversionPlan, TypedFolderTextIsCleanedAndProfilesFallBackToWav) {
    ::setenv("CONVERT_TEST_MUSIC", "/srv/music", 1);
    // HOME must be set, since a string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    // An empty `folder` means the typed text names no folder at all. In the second row the outer
    // spaces go first, then the quotes, then the spaces inside them, leaving `/a/b c`. A backslash
    // after a variable is kept as it is, not turned into a separator.
    struct Case {
        std::string typed;
        std::optional<std::string> folder;
    } cases[] = {
        {"  /a/Talks  ", "/a/Talks"},
        {" \" /a/b c \" ", "/a/b c"},
        {"'/a/b'", "/a/b"},
        {"\"/a/b'", "\"/a/b'"},  // quotes that do not match stay
        {"\"", "\""},
        {"$CONVERT_TEST_MUSIC/out", "/srv/music/out"},
        {"\"%CONVERT_TEST_MUSIC%\\x\"", "/srv/music\\x"},
        {"~/Out", home + "/Out"},
        {"   ", std::nullopt},
        {"\"\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto cleaned = clean_folder_text(c.typed);
        // Presence is compared first, and its failure ends the test, so the expected value below
        // is read only when there is one.
        ASSERT_EQ(cleaned.has_value(), c.folder.has_value()) << c.typed;
        if (cleaned) {
            EXPECT_EQ(cleaned->string(), *c.folder) << c.typed;
        }
    }
    // Profile names must match exactly: `FLAC` is kept, while `flac` in lower case falls back to
    // WAV.
    EXPECT_EQ(conversion_profile_or_wav("FLAC"), "FLAC");
    EXPECT_EQ(conversion_profile_or_wav("OGG Vorbis 192K"), "OGG Vorbis 192K");
    for (const char* other : {"", "flac", "MP3 96K", "Nonsense"})
        EXPECT_EQ(conversion_profile_or_wav(other), "WAV");
}

// File identity is exact here: another spelling of one file is the same file,
// while names differing only in case are two files.
TEST(ConversionPlan, ListsEachExistingConvertibleFileOnceInTheGivenOrder) {
    TempDir dir;
    // a.MP3 and A.mp3 need a file system that tells case apart; elsewhere the second would
    // overwrite the first.
    for (const char* name : {"b.wav", "a.MP3", "A.mp3", "notes.txt", "c.m4b", "sub/d.flac"})
        write_text(dir / name, "x");
    // A folder with an audio extension, to show that the name alone is not enough to be listed.
    fs::create_directories(dir / "folder.mp3");
    fs::create_symlink(dir / "b.wav", dir / "link.wav");
    // Eleven paths become five. The text file, the missing file and the folder are dropped, and so
    // are three further spellings: two of b.wav, one of them through the link, and one of a.MP3.
    // The first spelling given sets the position.
    const std::vector<fs::path> given = {
        dir / "b.wav",      dir / "notes.txt",
        dir / "a.MP3",      dir / "sub/../b.wav",
        dir / "link.wav",   dir / "A.mp3",
        dir / "gone.wav",   dir / "folder.mp3",
        dir / "sub/d.flac", dir.path() / "." / "a.MP3",
        dir / "c.m4b",
    };
    EXPECT_EQ(names(convertible_files(given), dir.path()),
              (std::vector<std::string>{"b.wav", "a.MP3", "A.mp3", "sub/d.flac", "c.m4b"}));
    EXPECT_TRUE(convertible_files({}).empty());
}

TEST(ConversionPlan, CollectsTheFolderOrItsTreeOrderedIgnoringCase) {
    TempDir dir;
    for (const char* name :
         {"b.wav", "A.ogg", "c.txt", "Sub/z.opus", "sub2/deep/Y.WMA", "sub2/x.aac"})
        write_text(dir / name, "x");
    fs::create_directories(dir / "empty.mp3");
    // Ignoring case puts A.ogg before b.wav, and nothing below the top level is taken.
    EXPECT_EQ(names(collect_convertible_files(dir.path(), false), dir.path()),
              (std::vector<std::string>{"A.ogg", "b.wav"}));
    // A plain byte comparison would put `Sub/z.opus` ahead of `b.wav`, since capitals sort first;
    // ignoring case puts it third.
    EXPECT_EQ(names(collect_convertible_files(dir.path(), true), dir.path()),
              (std::vector<std::string>{"A.ogg", "b.wav", "Sub/z.opus", "sub2/deep/Y.WMA",
                                        "sub2/x.aac"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(collect_convertible_files(dir / "missing", true).empty());
}

TEST(ConversionPlan, DestinationRootAndFolderFollowTheSource) {
    TempDir dir;
    const fs::path talks = dir / "Talks";
    fs::create_directories(talks / "day1/morning");
    const fs::path out = dir / "Out";
    // One row for each way the output and source can relate. The source name is taken after
    // tidying, so a trailing slash or `day1/..` still gives Talks. When the output is the source's
    // parent, the plain name would be the source itself, so ` converted` is added. That comparison
    // sees through `x/..`, but the returned path keeps the output as it was spelled.
    struct RootCase {
        fs::path output;
        std::optional<fs::path> source;
        fs::path root;
    } roots[] = {
        {out, std::nullopt, out},
        {out, talks, out / "Talks"},
        {out, fs::path(talks.string() + "/"), out / "Talks"},
        {out, talks / "day1" / "..", out / "Talks"},
        {dir.path(), talks, dir / "Talks converted"},  // the parent of the source
        {dir.path() / "x" / "..", talks, dir / "x" / ".." / "Talks converted"},
        {out, fs::path("/"), out / "Converted folder"},  // a root has no name
    };
    for (const auto& c : roots)
        EXPECT_EQ(destination_root(c.output, c.source), c.root)
            << (c.source ? c.source->string() : "none");

    const fs::path root = out / "Talks";
    // The subfolders are repeated only with `mirror` set, a source folder given and the file
    // inside it. If one of these is lacking, the file goes straight into the root:
    // `elsewhere/a.wav` does so even though mirroring is on.
    struct FolderCase {
        fs::path source;
        std::optional<fs::path> source_folder;
        bool mirror;
        fs::path folder;
    } folders[] = {
        {talks / "a.wav", talks, true, root},
        {talks / "day1/morning/a.wav", talks, true, root / "day1/morning"},
        {talks / "day1/morning/a.wav", fs::path(talks.string() + "/"), true, root / "day1/morning"},
        {talks / "day1/morning/a.wav", talks, false, root},
        {dir / "elsewhere/a.wav", talks, true, root},
        {talks / "day1/a.wav", std::nullopt, true, root},
    };
    for (const auto& c : folders)
        EXPECT_EQ(destination_folder(root, c.source, c.source_folder, c.mirror), c.folder)
            << c.source;
}

// Gives each run test its own log file, and resets the shared diagnostics before the folder is
// removed.
class ConversionRun : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics,
                                     dir_ / "data");
        // Built from the same variant settings that were passed to the diagnostics, so the path
        // follows if the log's name changes.
        log_ = dir_ / "data" / quilmo::media::media_centre_variant().diagnostics.log_file;
    }
    void TearDown() override { shell::configure_diagnostics({}, {}); }
    TempDir dir_;
    fs::path log_;
};

TEST_F(ConversionRun, MirrorsATwoLevelTreeAsPlayableFlacAndNeverOverwrites) {
    const fs::path talks = dir_ / "Talks";
    for (const char* name :
         {"intro.wav", "day1/first.mp3", "day1/evening/late.ogg", "day2/intro.wav"})
        ASSERT_TRUE(make_tone(talks / name)) << name;
    const fs::path root = destination_root(dir_ / "Out", talks);
    // Takes the name that the top-level intro.wav would get, which forces a numbered one.
    write_text(root / "intro.flac", "already here");

    ConversionJob job{collect_convertible_files(talks, true), root, talks, true, "FLAC"};
    std::vector<std::string> progress;
    const ConversionOutcome outcome =
        run_conversion(job, [&](const std::string& text) { progress.push_back(text); });

    EXPECT_TRUE(outcome.failures.empty());
    // The results follow the sorted order of the sources, so the top-level intro comes last.
    // day2/intro.flac needs no number because names clash only within one folder.
    EXPECT_EQ(names(outcome.converted, root),
              (std::vector<std::string>{"day1/evening/late.flac", "day1/first.flac",
                                        "day2/intro.flac", "intro 2.flac"}));
    for (const auto& file : outcome.converted) EXPECT_EQ(probed_codec(file), "flac") << file;
    EXPECT_EQ(shell::testing::read_bytes(root / "intro.flac"), "already here");
    // Counting starts at 1, and each message gives the source's file name without its folder, so
    // two of them mention intro.wav.
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "Converting 1 of 4, late.ogg.", "Converting 2 of 4, first.mp3.",
                            "Converting 3 of 4, intro.wav.", "Converting 4 of 4, intro.wav."}));

    // Two sources with one stem in a flat run get different names.
    ConversionJob flat{{talks / "intro.wav", talks / "day2/intro.wav"},
                       dir_ / "Flat",
                       std::nullopt,
                       false,
                       "MP3 128K"};
    // No progress callback is given, which the run accepts. The first source takes intro.mp3 and
    // the second finds that name in use.
    EXPECT_EQ(names(run_conversion(flat, {}).converted, dir_ / "Flat"),
              (std::vector<std::string>{"intro.mp3", "intro 2.mp3"}));
    EXPECT_EQ(probed_codec(dir_ / "Flat/intro 2.mp3"), "mp3");
}

TEST_F(ConversionRun, AFileThatFailsIsLoggedAndTheOthersGoOn) {
    ASSERT_TRUE(make_tone(dir_ / "in/one.wav"));
    // Passes as audio by its name but holds one repeated byte, so it fails when it is decoded.
    write_text(dir_ / "in/broken.mp3", std::string(4096, '\x5a'));
    ASSERT_TRUE(make_tone(dir_ / "in/two.wav"));
    ConversionJob job{{dir_ / "in/one.wav", dir_ / "in/broken.mp3", dir_ / "in/two.wav"},
                      dir_ / "out",
                      std::nullopt,
                      false,
                      "OGG Vorbis 192K"};
    const ConversionOutcome outcome = run_conversion(job, {});
    // The bad file stands between two good ones, so two.ogg shows that the run went on after the
    // failure.
    EXPECT_EQ(names(outcome.converted, dir_ / "out"),
              (std::vector<std::string>{"one.ogg", "two.ogg"}));
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].first, dir_ / "in/broken.mp3");
    EXPECT_FALSE(outcome.failures[0].second.empty());
    // A failed conversion leaves no partial output under the final name.
    EXPECT_FALSE(fs::exists(dir_ / "out/broken.ogg"));
    const std::string log = shell::testing::read_bytes(log_);
    // The log carries the same error text as the outcome, so the two can be matched.
    EXPECT_NE(log.find("Audio conversion failed: file=" + (dir_ / "in/broken.mp3").string() +
                       "; error=FfmpegError: " + outcome.failures[0].second),
              std::string::npos)
        << log;
}

TEST_F(ConversionRun, AFinishedRunLeavesNoJournalAndOneThatCannotBeRecordedConvertsNothing) {
    ASSERT_TRUE(make_tone(dir_ / "in/one.wav"));
    ConversionJob job{{dir_ / "in/one.wav"}, dir_ / "out", std::nullopt, false, "WAV"};
    // The third argument is the folder in which the work is recorded while it runs.
    EXPECT_EQ(names(run_conversion(job, {}, dir_ / "data").converted, dir_ / "out"),
              (std::vector<std::string>{"one.wav"}));
    // A record left behind would make finished work look unfinished, so none may remain.
    EXPECT_TRUE(shell::pending_operations(dir_ / "data", CONVERSION_JOURNAL_KIND).empty());

    // A data folder where nothing can be recorded (a file stands in its place).
    write_text(dir_ / "blocked", "");
    // A new root, so that output from the first run cannot be mistaken for output of the refused
    // one.
    job.root = dir_ / "elsewhere";
    const ConversionOutcome refused = run_conversion(job, {}, dir_ / "blocked");
    // Only the start of the message is compared, as a prefix; what follows it is left open.
    EXPECT_EQ(refused.refused.rfind("The conversion did not start. Could not record the work", 0),
              0u)
        << refused.refused;
    EXPECT_TRUE(refused.converted.empty());
    EXPECT_TRUE(refused.failures.empty());
    // Even the destination folder is absent, so the work is recorded before anything is created on
    // disk.
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

}  // namespace
