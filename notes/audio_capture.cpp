/*
 * Records a microphone or a playback device to a WAV or MP3 file. record_to_format picks
 * record_to_wav or record_to_mp3; both look up the source's own format, open a capture and run
 * capture_loop, which hands 16-bit chunks to a callback that writes them to a spool file or to
 * ffmpeg's input. The caller steers a running take through CaptureSignals, whose stop and pause
 * flags are looked at once per chunk. When a take fails after its output was begun, what it left
 * is removed before the exception goes on. create_take_file reserves a temporary name for a take.
 */
#include "notes/audio_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <quilmo/platform/audio.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "shell/audio_devices.h"
#include "shell/pcm16.h"

namespace quilmo::notes {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Flow 0 is a playback device, which is recorded by loopback. If the device reports no format, the
// platform's default one is used.
platform::AudioFormat native_format(const AudioSource& source) {
    const bool loopback = source.flow == 0;
    if (auto found = platform::audio()->endpoint_format(source.device_id, loopback)) return *found;
    return platform::AudioFormat{};
}

// Channels and sample rate stay as the device has them, and the samples are 16-bit PCM. A stereo
// frame is therefore 2 * 2 = 4 bytes.
AudioFormat pcm16_format(const platform::AudioFormat& native) {
    AudioFormat f;
    f.channels = native.channels;
    f.sample_rate = native.sample_rate;
    f.bits_per_sample = 16;
    f.block_align = 2 * native.channels;
    f.format_tag = 1;
    return f;
}

// Whatever the backend throws becomes one message that can be shown to the user.
std::unique_ptr<platform::AudioCapture> open_capture(const AudioSource& source,
                                                     const platform::AudioFormat& format) {
    try {
        return platform::audio()->open_capture(source.device_id, source.flow == 0, format);
    } catch (const std::exception&) {
        throw AudioCaptureError("Could not start recording from the selected audio source.");
    }
}

// The capture loop both formats share: reads until the stop signal or the limit,
// handing each chunk taken (not paused) to `take`.
template <typename Take, typename Check>
void capture_loop(platform::AudioCapture& capture, const platform::AudioFormat& format,
                  const CaptureSignals& signals, Take&& take, Check&& check) {
    // A caller may supply its own clock, which lets a test run through the time limit without
    // waiting.
    const SteadyTime clock = signals.clock ? signals.clock : SteadyTime(SteadyClock::now);
    const auto start = clock();
    // Starts at -1 so that second 0 is reported as well.
    int reported = -1;
    // One look at the signals per chunk of about the poll time.
    const size_t frame = static_cast<size_t>(2 * std::max(1, format.channels));
    // At 48000 Hz and a poll time of 100 ms this is 4800 frames, or 19200 bytes in stereo. At
    // least one frame is kept, since an empty buffer would read 0 bytes and look like a failure.
    const size_t frames = std::max<size_t>(1, static_cast<size_t>(format.sample_rate) *
                                                  static_cast<size_t>(signals.poll.count()) / 1000);
    std::string buffer(frame * frames, '\0');
    for (;;) {
        // Time spent paused counts too, both towards the limit and in the reported seconds.
        const auto elapsed = clock() - start;
        if ((signals.stop && signals.stop->load()) ||
            elapsed >= std::chrono::seconds(signals.max_seconds))
            break;
        // Runs before each read, also during a pause, so a stopped encoder is noticed even when
        // nothing is being written to it.
        check();
        const size_t got = capture.read(buffer.data(), buffer.size());
        if (got == 0) throw AudioCaptureError("Could not read audio data.");
        // While paused the sound is still read but dropped, so resuming does not begin with old
        // audio. An incomplete frame at the end is cut off: of 19202 stereo bytes, 19200 are
        // taken.
        if (!(signals.pause && signals.pause->load()))
            take(std::string_view(buffer.data(), got - got % frame));
        const int seconds = static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(clock() - start).count());
        if (seconds != reported) {
            reported = seconds;
            if (signals.progress) signals.progress(seconds);
        }
    }
}

// Writes the lowest byte first whatever the machine's own order, as WAV requires: 0x124 becomes 24
// 01 00 00.
void put_u32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string wav_header(const AudioFormat& f, std::uint32_t data_bytes) {
    std::string h(44, '\0');
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: the remaining 36 of the 44-byte
    // header plus the sound.
    put_u32(h, 4, 36 + data_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put_u32(h, 16, 16);
    h[20] = 1;  // PCM
    // The two-byte fields get their low byte here; the high byte stays zero from the initial fill.
    h[22] = static_cast<char>(f.channels);
    put_u32(h, 24, static_cast<std::uint32_t>(f.sample_rate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    put_u32(h, 28, static_cast<std::uint32_t>(f.sample_rate * f.channels * 2));
    h[32] = static_cast<char>(f.channels * 2);
    h[34] = 16;
    std::memcpy(h.data() + 36, "data", 4);
    put_u32(h, 40, data_bytes);
    return h;
}

// One write may take just part of the data, so the rest is tried again, as is a call interrupted
// by a signal. A result of 0 counts as failure, since repeating it could loop forever.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Errors are ignored so that cleaning up cannot replace the exception that led to it.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

std::string recording_format_extension(std::string_view format) {
    return format.substr(0, 3) == "MP3" ? ".mp3" : ".wav";
}

// Anything but exactly "MP3 192K" gets 128.
int recording_format_bitrate(std::string_view format) { return format == "MP3 192K" ? 192 : 128; }

// A default microphone reads "Mic (recording device default)", another one "Mic (recording
// device)".
std::string AudioSource::display_name() const {
    return name + (flow == 0 ? " (playback device" : " (recording device") +
           (is_default ? " default)" : ")");
}

std::vector<AudioSource> list_sources(bool include_playback) {
    auto backend = platform::audio();
    std::vector<AudioSource> sources;
    auto add = [&](platform::AudioFlow flow) {
        for (const shell::AudioDevice& d : shell::list_audio_devices(*backend, flow))
            sources.push_back(
                {d.name, d.id, flow == platform::AudioFlow::Render ? 0 : 1, d.is_default});
    };
    add(platform::AudioFlow::Capture);
    if (include_playback) add(platform::AudioFlow::Render);
    // Default devices come first, then playback before recording, then names without regard to
    // case. Equal entries keep the order in which they were listed.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const AudioSource& a, const AudioSource& b) {
                         if (a.is_default != b.is_default) return a.is_default;
                         if (a.flow != b.flow) return a.flow < b.flow;
                         return base::to_lower_unicode(a.name) < base::to_lower_unicode(b.name);
                     });
    return sources;
}

bool AudioFormat::is_float() const {
    // With tag 65534 the format itself says nothing about the samples, so the sub-format decides.
    return format_tag == 3 || (format_tag == 65534 && sub_format == SUBFORMAT_IEEE_FLOAT);
}
bool AudioFormat::is_pcm() const {
    return format_tag == 1 || (format_tag == 65534 && sub_format == SUBFORMAT_PCM);
}
// The lower bound of 1 keeps a missing or tiny bit count from giving a sample size of 0; 24 bits
// give 3.
int AudioFormat::bytes_per_sample() const { return std::max(1, bits_per_sample / 8); }

std::string convert_to_pcm16(std::string_view bytes, const AudioFormat& format) {
    shell::MixFormat mix;
    mix.channels = format.channels;
    mix.sample_rate = format.sample_rate;
    mix.bits_per_sample = format.bits_per_sample;
    mix.block_align = format.block_align;
    mix.format_tag = format.format_tag;
    mix.sub_format = format.sub_format;
    auto converted = shell::convert_to_pcm16(bytes, mix);
    if (!converted) throw AudioCaptureError(UNSUPPORTED_AUDIO_FORMAT);
    return std::move(*converted);
}

std::optional<std::filesystem::path> find_ffmpeg_executable() {
    namespace fs = std::filesystem;
    auto executable = [](const fs::path& path) {
        std::error_code ec;
        // Both tests are needed: a folder can have the execute permission too, and a plain file
        // may lack it.
        return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
    };
    const fs::path program = platform::executable_path().parent_path();
    const std::vector<fs::path> candidates = {
        platform::map_windows_path(
            R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoMediaCentre\_internal\ffmpeg\ffmpeg)"),
        platform::map_windows_path(R"(C:\Program Files\QuilmoData\AppRuntime\ffmpeg\ffmpeg)"),
        program / "_internal" / "ffmpeg" / "ffmpeg",
        program / "ffmpeg" / "ffmpeg",
        program / "ffmpeg",
    };
    // The first match wins, so the listed places take precedence over the search path.
    for (const fs::path& candidate : candidates)
        if (executable(candidate)) return candidate;
    const char* search = std::getenv("PATH");
    for (const std::string& folder : base::split(search ? search : "", ':')) {
        // An empty entry traditionally stands for the current folder; it is skipped.
        if (folder.empty()) continue;
        if (executable(fs::path(folder) / "ffmpeg")) return fs::path(folder) / "ffmpeg";
    }
    return std::nullopt;
}

// Raw samples have no header, so the sample type, channels and rate are given before the input
// they describe. "-y" is needed because the output may already exist, as a file from
// create_take_file does.
std::vector<std::string> ffmpeg_mp3_recording_args(const std::filesystem::path& ffmpeg,
                                                   const AudioFormat& format,
                                                   const std::filesystem::path& output,
                                                   int bitrate_kbps) {
    return {ffmpeg.string(),
            "-y",
            "-f",
            "s16le",
            "-ac",
            std::to_string(format.channels),
            "-ar",
            std::to_string(format.sample_rate),
            "-i",
            "pipe:0",
            "-vn",
            "-c:a",
            "libmp3lame",
            "-b:a",
            std::to_string(bitrate_kbps) + "k",
            output.string()};
}

void record_to_format(const AudioSource& source, const std::filesystem::path& output,
                      const std::string& format, const CaptureSignals& signals) {
    if (format == "WAV")
        record_to_wav(source, output, signals);
    else
        record_to_mp3(source, output, recording_format_bitrate(format), signals);
}

void record_to_wav(const AudioSource& source, const std::filesystem::path& output,
                   const CaptureSignals& signals) {
    const platform::AudioFormat native = native_format(source);
    const AudioFormat format = pcm16_format(native);
    std::unique_ptr<platform::AudioCapture> capture = open_capture(source, native);
    // The take goes to a spool file beside the output, renamed into place at its end.
    const std::filesystem::path spool = output.string() + ".part";
    // A spool file left by an earlier take would make the exclusive open below fail.
    remove_quietly(spool);
    const int fd = ::open(spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw AudioCaptureError("Could not start recording.");
    // Closes the descriptor once, whether by an explicit close before the rename or cleanup, or by
    // the destructor.
    struct Closer {
        int fd;
        bool open = true;
        void close() {
            if (open) ::close(fd);
            open = false;
        }
        ~Closer() { close(); }
    } closer{fd};
    std::uint64_t data_bytes = 0;
    try {
        // A placeholder with size 0, which holds the first 44 bytes until the length is known.
        if (!write_all(fd, wav_header(format, 0)))
            throw AudioCaptureError("Could not start recording.");
        capture_loop(
            *capture, native, signals,
            [&](std::string_view chunk) {
                if (chunk.empty()) return;
                if (!write_all(fd, chunk))
                    throw AudioCaptureError("Could not write the recording.");
                data_bytes += chunk.size();
            },
            [] {});
        capture.reset();
        if (data_bytes == 0) throw AudioCaptureError(NO_AUDIO_CAPTURED);
        // The size field has 32 bits. The cap leaves room for the 36 that wav_header adds:
        // 0xFFFFFFD0 + 36 is 0xFFFFFFF4, which still fits.
        const std::string header = wav_header(
            format, static_cast<std::uint32_t>(std::min<std::uint64_t>(data_bytes, 0xFFFFFFD0)));
        // pwrite replaces the header at offset 0. The sync comes before the rename, so the final
        // name is not given to data that has yet to reach the disk.
        if (::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
            ::fsync(fd) != 0)
            throw AudioCaptureError("Could not write the recording.");
        closer.close();
        std::error_code ec;
        std::filesystem::rename(spool, output, ec);
        if (ec) throw AudioCaptureError("Could not write the recording.");
    } catch (...) {
        // The output goes too, since an empty file may have been created under that name in
        // advance.
        closer.close();
        remove_quietly(spool);
        remove_quietly(output);
        throw;
    }
}

void record_to_mp3(const AudioSource& source, const std::filesystem::path& output, int bitrate_kbps,
                   const CaptureSignals& signals) {
    // Looked up first, so a missing ffmpeg is reported before the device is opened.
    const std::optional<std::filesystem::path> ffmpeg = find_ffmpeg_executable();
    if (!ffmpeg) throw AudioCaptureError(FFMPEG_NOT_FOUND);
    const platform::AudioFormat native = native_format(source);
    const AudioFormat format = pcm16_format(native);
    std::unique_ptr<platform::AudioCapture> capture = open_capture(source, native);
    // Declared outside the try block so that the handler can still end the process.
    std::optional<platform::ChildProcess> child;
    try {
        std::filesystem::create_directories(output.parent_path());
        platform::SpawnOptions options;
        options.stdin_mode = platform::StdioMode::Pipe;
        try {
            child.emplace(ffmpeg_mp3_recording_args(*ffmpeg, format, output, bitrate_kbps),
                          options);
        } catch (const std::exception&) {
            throw AudioCaptureError(FFMPEG_FAILED);
        }
        // Kept apart from the file's size, because an encoder may write a file although no sound
        // reached it.
        bool wrote = false;
        capture_loop(
            *capture, native, signals,
            [&](std::string_view chunk) {
                if (chunk.empty()) return;
                if (!child->write_stdin(chunk)) throw AudioCaptureError(FFMPEG_STOPPED);
                wrote = true;
            },
            [&] {
                if (!child->running()) throw AudioCaptureError(FFMPEG_STOPPED);
            });
        capture.reset();
        // The end of the input tells ffmpeg to finish the file. If it has not exited within 10 s
        // there is no exit code; that counts as a failure and the handler ends it.
        child->close_stdin();
        const std::optional<int> code = child->wait(std::chrono::seconds(10));
        if (!code || *code != 0) throw AudioCaptureError(FFMPEG_FAILED);
        std::error_code ec;
        if (!wrote || !std::filesystem::exists(output, ec) ||
            std::filesystem::file_size(output, ec) == 0)
            throw AudioCaptureError(NO_AUDIO_CAPTURED);
    } catch (...) {
        // ffmpeg is stopped before the file is removed, or it could go on writing to it.
        if (child && child->running()) child->terminate(std::chrono::milliseconds(500));
        remove_quietly(output);
        throw;
    }
}

std::filesystem::path create_take_file(const std::string& format) {
    static const char* digits = "0123456789abcdef";
    std::random_device device;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string hex;
        for (int i = 0; i < 32; ++i) hex.push_back(digits[device() % 16]);
        const std::filesystem::path path =
            platform::known_folder(platform::KnownFolder::Temp) /
            ("quilmo_note_audio_" + hex + recording_format_extension(format));
        // The exclusive open creates the file and so reserves the name; the recorder later
        // replaces or overwrites this empty file. A name already taken leads to another attempt,
        // up to 20, while other errors end the loop at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    throw AudioCaptureError("Could not start recording.");
}

}  // namespace quilmo::notes
