// 150,000 notes in one open category, planted before the start as the program writes
// them, met through the keys: each Down reads the next note at once (a move alone
// writes nothing; the file is seconds to write at this size).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>

#include "notes/notes_frame.h"
#include "notes/tests/notes_test_support.h"
#include "notes/variant.h"
#include "platform/fake/fake_processes.h"
#include "platform/tests/desk_support.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::notes;
using namespace std::chrono_literals;
using platform::testing::scaled;
using platform::testing::wait_until;
using shell::testing::HeardLog;
using shell::testing::send_keys;

namespace many_notes {

// GoogleTest needs its environments before the tests run, so the call is made while the program's
// globals are set up. The variable exists only for that call, and GoogleTest owns and deletes the
// object.
const auto* const many_notes_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

constexpr int NOTES = 150000;

// Keeps the spoken texts in the test's own vector, which must therefore live longer than the
// speaker that owns this output. Returning true reports the text as spoken.
struct NotesSaid : shell::SpeechOutput {
    explicit NotesSaid(std::vector<std::string>& said) : said(said) {}
    bool speak(std::string_view text, bool) override {
        said.emplace_back(text);
        return true;
    }
    std::vector<std::string>& said;
};

double seconds_of(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace many_notes

using namespace many_notes;

TEST(ManyNotes, EachDownReadsTheNextNoteAtOnce) {
    notes::testing::TempFolder dir;
    {
        // This block ends before the window starts, so the large tree built here is freed and does
        // not sit in memory beside the window's own.
        Json data = default_notes_data();
        Json journal = make_category("Journal");
        // A fixed id, so that expanded_categories can name it. With the category closed its notes
        // would not be rows that Down can reach.
        journal["id"] = "journal";
        for (int i = 0; i < NOTES; ++i)
            journal["children"].push_back(make_note(
                "Day " + std::to_string(i),
                "What happened on day " + std::to_string(i) + ", in a line or two of text."));
        data["items"] = Json::array({std::move(journal)});
        data["expanded_categories"] = Json::array({"journal"});
        ASSERT_TRUE(NotesStore(dir.path()).save(data));
    }
    auto processes = std::make_shared<platform::FakeProcesses>();
    processes->add("jfw.exe");
    platform::set_processes_for_testing(processes);
    std::vector<std::string> said;
    // A copy, so that turning braille off does not change the program's own variant.
    shell::SpeechVariant quiet = quilmo_notes_variant().speech;
    quiet.braille = false;
    shell::Speaker speaker(quiet, nullptr, nullptr, std::make_unique<NotesSaid>(said));
    shell::ManualScheduler scheduler;
    HeardLog log;
    // A tree row is read as its label first ("Day 3, ..." or "Day 3" alone).
    const auto row_read = [&](const std::string& label) {
        // Looks only at what was heard since the last mark. The comma or space after the label
        // matters: "Day 1" alone would also match the start of "Day 10". rfind with position 0
        // tests for a beginning without searching the rest.
        for (const auto& h : log.since_mark())
            if (h.kind == "read" && (h.text == label || h.text.rfind(label + ",", 0) == 0 ||
                                     h.text.rfind(label + " ", 0) == 0))
                return true;
        return false;
    };

    FrameServices services;
    services.data_dir = dir.path();
    services.speaker = &speaker;
    services.scheduler = &scheduler;
    services.program_folder = dir.path() / "program";
    // The weak reference turns null when the window is destroyed, so it cannot point to a deleted
    // frame.
    wxWeakRef<QuilmoNotesFrame> frame = new QuilmoNotesFrame(std::move(services));
    frame->Show();
    shell::force_foreground_window(frame, frame->tree(), quilmo_notes_variant().foreground);
    // The long limit covers loading the file and filling the tree, which are not what is being
    // timed.
    ASSERT_TRUE(wait_until([&] { return row_read("Day 0"); }, 300s))
        << HeardLog::joined(log.read());
    ASSERT_TRUE(shell::testing::wait_focus(frame->tree()));

    // Each Down is timed from its key to the next note heard.
    for (int i = 1; i <= 5; ++i) {
        const std::string label = "Day " + std::to_string(i);
        SCOPED_TRACE(label);
        // Waits for quiet first and marks afterwards, so late speech from the row before lies
        // ahead of the mark and cannot count for this key.
        log.settle(200ms);
        log.mark();
        const auto pressed = std::chrono::steady_clock::now();
        send_keys("Down");
        // Far longer than the 300 ms allowed below, so a slow key still ends in a measured time
        // and not just in a timeout.
        ASSERT_TRUE(wait_until([&] { return row_read(label); }, 60s))
            << HeardLog::joined(log.read());
        const auto took = std::chrono::steady_clock::now() - pressed;
        EXPECT_LT(took, scaled(300ms)) << "Down took " << seconds_of(took) << " s";
        // The editor has to show the same note that was read out, not the one before it.
        EXPECT_EQ(frame->editor()->GetValue().utf8_string(),
                  "What happened on day " + std::to_string(i) + ", in a line or two of text.");
    }
    // Destroy only schedules the removal of a top-level window. Pumping events carries it out
    // while the speaker, scheduler and log it was using still exist.
    frame->Destroy();
    platform::testing::pump(30ms);
    platform::set_processes_for_testing(nullptr);
}
