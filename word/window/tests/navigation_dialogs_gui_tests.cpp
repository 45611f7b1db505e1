// The heading list's typed search on a hand-driven clock, Word Count and Read with
// Speech Dispatcher Voice as the user meets them: keys through xdotool, what the
// stand-in screen reader heard, the AT-SPI names checker, and a real speech-dispatcher
// heard on the desktop's Speakers.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/audio.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "platform/tests/speech_service.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"
#include "word/engine/word_start.h"
#include "word/window/navigation_dialogs.h"
#include "word/window/quick_navigation.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using Step = std::function<bool()>;

// A static initialiser, so the environment is registered before the tests start; GoogleTest
// deletes it.
const auto* const home = ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Runs each dialog for real: run() enters ShowModal, and a poller works through the steps from
// inside that loop. Tests alternate a step that sends keys with one that waits for their effect,
// because the keys arrive as events some time after they are sent.
class NavigationDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        owner_ = std::make_unique<shell::testing::TestFrame>("Quilmo Word");
        speaker_ = make_word_speaker();
    }
    void TearDown() override { owner_.reset(); }

    wxWindow* owner() { return owner_->frame; }
    shell::Announce announce() {
        return [this](const std::string& text) { speaker_->say(text); };
    }

    /// Shows the dialog modally and runs the steps from its loop, each until it gives
    /// true; one still up after 30 s ends with Cancel.
    int run(wxDialog& dialog, std::vector<Step> steps) {
        std::size_t at = 0;
        const std::string title = dialog.GetTitle().utf8_string();
        // Put before the caller's steps so that no key is sent until the dialog is active and
        // holds the focus. Step 0 in a failure message is this one.
        steps.insert(steps.begin(), [&dialog] {
            wxWindow* focus = wxWindow::FindFocus();
            return dialog.IsActive() && focus && wxGetTopLevelParent(focus) == &dialog;
        });
        shell::testing::Poller poller(
            [&] {
                // A step that gives false stays current and is called again at the next poll,
                // while passed steps are left behind, so keys are sent once.
                while (at < steps.size()) {
                    if (!steps[at]()) return false;
                    ++at;
                }
                return true;
            },
            [&] {
                // The state is gathered before EndModal, because closing the dialog would move the
                // focus and lose what the failure message is meant to show.
                wxWindow* focus = wxWindow::FindFocus();
                std::string texts;
                for (const auto& t : heard_.texts()) texts += t + " | ";
                ADD_FAILURE() << title << ": active " << dialog.IsActive() << ", focus "
                              << (focus ? focus->GetClassInfo()->GetClassName() : L"none")
                              << ", heard " << texts;
                if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
            },
            std::chrono::seconds(30));
        const int result = dialog.ShowModal();
        // Also catches a dialog that closed too early, with steps still to run.
        EXPECT_EQ(at, steps.size()) << title << " stopped at step " << at;
        return result;
    }

    static Step names_check(const std::string& title) {
        return [title] {
            EXPECT_EQ(shell::testing::atspi_names_check(title), 0) << title;
            return true;
        };
    }
    static Step keys(const std::string& keys) {
        return [keys] {
            shell::testing::send_keys(keys);
            return true;
        };
    }
    // Searches the whole log for an exact match, so a text heard earlier in the test satisfies it
    // straight away.
    Step heard(const std::string& text) {
        return [this, text] {
            const auto texts = heard_.texts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
    }
    static Step when(std::function<bool()> condition) { return condition; }

    shell::testing::HeardLog heard_;

  private:
    std::unique_ptr<shell::testing::TestFrame> owner_;
    std::unique_ptr<shell::Speaker> speaker_;
};

// Empty when the focus is not on a list or no row is selected. Comparing that with a row number
// gives false, so the step simply waits.
std::optional<std::size_t> focused_row() {
    auto* list = dynamic_cast<wxListBox*>(wxWindow::FindFocus());
    if (!list || list->GetSelection() == wxNOT_FOUND) return std::nullopt;
    return static_cast<std::size_t>(list->GetSelection());
}

// Rows are Apple 0, Banana 1 and Apricot 2. A lone "a" looks onward from the selected row, so it
// goes from 0 to 2 and, once the letters are forgotten, wraps from 2 to 0. Both Apple and Apricot
// begin with "ap", so it takes the "r" to settle on row 2.
TEST_F(NavigationDialogs, HeadingListTypedSearchForgetsItsLettersAfterTheTimer) {
    const auto text = navigation_text::from_utf8("# Apple\n\n## Banana\n\n## Apricot\n");
    std::vector<DocumentElementItem> items;
    const auto headings = heading_positions(text);
    const auto rows = heading_list_entries(headings);
    // Row texts and headings run in parallel: entry i pairs the text shown with the position a
    // jump would go to.
    for (std::size_t i = 0; i < headings.size(); ++i)
        items.push_back({rows[i], headings[i].position});
    // Time moves just when a step advances it, so slow key delivery cannot split "a p r" into
    // separate searches.
    shell::ManualScheduler clock;
    DocumentElementListDialog dialog(owner(), "Headings", "Headings", items, "heading", clock,
                                     announce());
    const int result = run(
        dialog, {names_check("Headings"), keys("ctrl+shift+i"), heard("Headings, Apple: 1, 1 of 3"),
                 keys("a"), when([] { return focused_row() == 2u; }),
                 when([&] { return dialog.typed_text() == "a"; }),
                 [&] {
                     // Moves the clock by the whole reset time, after which the typed letters must
                     // be gone.
                     clock.advance(std::chrono::milliseconds(TYPED_SEARCH_RESET_MS));
                     return dialog.typed_text().empty();
                 },
                 keys("a"), when([] { return focused_row() == 0u; }),
                 [&] {
                     clock.advance(std::chrono::milliseconds(TYPED_SEARCH_RESET_MS));
                     return true;
                 },
                 // Within the time the letters grow one text, looked for from the top.
                 keys("a p r"), when([&] { return dialog.typed_text() == "apr"; }),
                 when([] { return focused_row() == 2u; }),
                 // Arrows keep the list's own keys; a letter nothing begins with moves nothing.
                 keys("Up"), when([] { return focused_row() == 1u; }), keys("z"),
                 when([&] { return dialog.typed_text() == "aprz"; }),
                 when([] { return focused_row() == 1u; }),
                 [&] {
                     clock.advance(std::chrono::milliseconds(TYPED_SEARCH_RESET_MS));
                     return dialog.typed_text().empty();
                 },
                 keys("a"), when([] { return focused_row() == 2u; }),
                 [&] {
                     clock.advance(std::chrono::milliseconds(TYPED_SEARCH_RESET_MS));
                     return true;
                 },
                 keys("a"), when([] { return focused_row() == 0u; }), keys("Return")});
    EXPECT_EQ(result, wxID_OK);
    ASSERT_TRUE(dialog.selected_item());
    // The last "a" wrapped back to Apple, whose heading opens the text, hence position 0.
    EXPECT_EQ(dialog.selected_item()->position, 0u);
}

// End moves to the last row and "h" brings the search back to "Home" in row 0. Escape here means
// Cancel, unlike in Word Count, where it closes with OK.
TEST_F(NavigationDialogs, LinkListWhereAmIWithoutASelectionAndCancel) {
    shell::ManualScheduler clock;
    DocumentElementListDialog dialog(owner(), "Links", "Links",
                                     {{"Home: https://example.org", 4}, {"mail@example.org", 30}},
                                     "link", clock, announce());
    const int result =
        run(dialog, {names_check("Links"), keys("End"), when([] { return focused_row() == 1u; }),
                     keys("ctrl+shift+i"), heard("Links, mail@example.org, 2 of 2"), keys("h"),
                     when([] { return focused_row() == 0u; }), keys("Escape")});
    EXPECT_EQ(result, wxID_CANCEL);
}

// An empty document is the edge case: no words, characters or paragraphs, yet still one line, and
// 0 percent although there is no length to divide by. The line total goes from the figures into
// the position summary, so the two parts agree.
TEST_F(NavigationDialogs, WordCountShowsTheSummaryAndEscapeCloses) {
    const auto text = navigation_text::from_utf8("");
    const auto figures = word_count_figures(text, 0, 1, 1);
    const std::string summary =
        word_count_summary(figures, word_count_position_summary(text, 0, 1, figures.lines));
    WordCountDialog dialog(owner(), summary, announce());
    const int result = run(dialog, {names_check("Word Count"), when([&] {
                                        auto* field =
                                            dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
                                        return field && field->GetValue() == summary;
                                    }),
                                    keys("ctrl+shift+i"), heard("Word Count"), keys("Escape")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_NE(summary.find("Words: 0\nCharacters: 0\nParagraphs: 0\nLines: 1\n\n"),
              std::string::npos);
    EXPECT_NE(summary.find("\n0 percent\n"), std::string::npos);
}

TEST_F(NavigationDialogs, ReadWithWindowsVoiceListsAndSpeaksARealVoice) {
    // Declared first, so it is destroyed last and outlives the dialog and the reader that speak
    // through it.
    platform::speech_testing::SpeechService service;
    ASSERT_TRUE(service.ready());
    const auto voices = windows_voice_tokens();
    ASSERT_FALSE(voices.empty());
    for (const auto& voice : voices)
        ASSERT_EQ(voice.display, voice.name + " (" + voice.category + ")");
    // The voice is found by its display text because its place in the list depends on the
    // installed voices. The distance from begin() is then its row in the choice.
    const auto english = std::find_if(voices.begin(), voices.end(), [](const WindowsVoice& v) {
        return v.display == "English (Great Britain) (espeak-ng)";
    });
    ASSERT_NE(english, voices.end());
    WindowsVoiceReadDialog dialog(owner(), voices, "document", announce());
    auto* choice = static_cast<wxChoice*>(nullptr);
    const int result =
        run(dialog,
            {names_check("Read with Speech Dispatcher Voice"),
             [&] {
                 // The voice choice is expected to have the focus when the dialog opens.
                 // SetSelection sends no event, so the texts heard next and selected_voice() show
                 // that the dialog reads the control itself.
                 choice = dynamic_cast<wxChoice*>(wxWindow::FindFocus());
                 if (!choice) return false;
                 choice->SetSelection(static_cast<int>(english - voices.begin()));
                 return true;
             },
             keys("ctrl+shift+i"),
             heard("Read with Speech Dispatcher Voice, Voice, English (Great Britain) (espeak-ng)"),
             keys("Tab"), keys("ctrl+shift+i"),
             heard("Read with Speech Dispatcher Voice, Read, Whole document"), keys("Return")});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.selected_scope(), "document");
    ASSERT_TRUE(dialog.selected_voice());
    WindowsVoiceReader reader;
    reader.start(*dialog.selected_voice(),
                 "A whole document read aloud, long enough for the monitor to hear it.");
    // Listens to what the desktop really plays, at 8000 samples a second on one channel.
    auto monitor =
        platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
    ASSERT_TRUE(monitor);
    std::vector<int16_t> samples(400);
    int loudest = 0;
    // A part of 400 samples is 50 ms, so 100 parts allow about 5 s for speech to begin. The loop
    // stops after the first part with a sample above 1000, well clear of silence.
    for (int part = 0; part < 100 && loudest <= 1000; ++part) {
        // read() counts in bytes: two per sample, so 800 are asked for and the result is halved.
        const size_t got = monitor->read(samples.data(), samples.size() * 2);
        for (size_t i = 0; i < got / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    EXPECT_GT(loudest, 1000);
    // The loop may have ended in the middle of the sentence, so this also checks that stop() cuts
    // off running speech.
    reader.stop();
    EXPECT_FALSE(reader.active());
}

// The dialogs are not shown, so their values must be right from construction. An unknown scope
// falls back to "paragraph", while a known one such as "selection" is kept even with no voices,
// where selected_voice() is empty.
TEST_F(NavigationDialogs, ReadWithWindowsVoiceOpensOnTheParagraphForAnOtherScope) {
    WindowsVoiceReadDialog dialog(owner(), {{"Anna", "Anna (espeak-ng)", "espeak-ng", 0}}, "bogus",
                                  announce());
    EXPECT_EQ(dialog.selected_scope(), "paragraph");
    WindowsVoiceReadDialog empty(owner(), {}, "selection", announce());
    EXPECT_EQ(empty.selected_scope(), "selection");
    EXPECT_EQ(empty.selected_voice(), std::nullopt);
}

}  // namespace
