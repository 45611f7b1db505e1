// The main window on the virtual desktop: the JAWS watch on the manual scheduler,
// the filter with its where-am-I, the selection kept while typing, Delete in the
// filter field, the copy chooser and a load error that sets the file aside.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "connect/connect_kit.h"
#include "connect/contact_dialogs.h"
#include "connect/main_frame.h"
#include "connect/options_dialog.h"
#include "connect/variant.h"
#include "platform/fake/fake_processes.h"
#include "shell/clipboard.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::connect;
using namespace std::chrono_literals;
using shell::testing::pump;
using shell::testing::read_bytes;
using shell::testing::wait_until;
using shell::testing::write_bytes;

namespace {

// Registered while the statics initialise, so the environment is in place before the first test is
// set up. Google Test takes ownership of the pointer, which is why nothing here deletes it.
const auto* const connect_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// The tests lean on these details: Ann has two phone numbers and no address, Bo has a city with a
// sharp s, and Ann sorts before Bo. The text is also compared byte for byte after a data move, so
// a change in its spacing matters there.
const char* const TWO_CONTACTS = R"({"custom_fields": [], "contacts": [
  {"first_name": "Ann", "last_name": "Lee", "mobile_phone": "+44 1", "work_phone": "020 2"},
  {"first_name": "Bo", "city": "Straße", "home_phone": "555"}]})";

}  // namespace

// Fixture that runs a real MainFrame over a temporary folder, with the process list, clock,
// prompts and speech replaced by fakes. The frame gets the speaker by reference and the scheduler
// by pointer, so it has to be gone before those members are destroyed; TearDown sees to that.
class ConnectWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        // JAWS is listed as running before any frame exists, so a test starts with no missed check
        // unless it calls jaws_stops itself.
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        shell::SpeechVariant v = quilmo_connect_variant().speech;
        // Only this copy of the program's speech record is changed. The speaker's output is
        // collected in said, where tests compare the exact sentences.
        v.braille = false;
        speaker = std::make_unique<shell::Speaker>(
            v, nullptr, nullptr, std::make_unique<shell::testing::RecordingOutput>(&said));
    }
    void TearDown() override {
        // The weak reference is already empty when the test made the window close itself, so
        // Destroy is not called a second time.
        if (frame) frame->Destroy();
        // wxWidgets deletes a destroyed frame later, from the event loop. Pumping here lets that
        // happen while the speaker and the scheduler still exist.
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
    }
    // The bytes are written before the frame is built, because the store it receives reads that
    // same file. Empty bytes leave the folder without a contacts file.
    void open(const std::string& bytes) {
        if (!bytes.empty()) write_bytes(dir / "contacts.json", bytes);
        frame = new MainFrame(std::make_unique<ContactStore>(dir / "contacts.json"), *speaker,
                              &scheduler);
        frame->Show();
        pump(50ms);
    }
    void jaws_stops() { processes->processes.clear(); }

    shell::testing::TempDir dir;
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    // Becomes null by itself when the window is destroyed, which is how tests notice that the
    // program closed its own window.
    wxWeakRef<MainFrame> frame;
};

// With checks 30 seconds apart: the miss at 30 s counts 1, the find at 60 s resets to 0, the miss
// at 90 s counts 1 again, and the miss at 120 s is the second in a row and closes the window.
TEST_F(ConnectWindow, TheWindowClosesAfterTwoMissedJawsChecksInARow) {
    open(TWO_CONTACTS);
    jaws_stops();
    scheduler.advance(30000ms);
    EXPECT_EQ(frame->watch().missed(), 1);
    processes->add("jfw.exe");  // back before the second miss: the count starts again
    scheduler.advance(30000ms);
    EXPECT_EQ(frame->watch().missed(), 0);
    jaws_stops();
    scheduler.advance(30000ms);
    // Gives a close that came too early the time to take effect, so that the next assertion would
    // catch it.
    pump(50ms);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(prompts.shown.empty());
    scheduler.advance(30000ms);
    ASSERT_TRUE(wait_until([&] { return !frame; }));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "The screen reader is no longer running. QuilmoConnect will close.");
    EXPECT_EQ(prompts.shown[0].second, "QuilmoConnect");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
    EXPECT_TRUE(scheduler.pending_delays().empty());  // the watch stopped
}

// Follows one selection through three filters: it stays on Bo while he matches, is lost when
// nothing matches, and falls to the first row once the filter is empty again.
TEST_F(ConnectWindow, TheFilterKeepsTheSelectionAndWhereAmICountsTheRows) {
    open(TWO_CONTACTS);
    wxListBox* list = frame->contact_list();
    ASSERT_EQ(list->GetCount(), 2u);
    list->SetSelection(1);
    // The where-am-I text names the focused control, so the filter field must really hold the
    // focus before it is asked for.
    frame->filter_ctrl()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return frame->filter_ctrl()->HasFocus(); }));
    // Matches Bo through his city: the outer blanks are ignored and the sharp s compares equal to
    // SS whatever the case. Bo moves from row 1 to row 0, so the selection has to follow the
    // contact and not the row number.
    frame->filter_ctrl()->SetValue("  STRASSE ");
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetStringSelection(), "Bo");
    EXPECT_EQ(frame->describe_where_am_i(), "QuilmoConnect, Filter contacts, STRASSE, 1 contacts.");
    frame->filter_ctrl()->SetValue("nobody");
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(frame->button("Copy phone")->IsEnabled());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "No contact selected.");
    // Bo is not selected again, because the empty result before this dropped the selection.
    frame->filter_ctrl()->SetValue("");
    EXPECT_EQ(list->GetStringSelection(), "Ann Lee");

    // Delete in the filter field edits the text; it never deletes a contact.
    frame->filter_ctrl()->SetValue("Bob");
    // With the caret before the B, Delete removes that letter and leaves "ob". An unchanged text
    // would mean that the key went elsewhere, for instance to the contact command.
    frame->filter_ctrl()->SetInsertionPoint(0);
    shell::testing::send_keys("Delete");
    ASSERT_TRUE(wait_until([&] { return frame->filter_ctrl()->GetValue() == "ob"; }));
    EXPECT_TRUE(prompts.asked.empty());
    // Counts the contacts held by the frame, not the rows in the list, which the filter can hide.
    EXPECT_EQ(frame->contacts().size(), 2u);
}

// No row is selected by the test, so it also relies on the window opening with its first contact,
// Ann, selected.
TEST_F(ConnectWindow, CopyPhoneAsksWhichNumberAndCopiesItAsStored) {
    open(TWO_CONTACTS);
    std::vector<std::string> offered;
    prompts.one = [&](const std::string&, const std::vector<std::string>& items) {
        offered = items;
        // The answer is an index into the offered items: 1 picks "Work phone", and so "020 2". Ann
        // has no home phone, and the chooser must leave that kind out.
        return std::optional<int>(1);
    };
    frame->on_copy_phone();
    EXPECT_EQ(offered, (std::vector<std::string>{"Mobile phone", "Work phone"}));
    EXPECT_EQ(shell::read_clipboard_text(), "020 2");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Phone number copied.");
    frame->on_copy_address();
    EXPECT_EQ(prompts.shown.back().first, "The selected contact does not have an address stored.");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Error.");
}

// The input is valid JSON, but its single entry is the number 1 instead of an object, so the
// failure comes from the check of the entries and not from the parser.
TEST_F(ConnectWindow, ALoadErrorIsShownAndTheFileIsKeptApartFromTheNextSave) {
    open("[1]");
    ASSERT_EQ(prompts.shown.size(), 1u);
    const std::string& shown = prompts.shown[0].first;
    // rfind with position 0 tests for a prefix. The rest of the file name after "unreadable-"
    // varies, so it is checked further down against the name found in the folder.
    EXPECT_EQ(shown.rfind("Entry 1 in the contacts file is not a JSON object.\n\n"
                          "contacts.json could not be read. It was kept as "
                          "contacts.json.unreadable-",
                          0),
              0u);
    EXPECT_EQ(frame->contact_list()->GetCount(), 0u);
    // With the original name free again, a later save cannot overwrite the bytes that could not be
    // read.
    EXPECT_FALSE(fs::exists(dir / "contacts.json"));
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("contacts.json.unreadable-", 0) == 0) {
            ++kept;
            EXPECT_EQ(read_bytes(entry.path()), "[1]");
            EXPECT_NE(shown.find(entry.path().filename().string()), std::string::npos);
        }
    EXPECT_EQ(kept, 1u);
}

namespace {

// Finds a dialog by its type among the top-level windows. It must be modal as well as shown, since
// the callers finish it with EndModal, which needs a running modal loop.
template <typename T>
T* shown_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown() && d->IsModal()) return d;
    return nullptr;
}

// Cancels each modal dialog, whatever its type, so that a test blocked inside ShowModal gets
// control back and can fail on timed_out instead of hanging.
void end_any_modal_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
}

/// Acts once on the modal dialog of type T when it shows.
template <typename T>
std::unique_ptr<shell::testing::Poller> when_shown(std::function<void(T&)> act) {
    // Create the poller before the call that opens the dialog, and keep it alive: that call blocks
    // in ShowModal, and only act, run from the event loop inside it, can get the test going again.
    // The callback returns false until the dialog is found.
    return std::make_unique<shell::testing::Poller>(
        [act] {
            T* dialog = shown_dialog<T>();
            if (!dialog) return false;
            act(*dialog);
            return true;
        },
        end_any_modal_dialog);
}

}  // namespace

// The name is typed with blanks around it and must be stored as "Al", which sorts before "Ann Lee"
// and therefore lands in row 0.
TEST_F(ConnectWindow, ANewContactIsSavedSortedAndSelected) {
    open(TWO_CONTACTS);
    auto poller = when_shown<ContactDialog>([](ContactDialog& d) {
        d.field("first_name")->SetValue("  Al ");
        d.field("mobile_phone")->SetValue("07");
        d.EndModal(wxID_OK);
    });
    frame->on_new();
    ASSERT_FALSE(poller->timed_out());
    EXPECT_EQ(frame->contact_list()->GetStringSelection(), "Al");
    EXPECT_EQ(frame->contact_list()->GetSelection(), 0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Contact added.");
    EXPECT_NE(std::find(said.begin(), said.end(), "Contact added."), said.end());
    // A fresh store reads the file from disk, so this proves the save and not just the frame's
    // memory.
    const LoadedContacts saved = ContactStore(dir / "contacts.json").load();
    ASSERT_EQ(saved.contacts.size(), 3u);
    EXPECT_EQ(saved.contacts[0].first_name, "Al");
}

// The name "Team" comes from the text prompt that on_add raises. Contacts that existed before must
// gain the field with an empty value, not go without it.
TEST_F(ConnectWindow, AFieldAddedInTheManagerReachesEveryContactAndTheFile) {
    open(TWO_CONTACTS);
    prompts.text = [](const std::string&) { return std::optional<std::string>("Team"); };
    auto poller = when_shown<CustomFieldManagerDialog>([](CustomFieldManagerDialog& d) {
        d.on_add();
        d.EndModal(wxID_CLOSE);
    });
    frame->on_manage_custom_fields();
    ASSERT_FALSE(poller->timed_out());
    EXPECT_EQ(frame->custom_field_names(), (std::vector<std::string>{"Team"}));
    for (const Contact& c : frame->contacts())
        EXPECT_EQ(c.custom_fields, (CustomFieldMap{{"Team", ""}}));
    // Pins the layout of the file too: CRLF line ends and two blanks of indent for each level.
    EXPECT_NE(read_bytes(dir / "contacts.json").find("\"custom_fields\": [\r\n    \"Team\"\r\n  ]"),
              std::string::npos);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Custom fields updated.");
}

TEST_F(ConnectWindow, OptionsMovesTheDataAfterTheQuestionAndLoadsTheNewFolder) {
    open(TWO_CONTACTS);
    shell::testing::TempDir elsewhere;  // a folder inside the current one is refused
    const fs::path base = elsewhere / "moved";
    prompts.answer_all(true);
    auto poller = when_shown<OptionsDialog>([&](OptionsDialog& d) {
        // The path is typed inside double quotes, as a pasted path often is; they must be stripped
        // before the two fixed subfolders are appended.
        d.location_field()->SetValue(wxString::FromUTF8("\"" + base.string() + "\""));
        d.EndModal(wxID_OK);
    });
    frame->on_options();
    ASSERT_FALSE(poller->timed_out());
    const fs::path final_dir = base / "QuilmoData" / "QuilmoConnect";
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first, "Change the data location to:\n\n" + final_dir.string() +
                                          "\n\nExisting data will be copied if needed.");
    // The question is answered with yes here, but its default must stay No, so that a stray Enter
    // does not move the data.
    EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
    EXPECT_EQ(read_bytes(final_dir / "contacts.json"), TWO_CONTACTS);
    EXPECT_EQ(frame->contacts().size(), 2u);
    EXPECT_EQ(read_data_location_config().final_dir, final_dir);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Data location changed.");
    // TearDown does not remove the pointer file. Left behind, it could send later readers of the
    // data location to this test's temporary folder.
    fs::remove(get_pointer_file_path());
}

// The callback never ends the dialog itself. Advancing 60 seconds runs two checks, both missed,
// and the closing window has to end the dialog, or on_view would not return until the poller gave
// up.
TEST_F(ConnectWindow, TheJawsWatchEndsAnOpenDialogBeforeTheWindowCloses) {
    open(TWO_CONTACTS);
    jaws_stops();
    auto poller = when_shown<ContactViewDialog>([this](ContactViewDialog&) {
        scheduler.advance(60000ms);  // the box shows and the dialog is ended from here
    });
    frame->on_view();
    ASSERT_FALSE(poller->timed_out());
    ASSERT_TRUE(wait_until([&] { return !frame; }));
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(ConnectWindow, CtrlNFromTheContactsListOpensNewContactOnce) {
    open(TWO_CONTACTS);
    frame->Raise();
    frame->contact_list()->SetFocus();
    // Keys go to whichever control has the focus, so the test waits for it before sending any.
    ASSERT_TRUE(shell::testing::wait_focus(frame->contact_list()));
    int opened = 0;
    auto poller = when_shown<ContactDialog>([&](ContactDialog& d) {
        ++opened;
        d.EndModal(wxID_CANCEL);
    });
    shell::testing::send_keys("ctrl+n");
    ASSERT_TRUE(wait_until([&] { return poller->done(); }));
    pump(100ms);
    EXPECT_EQ(opened, 1);
}

TEST_F(ConnectWindow, WhereAmIIsSpokenAndWrittenToTheStatusBar) {
    open(TWO_CONTACTS);
    frame->Raise();
    frame->contact_list()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->contact_list()));
    // Drops what was spoken while the window opened and took the focus, because the comparison
    // below expects exactly one sentence.
    said.clear();
    shell::testing::send_keys("ctrl+shift+i");
    const std::string expected = "QuilmoConnect, Contacts, Ann Lee, 1 of 2.";
    ASSERT_TRUE(wait_until([&] { return !said.empty(); }));
    EXPECT_EQ(said, (std::vector<std::string>{expected}));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(), expected);
}

// The contacts are loaded first and the path is blocked afterwards, so only the save fails. The
// new field must stay in the frame, without the spoken success message.
TEST_F(ConnectWindow, AFailedSaveIsShownKeptInMemoryAndNeverTakenForSuccess) {
    open(TWO_CONTACTS);
    // A folder in the file's place: no write can replace it, even as root.
    fs::remove(dir / "contacts.json");
    fs::create_directories(dir / "contacts.json" / "in-the-way");
    prompts.text = [](const std::string&) { return std::optional<std::string>("Team"); };
    frame->on_add_custom_field();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first.rfind("Unable to save the contacts file.\n\n", 0), 0u);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Error.");
    EXPECT_EQ(std::find(said.begin(), said.end(), "Custom field added."), said.end());
    EXPECT_EQ(frame->custom_field_names(), (std::vector<std::string>{"Team"}));  // kept
    EXPECT_TRUE(frame->IsShown());

    fs::remove_all(dir / "contacts.json");
    prompts.text = [](const std::string&) { return std::optional<std::string>("Spouse"); };
    // Both names must be in the file, in the order they were added, which shows that a save writes
    // the whole state and not just the latest change.
    frame->on_add_custom_field();  // the next save writes what the failed one could not
    EXPECT_EQ(ContactStore(dir / "contacts.json").load().custom_field_names,
              (std::vector<std::string>{"Team", "Spouse"}));
}
