/*
 * Lists the playback devices and records one of them into a WAV file. list_sources turns the
 * platform's render endpoints into AudioSource values; record_to_wav takes one, gathers its raw
 * bytes in memory for the whole duration, then converts and writes them in one go. A failure to
 * open the device, to convert the sound or to write the file leaves as a CaptureError with text
 * fit to show.
 */
#include "cloudtools/quilmo_music_recognition/recognition_capture.h"

#include <quilmo/platform/audio.h>

#include <algorithm>
#include <thread>

#include "base/files.h"
#include "base/text.h"
#include "shell/pcm16.h"

namespace quilmo::cloudtools::music {

std::string AudioSource::display_name() const {
    // A default device named Speakers reads "Speakers (playback device default)", another one
    // "Speakers (playback device)".
    return name + " (playback device" + (is_default ? " default)" : ")");
}

std::vector<AudioSource> list_sources() {
    auto backend = platform::audio();
    // May hold nothing, in which case no source is marked as default and the order is by name
    // alone.
    const auto default_id =
        backend->default_endpoint(platform::AudioFlow::Render, platform::AudioRole::Console);
    std::vector<AudioSource> sources;
    for (const platform::AudioEndpoint& e : backend->endpoints(platform::AudioFlow::Render))
        sources.push_back(
            {e.name.empty() ? "Audio device" : e.name, e.id, 0, default_id && *default_id == e.id});
    // Stable, so devices whose names differ only in case keep the backend's order.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const AudioSource& a, const AudioSource& b) {
                         if (a.is_default != b.is_default) return a.is_default;
                         return base::to_lower_ascii(a.name) < base::to_lower_ascii(b.name);
                     });
    return sources;
}

void record_to_wav(const AudioSource& source, std::chrono::milliseconds duration,
                   const std::filesystem::path& output,
                   const std::function<std::chrono::steady_clock::time_point()>& clock_given,
                   const std::function<void(std::chrono::milliseconds)>& sleep_given) {
    const auto clock = clock_given ? clock_given : [] { return std::chrono::steady_clock::now(); };
    const auto sleep = sleep_given ? sleep_given : [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
    std::unique_ptr<platform::NativeCapture> capture;
    try {
        capture = platform::audio()->open_native_capture(source.device_id, true);
    } catch (const std::exception& error) {
        const std::string text = error.what();
        // Messages beginning with "Could not" are passed on as they are; others give way to a
        // general sentence.
        throw CaptureError(
            text.rfind("Could not", 0) == 0 ? text : "Could not open the selected audio source.");
    }
    std::string captured;
    const auto end = clock() + duration;
    while (clock() < end) {
        captured += capture->take();
        sleep(std::chrono::milliseconds(30));
    }
    // Takes what arrived during the last sleep, which the loop's end would otherwise lose.
    captured += capture->take();
    // Read while the capture still exists; the next line closes the device before the slower
    // conversion.
    const shell::MixFormat format = shell::mix_format_of(capture->format());
    capture.reset();
    if (captured.empty()) throw CaptureError(NOTHING_CAPTURED);
    const auto pcm = shell::convert_to_pcm16(captured, format);
    if (!pcm) throw CaptureError(UNSUPPORTED_FORMAT);
    try {
        base::atomic_write_private_file(
            output, shell::pcm16_wav_bytes(*pcm, format.channels, format.sample_rate));
    } catch (const std::exception& error) {
        throw CaptureError(error.what());
    }
}

}  // namespace quilmo::cloudtools::music
