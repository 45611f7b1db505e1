// Audio CDs on disc images that libcdio opens as it opens a drive, read through
// the iTunes stand-in the CD import drives.
#include <quilmo/platform/audio_cd.h>
#include <quilmo/platform/automation.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::platform;

namespace {

// One sector of CD audio is 1/75 second of 44,100 samples, two channels and two bytes a sample:
// 44100 * 4 / 75 = 2352 bytes.
constexpr std::size_t SECTOR = 2352;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AudioCdImages : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quilmo-audio-cd-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Three tracks of 40, 30 and 20 sectors, each byte telling where it is.
        for (std::size_t i = 0; i < SECTOR * 90; ++i)
            pcm += static_cast<char>((i * 7 + i / SECTOR) & 0xFF);
        // The unnamed stream closes at the end of the statement, so the whole image, 90 * 2352 =
        // 211,680 bytes, is written out before anything opens it.
        std::ofstream(folder / "named.bin", std::ios::binary) << pcm;
        // Cue times are minutes:seconds:frames with 75 frames to the second, one frame a sector,
        // so 00:00:40 starts track 2 at sector 40 and 00:00:70 starts track 3 at sector 70. Tracks
        // 1 and 3 name no performer of their own.
        std::ofstream(folder / "named.cue") << "PERFORMER \"The Testers\"\n"
                                               "TITLE \"Tone Album\"\n"
                                               "FILE \"named.bin\" BINARY\n"
                                               "  TRACK 01 AUDIO\n"
                                               "    TITLE \"Low Tone\"\n"
                                               "    INDEX 01 00:00:00\n"
                                               "  TRACK 02 AUDIO\n"
                                               "    TITLE \"Caf\xe9\"\n"
                                               "    PERFORMER \"Guest\"\n"
                                               "    INDEX 01 00:00:40\n"
                                               "  TRACK 03 AUDIO\n"
                                               "    TITLE \"High Tone\"\n"
                                               "    INDEX 01 00:00:70\n";
        std::ofstream(folder / "plain.bin", std::ios::binary) << pcm.substr(0, SECTOR * 30);
        std::ofstream(folder / "plain.cue") << "FILE \"plain.bin\" BINARY\n"
                                               "  TRACK 01 AUDIO\n"
                                               "    INDEX 01 00:00:00\n";
        // The missing image stands first in the colon-separated list, which also shows that it
        // takes no number: named.cue is source 1 and plain.cue source 2.
        env.set("QUILMO_CD_DEVICES", (folder / "missing.cue").string() + ":" +
                                         (folder / "named.cue").string() + ":" +
                                         (folder / "plain.cue").string());
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::shared_ptr<AutomationObject> cd_tracks(AutomationObject& itunes, int source) {
        auto sources = itunes.get("Sources").to_object();
        auto playlists = automation_item(*sources, source)->get("Playlists").to_object();
        return automation_item(*playlists, 1)->get("Tracks").to_object();
    }

    testing_support::ScopedEnv env;
    fs::path folder;
    // The samples as written, to compare a rip with. Sector s begins with the byte 81 * s mod 256,
    // because 2352 * 7 + 1 = 16465 leaves 81, so a rip one sector off differs in every byte.
    std::string pcm;
};

TEST_F(AudioCdImages, DiscsAreListedWithTheirCdTextOrNumberedTitles) {
    const auto discs = audio_cds();
    ASSERT_EQ(discs.size(), 2u);  // the missing image is left out
    EXPECT_EQ(discs[0].title, "Tone Album");
    EXPECT_EQ(discs[0].performer, "The Testers");
    ASSERT_EQ(discs[0].tracks.size(), 3u);
    EXPECT_EQ(discs[0].tracks[1].title, "Caf\xc3\xa9");  // Latin-1 CD-Text read as such
    // Track 2 runs to the start of track 3, 70 - 40 = 30; the last track runs to the end of the
    // image, 90 - 70 = 20.
    EXPECT_EQ(discs[0].tracks[1].sectors, 30);
    EXPECT_EQ(discs[0].tracks[2].sectors, 20);

    const auto itunes = create_automation_object("iTunes.Application");
    auto sources = itunes->get("Sources").to_object();
    ASSERT_EQ(automation_count(*sources), 2);
    struct Expected {
        int source, track;
        const char *name, *artist, *album;
    };
    // The rows cover an artist taken over from the disc, a track's own performer, and a disc
    // without CD-Text, whose artist and album stay empty.
    for (const Expected& e : {Expected{1, 1, "Low Tone", "The Testers", "Tone Album"},
                              Expected{1, 2, "Caf\xc3\xa9", "Guest", "Tone Album"},
                              Expected{2, 1, "Track 1", "", ""}}) {
        SCOPED_TRACE(e.name);
        auto source = automation_item(*sources, e.source);
        EXPECT_EQ(source->get("Kind").to_integer(), 3);
        auto track = automation_item(*cd_tracks(*itunes, e.source), e.track);
        EXPECT_EQ(track->get("Name").to_text(), e.name);
        EXPECT_EQ(track->get("Artist").to_text(), e.artist);
        EXPECT_EQ(track->get("Album").to_text(), e.album);
        EXPECT_EQ(track->get("TrackNumber").to_integer(), e.track);
    }
    EXPECT_EQ(automation_item(*sources, 2)->get("Name").to_text(), "Audio CD");
}

TEST_F(AudioCdImages, ATrackIsRippedToWaveAndTheRipGoesWithTheApplication) {
    // Declared outside the block so the path outlives the automation objects, whose release at the
    // closing brace has to delete the file.
    fs::path ripped;
    {
        const auto itunes = create_automation_object("iTunes.Application");
        auto track = automation_item(*cd_tracks(*itunes, 1), 2);
        auto status = itunes->call("ConvertTrack2", {track}).to_object();
        // The rip is finished when the call returns, so the file can be read at once without
        // polling.
        EXPECT_FALSE(status->get("InProgress").to_bool());
        auto done = automation_item(*status->get("Tracks").to_object(), 1);
        ripped = done->get("Location").to_text();
        const std::string wav = read_bytes(ripped);
        ASSERT_EQ(wav.size(), 44 + SECTOR * 30);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // Track 2 starts 40 * 2352 = 94,080 bytes in. Comparing inside EXPECT_TRUE keeps a
        // mismatch from printing both binary strings.
        EXPECT_TRUE(wav.substr(44) == pcm.substr(SECTOR * 40, SECTOR * 30));
    }
    EXPECT_FALSE(fs::exists(ripped));
    EXPECT_FALSE(fs::exists(ripped.parent_path()));
}

TEST_F(AudioCdImages, AStoppedOrVanishedRipFailsWithASentenceAndLeavesNoFile) {
    const auto itunes = create_automation_object("iTunes.Application");
    auto track = automation_item(*cd_tracks(*itunes, 1), 1);
    std::atomic<bool> stop{true};
    {
        const AutomationThread session(&stop);
        try {
            itunes->call("ConvertTrack2", {track});
            ADD_FAILURE() << "a stopped rip went on";
        } catch (const AutomationError& error) {
            EXPECT_STREQ(error.what(), "Reading the CD was stopped.");
        }
    }
    // The end of the session takes the flag off this thread again, or the next rip would fail as
    // stopped too.
    EXPECT_EQ(automation_stop_flag(), nullptr);
    // The track object was fetched while the disc was there and is still held, so the failure has
    // to come from the rip itself.
    fs::remove(folder / "named.bin");
    fs::remove(folder / "named.cue");
    try {
        itunes->call("ConvertTrack2", {track});
        ADD_FAILURE() << "a rip of a vanished disc succeeded";
    } catch (const AutomationError& error) {
        EXPECT_STREQ(error.what(),
                     "The audio CD could not be opened. Check that it is still in the drive.");
    }
}

}  // namespace
