// MachineSummary's window as its user meets it on the virtual desktop: where Enter
// starts a report and where it does not, the default folder, what is heard and
// shown when a report is made or fails.
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <quilmo/platform/testing.h>

#include "platform/fake/fake_processes.h"
#include "platform/tests/desk_support.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "utilities/machine_summary/main_frame.h"
#include "utilities/machine_summary/tests/stub_collectors.h"
#include "utilities/machine_summary/variant.h"

namespace quilmo::machine_summary::testing {
namespace {

using namespace std::chrono_literals;
using platform::testing::wait_until;
namespace fs = std::filesystem;

// Each test gets a scratch folder of its own process, with HOME pointing inside it, so the default
// report folder never falls in the real home. The window is not made until open(), which leaves a
// test time to change the collectors or install a fake opener first.
class MachineSummaryWindowTest : public ::testing::Test {
  protected:
    MachineSummaryWindowTest() {
        // A folder left by an earlier process with the same id would add its reports to the ones
        // counted here.
        fs::remove_all(root);
        fs::create_directories(root / "home");
        // The text is copied before setenv runs, since the pointer from getenv may no longer be
        // good once the variable is changed.
        if (const char* home = std::getenv("HOME")) home_before = home;
        ::setenv("HOME", (root / "home").c_str(), 1);
    }
    ~MachineSummaryWindowTest() override {
        // The reference is null when the test never opened the window or the window has closed.
        // Destroy on a top-level window only schedules the deletion, so the pump after it lets the
        // frame go while the speaker it points to still exists.
        if (frame) frame->Destroy();
        platform::testing::pump(50ms);
        // Takes out the fake opener that a test may have installed, so that it does not carry over
        // into the next test.
        platform::set_processes_for_testing(nullptr);
        ::setenv("HOME", home_before.c_str(), 1);
        fs::remove_all(root);
    }
    // The speaker is made first because the frame takes a plain pointer to it. The mark comes
    // after the pump, so whatever the window says while opening lies before it.
    void open() {
        speaker = shell::make_speaker(machine_summary_variant().speech);
        frame = new MainFrame(root / "data", speaker.get(), shell::ui_scheduler(), collectors);
        frame->Show();
        platform::testing::pump(100ms);
        heard.mark();
    }
    std::string status() const { return frame->status_text->GetLabel().utf8_string(); }
    // The count covers all boxes since the test began, not just new ones: a test that makes a
    // second report waits for 2.
    bool wait_for_box(size_t count) {
        return wait_until([&] { return prompts.shown.size() >= count; }, 20s);
    }

    fs::path root =
        fs::temp_directory_path() / ("machine_summary_window_" + std::to_string(::getpid()));
    std::string home_before;
    Collectors collectors = stub_collectors();
    std::unique_ptr<shell::Speaker> speaker;
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    // The reference turns null when the window is destroyed, which is how a test can tell that a
    // key closed it.
    wxWeakRef<MainFrame> frame;
};

TEST_F(MachineSummaryWindowTest, EnterOnCloseGeneratesIntoTheDefaultFolderWhenTheFieldIsEmpty) {
    open();
    EXPECT_EQ(status(), "Ready.");
    EXPECT_FALSE(frame->open_report_button->IsEnabled());
    // Three blanks rather than an empty text: a field holding nothing but spaces has to count as
    // empty too.
    frame->folder_field->SetValue("   ");
    shell::testing::keys_to(frame, frame->close_button, "Return");
    ASSERT_TRUE(wait_for_box(1)) << status();
    ASSERT_TRUE(frame) << "Enter on Close closed the window";

    // The fixture set HOME to the home folder under root, so the default comes out as
    // root/home/MachineSummary.
    const fs::path folder = root / "home" / "MachineSummary";
    EXPECT_EQ(frame->settings().report_dir, folder.string());
    // The file is read as well as the frame's own settings, which shows that the folder was on
    // disk by the time the box appeared and not merely held in memory.
    std::ifstream saved(root / "data" / "settings.json");
    std::string settings((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_NE(settings.find(folder.string()), std::string::npos) << settings;

    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder)) reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 2u);
    // A directory is listed in no fixed order. The two names share a stem and differ in the
    // extension, so sorting puts .html before .txt.
    std::sort(reports.begin(), reports.end());
    const auto html = reports[0], text = reports[1];
    EXPECT_EQ(html.extension(), ".html");
    EXPECT_TRUE(html.filename().string().starts_with("Machine_Summary_"));

    EXPECT_EQ(prompts.shown[0].first, "Reports created.\n\nHTML report:\n" + html.string() +
                                          "\n\nText report:\n" + text.string());
    EXPECT_EQ(prompts.shown[0].second, "Machine Summary");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Information);
    EXPECT_EQ(status(), "Reports created: " + html.string() + " and " + text.string());
    EXPECT_TRUE(heard.wait_heard("Generating report. This may take a few minutes."));
    EXPECT_TRUE(heard.wait_heard("Report created."));
    EXPECT_TRUE(frame->open_report_button->IsEnabled());
    EXPECT_TRUE(frame->generate_button->IsEnabled());
    // The focus may still be on its way when the box is recorded, so it is waited for instead of
    // checked at once.
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == frame->open_report_button; }, 5s));
}

TEST_F(MachineSummaryWindowTest, EnterInTheFolderFieldStartsNothingAndOnBrowseItDoes) {
    open();
    frame->folder_field->SetValue(wxString::FromUTF8((root / "out").string()));
    shell::testing::keys_to(frame, frame->folder_field, "Return");
    // Nothing is expected to happen, so there is no event to wait for. The pause gives a wrongly
    // started report time to show itself in the status, a box or the folder.
    platform::testing::pump(300ms);
    EXPECT_EQ(status(), "Ready.");
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_FALSE(fs::exists(root / "out"));

    shell::testing::keys_to(frame, frame->browse_button, "Return");
    ASSERT_TRUE(wait_for_box(1));
    // Enter acts as Generate Report even with the focus on Browse, so the chooser must not have
    // been asked for anything.
    EXPECT_TRUE(prompts.folder_requests.empty()) << "Enter on Browse opened the chooser";
    EXPECT_TRUE(fs::exists(root / "out"));
}

TEST_F(MachineSummaryWindowTest, AFailedReportIsHeardShownAndLeavesOpenReportUnavailable) {
    // The first report waits for the test, which sees the buttons while it is made.
    auto go_on = std::make_shared<std::atomic<bool>>(false);
    // The capture copies the old summary source before the assignment replaces it; calling
    // collectors.summary from inside would call this same function again. The wait ends by itself
    // after 2000 steps of 10 ms, about 20 seconds, so a check that fails before go_on is set
    // cannot hold the report for ever. The flag is shared because the source may still be running
    // when the test body has ended.
    collectors.summary = [go_on, summary = collectors.summary](const ReportTime& time) {
        for (int i = 0; i < 2000 && !*go_on; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return summary(time);
    };
    open();
    frame->folder_field->SetValue(wxString::FromUTF8((root / "good").string()));
    shell::testing::keys_to(frame, frame->folder_field, "alt+g");
    // The disabled Generate button is the sign that the report is under way, held in its summary
    // until go_on is set.
    ASSERT_TRUE(wait_until([&] { return !frame->generate_button->IsEnabled(); }, 10s))
        << "Alt+G did not start a report";
    EXPECT_FALSE(frame->open_report_button->IsEnabled());
    *go_on = true;
    ASSERT_TRUE(wait_for_box(1));
    // Open Report has to be available here, otherwise finding it unavailable after the failure
    // below would prove nothing.
    ASSERT_TRUE(frame->open_report_button->IsEnabled());

    // A folder cannot be made beneath a regular file, whatever rights the user running the test
    // has. The unnamed stream closes at the end of the statement, so the file exists before the
    // report starts.
    std::ofstream(root / "blocker") << "a file where the folder should be";
    frame->folder_field->SetValue(wxString::FromUTF8((root / "blocker" / "reports").string()));
    heard.mark();
    shell::testing::keys_to(frame, frame->folder_field, "alt+g");
    ASSERT_TRUE(wait_for_box(2));
    // The good report is still on disk, yet the failed attempt takes Open Report away, while
    // Generate comes back for another try.
    EXPECT_FALSE(frame->open_report_button->IsEnabled());
    EXPECT_TRUE(frame->generate_button->IsEnabled());
    EXPECT_TRUE(prompts.shown[1].first.starts_with("The report could not be created.\n\n"))
        << prompts.shown[1].first;
    EXPECT_EQ(prompts.shown_kinds[1], shell::MessageKind::Error);
    EXPECT_EQ(status(), "Report failed.");
    EXPECT_TRUE(heard.wait_heard("Error. Report failed."));
    // The buttons are looked at again once the error has been heard, so a change that arrives
    // after the box would be caught as well.
    EXPECT_FALSE(frame->open_report_button->IsEnabled());
    EXPECT_TRUE(frame->generate_button->IsEnabled());
}

TEST_F(MachineSummaryWindowTest, BrowseStartsAtTheTypedFolderAndTakesTheChosenOne) {
    open();
    // The folder does not have to exist: the typed text is passed to the chooser as it stands.
    frame->folder_field->SetValue("/typed/here");
    // Stands in for the user's answer in the folder chooser. The requests are recorded separately,
    // each as the title and the starting folder.
    prompts.folder = [](const std::string&, const std::string&) {
        return std::optional<std::string>("/chosen/folder");
    };
    frame->on_browse();
    ASSERT_EQ(prompts.folder_requests.size(), 1u);
    EXPECT_EQ(prompts.folder_requests[0],
              std::make_pair(std::string("Choose output folder"), std::string("/typed/here")));
    EXPECT_EQ(frame->folder_field->GetValue().utf8_string(), "/chosen/folder");
    EXPECT_TRUE(heard.wait_heard("Output folder selected."));
    EXPECT_EQ(status(), "Output folder selected.");

    // Cancel leaves the field as it was.
    prompts.folder = [](const std::string&, const std::string&) { return std::nullopt; };
    frame->on_browse();
    EXPECT_EQ(frame->folder_field->GetValue().utf8_string(), "/chosen/folder");
}

TEST_F(MachineSummaryWindowTest, OpenReportBeforeAnyReportSaysSo) {
    open();
    // The method is called directly because the button is disabled until a report has been made.
    frame->on_open_report();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "No report has been created yet.");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Information);
}

TEST_F(MachineSummaryWindowTest, OpenReportAndOpenFolderGoToTheDesktopsOpener) {
    auto opener = std::make_shared<platform::FakeProcesses>();
    // The fake goes in before the window is opened, so no call of this test can reach the real
    // desktop opener.
    platform::set_processes_for_testing(opener);
    open();
    const fs::path folder = root / "my reports";
    frame->folder_field->SetValue(wxString::FromUTF8(folder.string()));
    shell::testing::keys_to(frame, frame->folder_field, "alt+g");
    ASSERT_TRUE(wait_for_box(1));

    heard.mark();
    frame->on_open_report();
    ASSERT_EQ(opener->opened.size(), 1u);
    // The report goes to the opener as a file URL, in which the blank of "my reports" becomes %20.
    // The root is put in unchanged, which relies on a temporary path with no characters that need
    // escaping.
    EXPECT_TRUE(opener->opened[0].starts_with("file://" + root.string() + "/my%20reports/"))
        << opener->opened[0];
    EXPECT_TRUE(opener->opened[0].ends_with(".html"));
    EXPECT_TRUE(heard.wait_heard("Report opened."));

    // A folder that is not there yet is made before it is opened.
    const fs::path later = root / "later" / "reports";
    frame->folder_field->SetValue(wxString::FromUTF8(later.string()));
    // The folder comes from what the field holds now, not from where the last report went, so
    // changing the field is enough and no new report is needed.
    frame->on_open_folder();
    EXPECT_TRUE(fs::is_directory(later));
    ASSERT_EQ(opener->opened.size(), 2u);
    // Unlike the report, the folder is handed over as a plain path and not as a URL.
    EXPECT_EQ(opener->opened[1], later.string());
    EXPECT_TRUE(heard.wait_heard("Folder opened."));

    // An opener that fails is not reported as opened.
    opener->open_succeeds = false;
    heard.mark();
    frame->on_open_folder();
    EXPECT_TRUE(heard.wait_heard("The folder could not be opened."));
    EXPECT_EQ(status(), "The folder could not be opened.");

    // The latest report gone: there is nothing to open.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".html") fs::remove(entry.path());
    // The text report is still in the folder but is not opened in place of the missing page. The
    // box is the second one because the first announced the finished report; the folder calls in
    // between showed none.
    frame->on_open_report();
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].first, "No report has been created yet.");
}

}  // namespace
}  // namespace quilmo::machine_summary::testing
