// The simple window on the virtual desktop: sorting keeps every other item in its
// place (byte for byte as Python writes the result), a quick note written while it
// is open survives its next store, its keys, and the switch to the advanced window.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "notes/notes_dialogs.h"
#include "notes/simple_notes_frame.h"
#include "notes/tests/notes_test_support.h"
#include "notes/variant.h"
#include "platform/fake/fake_processes.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::notes;
using namespace std::chrono_literals;
using notes::testing::read_bytes;
using shell::testing::last_said;
using shell::testing::pump;
using shell::testing::wait_until;

namespace {

// Opens the real simple window on a temporary data folder and drives it by direct calls or by key
// presses, then checks the file, the list, the editor and what was spoken. The fixture supplies
// the speaker, scheduler and mode switch that the window borrows, so they must outlive it. Most
// checks read the file back from disk, because the window shares it with other writers. Key
// presses are handled later by the event loop, so those tests wait for a result before they check
// it.
const auto* const notes_simple_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// The given id replaces the one from `make_note`, so tests can name a note and compare whole
// files.
Json simple_note(const std::string& id, const std::string& title) {
    Json n = make_note(title, "text of " + title);
    n["id"] = id;
    return n;
}

// Gives the file text Python would write for the same sort. The stable sort takes the original
// items, and the sorted notes are dealt out to the places that held notes, so other items stay
// put. The remaining keys come from the window's own file, so only the items and the formatting
// are really compared.
std::string python_sorted(const std::string& written, const std::string& original) {
    // Python does the sort on the original items and writes the window's other keys.
    const auto result = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import json,sys\n"
         "written=json.loads(open(sys.argv[1]).read())\n"
         "items=json.loads(open(sys.argv[2]).read())['items']\n"
         "notes=sorted([n for n in items if n.get('type')=='note'],"
         "key=lambda n:(n.get('title') or 'Untitled Note').casefold())\n"
         "it=iter(notes)\n"
         "written['items']=[next(it) if n.get('type')=='note' else n for n in items]\n"
         "sys.stdout.write(json.dumps(written, indent=2))",
         written, original},
        20s);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result.stdout_text;
}

}  // namespace

class SimpleWindow : public ::testing::Test {
  protected:
    // The speaker is built on an output that appends to `said`, so tests can read the spoken
    // messages as plain strings.
    void SetUp() override {
        shell::testing::print_wx_asserts();
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        shell::SpeechVariant v = quilmo_notes_variant().speech;
        v.braille = false;
        speaker = std::make_unique<shell::Speaker>(
            v, nullptr, nullptr, std::make_unique<shell::testing::RecordingOutput>(&said));
    }
    void TearDown() override {
        // The weak reference is null when the window has already closed itself. `Destroy` on a
        // top-level window only queues the deletion; pumping events carries it out while the
        // speaker and scheduler still exist.
        if (frame) frame->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
    }
    void open(const Json& data) {
        // The window loads its notes from this file, so it has to be saved before the frame is
        // made. A failed assertion here leaves only `open`, not the test that called it, and
        // `frame` then stays null.
        ASSERT_TRUE(NotesStore(dir.path()).save(data));
        FrameServices services;
        services.data_dir = dir.path();
        services.speaker = speaker.get();
        services.scheduler = &scheduler;
        // Only records the mode asked for, so no second window opens.
        services.open_mode = [this](const std::string& mode, wxWindow*, const fs::path&) {
            opened_mode = mode;
        };
        frame = new SimpleNotesFrame(std::move(services));
        frame->Show();
        shell::force_foreground_window(frame, frame->notes_list(),
                                       quilmo_notes_variant().foreground);
        pump(50ms);
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (unsigned i = 0; i < frame->notes_list()->GetCount(); ++i)
            out.push_back(frame->notes_list()->GetString(i).utf8_string());
        return out;
    }

    notes::testing::TempFolder dir;
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    std::string opened_mode;
    // Becomes null by itself when wxWidgets deletes the window, which lets a test wait for a close
    // and keeps the teardown from destroying it twice.
    wxWeakRef<SimpleNotesFrame> frame;
};

TEST_F(SimpleWindow, SortingPutsTheNotesBackInTheirPlacesAroundTheCategory) {
    Json data = default_notes_data();
    // The category sits second. Sorting b, A, c without regard to case gives A, b, c for places
    // one, three and four, and Cat stays in place two.
    data["items"] = Json::array({simple_note("1", "b"), make_category("Cat"), simple_note("2", "A"),
                                 simple_note("3", "c")});
    data["field_templates"] = Json::array();
    data["mine"] = "kept";
    open(data);
    // Copied before the sort, which overwrites the data file that Python needs as its input.
    const fs::path original = dir.path() / "original.json";
    notes::testing::write_bytes(original, read_bytes(dir.path() / DATA_FILE_NAME));
    // The list shows notes only, so the category has no row.
    EXPECT_EQ(labels(), (std::vector<std::string>{"b", "A", "c"}));
    frame->on_sort();
    EXPECT_EQ(last_said(said), "Sorted notes alphabetically");
    EXPECT_EQ(labels(), (std::vector<std::string>{"A", "b", "c"}));
    const fs::path written = dir.path() / DATA_FILE_NAME;
    EXPECT_EQ(read_bytes(written), python_sorted(written.string(), original.string()));
}

TEST_F(SimpleWindow, AQuickNoteWrittenMeanwhileSurvivesTheNextStore) {
    Json data = default_notes_data();
    data["notes_mode"] = "simple";
    data["items"] = Json::array({simple_note("1", "First")});
    open(data);
    // `ChangeValue` sends no text event, so the save has to read the editor itself and cannot rely
    // on having been told of a change.
    frame->editor()->ChangeValue("typed here");
    // A second store on the same folder plays the part of another process writing while the window
    // holds its older copy.
    const auto quick = NotesStore(dir.path()).save_quick_note("from outside");
    ASSERT_TRUE(quick.result);
    ASSERT_TRUE(quick.simple_mode);
    frame->on_save();
    EXPECT_EQ(last_said(said), "Notes saved");
    const Json saved = Json::parse(read_bytes(dir.path() / DATA_FILE_NAME));
    // Writing the window's own copy whole would leave one item; two show that the save kept the
    // note from outside.
    ASSERT_EQ(saved["items"].size(), 2u);
    EXPECT_EQ(saved["items"][0]["text"], "typed here");
    EXPECT_EQ(saved["items"][1]["text"], "from outside");
    EXPECT_EQ(labels(), (std::vector<std::string>{"First", quick.title}));
    // Taking in the new note refreshes the list but must not reload the editor or move away from
    // the note being edited.
    EXPECT_EQ(frame->editor()->GetValue(), "typed here");
}

TEST_F(SimpleWindow, TheArrowsStoreAndLoadAndWhereAmISaysTheRow) {
    Json data = default_notes_data();
    data["items"] = Json::array({simple_note("1", "First"), simple_note("2", "Second")});
    open(data);
    frame->notes_list()->SetFocus();
    // Keys go to whatever has the focus, so the list must really have it before Down is sent.
    ASSERT_TRUE(shell::testing::wait_focus(frame->notes_list()));
    frame->editor()->ChangeValue("changed");
    shell::testing::send_keys("Down");
    // The key is handled some time after it is sent. The id changing is the sign that the new note
    // has been loaded.
    ASSERT_TRUE(wait_until([&] { return frame->current_id() == std::optional<std::string>("2"); }));
    EXPECT_EQ(frame->editor()->GetValue(), "text of Second");
    EXPECT_EQ(frame->where_am_i_text(), "Simple Notes, Notes list, Second, 2 of 2");
    // Leaving a row stores the note being left, though no save was asked for.
    const Json saved = Json::parse(read_bytes(dir.path() / DATA_FILE_NAME));
    EXPECT_EQ(saved["items"][0]["text"], "changed");
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Notes - Simple Notes"), 0);
}

TEST_F(SimpleWindow, OptionsWithAdvancedNotesOpenTheAdvancedWindow) {
    Json data = default_notes_data();
    data["items"] = Json::array({simple_note("1", "First")});
    open(data);
    // `on_options` blocks inside the modal dialog, so the choice has to be made by something that
    // runs in the dialog's own event loop. It must be in place before the call and returns false
    // until the dialog is there.
    shell::testing::Poller choose(
        [] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<OptionsDialog*>(w); d && d->IsModal()) {
                    d->advanced_button()->SetValue(true);
                    d->EndModal(wxID_OK);
                    return true;
                }
            return false;
        },
        [] {}, 20s);
    frame->on_options();
    EXPECT_EQ(last_said(said), "Advanced Notes mode");
    EXPECT_EQ(opened_mode, "advanced");
    EXPECT_EQ(Json::parse(read_bytes(dir.path() / DATA_FILE_NAME))["notes_mode"], "advanced");
}

TEST_F(SimpleWindow, AFileWhoseItemsAreNotAListIsKeptAndToldBeforeAnythingIsWritten) {
    // Written straight to disk, and the window is made by hand below, because `open` would save
    // well-formed data over it.
    const std::string wrong = R"({"items": {"title": "my only note"}, "notes_mode": "simple"})";
    notes::testing::write_bytes(dir.path() / DATA_FILE_NAME, wrong);
    FrameServices services;
    services.data_dir = dir.path();
    services.speaker = speaker.get();
    services.scheduler = &scheduler;
    frame = new SimpleNotesFrame(std::move(services));
    frame->Show();
    ASSERT_EQ(prompts.shown.size(), 1u);
    // `rfind` from position 0 finds the text only at the very start, so this is a prefix test;
    // what follows the blank line is left open.
    EXPECT_EQ(
        prompts.shown[0].first.rfind(
            "The notes file could not be read. It was kept as quilmo_notes_data.invalid.json. "
            "A new empty file will be used.\n\n",
            0),
        0u)
        << prompts.shown[0].first;
    // The copy holds the original bytes, so nothing the user had is lost to parsing or
    // reformatting.
    EXPECT_EQ(read_bytes(dir.path() / INVALID_COPY_NAME), wrong);
}

TEST_F(SimpleWindow, AFailedSaveOnCloseKeepsTheWindowAndTheTextTillTheFolderTakesIt) {
    // What the window says goes to the desktop's stand-in screen reader.
    shell::SpeechVariant v = quilmo_notes_variant().speech;
    v.braille = false;
    // Replaced before `open`, which hands the window a plain pointer to the speaker; replacing it
    // later would leave that pointer dangling.
    speaker = shell::make_speaker(v);
    Json data = default_notes_data();
    data["items"] = Json::array({simple_note("1", "First")});
    open(data);
    frame->editor()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->editor()));
    // End puts the caret behind the loaded text, so the typed letters make "text of First new".
    shell::testing::send_keys("End space n e w");
    ASSERT_TRUE(wait_until([&] { return frame->editor()->GetValue() == "text of First new"; }));
    // Made only now, because `open` has to write the file first.
    notes::testing::ReadOnlyFolder read_only(dir.path());
    if (!read_only.ready()) GTEST_SKIP() << "no read-only bind mount here (needs root)";

    shell::testing::HeardLog heard;
    shell::testing::send_keys("alt+F4");
    // The first prompt must be up before the second Alt+F4, or the two attempts could not be told
    // apart.
    ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }));
    shell::testing::send_keys("alt+F4");  // heard, not boxed
    EXPECT_TRUE(heard.wait_heard("The notes still could not be saved, so QuilmoNotes stays open"))
        << shell::testing::HeardLog::joined(heard.texts());
    ASSERT_TRUE(frame) << "the window closed and took the text with it";
    EXPECT_EQ(frame->editor()->GetValue(), "text of First new");
    // Still one prompt after two failed closes: the second failure was only spoken.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind(
                  "The notes could not be saved, so QuilmoNotes stays open with your text.", 0),
              0u);

    // The folder must be writable again before the next close, which saves first and goes ahead
    // only if that works.
    read_only.release();
    shell::testing::send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !frame; }, 10s));
    EXPECT_EQ(Json::parse(read_bytes(dir.path() / DATA_FILE_NAME))["items"][0]["text"],
              "text of First new");
}
