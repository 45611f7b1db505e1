// The PulseAudio backend against the virtual desktop's sound server, with its
// null sinks "Speakers" and "Headphones"; every change is read back through pactl.
#include <gtest/gtest.h>
#include <quilmo/platform/audio.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace quilmo::platform;
using namespace std::chrono_literals;

namespace {

// The text keeps pactl's final newline, which is why the expected values below end in "\n".
std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_and_capture(argv, 10s).stdout_text;
}

/// A raw 16-bit stereo 44.1 kHz sine file of `seconds`.
std::filesystem::path sine_file(double seconds, double hz) {
    // The process id keeps test programs running side by side apart. Within one process the name
    // is the same each time, so a later call overwrites the file.
    auto path = std::filesystem::temp_directory_path() /
                ("quilmo-audio-sine-" + std::to_string(::getpid()) + ".raw");
    std::ofstream out(path, std::ios::binary);
    const int frames = static_cast<int>(seconds * 44100);
    for (int i = 0; i < frames; ++i) {
        // Each sample is written twice, left and right, making 4 bytes a frame: 5 seconds are
        // 220500 frames or 882000 bytes. A sine with peak 12000 has an RMS of about 8485, which
        // the capture thresholds build on.
        auto sample = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / 44100.0));
        out.write(reinterpret_cast<const char*>(&sample), 2);
        out.write(reinterpret_cast<const char*>(&sample), 2);
    }
    return path;
}

/// From `pactl list short` output: column `wanted` of the row whose column `key` is `value`.
std::string column_of(const std::string& listing, const std::string& value, int wanted,
                      int key = 0) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) columns.push_back(cell);
        // Rows too short for either column are skipped before they are indexed.
        if (static_cast<int>(columns.size()) > std::max(key, wanted) && columns[key] == value)
            return columns[wanted];
    }
    return "(none)";
}

// A raw file has no header, so rate, channels and format must repeat what sine_file wrote. The
// application name is what the session test expects as the session's name.
ChildProcess play_on(const std::string& sink, const std::filesystem::path& raw) {
    return ChildProcess({"pacat", "--playback", "-d", sink, "--rate=44100", "--channels=2",
                         "--format=s16le", "--property=application.name=QuilmoToneTest",
                         raw.string()});
}

// The stream appears some time after pacat starts, so this looks up to 100 times, 50 ms apart,
// about 5 seconds. Each try makes a new backend, so a call after a change reads the state back
// afresh.
std::optional<AudioSession> session_of(int pid) {
    for (int tries = 0; tries < 100; ++tries) {
        for (auto& session : make_pulse_audio_backend()->sessions())
            if (session.pid == pid) return session;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// Measures how loud the sink's output is. Each read asks for 44100 samples, 22050 stereo frames,
// and only the second is measured.
double rms_of_capture(AudioBackend& audio, const std::string& sink) {
    auto capture = audio.open_capture(sink, true, AudioFormat{44100, 2});
    std::vector<int16_t> samples(44100);  // a quarter second of stereo
    // The first fragments may predate the tone reaching the monitor.
    capture->read(samples.data(), samples.size() * 2);
    EXPECT_EQ(capture->read(samples.data(), samples.size() * 2), samples.size() * 2);
    // The sum is a double because the squares of a full buffer far exceed an int: 12000 squared is
    // already 144 million.
    double sum = 0;
    for (auto s : samples) sum += double(s) * s;
    return std::sqrt(sum / samples.size());
}

// These tests change the real sound server, so the fixture notes the default sink first and puts
// it back afterwards, also when a test fails.
class PulseAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audio = make_pulse_audio_backend();
        if (audio->endpoints(AudioFlow::Render).size() < 2)
            GTEST_SKIP() << "needs the virtual desktop's sound server";
        saved_default = pactl({"get-default-sink"});
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a skip in SetUp as well; the name is then still empty and
        // there is no default to put back.
        if (!saved_default.empty()) {
            // pactl's newline has to go, as it would otherwise be taken as part of the sink's
            // name.
            while (!saved_default.empty() &&
                   std::isspace(static_cast<unsigned char>(saved_default.back())))
                saved_default.pop_back();
            pactl({"set-default-sink", saved_default});
        }
        // Volume and mute are not saved but set to a fixed state, so each test starts from full
        // volume and unmuted whatever the one before did.
        for (const char* sink : {"Speakers", "Headphones"}) {
            pactl({"set-sink-volume", sink, "100%"});
            pactl({"set-sink-mute", sink, "0"});
        }
    }
    std::shared_ptr<AudioBackend> audio;
    std::string saved_default;
};

TEST_F(PulseAudioTest, ListsOutputsWithoutMonitorsAndMovesTheDefault) {
    auto outputs = audio->endpoints(AudioFlow::Render);
    std::vector<std::string> ids;
    int defaults = 0;
    for (auto& endpoint : outputs) {
        ids.push_back(endpoint.id);
        // Adds 1 for each endpoint marked as default, so the check below catches none as well as
        // several.
        defaults += endpoint.is_default;
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), "Speakers"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "Headphones"), ids.end());
    EXPECT_EQ(defaults, 1);
    for (auto& input : audio->endpoints(AudioFlow::Capture))
        EXPECT_EQ(input.id.find(".monitor"), std::string::npos) << input.id;

    audio->set_default_endpoint(AudioFlow::Render, AudioRole::Console, "Headphones");
    EXPECT_EQ(pactl({"get-default-sink"}), "Headphones\n");
    // Set as Console and read as Multimedia: both roles stand for the server's one default.
    EXPECT_EQ(audio->default_endpoint(AudioFlow::Render, AudioRole::Multimedia), "Headphones");
    // The communications role is kept apart and leaves the server's default alone.
    audio->set_default_endpoint(AudioFlow::Render, AudioRole::Communications, "Speakers");
    EXPECT_EQ(pactl({"get-default-sink"}), "Headphones\n");
    EXPECT_EQ(audio->default_endpoint(AudioFlow::Render, AudioRole::Communications), "Speakers");

    try {
        audio->set_default_endpoint(AudioFlow::Render, AudioRole::Console, "Nowhere");
        // FAIL() returns from the test and throws nothing here, so the handler below sees only the
        // backend's own exception.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The audio device was not found.");
    }
    // Headphones exists, but as an output, so asking for it as a capture device must fail.
    EXPECT_THROW(audio->set_default_endpoint(AudioFlow::Capture, AudioRole::Console, "Headphones"),
                 std::runtime_error);
}

TEST_F(PulseAudioTest, EndpointVolumeAndMuteReadBackThroughPactl) {
    audio->set_endpoint_volume("Headphones", 0.5f);
    // Setting through the backend and reading through pactl shows that the server really changed.
    // pactl pads the percentage to three digits, hence the two spaces before 50.
    EXPECT_NE(pactl({"get-sink-volume", "Headphones"}).find("/  50% /"), std::string::npos);
    EXPECT_NEAR(audio->endpoint_volume("Headphones"), 0.5f, 0.01f);
    audio->set_endpoint_muted("Headphones", true);
    EXPECT_EQ(pactl({"get-sink-mute", "Headphones"}), "Mute: yes\n");
    EXPECT_TRUE(audio->endpoint_muted("Headphones"));
    EXPECT_FALSE(audio->endpoint_muted("Speakers"));
    audio->set_endpoint_muted("Headphones", false);
    EXPECT_EQ(pactl({"get-sink-mute", "Headphones"}), "Mute: no\n");
    // A monitor source is an endpoint too (recording levels).
    audio->set_endpoint_volume("Speakers.monitor", 0.25f);
    EXPECT_NE(pactl({"get-source-volume", "Speakers.monitor"}).find("/  25% /"), std::string::npos);
    // TearDown resets sinks only, so this source's volume has to be put back here.
    pactl({"set-source-volume", "Speakers.monitor", "100%"});
    EXPECT_THROW(audio->endpoint_volume("Nowhere"), std::runtime_error);
}

TEST_F(PulseAudioTest, SessionsCarryTheirProcessAndCanBeSetAndMoved) {
    // The session lasts only while pacat plays, so the steps up to the terminate must fit in these
    // 5 seconds.
    auto raw = sine_file(5, 440);
    ChildProcess player = play_on("Speakers", raw);
    auto session = session_of(player.pid());
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->name, "QuilmoToneTest");
    EXPECT_EQ(session->endpoint_id, "Speakers");

    audio->set_session_volume(session->id, 0.25f);
    audio->set_session_muted(session->id, true);
    // The first session is a copy from before the changes, so a new lookup is needed to see them.
    auto changed = session_of(player.pid());
    ASSERT_TRUE(changed.has_value());
    EXPECT_NEAR(changed->volume, 0.25f, 0.01f);
    EXPECT_TRUE(changed->muted);

    audio->move_session(session->id, "Headphones");
    EXPECT_EQ(session_of(player.pid())->endpoint_id, "Headphones");
    // The short listing of sink inputs has the input's index in column 0 and its sink's index in
    // column 1; that of sinks has index, then name. Both sides therefore give a sink index, one
    // found by session and one by name.
    EXPECT_EQ(column_of(pactl({"list", "short", "sink-inputs"}), session->id, 1),
              column_of(pactl({"list", "short", "sinks"}), "Headphones", 0, 1));

    // The player has to end first: the call below must meet an id whose stream is gone.
    player.terminate();
    std::filesystem::remove(raw);
    try {
        audio->set_session_volume(session->id, 0.5f);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The audio session was not found.");
    }
}

TEST_F(PulseAudioTest, LoopBackCaptureHearsWhatASinkPlays) {
    auto raw = sine_file(4, 440);
    ChildProcess player = play_on("Speakers", raw);
    ASSERT_TRUE(session_of(player.pid()).has_value());
    // The tone's RMS of about 8485 is far above 1000, while an idle null sink gives silence. The
    // second check shows that the capture hears its own sink and not the whole server.
    EXPECT_GT(rms_of_capture(*audio, "Speakers"), 1000.0);
    EXPECT_LT(rms_of_capture(*audio, "Headphones"), 10.0);
    player.terminate();
    std::filesystem::remove(raw);
    EXPECT_THROW(audio->open_capture("Nowhere", true, AudioFormat{}), std::runtime_error);
}

// A sound file as the programs play one: written by the recorder's writer, decoded
// and played to the default output, where the sound server hears it.
TEST_F(PulseAudioTest, ASoundFileIsHeardOnTheDefaultOutput) {
    // play_sound_async takes no device, so the default decides where the tone can be captured.
    pactl({"set-default-sink", "Speakers"});
    const auto wav = std::filesystem::temp_directory_path() /
                     ("quilmo-audio-tone-" + std::to_string(::getpid()) + ".wav");
    {
        WavWriter writer(wav, 44100, 2);
        // 2 channels * 44100 * 3 seconds = 264600 samples. Below, i / 2 is an integer division, so
        // samples 0 and 1 both belong to frame 0 and the two channels carry the same tone. The
        // writer counts frames, hence the half size passed to it.
        std::vector<int16_t> frames(2 * 44100 * 3);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] =
                static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * double(i / 2) / 44100));
        ASSERT_TRUE(writer.write(frames.data(), frames.size() / 2));
    }
    // Playing has to go on in the background while the capture reads; the writer's block has ended
    // by now, so the file is no longer being written.
    ASSERT_TRUE(play_sound_async(wav));
    EXPECT_GT(rms_of_capture(*audio, "Speakers"), 1000.0);
    stop_sound();
    EXPECT_FALSE(sound_playing());
    // Truncating replaces the whole file, header included, so the same path now holds nothing that
    // can be decoded.
    std::ofstream(wav, std::ios::trunc) << "not a sound";
    EXPECT_FALSE(play_sound_blocking(wav));
    std::filesystem::remove(wav);
}

}  // namespace
