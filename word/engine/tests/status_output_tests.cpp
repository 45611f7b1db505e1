// The status channels: a burst of Braille messages written once as UTF-16 LE
// with a mark and run once through the real stand-in screen reader, the document
// note at once, the launcher fallback one at a time, and the PowerShell text.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/screen_reader.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "base/text.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "word/engine/status_output.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono;
namespace fs = std::filesystem;

std::vector<nlohmann::json> log_lines(const fs::path& log) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (auto j = nlohmann::json::parse(line, nullptr, false); !j.is_discarded())
            lines.push_back(j);
    return lines;
}

// Keeps the entries whose kind is script; an entry without a kind falls back to an empty string
// and is passed over.
std::vector<nlohmann::json> scripts_in(const fs::path& log) {
    std::vector<nlohmann::json> scripts;
    for (const auto& line : log_lines(log))
        if (line.value("kind", "") == "script") scripts.push_back(line);
    return scripts;
}

// The stand-in screen reader on a socket and log of this test's own.
class WordStatusOutput : public ::testing::Test {
  protected:
    // The environment belongs to the process and outlives a test, so the variables are set anew
    // each time, the final 1 replacing earlier values. This comes before any child process starts,
    // because a child gets the environment as it is at that moment.
    void SetUp() override {
        word::testing::fresh_data_root();
        socket_ = dir_ / "sr.sock";
        log_ = dir_ / "sr.log";
        ::setenv("QUILMO_SCREEN_READER_SOCKET", socket_.c_str(), 1);
        ::setenv("QUILMO_SCREEN_READER_LOG", log_.c_str(), 1);
        ::setenv("QUILMO_SCREEN_READER_SILENT", "1", 1);
        ::setenv("QUILMO_NO_SPEECH_DISPATCHER", "1", 1);
        ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
    }
    void start_screen_reader() {
        const fs::path program = quilmo::testing::bin_dir() / "jfw.exe";
        ASSERT_TRUE(fs::exists(program)) << program;
        ::setenv("QUILMO_SCREEN_READER_EXE", program.c_str(), 1);
        reader_.emplace(std::vector<std::string>{program.string()});
        const auto give_up = steady_clock::now() + seconds(10);
        while (!platform::jaws_api_available() && steady_clock::now() < give_up)
            std::this_thread::sleep_for(milliseconds(10));
        ASSERT_TRUE(platform::jaws_api_available());
    }
    void TearDown() override {
        if (reader_) reader_->terminate(milliseconds(2000));
    }
    base::testing::TempDir dir_;
    fs::path socket_, log_;
    std::optional<platform::ChildProcess> reader_;
};

TEST_F(WordStatusOutput, ABurstOfBrailleMessagesIsWrittenOnceAndTheScriptRunsOnce) {
    start_screen_reader();
    // Time moves only through advance, which makes the waits below exact to the millisecond.
    shell::ManualScheduler scheduler;
    shell::Speaker speaker(quilmo_word_variant().speech, &scheduler, {}, shell::make_jaws_output());
    // The lambda lets the default second argument of run_jaws_script apply and drops its result.
    speaker.set_script_runner([](std::string_view name) { run_jaws_script(name); });
    BrailleStatusBridge bridge(speaker);
    const fs::path status = platform::map_windows_path(BRAILLE_STATUS_FILE);

    bridge.send("First line");
    scheduler.advance(milliseconds(50));
    bridge.send("Second");
    scheduler.advance(milliseconds(50));
    bridge.send("  Third\nline  ");
    bridge.send("   ");  // blank: ignored, the third still waits
    // Each message restarts the wait of 120 ms. The third is sent at 100, so nothing may be
    // written at 219 and the file must be there at 220; a wait counted from the first message
    // would have written at 120.
    scheduler.advance(milliseconds(119));
    EXPECT_FALSE(fs::exists(status));
    scheduler.advance(milliseconds(1));
    // Only the last message is written, with its outer blanks trimmed and the inner line feed
    // turned into CR LF.
    EXPECT_EQ(base::testing::read_all(status), base::utf16le_with_bom(u"Third\r\nline"));

    std::vector<nlohmann::json> scripts;
    const auto give_up = steady_clock::now() + seconds(10);
    while (scripts.empty() && steady_clock::now() < give_up) {
        std::this_thread::sleep_for(milliseconds(20));
        scripts = scripts_in(log_);
    }
    // The loop above stops at the first script, which cannot rule out a second. Another second of
    // scheduler time and 200 ms of real time give one the chance to show up before the count.
    scheduler.advance(milliseconds(1000));
    std::this_thread::sleep_for(milliseconds(200));
    scripts = scripts_in(log_);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]["text"], BRAILLE_JAWS_SCRIPT);
}

TEST_F(WordStatusOutput, ADocumentNoteIsWrittenAndReadAtOnce) {
    start_screen_reader();
    QuilmoDocumentNoteBridge notes;
    // A blank note is ignored and does not even create the file.
    notes.send("   ");
    EXPECT_FALSE(fs::exists(document_note_status_file()));
    notes.send(" Check the figures\n");
    // No scheduler is involved: the trimmed note is already in the file when send returns.
    EXPECT_EQ(base::testing::read_all(document_note_status_file()),
              base::utf16le_with_bom(u"Check the figures"));
    std::vector<nlohmann::json> scripts;
    const auto give_up = steady_clock::now() + seconds(10);
    while (scripts.empty() && steady_clock::now() < give_up) {
        std::this_thread::sleep_for(milliseconds(20));
        scripts = scripts_in(log_);
    }
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]["text"], QUILMO_DOCUMENT_NOTE_JAWS_SCRIPT);
}

TEST_F(WordStatusOutput, WhileTheApiFailsOnlyOneLauncherRunsAtATime) {
    // No stand-in listens: every script takes the launcher, which here waits for a file.
    const fs::path done = dir_ / "done";
    const fs::path launcher = dir_ / "launcher.sh";
    // The launcher appends its second argument, the script name, to the file ran and then stays
    // alive until the file done exists. The test thus decides how long the first launcher counts
    // as running.
    base::testing::write_all(launcher, "#!/bin/sh\necho \"$2\" >> '" + (dir_ / "ran").string() +
                                           "'\nwhile [ ! -e '" + done.string() +
                                           "' ]; do sleep 0.02; done\n");
    fs::permissions(launcher, fs::perms::owner_all);
    ::setenv("QUILMO_SCREEN_READER_EXE", launcher.c_str(), 1);
    EXPECT_FALSE(run_jaws_script("First", false));
    EXPECT_TRUE(run_jaws_script("First"));
    // First is still waiting for done, so Second is refused and not queued: its name is absent
    // from ran at the end.
    EXPECT_FALSE(run_jaws_script("Second"));
    EXPECT_FALSE(run_jaws_script("Bad name; rm -rf /"));
    // Creating the file releases the first launcher, which looks for it every 20 ms. Its end is
    // therefore not immediate, and Third is tried again until it is accepted.
    base::testing::write_all(done, "");
    bool third = false;
    const auto give_up = steady_clock::now() + seconds(10);
    while (!(third = run_jaws_script("Third")) && steady_clock::now() < give_up)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(third);
    const auto wait_ran = steady_clock::now() + seconds(10);
    // A true result means that the launcher was started, not that it has written. The two lines
    // First and Third take 6 bytes each with their line feeds, hence 12.
    while (base::testing::read_all(dir_ / "ran").size() < 12 && steady_clock::now() < wait_ran)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(base::testing::read_all(dir_ / "ran"), "First\nThird\n");
}

TEST(WordPowerShellFallback, TheScriptNameIsSingleQuotedWithItsQuotesDoubled) {
    const std::vector<std::string> args = powershell_run_script_arguments("Say'It");
    // The size is asserted before any indexing: the program, six options and the command make 8.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[0], POWERSHELL_32_BIT);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                        "Hidden", "-Command"}));
    const std::string& command = args.back();
    EXPECT_NE(command.find("-Namespace JawsApi -Name Native"), std::string::npos);
    EXPECT_NE(command.find(R"([DllImport("C:\Windows\JFWAPI.dll", CharSet = CharSet.Unicode)])"),
              std::string::npos);
    // Inside a single-quoted PowerShell string two quotes stand for one, so Say'It has to be
    // written as Say''It. The call must also be the last thing in the command.
    EXPECT_TRUE(command.ends_with("[void][JawsApi.Native]::JFWRunScript('Say''It')")) << command;
}

}  // namespace
