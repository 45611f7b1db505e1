// The quick note, link, spelling and help windows on the virtual desktop: their
// keys, what they say, the JAWS watch on the manual scheduler, F7 with the real
// en_GB dictionary and the shared word list, and the AT-SPI check of each.
#include <chrono>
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

#include "notes/link_dialog.h"
#include "notes/notes_shell_ui.h"
#include "notes/quick_note_dialog.h"
#include "notes/variant.h"
#include "platform/fake/fake_processes.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/spell_check_dialog.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::notes;
using namespace std::chrono_literals;
using shell::testing::last_said;
using shell::testing::pump;
using shell::testing::wait_until;

namespace {

// Registered while statics are initialised, so the environment is in place before the first test
// runs. gtest owns the object from here on, so nothing deletes it; the variable exists only to
// make the call happen at namespace scope.
const auto* const notes_dialogs_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Returns nullptr until such a dialog is both shown and inside its modal loop, which lets a script
// step use it as its "not there yet" answer.
template <typename T>
T* shown_modal() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown() && d->IsModal()) return d;
    return nullptr;
}

// ShowModal returns only after EndModal, so a dialog left open would hold the test's thread for
// good. Cancelling every modal dialog unwinds nested loops as well.
void end_modal_dialogs() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
}

/// Steps run one after another inside the modal loops; each returns true when done.
std::unique_ptr<shell::testing::Poller> script(std::vector<std::function<bool()>> steps) {
    // The position is shared through a pointer because a std::function may copy the lambda; every
    // copy must go on from the same step.
    auto index = std::make_shared<size_t>(0);
    // One poll runs steps until one returns false, and that step is called again on the next poll.
    // A step must therefore do its checks before it has any effect, or the effect is repeated.
    return std::make_unique<shell::testing::Poller>(
        [steps, index] {
            while (*index < steps.size() && steps[*index]()) ++*index;
            return *index == steps.size();
        },
        end_modal_dialogs, 20s);
}

fs::path personal_words() { return shell::shared_spell_check_folder() / "personal_words.txt"; }

}  // namespace

// The dialog under test sees a process list the test can edit, a clock that moves only by
// advance(), and a message sink that fills `said`. Steps are scripted before a call that blocks in
// a modal loop, since nothing after that call runs until the loop ends.
class NotesDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        // The error_code overload makes a missing file no failure. The list has to start empty,
        // because a word added by an earlier test would no longer be reported as misspelled.
        std::error_code ec;
        fs::remove(personal_words(), ec);
    }
    void TearDown() override {
        // The dialog holds `this` and the scheduler's address, so it must go before the fixture
        // does. Destroy() on a top-level window is deferred, and the pump gives the event loop the
        // time to delete it.
        if (quick) quick->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
    }
    // Only builds the dialog; the caller shows it. The weak reference lets TearDown clean up
    // whether or not the dialog still exists.
    QuickNoteDialog* open_quick_note() {
        quick = new QuickNoteDialog(
            nullptr, [this](const std::string& m) { said.push_back(m); }, &scheduler);
        return quick;
    }
    bool heard(const std::string& text) const {
        return std::find(said.begin(), said.end(), text) != said.end();
    }

    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    wxWeakRef<QuickNoteDialog> quick;
};

TEST_F(NotesDialogs, ControlSInTheBoxSavesAndControlShiftSDoesNot) {
    QuickNoteDialog* dialog = open_quick_note();
    // Must exist before ShowModal() is called below, because that call blocks and the steps run
    // from inside its loop.
    auto keys = script({
        [&] { return dialog->IsActive() && dialog->text_box()->HasFocus(); },
        [&] {
            dialog->text_box()->ChangeValue("Milk");
            shell::testing::send_keys("ctrl+shift+s");
            return true;
        },
        [&] { return dialog->text_box()->GetValue() == "Milk"; },
        [&] {
            pump(300ms);  // nothing ended it
            shell::testing::send_keys("ctrl+s");
            return true;
        },
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    EXPECT_EQ(dialog->value(), "Milk");
    EXPECT_FALSE(keys->timed_out());
}

TEST_F(NotesDialogs, ControlDeleteSpeaksTheWordNowAtTheCaret) {
    QuickNoteDialog* dialog = open_quick_note();
    // As the quick note program opens it: activated, then shown modally.
    shell::schedule_foreground_activation(dialog, dialog->text_box(),
                                          quilmo_notes_variant().foreground);
    shell::testing::show_modal(*dialog, [&] {
        ASSERT_TRUE(shell::testing::wait_focus(dialog->text_box()));
        dialog->text_box()->ChangeValue("one two three");
        // The caret stands after the "o" of "one", so the deletion takes "ne " and leaves "otwo
        // three". Only "two" is spoken, the word from the caret on, not the joined "otwo".
        dialog->text_box()->SetInsertionPoint(1);
        shell::testing::send_keys("ctrl+Delete");
        ASSERT_TRUE(wait_until([&] { return !said.empty(); }));
        EXPECT_EQ(dialog->text_box()->GetValue(), "otwo three");
        EXPECT_EQ(said, std::vector<std::string>{"two"});
        // With nothing after the caret there is nothing to delete: the text stays and "blank" is
        // the answer.
        dialog->text_box()->SetInsertionPoint(dialog->text_box()->GetLastPosition());
        shell::testing::send_keys("ctrl+Delete");
        ASSERT_TRUE(wait_until([&] { return said.size() == 2; }));
        EXPECT_EQ(last_said(said), "blank");
        EXPECT_EQ(dialog->text_box()->GetValue(), "otwo three");
    });
}

TEST_F(NotesDialogs, TheQuickNoteEndsAfterTwoMissedJawsChecks) {
    QuickNoteDialog* dialog = open_quick_note();
    auto watch = script({
        [&] { return dialog->IsModal(); },
        [&] {
            processes->processes.clear();
            // The first check finds the list empty and counts one miss. A single miss must pass
            // without a word, which the next step verifies before it brings the second one.
            scheduler.advance(30000ms);
            return true;
        },
        [&] {
            EXPECT_TRUE(prompts.shown.empty());
            EXPECT_TRUE(dialog->IsModal());
            scheduler.advance(30000ms);
            return true;
        },
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "The screen reader is no longer running. Quilmo Notes will close.");
    EXPECT_EQ(prompts.shown[0].second, "Quilmo Notes");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
}

TEST_F(NotesDialogs, F7ReportsOnlyTheMisspellingAndAddGoesToTheSharedList) {
    QuickNoteDialog* dialog = open_quick_note();
    shell::testing::show_modal(*dialog, [&] {
        dialog->text_box()->ChangeValue("teh 1st 22ND");
        // Set by the first step and used by the later ones; it is good only while spell_check()
        // below still has the dialog open.
        shell::SpellCheckDialog* spell = nullptr;
        auto steps = script({
            [&] { return (spell = shown_modal<shell::SpellCheckDialog>()) != nullptr; },
            [&] { return !said.empty(); },
            [&] {
                EXPECT_EQ(said, std::vector<std::string>{"Misspelled word teh, t e h"});
                EXPECT_EQ(spell->word_field()->GetValue(), "teh");
                const std::string first = spell->suggestions_list()->GetString(0).utf8_string();
                // 749 ms and then 1 ms pin the pause before the first suggestion is spoken at
                // exactly 750 ms, so a shorter or longer delay fails one of the two checks.
                scheduler.advance(749ms);
                EXPECT_EQ(said.size(), 1u);
                scheduler.advance(1ms);
                EXPECT_EQ(last_said(said), shell::suggestion_for_speech(first));
                EXPECT_NE(last_said(said).find(' '), std::string::npos);
                EXPECT_EQ(shell::testing::atspi_names_check("Spell Check"), 0);
                // "teh" is the only word reported, as the two ordinals pass, so adding it ends the
                // session and lets spell_check() return.
                spell->add_word();
                return true;
            },
        });
        dialog->spell_check();
        EXPECT_FALSE(steps->timed_out());
        EXPECT_TRUE(heard("Word added"));
        EXPECT_EQ(last_said(said), "Spell check complete");
        // Compared as bytes: one word, one line feed, and nothing left of other tests.
        EXPECT_EQ(shell::testing::read_bytes(personal_words()), "teh\n");
        EXPECT_EQ(dialog->text_box()->GetValue(), "teh 1st 22ND");
    });
}

TEST_F(NotesDialogs, IgnoreAllHoldsForTheNextF7OfTheSameDialog) {
    QuickNoteDialog* dialog = open_quick_note();
    shell::testing::show_modal(*dialog, [&] {
        // The word occurs as "Thsi" and "thsi". The script answers only once, so the session can
        // complete only if ignoring all also covers the other case.
        dialog->text_box()->ChangeValue("Thsi is fine, thsi.");
        auto first = script({
            [&] { return shown_modal<shell::SpellCheckDialog>() && !said.empty(); },
            [&] {
                shown_modal<shell::SpellCheckDialog>()->ignore_all();
                return true;
            },
        });
        dialog->spell_check();
        EXPECT_EQ(last_said(said), "Spell check complete");
        // Emptied so that the check after the second run proves that run spoke nothing itself.
        said.clear();
        dialog->spell_check();  // nothing left: the box, and nothing more is said
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.back().first, "No spelling errors were found.");
        EXPECT_EQ(prompts.shown.back().second, "Spell Check Complete");
        EXPECT_TRUE(said.empty());

        dialog->text_box()->ChangeValue("   ");
        dialog->spell_check();
        EXPECT_EQ(said, std::vector<std::string>{"There is no text to spell check"});
    });
}

TEST_F(NotesDialogs, ASelectionIsCheckedAndReplacedAlone) {
    QuickNoteDialog* dialog = open_quick_note();
    shell::testing::show_modal(*dialog, [&] {
        dialog->text_box()->ChangeValue("teh start, teh end");
        // Positions 11 to 18 cover "teh end". The first "teh" at 0 lies outside and must stay as
        // it is.
        dialog->text_box()->SetSelection(11, 18);
        auto change = script({
            [&] { return shown_modal<shell::SpellCheckDialog>() && !said.empty(); },
            [&] {
                auto* spell = shown_modal<shell::SpellCheckDialog>();
                // The spaces around the replacement are dropped: the text ends up with "the", not
                // "  the ".
                spell->replacement_field()->ChangeValue("  the ");
                spell->change();
                return true;
            },
        });
        dialog->spell_check();
        EXPECT_EQ(dialog->text_box()->GetValue(), "teh start, the end");
        // The checked range's start plus the session's cursor, past the last word it read.
        EXPECT_EQ(dialog->text_box()->GetInsertionPoint(), 18);
    });
}

TEST_F(NotesDialogs, AnEmptyAddressKeepsTheLinkDialogOpen) {
    // Not held by the fixture, so the test destroys it itself at the end.
    auto* link = new LinkDialog(nullptr, "Add Link");
    auto steps = script({
        [&] { return link->IsModal() && link->title_box()->HasFocus(); },
        [&] {
            EXPECT_EQ(shell::testing::atspi_names_check("Add Link"), 0);
            // The title may be blank and comes back trimmed to nothing, while a blank address is
            // refused with a message and the dialog stays modal.
            link->title_box()->ChangeValue("  ");
            link->address_box()->ChangeValue("   ");
            link->accept();
            EXPECT_TRUE(link->IsModal());
            link->address_box()->ChangeValue(" example.org ");
            link->accept();
            return true;
        },
    });
    EXPECT_EQ(link->ShowModal(), wxID_OK);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0],
              std::make_pair(std::string("Web address is empty"), std::string("Link")));
    EXPECT_EQ(link->values(), std::make_pair(std::string(""), std::string("example.org")));
    link->Destroy();
}

TEST_F(NotesDialogs, TheQuickNoteAndTheHelpWindowPassTheAtSpiCheck) {
    QuickNoteDialog* dialog = open_quick_note();
    // As the quick note program opens it: activated, then shown modally.
    shell::schedule_foreground_activation(dialog, dialog->text_box(),
                                          quilmo_notes_variant().foreground);
    shell::testing::show_modal(*dialog, [&] {
        ASSERT_TRUE(shell::testing::wait_focus(dialog->text_box()));
        EXPECT_EQ(shell::testing::atspi_names_check("Quick Note"), 0);
        wxTextCtrl* help_text = nullptr;
        auto help = script({
            [&] {
                // The help window is made inside show_context_help(), so the script has to find it
                // among the top-level windows once its loop runs.
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsModal())
                        help_text = d->help_text_control();
                return help_text != nullptr;
            },
            [&] {
                EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Help"), 0);
                EXPECT_EQ(help_text->GetValue(),
                          "No context help is available for this control.\n\nPress Escape to close "
                          "this window.");
                EXPECT_EQ(wxGetTopLevelParent(help_text)->GetSize(), wxSize(720, 460));
                return true;
            },
            [&] {
                // Ends the help window's own loop, without which show_context_help() below would
                // not return.
                static_cast<wxDialog*>(wxGetTopLevelParent(help_text))->EndModal(wxID_CANCEL);
                return true;
            },
        });
        show_context_help(dialog, "");
        EXPECT_FALSE(help->timed_out());
    });
}
