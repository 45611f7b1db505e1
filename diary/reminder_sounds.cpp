/*
 * Collects the .wav files of two fixed folders as labelled options, and plays or stops a preview.
 * Both functions send Windows-style paths through map_windows_path() before using them. Nothing is
 * cached, so each listing reads the folders afresh.
 */
#include "diary/reminder_sounds.h"

#include <algorithm>
#include <filesystem>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/sound.h>

#include "base/text.h"
#include "diary/data_location.h"

namespace quilmo::diary {

namespace fs = std::filesystem;

std::vector<SoundOption> available_reminder_sounds() {
    std::vector<SoundOption> out;
    const std::pair<const char*, const char*> folders[] = {{JAWS_SOUNDS_FOLDER, "screen reader"},
                                                           {WINDOWS_SOUNDS_FOLDER, "system"}};
    for (const auto& [windows_folder, source] : folders) {
        const fs::path folder = platform::map_windows_path(windows_folder);
        std::error_code ec;
        // The error_code overload gives false for a missing or unreadable folder instead of
        // throwing, so that folder adds no rows.
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec) &&
                base::iends_with(entry.path().filename().string(), ".wav"))
                files.push_back(entry.path());
        // Sorted per folder before appending, which keeps the two groups apart in the result.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return base::casefold(a.filename().string()) < base::casefold(b.filename().string());
        });
        // The source tells equal names apart: ding.wav from the second folder becomes "ding
        // (system)".
        for (const auto& f : files)
            out.push_back({f.stem().string() + " (" + source + ")", f.string()});
    }
    return out;
}

void play_preview_sound(std::string_view path_text) {
    const std::string path = clean_path_text(path_text);
    if (path.empty()) {
        platform::stop_sound();
        return;
    }
    platform::play_sound_async(platform::map_windows_path(path));
}

}  // namespace quilmo::diary
