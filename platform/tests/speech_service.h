#pragma once
// A speech-dispatcher of the test's own, on its own socket in a temporary folder, with
// the system's configuration (espeak-ng) and the desktop's default sound output;
// SPEECHD_ADDRESS points this process at it while it runs, with speech-dispatcher
// allowed meanwhile.
#include <quilmo/platform/processes.h>
#include <quilmo/platform/voices.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace quilmo::platform::speech_testing {

class SpeechService {
  public:
    SpeechService()
        : folder_(std::filesystem::temp_directory_path() /
                  ("quilmo-speechd-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        SpawnOptions options;
        options.new_process_group = true;  // its output modules go with it
        // Its own home and a locale the machine has: it gives up without either.
        options.env = {{"HOME", folder_.string()},
                       {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                       {"LANG", "C.UTF-8"},
                       {"LC_ALL", "C.UTF-8"}};
        process_.emplace(
            std::vector<std::string>{"speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket",
                                     "-S", socket().string(), "-P", (folder_ / "pid").string(),
                                     "-L", folder_.string(), "-C", "/etc/speech-dispatcher"},
            options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(socket()) && std::chrono::steady_clock::now() < deadline &&
               process_->running())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket().string()).c_str(), 1);
        // The desktop turns speech-dispatcher off for every test; this one brings its own.
        if (const char* off = std::getenv("QUILMO_NO_SPEECH_DISPATCHER")) turned_off_ = off;
        ::unsetenv("QUILMO_NO_SPEECH_DISPATCHER");
        // Ready once it answers with its voices: the socket comes before the output
        // modules, and on a loaded machine a first listing outlasts the programs' own
        // five-second bound.
        while (std::filesystem::exists(socket()) && std::chrono::steady_clock::now() < deadline &&
               process_->running()) {
            if (!list_system_voices().empty()) {
                answered_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~SpeechService() {
        ::unsetenv("SPEECHD_ADDRESS");
        if (turned_off_) ::setenv("QUILMO_NO_SPEECH_DISPATCHER", turned_off_->c_str(), 1);
        if (process_) process_->terminate();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    bool ready() const { return answered_; }
    std::filesystem::path socket() const { return folder_ / "speechd.sock"; }

  private:
    std::filesystem::path folder_;
    std::optional<ChildProcess> process_;
    std::optional<std::string> turned_off_;
    bool answered_ = false;
};

}  // namespace quilmo::platform::speech_testing
