/*
 * Tests how the engine names output files, picks bitrates and codecs, builds ffmpeg argument
 * lists, and edits or converts audio. The naming and argument tests mostly compare returned
 * values, while the AudioEditTest cases run ffmpeg on a generated tone and measure the result with
 * ffprobe. Much of the checking concerns failures: existing files must keep their bytes and no
 * partial output may remain. The cases that change PATH or mount a disk undo this themselves,
 * because later tests share the process.
 */
#include "mediacentre/engine/ffmpeg_tools.h"

#include "base/text.h"

#include <sys/mount.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives local time in the form the name search falls back to, such as 10-05-09. It has to use
// local time, or the names made here would not collide with the ones the call picks.
std::string clock_name(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H-%M-%S", &local);
    return text;
}

// ffprobe reports the rate as a string in bits per second, so "128000" becomes 128. The audio is
// expected to be the first stream.
int probed_bitrate_kbps(const fs::path& file) {
    return std::stoi(
               ffprobe_json(file, {"-show_streams"})["streams"][0]["bit_rate"].get<std::string>()) /
           1000;
}

TEST(FfmpegTools, NearestStandardBitrate) {
    // A value half way between two steps takes the lower one: 36 lies between 32 and 40 and gives
    // 32, and 104 gives 96. Values are rounded before the check for zero, so 0.4 becomes 0 and
    // falls back to 192, while 0.6 becomes 1 and gets the lowest step, 32. Anything above the top
    // step is held at 320.
    const std::vector<std::pair<std::string, int>> cases = {
        {"36", 32},  {"44", 40},    {"128.4", 128}, {"1000", 320}, {"0", 192},
        {"-5", 192}, {"fast", 192}, {"", 192},      {"0.4", 192},  {"0.6", 32},
        {"100", 96}, {"104", 96},   {" 160 ", 160}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(nearest_standard_bitrate_kbps(value), expected) << value;
    // The second argument replaces 192 as the answer for text that is not a number.
    EXPECT_EQ(nearest_standard_bitrate_kbps("x", 128), 128);
}

TEST(FfmpegTools, FreeNamesNeverNameAnExistingFileOrFolder) {
    const fs::path folder = fresh_folder("free-names");
    EXPECT_EQ(next_available_path(folder, "Morning Show"), folder / "Morning Show.mp3");
    write_bytes(folder / "Morning Show.mp3", "x");
    EXPECT_EQ(next_available_path(folder, "Morning Show"), folder / "Morning Show 2.mp3");
    fs::create_directories(folder / "Morning Show 2.mp3");  // a folder in the way counts too
    EXPECT_EQ(next_available_path(folder, "Morning Show"), folder / "Morning Show 3.mp3");
    // Only the last extension is split off, so the number goes between "a.b" and ".wav".
    write_bytes(folder / "a.b.wav", "x");
    EXPECT_EQ(next_available_path(folder, "a.b.wav"), folder / "a.b 2.wav");

    EXPECT_EQ(next_recording_part_path(folder / "Radio 2024-05-01 10-00-00.mp3", 2),
              folder / "Radio 2024-05-01 10-00-00 part 2.mp3");
    // A taken part name gets the usual counter after the part number. The part number itself does
    // not move on, so the name ends in "part 2 2".
    write_bytes(folder / "Radio 2024-05-01 10-00-00 part 2.mp3", "x");
    EXPECT_EQ(next_recording_part_path(folder / "Radio 2024-05-01 10-00-00.mp3", 2),
              folder / "Radio 2024-05-01 10-00-00 part 2 2.mp3");

    // The slash, colon and question mark turn into spaces, runs of spaces shrink to one, and the
    // ends are trimmed. A name of dots and spaces leaves nothing, so a fixed name is used.
    EXPECT_EQ(next_available_folder(folder, "  AC/DC: Live?  "), folder / "AC DC Live");
    EXPECT_EQ(next_available_folder(folder, " ... "), folder / "Imported CD");
}

TEST(FfmpegTools, FreeNamesFitAFileNameAndFailuresAreNoLoop) {
    const fs::path folder = fresh_folder("free-names-long");
    std::string wide;
    for (int i = 0; i < 160; ++i) wide += "\xe6\x9d\xb1";  // 480 bytes
    const fs::path first = next_available_path(folder, wide + ".mp3");
    // A file name may have 255 bytes on the usual Linux file systems. Keeping four free for " 999"
    // means a counter can be added later without cutting the name again.
    EXPECT_LE(first.filename().string().size() + std::string(" 999").size(), 255u);
    // Each character here takes three bytes, so a cut at a plain byte count could split one and
    // leave invalid UTF-8.
    EXPECT_TRUE(base::is_valid_utf8(first.filename().string()));
    write_bytes(first, "x");
    // The numbered name must keep the same shortened stem; cutting it further would make the two
    // names look unrelated.
    EXPECT_EQ(next_available_path(folder, wide + ".mp3").stem().string(),
              first.stem().string() + " 2");

    // A folder that cannot be looked into (a link to itself): an error, not "taken".
    fs::create_symlink("loop", folder / "loop");
    EXPECT_THROW(next_available_path(folder / "loop", "Show"), std::runtime_error);
    EXPECT_THROW(next_available_folder(folder / "loop", "Album"), std::runtime_error);
}

// Fills the plain name and the counters 2 to 999, which forces the search into its last resort, a
// name built from the clock. That name must be checked against the disk as well.
TEST(FfmpegTools, LastFreeNameFallbackStillAvoidsExistingFiles) {
    const fs::path folder = fresh_folder("free-names-full");
    write_bytes(folder / "Show.mp3", "x");
    for (int n = 2; n <= 999; ++n)
        write_bytes(folder / ("Show " + std::to_string(n) + ".mp3"), "x");
    // Every clock name the call could pick is taken as well.
    const std::time_t now = std::time(nullptr);
    // The call reads the clock itself, a little later than this test does, so the names for the
    // next three seconds are taken too.
    for (int s = 0; s <= 3; ++s)
        write_bytes(folder / ("Show " + clock_name(now + s) + ".mp3"), "x");

    const fs::path chosen = next_available_path(folder, "Show.mp3");
    EXPECT_FALSE(fs::exists(chosen));
    // The pattern must match the whole name. The final " 2" shows that the clock name was tried,
    // found taken and then numbered.
    EXPECT_THAT(chosen.filename().string(),
                ::testing::MatchesRegex("Show [0-9][0-9]-[0-9][0-9]-[0-9][0-9] 2\\.mp3"));
}

TEST(FfmpegTools, CleanFilenameComponent) {
    // Reserved and control characters become spaces before runs are collapsed and the ends are
    // trimmed, which is why "tab\there\x01" gives "tab here". Text outside ASCII stays as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Hello   World  ", "Hello World"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a b c d e f g h i j"},
        {"tab\there\x01", "tab here"},
        {" .hidden. ", "hidden"},
        {"", "Unknown"},
        {"???", "Unknown"},
        {"Café ☕", "Café ☕"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(clean_filename_component(value), expected) << value;
    EXPECT_EQ(clean_filename_component("..", "Track"), "Track");
}

TEST(FfmpegTools, ProfilesAndCodecOptions) {
    // An unknown profile falls back to a default and is no error: MP3 as the format and 128 as the
    // bitrate.
    EXPECT_EQ(recording_extension("WAV"), ".wav");
    EXPECT_EQ(recording_extension("anything"), ".mp3");
    EXPECT_EQ(recording_bitrate("MP3 96K"), 96);
    EXPECT_EQ(recording_bitrate("MP3 999K"), 128);
    EXPECT_EQ(conversion_extension("OGG Vorbis 192K"), ".ogg");
    EXPECT_EQ(conversion_extension("MP3 96K"), ".mp3");

    using Args = std::vector<std::string>;
    // The codec follows from the extension alone, in any case, and the file need not exist. FLAC
    // and WAV get no bitrate because they are not compressed to a target rate.
    EXPECT_EQ(audio_edit_codec_args("x.opus"), (Args{"-c:a", "libopus", "-b:a", "128k"}));
    EXPECT_EQ(audio_edit_codec_args("x.M4B"), (Args{"-c:a", "aac", "-b:a", "192k"}));
    EXPECT_EQ(audio_edit_codec_args("x.flac"), (Args{"-c:a", "flac"}));
    EXPECT_EQ(audio_edit_codec_args("x.wav"), (Args{"-c:a", "pcm_s16le", "-ar", "44100"}));
    EXPECT_EQ(audio_edit_codec_args("x.wma"), (Args{"-c:a", "wmav2", "-b:a", "192k"}));
    EXPECT_EQ(audio_edit_codec_args("x.mp3"), (Args{"-c:a", "libmp3lame", "-b:a", "192k"}));

    const fs::path folder = fresh_folder("bitrates");
    const fs::path mp3 = make_tone(folder, "96.mp3", 1, {"-b:a", "96k"});
    // Given a source file, the edit keeps its bitrate, here 96k, where the same extension without
    // a source gives 192k.
    EXPECT_EQ(audio_edit_codec_args(folder / "out.mp3", mp3),
              (Args{"-c:a", "libmp3lame", "-b:a", "96k"}));
    EXPECT_EQ(ffmpeg_audio_bitrate_kbps(mp3), 96);
    EXPECT_EQ(ffmpeg_audio_bitrate_kbps(folder / "missing.mp3"), std::nullopt);
}

TEST(FfmpegTools, CommandLinesNeverLetANameActAsOptionOrProtocol) {
    const fs::path folder = fresh_folder("commands");
    const std::string cwd = fs::current_path().string();
    // Passed raw, the first name would be read as an option and the second as ffmpeg's concat
    // protocol. An absolute path behind "file:" rules out both readings.
    const auto args = ffmpeg_conversion_args("-i.mp3", "concat:a.mp3|b.mp3", "FLAC");
    EXPECT_EQ(args,
              (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-n", "-i",
                                        "file:" + cwd + "/-i.mp3", "-map_metadata", "0", "-vn",
                                        "-c:a", "flac", "file:" + cwd + "/concat:a.mp3|b.mp3"}));
    // With -y, ffmpeg would replace an existing output; the -n in the list above makes it refuse.
    EXPECT_THAT(args, Not(Contains("-y")));

    Station station;
    station.stream_url = "https://radio.example/live.m3u8";
    // ffmpeg applies an option to the input that follows it, so the whitelist has to stand before
    // -i to have any effect on the station address.
    EXPECT_EQ(
        ffmpeg_recording_args(station, folder / "rec.mp3", "MP3 192K"),
        (std::vector<std::string>{"-n", "-protocol_whitelist", "http,https,tcp,tls,crypto", "-i",
                                  "https://radio.example/live.m3u8", "-vn", "-c:a", "libmp3lame",
                                  "-b:a", "192k", "file:" + (folder / "rec.mp3").string()}));
    // Anything but a web address is refused, never read as a local input.
    for (const char* address : {"pipe:0", "-f lavfi -i sine", "file:///etc/passwd",
                                "concat:/a.mp3|/b.mp3", "/etc/passwd", "rtsp://r.example/s"}) {
        station.stream_url = address;
        EXPECT_THROW(ffmpeg_recording_args(station, folder / "rec.wav", "WAV"),
                     std::invalid_argument)
            << address;
    }
    // The scheme is accepted in any case and lowered, but the path keeps its capital because paths
    // on a server can be case-sensitive.
    station.stream_url = "HTTP://r.example/Live";
    EXPECT_THAT(ffmpeg_recording_args(station, folder / "rec.wav", "WAV"),
                Contains("http://r.example/Live"));

    // Raw PCM has no header, so the sample format, rate and channel count must be given before -i.
    // They describe the input only; the WAV written is 16-bit at 44100 Hz.
    EXPECT_EQ(
        ffmpeg_pcm_recording_args("f32le", 48000, 2, folder / "loop.wav", "WAV"),
        (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-n", "-f", "f32le", "-ar",
                                  "48000", "-ac", "2", "-i", "pipe:0", "-vn", "-c:a", "pcm_s16le",
                                  "-ar", "44100", "file:" + (folder / "loop.wav").string()}));
}

// A remote playlist must not reach local files through ffmpeg's other protocols.
TEST(FfmpegTools, NetworkInputsMayUseOnlyWebProtocols) {
    // The served folder and the private one are separate, so the web server cannot hand out
    // private.mp3 itself; ffmpeg could reach it only by opening the file.
    const fs::path served = fresh_folder("served");
    const fs::path local = make_tone(fresh_folder("private"), "private.mp3", 1);
    make_tone(served, "tone.mp3", 1);
    // The playlist is valid HLS, and its one segment is a file address on this machine.
    write_bytes(served / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nfile://" +
                                          local.string() + "\n#EXT-X-ENDLIST\n");
    platform::SpawnOptions options;
    options.working_folder = served;
    options.stdout_mode = platform::StdioMode::Pipe;
    options.stderr_to_stdout = true;
    // Port 0 lets the system choose a free port, and -u stops python from holding the banner back
    // in its buffer while the test waits for it.
    platform::ChildProcess server(
        {"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1"}, options);
    std::string banner;
    // The banner may arrive in pieces, so reading goes on until its closing text. An empty or
    // missing chunk fails the test here, which prevents an endless loop.
    while (banner.find(") ...") == std::string::npos) {
        const auto chunk =
            server.read_some(platform::ChildStream::Stdout, std::chrono::seconds(10));
        ASSERT_TRUE(chunk && !chunk->empty()) << banner;
        banner += *chunk;
    }
    // Takes the digits between "port " and the next space; "port 40123 (" gives 40123.
    const std::string port =
        banner.substr(banner.find("port ") + 5,
                      banner.find(' ', banner.find("port ") + 5) - banner.find("port ") - 5);
    const std::string base = "http://127.0.0.1:" + port + "/";
    auto record = [&](const std::string& url, const fs::path& out) {
        Station station;
        station.stream_url = url;
        std::vector<std::string> argv{find_ffmpeg_executable()->string(), "-hide_banner",
                                      "-loglevel", "error"};
        const auto args = ffmpeg_recording_args(station, out, "MP3 128K");
        argv.insert(argv.end(), args.begin(), args.end());
        return platform::run_and_capture(argv, std::chrono::seconds(30));
    };
    const fs::path folder = fresh_folder("recorded");
    // The plain file is the control: it shows that the server and the web protocols work, so the
    // failure below cannot be blamed on the connection.
    const auto fine = record(base + "tone.mp3", folder / "fine.mp3");
    EXPECT_EQ(fine.exit_code, 0) << fine.stderr_text;
    EXPECT_NEAR(ffprobe_duration(folder / "fine.mp3"), 1.0, 0.1);

    const auto refused = record(base + "list.m3u8", folder / "leak.mp3");
    EXPECT_NE(refused.exit_code, 0);
    // A non-zero exit could have many causes; the message ties it to the whitelist.
    EXPECT_THAT(refused.stderr_text,
                HasSubstr("Protocol 'file' not on whitelist 'http,https,tcp,tls,crypto'"));
    server.terminate();
}

// Each test starts with a fresh folder and a five-second tone at 128 kbit/s. The lengths expected
// in the tests follow from those five seconds.
class AudioEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        use_test_diagnostics();
        folder_ = fresh_folder("edits");
        // A name that would be an option, and a protocol, if passed raw.
        source_ = make_tone(folder_, "-odd concat:name.mp3", 5, {"-b:a", "128k"});
    }
    fs::path folder_;
    fs::path source_;
};

TEST_F(AudioEditTest, SaveAppendAndDeleteGiveTheExpectedLengths) {
    // The "out" folder does not exist yet, so saving has to create it.
    const fs::path saved = folder_ / "out" / "saved.mp3";
    ffmpeg_save_audio_segment(source_, saved, 1000, 3000);
    EXPECT_NEAR(ffprobe_duration(saved), 2.0, 0.1);
    EXPECT_EQ(probed_bitrate_kbps(saved), 128);

    // Appends one second to the two already saved, in place, so the same file must now last three.
    ffmpeg_append_audio_segment_to_file(source_, saved, 0, 1000);
    EXPECT_NEAR(ffprobe_duration(saved), 3.0, 0.1);
    for (const auto& entry : fs::directory_iterator(saved.parent_path()))
        EXPECT_EQ(entry.path().filename(), "saved.mp3");  // no temporaries left

    // The columns are name, start, end and total in milliseconds, then the expected seconds. For
    // tail.mp3 the last 100 ms after 4900 are dropped with the cut, leaving 3.0. For head.mp3 the
    // end is near the total as well, but a start of 0 takes priority and leaves 5000 minus 4800,
    // or 0.2 seconds.
    const std::vector<std::tuple<const char*, long long, long long, long long, double>> deletes = {
        {"middle.mp3", 1000, 2000, 0, 4.0},   // total unknown: always the middle form
        {"head.mp3", 0, 4800, 5000, 0.2},     // a start of 0 keeps what follows the end
        {"tail.mp3", 3000, 4900, 5000, 3.0},  // near the end: cut the end
        {"middle2.mp3", 1000, 4000, 5000, 2.0}};
    for (const auto& [name, start, end, total, seconds] : deletes) {
        SCOPED_TRACE(name);
        ffmpeg_delete_audio_segment(source_, folder_ / name, start, end, total);
        EXPECT_NEAR(ffprobe_duration(folder_ / name), seconds, 0.1);
    }
    EXPECT_THAT(log_text(), HasSubstr("Starting audio edit save selected audio: "));
    EXPECT_THAT(log_text(), HasSubstr("Audio edit complete: action=delete selected audio"));
}

TEST_F(AudioEditTest, ShortRangesAndFormats) {
    const fs::path tiny = folder_ / "tiny.mp3";
    // The end lies before the start. That is not an error: the result is a very short file.
    ffmpeg_save_audio_segment(source_, tiny, 3000, 1000);
    EXPECT_LT(ffprobe_duration(tiny), 0.1);

    // The source is .MP3 and the target .mp3; the formats are compared without regard to case, so
    // this append must not throw.
    const fs::path upper = make_tone(folder_, "upper.MP3", 1);
    ffmpeg_append_audio_segment_to_file(upper, folder_ / "tiny.mp3", 0, 500);

    const fs::path wav = make_tone(folder_, "target.wav", 1);
    const std::string before = read_bytes(wav);
    try {
        // An MP3 segment cannot be joined to a WAV target. The refusal has to come before the
        // target is touched, which the byte comparison below confirms.
        ffmpeg_append_audio_segment_to_file(source_, wav, 0, 500);
        ADD_FAILURE() << "no error";
    } catch (const FfmpegError& error) {
        EXPECT_STREQ(error.what(), APPEND_FORMAT_MESSAGE);
    }
    EXPECT_EQ(read_bytes(wav), before);
}

TEST_F(AudioEditTest, AnExistingDestinationIsNeverOverwritten) {
    const fs::path taken = folder_ / "taken.mp3";
    write_bytes(taken, "keep me");
    EXPECT_THROW(ffmpeg_save_audio_segment(source_, taken, 0, 1000), FfmpegError);
    // Saving and converting are separate entry points, and both must refuse a name that is taken.
    EXPECT_THROW(convert_audio_file(source_, taken, "MP3 128K"), FfmpegError);
    EXPECT_EQ(read_bytes(taken), "keep me");
    EXPECT_THAT(log_text(), HasSubstr("Audio edit failed: action=save selected audio; error="));
}

TEST_F(AudioEditTest, ConversionUsesTheProfileAndKeepsMetadata) {
    const fs::path tagged = make_tone(folder_, "tagged.flac", 1, {"-metadata", "title=Kept"});
    const fs::path mp3 = folder_ / "conv" / "out.mp3";
    convert_audio_file(tagged, mp3, "MP3 96K");  // a recording profile: converts as MP3 128k
    EXPECT_EQ(probed_bitrate_kbps(mp3), 128);
    EXPECT_EQ(ffprobe_tags(mp3).at("title"), "Kept");

    const fs::path ogg = folder_ / "out.ogg";
    convert_audio_file(source_, ogg, "OGG Vorbis 192K");
    EXPECT_EQ(ffprobe_json(ogg, {"-show_streams"})["streams"][0]["codec_name"], "vorbis");

    write_bytes(folder_ / "broken.mp3", "not audio");
    EXPECT_THROW(convert_audio_file(folder_ / "broken.mp3", folder_ / "broken.wav", "WAV"),
                 FfmpegError);
}

// The error_code form makes a folder that does not exist count as empty, so the callers pass
// whether or not the failed conversion created its output folder.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// A failed conversion leaves neither a cut-off file under the final name nor a
// partial one beside it.
TEST_F(AudioEditTest, AFailedConversionLeavesNothingBehind) {
    const fs::path small = folder_ / "small";
    fs::create_directories(small);
    // Five seconds of WAV are 882 kB: the disk fills half way.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    // Unmounts in a destructor so that it happens on each way out of the test, and before the
    // run's root is deleted. MNT_DETACH works even while something still has the disk open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    // A full disk has its own error type, so a caller can tell it from audio that cannot be read.
    EXPECT_THROW(convert_audio_file(source_, small / "full.wav", "WAV"), FfmpegDiskFull);
    EXPECT_EQ(names_in(small), std::vector<std::string>{});

    const fs::path other = folder_ / "other";
    write_bytes(folder_ / "broken.mp3", "not audio");
    EXPECT_THROW(convert_audio_file(folder_ / "broken.mp3", other / "broken.wav", "WAV"),
                 FfmpegError);
    EXPECT_EQ(names_in(other), std::vector<std::string>{});
}

TEST_F(AudioEditTest, AStoppedOrUnfinishedConversionLeavesNothingBehind) {
    const fs::path out = folder_ / "out";
    // The flag is set before the call, so the conversion must notice it without any change while
    // it runs, and must report a stop, not a general failure.
    std::atomic<bool> stop{true};
    EXPECT_THROW(convert_audio_file(source_, out / "stopped.wav", "WAV", &stop), FfmpegStopped);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});

    // What must happen before the file takes its name (its tags) failed.
    EXPECT_THROW(convert_audio_file(source_, out / "untagged.mp3", "MP3 128K", nullptr,
                                    [](const fs::path& partial) {
                                        // The callback receives the finished file while it still
                                        // has its temporary name. An exception from it has to
                                        // reach the caller and remove that file, so the final name
                                        // is never given to an untagged result.
                                        EXPECT_GT(fs::file_size(partial), 0u);
                                        throw std::runtime_error("no tags");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});

    // A whole one is placed with its format, though made under a name without extension.
    convert_audio_file(source_, out / "whole.flac", "FLAC");
    // The exact list shows both that the final name is there and that the temporary one is gone.
    EXPECT_EQ(names_in(out), std::vector<std::string>{"whole.flac"});
    EXPECT_EQ(ffprobe_json(out / "whole.flac", {"-show_streams"})["streams"][0]["codec_name"],
              "flac");
    EXPECT_NEAR(ffprobe_duration(out / "whole.flac"), 5.0, 0.1);
}

TEST_F(AudioEditTest, MissingFfmpegIsReportedBeforeAnythingRuns) {
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv changes the same variable.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(find_ffmpeg_executable(), std::nullopt);
    // The messages are collected here and compared after PATH is restored. Editing and converting
    // each have their own text for a missing ffmpeg.
    std::string edit, conversion;
    try {
        ffmpeg_save_audio_segment(source_, folder_ / "x.mp3", 0, 1000);
    } catch (const FfmpegError& error) {
        edit = error.what();
    }
    try {
        convert_audio_file(source_, folder_ / "x.wav", "WAV");
    } catch (const FfmpegError& error) {
        conversion = error.what();
    }
    // Asking for a bitrate is only a query, so without the tools it answers with no value and does
    // not throw.
    EXPECT_EQ(ffmpeg_audio_bitrate_kbps(source_), std::nullopt);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(edit, FFMPEG_EDIT_MISSING_MESSAGE);
    EXPECT_EQ(conversion, FFMPEG_CONVERSION_MISSING_MESSAGE);
    EXPECT_TRUE(find_ffmpeg_executable().has_value());
}

}  // namespace
}  // namespace quilmo::media
