// The voices area against a real speech-dispatcher with espeak-ng, heard on the
// virtual desktop's "Speakers" sink, and without any service.
#include <gtest/gtest.h>
#include <quilmo/platform/audio.h>
#include <quilmo/platform/voices.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/tests/speech_service.h"

using namespace quilmo::platform;

namespace {

// The loudest sample on the sink's monitor within about `blocks` twentieths of a second.
int loudest_on_speakers(int blocks) {
    // At 8000 mono samples a second, the 400 samples below are one twentieth of a second. A sink
    // that cannot be captured gives -1, which fails the caller's check for more than 1000.
    auto monitor = audio()->open_capture("Speakers", true, AudioFormat{8000, 1});
    if (!monitor) return -1;
    std::vector<int16_t> samples(400);
    int loudest = 0;
    // Stops at the first block louder than 1000, so a pass is quick and only quiet output takes
    // all the blocks.
    for (int part = 0; part < blocks && loudest <= 1000; ++part) {
        const size_t got = monitor->read(samples.data(), samples.size() * 2);
        // read counts bytes and a sample has two, hence got / 2; widening to int first lets -32768
        // become 32768.
        for (size_t i = 0; i < got / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    return loudest;
}

TEST(Voices, ListedAndHeardThroughSpeechDispatcher) {
    speech_testing::SpeechService service;
    ASSERT_TRUE(service.ready());
    const auto voices = list_system_voices();
    ASSERT_FALSE(voices.empty());
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& voice : voices) {
        // A name may appear in two modules, but the pair of module and name has to be unique.
        EXPECT_TRUE(seen.emplace(voice.module, voice.name).second) << voice.name;
        EXPECT_FALSE(voice.name.empty());
    }
    const auto english = std::find_if(voices.begin(), voices.end(), [](const SystemVoice& v) {
        return v.module == "espeak-ng" && v.language.rfind("en", 0) == 0;
    });
    ASSERT_NE(english, voices.end());
    auto reading = speak_with_system_voice(
        &*english, "This is a long sentence read aloud, so that the monitor hears it for a while.");
    EXPECT_GT(loudest_on_speakers(100), 1000);
    reading->stop();
}

TEST(Voices, NoServiceNoVoices) {
    ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/quilmo-speechd.sock", 1);
    // Without a service, listing gives an empty list while speaking throws.
    EXPECT_TRUE(list_system_voices().empty());
    EXPECT_THROW(speak_with_system_voice(nullptr, "Hello"), std::runtime_error);
    ::unsetenv("SPEECHD_ADDRESS");
}

}  // namespace
