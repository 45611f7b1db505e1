// Fixtures of the tag, chapter, folder and ffmpeg tests: short lavfi tones made
// by ffmpeg, ffprobe read-backs, python3-made byte layouts and the diagnostics log.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::media::testing {

/// Makes `<folder>/<name>` as a sine tone of `seconds` with extra output options.
std::filesystem::path make_tone(const std::filesystem::path& folder, const std::string& name,
                                double seconds, const std::vector<std::string>& options = {});

/// ffprobe's JSON for the file with the given sections ("-show_format", "-show_chapters", ...).
nlohmann::json ffprobe_json(const std::filesystem::path& path,
                            const std::vector<std::string>& sections);
double ffprobe_duration(const std::filesystem::path& path);
/// format and first-stream tags together, keys lower case.
std::map<std::string, std::string> ffprobe_tags(const std::filesystem::path& path);

/// Runs python3 code with the arguments; its stdout. Throws when it fails.
std::string python(const std::string& code, const std::vector<std::string>& args = {});

/// The ID3v2 tag of a file as python reads it: {"version": 3 or 4, "frames": [[id, body as
/// latin-1]]}; version 0 and no frames without a tag.
nlohmann::json id3_frames(const std::filesystem::path& path);

/// Writes `out` as python's `data` (made by `code` with the helpers ss, frame, text,
/// chap, comm and tag; see the .cpp) followed by the bytes of `audio` (may be empty).
void write_id3_fixture(const std::filesystem::path& out, const std::filesystem::path& audio,
                       const std::string& code);

/// Routes diagnostics (detailed) to a fresh folder; returns the log file.
std::filesystem::path use_test_diagnostics();
std::string log_text();

}  // namespace quilmo::media::testing
