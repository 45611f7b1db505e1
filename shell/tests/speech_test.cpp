/*
 * Drives a Speaker with a hand-moved clock and checks what reaches its outputs: the spoken text,
 * the status bar callback, the Braille status file and the script run after the quiet time. The
 * SpeakerTest fixture gathers these in vectors, and each recorded script run also copies the
 * status file as it stood at that moment, which ties the write to the run. The status file path
 * and the diagnostics folder are set before a Speaker is made. The last tests put a fake screen
 * reader in place for the whole process to check how run_jaws_script calls a script, falls back
 * and reports failure.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>

#include "platform/fake/fake_screen_reader.h"
#include "shell/braille_status.h"
#include "shell/diagnostics.h"
#include "shell/jaws_scripts.h"
#include "shell/speech.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

namespace fs = std::filesystem;
using namespace quilmo::shell;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;

namespace {

const auto* const speech_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Records each text before returning `works`, so a test can play failing speech and still see what
// was tried.
struct RecordingOutput : SpeechOutput {
    struct Said {
        std::string text;
        bool interrupt;
    };
    explicit RecordingOutput(std::vector<Said>* said, bool works = true)
        : said(said), works(works) {}
    bool speak(std::string_view text, bool interrupt) override {
        said->push_back({std::string(text), interrupt});
        return works;
    }
    // Borrowed from the fixture, whose vector must outlive the Speaker that owns this output.
    std::vector<Said>* said;
    bool works;
};

// The expected file bytes: a byte order mark, then each unit low byte first, so U+00E9 becomes E9
// 00.
std::string utf16(const std::u16string& s) {
    std::string out = "\xFF\xFE";
    for (char16_t c : s) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

class SpeakerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUILMO_BRAILLE_STATUS_FILE", (dir / "BrailleSupport/BrailleStatus.txt").c_str(),
                 1);
        configure_diagnostics(media_record().diagnostics, dir / "data");
    }
    void TearDown() override {
        ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
        // The temporary folder is removed only after TearDown, so diagnostics are turned away from
        // it first.
        configure_diagnostics({}, {});
    }
    // The Speaker's callbacks hold `this`, so it must not outlive the fixture; the tests keep it
    // in a local. A null scheduler is allowed and means no pause.
    std::unique_ptr<Speaker> make(const SpeechVariant& v, Scheduler* s, bool works = true) {
        auto speaker = std::make_unique<Speaker>(
            v, s, [this](const std::string& t) { status.push_back(t); },
            std::make_unique<RecordingOutput>(&said, works));
        // Takes the place of the real script call. Reading the file here, and not at the end of
        // the test, shows that it was already written when the script ran.
        speaker->set_script_runner([this](std::string_view name) {
            scripts.push_back({std::string(name), clock.now(),
                               read_bytes(dir / "BrailleSupport/BrailleStatus.txt")});
        });
        return speaker;
    }
    std::string log_text() { return read_bytes(dir / "data/media_centre_diagnostics.txt"); }

    struct ScriptRun {
        std::string name;
        Milliseconds at;
        std::string file_bytes;
    };
    TempDir dir;
    ManualScheduler clock;
    std::vector<RecordingOutput::Said> said;
    std::vector<std::string> status;
    std::vector<ScriptRun> scripts;
    const SpeechVariant& media = media_record().speech;
};

TEST(BrailleStatusFile, BytesAreTrimmedUtf16WithCrLfInside) {
    // A lone line feed becomes CR LF, an existing CR LF is not doubled, the two UTF-8 bytes of the
    // accented letter become one unit, and the mixed white space at the end goes.
    EXPECT_EQ(braille_status_bytes("  Playing\nStation \xc3\xa9\r\nthree\r \n"),
              utf16(u"Playing\r\nStation \u00e9\r\nthree"));
    EXPECT_EQ(braille_status_bytes("x"), std::string("\xFF\xFEx\0", 4));
}

TEST_F(SpeakerTest, ABurstRunsTheScriptOnceAfterTheQuietTime) {
    auto speaker = make(media, &clock);
    speaker->say("first");
    clock.advance(50ms);
    speaker->say("second");
    clock.advance(50ms);
    speaker->say("third\nline");
    // The texts come at 0, 50 and 100 ms. With a delay of 120 ms the run is due at 220, because
    // each text starts the pause again.
    const auto third_at = clock.now();
    clock.advance(119ms);
    EXPECT_TRUE(scripts.empty());
    // Goes far past the due time on purpose: the scheduler shows a task its own due time, so the
    // run is still stamped 120 ms after the third text.
    clock.advance(1000ms);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].name, "BrailleQuilmoStatus");
    EXPECT_EQ(scripts[0].at - third_at, 120ms);
    EXPECT_EQ(scripts[0].file_bytes, utf16(u"third\r\nline"));
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[2].text, "third\nline");
    EXPECT_FALSE(speaker->braille_pending());
}

TEST_F(SpeakerTest, WrittenAfterThePauseOnlyTheLastOfABurstReachesTheFileCollapsed) {
    SpeechVariant v = media;
    v.braille_delay_ms = 175;
    v.allow_interrupt = false;
    v.braille_collapse_white_space = true;
    v.braille_write_after_pause = true;
    auto speaker = make(v, &clock);
    const fs::path file = dir / "BrailleSupport/BrailleStatus.txt";
    speaker->say("first", true);
    clock.advance(50ms);
    speaker->say("   ");  // dropped for Braille: the pending message stays
    clock.advance(50ms);
    speaker->say("  Contact \t added.\n ");
    // The last text came at 100 ms, so with a delay of 175 the write is due at 275; this stops at
    // 274, when no file may exist yet.
    clock.advance(174ms);
    EXPECT_FALSE(fs::exists(file));
    clock.advance(1ms);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].file_bytes, utf16(u"Contact added."));
    // The text was said with interrupt true, but allow_interrupt false in the variant wins.
    EXPECT_FALSE(said[0].interrupt);
}

TEST_F(SpeakerTest, ADroppedPendingStatusIsNeitherWrittenNorRunAndTheNextOneIs) {
    SpeechVariant v = media;
    v.braille_write_after_pause = true;
    auto speaker = make(v, &clock);
    const fs::path file = dir / "BrailleSupport/BrailleStatus.txt";
    speaker->say("Closing");
    clock.advance(50ms);
    // Dropped 50 ms into the pause. As this variant writes only after the pause, neither file nor
    // script may follow, yet the Speaker must stay usable for the next text.
    speaker->drop_pending_braille();
    EXPECT_FALSE(speaker->braille_pending());
    clock.advance(1s);
    EXPECT_TRUE(scripts.empty());
    EXPECT_FALSE(fs::exists(file));
    speaker->say("Again");
    clock.advance(120ms);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].file_bytes, utf16(u"Again"));
}

TEST_F(SpeakerTest, EmptyAndBlankTextsReachSpeechButNotBraille) {
    auto speaker = make(media, &clock);
    speaker->say("");
    speaker->say("   ", true);
    clock.advance(1s);
    EXPECT_TRUE(scripts.empty());
    EXPECT_FALSE(fs::exists(dir / "BrailleSupport/BrailleStatus.txt"));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].text, "");
    EXPECT_TRUE(said[1].interrupt);
}

TEST_F(SpeakerTest, SpeechOnlyMessagesLeaveTheBrailleStatusAlone) {
    // Braille needs both the variant's say_brailles and a message that isn't speech_only; either
    // one alone can switch it off.
    struct Case {
        const char* name;
        bool say_brailles;
        SayBraille choice;
        bool brailled;
    };
    for (const Case& c :
         {Case{"the program's default", true, SayBraille::program_default, true},
          Case{"this message", true, SayBraille::speech_only, false},
          Case{"the program's messages", false, SayBraille::program_default, false}}) {
        SCOPED_TRACE(c.name);
        SpeechVariant v = media;
        v.say_brailles = c.say_brailles;
        // The cases share one fixture, so the records and the file of the case before must go, or
        // they would be counted again.
        scripts.clear();
        said.clear();
        fs::remove(dir / "BrailleSupport/BrailleStatus.txt");
        auto speaker = make(v, &clock);
        speaker->say("Live spelling alerts on", false, c.choice);
        clock.advance(1s);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(scripts.size(), c.brailled ? 1u : 0u);
        EXPECT_EQ(fs::exists(dir / "BrailleSupport/BrailleStatus.txt"), c.brailled);
        // What the program sends to Braille itself still goes there.
        speaker->send_to_braille("Saved");
        clock.advance(1s);
        // In the first case the file already held the spoken text, so the exact match also shows
        // that a new status replaces the old one.
        EXPECT_EQ(read_bytes(dir / "BrailleSupport/BrailleStatus.txt"), utf16(u"Saved"));
    }
}

TEST_F(SpeakerTest, NoSpeechShowsTheStatusBarText) {
    // Output that reports failure is what sends the text to the status bar callback.
    auto speaker = make(media, &clock, /*works=*/false);
    speaker->say("Station saved");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "Station saved");
}

TEST_F(SpeakerTest, WithoutATimerTheScriptRunsAtOnce) {
    // With no scheduler there is nothing to wait on: each say runs the script before it returns,
    // so two texts give two runs instead of one.
    auto speaker = make(media, nullptr);
    speaker->say("one");
    speaker->say("two");
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1].file_bytes, utf16(u"two"));
}

TEST_F(SpeakerTest, QuietVariantNeitherBraillesNorSpeaksEmptyText) {
    // This record differs from the media one in four ways seen here: empty text is not spoken,
    // interrupt is ignored, nothing is brailled, and failed speech leaves the status bar alone.
    auto speaker = make(model_record().speech, &clock, /*works=*/false);
    speaker->say("");
    speaker->say("Word added", true);
    clock.advance(1s);
    EXPECT_TRUE(scripts.empty());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_FALSE(said[0].interrupt);
    EXPECT_TRUE(status.empty());
}

TEST_F(SpeakerTest, FailuresAreLoggedNotThrown) {
    auto speaker = make(media, &clock);
    // The exception is thrown while the clock advances, inside the delayed task, so it must be
    // caught there and logged with its type name.
    speaker->set_script_runner(
        [](std::string_view) { throw JawsScriptError("JFWAPI was not found: x"); });
    speaker->say("hello");
    clock.advance(200ms);
    EXPECT_NE(log_text().find(
                  "Could not call Braille status script. JawsScriptError: JFWAPI was not found: x"),
              std::string::npos);
    // A status file that cannot be written: still spoken, logged, nothing scheduled.
    ::setenv("QUILMO_BRAILLE_STATUS_FILE", (dir / "data/media_centre_diagnostics.txt/x").c_str(),
             1);
    said.clear();
    speaker->say("again");
    EXPECT_EQ(said.size(), 1u);
    EXPECT_FALSE(speaker->braille_pending());
    EXPECT_NE(log_text().find("Could not write Braille status message. "), std::string::npos);
}

// Fails the direct call without recording it, so calls() shows only what went through the
// launcher.
class DirectCallFails : public platform::FakeScreenReader {
  public:
    bool run_script(std::string_view) override { return false; }
};

class JawsScriptTest : public SpeakerTest {
  protected:
    void TearDown() override {
        // The fake is set for the whole process and would otherwise stay in place for later tests.
        platform::set_screen_reader_for_testing(nullptr);
        SpeakerTest::TearDown();
    }
};

TEST_F(JawsScriptTest, ScriptPaths) {
    auto reader = std::make_shared<platform::FakeScreenReader>();
    platform::set_screen_reader_for_testing(reader);
    run_jaws_script("  BrailleQuilmoStatus ");
    ASSERT_EQ(reader->calls().size(), 1u);
    EXPECT_EQ(reader->calls()[0],
              (platform::FakeScreenReader::Call{"script", "BrailleQuilmoStatus", false}));

    // Caught by hand because the message is checked too; FAIL() covers the case where nothing is
    // thrown.
    try {
        run_jaws_script("  ");
        FAIL();
    } catch (const JawsScriptError& e) {
        EXPECT_STREQ(e.what(), "No JAWS script was specified.");
    }
    // Still the one call from before: a blank name is turned down before the reader is reached.
    EXPECT_EQ(reader->calls().size(), 1u);

    reader->available = false;
    try {
        run_jaws_script("SoundUp");
        FAIL();
    } catch (const JawsScriptError& e) {
        // rfind with position 0 is a starts-with test; the rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("JFWAPI was not found: ", 0), 0u);
    }
}

TEST_F(JawsScriptTest, FailedDirectCallFallsBackToTheLauncher) {
    auto reader = std::make_shared<DirectCallFails>();
    platform::set_screen_reader_for_testing(reader);
    // Quotes, a backtick and a command substitution must reach the launcher letter for letter,
    // with nothing expanded or stripped.
    const std::string name = "Say\"`$(rm -rf x)";
    run_jaws_script(name);
    ASSERT_EQ(reader->calls().size(), 1u);
    EXPECT_EQ(reader->calls()[0].kind, "launcher");
    EXPECT_EQ(reader->calls()[0].text, name);
    EXPECT_NE(log_text().find("Direct JFWAPI script call failed for " + name + ". "),
              std::string::npos);

    // With the direct call and the launcher both failing there is no way left, and only then does
    // the caller get an exception.
    reader->launcher_available = false;
    EXPECT_THROW(run_jaws_script("SoundDown"), JawsScriptError);
}

}  // namespace
