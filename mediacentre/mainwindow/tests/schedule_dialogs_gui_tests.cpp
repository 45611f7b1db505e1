// The recording schedule dialogs: the editor's checks and record, its typed
// digits, the list's rows, suspend, delete and keys, and their accessible names.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "mediacentre/mainwindow/schedule_dialogs.h"
#include "shell/scheduler.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;

namespace {

// Registered while static objects are set up, so it is in place before the first test runs. gtest
// takes ownership, which is why nothing deletes it.
const auto* const schedule_dialogs_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// The order matters: a new schedule selects the first station, and the records made below point to
// the second.
std::vector<Station> favourites() {
    return {{"Jazz FM", "Favourites", "http://127.0.0.1:9/jazz", "Quilmo"},
            {"Talk", "News", "http://127.0.0.1:9/talk", "Quilmo"}};
}

// A complete record apart from recording_folder, which stands for a schedule that uses the default
// folder.
UserData record(const char* id, const char* start, bool suspended = false) {
    return UserData{{"id", id},
                    {"station_name", "Talk"},
                    {"station_category", "News"},
                    {"stream_url", "http://127.0.0.1:9/talk"},
                    {"source", "Quilmo"},
                    {"start_time", start},
                    {"duration_minutes", 60},
                    {"repeat", "Weekly"},
                    {"completed", false},
                    {"suspended", suspended}};
}

// Two minutes before noon, so five minutes more crosses into PM. The microseconds are there
// because they end up in the id of a new record.
LocalDateTime fixed_now() { return *parse_local_date_time("2026-06-01T11:58:07.000123"); }

}  // namespace

TEST(ScheduleEditorGui, ChecksFieldsAndBuildsTheRecord) {
    TestMainFrame frame;
    shell::ManualScheduler scheduler;
    RecordingPrompts boxes;
    const std::string folder = "/tmp/quilmo-schedule-default";
    {
        // New: the current time plus 5 minutes, shown on the 12-hour clock.
        RecordingScheduleEditDialog editor(&frame, favourites(), folder, nullptr, scheduler,
                                           fixed_now);
        EXPECT_EQ(editor.station_choice->GetSelection(), 0);
        EXPECT_EQ(editor.year_list->GetStringSelection(), "2026");
        EXPECT_EQ(editor.hour_list->GetStringSelection(), "12");
        EXPECT_EQ(editor.minute_list->GetStringSelection(), "03");
        EXPECT_EQ(editor.ampm_list->GetStringSelection(), "PM");
        EXPECT_EQ(editor.duration_text->GetValue(), "60");
        // The list reaches four years past the current one.
        EXPECT_EQ(editor.year_list->GetString(editor.year_list->GetCount() - 1), "2030");

        editor.month_list->SetStringSelection("2");
        // The day list still offers 30 with February selected, so it is the check on OK that has
        // to refuse the date.
        editor.day_list->SetStringSelection("30");
        // OK with 30 February keeps the editor open.
        editor.SetReturnCode(0);
        // The dialog is not shown modally, so its return code tells whether OK was accepted. It
        // was set to 0 first, and wxID_OK is another value.
        click(editor.FindWindow(wxID_OK));
        EXPECT_EQ(editor.GetReturnCode(), 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("Check the date, time, and duration."),
                                                 std::string("Recording Schedule")));
        editor.day_list->SetStringSelection("28");
        // Above the upper limit: the record below holds 1440 minutes, which is 24 hours.
        editor.duration_text->SetValue("5000");
        EXPECT_TRUE(editor.on_list_key(editor.day_list, WXK_NUMPAD_ENTER));  // Enter accepts
        EXPECT_EQ(editor.GetReturnCode(), wxID_OK);
        const UserData& s = *editor.schedule;
        // Comparing the dumped text covers the whole record, so an additional field would fail
        // too. The untouched default folder is not stored, and 12:03 PM is written as 12:03 on the
        // 24-hour clock.
        EXPECT_EQ(s.dump(), UserData({{"id", "20260601115807000123"},
                                      {"station_name", "Jazz FM"},
                                      {"station_category", "Favourites"},
                                      {"stream_url", "http://127.0.0.1:9/jazz"},
                                      {"source", "Quilmo"},
                                      {"start_time", "2026-02-28T12:03"},
                                      {"duration_minutes", 1440},
                                      {"repeat", "Once"},
                                      {"completed", false},
                                      {"suspended", false}})
                                .dump());
        // The folder was left at its default, so there was nothing to ask about.
        EXPECT_TRUE(boxes.asked.empty());

        // Typed digits: "7" finds "07"; the buffer clears 900 ms after the last digit.
        EXPECT_TRUE(editor.on_list_key(editor.minute_list, '7'));
        EXPECT_EQ(editor.minute_list->GetStringSelection(), "07");
        EXPECT_TRUE(editor.on_list_key(editor.minute_list, WXK_NUMPAD4));
        EXPECT_EQ(editor.minute_list->GetStringSelection(), "04");  // "74": retried as "4"
        // One millisecond short of the limit, so the "4" is still in the buffer and the next digit
        // makes "45".
        scheduler.advance(std::chrono::milliseconds(899));
        EXPECT_TRUE(editor.on_list_key(editor.minute_list, '5'));
        EXPECT_EQ(editor.minute_list->GetStringSelection(), "45");
        scheduler.advance(std::chrono::milliseconds(900));
        EXPECT_TRUE(editor.on_list_key(editor.minute_list, '1'));
        EXPECT_EQ(editor.minute_list->GetStringSelection(), "01");
        // False means that the key was not used, which leaves it to the control's normal handling.
        EXPECT_FALSE(editor.on_list_key(editor.minute_list, 'A'));
    }
    {
        // Edited: a station no longer a favourite selects the first; an own folder asks.
        UserData old = record("old", "2026-07-04T00:09", true);
        // The name and category still match the second favourite, so selecting the first shows
        // that the station is looked up by its stream address.
        old["stream_url"] = "http://gone/";
        // Below the lower limit: accepting the editor turns 0 into 1, just as 5000 became 1440
        // above.
        old["duration_minutes"] = 0;
        RecordingScheduleEditDialog editor(&frame, favourites(), folder, &old, scheduler,
                                           fixed_now);
        EXPECT_EQ(editor.station_choice->GetSelection(), 0);
        EXPECT_EQ(editor.hour_list->GetStringSelection(), "12");
        EXPECT_EQ(editor.ampm_list->GetStringSelection(), "AM");
        EXPECT_EQ(editor.repeat_choice->GetStringSelection(), "Weekly");
        // Spaces and quotes around a pasted path are removed, as the stored folder at the end
        // shows.
        editor.folder_text->SetValue("  \"/tmp/quilmo-own\" ");
        boxes.answer_all(false);
        // Answering No refuses the record but leaves the editor usable, so the same dialog can be
        // accepted after a Yes.
        EXPECT_FALSE(editor.accept());
        ASSERT_EQ(boxes.questions.size(), 1u);
        EXPECT_EQ(boxes.questions[0].title, "Recording Folder");
        EXPECT_EQ(boxes.questions[0].default_answer, shell::Answer::No);
        boxes.answer_all(true);
        ASSERT_TRUE(editor.accept());
        EXPECT_EQ((*editor.schedule)["duration_minutes"], 1);
        EXPECT_EQ((*editor.schedule)["start_time"], "2026-07-04T00:09");
        // Carried over from the old record: editing a suspended schedule does not resume it.
        EXPECT_EQ((*editor.schedule)["suspended"], true);
        EXPECT_EQ((*editor.schedule)["recording_folder"], "/tmp/quilmo-own");
    }
}

TEST(ScheduleEditorGui, OpensWithTheFocusOnTheStation) {
    TestMainFrame frame;
    shell::ManualScheduler scheduler;
    RecordingScheduleEditDialog editor(&frame, favourites(), "/tmp/quilmo-schedule-default",
                                       nullptr, scheduler, fixed_now);
    wxWindow* focus = nullptr;
    int settled = 0;
    // Set up before ShowModal(), which does not return until something ends the dialog.
    Poller poller(
        [&] {
            // The focus is read once the shown dialog has been active for a moment.
            if (!editor.IsActive() || ++settled < 10) return false;
            focus = wxWindow::FindFocus();
            editor.EndModal(wxID_CANCEL);
            return true;
        },
        [&] { editor.EndModal(wxID_CANCEL); });
    editor.ShowModal();
    EXPECT_EQ(focus, editor.station_choice);
}

TEST(ScheduleListGui, RowsSuspendDeleteAndKeys) {
    TestMainFrame frame;
    shell::ManualScheduler scheduler;
    RecordingPrompts boxes;
    UserData jazz = record("j", "2025-03-07T18:05", true);
    jazz["station_name"] = "Jazz FM";
    // Values that are not records are left out of the list, not read as records.
    UserData list = UserData::array({record("r", "2025-03-01T09:00"), 7, "x", jazz, nullptr});
    // The set of ids names the schedules being recorded now. It gives "r" its "Recording in
    // progress" prefix and keeps it from being suspended.
    RecordingSchedulesDialog dialog(&frame, favourites(), list, "/tmp/x", {"r"},
                                    frame.speaker.get(), scheduler);
    ASSERT_EQ(dialog.schedule_list->GetCount(), 2u);
    EXPECT_EQ(dialog.schedule_list->GetString(0),
              "Recording in progress, Talk, March 1, 2025, 9:00 AM, 60 minutes, Weekly, Scheduled");
    EXPECT_EQ(dialog.schedule_list->GetString(1),
              "Jazz FM, March 7, 2025, 6:05 PM, 60 minutes, Weekly, Suspended");
    EXPECT_EQ(dialog.schedule_list->GetSelection(), 0);
    EXPECT_EQ(dialog.suspend_button->GetLabel(), "&Suspend");

    dialog.on_toggle_suspend();  // running: only said
    EXPECT_EQ(last_said(frame.said), "Recording in progress.");
    EXPECT_FALSE(dialog.schedules[0]["suspended"].get<bool>());

    dialog.schedule_list->SetSelection(1);
    // Selecting a row from code sends no event in wxWidgets, so the handler that updates the
    // button is called by hand.
    dialog.on_selected();
    EXPECT_EQ(dialog.suspend_button->GetLabel(), "&Resume");
    dialog.on_toggle_suspend();
    EXPECT_EQ(last_said(frame.said), "Schedule resumed.");
    EXPECT_FALSE(dialog.schedules[1]["suspended"].get<bool>());

    // Enter edits anywhere; the edited record keeps its id and the list is sorted.
    dialog.run_editor = [](const UserData* old) -> std::optional<UserData> {
        EXPECT_NE(old, nullptr);
        UserData changed = record("new", "2025-02-01T08:00");
        return changed;
    };
    EXPECT_TRUE(dialog.on_dialog_key(WXK_NUMPAD_ENTER));
    EXPECT_EQ(dialog.schedules[0]["id"], "j");
    EXPECT_EQ(dialog.schedules[0]["start_time"], "2025-02-01T08:00");

    // Delete asks; No keeps it, Yes removes it; a running recording is not touched.
    dialog.schedule_list->SetSelection(1);
    EXPECT_TRUE(dialog.on_dialog_key(WXK_DELETE));
    EXPECT_EQ(boxes.asked.back().second, "Delete Schedule");
    EXPECT_EQ(dialog.schedules.size(), 2u);
    boxes.answer_all(true);
    EXPECT_TRUE(dialog.on_dialog_key(WXK_NUMPAD_DELETE));
    EXPECT_EQ(dialog.schedules.size(), 1u);
    EXPECT_EQ(last_said(frame.said), "Schedule deleted.");
    // Other keys are reported as not handled.
    EXPECT_FALSE(dialog.on_dialog_key('A'));
}

TEST(ScheduleListGui, AddWithoutFavouritesIsRefused) {
    TestMainFrame frame;
    shell::ManualScheduler scheduler;
    RecordingPrompts boxes;
    // The schedules are passed as null, not as an empty list; the dialog has to turn that into an
    // array, which the last check confirms.
    RecordingSchedulesDialog dialog(&frame, {}, UserData(), "/tmp/x", {}, frame.speaker.get(),
                                    scheduler);
    bool opened = false;
    // Records whether the editor was asked for. The refusal has to come before that, not after the
    // user has filled in a form.
    dialog.run_editor = [&](const UserData*) -> std::optional<UserData> {
        opened = true;
        return std::nullopt;
    };
    dialog.on_add();
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first,
              "Add at least one radio favourite before scheduling a recording.");
    // With no row to select there is nothing to edit.
    EXPECT_FALSE(dialog.edit_button->IsEnabled());
    EXPECT_TRUE(dialog.schedules.is_array());
}

TEST(ScheduleDialogsGui, EveryControlHasItsName) {
    TestMainFrame frame;
    shell::ManualScheduler scheduler;
    // Created with new and ended with Destroy(), the wxWidgets way for top-level windows, which
    // puts off the deletion until pending events are handled.
    auto* list = new RecordingSchedulesDialog(&frame, favourites(),
                                              UserData::array({record("a", "2026-01-01T10:00")}),
                                              "/tmp/x", {}, frame.speaker.get(), scheduler);
    // The names are read while the dialog is on screen, from inside the modal call; 0 is the
    // passing result.
    shell::testing::show_modal(*list,
                               [&] { EXPECT_EQ(atspi_names_check("Recording Schedules"), 0); });
    list->Destroy();
    auto* editor = new RecordingScheduleEditDialog(&frame, favourites(), "/tmp/x", nullptr,
                                                   scheduler, fixed_now);
    shell::testing::show_modal(*editor,
                               [&] { EXPECT_EQ(atspi_names_check("Recording Schedule"), 0); });
    editor->Destroy();
}
