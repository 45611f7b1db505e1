// Sound devices and the volume mixer: the rules on a fake audio area, and the
// real PulseAudio null sinks read back through pactl.
#include <gtest/gtest.h>
#include <quilmo/platform/audio.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>
#include <unistd.h>

#include "mediacentre/engine/core_audio.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "platform/fake/fake_audio.h"

using namespace quilmo::media;
using namespace quilmo::media::testing;
namespace platform = quilmo::platform;

namespace {

// Reading and setting treat fractions differently: a level read from a device is rounded, while a
// percentage being set is cut down to a whole number. Both end up inside their range whatever
// comes in.
TEST(CoreAudioLevelsTest, PercentagesRoundHalvesToEvenAndClamp) {
    // 0.125 is 12.5 percent and goes down to the even 12, while 0.135 is 13.5 and goes up to 14.
    // Rounding halves upwards would give 13 for the first.
    const std::vector<std::pair<double, long long>> reads{
        {0.125, 12}, {0.135, 14}, {0.5, 50}, {0.994, 99}, {1.0, 100}, {1.3, 100}, {-0.2, 0}};
    for (const auto& [level, percent] : reads) EXPECT_EQ(level_to_percent(level), percent) << level;
    // 55.9 loses its fraction and becomes 55, so the level is 0.55 and not the 0.56 that rounding
    // would give.
    const std::vector<std::pair<double, double>> sets{
        {150, 1.0}, {-5, 0.0}, {55.9, 0.55}, {100, 1.0}};
    for (const auto& [percent, level] : sets)
        EXPECT_DOUBLE_EQ(percent_to_level(percent), level) << percent;
}

// Each test gets its own empty fake, installed as the process-wide audio area. The fixture keeps a
// shared pointer so a test can add endpoints later and look at what the engine changed. TearDown
// takes the fake out again, because the PulseAudio test below runs in the same program and needs
// the real one.
class FakeCoreAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = std::make_shared<platform::FakeAudio>();
        platform::set_audio_for_testing(fake);
    }
    void TearDown() override { platform::set_audio_for_testing(nullptr); }
    std::shared_ptr<platform::FakeAudio> fake;
};

TEST_F(FakeCoreAudioTest, ListsTheDefaultFirstThenByNameKeepingEqualNamesInOrder) {
    EXPECT_TRUE(list_audio_output_devices().empty());
    // With no devices at all the answer is an empty id, not an exception.
    EXPECT_EQ(resolve_playback_output_device_id(std::nullopt), "");

    // The first render endpoint added is expected to act as the default, although nothing here
    // marks it so. Its name sorts last, which shows that being the default outranks the name.
    fake->add_endpoint({"z-default", "Zulu", platform::AudioFlow::Render, false});
    fake->add_endpoint({"b-upper", "BRAVO", platform::AudioFlow::Render, false});
    fake->add_endpoint({"a-nameless", "", platform::AudioFlow::Render, false});
    // This name differs from BRAVO only in case. A tie settled by id would put b-lower before
    // b-upper, so the expected order shows that equal names stay as they were added.
    fake->add_endpoint({"b-lower", "bravo", platform::AudioFlow::Render, false});
    fake->add_endpoint({"mic", "Microphone", platform::AudioFlow::Capture, false});
    const auto devices = list_audio_output_devices();
    std::vector<std::string> ids;
    for (const auto& device : devices) ids.push_back(device.device_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"z-default", "a-nameless", "b-upper", "b-lower"}));
    EXPECT_TRUE(devices[0].is_default);
    // A device without a name still needs something to show, so it gets this stand-by label.
    EXPECT_EQ(devices[1].name, "Audio device");
    EXPECT_EQ(list_audio_input_devices().size(), 1u);
    EXPECT_EQ(windows_default_output_device_id(), "z-default");
    // An empty id means "follow the default", while an id that was really chosen comes back as it
    // is.
    EXPECT_EQ(resolve_playback_output_device_id(""), "z-default");
    EXPECT_EQ(resolve_playback_output_device_id("b-lower"), "b-lower");
}

TEST_F(FakeCoreAudioTest, DefaultDeviceRolesAndLevels) {
    // 0.125 has an exact float value, so the level reads back as exactly 12.5 percent and rounds
    // to 12 further down.
    fake->add_endpoint({"speakers", "Speakers", platform::AudioFlow::Render, false}, 0.125f);
    fake->add_endpoint({"headset", "Headset", platform::AudioFlow::Render, false});
    set_default_audio_device("headset");
    EXPECT_EQ(fake->default_endpoint(platform::AudioFlow::Render, platform::AudioRole::Console),
              "headset");
    EXPECT_EQ(fake->default_endpoint(platform::AudioFlow::Render, platform::AudioRole::Multimedia),
              "headset");
    // Without the second argument only the Console and Multimedia roles move. Communications stays
    // on the speakers, so calls are not rerouted along with music.
    EXPECT_EQ(
        fake->default_endpoint(platform::AudioFlow::Render, platform::AudioRole::Communications),
        "speakers");
    // With true the ordinary default is left alone: Console is still the headset afterwards.
    set_default_audio_device("speakers", true);
    EXPECT_EQ(
        fake->default_endpoint(platform::AudioFlow::Render, platform::AudioRole::Communications),
        "speakers");
    EXPECT_EQ(fake->default_endpoint(platform::AudioFlow::Render, platform::AudioRole::Console),
              "headset");

    EXPECT_EQ(get_audio_endpoint_volume("speakers"), std::make_pair(12LL, false));
    set_audio_endpoint_volume("speakers", 150);
    set_audio_endpoint_mute("speakers", true);
    EXPECT_EQ(get_audio_endpoint_volume("speakers"), std::make_pair(100LL, true));
    // FAIL() returns from the test and throws nothing, so the handler below sees only the engine's
    // own error. The text is compared because it is a full sentence fit for showing to a user.
    try {
        set_audio_endpoint_volume("gone", 10);
        FAIL();
    } catch (const CoreAudioError& error) {
        EXPECT_STREQ(error.what(), "Could not open the selected audio device.");
    }
    EXPECT_THROW(set_default_audio_device("gone"), CoreAudioError);
}

TEST_F(FakeCoreAudioTest, MixerShowsTheDefaultDevicesSessionsByNameThenProcess) {
    fake->add_endpoint({"speakers", "Speakers", platform::AudioFlow::Render, false});
    fake->add_endpoint({"headset", "Headset", platform::AudioFlow::Render, false});
    const int self = ::getpid();
    // Process id 0 with no name stands for the system's own sounds.
    fake->add_session({"3", 0, "", "speakers", 0.5f, false});
    // The fallback name "Process 999999" appears only while no running process has this id. This
    // session was added second but is listed first, since "Process" sorts before "System".
    fake->add_session({"2", 999999, "", "speakers", 0.125f, true});
    // The headset is not the default device, so this session must stay out of the list even though
    // its process exists.
    fake->add_session({"9", self, "", "headset", 1.0f, false});
    const auto sessions = list_audio_sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].name, "Process 999999");
    EXPECT_EQ(sessions[0].volume, 12);
    EXPECT_TRUE(sessions[0].muted);
    EXPECT_EQ(sessions[1].name, "System Sounds");
    EXPECT_EQ(sessions[1].instance_id, "3");

    set_audio_session_volume("3", 25);
    // Index 0 is the session with id 3, because the fake keeps the order of adding and not the
    // mixer's sorted order.
    EXPECT_FLOAT_EQ(fake->sessions()[0].volume, 0.25f);
    set_audio_session_mute("3", true);
    EXPECT_TRUE(fake->sessions()[0].muted);
    // A session that ended, or plays on another device, is no longer in the mixer.
    for (const char* id : {"42", "9"}) {
        try {
            set_audio_session_volume(id, 10);
            FAIL() << id;
        } catch (const CoreAudioError& error) {
            EXPECT_STREQ(error.what(),
                         "The selected application is no longer available in the volume mixer.");
        }
    }
    // The name is the executable's file name without folder or extension. The test's own process
    // is used because it is certain to be running.
    EXPECT_EQ(process_name_from_pid(self),
              std::filesystem::path(platform::process_image_path(self)).stem().string());
}

TEST(PulseCoreAudioTest, EndpointVolumeAndMuteReadBackThroughPactl) {
    if (!have_sound_server()) GTEST_SKIP() << "needs the virtual desktop's sound server";
    bool speakers = false, headphones = false;
    for (const auto& device : list_audio_output_devices()) {
        speakers = speakers || device.device_id == "Speakers";
        headphones = headphones || device.device_id == "Headphones";
    }
    EXPECT_TRUE(speakers && headphones);
    EXPECT_TRUE(list_audio_output_devices().front().is_default);

    set_audio_endpoint_volume("Headphones", 35.7);
    set_audio_endpoint_mute("Headphones", true);
    // pactl pads the percentage to three columns, hence the two spaces before 35. The 35.7 set
    // above arrives as 35, cut and not rounded.
    EXPECT_NE(pactl({"get-sink-volume", "Headphones"}).find("/  35% /"), std::string::npos);
    EXPECT_EQ(pactl({"get-sink-mute", "Headphones"}), "Mute: yes\n");
    EXPECT_EQ(get_audio_endpoint_volume("Headphones"), std::make_pair(35LL, true));
    // These sinks outlive the test, so they are put back to full volume and unmuted. The checks
    // above are EXPECTs, so a failed one does not skip this step.
    set_audio_endpoint_volume("Headphones", 100);
    set_audio_endpoint_mute("Headphones", false);
    EXPECT_EQ(pactl({"get-sink-mute", "Headphones"}), "Mute: no\n");
}

}  // namespace
