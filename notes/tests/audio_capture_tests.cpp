// Capture formats converted to 16-bit PCM, the sources as listed, and takes from a
// stand-in capture area on a hand-driven clock: the time limit, a take paused
// throughout, and the WAV file written only at the end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>

#include "notes/audio_capture.h"
#include "notes/tests/notes_test_support.h"
#include "platform/fake/fake_audio.h"

using namespace quilmo;
using namespace quilmo::notes;
using notes::testing::read_bytes;

namespace {

// Copies each float's four bytes as they lie in memory, so the buffer has the layout of raw float
// capture data. The string is built by length, because samples such as 0.0f contain zero bytes.
std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        char bytes[4];
        std::memcpy(bytes, &v, 4);
        out.append(bytes, 4);
    }
    return out;
}

// Joins each pair of bytes low byte first. The unsigned casts keep a low byte of 0x80 or more from
// spreading its sign over the high byte, and the cast to int16 brings the sign back: 00 80 becomes
// 0x8000, then -32768. Testing i + 1 ignores an odd last byte and also works for an empty string.
std::vector<int> samples(const std::string& pcm) {
    std::vector<int> out;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(pcm[i]) |
                                                (static_cast<unsigned char>(pcm[i + 1]) << 8)));
    return out;
}

// Mono, so one frame is one sample and block_align is bits / 8. With more channels that sum would
// have to be multiplied by the channel count. The tag and the rate keep the struct's defaults.
AudioFormat pcm(int bits) {
    AudioFormat f;
    f.channels = 1;
    f.bits_per_sample = bits;
    f.block_align = bits / 8;
    return f;
}

}  // namespace

TEST(AudioCapture, EveryCaptureFormatBecomesSixteenBitPcm) {
    AudioFormat float32 = pcm(32);
    float32.format_tag = 3;
    // Values beyond full scale are clipped first, then multiplied by 32767 and cut towards zero:
    // 0.99999 gives 32766.67 and so 32766. Since -1.0 gives -32767, the float path does not reach
    // -32768.
    EXPECT_EQ(samples(convert_to_pcm16(floats({1.5f, -1.0f, 0.99999f, 0.0f}), float32)),
              (std::vector<int>{32767, -32767, 32766, 0}));
    AudioFormat extensible = float32;
    // With this tag the sample type comes from sub_format, so the bytes are still taken as floats.
    extensible.format_tag = 65534;
    extensible.sub_format = SUBFORMAT_IEEE_FLOAT;
    EXPECT_EQ(samples(convert_to_pcm16(floats({-2.0f}) + "xy", extensible)),
              std::vector<int>{-32767});  // the partial float at the end is dropped

    // The lengths are given because the bytes contain zeros. Eight-bit samples are unsigned around
    // 0x80, so 0xff becomes (255 - 128) * 256 = 32512. The wider formats keep their two highest
    // bytes: ff ff 7f gives 0x7fff, or 32767. The seventh byte of the 24-bit case is an incomplete
    // sample and is dropped.
    struct Case {
        int bits;
        std::string bytes;
        std::vector<int> expected;
    } cases[] = {
        {8, std::string("\x00\xff\x80", 3), {-32768, 32512, 0}},
        {16, std::string("\x34\x12", 2), {0x1234}},
        {24, std::string("\xff\xff\x7f\x00\x00\x80\x01", 7), {32767, -32768}},
        {32, std::string("\x00\x00\xff\x7f\x00\x00\x00\x80", 8), {32767, -32768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samples(convert_to_pcm16(c.bytes, pcm(c.bits))), c.expected) << c.bits;

    AudioFormat float64 = pcm(64);
    float64.format_tag = 3;
    // A try block rather than EXPECT_THROW, because the message is checked too. FAIL returns from
    // the test when nothing was thrown.
    try {
        convert_to_pcm16(std::string(8, '\0'), float64);
        FAIL() << "64-bit float converted";
    } catch (const AudioCaptureError& error) {
        EXPECT_STREQ(error.what(), "This audio format is not supported.");
    }
    // No bytes give no bytes, even for the format just refused, so an empty buffer raises no
    // error.
    EXPECT_EQ(convert_to_pcm16("", float64), "");
}

TEST(AudioCapture, FormatsAndNamesFollowTheRecordingSetting) {
    EXPECT_EQ(recording_format_extension("MP3 192K"), ".mp3");
    EXPECT_EQ(recording_format_extension("WAV"), ".wav");
    EXPECT_EQ(recording_format_bitrate("MP3 192K"), 192);
    EXPECT_EQ(recording_format_bitrate("MP3 128K"), 128);
    // A rate outside the supported ones falls back to 128 instead of being passed on.
    EXPECT_EQ(recording_format_bitrate("MP3 320K"), 128);
    // Raw input has no header, so sample type, channels and rate must stand before -i. The -y lets
    // ffmpeg write over a file already at the output path, which create_take_file leaves there.
    EXPECT_EQ(ffmpeg_mp3_recording_args("/usr/bin/ffmpeg", pcm(16), "/t/a.mp3", 128),
              (std::vector<std::string>{"/usr/bin/ffmpeg", "-y", "-f", "s16le", "-ac", "1", "-ar",
                                        "48000", "-i", "pipe:0", "-vn", "-c:a", "libmp3lame",
                                        "-b:a", "128k", "/t/a.mp3"}));
    const auto take = create_take_file("MP3 128K");
    EXPECT_EQ(take.extension(), ".mp3");
    // Between the prefix and the four characters of ".mp3" stand 32 characters that tell takes
    // apart.
    EXPECT_EQ(take.filename().string().size(), std::string("quilmo_note_audio_").size() + 32 + 4);
    // The file exists already and only its owner may read or write it.
    EXPECT_EQ(std::filesystem::status(take).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove(take);
}

class CaptureTest : public ::testing::Test {
  protected:
    // The endpoints are added out of their listed order, so the list test can tell sorting from
    // insertion order. The fake replaces the audio layer for the whole process, which is why
    // TearDown has to take it out again.
    void SetUp() override {
        audio->add_endpoint({"mic", "Zed mic", platform::AudioFlow::Capture, true});
        audio->add_endpoint({"line", "analog in", platform::AudioFlow::Capture, false});
        audio->add_endpoint({"speakers", "Speakers", platform::AudioFlow::Render, true});
        audio->capture_bytes = std::string("\x10\x00\x20\x00", 4);
        platform::set_audio_for_testing(audio);
    }
    void TearDown() override { platform::set_audio_for_testing(nullptr); }

    // Each look at the clock moves it on by `step`.
    CaptureSignals signals_with_clock(std::chrono::milliseconds step) {
        // The signals hold the addresses of the fixture's flags and capture the fixture itself, so
        // they must not outlive the test. No real time passes: a take reaches its limit by reading
        // the clock often enough.
        CaptureSignals s;
        s.stop = &stop;
        s.pause = &pause;
        s.clock = [this, step] { return now += step; };
        s.progress = [this](int seconds) { progress.push_back(seconds); };
        return s;
    }

    std::shared_ptr<platform::FakeAudio> audio = std::make_shared<platform::FakeAudio>();
    std::atomic<bool> stop{false}, pause{false};
    std::chrono::steady_clock::time_point now{};
    // Collects over all takes of one test and is not cleared between them.
    std::vector<int> progress;
    notes::testing::TempFolder dir;
};

TEST_F(CaptureTest, SourcesListDefaultsFirstThenPlaybackThenByName) {
    std::vector<std::string> names;
    for (const AudioSource& s : list_sources(true)) names.push_back(s.display_name());
    EXPECT_EQ(names, (std::vector<std::string>{"Speakers (playback device default)",
                                               "Zed mic (recording device default)",
                                               "analog in (recording device)"}));
    // Without playback sources the speakers drop out and the two capture endpoints remain.
    EXPECT_EQ(list_sources(false).size(), 2u);
}

TEST_F(CaptureTest, AWavTakeEndsAtTheTimeLimitAndIsWrittenWhole) {
    CaptureSignals s = signals_with_clock(std::chrono::milliseconds(500));
    // Nothing sets the stop flag, so this limit alone ends the take, after about six looks at the
    // clock.
    s.max_seconds = 3;
    const std::filesystem::path out = dir.path() / "take.wav";
    record_to_wav(list_sources().front(), out, s);
    const std::string bytes = read_bytes(out);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes[34], 16);  // bits per sample
    // The data chunk's size stands at offset 40, and the samples begin after the 44 header bytes.
    // A size left from before the samples were written would differ here.
    std::uint32_t data = 0;
    std::memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(data, bytes.size() - 44);
    // Each whole second once, in order, up to the limit.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Sorted and without equal neighbours together mean strictly rising.
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());
    EXPECT_GE(progress.back(), 2);
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".part"));
    // The pair is the endpoint's id and whether it was opened as loop-back.
    EXPECT_EQ(audio->captures_opened.front(), std::make_pair(std::string("mic"), false));
}

TEST_F(CaptureTest, ATakePausedThroughoutCapturedNothingAndLeavesNoFile) {
    // Set before the take begins, so not even a first block of audio is kept.
    pause = true;
    CaptureSignals s = signals_with_clock(std::chrono::milliseconds(400));
    s.max_seconds = 2;
    const std::filesystem::path out = dir.path() / "take.wav";
    try {
        record_to_wav(list_sources().front(), out, s);
        FAIL() << "an empty take was kept";
    } catch (const AudioCaptureError& error) {
        EXPECT_STREQ(error.what(), "No audio was captured.");
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".part"));
    EXPECT_GE(progress.back(), 1);  // the seconds kept counting while paused

    // A playback source records what it plays, as loop-back.
    pause = false;
    // The clock carries on from where the first take left it, so a limit of one second works only
    // when it is counted from this take's own start.
    CaptureSignals again = signals_with_clock(std::chrono::milliseconds(400));
    again.max_seconds = 1;
    record_to_wav(list_sources(true).front(), out, again);
    EXPECT_EQ(audio->captures_opened.back(), std::make_pair(std::string("speakers"), true));
}
