// Manual recording with real ffmpeg from a loopback web stream that stalls once:
// the watchdog, on the hand-driven scheduler, carries on into part 2, and every
// WAV part the stop leaves has a header sox accepts with the file's real sizes.
#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/mainwindow/record_manual.h"
#include "shell/scheduler.h"

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Builds the number from the highest byte down: 24 08 00 00 (hex) gives 0, 0, 8, then 8 * 256 + 36
// = 2084. The cast keeps bytes above 127 from being sign-extended. The caller must make sure that
// at + 4 bytes exist.
std::uint32_t read_le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

long long size_of(const fs::path& path) { return recording_file_size(path); }

}  // namespace

// Two clocks run here. ffmpeg and the web stream work in real time, while the watchdog moves only
// with the scheduler, so the test waits for the files to reach a known state before each move of
// the scheduler.
TEST(ManualRecordingStream, StallOnceGivesPartTwoAndEveryWavPartHasItsHeader) {
    // The audio, the counter and the flag are used by the server's handlers through references.
    // They are declared before the server so that they outlive it, and the last two are atomic
    // because handlers run on other threads.
    const std::string mp3 = read_bytes(tone_file(".mp3", 20));
    std::atomic<int> connections{0};
    std::atomic<bool> released{false};
    LoopbackServer web;
    web.server().Get("/live", [&](const httplib::Request&, httplib::Response& res) {
        // The increment returns the old value, so the first connection gets 0 and stalls, and the
        // one opened by the restart is served in full.
        const bool stall = connections++ == 0;
        res.set_chunked_content_provider(
            "audio/mpeg",
            [&, stall, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                const std::size_t limit = stall ? mp3.size() / 4 : mp3.size();
                if (sent < limit) {
                    // Sends at most 4096 bytes per call. Returning true keeps the connection and
                    // asks to be called again; false would break it off.
                    const std::size_t n = std::min<std::size_t>(4096, limit - sent);
                    sink.write(mp3.data() + sent, n);
                    sent += n;
                    return true;
                }
                // The first connection goes quiet without closing, as a stalled station does.
                while (stall && !released) std::this_thread::sleep_for(20ms);
                sink.done();
                return true;
            });
    });
    web.start();

    const fs::path folder = fresh_folder("manual-recording-stream");
    UserData settings{{"recording_folder", folder.string()}, {"recording_format", "WAV"}};
    shell::ManualScheduler scheduler;
    std::vector<std::string> errors, statuses;
    // start_recorder and finalise are left as the host provides them, so real ffmpeg does the
    // recording.
    ManualRecordingHost host;
    host.status = [&](const std::string& s) { statuses.push_back(s); };
    host.speak = [](const std::string&) {};
    host.error = [&](const std::string& s) { errors.push_back(s); };
    host.enable_stop = [](bool) {};
    host.save = [] {};
    ManualRecording recording(settings, scheduler, host);
    recording.start(Station{"Loop FM", "Test", web.url("/live"), "Quilmo"});
    ASSERT_TRUE(recording.is_recording()) << (errors.empty() ? "" : errors.back());
    const fs::path first = *recording.recording_path;

    // The first part takes what the stream sent, then stops growing.
    long long seen = -1;
    ASSERT_TRUE(eventually(
        [&] {
            const long long now = size_of(first);
            // Settled means past the 44 bytes of a plain WAV header and unchanged since the last
            // reading. Were the scheduler moved while ffmpeg was still writing, a later check
            // could see growth and the restart would not come at the fourth.
            const bool settled = now > 44 && now == seen;
            seen = now;
            if (!settled) std::this_thread::sleep_for(30ms);
            return settled;
        },
        20s));
    scheduler.advance(15000ms);  // first file check: grown since the start
    // These are the checks at 45, 75, 105 and 135 s, all without growth; the last one starts part
    // 2.
    for (int i = 0; i < 4; ++i) scheduler.advance(30000ms);
    ASSERT_EQ(recording.recording_paths.size(), 2u) << (statuses.empty() ? "" : statuses.back());
    const fs::path second = recording.recording_paths[1];
    EXPECT_EQ(second.filename(), first.stem().string() + " part 2.wav");
    // Part 2 must hold samples before the stop, or the header checks below would have nothing to
    // work on.
    ASSERT_TRUE(eventually([&] { return size_of(second) > 44; }, 20s));
    // Lets the first connection's handler leave its waiting loop, which has no other way out.
    released = true;
    recording.stop_recording(true);
    // The message is evaluated only when the check fails, that is, when there is a first error to
    // read.
    EXPECT_TRUE(errors.empty()) << errors.front();

    for (const fs::path& part : {first, second}) {
        const std::string bytes = read_bytes(part);
        ASSERT_GT(bytes.size(), 44u) << part;
        // The size field at offset 4 counts what follows it, so it is 8 less than the file: a file
        // of 1044 bytes must say 1036. A header not updated at the end of the recording would not
        // match.
        EXPECT_EQ(read_le32(bytes, 4), bytes.size() - 8) << part;
        // With these options sox prints the number of samples, which is parsed as a number below.
        const auto info = platform::run_and_capture({"sox", "--i", "-s", part.string()}, 10s);
        EXPECT_EQ(info.exit_code, 0) << info.stderr_text;
        // sox reads the header and finds the samples in it.
        EXPECT_GT(std::stoll(info.stdout_text), 0) << part;
    }
}

// A recording that fills its disk says so once and stops: no "Trying again" after
// each restart that cannot write, and no empty part left for each.
TEST(ManualRecordingStream, AFullDiskIsToldOnceAndLeavesNoEmptyPart) {
    const std::string mp3 = read_bytes(tone_file(".mp3", 20));
    LoopbackServer web;
    web.server().Get("/live", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "audio/mpeg", [&, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                if (sent >= mp3.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min<std::size_t>(4096, mp3.size() - sent);
                sink.write(mp3.data() + sent, n);
                sent += n;
                return true;
            });
    });
    web.start();

    const fs::path folder = fresh_folder("manual-recording-full-disk");
    // A second of WAV is 176 kB: the disk is full within two.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    // Created only once the mount has succeeded, and before the recording, so it runs after the
    // recording is destroyed. MNT_DETACH takes the mount away even if a file on it is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder};
    UserData settings{{"recording_folder", folder.string()}, {"recording_format", "WAV"}};
    shell::ManualScheduler scheduler;
    std::vector<std::string> errors, said;
    ManualRecordingHost host;
    host.status = [](const std::string&) {};
    host.speak = [&](const std::string& s) { said.push_back(s); };
    host.error = [&](const std::string& s) { errors.push_back(s); };
    host.enable_stop = [](bool) {};
    host.save = [] {};
    ManualRecording recording(settings, scheduler, host);
    recording.start(Station{"Loop FM", "Test", web.url("/live"), "Quilmo"});
    // The process is used through this pointer in the wait below, so a failed start has to end the
    // test here.
    ASSERT_TRUE(recording.recording_process) << (errors.empty() ? "" : errors.back());
    // ffmpeg must have given up by itself before the scheduler moves, so that the first check
    // meets a dead recorder on a full disk.
    ASSERT_TRUE(eventually([&] { return !recording.recording_process->running(); }, 20s))
        << "ffmpeg went on recording on a full disk";

    scheduler.advance(15000ms);
    // Together with the first 15 s this makes 255 s, time enough for several restarts and their
    // messages if the watchdog went on trying.
    for (int i = 0; i < 8; ++i) scheduler.advance(30000ms);
    // Comparing the whole list checks the wording and also that nothing else was reported, before
    // or after.
    EXPECT_EQ(errors, std::vector<std::string>{"The disk is full, so the recording stopped."});
    for (const std::string& words : said) EXPECT_EQ(words.find("Trying again"), std::string::npos);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder)) {
        kept.push_back(entry.path().filename().string());
        EXPECT_GT(fs::file_size(entry.path()), 44u) << entry.path();
    }
    // The small disk was empty when mounted, so each file on it comes from this recording. One
    // file means that the part with the audio stayed and no restart left another.
    EXPECT_EQ(kept.size(), 1u);
}

// A scheduled recording onto a disk that fills: said once as a full disk (not
// "Scheduled recording interrupted. Trying again." at each of five restarts that
// cannot write), and none of the restarts' empty parts is kept.
TEST(ScheduledRecordingStream, AFullDiskIsToldOnceAndLeavesNoEmptyPart) {
    const std::string mp3 = read_bytes(tone_file(".mp3", 20));
    LoopbackServer web;
    web.server().Get("/live", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "audio/mpeg", [&, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                if (sent >= mp3.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min<std::size_t>(4096, mp3.size() - sent);
                sink.write(mp3.data() + sent, n);
                sent += n;
                return true;
            });
    });
    web.start();

    const fs::path folder = fresh_folder("scheduled-recording-full-disk");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder};
    // The extra braces make a list of one record. Its start time equals the test's clock, so the
    // first check starts it, and its 30 minutes outlast the rounds below, so it cannot end just
    // because its time is up.
    UserData settings{{"recording_format", "WAV"},
                      {"recording_schedules",
                       {{{"id", "s1"},
                         {"station_name", "Loop FM"},
                         {"station_category", "Test"},
                         {"stream_url", web.url("/live")},
                         {"source", "Quilmo"},
                         {"recording_folder", folder.string()},
                         {"start_time", "2031-01-01T09:00"},
                         {"duration_minutes", 30},
                         {"repeat", "Once"},
                         {"completed", false},
                         {"suspended", false}}}}};
    LocalDateTime now{2031, 1, 1, 9, 0, 0, 0};
    std::vector<std::string> errors, heard;
    // Calls meant for later are collected here and their delay is ignored; the test runs them
    // itself, round by round.
    std::vector<std::function<void()>> later;
    ScheduleLoopHost host;
    host.start_recorder = start_stream_recorder;
    host.finalise = finalise_recorded_files;
    // Reads the variable at each call, so changing now moves the loop's clock.
    host.now = [&] { return now; };
    host.status = [&](const std::string& s) { heard.push_back(s); };
    host.speak = [&](const std::string& s) { heard.push_back(s); };
    host.error = [&](const std::string& s) { errors.push_back(s); };
    host.save = [] {};
    host.call_later = [&](std::chrono::milliseconds, std::function<void()> fn) {
        later.push_back(std::move(fn));
    };
    RecordingScheduleLoop loop(settings, host);
    loop.check_recording_schedules();
    ASSERT_EQ(loop.active_scheduled_recordings.size(), 1u) << ::testing::PrintToString(errors);
    ASSERT_TRUE(eventually(
        [&] { return !loop.active_scheduled_recordings.front().process->running(); }, 20s))
        << "ffmpeg went on recording on a full disk";

    // The checks of the next minutes, every 15 s, with the calls they leave for later.
    for (int i = 0; i < 12 && !loop.active_scheduled_recordings.empty(); ++i) {
        now = add_minutes(now, 1);
        loop.check_recording_schedules();
        std::vector<std::function<void()>> due;
        // The due calls are moved out first, because running one may add another to later. That
        // one then waits for the next round, and the list being walked does not change.
        due.swap(later);
        for (auto& fn : due) fn();
    }
    EXPECT_TRUE(loop.active_scheduled_recordings.empty());
    EXPECT_EQ(errors, std::vector<std::string>{
                          "The disk is full, so the scheduled recording for Loop FM stopped."});
    // Status texts and spoken words share this list, so a retry message is caught whichever way it
    // was given.
    for (const std::string& words : heard)
        EXPECT_EQ(words.find("Trying again"), std::string::npos) << words;
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder)) {
        kept.push_back(entry.path().filename().string());
        EXPECT_GT(fs::file_size(entry.path()), 44u) << entry.path();
    }
    EXPECT_EQ(kept.size(), 1u) << ::testing::PrintToString(kept);
}
