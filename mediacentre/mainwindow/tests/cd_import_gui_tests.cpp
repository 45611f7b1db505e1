// The CD Import task through a stand-in backend: the disc's album artist, track
// edits and check states, and an import into the "<artist> - <album>" folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/automation.h>
#include <wx/checklst.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/cd_import_task.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;

namespace {

// Two tests build a MainFrame over a temporary data folder, replace the import task's backend
// factory and confirm callback, and call the task's handlers directly. The backends die with the
// task's use of them, so they report through state shared with the test. One test follows track
// edits through to the backend's arguments, the written files and the saved folder; the other
// holds an import open until the window closes. The data paths and settings must be in place
// before the frame is constructed, and posted work runs when the test calls run_posted.
const auto* const cd_import_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// The arguments of the latest import_album call. Each selected pair holds the zero-based row in
// the full track list, then the track as edited.
struct Imported {
    std::vector<std::pair<int, CdTrack>> selected;
    fs::path destination;
    std::string profile;
};

class FakeDisc : public CDImportBackend {
  public:
    // The drives are copied when the factory runs, so a change to the test's own vector shows up
    // only in backends made afterwards.
    FakeDisc(std::vector<CdDrive> drives, std::shared_ptr<Imported> seen)
        : CDImportBackend("iTunes", "itunes"), drives_(std::move(drives)), seen_(std::move(seen)) {}
    std::vector<CdDrive> detect_drives() override { return drives_; }
    CdImportResult import_album(const CdDrive&,
                                const std::vector<std::pair<int, CdTrack>>& selected,
                                const fs::path& destination, std::string_view profile,
                                const CdImportProgress& progress, ImportClock&) override {
        seen_->selected = selected;
        seen_->destination = destination;
        seen_->profile = std::string(profile);
        CdImportResult result;
        for (const auto& [row, track] : selected) {
            // The callback may be empty, so it is tested before the call.
            if (progress) progress("Importing " + track.title + ".");
            const fs::path file = destination / (track.title + ".mp3");
            // An ofstream creates no directories, so the file appears only if the task has already
            // made the album folder. The test's exists check relies on this.
            std::ofstream(file) << "x";
            result.imported.push_back(file);
        }
        return result;
    }

  private:
    std::vector<CdDrive> drives_;
    std::shared_ptr<Imported> seen_;
};

// Rips until the thread's automation session is told to stop.
class EndlessDisc : public CDImportBackend {
  public:
    // The shared value goes from 0 (not started) to 1 (running with a stop flag) or -1 (no flag),
    // and to 2 once the loop has ended.
    explicit EndlessDisc(std::shared_ptr<std::atomic<int>> stopped)
        : CDImportBackend("iTunes", "itunes"), stopped_(std::move(stopped)) {}
    std::vector<CdDrive> detect_drives() override {
        CdDrive drive;
        drive.drive = "Endless";
        drive.track_count = 1;
        drive.tracks = {{1, "Forever", "Ann", "Disc", "", 1}};
        return {drive};
    }
    CdImportResult import_album(const CdDrive&, const std::vector<std::pair<int, CdTrack>>&,
                                const fs::path&, std::string_view, const CdImportProgress&,
                                ImportClock&) override {
        // The flag pointer is null outside an automation session. The loop is then skipped instead
        // of spinning forever, and the test's check for 1 fails.
        const std::atomic<bool>* stop = platform::automation_stop_flag();
        *stopped_ = stop ? 1 : -1;
        while (stop && !stop->load()) std::this_thread::sleep_for(5ms);
        *stopped_ = 2;
        throw CdImportError("stopped");
    }

  private:
    std::shared_ptr<std::atomic<int>> stopped_;
};

using quilmo::media::testing::quiet_speech;

}  // namespace

TEST(CdImportTaskGui, EditsAndImportGiveTheFolderAndFileNames) {
    shell::testing::print_wx_asserts();
    // The TempDir object is gone at the end of this statement and only its path is kept, so the
    // test creates and removes the folder itself.
    const fs::path folder = shell::testing::TempDir().path();
    fs::create_directories(folder);
    update_data_paths(folder);
    shell::testing::write_bytes(
        folder / "settings.json",
        nlohmann::ordered_json{{"maker_server_url", "http://127.0.0.1:9"}}.dump());
    shell::testing::write_bytes(folder / "radio_stations.json", "[]");
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    // The recording output writes through a pointer to said, so said is declared first and
    // outlives the speaker.
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    // wxWidgets destroys a top-level window itself after it closes, so the frame is never deleted
    // here.
    auto* frame = new MainFrame(false, speaker, scheduler);
    CdImportTask& task = *frame->cd_import;
    auto seen = std::make_shared<Imported>();
    std::vector<CdDrive> drives;
    // Capturing drives by reference lets later steps insert a disc by assigning to the vector.
    task.make_backend = [&] { return std::make_unique<FakeDisc>(drives, seen); };

    task.on_cd_refresh(true);
    EXPECT_EQ(last_said(said), NO_ITUNES_CD_FOUND_MESSAGE);
    task.on_read_disc();
    EXPECT_EQ(last_said(said), "No audio CD drive is selected.");

    CdDrive drive;
    drive.drive = "Virtual disc";
    drive.track_count = 3;
    // Two artists on one album give the album artist "Various Artists", and the empty third title
    // is shown as "Track 3".
    drive.tracks = {{1, "Opening", "Ann", "Disc", "", 1},
                    {2, "Middle", "Bob", "Disc", "", 2},
                    {3, "", "Bob", "Disc", "", 3}};
    drives = {drive};
    task.on_read_disc();
    EXPECT_EQ(last_said(said), "3 tracks loaded.");
    EXPECT_EQ(frame->cd_artist_text->GetValue(), "Various Artists");
    EXPECT_EQ(frame->cd_album_text->GetValue(), "Disc");
    ASSERT_EQ(frame->cd_track_list->GetCount(), 3u);
    EXPECT_EQ(frame->cd_track_list->GetString(0), "Selected, 01. Opening, Ann");
    EXPECT_EQ(frame->cd_track_list->GetString(2), "Selected, 03. Track 3, Bob");

    // The second track's title is cleared, the first is unchecked.
    frame->cd_track_list->SetSelection(1);
    // SetSelection and Check raise no wx events when called from code, so their handlers are
    // called by hand. SetValue on the title box does raise one, which updates the row.
    task.on_track_selected();
    EXPECT_EQ(frame->cd_track_title_text->GetValue(), "Middle");
    frame->cd_track_title_text->SetValue("  ");
    EXPECT_EQ(frame->cd_track_list->GetString(1), "Selected, 02. Track 2, Bob");
    frame->cd_track_list->Check(0, false);
    task.on_track_checked(0);
    EXPECT_EQ(last_said(said), "Opening not selected.");
    EXPECT_EQ(frame->cd_track_list->GetString(0), "Not selected, 01. Opening, Ann");

    // The quotes imitate a pasted path; the folder used and the setting saved must both come out
    // without them.
    frame->cd_output_folder_text->SetValue("\"" + (folder / "out").string() + "\"");
    fs::create_directories(folder / "out");
    // The count is 2 because one of three tracks is unchecked. The returned artist gains a colon,
    // which must vanish from the folder name but stay in the tracks' album_artist.
    task.confirm = [](const std::string& artist, const std::string& album,
                      int count) -> std::optional<std::pair<std::string, std::string>> {
        EXPECT_EQ(artist, "Various Artists");
        EXPECT_EQ(album, "Disc");
        EXPECT_EQ(count, 2);
        return std::make_pair(std::string("Various: Artists"), std::string("Disc"));
    };
    task.on_import();
    EXPECT_TRUE(task.cd_importing);
    EXPECT_FALSE(frame->cd_import_button->IsEnabled());
    // This is an ASSERT because the recorded arguments may be read only after the import has
    // ended.
    ASSERT_TRUE(shell::testing::wait_until(
        [&] {
            scheduler.run_posted();
            return !task.cd_importing;
        },
        10s));
    const fs::path album_folder = folder / "out" / "Various Artists - Disc";
    EXPECT_EQ(seen->destination, album_folder);
    ASSERT_EQ(seen->selected.size(), 2u);
    // Row 1 is the second track: unchecking the first leaves the other row numbers unchanged.
    EXPECT_EQ(seen->selected[0].first, 1);
    EXPECT_EQ(seen->selected[0].second.title, "Track 2");
    EXPECT_EQ(seen->selected[1].second.title, "Track 3");
    EXPECT_EQ(seen->selected[1].second.album_artist, "Various: Artists");
    EXPECT_EQ(seen->profile, "MP3 192K");
    EXPECT_TRUE(fs::exists(album_folder / "Track 2.mp3"));
    EXPECT_EQ(last_said(said),
              "CD import complete. 2 tracks imported to " + album_folder.string() + ".");
    EXPECT_TRUE(frame->cd_import_button->IsEnabled());
    // The chosen parent folder is remembered, not the album folder beneath it.
    EXPECT_EQ(frame->user_data["cd_import_folder"], (folder / "out").string());

    frame->force_close = true;
    frame->Close(true);
    // wx defers deleting a closed frame, so events are pumped while the speaker and scheduler it
    // refers to still exist.
    shell::testing::pump(20ms);
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    fs::remove_all(folder, ec);
}

TEST(CdImportTaskGui, ClosingTheWindowStopsTheRunningImport) {
    const fs::path folder = shell::testing::TempDir().path();
    fs::create_directories(folder / "out");
    update_data_paths(folder);
    // The output folder comes from the settings here, as this test never fills in the text box.
    shell::testing::write_bytes(
        folder / "settings.json",
        nlohmann::ordered_json{{"maker_server_url", "http://127.0.0.1:9"},
                               {"cd_import_folder", (folder / "out").string()}}
            .dump());
    shell::testing::write_bytes(folder / "radio_stations.json", "[]");
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    auto* frame = new MainFrame(false, speaker, scheduler);
    CdImportTask& task = *frame->cd_import;
    // The factory and backend hold their own shared_ptr copies, so the value stays valid even if
    // the import outlives the test body.
    auto stopped = std::make_shared<std::atomic<int>>(0);
    task.make_backend = [stopped] { return std::make_unique<EndlessDisc>(stopped); };
    task.confirm = [](const std::string& artist, const std::string& album, int) {
        return std::optional(std::make_pair(artist, album));
    };
    task.on_import();
    // Closing before the backend has started would prove nothing, so the test first waits for the
    // value to leave 0.
    ASSERT_TRUE(shell::testing::wait_until([&] { return stopped->load() != 0; }, 10s));
    ASSERT_EQ(stopped->load(), 1) << "the import ran outside an automation session";

    frame->force_close = true;
    frame->Close(true);
    shell::testing::pump(20ms);
    // The backend sets 2 itself, so no posted work has to run. EXPECT lets the folder cleanup go
    // ahead after a failure.
    EXPECT_TRUE(shell::testing::wait_until([&] { return stopped->load() == 2; }, 10s));
    std::error_code ec;
    fs::remove_all(folder, ec);
}
