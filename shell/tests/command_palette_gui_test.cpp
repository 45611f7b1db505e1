/*
 * Drives the command palette and the spoken answers about the focused control with key presses,
 * then checks what was listed, said and run. The palette tests create a Poller before they call
 * run_command_centre, since that call returns once the palette has closed and the typing has to
 * happen meanwhile. The poller's callback finds the open dialog, waits until the last keys have
 * taken effect, and then sends the next ones. Speech ends up in MainWindow's `said`, which heard()
 * searches. The last test asks a FocusTextTable for its sentences directly, then binds it to the
 * frame and asks once more by key.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"
#include "shell/where_am_i.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;

namespace {

// The pointer is there so that the registration runs during static initialisation, before the
// tests start. GoogleTest owns the environment and deletes it, so nothing here may do so.
const auto* const command_palette_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// The palette test passes the same variant to with_help_footer to work out the text it expects, so
// a changed footer changes both sides together.
ContextHelpVariant help_window() {
    ContextHelpVariant v;
    v.title = "Quilmo Help";
    v.width = 620;
    v.height = 420;
    v.border = 10;
    v.footer = HELP_FOOTER;
    v.text_name = "Help text";
    v.close_label = "&Close";
    v.close_name = "Close";
    return v;
}

// The main window a palette opens over: a status bar and a speaker that records.
struct MainWindow {
    MainWindow() {
        print_wx_asserts();
        frame = new wxFrame(nullptr, wxID_ANY, "Command Centre Test", wxDefaultPosition,
                            wxSize(400, 300));
        frame->CreateStatusBar();
        SpeechVariant v;
        // Braille and the status bar fallback are off, so what the tests look for is what the
        // RecordingOutput appends to `said`.
        v.braille = false;
        v.status_bar_fallback = false;
        speaker = std::make_unique<Speaker>(v, nullptr, nullptr,
                                            std::make_unique<RecordingOutput>(&said));
        frame->Show();
    }
    ~MainWindow() {
        // Destroy on a top-level window only schedules its deletion, so events are pumped
        // afterwards to let it happen. The members outlive this body, so the speaker and `said`
        // still exist while those last events are handled.
        frame->Destroy();
        pump(20ms);
    }
    // Compares whole sentences, and over everything said since the window was made. A sentence
    // spoken in an earlier step would satisfy a later wait too, so the steps wait for sentences
    // that differ.
    bool heard(const std::string& text) const {
        for (const auto& s : said)
            if (s == text) return true;
        return false;
    }
    wxFrame* frame = nullptr;
    // Declared before the speaker so that it is destroyed after it: the speaker's output holds a
    // pointer to this vector.
    std::vector<std::string> said;
    std::unique_ptr<Speaker> speaker;
};

template <typename T>
T* shown_dialog() {
    // Hidden windows are skipped, because a dialog can stay in this list for a while after it has
    // closed. Null therefore means that no dialog of this type is on screen, which the tests also
    // use to tell that the palette has gone.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown()) return d;
    return nullptr;
}

// The palette in front with the focus on `control`, asking the desktop again
// while it is not.
bool in_front(CommandCentreDialog* dialog, wxWindow* control, int& tries) {
    // The counter moves only on calls that find the dialog inactive, and the request goes out on
    // the first of these and then on every twentieth (0, 20, 40), so that the desktop has time to
    // answer. The caller keeps `tries` across polls.
    if (!dialog->IsActive() && tries++ % 20 == 0)
        force_foreground_window(dialog, control, quilmo::shell::testing::model_record().foreground,
                                nullptr);
    return dialog->IsActive() && control->HasFocus();
}

// Ends a palette a test left open.
void end_palette() {
    // Ending the modal loop lets the blocked run_command_centre return, so a test that got stuck
    // can go on to its checks. Does nothing when no palette is shown.
    if (auto* d = shown_dialog<CommandCentreDialog>()) d->EndModal(wxID_CANCEL);
}

// A Command Centre the way the programs' records describe one: the rules given,
// the texts these tests hear.
CommandCentreSpec test_palette(PaletteRules rules) {
    CommandCentreSpec s;
    s.rules = rules;
    auto& t = s.texts;
    t.title = "Quilmo Command Centre";
    t.field_label = "&Command";
    t.field_name = "Command";
    t.list_label = "&Matching commands";
    t.list_name = "Matching commands";
    t.ok_label = "OK";
    t.ok_name = "OK";
    t.cancel_label = "Cancel";
    t.cancel_name = "Cancel";
    t.nothing_to_run = "No matching commands";
    t.cancelled = "Command Centre cancelled";
    auto& w = t.where_am_i;
    // The braces are filled in when the sentence is spoken: with "sett" typed and two rows left,
    // it becomes "Quilmo Command Centre, Command, sett, 2 matching commands".
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching {commands}";
    w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching {commands}";
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}.";
    w.list_unselected = "Quilmo Command Centre, Matching commands, {count} available.";
    w.list_empty = "Quilmo Command Centre, Matching commands, no matches.";
    t.help.other = help_lines({"Quilmo Command Centre, Command edit field.", "",
                               "Type part of a command name. Press Escape to close."});
    s.layout = {520, 420, 8, false, 0, -1, -1};
    s.speech = {true, true};
    return s;
}

// Enter in the field runs the first row when something is typed.
const PaletteRules FIRST_WHEN_TYPED = {
    MatchRule::AllWords, true, false, FieldEnterRule::FirstWhenTyped, true, false};
// One unbroken piece of text; an empty start, filled by Tab.
const PaletteRules ONLY_MATCH = {MatchRule::WholeText,      false, true,
                                 FieldEnterRule::OnlyMatch, false, true};
// Differs from FIRST_WHEN_TYPED in the Enter rule alone.
const PaletteRules SELECTED_ROW = {MatchRule::AllWords,         true, false,
                                   FieldEnterRule::SelectedRow, true, false};

// The handlers keep a reference to `ran`, so it must outlive the table and any command still
// waiting to run. The last argument holds extra search words: "sett" is in neither option's name,
// but matches both rows through "settings".
std::vector<CommandDefinition> small_table(std::vector<std::string>& ran) {
    return {
        command(
            "Open Media", "Control+O", [&] { ran.push_back("open"); }, "audio play file url"),
        command(
            "Options", "Control+Comma", [&] { ran.push_back("options"); }, "settings"),
        command(
            "Player options", "Control+Comma", [&] { ran.push_back("player options"); },
            "player settings"),
    };
}

// The callback is a small state machine. A step returns false until what it waits for is there,
// then sends its keys and moves on, so the keys of a step go out once. Returning true ends the
// polling.
TEST(CommandCentreGui, TypedWordsNarrowTheListAndEnterRunsTheFirstMatchOnceThePaletteHasGone) {
    MainWindow main;
    std::vector<std::string> ran;
    bool palette_gone_when_run = false;
    auto table = small_table(ran);
    // Replaces the handler of "Options" with one that also notes whether the palette was still on
    // screen at that moment.
    table[1].handler = [&] {
        palette_gone_when_run = shown_dialog<CommandCentreDialog>() == nullptr;
        ran.push_back("options");
    };
    const CommandCentreSpec spec = test_palette(FIRST_WHEN_TYPED);
    const ContextHelpVariant help = help_window();

    int step = 0;
    int tries = 0;
    // Starts at a value that is not success, so the check for 0 also fails if the first step was
    // never reached.
    int atspi = -1;
    std::vector<std::string> lines;
    std::string help_seen;
    Poller poller(
        [&] {
            // Looked for before the palette, which is still open beneath the help. The text is
            // taken once and Escape sent once; later polls that still find the help window just
            // wait, and the steps stand still until it has closed.
            if (auto* shown = shown_dialog<ContextHelpDialog>()) {
                if (!shown->IsActive() || help_seen.size()) return false;
                help_seen = shown->help_text_control()->GetValue().utf8_string();
                send_keys("Escape");
                return false;
            }
            CommandCentreDialog* d = shown_dialog<CommandCentreDialog>();
            if (!d) return false;
            switch (step) {
                case 0:
                    if (!in_front(d, d->field(), tries)) return false;
                    EXPECT_EQ(d->list()->GetCount(), 3u);  // a blank field lists all
                    atspi = atspi_names_check("Quilmo Command Centre");
                    send_keys("s e t t");
                    ++step;
                    return false;
                case 1:
                    // Keys arrive some time after they are sent, so the list is read once the
                    // whole word is in the field.
                    if (d->field()->GetValue() != "sett" || !in_front(d, d->field(), tries))
                        return false;
                    for (unsigned i = 0; i < d->list()->GetCount(); ++i)
                        lines.push_back(d->list()->GetString(i).utf8_string());
                    send_keys("ctrl+shift+i");
                    ++step;
                    return false;
                case 2:
                    if (!main.heard("Quilmo Command Centre, Command, sett, 2 matching commands"))
                        return false;
                    send_keys("ctrl+alt+z");
                    ++step;
                    return false;
                case 3:
                    if (help_seen.empty() || !in_front(d, d->field(), tries)) return false;
                    // The field now reads "settz", which matches no row, so Return has nothing to
                    // run and the palette stays open and says so.
                    send_keys("z Return");
                    ++step;
                    return false;
                case 4:
                    if (!main.heard("No matching commands")) return false;
                    EXPECT_EQ(d->list()->GetCount(), 0u);
                    send_keys("BackSpace");
                    ++step;
                    return false;
                case 5:
                    if (d->field()->GetValue() != "sett") return false;
                    // The user had moved down the list before coming back to the field.
                    d->list()->SetSelection(1);
                    // Row 1 is "Player options", yet the expected result is "options": with text
                    // typed, FirstWhenTyped makes Enter in the field take row 0 whatever is
                    // selected.
                    send_keys("Return");
                    ++step;
                    return true;
            }
            return false;
        },
        end_palette, 30s);
    run_command_centre(main.frame, table, spec, help, main.speaker.get());

    EXPECT_FALSE(poller.timed_out()) << "stopped at step " << step;
    EXPECT_EQ(atspi, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Options, Control+Comma",
                                               "Player options, Control+Comma"}));
    EXPECT_EQ(help_seen, with_help_footer(spec.texts.help.other, help));
    // The command may run after run_command_centre has returned, so it is waited for rather than
    // checked at once.
    EXPECT_TRUE(wait_until([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"options"}));
    EXPECT_TRUE(palette_gone_when_run);
}

TEST(CommandCentreGui, AnEmptyStartFillsOnTabAndEnterInTheListRunsTheSelectedRow) {
    MainWindow main;
    std::vector<std::string> ran;
    const CommandCentreSpec spec = test_palette(ONLY_MATCH);

    int step = 0;
    int tries = 0;
    // Starts true so that the check for false below cannot pass unless the first step really read
    // the button.
    bool ok_enabled_at_start = true;
    Poller poller(
        [&] {
            CommandCentreDialog* d = shown_dialog<CommandCentreDialog>();
            if (!d) return false;
            switch (step) {
                case 0:
                    if (!in_front(d, d->field(), tries)) return false;
                    EXPECT_EQ(d->list()->GetCount(), 0u);
                    ok_enabled_at_start = d->ok_button()->IsEnabled();
                    send_keys("Tab");
                    ++step;
                    return false;
                case 1:
                    // The focus reaching the list shows that Tab has been handled; by then the
                    // list must have gone from no rows to all three.
                    if (!in_front(d, d->list(), tries)) return false;
                    EXPECT_EQ(d->list()->GetCount(), 3u);
                    EXPECT_TRUE(d->ok_button()->IsEnabled());
                    send_keys("ctrl+shift+i");
                    ++step;
                    return false;
                case 2:
                    if (!main.heard(
                            "Quilmo Command Centre, Matching commands, Open Media, 1 of 3."))
                        return false;
                    // The sentence just heard puts the selection on "Open Media", row 1 of 3. Down
                    // moves it to "Options", and Return in the list runs that row.
                    send_keys("Down Return");
                    ++step;
                    return true;
            }
            return false;
        },
        end_palette, 20s);
    run_command_centre(main.frame, small_table(ran), spec, help_window(), main.speaker.get());

    EXPECT_FALSE(poller.timed_out()) << "stopped at step " << step;
    EXPECT_FALSE(ok_enabled_at_start);
    EXPECT_TRUE(wait_until([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"options"}));
}

TEST(CommandCentreGui, EscapeRunsNothingAndSaysCancelledWhereTheProgramDoes) {
    MainWindow main;
    std::vector<std::string> ran;
    int tries = 0;
    Poller poller(
        [&] {
            CommandCentreDialog* d = shown_dialog<CommandCentreDialog>();
            if (!d || !in_front(d, d->field(), tries)) return false;
            // The typed word matches "Open Media", so there is a command that could run by mistake
            // when Escape closes the palette.
            send_keys("o p e n Escape");
            return true;
        },
        end_palette);
    run_command_centre(main.frame, small_table(ran), test_palette(SELECTED_ROW), help_window(),
                       main.speaker.get());
    EXPECT_FALSE(poller.timed_out());
    // Posted calls run in order: once this one has, a posted command would have too.
    bool marker = false;
    wxTheApp->CallAfter([&] { marker = true; });
    EXPECT_TRUE(wait_until([&] { return marker; }));
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(main.heard("Command Centre cancelled"));
    EXPECT_EQ(main.frame->GetStatusBar()->GetStatusText(), "Command Centre cancelled");
}

TEST(WhereAmIGui, TheFocusedControlPicksItsSentenceAndCtrlShiftISpeaksIt) {
    MainWindow main;
    auto* playlists = new wxListBox(main.frame, wxID_ANY, wxPoint(10, 10), wxSize(150, 60));
    auto* tracks = new wxDataViewListCtrl(main.frame, wxID_ANY, wxPoint(170, 10), wxSize(200, 80));
    tracks->AppendTextColumn("Title");
    for (const char* title : {"Intro", "Second song", "Outro"}) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(title));
        tracks->AppendItem(values);
    }
    // Rows count from zero here and from one in speech, so this is "Second song, 2 of 3".
    tracks->SelectRow(1);
    auto* search = new wxTextCtrl(main.frame, wxID_ANY, "", wxPoint(10, 100), wxSize(150, 30));
    auto* play = new wxButton(main.frame, wxID_ANY, "&Play", wxPoint(10, 140));
    main.frame->Layout();

    bool favourites = false;
    FocusTextTable table;
    table.add(playlists, [playlists](wxWindow*) {
        return selected_list_message("Playlists", list_state_of(playlists));
    });
    table.add(tracks, [tracks](wxWindow*) {
        return selected_list_message("Tracks", list_state_of(tracks));
    });
    // Says nothing unless favourites are shown: the next entry speaks instead.
    table.add(search, [&](wxWindow*) {
        return favourites ? std::string("Favourites search.") : std::string();
    });
    // Matches by kind rather than by one window, so a single entry answers for any button.
    table.add_if(
        [](wxWindow* focus) { return dynamic_cast<wxButton*>(focus) != nullptr; },
        [](wxWindow* focus) { return "This is the " + control_label(focus) + " button."; });
    // Answers when no entry matches or the matching one returns an empty text. The focus may be
    // null here, and a control without a name is called "current control".
    table.otherwise([](wxWindow* focus) {
        const std::string name = control_name(focus);
        return "Main window, Radio, " + (name.empty() ? std::string("current control") : name) +
               ".";
    });

    EXPECT_EQ(table.text_for(playlists), "Playlists, no item selected.");
    // On GTK the focus sits on the report list's inner window.
    EXPECT_EQ(table.text_for(tracks->GetMainWindow()), "Tracks, Second song, 2 of 3.");
    // The label is "&Play"; the mnemonic mark must not be spoken.
    EXPECT_EQ(table.text_for(play), "This is the Play button.");
    EXPECT_EQ(table.text_for(search), "Main window, Radio, current control.");
    // The entry reads this variable by reference, so the same table now gives another answer
    // without being rebuilt.
    favourites = true;
    EXPECT_EQ(table.text_for(search), "Favourites search.");
    EXPECT_EQ(table.text_for(nullptr), "Main window, Radio, current control.");

    bind_where_am_i(main.frame, table,
                    make_announcer(main.speaker.get(), {false, true}, main.frame));
    force_foreground_window(main.frame, tracks, quilmo::shell::testing::model_record().foreground,
                            nullptr);
    // Tests for focus within the list, not on it, because the inner window is what holds it. The
    // key is sent after this, since the answer depends on where the focus is.
    ASSERT_TRUE(wait_until(
        [&] { return main.frame->IsActive() && focus_within(wxWindow::FindFocus(), tracks); },
        10s));
    send_keys("ctrl+shift+i");
    EXPECT_TRUE(wait_until([&] { return main.heard("Tracks, Second song, 2 of 3."); }, 10s));
    EXPECT_EQ(main.frame->GetStatusBar()->GetStatusText(), "Tracks, Second song, 2 of 3.");
}

}  // namespace
