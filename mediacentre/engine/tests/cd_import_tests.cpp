/*
 * Exercises the CD import naming helpers directly, and the iTunes backend against a scripted
 * object tree instead of a running iTunes. FakeITunes installs itself as the process-wide
 * automation when built and withdraws it when destroyed, so it must exist before a test detects
 * drives. Its ConvertTrack2 writes a short WAV under the music folder and notes which tracks were
 * enabled; the import has to find that file, convert it and put the flags back. FakeClock advances
 * only on sleep, so a long timeout needs no waiting. Tests judge the outcome by files, log text
 * and recorded property writes.
 */
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <quilmo/platform/automation.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/testing.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/cd_import.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"
#include "platform/fake/fake_system.h"

using namespace quilmo::media;
using namespace quilmo::media::testing;
using quilmo::platform::AutomationValue;
using quilmo::platform::FakeAutomationObject;
namespace fs = std::filesystem;
namespace platform = quilmo::platform;

namespace {

using Object = std::shared_ptr<FakeAutomationObject>;

// The fixture's SetUp deletes this whole folder, so the test process must run with a Music folder
// that holds nothing worth keeping.
fs::path music() { return platform::known_folder(platform::KnownFolder::Music); }

// A 16-bit mono PCM WAV of a 440 Hz tone.
void write_wav(const fs::path& path, double seconds) {
    // Two bytes per sample: 0.5 s gives 11025 samples and 22050 data bytes.
    const uint32_t rate = 22050, samples = static_cast<uint32_t>(rate * seconds),
                   data = samples * 2;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    // These write the host's byte order, while WAV fields are little-endian, so the helper relies
    // on a little-endian host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The comma operators keep the fields in file order. The RIFF size leaves out its own first 8
    // bytes, so a 44-byte header counts as 36 plus the data, 22086 for half a second.
    out.write("RIFF", 4), u32(36 + data), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1),
        u32(rate), u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(data);
    // 0.1254 is the phase step in radians, 2 * pi * 440 / 22050. Going through int16_t first keeps
    // the bit pattern of the negative half of the wave.
    for (uint32_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(int16_t(8000 * std::sin(i * 0.1254))));
}

// Elapsed time passes only when the code sleeps; the wall clock stays real, as the
// files the double writes carry real change times.
class FakeClock : public ImportClock {
  public:
    std::chrono::system_clock::time_point now() override {
        return std::chrono::system_clock::now();
    }
    // Two reads with no sleep between them return the same instant, so a loop that polls without
    // sleeping would never reach its timeout here.
    std::chrono::steady_clock::time_point steady_now() override { return start_ + slept; }
    void sleep_for(std::chrono::milliseconds duration) override { slept += duration; }
    // Public so a test can check the total wait. It adds up over every import that shares the
    // clock.
    std::chrono::milliseconds slept{0};

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A name left out of the map is an error when the import reads it, not an empty value: a CD source
// without Playlists ends in "Unknown name: Playlists."
Object object(std::map<std::string, AutomationValue, std::less<>> properties) {
    auto made = std::make_shared<FakeAutomationObject>();
    made->properties = std::move(properties);
    return made;
}

// The items keep their identity, so a test can compare the track handed to ConvertTrack2 with the
// pointer it holds itself.
Object collection(const std::vector<Object>& items) {
    return platform::make_fake_collection({items.begin(), items.end()});
}

// TrackNumber and Index get the same value here; a test that needs them to differ, or one of them
// absent, builds its track by hand.
Object cd_track(const std::string& name, const std::string& artist, const std::string& album,
                int number) {
    return object({{"Name", name},
                   {"Artist", artist},
                   {"Album", album},
                   {"AlbumArtist", ""},
                   {"TrackNumber", number},
                   {"Index", number},
                   {"Enabled", true}});
}

// How the double answers ConvertTrack2 for one track.
enum class Rip {
    Reported,    // writes the file and names it in the returned status
    Unreported,  // writes the file; the status names nothing and says it has finished
    Never,       // writes nothing; the status says it still runs
};

// iTunes with a library source and one audio CD source holding `tracks`.
struct FakeITunes {
    // The tracks must be moved in before the body runs, because cd_source() builds the playlist
    // from them.
    explicit FakeITunes(std::vector<Object> cd_tracks) : tracks(std::move(cd_tracks)) {
        app = object(
            {{"Sources", collection({object({{"Kind", 1}, {"Name", "Library"}}), cd_source()})}});
        // Reading this property fails, so the import has to work from the status object that
        // ConvertTrack2 returns or from the files that appear.
        app->unreadable.insert("ConvertOperationStatus");
        // iTunes keeps its rips in its own library: it has no folder to rip into.
        app->unwritable.insert("RipFolder");
        // The handler captures this, so a FakeITunes must stay at its address for as long as the
        // app object can be called.
        app->methods["ConvertTrack2"] = [this](const std::vector<AutomationValue>& args) {
            // The cast gives back the same shared object the test created, which is what lets it
            // serve as the key into rips.
            auto track = std::dynamic_pointer_cast<FakeAutomationObject>(args.at(0).to_object());
            std::vector<bool> flags;
            // The flags are copied before the early return below, so a track that never finishes
            // is recorded too. Reading the map directly also shows the value of a flag marked
            // unreadable.
            for (const auto& t : tracks) flags.push_back(t->properties["Enabled"].to_bool());
            enabled_at_rip.push_back(flags);
            // A track without an entry in rips behaves as Reported.
            const Rip rip = rips.count(track) ? rips[track] : Rip::Reported;
            auto status = object({{"InProgress", rip == Rip::Never}});
            // Returns before a file is written and before Tracks is set, so this status offers
            // nothing but InProgress.
            if (rip == Rip::Never) return AutomationValue(status);
            // The counter keeps rips of the same track apart: "Title" becomes Title1.wav, then
            // Title2.wav. The file lies two folders below the music folder, so finding one the
            // status does not name takes a search of the subfolders.
            const fs::path file =
                music() / "iTunes" / "iTunes Media" /
                (track->properties["Name"].to_text() + std::to_string(++ripped) + ".wav");
            write_wav(file, 0.5);
            library_files.push_back(file);
            // For Unreported the Tracks property exists but is empty: reading it succeeds and
            // yields no location.
            status->properties["Tracks"] = collection(
                rip == Rip::Reported ? std::vector<Object>{object({{"Location", file.string()}})}
                                     : std::vector<Object>{});
            return AutomationValue(status);
        };
        auto automation = std::make_shared<platform::FakeAutomation>();
        automation->objects["iTunes.Application"] = app;
        platform::set_automation_for_testing(automation);
    }
    // The handler points into this object, so the automation is withdrawn before the members go.
    // This also clears a replacement that a test installed in the meantime.
    ~FakeITunes() { platform::set_automation_for_testing(nullptr); }

    // Each call builds a new source around the same tracks and points playlist at the newest one,
    // so a test can call it again to rearrange Sources. The Kind 2 playlist in front has no Tracks
    // and pushes the disc's playlist to index 2.
    Object cd_source() {
        playlist = object({{"Kind", 3}, {"Name", "Playlist name"}, {"Tracks", collection(tracks)}});
        return object({{"Kind", 3},
                       {"Name", "Audio CD"},
                       {"Playlists", collection({object({{"Kind", 2}}), playlist})}});
    }

    // With no drive found it records a failure and returns an empty CdDrive, since front() on an
    // empty vector is undefined.
    CdDrive drive() {
        const auto drives = ITunesCDImportBackend().detect_drives();
        EXPECT_EQ(drives.size(), 1u);
        return drives.empty() ? CdDrive{} : drives.front();
    }

    std::vector<Object> tracks;
    Object app, playlist;
    // Keyed by pointer, so two tracks with equal names can still answer differently.
    std::map<Object, Rip> rips;
    // One row per ConvertTrack2 call, with one flag per track in the order of tracks.
    std::vector<std::vector<bool>> enabled_at_rip;
    std::vector<fs::path> library_files;
    // Counts files written, not calls: a Never rip leaves it unchanged.
    int ripped = 0;
};

class CdImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        use_test_diagnostics();
        fs::remove_all(music());
        fs::create_directories(music());
    }
    // SetUp does not create this folder; the import has to.
    fs::path destination() const { return music() / "Quilmo CD Imports" / "Artist - Album"; }
};

// Leaves the track number at its default, as the naming helpers take the number as a separate
// argument.
CdTrack track_of(const std::string& title, const std::string& artist, const std::string& album = "",
                 const std::string& album_artist = "") {
    CdTrack track;
    track.title = title;
    track.artist = artist;
    track.album = album;
    track.album_artist = album_artist;
    return track;
}

TEST(CdNaming, AlbumArtistAlbumAndSpokenNames) {
    // Names are trimmed before they are compared, so " Band " and "Band" agree. When the album
    // artists differ, the shared track artist X is used; differing artists give Various Artists,
    // and blank ones Unknown Artist. Albums that differ give an empty album, not the first one.
    struct AlbumCase {
        std::vector<CdTrack> tracks;
        std::string album_artist, album;
    } albums[] = {
        {{track_of("a", "X", "One", " Band "), track_of("b", "Y", " One", "Band")}, "Band", "One"},
        {{track_of("a", "X", "One", "Band"), track_of("b", "X", "Two", "Other")}, "X", ""},
        {{track_of("a", "X"), track_of("b", " Y ")}, "Various Artists", ""},
        {{track_of("a", ""), track_of("b", "  ")}, "Unknown Artist", ""},
        {{}, "Unknown Artist", ""},
    };
    for (const auto& c : albums) {
        EXPECT_EQ(cd_album_artist_from_tracks(c.tracks), c.album_artist);
        EXPECT_EQ(cd_album_from_tracks(c.tracks), c.album);
    }
    // An artist already at the front of the title is not spoken twice, whatever its case, but only
    // when " - " follows it: "Singer-Song" still gets the prefix. A blank title falls back to the
    // number passed in.
    struct SpokenCase {
        CdTrack track;
        std::string spoken;
    } spoken[] = {
        {track_of(" Song ", " Singer "), "Singer - Song"},
        {track_of("SINGER - Song", "Singer"), "SINGER - Song"},
        {track_of("Singer-Song", "Singer"), "Singer - Singer-Song"},
        {track_of("  ", "Singer"), "Singer - Track 4"},
        {track_of("", ""), "Track 4"},
    };
    for (const auto& c : spoken) EXPECT_EQ(cd_track_spoken_name(c.track, 4), c.spoken);
}

TEST(CdNaming, CdTextIsTakenAsTheDiscMeantIt) {
    // In the first case the bytes C3 A9 were taken for two Latin-1 characters and encoded again as
    // C3 83 C2 A9; folding them back gives valid UTF-8, so the folded text is used. Folding the
    // second would leave a lone E9, which is not valid UTF-8, so it stays. Control characters, C2
    // 85 among them, act as blanks: runs shrink to one space and the ends are trimmed.
    struct Case {
        std::string read, meant;
    } cases[] = {
        {"Latin \xC3\x83\xC2\xA9", "Latin \xC3\xA9"},  // UTF-8 read as Latin-1
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                // Latin-1 read as such stays
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},  // beyond Latin-1
        {"Bell\x07Tone\x1B \x7F end\xC2\x85", "Bell Tone end"},
        {"\x01\x02", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cd_text_as_meant(c.read), c.meant) << c.read;
}

TEST(CdNaming, FinalFolderReusesAFolderAndStepsAroundAFile) {
    const fs::path parent = fresh_folder("final");
    // The slash and the colon turn into blanks, and the double blank after "Back" shrinks to one.
    const fs::path made = cd_import_final_folder(parent, " AC/DC ", "Back: in Black");
    EXPECT_EQ(made, parent / "AC DC - Back in Black");
    EXPECT_TRUE(fs::is_directory(made));
    write_bytes(made / "01 - old.mp3", "x");
    EXPECT_EQ(cd_import_final_folder(parent, "AC/DC", "Back: in Black"), made);
    EXPECT_TRUE(fs::exists(made / "01 - old.mp3"));

    // A blank artist and an album of ".." both fall back to the Unknown names, so the dots never
    // reach the path. A plain file already holds that name, hence the 2.
    write_bytes(parent / "Unknown Artist - Unknown Album", "a file");
    const fs::path beside = cd_import_final_folder(parent, "  ", "..");
    EXPECT_EQ(beside, parent / "Unknown Artist - Unknown Album 2");
    EXPECT_FALSE(fs::exists(beside));  // the import creates it
}

TEST(CdNaming, DefaultFolderFromSettings) {
    // Needs HOME to be set, as a path cannot be built from a null pointer.
    const fs::path fallback = fs::path(std::getenv("HOME")) / "Music" / "Quilmo CD Imports";
    EXPECT_EQ(cd_import_default_folder(), fallback);
    ::setenv("CD_IMPORT_TEST_ROOT", "/srv/rips", 1);
    // Blank, quoted empty, null and absent values all mean the fallback. Otherwise blanks and
    // quotes are stripped and %NAME% is expanded, while an unknown name stays as typed.
    const std::pair<nlohmann::ordered_json, fs::path> cases[] = {
        {{{"cd_import_folder", "   "}}, fallback},
        {{{"cd_import_folder", " \"\" "}}, fallback},
        {{{"cd_import_folder", nullptr}}, fallback},
        {{{"other", "/x"}}, fallback},
        {{{"cd_import_folder", " \"%CD_IMPORT_TEST_ROOT%/cds\" "}}, "/srv/rips/cds"},
        {{{"cd_import_folder", "%NO_SUCH_CD_VARIABLE%/cds"}}, "%NO_SUCH_CD_VARIABLE%/cds"},
    };
    for (const auto& [settings, folder] : cases)
        EXPECT_EQ(cd_import_default_folder(&settings), folder) << settings;
}

TEST_F(CdImportTest, DetectionReadsCdSourcesOnly) {
    auto first = cd_track("Opening", "Band", "Album", 1);
    // Has neither Name nor Album and an unreadable TrackNumber. The expected track takes 5 from
    // Index, the title "Track 2" from its position and the album from the first track.
    auto second = object({{"Artist", "Band"}, {"Index", 5}, {"Enabled", true}});
    second->unreadable.insert("TrackNumber");
    FakeITunes itunes({first, second});
    // A source whose Kind cannot be read must be passed over without ending the search.
    auto unreadable_kind = object({{"Name", "Strange"}, {"Playlists", collection({})}});
    unreadable_kind->unreadable.insert("Kind");
    itunes.app->properties["Sources"] = collection(
        {object({{"Kind", 1}, {"Name", "Library"}}), unreadable_kind, itunes.cd_source()});

    const auto drives = detect_audio_cd_drives("Native CD import, experimental");
    ASSERT_EQ(drives.size(), 1u);
    const CdDrive& drive = drives[0];
    EXPECT_EQ(drive.backend, "itunes");
    EXPECT_EQ(drive.backend_name, "iTunes");
    // Indexes start at 1 and count the sources that were passed over: library, unreadable one,
    // then the CD.
    EXPECT_EQ(drive.source_index, 3);
    EXPECT_EQ(drive.playlist_index, 2);
    EXPECT_EQ(drive.drive, "Audio CD");
    EXPECT_EQ(drive.track_count, 2);
    ASSERT_EQ(drive.tracks.size(), 2u);
    EXPECT_EQ(drive.tracks[0], (CdTrack{1, "Opening", "Band", "Album", "", 1}));
    EXPECT_EQ(drive.tracks[1],
              (CdTrack{5, "Track 2", "Band", "Album", "", 2}));  // album from the first track
    // Reading the disc again through the stored indexes must give the same tracks as detection
    // did.
    EXPECT_EQ(ITunesCDImportBackend().read_disc(drive).tracks, drive.tracks);
    EXPECT_NE(log_text().find("CD import refresh: selected backend=iTunes"), std::string::npos);
    EXPECT_NE(log_text().find("CD backend iTunes detected 1 drive(s)."), std::string::npos);
}

TEST_F(CdImportTest, DetectionFailuresKeepTheDrivesFoundSoFar) {
    FakeITunes itunes({cd_track("Song", "Band", "Album", 1)});
    // Has no Playlists, so inspecting it fails after the first CD has already been read.
    auto broken = object({{"Kind", 3}, {"Name", "Second CD"}});
    itunes.app->properties["Sources"] = collection({itunes.cd_source(), broken});
    const auto drives = ITunesCDImportBackend().detect_drives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].source_index, 1);
    EXPECT_NE(log_text().find(
                  "Could not inspect iTunes CD source. AutomationError: Unknown name: Playlists."),
              std::string::npos)
        << log_text();
    // The failure ends the pass before the summary with the number of drives is logged.
    EXPECT_EQ(log_text().find("detected"), std::string::npos);

    // No iTunes at all.
    platform::set_automation_for_testing(std::make_shared<platform::FakeAutomation>());
    // With no iTunes.Application object to open, detection logs the reason and returns an empty
    // list; it does not throw.
    EXPECT_TRUE(detect_audio_cd_drives().empty());
    EXPECT_NE(log_text().find(
                  "Could not inspect iTunes CD source. CdImportError: Audio CDs cannot be read on "
                  "this computer."),
              std::string::npos);
}

TEST_F(CdImportTest, ImportNamesConvertsTagsAndRestoresEnabled) {
    auto unreadable_flag = cd_track("One", "Artist", "Album", 1);
    // Its map still says true, but the import cannot read it and has to assume a value to restore.
    unreadable_flag->unreadable.insert("Enabled");
    auto unwritable_flag = cd_track("Two", "Artist", "Album", 2);
    // Already off and refusing writes: the import must succeed all the same, and no write is
    // recorded for it.
    unwritable_flag->properties["Enabled"] = false;
    unwritable_flag->unwritable.insert("Enabled");
    auto wanted = cd_track("Title", "Artist", "Album", 7);
    wanted->properties["Enabled"] = false;
    FakeITunes itunes({unreadable_flag, unwritable_flag, wanted});
    CdDrive drive = itunes.drive();
    CdTrack track = drive.tracks[2];
    // Left blank so that the album_artist tag has to come from the track artist.
    track.album_artist = "";

    std::vector<std::string> progress;
    FakeClock clock;
    // The number in each pair is a position from 0, while the log counts from 1, so 2 appears as
    // track=3. The 07 in the file name is the disc's own track number.
    const auto result = ITunesCDImportBackend().import_album(
        drive, {{2, track}}, destination(), "MP3 192K",
        [&](const std::string& m) { progress.push_back(m); }, clock);

    ASSERT_EQ(result.imported.size(), 1u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.imported[0], destination() / "07 - Artist - Title.mp3");
    // Asks ffprobe for the real format, as the extension alone would not prove a conversion.
    const auto format = ffprobe_json(result.imported[0], {"-show_format"})["format"];
    EXPECT_EQ(format["format_name"], "mp3");
    const auto tags = ffprobe_tags(result.imported[0]);
    EXPECT_EQ(tags.at("title"), "Title");
    EXPECT_EQ(tags.at("artist"), "Artist");
    EXPECT_EQ(tags.at("album"), "Album");
    EXPECT_EQ(tags.at("album_artist"), "Artist");
    EXPECT_EQ(tags.at("track"), "7");
    // "1 of 1" counts the chosen tracks, not the three on the disc.
    EXPECT_EQ(progress, (std::vector<std::string>{"Importing track 1 of 1, Artist - Title.",
                                                  "Artist - Title complete."}));
    ASSERT_EQ(itunes.library_files.size(), 1u);
    EXPECT_TRUE(fs::exists(itunes.library_files[0]));  // stays in the iTunes library

    // Only the ripped track was enabled; each flag is back as it was (unreadable counts as on).
    ASSERT_EQ(itunes.enabled_at_rip.size(), 1u);
    // The wanted track was off before the import, so true here means it was switched on before
    // ConvertTrack2 ran.
    EXPECT_EQ(itunes.enabled_at_rip[0][2], true);
    // Collects the written values in order and drops the property names, so a write to another
    // property would show up as an extra entry.
    auto flags = [](const Object& t) {
        std::vector<bool> out;
        for (const auto& [name, value] : t->puts) out.push_back(value.to_bool());
        return out;
    };
    EXPECT_EQ(flags(unreadable_flag), (std::vector<bool>{false, true}));
    EXPECT_TRUE(unwritable_flag->puts.empty());
    EXPECT_EQ(flags(wanted), (std::vector<bool>{true, false}));
    EXPECT_NE(log_text().find("iTunes CD import track start: track=3; destination=" +
                              (destination() / "07 - Artist - Title.mp3").string() +
                              "; profile=MP3 192K"),
              std::string::npos);
    EXPECT_NE(log_text().find("iTunes CD import track complete: track=3; file="),
              std::string::npos);

    // Again: the name is taken, the next free one is used; a WAV gets no tags.
    const auto again = ITunesCDImportBackend().import_album(drive, {{2, track}}, destination(),
                                                            "MP3 192K", {}, clock);
    EXPECT_EQ(again.imported.at(0), destination() / "07 - Artist - Title 2.mp3");
    const auto wav =
        ITunesCDImportBackend().import_album(drive, {{2, track}}, destination(), "WAV", {}, clock);
    // The MP3s do not block this name, because the extension differs.
    EXPECT_EQ(wav.imported.at(0), destination() / "07 - Artist - Title.wav");
    EXPECT_EQ(log_text().find("Could not write imported CD tags"), std::string::npos);
}

TEST_F(CdImportTest, ATimedOutTrackFailsAloneAndEarlierFilesAreNeverTaken) {
    // Lasts 2 s against the double's 0.5 s, so the duration check below can tell which file was
    // imported.
    write_wav(music() / "Earlier" / "already here.wav", 2.0);
    auto stuck = cd_track("Stuck", "Artist", "Album", 1);
    auto fine = cd_track("Fine", "Artist", "Album", 2);
    FakeITunes itunes({stuck, fine});
    // Neither names its file; the stuck one never makes one, yet says it has finished.
    itunes.rips[stuck] = Rip::Never;
    itunes.rips[fine] = Rip::Unreported;
    // The init capture copies the first handler before the assignment replaces it; looking it up
    // inside the lambda would make the handler call itself.
    itunes.app->methods["ConvertTrack2"] = [&, convert = itunes.app->methods["ConvertTrack2"]](
                                               const std::vector<AutomationValue>& args) {
        const AutomationValue status = convert(args);
        // This status uses Converting and has neither InProgress nor Tracks. A finished status
        // without a file must not end the wait early.
        return args.at(0).to_object() == stuck ? AutomationValue(object({{"Converting", false}}))
                                               : status;
    };
    const CdDrive drive = itunes.drive();
    FakeClock clock;
    // The stuck track goes first, so the second succeeds only if the import carries on after a
    // timeout.
    const auto result = ITunesCDImportBackend().import_album(
        drive, {{0, drive.tracks[0]}, {1, drive.tracks[1]}}, destination(), "MP3 128K", {}, clock);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].first.title, "Stuck");
    EXPECT_EQ(result.failures[0].second,
              "The track was not read from the disc before the timeout.");
    ASSERT_EQ(result.imported.size(), 1u);
    EXPECT_EQ(result.imported[0].filename(), "02 - Artist - Fine.mp3");
    EXPECT_NEAR(ffprobe_duration(result.imported[0]), 0.5,
                0.1);  // the new rip, not the earlier file
    // The stuck track uses up the 900 s limit; the margin of 10 s covers polling and the short
    // wait for the second track.
    EXPECT_GE(clock.slept, std::chrono::seconds(900));
    EXPECT_LT(clock.slept, std::chrono::seconds(910));
    const std::string log = log_text();
    // The times checked fit a report every 20 s: 20 and 880 appear, 19 and 30 do not.
    EXPECT_NE(log.find("Waiting for iTunes CD import: track=1; elapsed=20s"), std::string::npos);
    EXPECT_NE(log.find("Waiting for iTunes CD import: track=1; elapsed=880s"), std::string::npos);
    EXPECT_EQ(log.find("elapsed=19s"), std::string::npos);
    EXPECT_EQ(log.find("elapsed=30s"), std::string::npos);
    EXPECT_NE(
        log.find(
            "iTunes CD import track failed: track=1; error=CdImportError: The track was not read"),
        std::string::npos);
    // The flags come back after a failed track as well.
    EXPECT_EQ(stuck->properties["Enabled"].to_bool(), true);
    EXPECT_EQ(fine->properties["Enabled"].to_bool(), true);
}

TEST_F(CdImportTest, WholeImportFailures) {
    FakeITunes itunes({cd_track("Stuck", "Artist", "Album", 1)});
    itunes.rips[itunes.tracks[0]] = Rip::Never;
    CdDrive drive = itunes.drive();
    FakeClock clock;
    // Returns a fixed text when nothing is thrown, so a missing exception shows up as a mismatch
    // in the comparison.
    auto message_of = [&](const CdDrive& d) {
        try {
            ITunesCDImportBackend().import_album(d, {{0, d.tracks.at(0)}}, destination(),
                                                 "MP3 192K", {}, clock);
        } catch (const CdImportError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // When no track succeeds the import throws, with the track's own reason after the general
    // sentence; with at least one success the failures are listed in the result instead.
    EXPECT_EQ(message_of(drive),
              "No tracks could be imported. The track was not read from the disc before the "
              "timeout.");

    CdDrive other = drive;
    other.backend = "native";
    EXPECT_EQ(message_of(other),
              "This drive did not show an audio CD. Press Refresh, then Read disc again.");
    CdDrive no_source = drive;
    // Indexes start at 1, so 0 names no playlist.
    no_source.playlist_index = 0;
    EXPECT_EQ(message_of(no_source),
              "No tracks could be imported. The disc in this drive or its image could not be "
              "read.");
    platform::set_automation_for_testing(std::make_shared<platform::FakeAutomation>());
    // Without the "No tracks" sentence in front: this ends the whole import and is not counted
    // against a track.
    EXPECT_EQ(message_of(drive), "Audio CDs cannot be read on this computer.");
}

TEST_F(CdImportTest, AStoppedImportRipsNoMoreAndFfmpegsTextStaysInTheLog) {
    FakeITunes itunes(
        {cd_track("One", "Artist", "Album", 1), cd_track("Two", "Artist", "Album", 2)});
    const CdDrive drive = itunes.drive();
    FakeClock clock;
    const std::vector<std::pair<int, CdTrack>> both{{0, drive.tracks[0]}, {1, drive.tracks[1]}};
    std::atomic<bool> stop{false};
    {
        // The session holds a pointer to stop, so stop is declared outside and outlives it. The
        // block ends the session before the second import, which would otherwise still see the
        // flag set.
        const platform::AutomationThread session(&stop);
        try {
            ITunesCDImportBackend().import_album(
                drive, both, destination(), "MP3 192K",
                [&](const std::string& message) {
                    // Sets the flag at a fixed point, after the first track is done and before the
                    // second begins, so the outcome does not depend on timing.
                    if (message.find("complete") != std::string::npos) stop = true;
                },
                clock);
            ADD_FAILURE() << "the stopped import went on";
        } catch (const CdImportError& error) {
            EXPECT_STREQ(error.what(), "The CD import was stopped.");
        }
    }
    // The second track never reached ConvertTrack2.
    EXPECT_EQ(itunes.ripped, 1);

    // A rip ffmpeg cannot read: the user gets a sentence, the log ffmpeg's words.
    itunes.app->methods["ConvertTrack2"] = [&](const std::vector<AutomationValue>&) {
        const fs::path file = music() / "iTunes" / "broken.wav";
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the status names the file.
        std::ofstream(file) << "not a wave file";
        return AutomationValue(
            object({{"InProgress", false},
                    {"Tracks", collection({object({{"Location", file.string()}})})}}));
    };
    try {
        ITunesCDImportBackend().import_album(drive, {both[0]}, destination(), "MP3 192K", {},
                                             clock);
        ADD_FAILURE() << "a file ffmpeg cannot read was imported";
    } catch (const CdImportError& error) {
        // The message is compared whole, so any ffmpeg text added to it would fail the test.
        EXPECT_STREQ(error.what(),
                     "No tracks could be imported. The track could not be converted to "
                     "MP3 192K.");
    }
    EXPECT_NE(log_text().find("CD track conversion failed: track=1; error="), std::string::npos);
}

}  // namespace
