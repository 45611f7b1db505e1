// Recording through ffmpeg: a station's stream read by ffmpeg itself, and
// loop-back capture of what an output device plays, fed to ffmpeg's input by a
// capture thread. Also the WAV header repair after ffmpeg was stopped and the
// wait for a file to stop growing. Every way a recording ends finalises its WAV
// files; a broken ffmpeg pipe never raises SIGPIPE.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::platform {
class ChildProcess;
}

namespace quilmo::media {

constexpr long long MIN_VLC_NETWORK_CACHING_MS = 0;

/// A recording that could not start or was lost; what() is the readable message.
struct RecordingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int WAVE_FORMAT_PCM = 1;
constexpr int WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr int WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
enum class SampleSubFormat { None, Pcm, IeeeFloat, Other };

/// A device's mix format: what the capture delivers.
struct MixFormat {
    int format_tag = WAVE_FORMAT_PCM;
    int channels = 2;
    int sample_rate = 48000;
    int bits_per_sample = 16;  ///< the container size for the extensible form
    int block_align = 4;
    SampleSubFormat sub_format = SampleSubFormat::None;  ///< read for the extensible form only
};

/// ffmpeg's raw input format for a mix format ("f32le", "s16le", ...); throws RecordingError.
std::string loopback_sample_format(const MixFormat& format);

/// A running stream recording: the ffmpeg process and the file it writes.
class StreamRecordingProcess {
  public:
    StreamRecordingProcess(std::unique_ptr<platform::ChildProcess> process,
                           std::filesystem::path destination, std::string profile);
    /// Stops a recording still running and finalises its file.
    ~StreamRecordingProcess();
    StreamRecordingProcess(const StreamRecordingProcess&) = delete;
    StreamRecordingProcess& operator=(const StreamRecordingProcess&) = delete;

    /// False once ffmpeg has ended; its file is finalised when that is first seen.
    bool running();
    platform::ChildProcess& process() { return *process_; }
    const std::filesystem::path& destination() const { return destination_; }
    /// Sends ffmpeg its quit command, then terminates and kills it after waits; finalises the file.
    void stop(std::chrono::milliseconds wait = std::chrono::seconds(5));

  private:
    void finalise();
    std::unique_ptr<platform::ChildProcess> process_;
    std::filesystem::path destination_;
    std::string profile_;
    bool finalised_ = false;
};

/// Starts ffmpeg recording a station's stream (the caching value has no effect on it).
std::unique_ptr<StreamRecordingProcess> start_vlc_recording(
    const Station& station, const std::filesystem::path& destination, std::string_view profile,
    long long network_caching_ms = 3000);
/// Stops a recording; nothing for none or one that has ended.
void stop_recording_process(StreamRecordingProcess* process);

/// Whether the disk that holds `file` has no room for more recording (under 256 KiB
/// free, about a second and a half of WAV). False when that cannot be told.
bool recording_disk_full(const std::filesystem::path& file);
/// Removes the parts of `paths` that are empty files (a try that met the full disk
/// wrote nothing: it is no recording) and leaves the others in their order.
void drop_empty_recording_parts(std::vector<std::filesystem::path>& paths);
/// finalize_wav_recording on each path for the "WAV" profile; nothing otherwise.
void finalize_recording_files(const std::vector<std::filesystem::path>& paths,
                              std::string_view profile);
/// Rewrites a WAV file's RIFF and data sizes from its length; silent on every failure.
void finalize_wav_recording(const std::filesystem::path& path);
/// True once the size stayed the same and above zero for `checks` repeat readings.
/// `sleep` waits between readings (std::this_thread::sleep_for when empty).
bool wait_for_stable_file(const std::filesystem::path& path, int checks = 3,
                          std::chrono::milliseconds delay = std::chrono::milliseconds(750),
                          const std::function<void(std::chrono::milliseconds)>& sleep = {});

/// A stream recording that carries on into numbered part files when ffmpeg ends
/// or its file stops growing. A recording that cannot be carried on is reported
/// (failure(), logged), never left stopped without a word.
class ContinuousStreamRecording {
  public:
    ContinuousStreamRecording(Station station, std::filesystem::path destination,
                              std::string profile,
                              std::chrono::milliseconds stall_limit = std::chrono::seconds(30));
    ~ContinuousStreamRecording();
    /// Starts the first part; throws RecordingError.
    void start();
    /// Restarts a stalled or ended part into the next one. False, with failure()
    /// set, when that was not possible; the recording is then over.
    bool check();
    /// Stops the running part; every part's file is finalised.
    void stop();
    const std::vector<std::filesystem::path>& parts() const { return parts_; }
    const std::optional<std::string>& failure() const { return failure_; }

  private:
    Station station_;
    std::filesystem::path destination_;
    std::string profile_;
    std::chrono::milliseconds stall_limit_;
    std::unique_ptr<StreamRecordingProcess> current_;
    std::vector<std::filesystem::path> parts_;
    std::optional<std::string> failure_;
    long long last_size_ = -1;
    std::chrono::steady_clock::time_point last_growth_{};
};

/// One loop-back recording of an output device.
class LoopbackRecording {
  public:
    LoopbackRecording(std::string device_id, std::string device_name,
                      std::filesystem::path destination, std::string profile);
    ~LoopbackRecording();
    LoopbackRecording(const LoopbackRecording&) = delete;
    LoopbackRecording& operator=(const LoopbackRecording&) = delete;

    /// Returns once capture runs; throws RecordingError (after stopping) otherwise.
    void start();
    /// Like an exit code: 1 after a failure, nothing while recording, 0 after a clean end.
    std::optional<int> poll();
    void stop();
    void pause();
    void resume();
    bool is_paused() const;
    /// The failure that ended the capture, if any.
    std::optional<std::string> error() const;

    const std::string device_id;
    const std::string device_name;
    const std::filesystem::path destination;
    const std::string profile;

  private:
    void run();
    void fail(const std::string& message);

    std::atomic<bool> stop_signal_{false};
    std::atomic<bool> pause_signal_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool done_ = false;
    std::optional<std::string> error_;
    std::mutex pipe_mutex_;  // serialises writes to ffmpeg and the closing of its input
    std::shared_ptr<platform::ChildProcess> process_;
    std::thread thread_;
};

/// Builds and starts a recording of the device; "No output device was selected." without one.
std::unique_ptr<LoopbackRecording> start_loopback_recording(
    const std::optional<AudioOutputDevice>& device, const std::filesystem::path& destination,
    std::string_view profile);
void stop_loopback_recording_process(LoopbackRecording* recorder);

}  // namespace quilmo::media
