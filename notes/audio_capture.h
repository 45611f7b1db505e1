// Recording audio notes: the sources that can be recorded (inputs, and outputs as
// loop-back), one take until it is told to stop, WAV written as 16-bit PCM or MP3
// encoded by ffmpeg fed on its input, and the conversion of capture formats to
// 16-bit PCM.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::notes {

inline constexpr const char* NO_AUDIO_CAPTURED = "No audio was captured.";
inline constexpr const char* UNSUPPORTED_AUDIO_FORMAT = "This audio format is not supported.";
inline constexpr const char* FFMPEG_NOT_FOUND =
    "FFmpeg was not found, so MP3 recording cannot start.";
inline constexpr const char* FFMPEG_STOPPED = "FFmpeg stopped before the recording finished.";
inline constexpr const char* FFMPEG_FAILED = "FFmpeg could not create the MP3 recording.";
inline constexpr int DEFAULT_MAX_SECONDS = 7200;

/// A failed capture; what() is the message shown.
struct AudioCaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// ".mp3" for a name that begins with "MP3", else ".wav".
std::string recording_format_extension(std::string_view format);
/// 192 for exactly "MP3 192K", else 128.
int recording_format_bitrate(std::string_view format);

struct AudioSource {
    std::string name;  // "Audio device" when the endpoint has none
    std::string device_id;
    int flow = 1;  // 0 playback (recorded as loop-back), 1 recording
    bool is_default = false;
    /// "<name> (recording device)", " default" inside the parentheses for the default.
    std::string display_name() const;
};

/// Recording endpoints, and playback endpoints too when asked: defaults first, then
/// playback before recording, then by name in lower case.
std::vector<AudioSource> list_sources(bool include_playback = false);

/// An endpoint's mix format, as the capture conversion reads it.
struct AudioFormat {
    int channels = 2;
    int sample_rate = 48000;
    int bits_per_sample = 16;
    int block_align = 4;
    int format_tag = 1;  // 1 PCM, 3 IEEE float, 65534 extensible
    std::string sub_format;
    bool is_float() const;
    bool is_pcm() const;
    int bytes_per_sample() const;
};

inline constexpr const char* SUBFORMAT_PCM = "{00000001-0000-0010-8000-00AA00389B71}";
inline constexpr const char* SUBFORMAT_IEEE_FLOAT = "{00000003-0000-0010-8000-00AA00389B71}";

/// Interleaved little-endian signed 16-bit samples; throws AudioCaptureError for a
/// format other than 32-bit float and 8-, 16-, 24- and 32-bit PCM.
std::string convert_to_pcm16(std::string_view bytes, const AudioFormat& format);

/// The mapped install folders of the suite, then PATH; nothing when absent.
std::optional<std::filesystem::path> find_ffmpeg_executable();
std::vector<std::string> ffmpeg_mp3_recording_args(const std::filesystem::path& ffmpeg,
                                                   const AudioFormat& format,
                                                   const std::filesystem::path& output,
                                                   int bitrate_kbps);

using SteadyTime = std::function<std::chrono::steady_clock::time_point()>;

struct CaptureSignals {
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* pause = nullptr;
    /// Whole seconds since the start, each time the number changes (capture thread).
    std::function<void(int seconds)> progress;
    int max_seconds = DEFAULT_MAX_SECONDS;
    /// The capture's clock (empty: the steady clock); tests move it on.
    SteadyTime clock;
    /// How long the loop waits between looks at the signals.
    std::chrono::milliseconds poll{30};
};

/// One take from `source` into `output` in the format named: "WAV" or an MP3 one.
/// Throws AudioCaptureError with the message to show; a failed take leaves no file.
void record_to_format(const AudioSource& source, const std::filesystem::path& output,
                      const std::string& format, const CaptureSignals& signals);
void record_to_wav(const AudioSource& source, const std::filesystem::path& output,
                   const CaptureSignals& signals);
void record_to_mp3(const AudioSource& source, const std::filesystem::path& output, int bitrate_kbps,
                   const CaptureSignals& signals);

/// A new temporary take path "quilmo_note_audio_<32 hex><ext>", created empty,
/// exclusively and readable by its owner only.
std::filesystem::path create_take_file(const std::string& format);

}  // namespace quilmo::notes
