// Two main windows on one data folder, each saving through its keys after the
// other: neither save loses what the other window saved.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dataview.h>
#include <set>
#include <string>

#include <quilmo/platform/windows.h>
#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "platform/tests/desk_support.h"

#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"

using namespace quilmo;
using database::Json;
using platform::testing::wait_until;
using shell::testing::send_keys;
using shell::testing::wait_focus;

namespace {

// Stands in for the speech output and records each text. It holds a reference, so the list it
// writes to must outlive it.
struct HeardBy : shell::SpeechOutput {
    explicit HeardBy(std::vector<std::string>& said) : said(said) {}
    bool speak(std::string_view text, bool) override {
        said.emplace_back(text);
        return true;
    }
    std::vector<std::string>& said;
};

struct SharedFolderWindow {
    explicit SharedFolderWindow(const std::filesystem::path& dir) {
        // With Braille and the status bar fallback off, the recorder is the one output the test
        // has to watch.
        shell::SpeechVariant quiet;
        quiet.braille = false;
        quiet.status_bar_fallback = false;
        speaker = std::make_unique<shell::Speaker>(quiet, nullptr, shell::Speaker::StatusFallback{},
                                                   std::make_unique<HeardBy>(said));
        // Each window gets a store of its own on the shared folder, so neither has the other's
        // saves in memory.
        frame = new database::MainFrame(*speaker, std::make_unique<database::DatabaseStore>(dir),
                                        scheduler);
        frame->Show();
    }
    ~SharedFolderWindow() { frame->Destroy(); }
    // The keys to this window's results list, then to the field they open.
    ::testing::AssertionResult keys(const std::string& to_list, const std::string& to_field,
                                    const std::string& after) {
        const auto handle = platform::handle_of(frame);
        wxWindow* list = frame->primary_focus_control();
        // Both windows share one desktop and keys go to whichever is in front, so activation and
        // focus are retried until both hold for this window.
        if (!wait_until([&] {
                platform::raise_and_activate(handle);
                if (wxWindow::FindFocus() != list) list->SetFocus();
                return platform::foreground_window() == handle && wxWindow::FindFocus() == list;
            }))
            return ::testing::AssertionFailure() << "the window did not come to the front";
        // Cleared before the keys go out, so that an "Entry added" from an earlier call cannot
        // satisfy the wait below.
        said.clear();
        send_keys(to_list);
        // The form's fields are made as it opens.
        wait_until([&] { return frame->entry_control("title") != nullptr; });
        if (auto focused = wait_focus(frame->entry_control("title")); !focused) return focused;
        send_keys(to_field);
        send_keys("ctrl+s");
        // Hearing the expected text shows that the save has finished, so the caller can read the
        // file straight afterwards.
        if (wait_until([&] { return std::find(said.begin(), said.end(), after) != said.end(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "heard " << ::testing::PrintToString(said);
    }
    // Declared before the speaker, whose output refers to it: members are destroyed in reverse
    // order, so the list goes last.
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    shell::ManualScheduler scheduler;
    database::MainFrame* frame = nullptr;
};

// A new store reads what is on disk instead of a window's memory. The multiset keeps repeated
// titles, so an entry saved twice by mistake would show.
std::multiset<std::string> saved_titles(const std::filesystem::path& dir) {
    std::multiset<std::string> titles;
    database::DatabaseStore store(dir);
    for (const auto& e : store.get_database("books")->at("entries"))
        titles.insert(e["values"].value("title", ""));
    return titles;
}

}  // namespace

TEST(TwoWindows, EachSaveKeepsWhatTheOtherSavedAndAnEntryChangedInBothIsKeptTwice) {
    base::testing::TempDir dir;
    Json doc = database::starter_database_data();
    doc["databases"] = Json::array(
        {{{"id", "books"},
          {"name", "Books"},
          {"fields", Json::array({database::starter_field("title", "Title", "edit")})},
          {"entries", Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}}}}})}}});
    doc["default_database_id"] = "books";
    base::testing::write_all(dir / "databases.json", database::database_file_text(doc));
    // Both windows open while the file holds just Alpha, so each later save starts from a view
    // that lacks the other's work.
    SharedFolderWindow first(dir.path), second(dir.path);
    // The window shown last is activated by the desktop when it maps it: keys sent to
    // the first before then would reach the second.
    wait_until([&] { return second.frame->IsActive(); });

    ASSERT_TRUE(first.keys("ctrl+n", "B e t a", "Entry added"));
    // The second window has not seen Beta when it saves Gamma, so a plain overwrite would lose
    // Beta.
    ASSERT_TRUE(second.keys("ctrl+n", "G a m m a", "Entry added"));
    EXPECT_EQ(saved_titles(dir.path), (std::multiset<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_NE(std::find(second.said.begin(), second.said.end(),
                        "Changes another window saved meanwhile were kept with yours."),
              second.said.end())
        << ::testing::PrintToString(second.said);
    // The casts hold as long as the main control is a wxDataViewCtrl with a virtual list model.
    // The count of 3 shows that Beta reached this window's list as well as the file.
    auto* model = static_cast<wxDataViewVirtualListModel*>(
        static_cast<wxDataViewCtrl*>(second.frame->primary_focus_control())->GetModel());
    EXPECT_EQ(model->GetCount(), 3u);

    // Both change the first entry: the second save keeps both forms and says so.
    ASSERT_TRUE(first.keys("Home alt+e", "End space O n e", "Entry updated"));
    // This window still shows plain "Alpha", so End and the typed text give "Alpha Two", not
    // "Alpha One Two".
    ASSERT_TRUE(second.keys("Home alt+e", "End space T w o", "Entry updated"));
    // Four titles from three entries: the one changed in both windows is there in each form, and
    // Beta and Gamma stay single.
    EXPECT_EQ(saved_titles(dir.path),
              (std::multiset<std::string>{"Alpha One", "Alpha Two", "Beta", "Gamma"}));
    EXPECT_NE(std::find(second.said.begin(), second.said.end(),
                        "Changes another window saved meanwhile were kept with yours; 1 entry "
                        "changed in both was kept in both forms."),
              second.said.end())
        << ::testing::PrintToString(second.said);
}
