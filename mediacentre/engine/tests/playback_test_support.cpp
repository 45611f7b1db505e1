/*
 * Runs ffmpeg to make test tones and pactl to ask the sound server about its state, and turns the
 * text output into values tests can compare. The sink lookups share pactl(): one scans the long
 * listing for a process, the other picks a column from the short one. A lookup without a match
 * gives an empty string, which is also how the check for a sound server decides.
 */
#include "mediacentre/engine/tests/playback_test_support.h"

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include <sstream>
#include <thread>

#include "mediacentre/engine/tests/engine_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quilmo::media::testing {

fs::path tone_file(const std::string& extension, int seconds, int hz) {
    // Length and pitch are part of the name, so different tones never share a file: 3 seconds at
    // 440 Hz as mp3 is tone-3s-440.mp3.
    const fs::path path =
        test_root() / ("tone-" + std::to_string(seconds) + "s-" + std::to_string(hz) + extension);
    if (fs::exists(path)) return path;
    fs::create_directories(path.parent_path());
    std::vector<std::string> argv{
        "ffmpeg",    "-hide_banner",
        "-loglevel", "error",
        "-f",        "lavfi",
        "-i",        "sine=f=" + std::to_string(hz) + ":d=" + std::to_string(seconds)};
    if (extension == ".mp3") {
        for (const char* item :
             {"-metadata", "title=Tone", "-metadata", "artist=Quilmo", "-id3v2_version", "3"})
            argv.push_back(item);
    }
    // ffmpeg applies output options to the file named after them, so the path has to come last.
    argv.push_back(path.string());
    auto result = platform::run_and_capture(argv, 30s);
    if (result.exit_code != 0)
        throw std::runtime_error("ffmpeg could not make a tone: " + result.stderr_text);
    return path;
}

std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::run_and_capture(argv, 10s).stdout_text;
}

std::string pactl_column(const std::string& listing, const std::string& value, int wanted,
                         int key) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) columns.push_back(cell);
        // The size test must come first, as it guards both indexes: with key 1 and wanted 0 a row
        // needs at least two columns.
        if (static_cast<int>(columns.size()) > std::max(key, wanted) && columns[key] == value)
            return columns[wanted];
    }
    return "";
}

std::string sink_of_process(int pid) {
    // Blocks of `pactl list sink-inputs`: "Sink: <index>" comes before the properties.
    std::istringstream lines(pactl({"list", "sink-inputs"}));
    std::string line, sink;
    // The closing quote keeps pid 12 from matching 123.
    const std::string wanted = "application.process.id = \"" + std::to_string(pid) + "\"";
    while (std::getline(lines, line)) {
        // Remembers the latest sink seen, so a matching process line further down belongs to it.
        // The 6 skips "Sink: ".
        if (auto at = line.find("Sink: "); at != std::string::npos) sink = line.substr(at + 6);
        if (line.find(wanted) != std::string::npos) return sink;
    }
    return "";
}

std::string sink_index(const std::string& sink_name) {
    return pactl_column(pactl({"list", "short", "sinks"}), sink_name, 0, 1);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the deadline, so the condition runs at least once even with a zero limit,
        // and once more after the last sleep.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

bool have_sound_server() {
    return !sink_index("Speakers").empty() && !sink_index("Headphones").empty();
}

}  // namespace quilmo::media::testing
