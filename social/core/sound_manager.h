// Sound packs and the one player of the program: an event's file is found in
// the chosen pack and played on a worker thread, one sound after another, so the
// caller never waits. WAV files play from the file itself, or from a copy scaled
// to a lower volume; other formats are decoded and played as samples.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace quilmo::social {

struct SoundEvent {
    const char* name;
    const char* file_stem;
    const char* label;  // nullptr: in no list
};
/// Every event in the order of the lists shown to the user; the last three
/// have no label.
const std::vector<SoundEvent>& sound_events();
/// The 33 labelled events in list order.
std::vector<SoundEvent> labelled_sound_events();
/// The file stem of an event; an unknown event is its own stem.
std::string sound_event_file_stem(std::string_view event);

inline constexpr size_t SOUND_QUEUE_LIMIT = 12;
inline constexpr int DEFAULT_SOUND_VOLUME = 70;

/// A name safe as a folder name: runs of <>:"/\|?* become a blank, trimmed,
/// inner white space one blank.
std::string clean_sound_pack_name(std::string_view typed);

/// A PCM WAV file's format and frames.
struct WavData {
    int format_tag = 1;
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;
    std::string frames;
};
/// Integer PCM only; nothing for anything else.
std::optional<WavData> read_pcm_wav(const std::filesystem::path& file);
void write_pcm_wav(const std::filesystem::path& file, const WavData& wav);
/// Every sample times volume/100 (0..1), rounded down and clamped to its width;
/// 8-bit samples are scaled around their silence at 128.
std::string scale_pcm_frames(const std::string& frames, int bytes_per_sample, int volume);

class SoundManager {
  public:
    explicit SoundManager(std::filesystem::path data_folder);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void set_data_folder(std::filesystem::path data_folder);
    std::filesystem::path sounds_dir() const;
    /// Sub-folders of Sounds in plain character order.
    std::vector<std::string> available_packs() const;
    /// The event's .wav, else .ogg, else .mp3 in the pack, queued; returns at once.
    void play(std::string_view event, std::string_view pack, int volume, bool force = false);
    /// Queues a file; a full queue drops its oldest waiting entry.
    void queue_sound(const std::filesystem::path& file, int volume);
    /// The copy of the WAV scaled to `volume` in the user's private cache folder,
    /// made (through a temporary file and a rename) when missing or unlike its source.
    std::filesystem::path volume_adjusted_wav(const std::filesystem::path& wav, int volume);
    /// The folder of the scaled copies.
    static std::filesystem::path scaled_copy_folder();

    /// Waiting entries (file, volume), oldest first.
    std::vector<std::pair<std::filesystem::path, int>> waiting() const;
    /// Blocks (with a limit) until the queue is empty and nothing plays.
    bool wait_until_idle(std::chrono::milliseconds limit);

  private:
    void run();
    void play_file(const std::filesystem::path& file, int volume);
    bool play_wav(const std::filesystem::path& file, int volume);

    mutable std::mutex folder_mutex_;
    std::filesystem::path data_folder_;

    mutable std::mutex lock_;  // both caches
    std::map<std::pair<std::string, long long>, std::pair<std::vector<float>, std::pair<int, int>>>
        cache_;
    std::map<std::tuple<std::string, long long, int>, std::filesystem::path> adjusted_wav_cache_;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<std::pair<std::filesystem::path, int>> queue_;
    bool playing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace quilmo::social
