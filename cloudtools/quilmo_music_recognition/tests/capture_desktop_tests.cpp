// Recording what a sink plays from its monitor, on the desktop's own sound server:
// sinks of several sample formats made for the test, a tone played into them.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "cloudtools/quilmo_music_recognition/recognition_capture.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools::music;
using namespace std::chrono_literals;
using quilmo::shell::testing::TempDir;

namespace {

// Returns stdout followed by stderr, because callers read text from either stream; ffmpeg, for
// one, prints its volumedetect figures on stderr. The exit code is dropped, so a failed command
// shows only in the text.
std::string run(const std::vector<std::string>& argv) {
    const auto r = platform::run_and_capture(argv, 60s);
    return r.stdout_text + r.stderr_text;
}

// A null sink of one sample format for the test's life.
class TestSink {
  public:
    TestSink(const std::string& name, const std::string& format) : name_(name) {
        // pactl prints the index of the module it loaded. That index, less its newline ("536\n"
        // becomes "536"), is what the destructor needs to unload this sink and no other.
        module_ = run({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                       "format=" + format, "rate=44100", "channels=2"});
        while (!module_.empty() && module_.back() == '\n') module_.pop_back();
    }
    // The player is stopped before the module goes, so paplay is not still writing to a sink that
    // is being removed.
    ~TestSink() {
        if (player_) player_->terminate(std::chrono::milliseconds(500));
        run({"pactl", "unload-module", module_});
    }
    // Returns while paplay is still running, so that the caller can record during playback. The
    // process is held in player_ until the destructor ends it.
    void play(const fs::path& tone) {
        player_ = std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{"paplay", "--device=" + name_, tone.string()});
    }
    AudioSource source() const { return {name_, name_, 0, false}; }

  private:
    std::string name_, module_;
    std::unique_ptr<platform::ChildProcess> player_;
};

TEST(CaptureFromAMonitor, ATonePlayedIntoASinkIsRecordedAsSixteenBitsAtItsRateAboveSilence) {
    TempDir dir;
    const fs::path tone = dir / "tone.wav";
    // Twenty seconds of tone outlast the three seconds recorded, so the sound cannot run out
    // during the capture.
    ASSERT_EQ(platform::run_and_capture({"sox", "-n", "-r", "44100", "-c", "2", tone.string(),
                                         "synth", "20", "sine", "440", "vol", "0.5"},
                                        60s)
                  .exit_code,
              0);
    for (const char* format : {"s16le", "float32le"}) {
        SCOPED_TRACE(format);
        // Declared inside the loop, so each format's sink is unloaded before the next one is made.
        TestSink sink(std::string("QuilmoTest_") + format, format);
        sink.play(tone);
        const fs::path out = dir / (std::string(format) + ".wav");
        record_to_wav(sink.source(), 3s, out);
        ASSERT_TRUE(fs::exists(out));
        EXPECT_NE(run({"sox", "--i", "-b", out.string()}).find("16"), std::string::npos);
        EXPECT_NE(run({"sox", "--i", "-r", out.string()}).find("44100"), std::string::npos);
        EXPECT_NE(run({"sox", "--i", "-c", out.string()}).find("2"), std::string::npos);
        const std::string volume = run({"ffmpeg", "-hide_banner", "-i", out.string(), "-af",
                                        "volumedetect", "-f", "null", "-"});
        const auto at = volume.find("max_volume: ");
        ASSERT_NE(at, std::string::npos) << volume;
        // The offset 12 is the length of "max_volume: ", and stod stops at the " dB" after the
        // number. A sine at half of full scale peaks near -6 dB, so -30 leaves wide room for level
        // changes while still telling the tone from silence.
        EXPECT_GT(std::stod(volume.substr(at + 12)), -30.0) << volume.substr(at, 40);
    }
}

TEST(CaptureFromAMonitor, AnUnsupportedFormatAndASuspendedSinkAreToldAndWriteNothing) {
    TempDir dir;
    const fs::path tone = dir / "tone.wav";
    ASSERT_EQ(platform::run_and_capture({"sox", "-n", "-r", "44100", "-c", "2", tone.string(),
                                         "synth", "10", "sine", "440"},
                                        60s)
                  .exit_code,
              0);
    const struct {
        const char* format;
        bool suspend;
        // The first sink plays a tone but has a format the recorder refuses; the second has a
        // supported format but is suspended and gets no tone.
        const char* message;
    } cases[] = {{"ulaw", false, UNSUPPORTED_FORMAT}, {"s16le", true, NOTHING_CAPTURED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TestSink sink(std::string("QuilmoTestOdd_") + c.format, c.format);
        if (c.suspend)
            run({"pactl", "suspend-sink", sink.source().device_id, "1"});
        else
            sink.play(tone);
        const fs::path out = dir / "out.wav";
        try {
            record_to_wav(sink.source(), 3s, out);
            ADD_FAILURE() << "recorded";
        } catch (const CaptureError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // Both cases use the same out.wav, so a file left by the first would fail the second as
        // well.
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
