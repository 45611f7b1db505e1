// Playback through a hidden mpv child in idle mode, driven over its JSON IPC
// socket in the runtime folder: one connection per request, every call bounded
// by time-outs so the player window can call it from the UI thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::platform {
class ChildProcess;
struct ProcessInfo;
}  // namespace quilmo::platform

namespace quilmo::media {

/// A failure of the playback back-end (kept under its historical name).
struct LibVLCError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr const char* MPV_SOCKET_PREFIX = "quilmo-media-centre-mpv-app-";

/// 1 "Opening", 3 "Playing", 4 "Paused", 5 "Stopped", 6 "Ended".
extern const std::map<int, std::string> LIBVLC_STATE_NAMES;
/// The state's name, "Unknown" for any other number.
std::string libvlc_state_name(int state);

/// <program folder>/mpv/mpv, <program folder>/mpv, else mpv on the search path.
std::optional<std::filesystem::path> find_mpv_executable();

/// The cache length in seconds for mpv: ms / 1000, at least 0.1, shortest form ("3", "0.5").
std::string mpv_cache_seconds_text(long long network_caching_ms);
/// A start position in seconds, at most six significant digits ("754.321").
std::string mpv_start_seconds_text(long long start_ms);
/// mpv's (major, minor) from "mpv 0.35.1 ..." text; nullopt when not readable.
std::optional<std::pair<int, int>> parse_mpv_version(std::string_view text);
/// Whether loadfile takes an insertion index before its options (mpv 0.38 and later).
bool mpv_loadfile_has_index_argument(std::pair<int, int> version);

/// Whether a process is an mpv started by this program: its command line names
/// an IPC socket of ours (in our runtime folder, with our prefix; with
/// `this_process_only`, of this very process).
bool is_media_centre_mpv_process(const platform::ProcessInfo& info, bool this_process_only = false);

/// Ends leftover mpv processes that this program started; never another mpv. Never throws.
void terminate_media_centre_mpv_processes();

class MPVBackedPlayer {
  public:
    /// Starts mpv; without `wait_until_ready` its control pipe is awaited only by
    /// the first request, so mpv starts up while the caller goes on.
    explicit MPVBackedPlayer(long long network_caching_ms = 3000, int volume_max = 100,
                             bool wait_until_ready = true);
    ~MPVBackedPlayer();
    MPVBackedPlayer(const MPVBackedPlayer&) = delete;
    MPVBackedPlayer& operator=(const MPVBackedPlayer&) = delete;

    // The player interface: milliseconds and percent throughout.
    void play_url(const std::string& url, int volume = 80, double rate = 1.0,
                  const std::string& output_device_id = {},
                  std::optional<long long> start_ms = std::nullopt,
                  bool suppress_initial_audio = false);
    void play_file(const std::string& path, int volume = 80, double rate = 1.0,
                   const std::string& output_device_id = {}, const std::string& display_title = {},
                   std::optional<long long> start_ms = std::nullopt,
                   bool suppress_initial_audio = false);
    void play_media(const std::string& source, int volume = 80, double rate = 1.0,
                    bool is_file = false, const std::string& output_device_id = {},
                    const std::string& display_title = {},
                    std::optional<long long> start_ms = std::nullopt,
                    bool suppress_initial_audio = false);
    bool is_playing();
    void pause_or_resume();
    void stop();
    void set_volume(double percent);
    void set_mute(bool muted);
    void set_output_device(const std::string& device_id);
    bool is_muted();
    void set_rate(double rate);
    double get_rate();
    long long get_time();
    long long get_length();
    int get_state();
    std::string get_state_name();
    void set_time(long long ms, bool resume = true);
    bool is_ended();
    std::string get_now_playing();
    void skip(long long ms);
    /// Ends the mpv: it is asked to quit, and its exit awaited, on a thread of its own.
    void close();

    /// Starts mpv unless it runs and waits for its control pipe; throws LibVLCError
    /// when it cannot be made ready.
    void start();
    /// Starts the mpv process unless it runs, without waiting for it.
    void launch();
    /// One IPC request; the reply's data (null when not waiting or no reply came).
    /// A refusal by mpv throws LibVLCError with its text; no connection throws std::runtime_error.
    nlohmann::ordered_json command(const nlohmann::ordered_json& command, bool wait = true);
    /// The property's value; null on any failure.
    nlohmann::ordered_json get_property(const std::string& name);
    /// Sets a property without awaiting the reply.
    void set_property(const std::string& name, const nlohmann::ordered_json& value);
    void set_volume_max(std::optional<int> percent);
    void set_equalizer(int bass_db = 0, int treble_db = 0);
    bool reload_current_at(long long ms);
    bool is_idle_active();
    /// Whether mpv took up the last item and is idle again without it: its address
    /// could not be opened, or its stream ended.
    bool has_given_up();
    /// Whether the mpv that had an item ended under us since the last call (killed,
    /// crashed): a request after that starts a fresh, empty one.
    bool take_lost_process();
    /// The first non-empty trimmed value among `keys` (any case) in mpv's order.
    static std::string metadata_value(const nlohmann::ordered_json& metadata,
                                      const std::vector<std::string>& keys);

    // State, readable for the window's logs and the tests.
    std::filesystem::path mpv_path;
    std::filesystem::path pipe_name;
    bool player = false;
    bool muted = false;
    std::string current_source;
    bool current_is_file = false;
    std::string current_file_shell_title;
    bool last_initial_resume_requested = false;
    bool last_initial_resume_applied = false;
    long long network_caching_ms = 3000;
    int volume_max = 100;

    /// The mpv command line after the executable.
    std::vector<std::string> mpv_arguments() const;
    /// The running mpv's process id, or -1.
    int process_id() const;

  private:
    /// The loadfile request for a start position, in the form this mpv understands.
    nlohmann::ordered_json loadfile_command(const std::string& source,
                                            std::optional<long long> start_ms);

    std::unique_ptr<platform::ChildProcess> process_;
    bool ready_ = false;
    bool lost_ = false;
    std::chrono::steady_clock::time_point launched_{};
    std::optional<std::pair<int, int>> mpv_version_;
};

/// The name the windows create the player under.
using LibVLCPlayer = MPVBackedPlayer;

}  // namespace quilmo::media
