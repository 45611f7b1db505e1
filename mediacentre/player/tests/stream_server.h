// The player tests' loopback fixtures: generated tones and the ICY stream server
// of stream_server.py, each in a folder of its own.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <quilmo/platform/processes.h>

#include "base/tests/test_paths.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tone without a title tag, so the player names it by its file name.
inline fs::path make_tone(const fs::path& path, int seconds) {
    // An existing file is returned whatever its length, so a caller that wants another duration
    // needs another name.
    if (fs::exists(path)) return path;
    fs::create_directories(path.parent_path());
    // The switches leave out the ID3v2 tag and the Xing header; ffmpeg gets 60 s before the run is
    // given up.
    const auto result = platform::run_and_capture(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=f=440:d=" + std::to_string(seconds), "-ac", "1", "-b:a", "64k", "-id3v2_version",
         "0", "-write_xing", "0", path.string()},
        60s);
    if (result.exit_code != 0) throw std::runtime_error("ffmpeg: " + result.stderr_text);
    return path;
}

// The static makes the folder once per process, so tones made by one test are reused by later
// ones.
inline fs::path shared_folder() {
    static const fs::path folder = fresh_folder("player-media");
    return folder;
}

// The loopback stream server of stream_server.py in its own folder.
class StreamServer {
  public:
    // The sound and the title are put in place before the server starts, so its first listener
    // finds both.
    StreamServer() : folder_(fresh_folder("streams")) {
        fs::copy_file(make_tone(shared_folder() / "stream.mp3", 20), folder_ / "stream.mp3");
        set_title("First Song");
        platform::SpawnOptions options;
        options.stdout_mode = platform::StdioMode::Pipe;
        child_ = std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{
                "/usr/bin/python3",
                (quilmo::testing::source_dir() / "mediacentre/player/tests/stream_server.py")
                    .string(),
                folder_.string()},
            options);
        // The server prints its port as its first line. Up to 100 reads of 100 ms wait about 10 s
        // for it; if no number arrives, std::stoi throws and the construction fails.
        std::string line;
        for (int i = 0; i < 100 && line.find('\n') == std::string::npos; ++i)
            line += child_->read_some(platform::ChildStream::Stdout, 100ms).value_or("");
        port_ = std::stoi(line);
    }
    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The stream is closed at the end of its statement, before the rename swaps the complete file
    // in, so the server cannot read a half-written title.
    void set_title(const std::string& title) {
        std::ofstream(folder_ / "title.new") << title;
        fs::rename(folder_ / "title.new", folder_ / "title");
    }
    // Counts the lines equal to the path; a log that does not exist yet gives 0.
    int requests(const std::string& path) const {
        std::ifstream in(folder_ / "requests");
        int count = 0;
        for (std::string line; std::getline(in, line);) count += line == path;
        return count;
    }

  private:
    fs::path folder_;
    std::unique_ptr<platform::ChildProcess> child_;
    int port_ = 0;
};

}  // namespace quilmo::media::testing
