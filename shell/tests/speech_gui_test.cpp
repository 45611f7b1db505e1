// The Braille bridge end to end: the programs' Speaker on wx timers, talking to
// the stand-in screen reader, which records each request and the status file.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "shell/speech_ui.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

namespace fs = std::filesystem;
using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

// Registered during static initialisation, before the tests start; the framework takes ownership
// and calls SetUp once ahead of the first test.
const auto* const speech_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

std::vector<nlohmann::json> log_records(const fs::path& log) {
    std::vector<nlohmann::json> records;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a broken line parses to a discarded value, which is no object, so a
        // line the other process has only half written is skipped.
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object()) records.push_back(record);
    }
    return records;
}

// A stand-in of our own on a private socket, so the test reads only its own requests.
class PrivateStandIn {
  public:
    // The variables are set before the child starts because it inherits the environment. The
    // socket file's appearance is then taken as the sign that it is up.
    explicit PrivateStandIn(const TempDir& dir) : dir_(dir) {
        set("QUILMO_SCREEN_READER_SOCKET", (dir / "sr.sock").string());
        set("QUILMO_SCREEN_READER_LOG", (dir / "sr.log").string());
        set("QUILMO_BRAILLE_STATUS_FILE", (dir / "BrailleSupport/BrailleStatus.txt").string());
        set("QUILMO_SCREEN_READER_SILENT", "1");
        const fs::path exe = fs::path(platform::testing::bin_dir()) / "jfw.exe";
        set("QUILMO_SCREEN_READER_EXE", exe.string());
        child_ = std::make_unique<platform::ChildProcess>(std::vector<std::string>{exe.string()});
        wait_until([&] { return fs::exists(dir / "sr.sock"); });
    }
    ~PrivateStandIn() {
        // The child is let go first, then each variable is put back: one that had no value before
        // is unset, not left empty.
        child_.reset();
        for (auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    fs::path log() const { return dir_ / "sr.log"; }

  private:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv, which may invalidate the pointer from getenv;
        // nullopt tells unset from empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Held by reference, so the folder must outlive this object; the test declares it first.
    const TempDir& dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<platform::ChildProcess> child_;
};

TEST(SpeechGui, BurstOfStatusTextsRunsTheBrailleScriptOnceAfterThePause) {
    TempDir dir;
    PrivateStandIn stand_in(dir);
    const auto& variant = media_record().speech;
    ManualScheduler clock;
    Speaker speaker(variant, &clock, set_top_window_status_text);
    const Milliseconds delay(variant.braille_delay_ms);

    // Each text comes within the quiet time of the one before: the pause starts again.
    const std::string texts[] = {"Playing Radio One", "Volume 50", "  Paused\nRadio One  "};
    for (const auto& text : texts) {
        speaker.say(text);
        // Stops 1 ms short of the delay each time, so nothing falls due until the further 1 ms
        // after the last text.
        clock.advance(delay - 1ms);
    }
    EXPECT_TRUE(speaker.braille_pending());
    clock.advance(1ms);
    EXPECT_FALSE(speaker.braille_pending());
    clock.advance(10 * delay);

    const auto scripts = [&] {
        std::vector<nlohmann::json> out;
        for (const auto& r : log_records(stand_in.log()))
            if (r["kind"] == "script") out.push_back(r);
        return out;
    };
    // The log is written by another process, so it is polled in real time; the manual clock has no
    // say over it.
    ASSERT_TRUE(wait_until([&] { return !scripts().empty(); }, 3s));
    const auto records = log_records(stand_in.log());
    std::vector<nlohmann::json> spoken;
    for (const auto& r : records)
        if (r["kind"] == "speak") spoken.push_back(r);
    // The pause does not hold back speech: all three texts are spoken, the last with its spaces
    // and line feed untouched, while Braille gets it trimmed.
    ASSERT_EQ(spoken.size(), 3u);
    EXPECT_EQ(spoken[2]["text"], texts[2]);
    const auto runs = scripts();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["text"], "BrailleQuilmoStatus");
    EXPECT_EQ(runs[0]["braille_file"], "Paused\r\nRadio One");

    // Little-endian UTF-16 after a byte order mark: 17 characters of 2 bytes plus 2 make 36. The
    // length is passed because a plain C string would end at the first zero byte.
    const std::string expected("\xFF\xFEP\0a\0u\0s\0e\0d\0\r\0\n\0R\0a\0d\0i\0o\0 \0O\0n\0e\0", 36);
    EXPECT_EQ(read_bytes(dir / "BrailleSupport/BrailleStatus.txt"), expected);
}

}  // namespace
