/*
 * Records radio streams and the sound of an output device by running FFmpeg as a child process.
 * For a stream, FFmpeg fetches the address itself; the continuous kind wraps such a recording and
 * opens a new part when the current one ends or stops growing, which happens inside its owner's
 * calls to check(). A loop-back recording has its own thread that captures PCM and pipes it into
 * FFmpeg, with one mutex for its status, another for the process, and flags for stop and pause.
 * Each kind finishes by setting the lengths in WAV headers from the real file size.
 */
#include "mediacentre/engine/recording.h"

#include <quilmo/platform/audio.h>
#include <quilmo/platform/processes.h>

#include <sys/statvfs.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "base/http.h"
#include "base/text.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "shell/diagnostics.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace quilmo::media {
namespace {

constexpr auto READY_LIMIT = 4s;
// Shorter than FFMPEG_END_LIMIT, so a caller waiting in stop() steps in and ends FFmpeg before the
// thread's own wait has run out.
constexpr auto THREAD_STOP_LIMIT = 6s;
constexpr auto FFMPEG_END_LIMIT = 8s;
constexpr auto FFMPEG_TERMINATE_LIMIT = 5s;
// The capture rate: PulseAudio converts whatever the sink runs at.
constexpr int CAPTURE_RATE = 48000;
constexpr int CAPTURE_CHANNELS = 2;

/// ffmpeg's input pipe may close under us: a write must fail, not kill the program.
void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

std::string command_line(const fs::path& program, const std::vector<std::string>& args) {
    return program.string() + " " + base::join(args, " ");
}

/// Quit command, then terminate, then kill, each followed by a wait.
void stop_ffmpeg(platform::ChildProcess& process, std::chrono::milliseconds wait) {
    if (!process.running()) return;
    // FFmpeg takes "q" on its standard input as a request to quit and then completes the file,
    // which a kill would not allow.
    process.write_stdin("q\n");
    if (process.wait(wait)) return;
    process.terminate(wait);
    process.wait(wait);
}

// Gives -1 when the size cannot be read, for example while the file does not exist yet; real sizes
// are never negative, so callers can compare the two directly.
long long size_of(const fs::path& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

// Writes the lowest byte first, as RIFF stores its lengths, whatever the machine's own order:
// 0x00012345 goes out as 45 23 01 00.
void put_le32(std::fstream& file, std::streamoff at, uint32_t value) {
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    file.seekp(at);
    file.write(bytes, 4);
}

}  // namespace

// Gives FFmpeg's name for the raw samples: 16-bit PCM is "s16le", 32-bit float is "f32le". An
// extensible tag does not tell the kind by itself, so the sub-format decides. Other kinds and
// widths, 8-bit PCM among them, throw RecordingError.
std::string loopback_sample_format(const MixFormat& format) {
    const bool extensible = format.format_tag == WAVE_FORMAT_EXTENSIBLE;
    const bool is_float = format.format_tag == WAVE_FORMAT_IEEE_FLOAT ||
                          (extensible && format.sub_format == SampleSubFormat::IeeeFloat);
    const bool is_pcm = format.format_tag == WAVE_FORMAT_PCM ||
                        (extensible && format.sub_format == SampleSubFormat::Pcm);
    const std::string bits = std::to_string(format.bits_per_sample);
    if (is_float) {
        if (format.bits_per_sample == 32) return "f32le";
        throw RecordingError("Unsupported floating point loop-back format: " + bits + " bit.");
    }
    if (is_pcm) {
        if (format.bits_per_sample == 16 || format.bits_per_sample == 24 ||
            format.bits_per_sample == 32)
            return "s" + bits + "le";
        throw RecordingError("Unsupported PCM loop-back format: " + bits + " bit.");
    }
    throw RecordingError("The selected output device uses an unsupported loop-back format.");
}

// ---- stream recordings ----

StreamRecordingProcess::StreamRecordingProcess(std::unique_ptr<platform::ChildProcess> process,
                                               fs::path destination, std::string profile)
    : process_(std::move(process)),
      destination_(std::move(destination)),
      profile_(std::move(profile)) {}

// Dropping the object ends a recording that still runs. Exceptions are held here because one that
// leaves a destructor ends the program.
StreamRecordingProcess::~StreamRecordingProcess() {
    try {
        stop();
    } catch (const std::exception&) {
    }
}

// The first call that finds FFmpeg gone also finalises the file, so a recording that ended by
// itself gets its header set without a stop().
bool StreamRecordingProcess::running() {
    const bool alive = process_ && process_->running();
    if (!alive) finalise();
    return alive;
}

void StreamRecordingProcess::stop(std::chrono::milliseconds wait) {
    if (process_) stop_ffmpeg(*process_, wait);
    finalise();
}

void StreamRecordingProcess::finalise() {
    if (finalised_) return;
    // Set before the work, so that running(), stop() and the destructor can all come here and the
    // file is handled once.
    finalised_ = true;
    finalize_recording_files({destination_}, profile_);
}

std::unique_ptr<StreamRecordingProcess> start_vlc_recording(const Station& station,
                                                            const fs::path& destination,
                                                            std::string_view profile, long long) {
    // Checked first, so a refused address creates no folder and starts no process.
    if (!base::is_web_address_any_case(station.stream_url))
        throw RecordingError(STREAM_ADDRESS_REFUSED);
    auto ffmpeg = find_ffmpeg_executable();
    if (!ffmpeg) throw RecordingError("FFmpeg was not found, so recording cannot start.");
    std::error_code error;
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), error);
    const auto args = ffmpeg_recording_args(station, destination, profile);
    shell::write_diagnostic("Starting FFmpeg recording: " + command_line(*ffmpeg, args));
    ignore_broken_pipes();
    std::vector<std::string> argv{ffmpeg->string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::SpawnOptions options;
    // This pipe carries the quit command that stop_ffmpeg sends.
    options.stdin_mode = platform::StdioMode::Pipe;
    options.end_with_parent = true;
    try {
        return std::make_unique<StreamRecordingProcess>(
            std::make_unique<platform::ChildProcess>(argv, options), destination,
            std::string(profile));
    } catch (const RecordingError&) {
        // Already the type callers expect; the handler below would rebuild it from its text alone.
        throw;
    } catch (const std::exception& failure) {
        throw RecordingError(failure.what());
    }
}

void stop_recording_process(StreamRecordingProcess* process) {
    if (process) process->stop();
}

// True when less than 256 KiB is open to ordinary users: with blocks of 4096 bytes, fewer than 64
// free ones. If the file system cannot be queried the answer is false.
bool recording_disk_full(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return false;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < 256ull * 1024;
}

// Deletes parts of zero bytes and takes them off the list; the others keep their order. A path
// stays listed when its size cannot be read or the file cannot be removed.
void drop_empty_recording_parts(std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    for (const auto& path : paths) {
        std::error_code ec;
        if (fs::file_size(path, ec) == 0 && !ec && fs::remove(path, ec)) continue;
        kept.push_back(path);
    }
    paths = std::move(kept);
}

void finalize_recording_files(const std::vector<fs::path>& paths, std::string_view profile) {
    if (profile != "WAV") return;
    for (const auto& path : paths) finalize_wav_recording(path);
}

// Sets the two RIFF lengths from the file's size, because an FFmpeg that was killed cannot fill
// them in. A file that does not look like WAV is left as it is, and exceptions stay inside, so
// finishing a recording does not fail over its header.
void finalize_wav_recording(const fs::path& path) {
    try {
        if (path.empty()) return;
        const long long size = size_of(path);
        // A plain WAV header takes 44 bytes, so nothing longer means no audio; the -1 of an
        // unreadable file leaves here too.
        if (size <= 44) return;
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!file) return;
        char head[512] = {};
        file.read(head, sizeof(head));
        const auto got = static_cast<size_t>(file.gcount());
        // A file shorter than 512 bytes leaves the stream in a failed state after the read, and
        // the seeks and writes below would do nothing until it is cleared.
        file.clear();
        if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return;
        const std::string_view bytes(head, got);
        const auto tag = bytes.find("data");
        if (tag == std::string_view::npos) return;
        // The samples begin after the four-byte tag and its four-byte length. With the tag at 70
        // in a file of 96078 bytes, the data length is 96078 - 78 = 96000 and the RIFF length
        // 96070.
        const long long data = std::max(0LL, size - static_cast<long long>(tag + 8));
        // Both fields have 32 bits; a longer file keeps the header it has instead of getting a
        // length wrapped round.
        if (size - 8 > 0xFFFFFFFFLL || data > 0xFFFFFFFFLL) return;
        put_le32(file, 4, static_cast<uint32_t>(size - 8));
        put_le32(file, static_cast<std::streamoff>(tag + 4), static_cast<uint32_t>(data));
        file.flush();
    } catch (const std::exception&) {
    }
}

// True once the size was above zero and equal to the reading before it `checks` times in a row.
// With `checks` at 2 there are at most five readings: sizes 10, 20, 20, 20 give runs of 0, 0, 1, 2
// and succeed at the fourth. Any change starts the run again.
bool wait_for_stable_file(const fs::path& path, int checks, std::chrono::milliseconds delay,
                          const std::function<void(std::chrono::milliseconds)>& sleep) {
    const int readings = std::max(1, checks + 3);
    long long previous = -2;
    int run = 0;
    for (int i = 0; i < readings; ++i) {
        const long long size = size_of(path);
        run = (size > 0 && size == previous) ? run + 1 : 0;
        if (run >= checks) return true;
        previous = size;
        if (sleep)
            sleep(delay);
        else
            std::this_thread::sleep_for(delay);
    }
    return false;
}

// ---- continuous stream recordings ----

ContinuousStreamRecording::ContinuousStreamRecording(Station station, fs::path destination,
                                                     std::string profile,
                                                     std::chrono::milliseconds stall_limit)
    : station_(std::move(station)),
      destination_(std::move(destination)),
      profile_(std::move(profile)),
      stall_limit_(stall_limit) {}

ContinuousStreamRecording::~ContinuousStreamRecording() { stop(); }

void ContinuousStreamRecording::start() {
    // If this throws, the part list and the failure state stay as they were.
    current_ = start_vlc_recording(station_, destination_, profile_);
    parts_ = {destination_};
    failure_.reset();
    last_size_ = -1;
    last_growth_ = Clock::now();
}

// Needs repeated calls, since a stall or an end is noticed only here. It returns false once a
// restart has failed, and goes on doing so until start() clears the failure; with nothing running
// and no failure it returns true.
bool ContinuousStreamRecording::check() {
    if (failure_) return false;
    if (!current_) return true;
    const bool ended = !current_->running();
    const long long size = size_of(current_->destination());
    const auto now = Clock::now();
    // The last size starts at -1, so even an empty new file counts as growth, while a file that is
    // still missing does not.
    if (size > last_size_) {
        last_size_ = size;
        last_growth_ = now;
    }
    const bool stalled = now - last_growth_ >= stall_limit_;
    if (!ended && !stalled) return true;

    shell::write_diagnostic(std::string("Recording ") + (ended ? "ended" : "stalled") +
                            "; continuing in a new part: path=" + current_->destination().string());
    // A stalled FFmpeg is still running and has to end before its successor starts.
    current_->stop();
    current_.reset();
    // Numbers follow the count of parts and build on the first path: after one part, the next is
    // number 2.
    const fs::path next =
        next_recording_part_path(destination_, static_cast<int>(parts_.size()) + 1);
    try {
        current_ = start_vlc_recording(station_, next, profile_);
    } catch (const std::exception& error) {
        // The current recording is already gone here, so later checks answer false without another
        // try. The part that failed to start is not listed.
        failure_ = std::string("The recording stopped and could not be restarted. ") + error.what();
        shell::write_diagnostic(*failure_ + " station=" + station_.name, true);
        return false;
    }
    parts_.push_back(next);
    // The new part is measured afresh. Against the old part's size, say 5 MB, its first bytes
    // would not count as growth and it would soon be taken for stalled.
    last_size_ = -1;
    last_growth_ = now;
    return true;
}

// Goes over all listed parts, also those finalised earlier; the lengths come from the file size,
// so a second pass writes the same values.
void ContinuousStreamRecording::stop() {
    if (current_) current_->stop();
    current_.reset();
    finalize_recording_files(parts_, profile_);
}

// ---- loop-back recordings ----

LoopbackRecording::LoopbackRecording(std::string id, std::string name, fs::path path,
                                     std::string recording_profile)
    : device_id(std::move(id)),
      device_name(name.empty() ? "Windows default" : std::move(name)),
      destination(std::move(path)),
      profile(std::move(recording_profile)) {}

// Destroying a std::thread that is still joinable ends the program, so it is stopped and joined
// first.
LoopbackRecording::~LoopbackRecording() {
    if (thread_.joinable()) stop();
}

// Returns once the thread reports that FFmpeg has started. A failure, or no report within
// READY_LIMIT, stops and joins the thread before RecordingError is thrown.
void LoopbackRecording::start() {
    if (!find_ffmpeg_executable())
        throw RecordingError("FFmpeg was not found, so loop-back recording cannot start.");
    std::error_code error;
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), error);
    ignore_broken_pipes();
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ready = changed_.wait_for(lock, READY_LIMIT, [this] { return ready_; });
    const std::optional<std::string> failure = error_;
    // Both stop() and the ending thread lock this mutex, so it must be free before either branch
    // below.
    lock.unlock();
    if (!ready) {
        stop();
        throw RecordingError("Loop-back recording could not start.");
    }
    if (failure) {
        stop();
        throw RecordingError(*failure);
    }
    started_ = true;
}

void LoopbackRecording::fail(const std::string& message) {
    shell::write_diagnostic("Loop-back recording failed. RecordingError: " + message, true);
    std::lock_guard<std::mutex> lock(mutex_);
    // The first error is kept, as later ones may be mere consequences. Setting ready_ as well
    // wakes a waiting start() at once instead of after its time limit.
    if (!error_) error_ = message;
    ready_ = true;
    changed_.notify_all();
}

// Body of the capture thread: opens the device, starts FFmpeg, signals readiness, pumps audio
// until told to stop, then closes the pipe and waits for FFmpeg to complete the file. Standard
// exceptions end in fail(), and the clean-up below the handler runs either way. done_ comes last,
// so whoever waits for it finds the header already handled.
void LoopbackRecording::run() {
    std::unique_ptr<platform::AudioCapture> capture;
    try {
        auto audio = platform::audio();
        if (!device_id.empty()) {
            bool known = false;
            for (const auto& endpoint : audio->endpoints(platform::AudioFlow::Render))
                known = known || endpoint.id == device_id;
            if (!known) throw RecordingError("Could not open the selected audio device.");
        }
        // Two channels of 16 bits make a block of 4 bytes, so the read buffer below holds 4 *
        // 48000 / 100 = 1920 bytes.
        const MixFormat mix{WAVE_FORMAT_PCM,      CAPTURE_CHANNELS,     CAPTURE_RATE, 16,
                            CAPTURE_CHANNELS * 2, SampleSubFormat::None};
        try {
            capture = audio->open_capture(device_id, true,
                                          platform::AudioFormat{mix.sample_rate, mix.channels});
        } catch (const std::exception&) {
            throw RecordingError(
                "Could not open the selected output device for loop-back recording.");
        }
        const std::string sample_format = loopback_sample_format(mix);
        auto ffmpeg = find_ffmpeg_executable();
        if (!ffmpeg)
            throw RecordingError("FFmpeg was not found, so loop-back recording cannot start.");
        const auto args = ffmpeg_pcm_recording_args(sample_format, mix.sample_rate, mix.channels,
                                                    destination, profile);
        shell::write_diagnostic("Starting loop-back recording: " + command_line(*ffmpeg, args) +
                                "; device=" + device_name + "; device_id=" + device_id +
                                "; source_format=" + sample_format +
                                "; sample_rate=" + std::to_string(mix.sample_rate) +
                                "; channels=" + std::to_string(mix.channels));
        std::vector<std::string> argv{ffmpeg->string()};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::SpawnOptions options;
        options.stdin_mode = platform::StdioMode::Pipe;
        options.end_with_parent = true;
        {
            // stop() reaches the same process from another thread, so setting the pointer and
            // using it both happen under this mutex.
            std::lock_guard<std::mutex> pipe(pipe_mutex_);
            process_ = std::make_shared<platform::ChildProcess>(argv, options);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = true;
            changed_.notify_all();
        }

        // Ten milliseconds of audio per read.
        std::vector<char> buffer(static_cast<size_t>(mix.block_align * mix.sample_rate / 100));
        while (!stop_signal_) {
            const size_t got = capture->read(buffer.data(), buffer.size());
            // The read may have been waiting when stop() was called; an empty result is then no
            // error.
            if (stop_signal_) break;
            if (got == 0) throw RecordingError("Could not read loop-back audio.");
            // Reading goes on during a pause and the audio is dropped, so the paused time is
            // missing from the file rather than silent, and no old sound is written on resuming.
            if (pause_signal_) continue;
            bool written = false;
            {
                std::lock_guard<std::mutex> pipe(pipe_mutex_);
                written = process_->write_stdin(std::string_view(buffer.data(), got));
            }
            if (!written) {
                // stop() closes the pipe itself, so a write that fails after the signal is
                // expected.
                if (stop_signal_) break;
                throw RecordingError("Loop-back recorder stopped unexpectedly.");
            }
        }
        capture.reset();
        {
            std::lock_guard<std::mutex> pipe(pipe_mutex_);
            // End of input tells FFmpeg that the raw audio is complete, and it then finishes the
            // file.
            process_->close_stdin();
        }
        // Locks just for the question, which lets stop() get at the process between two polls.
        auto ended = [this] {
            std::lock_guard<std::mutex> pipe(pipe_mutex_);
            return !process_->running();
        };
        const auto deadline = Clock::now() + FFMPEG_END_LIMIT;
        while (!ended() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        if (!ended()) {
            std::lock_guard<std::mutex> pipe(pipe_mutex_);
            process_->terminate(FFMPEG_TERMINATE_LIMIT);
            if (process_->running()) throw RecordingError("The loop-back recorder did not stop.");
        }
    } catch (const std::exception& error) {
        fail(error.what());
    }
    capture.reset();
    {
        std::lock_guard<std::mutex> pipe(pipe_mutex_);
        // FFmpeg can still be alive here only after an error, as the normal way out has seen it
        // end.
        if (process_ && process_->running()) process_->terminate(std::chrono::milliseconds(0));
    }
    // Whichever way the capture ended, the file's header tells its true length.
    finalize_recording_files({destination}, profile);
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

// No value while recording, 0 after a good end, 1 after a failure. An error shows at once, even
// before the thread is done, unless stop() was called; from then on the answer waits for the
// thread.
std::optional<int> LoopbackRecording::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_ && !stopping_) return 1;
    if (!done_) return std::nullopt;
    return (started_ && !error_) ? 0 : 1;
}

// The flags are set before the pipe is closed, so the thread takes the failing write for a stop
// and not for a lost recorder. The two mutexes are taken in turn and never together, which leaves
// the thread free to finish.
void LoopbackRecording::stop() {
    stopping_ = true;
    stop_signal_ = true;
    pause_signal_ = false;
    {
        std::lock_guard<std::mutex> pipe(pipe_mutex_);
        if (process_) process_->close_stdin();
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, THREAD_STOP_LIMIT, [this] { return done_; });
    }
    {
        std::lock_guard<std::mutex> pipe(pipe_mutex_);
        // If the thread has not managed to end FFmpeg in time, it is ended here, so that the
        // thread's wait finishes and the join below can return.
        if (process_ && process_->running()) stop_ffmpeg(*process_, std::chrono::seconds(5));
    }
    // After the first join the thread is no longer joinable, so a repeated stop() passes over
    // this.
    if (thread_.joinable()) thread_.join();
}

void LoopbackRecording::pause() { pause_signal_ = true; }
void LoopbackRecording::resume() { pause_signal_ = false; }
bool LoopbackRecording::is_paused() const { return pause_signal_; }

std::optional<std::string> LoopbackRecording::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

// The recorder returned is already recording. If start() throws, the unique pointer destroys the
// object and the caller gets just the exception.
std::unique_ptr<LoopbackRecording> start_loopback_recording(
    const std::optional<AudioOutputDevice>& device, const fs::path& destination,
    std::string_view profile) {
    if (!device) throw RecordingError("No output device was selected.");
    auto recorder = std::make_unique<LoopbackRecording>(device->device_id, device->name,
                                                        destination, std::string(profile));
    recorder->start();
    return recorder;
}

void stop_loopback_recording_process(LoopbackRecording* recorder) {
    if (recorder) recorder->stop();
}

}  // namespace quilmo::media
