// The main window's export and restore commands as the user meets them: the
// save chooser's offered name, the file written, and a restore that ends the
// program with the backup's files in place.
#include <gtest/gtest.h>

#include <wx/listbox.h>
#include <wx/statusbr.h>

#include <nlohmann/json.hpp>

#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/settings_backups.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/ui/backup_restore_dialog.h"
#include "social/ui/speaker.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::HeardLog;
using shell::testing::wait_until;

namespace {

class SocialExport : public ::testing::Test {
  protected:
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &shell::ui_scheduler();
        services.speaker = &speaker();
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        // The add-account step of the first start comes and goes before the commands.
        ASSERT_TRUE(heard.wait_heard("Add Account is not available in this version."));
        prompts.shown.clear();
    }
    void TearDown() override {
        if (frame) frame->Close(true);
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    void select(const std::string& timeline) {
        const auto& order = frame->timeline_order();
        const auto at = std::find(order.begin(), order.end(), timeline);
        ASSERT_NE(at, order.end());
        frame->areas()->SetSelection(int(at - order.begin()));
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }

    TempDir dir;
    fs::path data;
    MainFrame* frame = nullptr;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
};

TEST_F(SocialExport, ATimelineInMemoryIsSavedAsNumberedCrLfLinesUnderTheOfferedName) {
    // Home holds nothing: nothing is asked.
    select("Home");
    frame->run_command(frame->command_ids()[CommandId::ID_EXPORT_TIMELINE]);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "There are no items to export.");
    EXPECT_TRUE(prompts.save_requests.empty());

    const ordered_json ann = {{"id", "1"}, {"acct", "ann"}, {"display_name", "Ann"}};
    const ordered_json bob = {{"id", "2"}, {"acct", "bob"}, {"display_name", "Bob"}};
    frame->cache().timeline_cache()["Notifications"] =
        items_from_json(ordered_json::array({{{"id", "n1"},
                                              {"type", "favourite"},
                                              {"account", ann},
                                              {"status",
                                               {{"id", "p1"},
                                                {"account", bob},
                                                {"content", "<p>Lunch is ready.</p>"},
                                                {"created_at", "2026-12-14T09:15:00Z"},
                                                {"visibility", "public"}}}}}));
    select("Notifications");
    const fs::path target = dir.path / "out.txt";
    prompts.save_file = [&](const shell::FileRequest&) { return target.string(); };
    frame->run_command(frame->command_ids()[CommandId::ID_EXPORT_TIMELINE]);
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    const auto& request = prompts.save_requests[0];
    EXPECT_EQ(request.title, "Export timeline");
    EXPECT_EQ(request.wildcard, "Text files (*.txt)|*.txt");
    EXPECT_EQ(request.file_name.rfind("QuilmoSocial Notifications 20", 0), 0u) << request.file_name;
    const std::string text = read_all(target);
    EXPECT_EQ(text.rfind("Notifications\r\n=============\r\n1. Author: Ann favourited", 0), 0u)
        << text;
    EXPECT_NE(text.find("Post: Lunch is ready."), std::string::npos) << text;
    EXPECT_EQ(text.find('\n', text.rfind("\r\n") + 2), std::string::npos);
    EXPECT_TRUE(heard.wait_heard("Timeline exported"));
    EXPECT_EQ(status(), "Timeline exported to " + target.string());

    // A file that cannot be written is shown, and no success follows.
    prompts.save_file = [&](const shell::FileRequest&) {
        return (dir.path / "missing" / "out.txt").string();
    };
    frame->SetStatusText("");
    frame->run_command(frame->command_ids()[CommandId::ID_EXPORT_TIMELINE]);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].first.rfind("Could not export timeline. ", 0), 0u)
        << prompts.shown[1].first;
    EXPECT_NE(status().rfind("Timeline exported", 0), 0u);
}

TEST_F(SocialExport, ARestoreClosesTheProgramWithTheBackupsFilesInPlace) {
    frame->run_command(frame->command_ids()[CommandId::ID_RESTORE_SETTINGS_BACKUP]);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "There are no settings backups to restore.");

    const fs::path settings = data / "Settings" / "settings.json";
    const fs::path accounts = data / "Settings" / "accounts.json";
    write_all(settings, R"({"from_backup": true})");
    write_all(accounts, "[]");
    ASSERT_TRUE(create_settings_backup(data));
    write_all(settings, R"({"from_backup": false})");

    prompts.answer_all(true);
    shell::testing::Poller choose(
        [] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<SettingsBackupRestoreDialog*>(window);
                    dialog && dialog->IsModal()) {
                    dialog->EndModal(wxID_OK);
                    return true;
                }
            return false;
        },
        [] {});
    frame->run_command(frame->command_ids()[CommandId::ID_RESTORE_SETTINGS_BACKUP]);
    EXPECT_TRUE(choose.done());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].second, "Restore Settings Backup");
    EXPECT_NE(prompts.asked[0].first.find("QuilmoSocial will close after the restore."),
              std::string::npos);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].first,
              "Settings backup restored. QuilmoSocial will close now. Start it again to use the "
              "restored settings.");
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    frame = nullptr;
    EXPECT_EQ(ordered_json::parse(read_all(settings)).value("from_backup", false), true);
    EXPECT_EQ(ordered_json::parse(read_all(accounts)), ordered_json::array());
}

}  // namespace
