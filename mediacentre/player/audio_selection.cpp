/*
 * Turns two marks into a selection, decides whether an item has a file that can be edited, and
 * cuts the selected stretch into a new file or appends it to an existing one through ffmpeg. Both
 * edits first take an EditedFileLock on the file they write, so edits of one file run in turn
 * while edits of different files run side by side. The locks share one set of busy paths within
 * this process. A save goes through a partial file and a rename; an append is noted in a journal
 * while it runs.
 */
#include "mediacentre/player/audio_selection.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/quilmo_social.h"
#include "mediacentre/player/media_keys.h"
#include "shell/operation_journal.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace audio_selection_detail {

// The files an edit is writing: a second edit of the same file waits, so that
// two appends cannot both start from the old file and one of them be lost.
class EditedFiles {
  public:
    // Not re-entrant: a thread that already holds a key and asks for it again waits for itself for
    // ever.
    void acquire(const std::string& key) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return busy_.count(key) == 0; });
        busy_.insert(key);
    }
    void release(const std::string& key) {
        {
            std::lock_guard lock(mutex_);
            busy_.erase(key);
        }
        // Waiters may want different keys, so all are woken and each checks its own; waking one
        // could pick a thread whose file is still busy.
        idle_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<std::string> busy_;
};

EditedFiles& edited_files() {
    static EditedFiles files;
    return files;
}

class EditedFileLock {
  public:
    // The key is worked out once and kept, so the release erases exactly what was acquired even if
    // the path would resolve differently by then.
    explicit EditedFileLock(const fs::path& path) : key_(resolved_path_key(path.string())) {
        edited_files().acquire(key_);
    }
    ~EditedFileLock() { edited_files().release(key_); }
    EditedFileLock(const EditedFileLock&) = delete;
    EditedFileLock& operator=(const EditedFileLock&) = delete;

  private:
    std::string key_;
};

}  // namespace audio_selection_detail

std::optional<AudioSelection> audio_selection_bounds(std::optional<long long> first,
                                                     std::optional<long long> second) {
    if (!first || !second) return std::nullopt;
    const AudioSelection s{std::min(*first, *second), std::max(*first, *second)};
    // Marks at 4200 and 3700 give 3700 to 4200, which is 500 ms and just long enough; 499 ms is
    // refused.
    if (s.length_ms() < AUDIO_SELECTION_MINIMUM_MS) return std::nullopt;
    return s;
}

std::optional<fs::path> audio_edit_path(const std::optional<Station>& item) {
    if (!item || media_kind(*item) == MediaKind::Radio || item->stream_url.empty())
        return std::nullopt;
    const fs::path path(item->stream_url);
    std::error_code ec;
    // A web address fails here too, and the error code makes an unreadable path a plain no instead
    // of an exception.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const std::string ext = base::to_lower_ascii(path.extension().string());
    if (!AUDIO_EDIT_EXTENSIONS.count(ext)) return std::nullopt;
    return path;
}

fs::path proposed_selection_file(const fs::path& source) {
    return next_available_path(source.parent_path(),
                               source.stem().string() + " selection" + source.extension().string());
}

std::string audio_edit_filter(const fs::path& source) {
    const std::string ext = source.extension().string();
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For "talk.Mp3" this gives ".MP3 audio files (*.Mp3)|*.Mp3": the pattern keeps the source's
    // case, since file names may be matched by case.
    return upper + " audio files (*" + ext + ")|*" + ext;
}

bool same_audio_extension(const fs::path& a, const fs::path& b) {
    return base::iequals_ascii(a.extension().string(), b.extension().string());
}

std::optional<fs::path> proposed_append_target(const std::optional<fs::path>& last,
                                               const fs::path& source) {
    std::error_code ec;
    if (!last || !fs::is_regular_file(*last, ec) || !same_audio_extension(*last, source))
        return std::nullopt;
    return last;
}

void save_audio_selection_file(const fs::path& source, const fs::path& destination,
                               const AudioSelection& selection) {
    audio_selection_detail::EditedFileLock lock(destination);
    // ffmpeg never overwrites: it writes a new file, which then takes the place of
    // one the user agreed to replace.
    const fs::path partial =
        destination.parent_path() / (destination.stem().string() + ".quilmo-save-" + random_hex8() +
                                     destination.extension().string());
    try {
        ffmpeg_save_audio_segment(source, partial, selection.start_ms, selection.end_ms);
        // The partial file lies in the destination's own folder, so the rename stays on one file
        // system and replaces the old file in one step.
        fs::rename(partial, destination);
    } catch (...) {
        // The error code keeps a failed clean-up from hiding the exception that is rethrown.
        std::error_code ec;
        fs::remove(partial, ec);
        throw;
    }
}

void append_audio_selection_file(const fs::path& source, const fs::path& target,
                                 const AudioSelection& selection) {
    audio_selection_detail::EditedFileLock lock(target);
    // What a killed append to this file left beside it goes first.
    shell::remove_partial_outputs(target);
    // Opened before ffmpeg starts, with the stamp taken from the target as it was before the
    // append. Both ways out finish the entry, so one left open belongs to an append that never
    // returned.
    shell::OperationJournal journal(
        data_paths().user_data_dir, APPEND_JOURNAL_KIND,
        {{"target", target.string()}, {"stamp", append_target_stamp(target)}});
    try {
        ffmpeg_append_audio_segment_to_file(source, target, selection.start_ms, selection.end_ms);
    } catch (...) {
        journal.finish();
        throw;
    }
    journal.finish();
}

}  // namespace quilmo::media
