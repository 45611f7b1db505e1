// The options, the reminder sound picker and the appointment editor, driven
// with real keys where the user's keys matter: what they return, what they
// say to the screen reader, what they remember, and that every window names
// its controls for the screen reader.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "diary/appointment_dialog.h"
#include "diary/data_location.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/options_dialog.h"
#include "diary/sound_picker_dialog.h"
#include "diary/tests/diary_gui_support.h"
#include "platform/fake/fake_sound.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// Sends key events through xdotool to whatever has the focus, 30 ms apart. The process is
// detached, so the text may not have arrived on return and callers wait for its effect. The "--"
// keeps a text starting with a dash from being read as an option.
void type_text(const std::string& text) {
    platform::ChildProcess({"xdotool", "type", "--delay", "30", "--", text}).detach();
}

// wxWidgets sends no event for a selection set from code, so it is sent here. ProcessWindowEvent
// runs the handlers before it returns, and the caller can check their effect without waiting.
void choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}

// Runs the button's handler directly, with no focus or mouse needed. If the handler opens a modal
// dialog, the call returns only after that dialog is closed.
void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Like choose(): setting the value alone would not run the handler.
void tick(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->ProcessWindowEvent(event);
}

// Gives static text without its & access-key marks. A null pointer or another kind of window gives
// an empty string.
std::string text_of(wxWindow* w) {
    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t->GetValue().utf8_string();
    if (auto* s = dynamic_cast<wxStaticText*>(w)) return s->GetLabelText().utf8_string();
    return {};
}

// Needs sox on the path. The file name stands in single quotes for the shell and so must not
// contain one itself. ASSERT leaves only this function: the test is marked failed but its body
// carries on.
void make_tone(const fs::path& file) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(
        std::system(
            ("sox -n -r 8000 -c 1 '" + file.string() + "' synth 0.2 sine 440 2>/dev/null").c_str()),
        0);
}

}  // namespace

// Gives these tests a suite name of their own; the parent window, store, clock, prompts and folder
// come from DiaryWindowTest.
class DiaryDialogs : public DiaryWindowTest {};

TEST_F(DiaryDialogs, OptionsAskBeforeTheTrayAndGiveTheChosenKeys) {
    DiaryOptionsDialog dialog(parent, *store, store->file_path(), default_data_dir());
    EXPECT_GE(dialog.GetSize().GetWidth(), 680);
    EXPECT_EQ(dialog.location_field()->GetValue().utf8_string(),
              store->file_path().parent_path().string());
    // The keys sent below need the dialog in front with the box focused. An ASSERT that fails in
    // the lambda leaves only the lambda, not the test.
    in_front(dialog, dialog.tray_check(), [&] {
        const size_t before = spoken_count();
        send_keys("space");
        ASSERT_TRUE(wait_until([&] { return prompts.asked.size() == 1; }))
            << dialog.tray_check()->GetValue() << " active " << dialog.IsActive();
        EXPECT_EQ(prompts.asked[0].second, "Minimise to System Tray");
        EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
        EXPECT_TRUE(wait_until([&] { return !dialog.tray_check()->GetValue(); }));
        EXPECT_TRUE(wait_spoken("Minimise to system tray not enabled.", before));
        // Yes keeps it; clearing the box asks nothing.
        prompts.answer_all(true);
        send_keys("space");
        ASSERT_TRUE(wait_until([&] { return prompts.asked.size() == 2; }));
        EXPECT_TRUE(dialog.tray_check()->GetValue());
        send_keys("space");
        ASSERT_TRUE(wait_until([&] { return !dialog.tray_check()->GetValue(); }));
        // That no question comes cannot be waited for; the pause gives an unwanted third one time
        // to appear.
        pump(100ms);
        EXPECT_EQ(prompts.asked.size(), 2u);

        dialog.hours_12()->SetValue(true);
        choose(dialog.week_start_choice(), 1);
        choose(dialog.method_choice(), 1);
        const auto settings = dialog.selected_settings();
        // The entries are read by position below: tray, hour form, first day of the week, reminder
        // method. A new setting changes the count or shifts them.
        ASSERT_EQ(settings.size(), 4u);
        EXPECT_EQ(settings[0].second, false);
        EXPECT_EQ(settings[1].second, "12");
        EXPECT_EQ(settings[2].second, "sunday");
        EXPECT_EQ(settings[3].second, "sound");

        // Restore stays requested after another folder is typed.
        click(dialog.restore_button());
        EXPECT_EQ(dialog.location_field()->GetValue().utf8_string(), default_data_dir().string());
        dialog.location_field()->SetValue("/elsewhere");
        EXPECT_TRUE(dialog.restore_default_location_requested());
        EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary options"), 0);
    });
}

TEST_F(DiaryDialogs, ThePickerListsTheScreenReadersSoundsFirstAndChooseStopsThePreview) {
    // Mixed letter case in names and ending, made out of order: the list must sort by name
    // regardless of case, take .WAV as well as .wav, and leave notes.txt out.
    make_tone(dir / "SOUNDS" / "bravo.WAV");
    make_tone(dir / "SOUNDS" / "Alpha.wav");
    make_tone(dir / "SOUNDS" / "Charlie.wav");
    shell::testing::write_bytes(dir / "SOUNDS" / "notes.txt", "not a sound");
    make_tone(dir / "mine.wav");
    // The recorder replaces the sound output for the whole process, and the shared pointer is kept
    // to read its calls. The last line of the test takes it out again, so that later tests do not
    // play into it.
    auto sound = std::make_shared<platform::RecordingSound>();
    platform::set_sound_for_testing(sound);

    // The path comes in quotes and lies outside the SOUNDS folder, so the picker strips the quotes
    // and puts the file first as the current sound.
    ReminderSoundPickerDialog picker(parent, "\"" + (dir / "mine.wav").string() + "\"");
    const auto& options = picker.options();
    ASSERT_GE(options.size(), 4u);
    EXPECT_EQ(options[0].label, "mine (Current sound)");
    EXPECT_EQ(options[1].label, "Alpha (screen reader)");
    EXPECT_EQ(options[2].label, "bravo (screen reader)");
    EXPECT_EQ(options[3].label, "Charlie (screen reader)");
    for (size_t i = 4; i < options.size(); ++i) {
        EXPECT_NE(options[i].label.find("(system)"), std::string::npos) << options[i].label;
        // options[3] still belongs to the screen reader's group, which sorts on its own, so the
        // first pair compared is 4 and 5.
        if (i > 4) {
            EXPECT_LE(base::casefold(options[i - 1].label), base::casefold(options[i].label));
        }
    }
    EXPECT_EQ(picker.sound_list()->GetSelection(), 0);
    EXPECT_EQ(picker.selected_path(), (dir / "mine.wav").string());

    in_front(picker, picker.sound_list(), [&] {
        choose(picker.sound_list(), 2);
        picker.preview_button()->SetFocus();
        ASSERT_TRUE(wait_focus(picker.preview_button()));
        send_keys("space");
        ASSERT_TRUE(wait_until([&] { return sound->playing(); }));
        EXPECT_EQ(sound->calls().back(), "play " + (dir / "SOUNDS" / "bravo.WAV").string());
        EXPECT_EQ(shell::testing::atspi_names_check("Choose reminder sound"), 0);
        click(picker.choose_button());
        EXPECT_FALSE(sound->playing());
        EXPECT_EQ(sound->calls().back(), "stop");
        EXPECT_EQ(picker.selected_path(), (dir / "SOUNDS" / "bravo.WAV").string());
    });

    // A current sound in the list is selected in place.
    ReminderSoundPickerDialog again(parent, (dir / "SOUNDS" / "Charlie.wav").string());
    // Charlie is already listed, so no extra entry goes in front and its index is 2, after Alpha
    // and bravo.
    EXPECT_EQ(again.options()[0].label, "Alpha (screen reader)");
    EXPECT_EQ(again.sound_list()->GetSelection(), 2);
    platform::set_sound_for_testing(nullptr);
}

TEST_F(DiaryDialogs, TypedStartDateMovesTheEndDateAndBothFeedbackLines) {
    // Neither an appointment to edit nor one to copy from: a new one on 6 May 2026, the day that
    // "tomorrow" counts from.
    AppointmentDialog dialog(parent, day_first_date_format(), store.get(), nullptr, nullptr,
                             day("2026-05-06"), clock);
    in_front(dialog, dialog.start_date_ctrl, [&] {
        dialog.start_date_ctrl->SelectAll();
        type_text("tomorrow");
        // The end field takes over the text as typed, not the date it stands for; each feedback
        // line then shows how its field is read.
        ASSERT_TRUE(wait_until([&] { return text_of(dialog.end_date_ctrl) == "tomorrow"; }));
        EXPECT_EQ(text_of(dialog.start_feedback), "Thursday 07 May 2026");
        EXPECT_EQ(text_of(dialog.end_feedback), "Thursday 07 May 2026");

        const size_t before = spoken_count();
        send_keys("ctrl+shift+i");
        EXPECT_TRUE(wait_spoken(
            "Start date. Type a date such as DD/MM/YYYY, 19 June, June 19, 19 June 2026, today, "
            "tomorrow, now, or 4 weeks from now. Relative dates use the currently selected diary "
            "date. Enter saves the appointment.",
            before));

        // Leaving the field speaks the date; once the end date is typed, it stays.
        send_keys("Tab");
        EXPECT_TRUE(wait_spoken("Thursday 07 May 2026", before));
        ASSERT_TRUE(wait_focus(dialog.end_date_ctrl));
        dialog.end_date_ctrl->SelectAll();
        type_text("8/5/2026");
        ASSERT_TRUE(
            wait_until([&] { return text_of(dialog.end_feedback) == "Friday 08 May 2026"; }));
        // The end date was typed by hand just before, so it no longer follows the start. SetValue
        // sends a text event as typing does, so the dialog does hear of this change.
        dialog.start_date_ctrl->SetValue("6/5/2026");
        EXPECT_EQ(text_of(dialog.end_date_ctrl), "8/5/2026");
        EXPECT_EQ(shell::testing::atspi_names_check("New appointment"), 0);
    });
}

TEST_F(DiaryDialogs, SaveChecksTimesAcrossMidnightAndStoresTheLastWeekday) {
    AppointmentDialog dialog(parent, day_first_date_format(), store.get(), nullptr, nullptr,
                             day("2026-05-06"), clock);
    dialog.start_date_ctrl->SetValue("27/02/2026");
    choose(dialog.time_type_ctrl, 1);
    EXPECT_TRUE(dialog.start_time_ctrl->IsEnabled());
    dialog.start_time_ctrl->SetValue("23:00");
    dialog.end_time_ctrl->SetValue("1:00am");
    dialog.subject_ctrl->SetValue("Night shift");
    in_front(dialog, dialog.subject_ctrl, [&] {
        // The end date has followed the start to 27 February, so 23:00 to 1:00am would end before
        // it begins. Enter is refused, the focus goes to the save button and no result is stored.
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }));
        EXPECT_EQ(prompts.shown.back(),
                  std::pair(std::string("End time must be later than the start time."),
                            std::string("QuilmoDiary")));
        EXPECT_TRUE(dialog.save_button->HasFocus());
        EXPECT_FALSE(dialog.result());

        // With the end on the next day the same two times are in order.
        dialog.end_date_ctrl->SetValue("28/02/2026");
        choose(dialog.pattern_ctrl, 3);
        choose(dialog.monthly_ctrl, 1);
        // 27 February 2026 is the fourth Friday and also the last, as a week later is in March.
        // The dialog takes it as the last, stored below as position -1, with weekday 4 for Friday
        // counting from Monday as 0.
        EXPECT_EQ(
            base::replace_all(text_of(dialog.monthly_preview), "\n", " "),
            "For this start date, the appointment will repeat on the last Friday of each month.");
        EXPECT_EQ(dialog.interval_label->GetLabel().utf8_string(), "Repeat every 1 &month");
        // Unreadable text in the until field blocks only while the field can be reached.
        dialog.until_ctrl->SetValue("whenever");
        choose(dialog.end_mode_ctrl, 2);
        EXPECT_FALSE(dialog.save());
        EXPECT_EQ(prompts.shown.back().first,
                  "Recurrence end date must be in the form DD/MM/YYYY.");
        // End mode 0 puts the until field out of reach, so the unreadable text in it no longer
        // stops the save.
        choose(dialog.end_mode_ctrl, 0);
        ASSERT_TRUE(dialog.save());
        const Appointment& a = *dialog.result();
        EXPECT_EQ(a.start_date, "2026-02-27");
        EXPECT_EQ(a.end_date, "2026-02-28");
        EXPECT_EQ(a.start_time, "23:00");
        EXPECT_EQ(a.end_time, "01:00");
        EXPECT_EQ(a.recurrence.monthly_mode, "nth_weekday");
        EXPECT_EQ(a.recurrence.monthly_weekday, 4);
        EXPECT_EQ(a.recurrence.monthly_weekday_position, -1);
        EXPECT_EQ(a.appointment_id.size(), 36u);
    });
}

TEST_F(DiaryDialogs, AChosenSoundStaysTheDefaultAfterCancel) {
    make_tone(dir / "SOUNDS" / "Chime.wav");
    auto sound = std::make_shared<platform::RecordingSound>();
    platform::set_sound_for_testing(sound);
    AppointmentDialog dialog(parent, day_first_date_format(), store.get(), nullptr, nullptr,
                             day("2026-05-06"), clock);
    choose(dialog.time_type_ctrl, 1);
    tick(dialog.reminder_ctrl, true);
    choose(dialog.method_ctrl, 1);
    EXPECT_TRUE(dialog.choose_sound->IsEnabled());
    EXPECT_FALSE(dialog.message_ctrl->IsEnabled());
    const std::string chime = (dir / "SOUNDS" / "Chime.wav").string();
    // The picker opens once the appointment dialog is in front, as its user opens it:
    // a window manager that maps the dialog only after the picker gives the dialog the
    // front for a moment, and the picker's keys go astray.
    in_front(dialog, nullptr, [&] {
        // The picker comes up modal: choose its first sound with its access key, once
        // the desktop's focus is in it too.
        shell::testing::Poller poller(
            [&] {
                // Both pollers have to exist before the click at the end, which blocks in the
                // picker's modal loop; they work while it runs. This one waits until the picker is
                // active and its list has the focus, since the key goes to whatever has it.
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* picker = dynamic_cast<ReminderSoundPickerDialog*>(w);
                        picker && picker->IsShown() && picker->IsActive() &&
                        picker->sound_list()->HasFocus()) {
                        send_keys("alt+o");
                        return true;
                    }
                return false;
            },
            [] {});
        bool sent = false;
        shell::testing::Poller focus_list(
            [&] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* picker = dynamic_cast<ReminderSoundPickerDialog*>(w);
                        picker && picker->IsShown() && !sent) {
                        // Asks once for the picker to come to the front, which is the state the
                        // other poller waits for.
                        schedule_diary_foreground(picker, picker->sound_list());
                        sent = true;
                    }
                return sent;
            },
            [] {});
        // Returns only when the picker has closed, so the chosen path is in the field by the next
        // line.
        click(dialog.choose_sound);
        EXPECT_EQ(text_of(dialog.sound_ctrl), chime);
    });
    // A second store reads the file from disk. The appointment dialog was never saved, so the
    // default must have been written when the sound was chosen.
    DataStore reread(store->file_path(), clock);
    EXPECT_EQ(reread.settings().default_reminder_sound, chime);
    platform::set_sound_for_testing(nullptr);
}

TEST_F(DiaryDialogs, AnEditKeepsIdentityAndExcludedDatesAndOffersNoAdvanceReminder) {
    Appointment a = appointment("keep-me", "2026-05-04", "Standup", "specific", "09:00", "09:15");
    a.recurrence.pattern = "weekly";
    a.excluded_dates = {"2026-05-11"};
    a.linked_task_id = "t1";
    a.created_at = "2025-01-01T08:00:00";
    // The time set here is what updated_at must show after the save, while created_at stays as it
    // was.
    clock.set(at("2026-05-06", 11, 30));
    AppointmentDialog dialog(parent, day_first_date_format(), store.get(), &a, nullptr,
                             day("2026-05-06"), clock);
    EXPECT_EQ(dialog.GetTitle(), "Edit appointment");
    EXPECT_FALSE(dialog.advance_ctrl->IsEnabled());
    EXPECT_EQ(text_of(dialog.until_ctrl), "04/05/2026");
    ASSERT_TRUE(dialog.save());
    const Appointment& r = *dialog.result();
    EXPECT_EQ(r.appointment_id, "keep-me");
    EXPECT_EQ(r.created_at, "2025-01-01T08:00:00");
    EXPECT_EQ(r.updated_at, "2026-05-06T11:30:00");
    EXPECT_EQ(r.excluded_dates, a.excluded_dates);
    EXPECT_EQ(r.linked_task_id, "t1");
    EXPECT_FALSE(dialog.advance_reminder_result());

    // The same appointment in the other position only supplies starting values. It is saved as a
    // new one, with its own id and without the dates excluded from the old series.
    AppointmentDialog fresh(parent, day_first_date_format(), store.get(), nullptr, &a,
                            day("2026-05-06"), clock);
    tick(fresh.advance_ctrl, true);
    fresh.days_ctrl->SetValue(1);
    ASSERT_TRUE(fresh.save());
    EXPECT_NE(fresh.result()->appointment_id, "keep-me");
    EXPECT_TRUE(fresh.result()->excluded_dates.empty());
    ASSERT_TRUE(fresh.advance_reminder_result());
    EXPECT_EQ(fresh.advance_reminder_result()->subject, "Reminder: Standup tomorrow");
}

TEST_F(DiaryDialogs, HelpAndMessageWindowsNameTheirControlsAndCloseOnTheirKeys) {
    bool checked_help = false, checked_message = false;
    // -1 means the check never ran, so a 0 at the end cannot come from a poller that found no
    // window.
    int help_check = -1, message_check = -1;
    // Set up before the call below, which blocks until the help window closes. The poller knows
    // that window by the title above the focused control, checks it and closes it with Escape.
    shell::testing::Poller help_poller(
        [&] {
            if (wxWindow* w = wxWindow::FindFocus();
                w && wxGetTopLevelParent(w)->GetLabel() == "Quilmo Help") {
                help_check = shell::testing::atspi_names_check("Quilmo Help");
                send_keys("Escape");
                checked_help = true;
                return true;
            }
            return false;
        },
        [] {});
    show_diary_help(parent, "Start date. Type a date.");
    EXPECT_TRUE(checked_help);
    EXPECT_EQ(help_check, 0);

    shell::testing::Poller message_poller(
        [&] {
            if (wxWindow* w = wxWindow::FindFocus();
                w && wxGetTopLevelParent(w)->GetLabel() == "QuilmoDiary") {
                message_check = shell::testing::atspi_names_check("QuilmoDiary");
                send_keys("Return");
                checked_message = true;
                return true;
            }
            return false;
        },
        [] {});
    show_read_only_message(parent, "12 days inclusive of the start date and end date.");
    EXPECT_TRUE(checked_message);
    EXPECT_EQ(message_check, 0);

    // A blank help text opens nothing.
    show_diary_help(parent, "   \n ");
}

// No recorder is set here, so the sound goes to the platform's own output; this relies on the
// tests above having put null back.
TEST_F(DiaryDialogs, APreviewPlaysOnTheDesktopsSoundServerUntilStopped) {
    make_tone(dir / "long.wav");
    // Replaces the short tone with one of three seconds, long enough to be still playing when it
    // is checked.
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 '" + (dir / "long.wav").string() +
                           "' synth 3 sine 440 2>/dev/null")
                              .c_str()),
              0);
    play_preview_sound("'" + (dir / "long.wav").string() + "'");
    EXPECT_TRUE(platform::sound_playing());
    // A blank path plays nothing and stops what is playing.
    play_preview_sound("  ");
    EXPECT_FALSE(platform::sound_playing());
    // A file that is no sound gives silence.
    shell::testing::write_bytes(dir / "broken.wav", "RIFF....");
    play_preview_sound((dir / "broken.wav").string());
    EXPECT_FALSE(platform::sound_playing());
    EXPECT_FALSE(platform::default_alert_sound().empty());
}
