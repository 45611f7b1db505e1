/*
 * Plays event sounds from sound pack folders on one worker thread, so that callers only look up a
 * file and queue it. An event becomes a file stem, the first existing extension is queued, and the
 * worker takes entries one at a time. WAV files go to the platform player, through a volume-scaled
 * copy on disk when needed; what that route cannot play is decoded with libsndfile into float
 * samples. Separate mutexes guard the queue with its flags, the data folder, and the caches, and
 * none is held during playback, so queueing does not wait for a sound to end.
 */
#include "social/core/sound_manager.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/sound.h>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

// Nanoseconds of the file's modification time since the Unix epoch.
std::optional<long long> modification_ns(const fs::path& file) {
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    // The file clock's epoch is up to the library, so the time is moved to the system clock before
    // it is counted.
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

// Little-endian, byte by byte. The uint8_t casts keep bytes above 127 from sign-extending into the
// higher bits; the caller must make sure that four bytes exist at the offset.
uint32_t read_u32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t read_u16(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put_u16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}

bool is_wav(const fs::path& file) {
    return base::to_lower_ascii(file.extension().string()) == ".wav";
}

// Compares the length of the frames, not their content. Scaling keeps the length, so a scaled copy
// of another length cannot be a complete one.
bool same_format(const WavData& a, const WavData& b) {
    return a.channels == b.channels && a.sample_rate == b.sample_rate &&
           a.bits_per_sample == b.bits_per_sample && a.frames.size() == b.frames.size();
}

}  // namespace

const std::vector<SoundEvent>& sound_events() {
    // Rows without a label can still be played but are left out of labelled_sound_events;
    // "message" shares the file of "send_message".
    static const std::vector<SoundEvent> events = {
        {"ready", "ready", "Startup sound"},
        {"home", "home", "New home post"},
        {"mentions", "mentions", "New mention"},
        {"messages", "messages", "Direct message received"},
        {"focus_over_like", "FocusOverLike", "Focused post has been favourited"},
        {"focus_over_bookmark", "FocusOverBookmark", "Focused post has been bookmarked"},
        {"focus_over_message", "FocusOverMessage", "Focused post is a direct message"},
        {"focus_over_mention", "FocusOverMention", "Focused home post mentions you"},
        {"notification", "notification", "New notification"},
        {"open", "open", "Post opened in read-only view"},
        {"boundary", "boundary", "Boundary, top or bottom of list"},
        {"close", "close", "Timeline closed"},
        {"image", "image", "Post contains an image"},
        {"media", "media", "Post contains playable media"},
        {"poll", "poll", "Post contains a poll"},
        {"like", "like", "Favourite or like"},
        {"unlike", "unlike", "Unfavourite or unlike"},
        {"bookmark", "bookmark", "Bookmark added"},
        {"unbookmark", "unbookmark", "Bookmark removed"},
        {"follow", "follow", "User followed"},
        {"unfollow", "unfollow", "User unfollowed"},
        {"pinned", "pinned", "Post pinned to profile"},
        {"unpinned", "unpinned", "Post unpinned from profile"},
        {"delete", "delete", "Post deleted"},
        {"error", "error", "Error"},
        {"max_length", "Max Length", "Maximum post length reached"},
        {"retrieval_start", "Retrieve_Start", "Timeline retrieval started"},
        {"retrieval_complete", "Retrieve_Complete", "Timeline retrieval complete"},
        {"search", "search", "Search started"},
        {"send_message", "send_message", "Direct message sent"},
        {"send_reply", "send_reply", "Reply sent"},
        {"send_repost", "send_repost", "Boost or quote sent"},
        {"send_tweet", "send_tweet", "New post sent"},
        {"list", "list", nullptr},
        {"message", "send_message", nullptr},
        {"user", "user", nullptr},
    };
    return events;
}

std::vector<SoundEvent> labelled_sound_events() {
    std::vector<SoundEvent> out;
    for (const auto& event : sound_events())
        if (event.label) out.push_back(event);
    return out;
}

std::string sound_event_file_stem(std::string_view event) {
    for (const auto& known : sound_events())
        if (event == known.name) return known.file_stem;
    // An event outside the table is its own file stem, so a pack can hold sounds for further
    // names.
    return std::string(event);
}

std::string clean_sound_pack_name(std::string_view typed) {
    std::string replaced;
    bool in_run = false;
    for (char c : typed) {
        // A run of these characters becomes one space: "a<>b" gives "a b". They are all ASCII, so
        // the bytes of longer UTF-8 characters pass through untouched.
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            if (!in_run) replaced += ' ';
            in_run = true;
        } else {
            replaced += c;
            in_run = false;
        }
    }
    std::string out;
    bool blank = false;
    for (size_t i = 0; i < replaced.size();) {
        const size_t at = i;
        if (base::is_python_space(base::next_code_point(replaced, i))) {
            // A blank is only remembered here and written before the next visible character. That
            // collapses runs and drops blanks at both ends; a name made only of blanks and
            // replaced characters comes out empty.
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out.append(replaced, at, i - at);
    }
    return out;
}

std::optional<WavData> read_pcm_wav(const fs::path& file) {
    std::string bytes;
    try {
        bytes = base::read_file_bytes(file);
    } catch (...) {
        return std::nullopt;
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    WavData wav;
    bool have_format = false;
    // Walks the chunks, each a four-byte id and a four-byte size before its body. Unknown chunks
    // are skipped, and the loop ends at the data chunk or when no full chunk header is left.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = read_u32(bytes, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            wav.format_tag = read_u16(bytes, body);
            wav.channels = read_u16(bytes, body + 2);
            wav.sample_rate = int(read_u32(bytes, body + 4));
            wav.bits_per_sample = read_u16(bytes, body + 14);
            // An extensible header names its own format in the sub-format's first two bytes.
            if (wav.format_tag == 0xFFFE && size >= 26 && body + 26 <= bytes.size())
                wav.format_tag = read_u16(bytes, body + 24);
            have_format = true;
        } else if (id == "data") {
            // Frames cannot be interpreted without a format, so a data chunk that comes first
            // makes the file unreadable here.
            if (!have_format) return std::nullopt;
            // The stated size may exceed what the file holds, as in a file cut short; only the
            // bytes present are taken.
            wav.frames = bytes.substr(body, std::min(size, bytes.size() - body));
            break;
        }
        // RIFF pads chunks to an even length: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    const int width = wav.bits_per_sample / 8;
    // Accepts only integer PCM in whole bytes, 1 to 4 per sample, which is what scale_pcm_frames
    // can handle. It also keeps the divisor below from being zero.
    if (!have_format || wav.format_tag != 1 || wav.channels < 1 || wav.sample_rate < 1 ||
        wav.bits_per_sample % 8 != 0 || width < 1 || width > 4)
        return std::nullopt;
    // Cuts off an incomplete last frame: 16-bit stereo uses 4 bytes a frame, so 103 bytes become
    // 100.
    wav.frames.resize(wav.frames.size() / size_t(width * wav.channels) *
                      size_t(width * wav.channels));
    return wav;
}

void write_pcm_wav(const fs::path& file, const WavData& wav) {
    const int width = wav.bits_per_sample / 8;
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the frames.
    put_u32(out, uint32_t(36 + wav.frames.size()));
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, uint16_t(wav.channels));
    put_u32(out, uint32_t(wav.sample_rate));
    put_u32(out, uint32_t(wav.sample_rate * wav.channels * width));
    put_u16(out, uint16_t(wav.channels * width));
    put_u16(out, uint16_t(wav.bits_per_sample));
    out += "data";
    put_u32(out, uint32_t(wav.frames.size()));
    out += wav.frames;
    base::atomic_write_file(file, out);
}

std::string scale_pcm_frames(const std::string& frames, int width, int volume) {
    const double factor = std::clamp(volume, 0, 100) / 100.0;
    std::string out = frames;
    const int64_t lowest = width == 1 ? -128 : -(int64_t(1) << (8 * width - 1));
    const int64_t highest = width == 1 ? 127 : (int64_t(1) << (8 * width - 1)) - 1;
    for (size_t at = 0; at + size_t(width) <= out.size(); at += size_t(width)) {
        int64_t sample = 0;
        for (int i = 0; i < width; ++i) sample |= int64_t(uint8_t(out[at + size_t(i)])) << (8 * i);
        // 8-bit WAV samples are unsigned around 128, wider ones are two's complement. At volume 50
        // an 8-bit 0 becomes -128, then -64, and is stored as 64; a 16-bit 0x8000 becomes -32768,
        // then -16384, and is stored as 0xC000.
        if (width == 1)
            sample -= 128;
        else if (sample & (int64_t(1) << (8 * width - 1)))
            sample -= int64_t(1) << (8 * width);
        // Rounds down, also below zero: -3 at volume 50 is -1.5 and becomes -2.
        int64_t scaled = int64_t(std::floor(double(sample) * factor));
        scaled = std::clamp(scaled, lowest, highest);
        if (width == 1) scaled += 128;
        for (int i = 0; i < width; ++i) out[at + size_t(i)] = char((scaled >> (8 * i)) & 0xFF);
    }
    return out;
}

SoundManager::SoundManager(fs::path data_folder) : data_folder_(std::move(data_folder)) {
    // Started in the body, not in the initializer list, so that every member exists before run
    // touches it.
    worker_ = std::thread([this] { run(); });
}

SoundManager::~SoundManager() {
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
        // Waiting sounds are dropped, but the one being played runs to its end: run looks at
        // stopping_ only between entries, and join waits for it.
        queue_.clear();
    }
    queue_changed_.notify_all();
    worker_.join();
}

void SoundManager::set_data_folder(fs::path data_folder) {
    {
        std::lock_guard lock(folder_mutex_);
        data_folder_ = std::move(data_folder);
    }
    std::lock_guard lock(lock_);
    // Only decoded samples are dropped. The scaled copies stay listed, as their key holds the full
    // path, the modification time and the volume.
    cache_.clear();
}

fs::path SoundManager::sounds_dir() const {
    // Returns a new path built under the lock, because the worker's owner may change the folder
    // from another thread meanwhile.
    std::lock_guard lock(folder_mutex_);
    return data_folder_ / "Sounds";
}

std::vector<std::string> SoundManager::available_packs() const {
    std::vector<std::string> packs;
    std::error_code ec;
    // A folder that cannot be opened gives an empty loop and so no packs.
    for (const auto& entry : fs::directory_iterator(sounds_dir(), ec))
        if (entry.is_directory(ec)) packs.push_back(entry.path().filename().string());
    std::sort(packs.begin(), packs.end());
    return packs;
}

void SoundManager::play(std::string_view event, std::string_view pack, int volume, bool) {
    if (pack.empty()) return;
    const fs::path folder = sounds_dir() / std::string(pack);
    const std::string stem = sound_event_file_stem(event);
    // The order is the preference: with both a .wav and an .ogg for one stem, the .wav is played.
    // With none of the three, nothing is queued.
    for (const char* extension : {".wav", ".ogg", ".mp3"}) {
        const fs::path file = folder / (stem + extension);
        std::error_code ec;
        if (fs::exists(file, ec)) {
            queue_sound(file, volume);
            return;
        }
    }
}

void SoundManager::queue_sound(const fs::path& file, int volume) {
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_) return;
        // A full queue loses its oldest entry, so a burst of events ends with the latest sounds
        // and cannot grow the queue past its limit.
        if (queue_.size() >= SOUND_QUEUE_LIMIT) queue_.pop_front();
        queue_.emplace_back(file, volume);
    }
    // Wakes all, because the worker and wait_until_idle share this condition; waking just one
    // could reach the wrong waiter.
    queue_changed_.notify_all();
}

std::vector<std::pair<fs::path, int>> SoundManager::waiting() const {
    // The sound being played is not included, since run has already taken it off the queue.
    std::lock_guard lock(queue_mutex_);
    return {queue_.begin(), queue_.end()};
}

bool SoundManager::wait_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(queue_mutex_);
    // An empty queue is not enough, as the last sound may still be playing. Gives false when the
    // limit passes first.
    return queue_changed_.wait_for(lock, limit, [&] { return queue_.empty() && !playing_; });
}

void SoundManager::run() {
    for (;;) {
        std::pair<fs::path, int> entry;
        {
            std::unique_lock lock(queue_mutex_);
            queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            entry = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so wait_until_idle never sees an empty queue
            // with this sound still to be played.
            playing_ = true;
        }
        // An exception leaving a thread's function would end the whole program, so a failing sound
        // is skipped and the loop goes on.
        try {
            play_file(entry.first, entry.second);
        } catch (...) {
        }
        {
            std::lock_guard lock(queue_mutex_);
            playing_ = false;
        }
        queue_changed_.notify_all();
    }
}

fs::path SoundManager::scaled_copy_folder() {
    const fs::path folder = platform::user_cache_folder() / "QuilmoSocialSoundCache";
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        // Only the owner gets access, and this is set just once, when the folder is made.
        fs::permissions(folder, fs::perms::owner_all);
    }
    return folder;
}

fs::path SoundManager::volume_adjusted_wav(const fs::path& wav, int volume) {
    const auto modified = modification_ns(wav);
    if (!modified) throw std::runtime_error("The sound file is gone: " + wav.string());
    const long long time = *modified;
    // The modification time is part of the key, so a sound file replaced under the same name gets
    // a new copy instead of the old one.
    const auto key = std::make_tuple(wav.string(), time, volume);
    {
        std::lock_guard lock(lock_);
        const auto it = adjusted_wav_cache_.find(key);
        std::error_code ec;
        // The file is checked again, because a cache folder may be emptied while the program runs.
        if (it != adjusted_wav_cache_.end() && fs::exists(it->second, ec)) return it->second;
    }
    const fs::path folder = scaled_copy_folder();
    // Path, time and volume are hashed into the name, so a copy made in an earlier run is found
    // again without any list on disk.
    const std::string name = base::sha256_hex(base::sanitize_utf8(wav.string()) + "|" +
                                              std::to_string(time) + "|" + std::to_string(volume))
                                 .substr(0, 24) +
                             ".wav";
    const fs::path copy = folder / name;
    const auto source = read_pcm_wav(wav);
    // Throwing makes play_wav return false, and play_file then decodes the file with libsndfile
    // and scales it there.
    if (!source) throw std::runtime_error("Only integer PCM WAV files can be scaled.");
    // A copy whose header does not match its source (cut short, replaced) is made again.
    const auto existing = read_pcm_wav(copy);
    if (!existing || !same_format(*existing, *source)) {
        WavData scaled = *source;
        scaled.frames = scale_pcm_frames(source->frames, source->bits_per_sample / 8, volume);
        write_pcm_wav(copy, scaled);
    }
    std::lock_guard lock(lock_);
    adjusted_wav_cache_[key] = copy;
    return copy;
}

bool SoundManager::play_wav(const fs::path& file, int volume) {
    const int level = std::clamp(volume, 0, 100);
    // Silence counts as played; false would send the file on to be decoded for nothing.
    if (level == 0) return true;
    try {
        // From 95 up the original is played unscaled, which spares a copy for a barely audible
        // difference: 97 sounds like 100, while 94 gets its own copy.
        const fs::path source = level >= 95 ? file : volume_adjusted_wav(file, level);
        return platform::play_sound_blocking(source);
    } catch (...) {
        return false;
    }
}

void SoundManager::play_file(const fs::path& file, int volume) {
    if (is_wav(file) && play_wav(file, volume)) return;
    // A time that cannot be read counts as 0, so the lookup still has a key.
    const auto key = std::make_pair(file.string(), modification_ns(file).value_or(0));
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
    {
        std::lock_guard lock(lock_);
        if (const auto it = cache_.find(key); it != cache_.end()) {
            samples = it->second.first;
            channels = it->second.second.first;
            rate = it->second.second.second;
        }
    }
    // Zero channels means that the cache had no entry: files with fewer than one channel are
    // turned away before they are stored.
    if (channels == 0) {
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        if (!sound) return;
        if (info.channels > 0 && info.frames > 0) {
            samples.resize(size_t(info.frames) * size_t(info.channels));
            // The header's frame count may exceed what can be decoded, so the buffer is cut to the
            // frames actually read.
            samples.resize(size_t(sf_readf_float(sound, samples.data(), info.frames)) *
                           size_t(info.channels));
        }
        sf_close(sound);
        channels = info.channels;
        rate = info.samplerate;
        if (channels < 1 || rate < 1) return;
        std::lock_guard lock(lock_);
        // Stored before the volume is applied, so one decoded entry serves later plays at other
        // volumes.
        cache_[key] = {samples, {channels, rate}};
    }
    const float factor = float(std::clamp(volume, 0, 100)) / 100.0f;
    for (float& sample : samples) sample *= factor;
    platform::play_samples_blocking(samples, channels, rate);
}

}  // namespace quilmo::social
