// The main window on the virtual desktop: the JAWS watch on the manual scheduler,
// the filter with its where-am-I, the selection kept while typing, Delete in the
// filter field, the copy chooser and a load error that sets the file aside.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "connect/main_frame.h"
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

const auto* const connect_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

const char* const TWO_CONTACTS = R"({"custom_fields": [], "contacts": [
  {"first_name": "Ann", "last_name": "Lee", "mobile_phone": "+44 1", "work_phone": "020 2"},
  {"first_name": "Bo", "city": "Straße", "home_phone": "555"}]})";

class ConnectWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        shell::SpeechVariant v = quilmo_connect_variant().speech;
        v.braille = false;
        speaker = std::make_unique<shell::Speaker>(
            v, nullptr, nullptr, std::make_unique<shell::testing::RecordingOutput>(&said));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
    }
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
    wxWeakRef<MainFrame> frame;
};

}  // namespace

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
    pump(50ms);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(prompts.shown.empty());
    scheduler.advance(30000ms);
    ASSERT_TRUE(wait_until([&] { return !frame; }));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "JAWS for Windows is no longer running. QuilmoConnect will close.");
    EXPECT_EQ(prompts.shown[0].second, "QuilmoConnect");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
    EXPECT_TRUE(scheduler.pending_delays().empty());  // the watch stopped
}

TEST_F(ConnectWindow, TheFilterKeepsTheSelectionAndWhereAmICountsTheRows) {
    open(TWO_CONTACTS);
    wxListBox* list = frame->contact_list();
    ASSERT_EQ(list->GetCount(), 2u);
    list->SetSelection(1);
    frame->filter_ctrl()->SetFocus();
    ASSERT_TRUE(wait_until([&] { return frame->filter_ctrl()->HasFocus(); }));
    frame->filter_ctrl()->SetValue("  STRASSE ");
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetStringSelection(), "Bo");
    EXPECT_EQ(frame->describe_where_am_i(), "QuilmoConnect, Filter contacts, STRASSE, 1 contacts.");
    frame->filter_ctrl()->SetValue("nobody");
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(frame->button("Copy phone")->IsEnabled());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "No contact selected.");
    frame->filter_ctrl()->SetValue("");
    EXPECT_EQ(list->GetStringSelection(), "Ann Lee");

    // Delete in the filter field edits the text; it never deletes a contact.
    frame->filter_ctrl()->SetValue("Bob");
    frame->filter_ctrl()->SetInsertionPoint(0);
    shell::testing::send_keys("Delete");
    ASSERT_TRUE(wait_until([&] { return frame->filter_ctrl()->GetValue() == "ob"; }));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(frame->contacts().size(), 2u);
}

TEST_F(ConnectWindow, CopyPhoneAsksWhichNumberAndCopiesItAsStored) {
    open(TWO_CONTACTS);
    std::vector<std::string> offered;
    prompts.one = [&](const std::string&, const std::vector<std::string>& items) {
        offered = items;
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

TEST_F(ConnectWindow, ALoadErrorIsShownAndTheFileIsKeptApartFromTheNextSave) {
    open("[1]");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind("Entry 1 in the contacts file is not a JSON object.", 0),
              0u);
    EXPECT_EQ(frame->contact_list()->GetCount(), 0u);
    EXPECT_FALSE(fs::exists(dir / "contacts.json"));
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("contacts_unreadable_", 0) == 0) {
            ++kept;
            EXPECT_EQ(read_bytes(entry.path()), "[1]");
        }
    EXPECT_EQ(kept, 1u);
}
