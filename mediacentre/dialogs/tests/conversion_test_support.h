// Converter test support: short generated tones and what ffprobe says of a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <quilmo/platform/processes.h>

namespace quilmo::media::testing {

/// A 0.3 s sine tone at `path` (format from its extension); false when ffmpeg failed.
inline bool make_tone(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    const auto result =
        platform::run_and_capture({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f",
                                   "lavfi", "-i", "sine=f=440:d=0.3", path.string()},
                                  std::chrono::seconds(30));
    return result.exit_code == 0;
}

/// The first audio stream's codec name, empty when ffprobe cannot read the file.
inline std::string probed_codec(const std::filesystem::path& path) {
    const auto result = platform::run_and_capture(
        {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
         "-of", "default=nw=1:nk=1", path.string()},
        std::chrono::seconds(30));
    if (result.exit_code != 0) return "";
    std::string codec = result.stdout_text;
    while (!codec.empty() && (codec.back() == '\n' || codec.back() == '\r')) codec.pop_back();
    return codec;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace quilmo::media::testing
