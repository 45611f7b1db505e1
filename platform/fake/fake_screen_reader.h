#pragma once
// A screen reader that records what it is asked, for tests of the speech paths.
#include <quilmo/platform/screen_reader.h>

#include <mutex>
#include <string>
#include <vector>

namespace quilmo::platform {

class FakeScreenReader : public ScreenReaderBackend {
  public:
    struct Call {
        std::string kind;  ///< speak, stop, braille, script, launcher, other_speak
        std::string text;
        bool interrupt = false;
        bool operator==(const Call&) const = default;
    };

    bool api_available() override;
    bool say(std::string_view text, bool interrupt) override;
    bool stop_speech() override;
    bool braille(std::string_view text) override;
    bool run_script(std::string_view script_name) override;
    bool run_script_via_launcher(std::string_view script_name) override;
    bool other_screen_reader_say(std::string_view text, bool interrupt) override;

    std::vector<Call> calls();

    bool available = true;           ///< the API answers
    bool launcher_available = true;  ///< jfw.exe --run-script can start
    bool other_available = false;    ///< speech-dispatcher answers

  private:
    bool record(const char* kind, std::string_view text, bool interrupt, bool result);
    std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace quilmo::platform
