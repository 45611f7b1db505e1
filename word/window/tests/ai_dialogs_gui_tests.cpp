// The writing tools' dialogs as the user meets them: the component list following the
// format, the AI tool list trading the text for the current word, the language box,
// the thesaurus list, the change review's decisions, edits and layout, each dialog
// through the AT-SPI names checker.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"
#include "word/window/ai_dialogs.h"
#include "word/window/writing_dialogs.h"

using quilmo::shell::testing::last_said;

namespace {

using namespace quilmo;
using namespace quilmo::word;
using Step = std::function<bool()>;

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer and deletes it itself; the constant only gives the
// call a place at namespace scope.
const auto* const ai_dialogs_home =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Each test gets its own frame as the dialogs' parent and its own list of spoken texts. A test
// builds a dialog on owner() with announce() as its voice, hands it to run() with the steps to
// perform while it is up, then checks the results once the modal loop has ended.
class AiDialogs : public ::testing::Test {
  protected:
    void SetUp() override { owner_ = std::make_unique<shell::testing::TestFrame>("Quilmo Word"); }
    void TearDown() override { owner_.reset(); }
    wxWindow* owner() { return owner_->frame; }
    // The callback holds a pointer to the fixture, so a dialog given it must not outlive the test.
    // The tests keep their dialogs as locals, which are gone before TearDown drops the frame.
    shell::Announce announce() {
        return [this](const std::string& text) { said.push_back(text); };
    }

    /// Shows the dialog modally and runs the steps from its loop, each until it gives
    /// true; a dialog still up after 30 s ends with Cancel.
    int run(wxDialog& dialog, std::vector<Step> steps) {
        // Both poller callbacks share this index by reference: the first moves it on, the second
        // reports it. It and the poller live until ShowModal returns.
        std::size_t at = 0;
        const std::string title = dialog.GetTitle().utf8_string();
        // Two steps go in front of the caller's: wait until the dialog is shown, then check its
        // accessible names. A reported stop at step 2 therefore means the caller's first step.
        steps.insert(steps.begin(), [&dialog] { return dialog.IsShown(); });
        steps.insert(steps.begin() + 1, [title] {
            // A failed names check is recorded but the step still gives true, so the caller's
            // steps run and the dialog is closed by them instead of by the timeout.
            EXPECT_EQ(shell::testing::atspi_names_check(title), 0) << title;
            return true;
        });
        // The poller has to exist before ShowModal, which does not return until the dialog ends;
        // from then on the steps can run only from the dialog's own event loop.
        shell::testing::Poller poller(
            [&] {
                // One poll runs as many steps as are ready. A step that gives false keeps its
                // index and is run again from its start at the next poll, so a step that waits
                // should do nothing that cannot be repeated.
                while (at < steps.size()) {
                    if (!steps[at]()) return false;
                    ++at;
                }
                return true;
            },
            [&] {
                ADD_FAILURE() << title << " stopped at step " << at;
                // EndModal is valid only while the dialog is modal, and the time may run out when
                // it is not.
                if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
            },
            std::chrono::seconds(30));
        return dialog.ShowModal();
    }
    std::vector<std::string> said;

  private:
    std::unique_ptr<shell::testing::TestFrame> owner_;
};

// The order matters, as the tests pick by row: rows 1 and 3 are the word tools, rows 0 and 2 work
// on the whole text.
std::vector<ChatgptTextTool> some_tools() {
    return {{"Proofread", "Fix it.", "replace"},
            {"Thesaurus", "Synonyms.", "thesaurus"},
            {"Summarise", "Summary.", "replace"},
            {"Dictionary", "Define.", "dictionary"}};
}

// Footnote is missing from the HTML list, so the dialog opens on Heading 1, yet the wish is kept:
// changing to Markdown, whose list has it, lands on Footnote.
TEST_F(AiDialogs, WritingToolsListFollowsTheFormatAndEnterInserts) {
    // The initial component where the format's list holds it, else the first one.
    WebWritingToolsDialog dialog(owner(), "HTML", "Footnote", announce());
    const auto row = [&dialog] {
        return dialog.component_list()->GetStringSelection().utf8_string();
    };
    // SetSelection changes the control without sending an event, so the choice event is built and
    // sent by hand; otherwise the dialog would not learn of the new format and the component list
    // would stay as it was.
    const auto choose = [&dialog](int format) {
        dialog.format_choice()->SetSelection(format);
        wxCommandEvent changed(wxEVT_CHOICE, dialog.format_choice()->GetId());
        dialog.format_choice()->ProcessWindowEvent(changed);
    };
    const int result =
        run(dialog, {[&] {
                         EXPECT_EQ(dialog.where_am_i(), "Document Writing Tools, Format, HTML");
                         EXPECT_EQ(row(), "Heading 1");
                         EXPECT_EQ(dialog.component_list()->GetCount(), 19u);
                         choose(1);
                         EXPECT_EQ(row(), "Footnote");
                         EXPECT_EQ(dialog.component_list()->GetCount(), 21u);
                         dialog.component_list()->SetFocus();
                         // The step ends only when the list really has the focus. The next one
                         // needs that twice: where_am_i speaks of the focused control, and Return
                         // must reach this dialog.
                         return wxWindow::FindFocus() == dialog.component_list();
                     },
                     [&] {
                         // The toolkit selects a row as the list takes the focus.
                         dialog.component_list()->SetSelection(wxNOT_FOUND);
                         // With no row selected the component's name and place give way to the
                         // number of components.
                         EXPECT_EQ(dialog.where_am_i(),
                                   "Document Writing Tools, Component, 21 components");
                         dialog.on_ok();
                         // Comparing the whole list, not just the last entry, also shows that
                         // opening the dialog and changing the format announced nothing.
                         EXPECT_EQ(said, std::vector<std::string>{"No component selected"});
                         dialog.component_list()->SetStringSelection("Code Block");
                         EXPECT_EQ(dialog.where_am_i(),
                                   "Document Writing Tools, Component, Code Block, 11 of 21");
                         // The key arrives through the event loop after this step has returned, so
                         // the step does not wait for its effect; the dialog's closing ends run().
                         shell::testing::send_keys("Return");
                         return true;
                     }});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.selected_format(), "Markdown");
    EXPECT_EQ(dialog.selected_component(), "Code Block");

    // The remembered format in any case; Cancel leaves the results empty.
    WebWritingToolsDialog lower(owner(), "markdown", "Link", announce());
    EXPECT_EQ(lower.format_choice()->GetStringSelection(), "Markdown");
    EXPECT_EQ(lower.component_list()->GetStringSelection(), "Link");
    EXPECT_EQ(run(lower, {[&] {
                      lower.EndModal(wxID_CANCEL);
                      return true;
                  }}),
              wxID_CANCEL);
    // The list still has Link selected here, so the results have to be stored on accepting and
    // cannot simply be read from the controls.
    EXPECT_EQ(lower.selected_format(), "");
    EXPECT_EQ(lower.selected_component(), "");
}

// The dialog gets both the document and the word at the caret. The flag is true here, where the
// word tools may swap the text, and false below, where the text is a selection.
TEST_F(AiDialogs, TextToolsTradeTheDocumentForTheWordOnlyForTheWordTools) {
    const std::string document = "A house by the sea.";
    ChatGPTTextToolsDialog dialog(owner(), some_tools(), document, "house", true, announce());
    // Selecting a row from code sends no event, so the handler is called directly, as a user's
    // selection would have it run.
    const auto pick = [&dialog](int row) {
        dialog.tool_list()->SetSelection(row);
        dialog.on_tool_selected();
    };
    const int result = run(dialog, {[&] {
                                        // Thesaurus puts the word in the field. Going on to
                                        // Summarise brings back the document and not what was
                                        // typed in between.
                                        pick(1);
                                        EXPECT_EQ(dialog.text_field()->GetValue(), "house");
                                        dialog.text_field()->ChangeValue("typed meanwhile");
                                        pick(2);
                                        EXPECT_EQ(dialog.text_field()->GetValue(), document);
                                        EXPECT_EQ(dialog.where_am_i(),
                                                  "ChatGPT Text Tools, Tools, Summarise, 3 of 4");
                                        // Blanks alone count as no text: OK is refused with a
                                        // message and the dialog stays up, which the next step
                                        // waits to see before trying again with real text.
                                        dialog.text_field()->ChangeValue("  ");
                                        dialog.on_ok();
                                        return true;
                                    },
                                    [&] { return dialog.IsShown() && !said.empty(); },
                                    [&] {
                                        EXPECT_EQ(last_said(said), "Enter text first");
                                        dialog.text_field()->ChangeValue("Some text");
                                        dialog.on_ok();
                                        return true;
                                    }});
    EXPECT_EQ(result, wxID_OK);
    // Stops the test here if no tool was stored, since the next line dereferences the result.
    ASSERT_TRUE(dialog.selected_tool());
    EXPECT_EQ(dialog.selected_tool()->name, "Summarise");
    EXPECT_EQ(dialog.selected_text(), "Some text");

    // A selection as scope keeps the field for the word tools too.
    ChatGPTTextToolsDialog selected(owner(), some_tools(), "the sea", "sea", false, announce());
    // Row 3 is Dictionary, a word tool, yet the field keeps "the sea" and does not change to
    // "sea".
    selected.tool_list()->SetSelection(3);
    selected.on_tool_selected();
    EXPECT_EQ(selected.text_field()->GetValue(), "the sea");
}

// The language is checked after trimming: three blanks are refused with a message and leave the
// dialog open, while " Esperanto " is accepted and given back without its blanks.
TEST_F(AiDialogs, TranslateTakesAnyTypedLanguage) {
    TranslateTextDialog dialog(owner(), "Hello there", announce());
    EXPECT_EQ(dialog.language_box()->GetCount(), 17u);
    // The default language can be read before the dialog has been shown.
    EXPECT_EQ(dialog.target_language(), "English");
    const int result =
        run(dialog, {[&] {
                EXPECT_EQ(dialog.where_am_i(), "Translate Text, Translate to, English");
                dialog.language_box()->SetValue("   ");
                dialog.on_ok();
                EXPECT_EQ(last_said(said), "Enter a language first");
                dialog.language_box()->SetValue(" Esperanto ");
                dialog.on_ok();
                return true;
            }});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.target_language(), "Esperanto");
    EXPECT_EQ(dialog.source_text(), "Hello there");
}

// The first alternative is selected on opening, so the selection has to be cleared by hand to
// reach the refusal.
TEST_F(AiDialogs, ThesaurusNeedsARowAndPreviewGivesTheEditedText) {
    ThesaurusResultsDialog dialog(owner(), "quick", {"quick", "Fast"}, announce());
    const int result =
        run(dialog, {[&] {
                EXPECT_EQ(dialog.where_am_i(), "Thesaurus, Alternatives, quick, 1 of 2");
                dialog.list()->SetSelection(wxNOT_FOUND);
                dialog.on_ok();
                EXPECT_EQ(last_said(said), "No alternative selected");
                dialog.list()->SetSelection(1);
                dialog.on_ok();
                return true;
            }});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.selected_alternative(), "Fast");

    // This second dialog shares the list of spoken texts with the first, so its opening message is
    // searched for in the whole list. Its first step gives false until the message has been
    // spoken, which keeps the edit and the press from coming too early.
    ChatGPTReplacementPreviewDialog preview(owner(), "Returned text", announce());
    const int accepted =
        run(preview, {[&] {
                          return std::find(said.begin(), said.end(),
                                           "ChatGPT Replacement Preview. Tab to Accept and press "
                                           "Enter or Space to apply this text.") != said.end();
                      },
                      [&] {
                          // ChangeValue sends no text event, so value() can give the edit only if
                          // the dialog reads the field itself.
                          preview.field()->ChangeValue("Edited text");
                          shell::testing::press(preview.FindWindow(wxID_OK));
                          return true;
                      }});
    EXPECT_EQ(accepted, wxID_OK);
    EXPECT_EQ(preview.value(), "Edited text");
}

// The two sentences differ in two places, cat to dog and the to a. The first is edited and left
// undecided, the second rejected, and the final text must show both.
TEST_F(AiDialogs, TheChangeReviewKeepsEditsAndDecisions) {
    auto review =
        chatgpt_change_review_segments("The cat sat on the mat.", "The dog sat on a mat.");
    // The rows used below are 0 and 1, so the test stops here if the count is different.
    ASSERT_EQ(review.change_indexes.size(), 2u);
    ChatGPTChangeReviewDialog dialog(owner(), review.segments, review.change_indexes, announce());
    const int result = run(
        dialog,
        {[&] {
             return std::find(said.begin(), said.end(),
                              "Review ChatGPT changes. Press Enter to accept all changes.") !=
                    said.end();
         },
         [&] {
             // Original on the left of Replacement, in one row.
             EXPECT_EQ(dialog.original_field()->GetPosition().y,
                       dialog.replacement_field()->GetPosition().y);
             // Checks that the two fields do not overlap: the right edge of the original lies
             // before the left edge of the replacement.
             EXPECT_LT(dialog.original_field()->GetRect().GetRight(),
                       dialog.replacement_field()->GetPosition().x);
             EXPECT_EQ(dialog.list()->GetString(0), "cat changed to dog");
             EXPECT_EQ(dialog.where_am_i(),
                       "Review ChatGPT Changes, Changes, cat changed to dog, 1 of 2");
             EXPECT_EQ(dialog.context_field()->GetValue().utf8_string(),
                       "Status:\nNot yet reviewed. This change will be applied unless you reject "
                       "it.\n\nOriginal sentence:\nThe cat sat on the mat.\n\nReplacement "
                       "sentence:\nThe dog sat on a mat.");
             // An edit survives moving to another row and back.
             dialog.replacement_field()->ChangeValue("hound");
             // As with the format above, selecting from code is silent. The event sent by hand
             // makes the dialog move to the other row, keeping the edit of the one it leaves; the
             // same event object serves for the way back.
             dialog.list()->SetSelection(1);
             wxCommandEvent moved(wxEVT_LISTBOX, dialog.list()->GetId());
             dialog.list()->ProcessWindowEvent(moved);
             EXPECT_EQ(dialog.original_field()->GetValue(), "the");
             // Acts on the selected row, now row 1. The decision is spoken and also put in front
             // of the row's label, so it can be heard again when moving through the list.
             dialog.set_selected_accepted(false);
             EXPECT_EQ(last_said(said), "Rejected change");
             EXPECT_EQ(dialog.list()->GetString(1), "Rejected, the changed to a");
             dialog.list()->SetSelection(0);
             dialog.list()->ProcessWindowEvent(moved);
             EXPECT_EQ(dialog.replacement_field()->GetValue(), "hound");
             shell::testing::press(dialog.FindWindow(wxID_OK));
             return true;
         }});
    EXPECT_EQ(result, wxID_OK);
    // The undecided change is applied with its edit, giving hound, and the rejected one falls back
    // to its original, the.
    EXPECT_EQ(dialog.final_text(), "The hound sat on the mat.");

    // This dialog is never shown: the first row is already selected after construction, so the
    // rejection hits cat to dog. The result has neither hound nor the earlier rejection, so the
    // first dialog left the caller's segments as they were.
    ChatGPTChangeReviewDialog rejected(owner(), review.segments, review.change_indexes, announce());
    rejected.set_selected_accepted(false);
    EXPECT_EQ(rejected.final_text(), "The cat sat on a mat.");
}

}  // namespace
