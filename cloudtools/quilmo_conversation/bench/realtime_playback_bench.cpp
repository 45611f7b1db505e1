// How long a spoken answer takes from the peer's audio delta to the Speakers sink's
// monitor, through the live session, beside pacat playing the same PCM at the same
// block size, measured the same way; the median of five each. Runs itself inside
// the virtual desktop, whose sound server it needs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/audio.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "base/text.h"
#include "cloudtools/quilmo_conversation/realtime_session.h"
#include "shell/scheduler.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

// Loudness of 16-bit little-endian PCM as a root mean square. Half a sample at the end is left
// out: 5 bytes give n = 2, and the fifth byte is not read.
double rms(const std::string& pcm) {
    double sum = 0;
    const std::size_t n = pcm.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // Both bytes pass through unsigned char, or a low byte of 0x80 and above would spread its
        // sign bits over the high one. The cast to 16 bits then restores the sample's own sign:
        // 0xFF 0xFF makes 65535, which becomes -1.
        const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                                 static_cast<unsigned char>(pcm[2 * i + 1]) << 8);
        sum += static_cast<double>(v) * v;
    }
    // No samples count as silence, which also avoids dividing by zero.
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Milliseconds from `start` until the Speakers monitor carries the tone.
long long heard_after(platform::NativeCapture& monitor, Clock::time_point start) {
    while (Clock::now() - start < std::chrono::seconds(10)) {
        if (rms(monitor.take()) > 1000)
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                .count();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A tone not heard within the ten seconds enters the median as a very slow run instead of
    // being dropped.
    return 10000;
}

// Reads and throws away the capture for a second and a half, so that the tail of one sound is not
// taken for the start of the next.
void quiet(platform::NativeCapture& monitor) {
    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < end) {
        monitor.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int, char** argv) {
    if (base::env("QUILMO_SCREEN_READER_LOG").empty())
        return bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    testing::OpenAIPeer peer;
    ::setenv("QUILMO_SERVICE_CA_FILE", testing::peer_certificate().cert_file.c_str(), 1);
    shell::ManualScheduler ui;
    cloudtools::conversation::RealtimeConversationSession session(
        "sk-test-0123456789", "coral", {}, ui, peer.realtime_url(), peer.url());
    session.start();
    // The session's own session.update shows that it is connected; audio sent before that would
    // have no session to play it.
    if (!peer.wait_realtime_events("session.update", 1)) {
        std::fprintf(stderr, "the session did not connect\n");
        bench::unmeasured("model audio to the speakers", "the session did not connect");
        return 1;
    }
    auto monitor = platform::audio()->open_native_capture("Speakers", true);
    const std::string tone = testing::OpenAIPeer::tone_pcm(0.1, 0.5);
    std::vector<long long> ours, pacat;
    for (int run = 0; run < bench::sized(5, 2); ++run) {
        quiet(*monitor);
        peer.realtime_send({{"type", "response.created"}});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Drops what was captured during the 100 ms pause, so the first reading after `start`
        // holds new sound.
        monitor->take();
        // The clock starts before the deltas are encoded and sent, so that work is part of our
        // time.
        auto start = Clock::now();
        for (int i = 0; i < 5; ++i)
            peer.realtime_send(
                {{"type", "response.output_audio.delta"}, {"delta", base::encode_base64(tone)}});
        ours.push_back(heard_after(*monitor, start));

        quiet(*monitor);
        std::string pcm;
        for (int i = 0; i < 5; ++i) pcm += tone;
        // The clock starts before the player is spawned, so pacat's start-up counts in its time.
        // The PCM is the same five tones joined together.
        start = Clock::now();
        platform::SpawnOptions options;
        options.stdin_mode = platform::StdioMode::Pipe;
        platform::ChildProcess player({"pacat", "--playback", "--raw", "--format=s16le",
                                       "--rate=24000", "--channels=1", "--latency-msec=100"},
                                      options);
        player.write_stdin(pcm);
        // End of input lets pacat play what it holds and exit, which the wait below gives it five
        // seconds to do.
        player.close_stdin();
        pacat.push_back(heard_after(*monitor, start));
        player.wait(std::chrono::seconds(5));
    }
    session.stop();
    const long long a = bench::median(ours), b = bench::median(pacat);
    std::printf(
        "tone delta to the Speakers monitor: ours %lld ms, pacat %lld ms, ratio %.2f (goal 1.2 or "
        "below)\n",
        a, b, b ? static_cast<double>(a) / static_cast<double>(b) : 0.0);
    bench::result("model audio to the speakers", double(a), "ms", "pacat", double(b),
                  bench::Goal::Ratio, 1.2);
    return 0;
}
