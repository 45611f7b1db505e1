// The main window's commands over a store in a private data folder, each modal
// dialog answered as it comes up: one occurrence or the series edited and
// deleted, conflict questions, search and its keys, go to date and today, the
// tasks' status keys, next in series, the older diary's import and the
// new-task request from outside.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "diary/appointment_dialog.h"
#include "diary/command_centre.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/query_dialogs.h"
#include "diary/recurring_dialogs.h"
#include "diary/task_dialog.h"
#include "diary/task_windows.h"
#include "diary/tests/diary_gui_support.h"
#include "shell/command_table.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// Hands the button's own event to its handlers directly, so neither focus nor a pointer is needed,
// and the handlers have run by the time this returns.
void commands_press(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// SetSelection() sends no wxEVT_CHOICE, so the event is made by hand for the dialog to react as it
// would to a user. The row is set first, because a handler may read it from the control and not
// from the event.
void commands_pick(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}

// Ends whichever dialog it is handed, with no check of its type, which lets the palette test use
// it for commands that open different dialogs.
DialogScript::Step cancel_dialog() {
    return [](wxDialog& dialog) {
        shell::end_dialog(&dialog, wxID_CANCEL);
        return true;
    };
}

// Without `fill` the editor is saved with the values it opened with. A true save() means only that
// the editor took the values: in the conflict test it is true and the file still stays as it was.
DialogScript::Step save_editor(std::function<void(AppointmentDialog&)> fill = {}) {
    return DialogScript::on<AppointmentDialog>([fill](AppointmentDialog& d) {
        if (fill) fill(d);
        EXPECT_TRUE(d.save());
    });
}

std::string commands_status(wxFrame* frame) {
    return frame->GetStatusBar()->GetStatusText().utf8_string();
}

// The pointer leads into the store's own list, so look the record up again after a command that
// changes the store, as the series test does. It is null when no record has the id.
const Appointment* commands_stored(const DataStore& store, const std::string& id) {
    for (const Appointment& a : store.appointments())
        if (a.appointment_id == id) return &a;
    return nullptr;
}

/// Keys typed as the user would, each when its moment has come: the window in
/// front and the control that takes them focused. A dialog left open when time
/// runs out is cancelled.
class KeyScript {
  public:
    // `ready` is asked again and again until it holds, so whatever it does must bear repeating:
    // one step below moves the focus in it, another reads the text of a message. The keys are sent
    // once, right after it holds.
    struct Step {
        std::function<bool()> ready;
        std::string keys;
    };
    // The poller gets a tick that says whether the script is finished, a callback for when time
    // runs out, and the time allowed. A tick types one step at most, so the window that a key
    // opens can come up before the next step is considered.
    explicit KeyScript(std::vector<Step> steps, std::chrono::milliseconds timeout = 10s)
        : steps_(std::move(steps)),
          poller_(
              [this] {
                  // This also guards the index used below; an empty script is finished at its
                  // first tick.
                  if (next_ >= steps_.size()) return true;
                  // The keys go where the desktop's focus is: a dialog whose toolkit
                  // focus is set before the desktop gives it the focus would lose them.
                  if (wxDialog* d = newest_modal_dialog(); d && !d->IsActive()) return false;
                  if (!steps_[next_].ready()) return false;
                  // The index moves on before send_keys() is entered, so a tick that came while
                  // the keys are being sent would look at the next step and not type this one
                  // again.
                  send_keys(steps_[next_++].keys);
                  return next_ >= steps_.size();
              },
              [this] {
                  // steps_[next_] must exist here. It does, because the tick reports the script
                  // finished as soon as the last step is typed.
                  wxDialog* d = newest_modal_dialog();
                  ADD_FAILURE() << "keys \"" << steps_[next_].keys << "\" (step " << next_ + 1
                                << ") never had their moment: the dialog in front is "
                                << shell::testing::describe_window(d)
                                << (d && d->IsActive() ? " (active)" : " (not active)")
                                << ", the focus on "
                                << shell::testing::describe_window(wxWindow::FindFocus())
                                << "; heard: " << shell::testing::HeardLog::joined(heard_.texts());
                  // The command under test is still inside the dialog's modal loop. Ending the
                  // dialog lets it return, so the test fails with the message above and does not
                  // hang.
                  if (d) d->EndModal(wxID_CANCEL);
              },
              timeout) {}
    // Counts the steps whose keys were sent, which says nothing of their effect; the tests check
    // that separately.
    size_t typed() const { return next_; }

  private:
    shell::testing::HeardLog heard_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    // Keep this member last. Members are built in the order declared and destroyed in reverse, so
    // the poller, whose callbacks use the other three, starts after them and goes before them.
    shell::testing::Poller poller_;
};

/// The focus is on `control` of the modal dialog of type D in front, and the calls
/// the dialog queued for itself have run: its own first focus call, run late on a
/// loaded machine, would otherwise take the focus back from under the keys.
template <class D>
std::function<bool()> focused_in(std::function<wxWindow*(D&)> control) {
    // What has to be remembered between two calls of the condition. The weak reference turns null
    // when its dialog is destroyed, so a later dialog that happens to get the same address is not
    // taken for the one already seen.
    struct Seen {
        wxWeakRef<wxDialog> dialog;
        std::shared_ptr<bool> settled;
    };
    // std::function copies the lambda it holds, so the state sits behind a shared pointer for the
    // copies to work on the same one.
    auto seen = std::make_shared<Seen>();
    return [control, seen] {
        auto* d = dynamic_cast<D*>(newest_modal_dialog());
        if (!d) return false;
        if (seen->dialog.get() != d) {
            // Queued after the dialog's own calls, so it runs after them.
            seen->dialog = d;
            // Each dialog gets a fresh flag, and the queued call holds its own share of it. A call
            // left over from an earlier dialog can then neither settle the new one nor write to a
            // flag that is gone.
            seen->settled = std::make_shared<bool>(false);
            d->CallAfter([settled = seen->settled] { *settled = true; });
            return false;
        }
        // The flag is read only from the second sighting on, when it has surely been made. The
        // dialog must be active as well, since toolkit focus alone does not bring the desktop's
        // keys to it.
        return *seen->settled && d->IsActive() && wxWindow::FindFocus() == control(*d);
    };
}

}  // namespace

// Drives a real MainFrame over the base fixture's store, with a scheduler and a clock that the
// test controls. `frame` is null until open() is called, and select_row(), show_day() and the
// focus helpers all need it. Records added before open() are there when the window first fills its
// list.
class DiaryCommands : public DiaryWindowTest {
  protected:
    void SetUp() override {
        DiaryWindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        // Wednesday 6 May 2026, 09:00, is the day that Move to today, the days offset and Copy
        // today's date work from. The words and offsets typed into a date query count from the
        // selected day instead.
        clock.set(at("2026-05-06", 9));
    }
    // Destroy() on a top-level window only queues the deletion, so the loop is pumped to carry it
    // out while the store and the clock the window was given still exist. The null check covers a
    // test that ended before open().
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(20ms);
        DiaryWindowTest::TearDown();
    }
    // Call this once per test: TearDown() destroys only the window that `frame` points to.
    // run_posted() carries out what the window put on the test's scheduler while it was being
    // built and shown, so a test starts from a settled window.
    MainFrame& open() {
        MainFrameOptions options;
        options.scheduler = &scheduler;
        options.clock = &clock;
        options.instance_server = false;
        frame =
            new MainFrame(*store, store->file_path(), dir.path() / "bin" / "QuilmoDiary", options);
        frame->Show();
        scheduler.run_posted();
        return *frame;
    }
    // Selects the row and then sends the event a user's choice would send, so the window's own
    // handler runs too. Rows count from 0 in whatever the list shows at that moment, so the number
    // is good only until the next refresh.
    void select_row(int row) {
        frame->list->select(row);
        wxCommandEvent event(wxEVT_LISTBOX, frame->list->GetId());
        event.SetEventObject(frame->list);
        event.SetInt(row);
        frame->list->ProcessWindowEvent(event);
    }
    // The view mode is left alone and has a say in which day ends up selected: in the week view
    // 2026-05-20, a Wednesday, becomes Monday the 18th.
    void show_day(const std::string& iso) {
        frame->set_selected_date(day(iso));
        frame->refresh_list(false);
    }
    /// The window in front with the list focused, so that typed keys reach it.
    bool focus_list() { return focus_control(frame->list); }
    // Typed keys go to the desktop's foreground window, so the toolkit's word that the frame is
    // active is not enough and the platform is asked as well. False means the wait ran out; assert
    // on it before sending keys, or they may land elsewhere.
    bool focus_control(wxWindow* control) {
        schedule_diary_foreground(frame, control);
        return wait_until([&] {
            return frame->IsActive() &&
                   platform::foreground_window() == platform::handle_of(frame) &&
                   control->HasFocus();
        });
    }
    // Comparing the whole file before and after a command catches any change of content, not just
    // one in the records a test looks up.
    std::string file_bytes() const { return shell::testing::read_bytes(store->file_path()); }
    shell::ManualScheduler scheduler;
    MainFrame* frame = nullptr;
};

// 4 May 2026 is a Monday, so the weekly series also falls on the 11th and the 18th. Editing the
// 11th apart must leave two records: the series with that date excluded, and a single appointment
// that no longer repeats.
TEST_F(DiaryCommands, OneOccurrenceIsEditedApartAndTheSeriesKeepsItsExclusion) {
    Appointment choir = appointment("choir", "2026-05-04", "Choir", "specific", "18:00", "19:00");
    choir.recurrence = rule("weekly");
    store->add(choir);
    MainFrame& w = open();
    show_day("2026-05-11");
    ASSERT_EQ(w.occurrences().size(), 1u);

    // One occurrence at its own time: no conflict with the series it leaves.
    const size_t before = spoken_count();
    {
        // The script has to exist before on_edit() is called, because that call returns only when
        // its modal dialogs have been answered.
        DialogScript script({DialogScript::on<RecurringEditDialog>(
                                 [](RecurringEditDialog& d) { commands_press(d.one_button); }),
                             save_editor()});
        w.on_edit();
        EXPECT_EQ(script.done(), 2u);
    }
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(wait_spoken("Appointment updated", before));
    EXPECT_EQ(commands_status(&w), "Appointment updated");
    ASSERT_EQ(store->appointments().size(), 2u);
    const Appointment* series = commands_stored(*store, "choir");
    ASSERT_TRUE(series);
    EXPECT_EQ(series->excluded_dates, std::vector<std::string>{"2026-05-11"});
    // The order of the two records in the store is not relied on: the new one is whichever is not
    // "choir".
    const Appointment& apart = store->appointments()[0].appointment_id == "choir"
                                   ? store->appointments()[1]
                                   : store->appointments()[0];
    EXPECT_EQ(apart.start_date, "2026-05-11");
    EXPECT_EQ(apart.recurrence.pattern, "none");
    EXPECT_EQ(apart.start_time, "18:00");
    EXPECT_EQ(apart.appointment_id.size(), 36u);
    // The list shows the day with the new record selected and takes the focus.
    EXPECT_EQ(w.selected_date(), day("2026-05-11"));
    ASSERT_EQ(w.occurrences().size(), 1u);
    EXPECT_EQ(w.occurrences()[0].appointment.appointment_id, apart.appointment_id);
    EXPECT_TRUE(wait_until([&] { return w.list->HasFocus(); }));

    // Cancel after "one" stores nothing.
    show_day("2026-05-18");
    // Read after show_day(), so that only the cancelled edit lies between the two readings.
    const std::string bytes = file_bytes();
    {
        DialogScript script({DialogScript::on<RecurringEditDialog>(
                                 [](RecurringEditDialog& d) { commands_press(d.one_button); }),
                             cancel_dialog()});
        w.on_edit();
    }
    EXPECT_EQ(file_bytes(), bytes);

    // The whole series edited later keeps the occurrence it gave away.
    {
        // The cancelled edit left the 18 May occurrence selected, so the series is reached from
        // there and not from its first day. Only the subject is changed; the exclusion of the 11th
        // has to come through the editor untouched.
        DialogScript script({DialogScript::on<RecurringEditDialog>(
                                 [](RecurringEditDialog& d) { commands_press(d.series_button); }),
                             save_editor([](AppointmentDialog& d) {
                                 d.subject_ctrl->SetValue("Choir practice");
                             })});
        w.on_edit();
    }
    series = commands_stored(*store, "choir");
    ASSERT_TRUE(series);
    EXPECT_EQ(series->subject, "Choir practice");
    EXPECT_EQ(series->excluded_dates, std::vector<std::string>{"2026-05-11"});
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);
}

// The deleted occurrence is the series' own start date, so 4 May lands in its excluded dates. When
// the series is then made single, that list has to be emptied: left in place, it would exclude the
// lone appointment from the one day it has, and the record would be stored but never shown.
TEST_F(DiaryCommands, ASeriesMadeSingleAfterItsFirstOccurrenceWentStaysInTheDiary) {
    Appointment choir = appointment("choir", "2026-05-04", "Choir", "specific", "18:00", "19:00");
    choir.recurrence = rule("weekly");
    store->add(choir);
    MainFrame& w = open();

    // Delete, then Enter for "this appointment" on the first Monday.
    show_day("2026-05-04");
    select_row(0);
    ASSERT_TRUE(focus_list());
    // Counted before the key is sent, so that the same words spoken earlier cannot satisfy the
    // wait.
    size_t before = spoken_count();
    {
        KeyScript keys({{focused_in<RecurringDeleteDialog>(
                             [](RecurringDeleteDialog& d) -> wxWindow* { return d.one_button; }),
                         "Return"}});
        // Sent once the script is in place. The dialog this key opens is answered from the
        // script's ticks while wait_spoken() runs the loop.
        send_keys("Delete");
        ASSERT_TRUE(wait_spoken("Appointment deleted", before));
        EXPECT_EQ(keys.typed(), 1u);
    }
    ASSERT_EQ(commands_stored(*store, "choir")->excluded_dates,
              std::vector<std::string>{"2026-05-04"});

    // The next Monday: Alt+E, Alt+W for the whole series, Home on the repeat
    // pattern for "Does not repeat", Enter in the subject to save.
    show_day("2026-05-11");
    select_row(0);
    ASSERT_TRUE(focus_list());
    before = spoken_count();
    {
        KeyScript keys({{focused_in<RecurringEditDialog>(
                             [](RecurringEditDialog& d) -> wxWindow* { return d.one_button; }),
                         "alt+w"},
                        {focused_in<AppointmentDialog>(
                             [](AppointmentDialog& d) -> wxWindow* { return d.start_date_ctrl; }),
                         "alt+p"},
                        {focused_in<AppointmentDialog>(
                             [](AppointmentDialog& d) -> wxWindow* { return d.pattern_ctrl; }),
                         "Home"},
                        {[] {
                             // This step makes its own moment. It holds back until Home has really
                             // selected row 0, then moves the focus to the subject, as none of the
                             // typed keys leads there, and lets Enter go only when the focus has
                             // arrived.
                             auto* d = dynamic_cast<AppointmentDialog*>(newest_modal_dialog());
                             if (!d || d->pattern_ctrl->GetSelection() != 0) return false;
                             d->subject_ctrl->SetFocus();
                             return d->IsActive() && d->subject_ctrl->HasFocus();
                         },
                         "Return"}});
        send_keys("alt+e");
        ASSERT_TRUE(wait_spoken("Appointment updated", before));
        EXPECT_EQ(keys.typed(), 4u);
    }
    const Appointment* single = commands_stored(*store, "choir");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->recurrence.pattern, "none");
    EXPECT_TRUE(single->excluded_dates.empty());
    // A second store reads the same file, which shows that the emptied list reached the disk and
    // is not only in the window's memory.
    DataStore reread(store->file_path(), clock);
    ASSERT_EQ(reread.appointments().size(), 1u);
    EXPECT_TRUE(reread.appointments()[0].excluded_dates.empty());
    // It shows on the day it is stored for.
    show_day("2026-05-04");
    // The edit was made from the 11 May occurrence, yet the record keeps the series' start, 4 May.
    ASSERT_EQ(w.occurrences().size(), 1u);
    EXPECT_EQ(w.occurrences()[0].appointment.appointment_id, "choir");
}

// Two kinds of question with opposite defaults: saving over a clash offers No, deleting a whole
// series offers Yes. Deleting one occurrence of a series asks nothing beyond its own dialog.
TEST_F(DiaryCommands, ConflictsListThreeClashesAndDeletesAskOnlyForTheWhole) {
    Appointment standup =
        appointment("standup", "2026-05-06", "Standup", "specific", "09:00", "10:00");
    standup.recurrence = rule("daily");
    store->add(standup);
    store->add(appointment("dentist", "2026-05-07", "Dentist", "specific", "11:00", "12:00"));
    MainFrame& w = open();
    const std::string bytes = file_bytes();

    // A daily candidate at the same time clashes five times; three are listed.
    {
        DialogScript script({save_editor([](AppointmentDialog& d) {
            // The picks go through commands_pick() so that the editor's handlers run before the
            // times are filled in. 09:30 to 10:30 shares the half hour from 09:30 to 10:00 with
            // the standup, and since both repeat daily the clash comes back day after day.
            commands_pick(d.time_type_ctrl, 1);
            d.start_time_ctrl->SetValue("09:30");
            d.end_time_ctrl->SetValue("10:30");
            d.subject_ctrl->SetValue("Review");
            commands_pick(d.pattern_ctrl, 1);
        })});
        w.on_new();
    }
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].second, "QuilmoDiary");
    EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
    EXPECT_EQ(prompts.asked[0].first,
              "This appointment appears to conflict with existing appointments.\n\n"
              "Wednesday 06 May 2026, 09:00 to 10:00, Standup\n"
              "Thursday 07 May 2026, 09:00 to 10:00, Standup\n"
              "Friday 08 May 2026, 09:00 to 10:00, Standup\n\n"
              "Do you want to save it anyway?");
    // The question was not answered Yes, so although the editor accepted the values nothing may
    // reach the file.
    EXPECT_EQ(file_bytes(), bytes);

    // A copy on the same date and time clashes with its source, which it names.
    show_day("2026-05-07");
    ASSERT_EQ(w.occurrences().size(), 2u);
    // The day's rows stand in order of time: the 09:00 standup is row 0 and the 11:00 dentist row
    // 1. The deletion further down counts on the same order when it takes row 0.
    select_row(1);
    ASSERT_EQ(w.selected_occurrence()->appointment.subject, "Dentist");
    {
        DialogScript script(
            {DialogScript::on<DuplicateAppointmentDialog>([](DuplicateAppointmentDialog& d) {
                 // Row 0 keeps the source's date, which is what makes the copy clash with it.
                 commands_pick(d.option_ctrl, 0);
                 EXPECT_TRUE(d.confirm());
             }),
             save_editor()});
        w.on_duplicate();
        EXPECT_EQ(script.done(), 2u);
    }
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_NE(prompts.asked[1].first.find("Thursday 07 May 2026, 11:00 to 12:00, Dentist"),
              std::string::npos);
    EXPECT_EQ(file_bytes(), bytes);

    // One occurrence goes without a further question.
    select_row(0);
    const size_t before = spoken_count();
    {
        DialogScript script({DialogScript::on<RecurringDeleteDialog>(
            [](RecurringDeleteDialog& d) { commands_press(d.one_button); })});
        w.on_delete();
    }
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_TRUE(wait_spoken("Appointment deleted", before));
    EXPECT_EQ(commands_stored(*store, "standup")->excluded_dates,
              std::vector<std::string>{"2026-05-07"});
    ASSERT_EQ(w.occurrences().size(), 1u);
    EXPECT_EQ(w.occurrences()[0].appointment.subject, "Dentist");

    // The whole series is asked about by name; Yes removes it.
    show_day("2026-05-08");
    // Set before on_delete(), since the question is asked and answered inside that call.
    prompts.answer_all(true);
    {
        DialogScript script({DialogScript::on<RecurringDeleteDialog>(
            [](RecurringDeleteDialog& d) { commands_press(d.series_button); })});
        w.on_delete();
    }
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[2].first, "Delete the appointment 'Standup'?");
    EXPECT_EQ(prompts.questions[2].default_answer, shell::Answer::Yes);
    EXPECT_FALSE(commands_stored(*store, "standup"));
    // The standup was the sole entry on 8 May. The dentist is on the 7th and has no part in this.
    EXPECT_TRUE(w.occurrences().empty());
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);
}

TEST_F(DiaryCommands, SearchKeysWrapAndDateJumpsKeepTheirView) {
    for (const char* start : {"2026-05-02", "2026-05-20", "2026-06-10"})
        store->add(appointment(std::string("choir-") + start, start, "Choir"));
    // The vet does not match the search but counts in the month: choir on 2 and 20 May and the vet
    // on the 21st make the 3 appointments announced for May at the end.
    store->add(appointment("vet", "2026-05-21", "Vet", "all_day", "", "", ""));
    MainFrame& w = open();

    size_t before = spoken_count();
    w.on_find_next();
    EXPECT_TRUE(wait_spoken("No active search", before));

    // Scope all, the results list cancelled: F3 gives the first, Shift+F3 the last.
    {
        DialogScript script({DialogScript::on<SearchDialog>([](SearchDialog& d) {
                                 // The spaces and capitals are there on purpose. The search must
                                 // still find "Choir", and the next search dialog opens with
                                 // "CHOIR", trimmed but with its capitals kept.
                                 d.keyword_ctrl->SetValue("  CHOIR ");
                                 d.all_ctrl->SetValue(true);
                                 EXPECT_TRUE(d.confirm());
                             }),
                             DialogScript::on<SearchResultsDialog>([](SearchResultsDialog& d) {
                                 EXPECT_EQ(d.row_count(), 3u);
                                 commands_press(d.cancel_button);
                             })});
        w.on_find();
        EXPECT_EQ(script.done(), 2u);
    }
    EXPECT_EQ(w.search_state().results.size(), 3u);
    // -1 means there are results but none has been visited. Over three results the calls below
    // then go: next to 0 (2 May), previous wraps to 2 (10 June), next wraps to 0, previous to 2,
    // and previous to 1 (20 May).
    EXPECT_EQ(w.search_state().current_index, -1);
    w.on_find_next();
    EXPECT_EQ(w.selected_date(), day("2026-05-02"));
    EXPECT_EQ(commands_status(&w), "Search result 1 of 3: Choir");
    w.on_find_previous();
    EXPECT_EQ(w.selected_date(), day("2026-06-10"));
    w.on_find_next();
    EXPECT_EQ(w.selected_date(), day("2026-05-02"));
    w.on_find_previous();
    w.on_find_previous();
    EXPECT_EQ(w.selected_date(), day("2026-05-20"));
    EXPECT_TRUE(wait_until([&] { return w.list->HasFocus(); }));

    // Forward from the selected day; nothing earlier than the first is said and shown.
    show_day("2026-05-10");
    {
        // One step is enough here: a forward or backward search goes straight to a day and opens
        // no results list. From 10 May the next match is the 20th.
        DialogScript script({DialogScript::on<SearchDialog>([](SearchDialog& d) {
            EXPECT_EQ(d.keyword_ctrl->GetValue().utf8_string(), "CHOIR");
            d.forward_ctrl->SetValue(true);
            EXPECT_TRUE(d.confirm());
        })});
        w.on_find();
    }
    EXPECT_EQ(w.selected_date(), day("2026-05-20"));
    // One day before the earliest match, so a backward search has nothing to find.
    show_day("2026-05-01");
    before = spoken_count();
    {
        DialogScript script({DialogScript::on<SearchDialog>([](SearchDialog& d) {
            d.backward_ctrl->SetValue(true);
            EXPECT_TRUE(d.confirm());
        })});
        w.on_find();
    }
    EXPECT_TRUE(wait_spoken("No earlier matching appointment", before));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "No earlier appointments matched that search.");

    // No match empties the search.
    {
        DialogScript script({DialogScript::on<SearchDialog>([](SearchDialog& d) {
            d.keyword_ctrl->SetValue("piano");
            EXPECT_TRUE(d.confirm());
        })});
        w.on_find();
    }
    EXPECT_EQ(prompts.shown.back().first, "No appointments matched that search.");
    before = spoken_count();
    w.on_find_previous();
    EXPECT_TRUE(wait_spoken("No active search", before));

    // Go to date "-7" in the week view shows the week a week back, still the week view.
    w.set_view_mode("week", false);
    show_day("2026-05-20");
    ASSERT_EQ(w.selected_date(), day("2026-05-18"));
    {
        DialogScript script({DialogScript::on<DateQueryDialog>([](DateQueryDialog& d) {
            // The offset counts from the selected Monday, 18 May, and gives the 11th. Counted from
            // the clock's 6 May it would give 29 April, in another week.
            d.date_ctrl->SetValue("-7");
            EXPECT_TRUE(d.confirm());
        })});
        w.on_go_to_date();
    }
    EXPECT_EQ(w.view_mode(), "week");
    EXPECT_EQ(w.selected_week_range().first, day("2026-05-11"));
    EXPECT_TRUE(wait_until([&] { return w.list->HasFocus(); }));

    // Move to today in the month view: today's month, its count, the month picker.
    w.set_view_mode("month", false);
    show_day("2026-06-10");
    before = spoken_count();
    w.on_move_to_today();
    EXPECT_EQ(w.selected_date(), day("2026-05-06"));
    EXPECT_TRUE(wait_spoken("3 appointments shown for May 2026", before));
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == w.month_choice; }));
}

// The two halves share one window: moving along a series that has a gap, then the status keys in
// the tasks view, where completing a repeating task must add its successor exactly once.
TEST_F(DiaryCommands, StatusKeysCompleteOnceAndNextInSeriesSkipsAnExclusion) {
    TaskItem weekly;
    weekly.task_id = "bins";
    weekly.subject = "Put the bins out";
    weekly.due_date = "2026-05-06";
    weekly.recurrence.pattern = "weekly";
    store->add_task(weekly);
    Appointment walk = appointment("walk", "2026-05-06", "Walk", "specific", "07:00", "08:00");
    // Four daily occurrences from 6 May are the 6th to the 9th, and the excluded 7th still uses up
    // one of them. Next in series therefore goes 6, 8, 9 and stops; a count that passed over the
    // exclusion would reach the 10th.
    walk.recurrence = rule("daily", 1, "count", 4);
    walk.excluded_dates = {"2026-05-07"};
    store->add(walk);
    MainFrame& w = open();

    // Next in series from the week view: the day view of the next instance, counted.
    w.set_view_mode("week", false);
    // The week shows several walks, so this takes the first one found, and the assertion below
    // makes sure it is the one on 6 May.
    for (size_t i = 0; i < w.occurrences().size(); ++i)
        if (w.occurrences()[i].appointment.appointment_id == "walk") {
            select_row(int(i));
            break;
        }
    ASSERT_EQ(w.selected_occurrence()->occurrence_date, day("2026-05-06"));
    size_t before = spoken_count();
    w.on_next_in_series();
    EXPECT_EQ(w.view_mode(), "day");
    EXPECT_EQ(w.selected_date(), day("2026-05-08"));
    EXPECT_TRUE(wait_spoken("1 appointment shown for Friday 08 May 2026", before));
    w.on_next_in_series();
    EXPECT_EQ(w.selected_date(), day("2026-05-09"));
    before = spoken_count();
    w.on_next_in_series();
    EXPECT_TRUE(wait_spoken("No later appointment in this series", before));
    EXPECT_EQ(w.selected_date(), day("2026-05-09"));

    // Ctrl+4 in the tasks view completes the task and adds its next one, once.
    w.set_view_mode("tasks", false);
    ASSERT_FALSE(w.visible_tasks().empty());
    ASSERT_TRUE(focus_list());
    select_row(0);
    before = spoken_count();
    send_keys("ctrl+4");
    EXPECT_TRUE(wait_spoken("Task marked Completed", before));
    // The completed task stays as a record of its own. The second one is its successor, due a week
    // after 6 May, on the 13th.
    ASSERT_EQ(store->tasks().size(), 2u);
    for (const TaskItem& t : store->tasks())
        if (t.task_id == "bins") {
            EXPECT_EQ(t.status, "completed");
            EXPECT_EQ(t.percent_complete, 100);
        } else {
            EXPECT_EQ(t.due_date, "2026-05-13");
        }
    // The same key again, typed or on the keypad, says and changes nothing.
    for (const std::string& id : std::vector<std::string>{"bins"})
        for (size_t i = 0; i < w.visible_tasks().size(); ++i)
            if (w.visible_tasks()[i].task_id == id) select_row(int(i));
    ASSERT_EQ(w.selected_task()->task_id, "bins");
    const std::string bytes = file_bytes();
    before = spoken_count();
    send_keys("ctrl+4");
    // Keypad digits have key codes of their own, WXK_NUMPAD4 and not '4', so they need a check
    // apart from the typed key. The event is built by hand and given to the list directly.
    wxKeyEvent keypad(wxEVT_KEY_DOWN);
    keypad.m_keyCode = WXK_NUMPAD4;
    keypad.m_controlDown = true;
    w.list->ProcessWindowEvent(keypad);
    // Silence can only be shown by waiting. This gives the typed key time to arrive and any speech
    // time to be heard before the counts are compared.
    pump(300ms);
    EXPECT_EQ(spoken_count(), before);
    EXPECT_EQ(file_bytes(), bytes);

    // The keypad's 2 marks the next task in progress.
    for (size_t i = 0; i < w.visible_tasks().size(); ++i)
        if (w.visible_tasks()[i].task_id != "bins") select_row(int(i));
    wxKeyEvent two(wxEVT_KEY_DOWN);
    two.m_keyCode = WXK_NUMPAD2;
    two.m_controlDown = true;
    w.list->ProcessWindowEvent(two);
    // `before` is still the count taken ahead of the repeated Ctrl+4, which is good here because
    // nothing was spoken since.
    EXPECT_TRUE(wait_spoken("Task marked In progress", before));
    EXPECT_EQ(commands_status(&w), "Task marked In progress");

    // Escape leaves the list for the status filter.
    ASSERT_TRUE(focus_list());
    send_keys("Escape");
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == w.status_filter; }));
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);
}

// The import runs three times: with no file to read, with the file new, and with the same file
// again. The last run must recognise what it brought in before and add nothing.
TEST_F(DiaryCommands, TheOlderDiaryIsImportedOnceAndAMissingOneIsNamed) {
    MainFrame& w = open();
    // Where the import looks, inside the test's own folder. Nothing is there at first, so the
    // message has to give this full path.
    const fs::path ini = dir.path() / "QuilmoData" / "JAWSFiles" / "calendar.ini";
    w.on_import_legacy();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "The previous QuilmoDiary file was not found.\n\n" + ini.string());

    fs::create_directories(ini.parent_path());
    // Python writes the file with newline='\r\n', so each line ends in CR LF. The 31st under [06]
    // is a day June does not have, and that entry must be reported and not moved to another date.
    const std::string script =
        "import sys\n"
        "lines = ['[Calendar This Year]', 'Year=2024', '[05]', '05. 10:00. Dentist=1',\n"
        "         '12. All Day. . Holiday=1', '07. 5pm. Choir=1', '07. 23:30. Late call=1',\n"
        "         '[06]', '31. 10:00. Meeting=1', '07. 10.30. Dentist=1']\n"
        "open(sys.argv[1], 'w', encoding='utf-8', newline='\\r\\n').write('\\n'.join(lines) + "
        "'\\n')\n";
    shell::testing::write_bytes(dir.path() / "write_ini.py", script);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir.path() / "write_ini.py").string() + " '" +
                           ini.string() + "'")
                              .c_str()),
              0);
    std::string shown;
    {
        DialogScript read({read_message(shown)});
        w.on_import_legacy();
        // Waits until the message has been read and its dialog is gone, running the test's
        // scheduler meanwhile. `read` must live that long, or nothing would answer the message.
        EXPECT_TRUE(settle(scheduler, [&] { return read.done() == 1 && !newest_modal_dialog(); }));
    }
    EXPECT_EQ(shown, "Imported 4 appointments.\n\nCould not import entry: 31. 10:00. Meeting");
    ASSERT_EQ(store->appointments().size(), 4u);
    // The imported entries are from 2024, earlier than the clock's 2026, so their year has to
    // appear at the top of the year picker.
    EXPECT_EQ(w.year_choice->FindString("2024"), 0);
    const std::string bytes = file_bytes();
    shown.clear();
    {
        DialogScript read({read_message(shown)});
        w.on_import_legacy();
        EXPECT_TRUE(settle(scheduler, [&] { return read.done() == 1 && !newest_modal_dialog(); }));
    }
    // The stored entries are recognised, hence 0. The impossible date was never stored, so it is
    // tried and reported again on each run.
    EXPECT_EQ(shown, "Imported 0 appointments.\n\nCould not import entry: 31. 10:00. Meeting");
    EXPECT_EQ(store->appointments().size(), 4u);
    EXPECT_EQ(file_bytes().size(), bytes.size());
}

// Speed and scale together. 12 months of 1700 entries make 20400, and the long one at the end
// makes 20401. One is in the diary beforehand, so 20400 are imported and the store ends with
// 20401.
TEST_F(DiaryCommands, TwentyThousandOlderEntriesComeInSecondsAndTheFocusComesBack) {
    const fs::path ini = dir.path() / "QuilmoData" / "JAWSFiles" / "calendar.ini";
    auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    std::string text = "[Calendar This Year]\r\nYear=2024\r\n";
    // n % 28 + 1 keeps the day between 1 and 28, which each month has. The number in the subject
    // is different for every entry, from 10000 to 121699, so none of them can pass for a duplicate
    // of another.
    for (int month = 1; month <= 12; ++month) {
        text += "[" + two(month) + "]\r\n";
        for (int n = 0; n < 1700; ++n)
            text +=
                two(n % 28 + 1) + ". 10:00. Entry " + std::to_string(month * 10000 + n) + "=1\r\n";
    }
    // One subject of 60000 characters, under a month header that comes for the second time:
    // neither a very long line nor a reopened section may lose the entry.
    text += "[05]\r\n05. 09:00. " + std::string(60000, 'x') + "=1\r\n";
    fs::create_directories(ini.parent_path());
    shell::testing::write_bytes(ini, text);
    // One of them is in the diary already.
    store->add(appointment("had", "2024-01-01", "Entry 10000", "specific", "10:00", "11:00"));
    MainFrame& w = open();
    ASSERT_TRUE(focus_control(w.year_choice));

    std::string shown;
    KeyScript close({{[&] {
                          wxDialog* d = newest_modal_dialog();
                          auto* text =
                              d ? dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) : nullptr;
                          // The focused text control must belong to the dialog itself, as the
                          // focus may still be in the main window when the dialog is first seen.
                          // The text is copied in this condition because the Escape that follows
                          // closes the dialog.
                          if (!text || !d->IsActive() || wxGetTopLevelParent(text) != d)
                              return false;
                          shown = text->GetValue().utf8_string();
                          return true;
                      },
                      "Escape"}},
                    60s);
    const size_t before = spoken_count();
    // Taken before the key is sent, so the measured time covers the import, the saving and the
    // closing of the message.
    const auto started = std::chrono::steady_clock::now();
    send_keys("alt+z");
    ASSERT_TRUE(settle(
        scheduler, [&] { return close.typed() == 1 && !newest_modal_dialog(); }, 60s));
    // The wait above allows 60 seconds and this check 20, so a slow import fails here and the
    // later checks still report what it did.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(shown, "Imported 20400 appointments.");
    EXPECT_TRUE(wait_spoken("Importing appointments from the previous QuilmoDiary", before));
    EXPECT_EQ(store->appointments().size(), 20401u);
    DataStore reread(store->file_path(), clock);
    EXPECT_EQ(reread.appointments().size(), 20401u);

    // The focus is back where it was, and the window's keys answer it.
    EXPECT_TRUE(wait_focus(w.year_choice));
    // Focus on the control alone would not prove that the window answers its shortcuts again, so
    // Ctrl+G has to bring up its dialog. Escape needs no particular control focused, only that
    // dialog in front.
    KeyScript go({{[] { return dynamic_cast<DateQueryDialog*>(newest_modal_dialog()) != nullptr; },
                   "Escape"}});
    send_keys("ctrl+g");
    EXPECT_TRUE(wait_until([&] { return go.typed() == 1 && !newest_modal_dialog(); }));
}

// The window is hidden first, so that showing it again is seen to be the request's doing, along
// with the change to the tasks view.
TEST_F(DiaryCommands, ANewTaskRequestShowsTheTasksViewWithTheEditor) {
    MainFrame& w = open();
    w.Hide();
    std::string title;
    {
        DialogScript script({DialogScript::on<TaskDialog>([&](TaskDialog& d) {
            title = d.GetTitle().utf8_string();
            d.subject_ctrl->SetValue("Call the plumber");
            EXPECT_TRUE(d.save());
        })});
        w.open_new_task_from_external();
        // Runs what the request left on the scheduler. By the end of it the editor must have come
        // up and been saved, as the count below demands.
        scheduler.run_posted();
        EXPECT_EQ(script.done(), 1u);
    }
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(w.view_mode(), "tasks");
    EXPECT_EQ(title, "New task");
    ASSERT_EQ(store->tasks().size(), 1u);
    EXPECT_EQ(store->tasks()[0].subject, "Call the plumber");
    // Said once the file holds it.
    EXPECT_TRUE(wait_until([&] { return commands_status(&w) == "Task added"; }))
        << commands_status(&w);
    ASSERT_EQ(w.selected_task()->subject, "Call the plumber");
}

TEST_F(DiaryCommands, TheListsKeysOpenDetailsOnceChangeStatusAndAskBeforeDeleting) {
    TaskItem task;
    task.task_id = "tax";
    task.subject = "Tax return";
    store->add_task(task);
    // Written to the store before open(), so the window comes up in the tasks view without a
    // switch during the test.
    store->update_settings({{"view_mode", "tasks"}});
    MainFrame& w = open();
    ASSERT_TRUE(focus_list());

    // Enter opens the details once.
    {
        DialogScript script({DialogScript::on<TaskDetailsDialog>(
            [](TaskDetailsDialog& d) { shell::end_dialog(&d, wxID_CANCEL); })});
        send_keys("Return");
        EXPECT_TRUE(wait_until([&] { return script.done() == 1; }));
        // If the same Return were handled a second time, another details window would have this
        // long to show itself.
        pump(400ms);
        EXPECT_FALSE(newest_modal_dialog());
    }
    // Alt+S in the list is the status change, not the filter's access key.
    ASSERT_TRUE(focus_list());
    {
        DialogScript script({DialogScript::on<TaskStatusDialog>([](TaskStatusDialog& d) {
            // Row 2 of the editable labels is Waiting, after Not started and In progress, and
            // confirm() turns it into the key "waiting" that the store is checked for.
            commands_pick(d.status_ctrl, 2);
            d.confirm();
        })});
        send_keys("alt+s");
        EXPECT_TRUE(wait_until([&] { return script.done() == 1; }));
    }
    EXPECT_TRUE(wait_until([&] { return store->tasks()[0].status == "waiting"; }));
    EXPECT_EQ(commands_status(&w), "Task status updated");

    // Delete asks by name; No keeps the task and the list keeps the focus.
    ASSERT_TRUE(focus_list());
    send_keys("Delete");
    ASSERT_TRUE(wait_until([&] { return prompts.asked.size() == 1; }));
    EXPECT_EQ(prompts.asked[0].first, "Delete the task 'Tax return'?");
    EXPECT_EQ(store->tasks().size(), 1u);
    EXPECT_TRUE(wait_focus(w.list));
    // Until now the question was answered No, which kept the task. From here on it is answered
    // Yes, and the same key must delete.
    prompts.answer_all(true);
    const size_t before = spoken_count();
    send_keys("Delete");
    EXPECT_TRUE(wait_spoken("Task deleted", before));
    EXPECT_TRUE(store->tasks().empty());
}

// Each tool gives its answer twice, in a message window and in speech, and both must carry the
// same text. None of them may move the selected day, which is checked at the end.
TEST_F(DiaryCommands, TheDateToolsAnswerAloudAndInTheMessageWindow) {
    MainFrame& w = open();
    show_day("2026-05-20");
    auto type_date = [](const std::string& text) {
        return DialogScript::on<DateQueryDialog>([text](DateQueryDialog& d) {
            d.date_ctrl->SetValue(wxString::FromUTF8(text));
            EXPECT_TRUE(d.confirm());
        });
    };
    // One tool and how it goes: the command, the dialogs to answer in order, and the text expected
    // in the window and in speech.
    struct Case {
        std::function<void()> run;
        std::vector<DialogScript::Step> prompts;
        std::string answer;
    };
    std::string shown;
    // 2028 is a leap year, so 1 January to 31 December is 366 days, here with the later date typed
    // first. "today" typed into a date query means the selected 20 May, which makes the second
    // span a single day. The days offset instead starts from the clock's 6 May, so -1 gives the
    // 5th.
    const std::vector<Case> cases = {
        // Both ends counted, whichever comes first.
        {[&] { w.on_days_between(); },
         {type_date("31/12/2028"), type_date("1 January 2028")},
         "366 days inclusive of the start date and end date."},
        {[&] { w.on_days_between(); },
         {type_date("20/05/2026"), type_date("today")},
         "1 days inclusive of the start date and end date."},
        // "tomorrow" counts from the selected day, not the clock's.
        {[&] { w.on_what_day(); }, {type_date("tomorrow")}, "Thursday 21 May 2026"},
        // Days from the clock's today.
        {[&] { w.on_future_past(); },
         {DialogScript::on<DaysOffsetDialog>([](DaysOffsetDialog& d) {
             d.days_ctrl->SetValue("-1");
             EXPECT_TRUE(d.confirm());
         })},
         "Tuesday 05 May 2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Emptied each time, so that an answer left from the previous case cannot pass for this
        // one.
        shown.clear();
        std::vector<DialogScript::Step> steps = c.prompts;
        // The message comes after the dialogs that ask for the dates, so its reader goes last.
        steps.push_back(read_message(shown));
        const size_t before = spoken_count();
        {
            DialogScript script(steps);
            c.run();
            EXPECT_EQ(script.done(), steps.size());
        }
        EXPECT_EQ(shown, c.answer);
        EXPECT_TRUE(wait_spoken(c.answer, before));
    }
    // An offset past the calendar's end names no date.
    {
        DialogScript script({DialogScript::on<DaysOffsetDialog>([](DaysOffsetDialog& d) {
            // This is more than 273000 years ahead. The dialog itself accepts the number; it is
            // the command that finds no such date and says so.
            d.days_ctrl->SetValue("99999999");
            EXPECT_TRUE(d.confirm());
        })});
        w.on_future_past();
    }
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "That date is out of range.");
    EXPECT_EQ(w.selected_date(), day("2026-05-20"));
}

TEST_F(DiaryCommands, TodaysDateIsCopiedInTheLocalesOrder) {
    // The environment belongs to the whole process and outlives the test, so both variables are
    // kept and put back. LC_ALL has to go because it overrides LC_TIME.
    const std::string lc_all = base::env("LC_ALL"), lc_time = base::env("LC_TIME");
    ::unsetenv("LC_ALL");
    ::setenv("LC_TIME", "en_US.UTF-8", 1);
    MainFrame& w = open();
    const size_t before = spoken_count();
    w.on_copy_today();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(wait_spoken("Today's date copied", before));
    EXPECT_EQ(commands_status(&w), "Today's date copied");
    const fs::path out = dir.path() / "clipboard.txt";
    // Another program reads the clipboard back, which shows that the text is on the desktop's
    // clipboard and not merely held inside this process.
    EXPECT_EQ(std::system(("xclip -o -selection clipboard > '" + out.string() + "'").c_str()), 0);
    EXPECT_EQ(shell::testing::read_bytes(out), "May 6 2026");
    // An empty string is taken to mean the variable was not set, so it is unset again. The checks
    // above are EXPECTs, which do not leave the test, so this restoring runs even when one of them
    // fails; an ASSERT would skip it.
    if (lc_all.empty())
        ::unsetenv("LC_ALL");
    else
        ::setenv("LC_ALL", lc_all.c_str(), 1);
    if (lc_time.empty())
        ::unsetenv("LC_TIME");
    else
        ::setenv("LC_TIME", lc_time.c_str(), 1);
}

TEST_F(DiaryCommands, TextExportsAskForTheFileAndSayWhatTheyWrote) {
    store->add(appointment("dentist", "2026-05-06", "Dentist", "specific", "14:30", "15:30"));
    MainFrame& w = open();
    // In the week view the clock's 6 May becomes the selected Monday, 4 May. That is why the day
    // export is named for the 4th and the week export runs from the 4th to the 10th.
    w.set_view_mode("week", false);
    const fs::path out = dir.path() / "export.txt";
    // Stands in for the user's choice of file. It gives the same path each time, so each export
    // replaces the one before, and the suggested name is checked from the recorded request
    // instead.
    prompts.save_file = [&](const shell::FileRequest&) { return out.string(); };
    struct Case {
        std::function<void()> run;
        std::string title, file_name, first_line, said;
    };
    const std::vector<Case> cases = {
        {[&] { w.on_export_whole_text(); }, "Export whole diary as text", "QuilmoDiary Export.txt",
         "QuilmoDiary export", "Diary exported as text"},
        {[&] { w.on_export_day_text(); }, "Export selected day as text",
         "QuilmoDiary Day Export 2026-05-04.txt", "QuilmoDiary day export",
         "Selected day exported as text"},
        {[&] { w.on_export_week_text(); }, "Export selected week as text",
         "QuilmoDiary Week Export 2026-05-04 to 2026-05-10.txt", "QuilmoDiary week export",
         "Selected week exported as text"},
        {[&] { w.on_export_month_text(); }, "Export selected month as text",
         "QuilmoDiary Month Export 2026-05.txt", "QuilmoDiary month export",
         "Selected month exported as text"},
        {[&] { w.on_export_tasks_text(); }, "Export tasks as text", "QuilmoDiary Tasks Export.txt",
         "QuilmoDiary tasks export", "Tasks exported as text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const size_t before = spoken_count();
        c.run();
        // Needed before back(), which is undefined on an empty vector.
        ASSERT_FALSE(prompts.save_requests.empty());
        EXPECT_EQ(prompts.save_requests.back().title, c.title);
        EXPECT_EQ(prompts.save_requests.back().file_name, c.file_name);
        EXPECT_EQ(prompts.save_requests.back().wildcard, "Text files (*.txt)|*.txt");
        // rfind with position 0 matches only at the very start, so this checks the first line and
        // its CR LF ending.
        EXPECT_EQ(shell::testing::read_bytes(out).rfind(c.first_line + "\r\n", 0), 0u);
        EXPECT_TRUE(wait_spoken(c.said, before));
        EXPECT_EQ(commands_status(&w), c.said);
    }
    // The tasks export ran last, so the file still holds it, and no task was ever stored.
    EXPECT_NE(shell::testing::read_bytes(out).find("Tasks: 0\r\n"), std::string::npos);

    // A file that cannot be written is shown with its reason and never reported written.
    prompts.save_file = [&](const shell::FileRequest&) {
        // The folder "missing" is never made, so the file cannot be opened for writing.
        return (dir.path() / "missing" / "export.txt").string();
    };
    const size_t before = spoken_count();
    w.on_export_whole_text();
    ASSERT_FALSE(prompts.shown.empty());
    // Only the beginning is compared, because the reason after the blank line comes from the
    // system.
    EXPECT_EQ(prompts.shown.back().first.rfind("The diary could not be exported as text.\n\n", 0),
              0u);
    EXPECT_TRUE(wait_spoken("Diary could not be exported as text", before));
    EXPECT_EQ(commands_status(&w), "Diary could not be exported as text");
    // Cancelled: nothing written, nothing said.
    prompts.save_file = [](const shell::FileRequest&) { return std::nullopt; };
    // The failure's announcement has been waited for above, so it cannot arrive late and upset
    // this count.
    const size_t quiet = spoken_count();
    w.on_export_tasks_text();
    pump(200ms);
    EXPECT_EQ(spoken_count(), quiet);
}

TEST_F(DiaryCommands, ThePalettesRowsFindByAliasAndEachRunsItsCommand) {
    store->add(appointment("dentist", "2026-05-06", "Dentist", "specific", "14:30", "15:30"));
    MainFrame& w = open();
    const auto table = w.command_definitions();
    // The number of rows is fixed here, so a command added or removed means changing this figure
    // as well.
    ASSERT_EQ(table.size(), 30u);
    const auto& spec = diary_command_centre_spec();
    std::vector<std::string> found;
    // The match gives positions in the table, not names. "Day view" does not contain the word
    // typed, so it can only come from its alias. The order of the three is part of what is
    // checked.
    for (size_t i :
         shell::matching_commands(table, "today", spec.rules.match, true, spec.rules.aliases_apart))
        found.push_back(table[i].name);
    EXPECT_EQ(found, (std::vector<std::string>{"Move to today", "Day view", "Copy today's date"}));

    // The help on the tasks button in the week view is the week view's own.
    w.set_view_mode("week", false);
    w.tasks_view->SetFocus();
    ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == w.tasks_view; }));
    EXPECT_EQ(w.context_help_text().rfind("Week view. Choose a date control", 0), 0u);

    // Every row reaches its command; whatever it opens is cancelled. The Tools
    // menu's popup is left out, as it holds the loop until it is dismissed.
    prompts.answer_all(false);
    // Counted before the loop, so the check at the end covers whatever the commands say. Questions
    // are answered No by then, so a row that asks first does not go ahead.
    const size_t before = spoken_count();
    for (const auto& command : table) {
        if (command.name == "Tools menu") continue;
        SCOPED_TRACE(command.name);
        // Three cancels cover a command that opens several dialogs in turn. Steps left over do no
        // harm, since done() is not checked here.
        DialogScript script({cancel_dialog(), cancel_dialog(), cancel_dialog()});
        command.handler();
        pump(50ms);
    }
    const auto said = spoken_by_us();
    // Starts at `before` to pass over what was spoken while the window was opening and the help
    // was being checked.
    for (size_t i = before; i < said.size(); ++i)
        EXPECT_EQ(said[i].find("is not available"), std::string::npos) << said[i];
}
