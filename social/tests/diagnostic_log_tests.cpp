// The lag log's lines, its rotation and its writer off the caller's thread, the
// compose log's switch and key names, and the fault log of a faulting process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/defs.h>

#include <regex>
#include <thread>

#include <quilmo/platform/paths.h>

#include "base/tests/test_paths.h"
#include "base/text.h"
#include "social/core/diagnostic_log.h"
#include "social/core/storage.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;

namespace {

// Polls with a deadline until the file holds `lines` lines.
std::vector<std::string> wait_for_lines(const fs::path& file, size_t lines) {
    // At the deadline the lines read so far are returned, so a writer that stalls shows up as a
    // failed count in the caller instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> out;
    while (std::chrono::steady_clock::now() < deadline) {
        // Splitting at the line feed leaves the carriage return on each line, which the callers
        // can then check. Text ending in a line feed yields one empty last piece, removed so that
        // it doesn't count as a line.
        out = quilmo::base::split(read_all(file), '\n');
        if (!out.empty() && out.back().empty()) out.pop_back();
        if (out.size() >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
}

TEST(SocialLagLog, LinesKeepEachDetailOnOneQuotedLine) {
    TempDir dir;
    DiagnosticLogger logger(dir.path);
    // Backslashes and quotes are escaped, and the carriage return and line feed become a space
    // each, hence the two spaces before next. Long values are cut to 597 characters plus three
    // dots, 600 in all. In "spaced" the cut falls one space after the 596 letters; that space is
    // trimmed before the dots go on.
    logger.log("app_start", {{"data_folder", "C:\\data \"x\"\r\nnext"},
                             {"frozen", true},
                             {"count", 3},
                             {"long", std::string(700, 'a') + "   tail"},
                             {"spaced", std::string(596, 'b') + "    cut here"},
                             {"word", "  caf\xC3\xA9  "}});
    logger.close();
    const auto lines = wait_for_lines(logger.path(), 1);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.back(), '\r');
    EXPECT_TRUE(std::regex_search(
        line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} app_start data_folder=)")))
        << line;
    EXPECT_NE(line.find(R"(data_folder="C:\\data \"x\"  next" frozen="True" count="3")"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" long=\"" + std::string(597, 'a') + "...\""), std::string::npos);
    EXPECT_NE(line.find(" spaced=\"" + std::string(596, 'b') + "...\""), std::string::npos);
    EXPECT_NE(line.find(" word=\"caf\xC3\xA9\"\r"), std::string::npos);
}

TEST(SocialLagLog, AnOversizedLogIsSetAsideAtStart) {
    TempDir dir;
    const fs::path folder = dir / "Diagnostics";
    fs::create_directories(folder);
    // The limit itself is still allowed: 2000000 bytes stay in place and one more byte moves the
    // log to the previous name, replacing what was there. The 5 expected below is the length of
    // "older", left alone when nothing rotates.
    for (const auto& [size, rotates] : {std::pair{2000001, true}, std::pair{2000000, false}}) {
        write_all(folder / "LagLog.txt", std::string(size_t(size), 'x'));
        write_all(folder / "LagLog.previous.txt", "older");
        DiagnosticLogger logger(dir.path);
        logger.close();
        // After a rotation no LagLog.txt exists although a logger was started and closed: the new
        // file isn't made until there is a line to write.
        EXPECT_EQ(fs::exists(folder / "LagLog.txt"), !rotates) << size;
        EXPECT_EQ(fs::file_size(folder / "LagLog.previous.txt"), rotates ? size_t(size) : 5u);
        fs::remove(folder / "LagLog.txt");
    }
}

TEST(SocialLagLog, LogReturnsWhileTheWriterIsStuckOnAFifoNobodyReads) {
    TempDir dir;
    const fs::path folder = dir / "Diagnostics";
    fs::create_directories(folder);
    // Opening a FIFO for writing blocks until someone opens it for reading. A log or close that
    // waited for the file would therefore hang this test.
    ASSERT_EQ(::mkfifo((folder / "LagLog.txt").c_str(), 0600), 0);
    {
        DiagnosticLogger logger(dir.path, {true, std::chrono::milliseconds(0)});
        for (int i = 0; i < 1000; ++i) logger.log("activation_request", {{"n", i}});
        logger.close();
    }
    // Now read the pipe: the writer, still alive, delivers its lines.
    const int fd = ::open((folder / "LagLog.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[256];
    // The logger was destroyed at the end of the block above, yet a line arrives. The writer must
    // therefore hold its own share of the queue and path, not reach back into the logger.
    EXPECT_GT(::read(fd, buffer, sizeof buffer), 0);
    ::close(fd);
}

TEST(SocialComposeLog, TheSwitchReadsTrimmedWordsAndTheLogAppendsPlainValues) {
    // Case and outer spaces are ignored, and only the listed words count: "2" is off, so a nonzero
    // number alone does not switch the log on.
    const std::pair<const char*, bool> cases[] = {{" Yes ", true}, {"1", true},  {"ON", true},
                                                  {"true", true},  {"2", false}, {"", false},
                                                  {"no", false}};
    for (const auto& [value, on] : cases) EXPECT_EQ(compose_switch_value_is_on(value), on) << value;

    TempDir dir;
    // The compose log finds its folder through this stored pointer, which outlives the test and is
    // cleared again below, as is the forced switch.
    save_data_folder_pointer(dir / "QuilmoData" / "QuilmoSocial");
    const fs::path log = dir / "QuilmoData/QuilmoSocial/Diagnostics/ComposeEditLag.txt";
    set_compose_diagnostics_for_testing(false);
    compose_diagnostic_log("key_down");
    EXPECT_FALSE(fs::exists(log));
    set_compose_diagnostics_for_testing(true);
    const KeyPress key{WXK_HOME, true, false, true};
    compose_diagnostic_log("key_down", {{"key", compose_key_name(key)},
                                        {"modifiers", compose_key_modifiers(key)},
                                        {"navigation", is_text_navigation_key(key)},
                                        {"text", "a\nb"}});
    set_compose_diagnostics_for_testing(std::nullopt);
    save_data_folder_pointer({});
    const std::string text = read_all(log);
    // The match covers the whole file, so the call made while the switch was off left nothing
    // behind. The \n inside the pattern is a real line feed: unlike the lag log, this one writes a
    // value's line break as it is.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \| key_down \| key=Home \| )"
                         R"(modifiers=Control\+Shift \| navigation=True \| text=a\nb\r\n)")))
        << text;
}

TEST(SocialComposeLog, KeyNames) {
    // A key without a name of its own is written as its decimal key code, so 'A' gives 65.
    const std::pair<KeyPress, std::string> names[] = {
        {{WXK_LEFT}, "Left"},    {{WXK_PAGEDOWN}, "PageDown"},
        {{WXK_RETURN}, "Enter"}, {{WXK_NUMPAD_ENTER}, "NumpadEnter"},
        {{'A'}, "65"},           {{WXK_F5}, std::to_string(WXK_F5)}};
    for (const auto& [key, name] : names) EXPECT_EQ(compose_key_name(key), name);
    EXPECT_EQ(compose_key_modifiers({'A'}), "None");
    EXPECT_EQ(compose_key_modifiers({'A', true, true, true}), "Control+Alt+Shift");
    EXPECT_TRUE(is_text_navigation_key({WXK_PAGEUP}));
    EXPECT_FALSE(is_text_navigation_key({WXK_RETURN}));
}

TEST(SocialFaultLog, AFaultWritesItsKindAndEveryThreadsStack) {
    TempDir dir;
    // The fault kills its process, so it happens in a child program, which must have been built
    // into the test binary folder. A nonzero exit status shows that it did not end normally.
    const std::string child = (quilmo::testing::test_bin_dir() / "social_fault_child").string();
    EXPECT_NE(run_shell(quoted(child) + " " + quoted(dir.path.string()) + " 2>/dev/null"), 0);
    const std::string text = read_all(dir / "Diagnostics/FaultLog.txt");
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(^\r\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d fault logging enabled\r\n)")))
        << text;
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    size_t stacks = 0;
    // Each stack in the log opens with "Thread ", so counting that word counts the stacks: three
    // are expected.
    for (size_t at = text.find("Thread "); at != std::string::npos;
         at = text.find("Thread ", at + 1))
        ++stacks;
    EXPECT_EQ(stacks, 3u) << text;
    EXPECT_NE(text.find("social_fault_child"), std::string::npos) << text;
}

}  // namespace
