// QuilmoAppRemover's window as its user meets it on the virtual desktop: the filter
// and typed letters heard through the stand-in screen reader, the keys, the
// uninstaller started only after both questions, and a package's details.
#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "platform/tests/desk_support.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "utilities/quilmo_app_remover/main_frame.h"
#include "utilities/quilmo_app_remover/tests/app_remover_test_support.h"
#include "utilities/quilmo_app_remover/variant.h"
#include "utilities/quilmo_startup_manager/explanation/read_only_text_dialog.h"

namespace quilmo::app_remover::testing {
namespace {

using namespace std::chrono_literals;
using platform::testing::wait_until;

/// Ends the next read-only text window once it is up, keeping its title and text. A
/// timer, not CallAfter: a window that a key opens comes up only once the key
/// arrives, and a CallAfter loop would starve the events that bring it.
struct DialogCloser {
    std::string title, text;
    bool closed = false;
    std::unique_ptr<shell::testing::Poller> poller;
    // Arm it before the key or call that opens the window, since a modal window keeps its caller
    // waiting. The callback captures this, so the closer has to stay in place while the poller
    // lives; arming again clears closed and replaces the poller.
    void arm() {
        closed = false;
        poller = std::make_unique<shell::testing::Poller>(
            [this] {
                // Walks wxWidgets' global list of top-level windows. Windows of other types are
                // passed over, and so is a text window not yet modal, because EndModal is valid
                // only while ShowModal runs.
                for (wxWindow* top : wxTopLevelWindows) {
                    auto* dialog = dynamic_cast<startup_manager::ReadOnlyTextDialog*>(top);
                    if (!dialog || !dialog->IsModal()) continue;
                    // Title and text are copied before EndModal, after which the code that opened
                    // the dialog may destroy it.
                    title = dialog->GetTitle().utf8_string();
                    text = dialog->text_ctrl()->GetValue().utf8_string();
                    dialog->EndModal(wxID_OK);
                    // Assigns and returns true in one step, which tells the poller that its
                    // condition is met; the false below means look again.
                    return closed = true;
                }
                return false;
            },
            [] { shell::testing::end_every_modal_dialog(); }, 40s);
    }
};

// Opens the real frame over programs written to the test registry, with a clock the test moves by
// hand. Call program() before open() for a row to be in the first listing; one added later needs a
// refresh.
class AppRemoverWindowTest : public AppRemoverTest {
  protected:
    void program(const std::string& name, const std::string& uninstall = "/usr/bin/true") {
        // The display name doubles as the subkey, so a second call with the same name overwrites
        // the first entry instead of adding a row.
        uninstall_entry(platform::RegistryRoot::CurrentUser, platform::RegistryView::Default, name,
                        {{"DisplayName", name}, {"UninstallString", uninstall}});
    }
    // Leaves the frame listed and the heard log marked, so later checks see just what the test
    // itself caused. A failed ASSERT in here returns from open() alone, not from the test that
    // called it.
    void open() {
        speaker = shell::make_speaker(app_remover_variant().speech);
        // The clock reads the member now, so typed letters are timed by the test and not by how
        // fast the machine runs.
        frame =
            new QuilmoAppRemoverFrame(speaker.get(), shell::ui_scheduler(), [this] { return now; });
        frame->Show();
        // The rows come from a worker, so visible() can't be relied on until loading() is false.
        ASSERT_TRUE(wait_until([&] { return !frame->loading(); }));
        platform::testing::pump(100ms);
        heard.mark();
    }
    // Destroy() on a frame defers the deletion to the event loop, hence the pump. It has to happen
    // in this body: the frame holds a raw pointer to speaker, which is destroyed right after. The
    // weak reference is null if the frame has already gone.
    ~AppRemoverWindowTest() override {
        if (frame) frame->Destroy();
        platform::testing::pump(50ms);
    }
    // Gives an empty string when no row is selected, so a comparison with a name fails plainly.
    std::string selected() const {
        auto item = frame->get_selected_item();
        return item ? item->name : "";
    }

    double now = 100.0;
    std::unique_ptr<shell::Speaker> speaker;
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    wxWeakRef<QuilmoAppRemoverFrame> frame;
};

// Walks one window through typed letters, the filter, Return, Delete and refresh. The steps build
// on each other: the row reached by one is where the next begins.
TEST_F(AppRemoverWindowTest, TheFilterTypedLettersAndKeysAreHeard) {
    for (const char* name : {"Calculator", "Mail", "Maps", "Media Player"}) program(name);
    open();
    ASSERT_EQ(frame->visible().size(), 4u);
    EXPECT_EQ(frame->list->GetSelection(), wxNOT_FOUND);  // no row until the user moves there

    // Calculator selected: m and a within a second give Mail, then Maps; after a
    // pause m searches anew from there.
    frame->list->SetSelection(0);
    frame->move_to_typeahead_match("m");
    EXPECT_EQ(selected(), "Mail");
    // The clock reads 100.5, so the letters join to "ma". Mail fits that as well, but the search
    // is expected to go on to the next match, Maps.
    now += 0.5;
    frame->move_to_typeahead_match("a");
    EXPECT_EQ(selected(), "Maps");
    // The clock reads 102.0, 1.5 seconds after the last letter, so the m stands alone. Joined to
    // the earlier letters it would be "mam", which fits no row.
    now += 1.5;
    frame->move_to_typeahead_match("m");
    EXPECT_EQ(selected(), "Media Player");
    EXPECT_TRUE(heard.wait_heard("Media Player, Desktop app")) << heard.joined(heard.texts());

    heard.mark();
    frame->filter->SetFocus();
    // SetValue sends a text event, so the filter runs as if typed. "ma" leaves Mail and Maps, and
    // the announcement gives the first row and the count; "map" leaves one, with "match" in the
    // singular.
    frame->filter->SetValue("ma");
    EXPECT_TRUE(heard.wait_heard("Mail, 2 matches")) << heard.joined(heard.texts());
    frame->filter->SetValue("map");
    EXPECT_TRUE(heard.wait_heard("Maps, 1 match"));
    frame->filter->SetValue("nothing");
    EXPECT_TRUE(heard.wait_heard("No matches"));
    frame->filter->SetValue("");
    // With the filter empty again all four rows are back, and Return in the filter selects the
    // first of them.
    shell::testing::keys_to(frame, frame->filter, "Return");
    EXPECT_EQ(selected(), "Calculator");
    EXPECT_TRUE(frame->uninstall_button->IsEnabled());
    EXPECT_EQ(frame->status_label_text(), "Calculator, Desktop app");

    // Delete never uninstalls; Ctrl+R refreshes and Alt+R does not.
    heard.mark();
    shell::testing::keys_to(frame, frame->list, "Delete");
    EXPECT_TRUE(heard.wait_heard("Delete does not uninstall. Use the Uninstall button."));
    // Written while the window is open, this program stays out of the list until a refresh, so the
    // row count of 4 or 5 shows whether a key refreshed.
    program("Notes");
    heard.mark();
    shell::testing::keys_to(frame, frame->list, "alt+r");
    // Nothing signals that a refresh did not happen, so the test gives one time to show before it
    // counts the rows.
    platform::testing::pump(300ms);
    EXPECT_EQ(frame->visible().size(), 4u);
    shell::testing::keys_to(frame, frame->list, "ctrl+r");
    // The refresh lists on a worker, so the fifth row is waited for.
    ASSERT_TRUE(wait_until([&] { return frame->visible().size() == 5u; }));
    EXPECT_TRUE(heard.wait_heard("Calculator, 5 matches")) << heard.joined(heard.texts());
    EXPECT_EQ(wxWindow::FindFocus(), frame->filter);
}

// A key that puts the focus or the selection on a row: the screen reader reads the
// row, and the program's own announcement of it must not say it again. On a desktop
// with Orca, Orca is the screen reader that reads (the stand-in only speaks).
TEST_F(AppRemoverWindowTest, EachRowAKeyReachesIsHeardOnce) {
    for (const char* name : {"Calculator", "Mail", "Maps", "Media Player"}) program(name);
    open();
    // A non-empty log path means Orca is running on this desktop, and its speech is then counted
    // too.
    const bool orca_reads = !shell::testing::orca_speech_log().empty();
    shell::testing::HeardLog orca(shell::testing::HeardFrom::Orca);
    const auto heard_texts = [&] {
        std::vector<std::string> texts;
        for (const auto& h : heard.since_mark())
            if ((h.kind == "speak" || (h.kind == "read" && !orca_reads)) && !h.text.empty())
                texts.push_back(h.text);
        if (orca_reads)
            for (const std::string& t : orca.texts()) texts.push_back(t);
        return texts;
    };
    // Each case names where the focus starts, the key and the row it should reach: from the
    // filter, Down and Return go to the first row and Up to the last; in the list, m goes from
    // Calculator to Mail.
    const struct {
        bool from_filter;
        const char* keys;
        const char* row;
    } cases[] = {
        {true, "Down", "Calculator, Desktop app"},
        {true, "Up", "Media Player, Desktop app"},
        {true, "Return", "Calculator, Desktop app"},
        {false, "m", "Mail, Desktop app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Every case starts from Calculator, whatever row the case before it reached.
        frame->list->SetSelection(0);
        wxWindow* from = c.from_filter ? static_cast<wxWindow*>(frame->filter) : frame->list;
        from->SetFocus();
        // Moving the focus makes speech of its own. It has to die down before the marks, or it
        // would be counted against the key.
        heard.settle(300ms, 3s);
        if (orca_reads) orca.settle(300ms, 3s);
        heard.mark();
        orca.mark();
        shell::testing::keys_to(frame, from, c.keys);
        // Looks for the row inside the text, since a screen reader may add words around it.
        const auto has_row = [&](const std::string& t) {
            return t.find(c.row) != std::string::npos;
        };
        // Waits for the first mention only; a repeat would come later, so the logs settle once
        // more before the exact count.
        EXPECT_TRUE(wait_until([&] {
            const auto texts = heard_texts();
            return std::any_of(texts.begin(), texts.end(), has_row);
        })) << heard.joined(heard_texts());
        heard.settle(400ms, 3s);
        if (orca_reads) orca.settle(400ms, 3s);
        const auto texts = heard_texts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(), has_row), 1) << heard.joined(texts);
        EXPECT_EQ(frame->status_label_text(), c.row);
        now += 2.0;  // the next letters search anew
    }
}

// Runs a harmless command as the uninstaller: touch creates the marker file, so the file's
// existence shows whether the command was started.
TEST_F(AppRemoverWindowTest, TheUninstallerRunsOnlyAfterBothYesAndIsLogged) {
    const fs::path marker = dir.path() / "uninstalled";
    // The quotes keep the path one argument even if the temporary folder's name has a space.
    program("Editor", "/usr/bin/touch \"" + marker.string() + "\"");
    open();
    // The keypad's Enter has to select the first row just as Return does.
    shell::testing::keys_to(frame, frame->filter, "KP_Enter");
    ASSERT_EQ(selected(), "Editor");

    int asked = 0;
    // Says Yes to the first question and No to the second, so the count also shows that the second
    // question is put only after the first Yes.
    prompts.answer = [&](const shell::Question&) {
        return ++asked == 1 ? shell::Answer::Yes : shell::Answer::No;
    };
    frame->on_uninstall();
    ASSERT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(prompts.questions[0].message,
              "You are about to start the uninstaller for Editor.\n\nThis may remove the "
              "application from the computer. Some uninstallers ask additional questions, and "
              "some may require administrator permission.\n\nDo you want to continue?");
    EXPECT_EQ(prompts.questions[1].message,
              "Please confirm one more time.\n\nStart uninstalling Editor?");
    EXPECT_TRUE(prompts.questions[1].warning);
    EXPECT_TRUE(heard.wait_heard("Uninstall cancelled"));
    // Gives a wrongly started process time to create the marker before its absence is checked.
    platform::testing::pump(200ms);
    EXPECT_FALSE(fs::exists(marker));

    prompts.answer_all(true);
    heard.mark();
    frame->on_uninstall();
    EXPECT_TRUE(heard.wait_heard("Uninstall started for Editor"));
    // The uninstaller is a separate process, so its file may appear after on_uninstall() has
    // returned.
    ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }, 10s));
    const auto log = nlohmann::json::parse(read_bytes(log_file()));
    // One entry after two attempts: the cancelled one left nothing in the log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["name"], "Editor");
    EXPECT_EQ(log[0]["action"], "uninstall_started");
    EXPECT_EQ(frame->visible().size(), 1u);  // listed until Refresh

    heard.mark();
    // Space presses the focused button. The test expects both desktop pages to fail to open and
    // the failure to be spoken.
    shell::testing::keys_to(frame, frame->programs_button, "space");
    EXPECT_TRUE(heard.wait_heard("Software Manager could not be opened"));
    shell::testing::keys_to(frame, frame->settings_button, "space");
    EXPECT_TRUE(heard.wait_heard("App settings could not be opened"));
}

TEST_F(AppRemoverWindowTest, APackagesDetailsShowDpkgsVersionAndMaintainer) {
    // Drops the fixture's empty database so that the machine's own is read. This has to come
    // before open(), which starts the listing.
    env.unset("QUILMO_DPKG_ADMIN_DIR");
    // Asks dpkg-query for the expected values, so the test holds for whatever dpkg version is
    // installed: the first line is the version, the second the maintainer.
    auto query = platform::run_and_capture(
        {"dpkg-query", "-W", "-f", "${Version}\n${Maintainer}\n", "dpkg"}, 30s);
    ASSERT_EQ(query.exit_code, 0);
    const auto fields = base::split_lines(query.stdout_text);
    ASSERT_GE(fields.size(), 2u);
    open();
    // SetValue on a check box sends no event, so the handler is called by hand. dpkg counts as
    // advanced and would not be listed without it.
    frame->show_advanced->SetValue(true);
    frame->on_show_advanced();
    // This text is part of the maintainer, not of the name, so the filter has to search the
    // publisher as well.
    frame->filter->SetValue("Dpkg Developers");
    ASSERT_FALSE(frame->visible().empty());
    size_t row = 0;
    // Other packages may share the maintainer, so the row is found by package name. If none fits,
    // row ends equal to the size and the assertion below stops the test before the index is used.
    while (row < frame->visible().size() && frame->visible()[row].package_full_name != "dpkg")
        ++row;
    ASSERT_LT(row, frame->visible().size());
    // Selecting a row from code sends no event either, so the selection handler is called
    // directly.
    frame->list->SetSelection(int(row));
    frame->on_list_selection();
    EXPECT_EQ(frame->status_label_text(), "dpkg. Protected system app.");
    EXPECT_FALSE(frame->uninstall_button->IsEnabled());

    // Enter on the list, as the user asks for Details.
    const auto handle = platform::handle_of(frame.get());
    // send_keys types into whatever has the focus on the desktop, so both the window and the list
    // have to be in front first. Each try raises the window again, as activation takes effect only
    // after a while.
    ASSERT_TRUE(platform::testing::wait_until(
        [&] {
            platform::raise_and_activate(handle);
            if (wxWindow::FindFocus() != frame->list) frame->list->SetFocus();
            return platform::foreground_window() == handle && wxWindow::FindFocus() == frame->list;
        },
        10s));
    DialogCloser details;
    // Armed before the key is sent, since the Details window is modal once it opens.
    details.arm();
    shell::testing::send_keys("Return");
    ASSERT_TRUE(platform::testing::wait_until([&] { return details.closed; }, 15s))
        << "Enter opened no Details";
    EXPECT_EQ(details.title, "Details for dpkg");
    // Matching through the CR LF compares the whole version; a longer one that merely starts the
    // same would not pass.
    EXPECT_NE(details.text.find("Version: " + fields[0] + "\r\n"), std::string::npos)
        << details.text;
    EXPECT_NE(details.text.find("Publisher: " + fields[1] + "\r\n"), std::string::npos);
    EXPECT_NE(details.text.find("Type: Debian package"), std::string::npos);
    EXPECT_NE(details.text.find("Can uninstall: No\r\nNote: the system reports this app as "
                                "protected."),
              std::string::npos);

    heard.mark();
    // Called directly because the button is disabled. The handler has its own check and refuses
    // before it puts a question.
    frame->on_uninstall();
    EXPECT_TRUE(heard.wait_heard("Uninstall is not available for this item"));
    EXPECT_TRUE(prompts.questions.empty());
}

TEST(AppRemoverDetails, SizesRoundHalvesToTheEvenDigit) {
    EXPECT_EQ(size_text(256), "0.2 MB");
    EXPECT_EQ(size_text(1536), "1.5 MB");
    EXPECT_EQ(size_text(1024 * 1024), "1024.0 MB");
    // With only a name and a source set, each other field falls back to "Not available" and the
    // app can't be uninstalled.
    InstalledApp app;
    app.name = "Tool";
    app.source = "Desktop app";
    EXPECT_EQ(details_text(app),
              "Name: Tool\r\nType: Desktop app\r\nPublisher: Not available\r\nVersion: Not "
              "available\r\nInstalled: Not available\r\nSize: Not available\r\nLocation: Not "
              "available\r\nCan uninstall: No");
}

}  // namespace
}  // namespace quilmo::app_remover::testing
