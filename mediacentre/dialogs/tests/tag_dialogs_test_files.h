// Audio files for the tag dialog tests: one short silent MP3 made by ffmpeg once
// per test binary and copied as often as a test needs, and ffprobe's view of tags.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <quilmo/platform/processes.h>

namespace quilmo::media::testing {

inline std::string run_tool(const std::vector<std::string>& argv) {
    const auto result = platform::run_and_capture(argv, std::chrono::seconds(60));
    EXPECT_EQ(result.exit_code, 0) << argv[0] << ": " << result.stderr_text << result.error;
    return result.stdout_text;
}

/// The silent MP3 every copy comes from, made at the first call and removed at exit.
inline const std::filesystem::path& silent_mp3() {
    struct Source {
        std::filesystem::path folder, file;
        ~Source() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    };
    static const Source made = [] {
        Source source;
        source.folder = std::filesystem::temp_directory_path() /
                        ("quilmo-tag-source-" + std::to_string(::getpid()));
        source.file = source.folder / "silence.mp3";
        std::filesystem::create_directories(source.folder);
        run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "anullsrc=r=8000:cl=mono", "-t", "0.2", "-c:a", "libmp3lame",
                  source.file.string()});
        return source;
    }();
    return made.file;
}

inline std::filesystem::path copy_mp3(const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(silent_mp3(), to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

/// The tag as ffprobe reads it; empty when the file has none.
inline std::string ffprobe_tag(const std::filesystem::path& file, const std::string& tag) {
    std::string out = run_tool({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                "format_tags=" + tag, "-of", "default=nw=1:nk=1", file.string()});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace quilmo::media::testing
