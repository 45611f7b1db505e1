// Recording: sample formats and the WAV repair on files, loop-back capture of a
// null sink while a tone plays (checked with sox), and stream recordings that
// carry on into parts or report that they cannot.
#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "mediacentre/engine/recording.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"

using namespace quilmo::media;
using namespace quilmo::media::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace platform = quilmo::platform;
using quilmo::platform::ChildProcess;

namespace {

std::string le32(uint32_t value) {
    return {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
            char(value >> 24)};
}

/// A WAV header whose RIFF and data sizes say 0, followed by `samples` bytes.
std::string zero_sized_wav(size_t samples) {
    std::string out = "RIFF" + le32(0) + "WAVEfmt " + le32(16);
    out += std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(176400) +
           std::string("\x04\x00\x10\x00", 4);
    out += "data" + le32(0) + std::string(samples, '\x11');
    return out;
}

uint32_t read_le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

/// sox's "RMS amplitude" of a file; -1 when sox cannot read it.
double rms_amplitude(const fs::path& path) {
    auto result = platform::run_and_capture({"sox", path.string(), "-n", "stat"}, 20s);
    const auto at = result.stderr_text.find("RMS     amplitude:");
    if (at == std::string::npos) return -1;
    return std::atof(result.stderr_text.c_str() + at + 18);
}

double duration_seconds(const fs::path& path) {
    auto result = platform::run_and_capture({"sox", "--i", "-D", path.string()}, 20s);
    return result.exit_code == 0 ? std::atof(result.stdout_text.c_str()) : -1;
}

ChildProcess play_tone_on(const std::string& sink, const fs::path& tone) {
    return ChildProcess(
        {"mpv", "--no-video", "--terminal=no", "--audio-device=pulse/" + sink, tone.string()});
}

TEST(RecordingFormatTest, MixFormatsGiveFfmpegsInputFormat) {
    struct Case {
        MixFormat format;
        std::string result;
    };
    const std::vector<Case> cases{
        {{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, 8}, "f32le"},
        {{WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 8, SampleSubFormat::IeeeFloat}, "f32le"},
        {{WAVE_FORMAT_PCM, 2, 44100, 16, 4}, "s16le"},
        {{WAVE_FORMAT_EXTENSIBLE, 2, 48000, 24, 6, SampleSubFormat::Pcm}, "s24le"},
        {{WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 8, SampleSubFormat::Pcm}, "s32le"},
        {{WAVE_FORMAT_PCM, 1, 8000, 8, 1}, "Unsupported PCM loop-back format: 8 bit."},
        {{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 64, 16},
         "Unsupported floating point loop-back format: 64 bit."},
        {{WAVE_FORMAT_EXTENSIBLE, 2, 48000, 16, 4, SampleSubFormat::Other},
         "The selected output device uses an unsupported loop-back format."},
        {{2, 2, 48000, 16, 4}, "The selected output device uses an unsupported loop-back format."},
    };
    for (const auto& item : cases) {
        try {
            EXPECT_EQ(loopback_sample_format(item.format), item.result);
        } catch (const RecordingError& error) {
            EXPECT_EQ(error.what(), item.result);
        }
    }
}

TEST(WavRepairTest, RewritesZeroSizesAndLeavesOtherFilesAlone) {
    const fs::path folder = fresh_folder("wav-repair");
    const fs::path wav = folder / "cut.wav";
    write_bytes(wav, zero_sized_wav(1000));
    finalize_recording_files({wav}, "MP3 128K");
    EXPECT_EQ(read_le32(read_bytes(wav), 4), 0u);
    finalize_recording_files({wav}, "WAV");
    const std::string fixed = read_bytes(wav);
    EXPECT_EQ(read_le32(fixed, 4), fixed.size() - 8);
    EXPECT_EQ(read_le32(fixed, 40), 1000u);

    const std::vector<std::pair<std::string, std::string>> untouched{
        {"tiny.wav", zero_sized_wav(0)},                                    // 44 bytes
        {"song.mp3", "ID3\x03" + std::string(600, '\0')},                   // not RIFF/WAVE
        {"nodata.wav", "RIFF" + le32(0) + "WAVE" + std::string(600, 'x')},  // no data in 512 bytes
    };
    for (const auto& [name, bytes] : untouched) {
        write_bytes(folder / name, bytes);
        finalize_wav_recording(folder / name);
        EXPECT_EQ(read_bytes(folder / name), bytes) << name;
    }
    finalize_wav_recording(folder / "missing.wav");
    finalize_wav_recording("");
}

TEST(WavRepairTest, StableFileWaitNeedsEqualNonZeroReadings) {
    const fs::path folder = fresh_folder("stable");
    EXPECT_FALSE(wait_for_stable_file(folder / "missing.wav", 3, 5ms));
    write_bytes(folder / "empty.wav", "");
    EXPECT_FALSE(wait_for_stable_file(folder / "empty.wav", 3, 5ms));
    write_bytes(folder / "done.wav", "abc");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_stable_file(folder / "done.wav", 3, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - began, 60ms);  // four readings, three sleeps
}

// Paces a test by the sound server's own clock: returns once `seconds` of what the
// sink plays have arrived at a capture of its monitor, the clock the recordings run on.
void listen_to(const std::string& sink, double seconds) {
    auto capture = platform::audio()->open_capture(sink, true, platform::AudioFormat{48000, 2});
    std::vector<char> buffer(48000 * 4 / 50);  // 20 ms per read
    for (double heard = 0; heard < seconds; heard += 0.02)
        ASSERT_EQ(capture->read(buffer.data(), buffer.size()), buffer.size());
}

class LoopbackRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_sound_server()) GTEST_SKIP() << "needs the virtual desktop's sound server";
        folder = fresh_folder("loopback");
    }
    fs::path folder;
};

TEST_F(LoopbackRecordingTest, RecordsWhatASinkPlaysAndLeavesOutThePause) {
    ChildProcess tone = play_tone_on("Speakers", tone_file(".wav", 10));
    ASSERT_TRUE(eventually([&] { return !sink_of_process(tone.pid()).empty(); }));
    // Meanwhile the same sink without a pause, and the silent sink. The two
    // recordings of one sink start together and stop together, so that however
    // slowly a loaded machine starts or ends an ffmpeg, their lengths differ by
    // the pause alone.
    auto start_on = [&](const char* sink, bool is_default, const char* file) {
        return std::async(std::launch::async, [&folder = folder, sink, is_default, file] {
            return start_loopback_recording(AudioOutputDevice{sink, sink, is_default},
                                            folder / file, "WAV");
        });
    };
    auto recorder_start = start_on("Speakers", true, "loop.wav");
    auto control_start = start_on("Speakers", true, "control.wav");
    auto recorder = recorder_start.get();
    auto control = control_start.get();
    auto quiet = start_loopback_recording(AudioOutputDevice{"Headphones", "Headphones", false},
                                          folder / "quiet.wav", "WAV");
    EXPECT_EQ(recorder->poll(), std::nullopt);
    listen_to("Speakers", 3.0);
    recorder->pause();
    EXPECT_TRUE(recorder->is_paused());
    listen_to("Speakers", 1.5);
    recorder->resume();
    listen_to("Speakers", 1.5);
    auto recorder_stop = std::async(std::launch::async, [&] { recorder->stop(); });
    control->stop();
    recorder_stop.get();
    quiet->stop();
    EXPECT_EQ(recorder->poll(), 0);
    EXPECT_EQ(recorder->error(), std::nullopt);
    tone.terminate();

    EXPECT_GT(rms_amplitude(folder / "loop.wav"), 0.05);
    // The 1.5 s pause is left out of the file (the sound server's start-up
    // latency varies, so the recording without a pause is the measure).
    const double seconds = duration_seconds(folder / "loop.wav");
    const double control_seconds = duration_seconds(folder / "control.wav");
    EXPECT_GT(seconds, 1.5);
    EXPECT_NEAR(control_seconds - seconds, 1.5, 0.4);
    const std::string bytes = read_bytes(folder / "loop.wav");
    EXPECT_EQ(read_le32(bytes, 4), bytes.size() - 8);

    EXPECT_GE(rms_amplitude(folder / "quiet.wav"), 0.0);
    EXPECT_LT(rms_amplitude(folder / "quiet.wav"), 0.001);
}

TEST_F(LoopbackRecordingTest, StartFailuresCarryTheirMessage) {
    try {
        start_loopback_recording(std::nullopt, folder / "none.wav", "WAV");
        FAIL();
    } catch (const RecordingError& error) {
        EXPECT_STREQ(error.what(), "No output device was selected.");
    }
    LoopbackRecording gone("NoSuchSink", "Gone", folder / "gone.wav", "WAV");
    try {
        gone.start();
        FAIL();
    } catch (const RecordingError& error) {
        EXPECT_STREQ(error.what(), "Could not open the selected audio device.");
    }
    EXPECT_EQ(gone.poll(), 1);

    const std::string saved = std::getenv("PATH");
    ::setenv("PATH", fresh_folder("no-ffmpeg").c_str(), 1);
    LoopbackRecording without("", "", folder / "x.wav", "WAV");
    EXPECT_EQ(without.device_name, "Windows default");
    try {
        without.start();
        ADD_FAILURE();
    } catch (const RecordingError& error) {
        EXPECT_STREQ(error.what(), "FFmpeg was not found, so loop-back recording cannot start.");
    }
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(LoopbackRecordingTest, FfmpegDyingMidCaptureIsAFailureNotACrashAndTheFileIsFinalised) {
    auto recorder = start_loopback_recording(AudioOutputDevice{"Speakers", "Speakers", true},
                                             folder / "cut.wav", "WAV");
    // ffmpeg writes its file once it has looked at enough input.
    ASSERT_TRUE(eventually(
        [&] {
            std::error_code error;
            return fs::file_size(folder / "cut.wav", error) > 44 && !error;
        },
        10s));
    int ffmpeg = 0;
    for (const auto& info : platform::list_processes())
        if (info.exe_name == "ffmpeg" && info.ppid == ::getpid()) ffmpeg = info.pid;
    ASSERT_NE(ffmpeg, 0);
    // Killed hard: it cannot write its header sizes, and its input pipe breaks.
    platform::run_and_capture({"kill", "-9", std::to_string(ffmpeg)}, 5s);
    ASSERT_TRUE(eventually([&] { return recorder->poll() == 1; }));
    EXPECT_EQ(recorder->error(), "Loop-back recorder stopped unexpectedly.");
    recorder->stop();
    const std::string bytes = read_bytes(folder / "cut.wav");
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(read_le32(bytes, 4), bytes.size() - 8);
}

TEST_F(LoopbackRecordingTest, StreamRecordingCarriesOnInPartsAndReportsWhenItCannot) {
    // A station's stream is a web address: a loopback server sends a second of tone and ends.
    const std::string tone = read_bytes(tone_file(".mp3", 1));
    LoopbackServer web;
    web.server().Get("/tone.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(tone, "audio/mpeg");
    });
    web.start();
    Station station;
    station.name = "Tone radio";
    station.stream_url = web.url("/tone.mp3");
    ContinuousStreamRecording recording(station, folder / "radio.wav", "WAV", 10s);
    recording.start();
    // ffmpeg ends with the source: the recording carries on in part 2.
    ASSERT_TRUE(eventually([&] {
        recording.check();
        return recording.parts().size() == 2;
    }));
    EXPECT_EQ(recording.parts()[1].filename(), "radio part 2.wav");
    EXPECT_EQ(recording.failure(), std::nullopt);

    const std::string saved = std::getenv("PATH");
    ::setenv("PATH", fresh_folder("no-ffmpeg-stream").c_str(), 1);
    ASSERT_TRUE(eventually([&] { return !recording.check(); }));
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(recording.failure(),
              "The recording stopped and could not be restarted. FFmpeg was not found, so "
              "recording cannot start.");
    EXPECT_FALSE(recording.check());
    recording.stop();
    for (const auto& part : recording.parts()) {
        const std::string bytes = read_bytes(part);
        ASSERT_GT(bytes.size(), 44u) << part;
        EXPECT_EQ(read_le32(bytes, 4), bytes.size() - 8) << part;
    }
}

}  // namespace
