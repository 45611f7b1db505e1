// The running instance's reading of a second start: the command table, the
// command file's freshness and its one retry, the files a play request keeps and
// the screen-reader verdict of one process snapshot.
#include <chrono>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/instance_commands.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using K = InstanceActionKind;

// Rows expecting Restore show requests that lack what their action needs: an unknown or absent
// action, a blank or absent path, a station without stream_url, a paths value that is no list or
// holds nothing usable, or JSON that is not an object. Text values come back trimmed, so "
// /m/a.mp3 " gives "/m/a.mp3", and the task " sound_control " gives the title "Sound Control".
TEST(InstanceCommands, EachActionAndItsCondition) {
    // A row that leaves force_focus out expects false. Only a JSON true sets it, as the edit_tags
    // row with the string "yes" shows; open_audio_converter is the exception, being true without
    // the key and false only when told so.
    struct Case {
        const char* command;
        K kind;
        const char* detail;  // path, task or station name
        bool force_focus = false;
    } cases[] = {
        {R"({"action": "none"})", K::None, ""},
        {R"([1, 2])", K::Restore, ""},
        {R"("play_files")", K::Restore, ""},
        {R"({})", K::Restore, ""},
        {R"({"action": "dance"})", K::Restore, ""},
        {R"({"action": "open_file", "path": "  /m/a.mp3 "})", K::OpenFile, "/m/a.mp3"},
        {R"({"action": "open_file", "path": "   "})", K::Restore, ""},
        {R"({"action": "play_folder", "path": "/m", "force_focus": true})", K::PlayFolder, "/m",
         true},
        {R"({"action": "queue_file", "path": "/m/q.ogg", "force_focus": true})", K::QueueFile,
         "/m/q.ogg", true},
        {R"({"action": "queue_file"})", K::Restore, ""},
        {R"({"action": "convert_file", "path": "/m/c.wav"})", K::ConvertFile, "/m/c.wav"},
        {R"({"action": "edit_tags", "path": "/m/t.mp3", "force_focus": "yes"})", K::EditTags,
         "/m/t.mp3"},
        {R"({"action": "open_audio_converter"})", K::OpenAudioConverter, "", true},
        {R"({"action": "open_audio_converter", "force_focus": false})", K::OpenAudioConverter, ""},
        {R"({"action": "show_task", "task": " sound_control "})", K::ShowTask, "Sound Control"},
        {R"({"action": "show_task", "task": "cd"})", K::Restore, ""},
        {R"({"action": "show_task", "task": "weather"})", K::Restore, ""},
        {R"({"action": "play_station", "station": {"name": "", "stream_url": "http://s/x"}})",
         K::PlayStation, "Station"},
        {R"({"action": "play_station", "station": {"name": "Alpha"}})", K::Restore, ""},
        {R"({"action": "play_station"})", K::Restore, ""},
        {R"({"action": "play_files", "paths": ["", " ", 7]})", K::Restore, ""},
        {R"({"action": "play_files", "paths": "/m/a.mp3"})", K::Restore, ""},
    };
    for (const auto& c : cases) {
        const InstanceAction action = plan_single_instance_command(ordered_json::parse(c.command));
        EXPECT_EQ(action.kind, c.kind) << c.command;
        // One column serves three fields: the station's name when the plan holds a station, the
        // task for ShowTask, and the path for the rest. A kind without any of them, such as None,
        // compares its empty path with "".
        const std::string detail = action.station               ? action.station->name
                                   : action.kind == K::ShowTask ? action.task
                                                                : action.path;
        // A refused request may leave anything in its detail fields, so these are not compared for
        // a Restore; its force_focus still has to be false.
        if (c.kind != K::Restore) {
            EXPECT_EQ(detail, c.detail) << c.command;
        }
        EXPECT_EQ(action.force_focus, c.force_focus) << c.command;
    }

    // Blank entries are dropped and the others trimmed, but the sender's order stays: b.mp3
    // remains ahead of a.mp3. Putting files in natural order is left to play_request_media_paths.
    const InstanceAction files = plan_single_instance_command(ordered_json::parse(
        R"({"action": "play_files", "paths": [" /m/b.mp3", "", "/m/a.mp3 "]})"));
    EXPECT_EQ(files.kind, K::PlayFiles);
    EXPECT_EQ(files.paths, (std::vector<std::string>{"/m/b.mp3", "/m/a.mp3"}));

    // A station needs only its stream_url. The blank category becomes "Radio" and the source
    // "Preset", which differs from the "Quilmo" a Station built directly carries.
    const InstanceAction station = plan_single_instance_command(ordered_json::parse(
        R"({"action": "play_station", "station": {"stream_url": "http://s/x", "category": ""}})"));
    // Stops the test here when no station came back, since the next lines dereference it.
    ASSERT_TRUE(station.station);
    EXPECT_EQ(station.station->category, "Radio");
    EXPECT_EQ(station.station->source, "Preset");
}

// The second argument is the reader's clock in milliseconds. At 1800, a sender started at 1000 and
// a command created at 1500 give 800 and 300. A time that is absent or no number, such as "soon",
// drops its part of the line, and a command that is not an object is logged as a restore.
TEST(InstanceCommands, TimingTextCountsOnlyWholeNumbers) {
    EXPECT_EQ(
        single_instance_timing_text(
            ordered_json::parse(
                R"({"action": "play_files", "process_start_ms": 1000, "created_at_ms": 1500})"),
            1800),
        "single instance command received; action=play_files; since_sender_start_ms=800; "
        "since_created_ms=300");
    EXPECT_EQ(single_instance_timing_text(
                  ordered_json::parse(R"({"action": "none", "created_at_ms": "soon"})"), 1800),
              "single instance command received; action=none");
    EXPECT_EQ(single_instance_timing_text(ordered_json::parse("[1]"), 0),
              "single instance command received; action=restore");
}

// Of eight paths four remain. The text file, the absent file and the folder drop out, and
// "./b.mp3" is the same file as "b.mp3", so it counts once. track9 comes before track10 because
// digits compare as numbers.
TEST(InstanceCommands, PlayRequestKeepsEachPlayableFileOnceInNaturalOrder) {
    const fs::path folder = testing::fresh_folder("play-request");
    for (const char* name : {"b.mp3", "a.MP3", "track10.ogg", "track9.ogg", "notes.txt"})
        testing::write_bytes(folder / name, "x");
    // A folder with a playable extension, which shows that the name alone does not let a path
    // through.
    fs::create_directories(folder / "sub.mp3");
    const std::string f = folder.string() + "/";
    const auto kept = play_request_media_paths({f + "b.mp3", f + "track10.ogg", f + "notes.txt",
                                                f + "missing.mp3", f + "sub.mp3", f + "a.MP3",
                                                f + "./b.mp3", f + "track9.ogg"});
    EXPECT_EQ(kept, (std::vector<std::string>{f + "a.MP3", f + "b.mp3", f + "track9.ogg",
                                              f + "track10.ogg"}));
}

// The reader's clock is the fixture's now_ms, so tests set a file's age without sleeping or
// touching its time stamp. One reader lives through a whole test because it remembers between
// calls whether a retry was already asked for.
class CommandFile : public ::testing::Test {
  protected:
    void SetUp() override { file = testing::fresh_folder("command-file") / "command.json"; }
    // The file, last written `age_ms` before the reader's clock.
    void write(const std::string& bytes, long long age_ms) {
        // The clock is placed relative to the time the file system recorded, not the other way
        // round: a file stamped 10000 with an age of 300 puts now_ms at 10300.
        testing::write_bytes(file, bytes);
        const auto written = fs::last_write_time(file);
        // file_clock may count from another epoch than the system clock, so the time is converted
        // before its milliseconds are taken; without that the ages would be meaningless.
        now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::file_clock::to_sys(written).time_since_epoch())
                     .count() +
                 age_ms;
    }
    fs::path file;
    long long now_ms = 0;
    // Captures the fixture itself, so each reading sees the current now_ms and a test can move
    // time on between two calls.
    SingleInstanceCommandReader reader{[this] { return now_ms; }};
};

// The second argument of take asks for a recent file. With it, 121 seconds is too old and the file
// stays where it is; without it, the same file is taken. A taken file is deleted, so the next
// reading cannot carry the command out again.
TEST_F(CommandFile, FreshnessAndWhatIsTaken) {
    EXPECT_EQ(reader.take(file, true).outcome, CommandFileOutcome::Missing);

    write(R"({"action": "none"})", 121000);
    EXPECT_EQ(reader.take(file, true).outcome, CommandFileOutcome::Stale);
    EXPECT_TRUE(fs::exists(file));
    CommandFileResult taken = reader.take(file, false);  // the message takes any age
    EXPECT_EQ(taken.outcome, CommandFileOutcome::Taken);
    EXPECT_EQ(taken.command, ordered_json::parse(R"({"action": "none"})"));
    EXPECT_FALSE(fs::exists(file));

    // A link in place of the file is never followed: removed unread.
    const fs::path elsewhere = file.parent_path() / "elsewhere.json";
    // The target holds a valid command on purpose: had the link been followed, the outcome would
    // be Taken instead of Missing. Only the link goes, its target stays.
    testing::write_bytes(elsewhere, R"({"action": "play_folder", "path": "/"})");
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(reader.take(file, false).outcome, CommandFileOutcome::Missing);
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_TRUE(fs::exists(elsewhere));

    // Five seconds is recent enough to be taken, yet too old for broken text to count as half
    // written, unlike the 300 ms in the next test. Unreadable or empty text therefore becomes a
    // restore at once, without waiting.
    struct Case {
        const char* bytes;
        const char* command;
    } cases[] = {
        {"[1, 2]", "[1, 2]"},  // the handler restores for a non-object
        {"{not json", R"({"action": "restore"})"},
        {"", R"({"action": "restore"})"},
    };
    for (const auto& c : cases) {
        write(c.bytes, 5000);
        taken = reader.take(file, true);
        EXPECT_EQ(taken.outcome, CommandFileOutcome::Taken) << c.bytes;
        EXPECT_EQ(taken.command, ordered_json::parse(c.command)) << c.bytes;
        EXPECT_FALSE(fs::exists(file)) << c.bytes;
    }
}

TEST_F(CommandFile, AFileStillBeingWrittenIsReadOnceMoreLater) {
    // Half written: left in place, and one retry asked for.
    write(R"({"action": "play_fi)", 300);
    // The text ends in the middle of a string and the file is only 300 ms old, so the reader
    // assumes the sender is still writing.
    CommandFileResult first = reader.take(file, true);
    EXPECT_EQ(first.outcome, CommandFileOutcome::Waiting);
    EXPECT_EQ(first.retry_in_ms, SINGLE_INSTANCE_COMMAND_RETRY_MS);
    // The timer and the message meanwhile leave it alone and ask for no second retry.
    for (bool recent : {true, false}) {
        // A retry_in_ms of 0 tells the caller to start no timer. The clock has not moved, so only
        // the reader's memory of the pending retry makes this answer differ from the first.
        CommandFileResult again = reader.take(file, recent);
        EXPECT_EQ(again.outcome, CommandFileOutcome::Waiting);
        EXPECT_EQ(again.retry_in_ms, 0);
        EXPECT_TRUE(fs::exists(file));
    }
    // Finished by the time of the retry: carried out as written.
    write(R"({"action": "play_files", "paths": ["/m/a.mp3"]})", 1300);
    // The third argument marks this call as the promised retry, which settles the file whatever it
    // holds.
    CommandFileResult retried = reader.take(file, false, true);
    EXPECT_EQ(retried.outcome, CommandFileOutcome::Taken);
    EXPECT_EQ(retried.command.value("action", ""), "play_files");
    EXPECT_FALSE(fs::exists(file));

    // Still broken at the retry: it was never a command, so it is a restore.
    write("{", 200);
    // Waiting again shows that taking the previous file cleared the pending retry.
    EXPECT_EQ(reader.take(file, true).outcome, CommandFileOutcome::Waiting);
    // Ages the unchanged file from 200 to 1200 ms, as if the retry's delay had passed.
    now_ms += 1000;
    CommandFileResult broken = reader.take(file, false, true);
    EXPECT_EQ(broken.outcome, CommandFileOutcome::Taken);
    EXPECT_EQ(broken.command, ordered_json::parse(R"({"action": "restore"})"));
    EXPECT_FALSE(fs::exists(file));
    // The next young broken file gets its own retry.
    write("{", 100);
    // Settling the broken file as a restore clears the pending retry as well, so the full delay is
    // asked for again.
    EXPECT_EQ(reader.take(file, true).retry_in_ms, SINGLE_INSTANCE_COMMAND_RETRY_MS);
}

// A name matches in any case, through either the executable or argv[0], but must be whole: "jfw"
// without ".exe" does not count. NVDA and Narrator win over a running JAWS, whichever is listed
// first. An empty list means the snapshot failed, not that no reader runs.
TEST(ScreenReaderVerdict, OneSnapshot) {
    auto process = [](const char* exe, const char* argv0 = "") {
        platform::ProcessInfo info;
        info.exe_name = exe;
        info.argv0_name = argv0;
        return info;
    };
    using V = ScreenReaderVerdict;
    struct Case {
        std::vector<platform::ProcessInfo> snapshot;
        V verdict;
    } cases[] = {
        {{}, V::SnapshotFailed},
        {{process("bash"), process("JFW.EXE")}, V::JawsRuns},
        {{process("sleep", "jfw.exe")}, V::JawsRuns},
        {{process("bash"), process("jfw")}, V::JawsMissing},
        {{process("jfw.exe"), process("nvda.exe")}, V::NvdaRuns},
        {{process("Narrator.exe"), process("jfw.exe")}, V::NarratorRuns},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(screen_reader_verdict(cases[i].snapshot), cases[i].verdict) << i;
}

}  // namespace
}  // namespace quilmo::media
