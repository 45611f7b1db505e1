// The spell-check dialog and the AI text tools and translation on the virtual
// desktop: what the stand-in screen reader hears, the dialogs driven as a user
// would, and the runs against the loopback OpenAI server, with a field of the
// host window standing in for a composer's.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/paths.h>

#include "shell/access_key.h"
#include "shell/scheduler.h"
#include "shell/tests/conformance.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/spelling.h"
#include "social/posting/ai_text_dialogs.h"
#include "social/posting/ai_text_runs.h"
#include "social/tests/host_frame.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "social/ui/spell_check_dialog.h"
#include "social/variant.h"
#include "tests/peers/mastodon/mastodon_peer.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using quilmo::testing::OpenAIPeer;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::RecordingPrompts;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// The AI fixture hands this key to the loopback server and also writes it to the access file, so
// both ends of a request agree on it.
const char* const KEY = "sk-test-0123456789";

// The runs open their dialogs themselves and give the test no pointer, so a poller looks for one
// by type. Null means the dialog is not up yet, and the caller answers false to be asked again. A
// dialog that exists but is not modal is passed over.
template <typename Dialog>
Dialog* shown_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<Dialog*>(w); d && d->IsShown() && d->IsModal()) return d;
    return nullptr;
}

// Ends whatever modal dialog a stuck step left up.
void end_modal_dialogs() {
    // EndModal ends the dialog's loop without deleting the dialog, so the window list can be
    // walked while this goes on.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
}

// Puts the dialog in front with the focus on `control`; true once it holds both.
bool in_front(wxDialog* dialog, wxWindow* control) {
    // The window is forced forward when either condition is missing, then both are read again. A
    // poller that gets false returns and retries on its next turn, so keys are not sent to the
    // wrong control.
    if (!dialog->IsActive() || wxWindow::FindFocus() != control)
        force_foreground_window(dialog, control);
    return dialog->IsActive() && wxWindow::FindFocus() == control;
}

// Shared ground for the tests here: a shown host window, a speaker the code under test talks
// through, and a log of what was heard. Speech timing hangs on a clock that moves when a test
// advances it.
class SocialTextGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        fs::create_directories(dir / "Settings");
        host = new HostFrame(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front.
        wait_until([&] { return host->IsActive(); }, 10s);
        // The speaker is a member of the fixture, so TearDown has to take this pointer back before
        // the member is destroyed.
        set_speaker_for_testing(&speaker);
    }
    // The order matters: a run still in flight may speak or touch the host, so the runs are waited
    // out first, then the speaker is withdrawn and the window destroyed. A top-level window is
    // deleted later, from the event loop, hence the short pump at the end.
    void TearDown() override {
        ASSERT_TRUE(wait_until([] { return ai_runs_in_flight() == 0; }, 20s));
        set_speaker_for_testing(nullptr);
        host->Destroy();
        platform::testing::pump(20ms);
    }
    // Inside a poller the timeout is 0ms: the poller is called again anyway, and waiting there
    // would hold up the dialog it drives.
    bool heard(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return log.wait_heard(text, timeout);
    }
    // What was spoken since the last mark, in order, with other kinds of log entry left out. Tests
    // that count lines or take the first one must set the mark at the right moment.
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        for (const auto& h : log.since_mark())
            if (h.kind == "speak") out.push_back(h.text);
        return out;
    }

    TempDir dir;
    HostFrame* host = nullptr;
    // Declared before the speaker, which keeps its address: members are built in this order and
    // destroyed in reverse.
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
};

// ---- spell check ----

TEST_F(SocialTextGui, SpellCheckSpeaksTheWordSpellsItsSuggestionLaterAndChangesAll) {
    // The delay before the spelling runs on this clock, so the test decides when 750ms have
    // passed.
    shell::ManualScheduler timers;
    host->field->SetValue("Teh cat saw teh dog");
    auto dialog = make_spell_check_dialog(host, host->field->GetValue().utf8_string(), &timers);
    std::string first_suggestion, where_am_i;
    int step = 0;
    // ShowModal blocks, so the script has to be in place before it. The poller calls the first
    // function from within the modal loop until it returns true; after 20 seconds the second
    // function cancels the dialog so that ShowModal returns and the test can fail.
    Poller poller(
        [&] {
            if (!dialog->IsShown()) return false;
            switch (step) {
                case 0: {
                    // The step begins once the word is both shown and spoken; until then nothing
                    // is checked.
                    if (dialog->word_field()->GetValue() != "Teh") return false;
                    if (!heard("Misspelled word Teh, T e h", 0ms)) return false;
                    EXPECT_EQ(dialog->suggestions_list()->GetSelection(), 0);
                    first_suggestion = dialog->suggestions_list()->GetString(0).utf8_string();
                    // One timer is pending, for the spelling of the suggestion. At 749ms the word
                    // is still the one thing said; the next millisecond makes the timer due.
                    EXPECT_EQ(timers.pending_delays(), std::vector<shell::Milliseconds>{750ms});
                    timers.advance(749ms);
                    EXPECT_EQ(said().size(), 1u);
                    timers.advance(1ms);
                    ++step;
                    return false;
                }
                case 1: {
                    if (!heard(letters_for_speech(first_suggestion), 0ms)) return false;
                    // Three suggestions, none selected, the focus on the list: the rows go
                    // in once the list has the focus, as a focus arriving on a list
                    // without a cursor selects its first row.
                    if (!in_front(dialog.get(), dialog->suggestions_list())) return false;
                    dialog->suggestions_list()->Clear();
                    for (const char* s : {"the", "tea", "ten"})
                        dialog->suggestions_list()->Append(s);
                    // Everything before this is dropped from said(), so the first line found in
                    // the next step is the answer to the key.
                    log.mark();
                    send_keys("ctrl+shift+i");
                    ++step;
                    return false;
                }
                case 2: {
                    const auto heard_now = said();
                    if (heard_now.empty()) return false;
                    where_am_i = heard_now.front();
                    // Change All is pressed at the first word, "Teh", and the later "teh" changes
                    // with it, so case does not matter for the match. With no misspelling left the
                    // dialog ends by itself with wxID_OK.
                    dialog->replacement_field()->SetValue("the");
                    shell::testing::press(dialog->button(1));  // Change All
                    return true;
                }
            }
            return false;
        },
        [&] { dialog->EndModal(wxID_CANCEL); }, 20s);
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    EXPECT_FALSE(poller.timed_out());
    // The sentence counts the three rows the test put in, while the replacement is still the first
    // suggestion of the earlier list: swapping the rows without selecting one left that field
    // alone.
    EXPECT_EQ(where_am_i,
              "Spell Check dialog, misspelled word Teh, T e h, 3 suggestions, "
              "replacement " +
                  first_suggestion + ", Suggestions");
    EXPECT_EQ(dialog->corrected_text(), "the cat saw the dog");
    host->field->SetValue(dialog->corrected_text());
}

TEST_F(SocialTextGui, DeleteIgnoresFromAnyControlAndASpellingOutlivesTheDialog) {
    shell::ManualScheduler timers;
    auto dialog = make_spell_check_dialog(host, "Teh saw teh", &timers);
    int step = 0;
    // Neither step returns true: the dialog is expected to close itself after the second key,
    // which the wxID_OK below confirms, as the timeout would give wxID_CANCEL.
    Poller poller(
        [&] {
            if (!dialog->IsShown() || dialog->word_field()->GetValue().empty()) return false;
            if (step == 0) {
                // Delete while editing Replacement ignores instead of deleting a letter.
                if (!in_front(dialog.get(), dialog->replacement_field())) return false;
                // With the caret before the first letter, a Delete that reached the text field
                // would remove that letter. The word would then stay "Teh" and the next step would
                // wait for "teh" until the timeout.
                dialog->replacement_field()->SetInsertionPoint(0);
                send_keys("Delete");
                ++step;
                return false;
            }
            if (step == 1) {
                if (dialog->word_field()->GetValue() != "teh") return false;
                // The second Teh shown; its first suggestion is still to be spelled.
                if (!in_front(dialog.get(), dialog->replacement_field())) return false;
                send_keys("shift+Delete");
                ++step;
            }
            return false;
        },
        [&] { dialog->EndModal(wxID_CANCEL); }, 20s);
    // Ignoring the last misspelling finishes with the text as it was.
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    // Both keys were sent, so the dialog did not finish after the first one.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(dialog->corrected_text(), "Teh saw teh");
    // Read before the reset, as the list is destroyed with the dialog. The scheduler is declared
    // ahead of the dialog and stays alive to fire the pending spelling.
    const std::string first = dialog->suggestions_list()->GetString(0).utf8_string();
    dialog.reset();
    // The spelling scheduled as the dialog ended is still said, from its own copy.
    log.mark();
    timers.advance(750ms);
    EXPECT_TRUE(heard(letters_for_speech(first)));
}

// No poller is needed: the dialog has to end by itself when there is nothing to correct, and the
// text comes back as it was given.
TEST_F(SocialTextGui, ATextWithoutMisspellingsIsSaidAndCancels) {
    auto dialog = make_spell_check_dialog(host, "The cat sat.");
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(heard("No spelling errors were found"));
    EXPECT_EQ(dialog->corrected_text(), "The cat sat.");
}

// ---- AI text tools and translation ----

class SocialAiRunGui : public SocialTextGui {
  protected:
    // Directs the AI service address to the loopback server and names the certificate file to
    // trust for it, then stores the key where the program looks for one. This happens before SetUp
    // creates the host. The peer is declared ahead of the two variables, so its address exists
    // when they are set.
    SocialAiRunGui()
        : url("QUILMO_OPENAI_API_URL", peer.url().c_str()),
          ca("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str()) {
        const fs::path key = platform::map_windows_path(shell::OPENAI_ACCESS_INI);
        fs::create_directories(key.parent_path());
        write_all(key, std::string("[APIKey]\nAPIKey=") + KEY + "\n");
    }
    // The key file lies outside the fixture's members, so it has to be removed by hand or a later
    // test would still find a key.
    ~SocialAiRunGui() override { fs::remove(platform::map_windows_path(shell::OPENAI_ACCESS_INI)); }
    // The text of the one part of the request the server received `index`th.
    std::string sent_text(size_t index) const {
        // An index past the end gives a readable text, so a run that sent nothing fails in the
        // comparison instead of reading beyond the list.
        const auto requests = peer.log();
        if (index >= requests.size()) return "<no request>";
        return nlohmann::json::parse(requests[index].body)["input"][0]["content"][0]["text"];
    }
    // Chooses tool `tool` in the next tools dialog and presses OK; the Text field
    // it showed goes into `shown_text`.
    std::unique_ptr<Poller> choose_tool(int tool, std::string* shown_text = nullptr) {
        // The caller must keep the returned poller alive and create it before starting the run, as
        // the tools dialog is modal and blocks there. `shown_text` is written later, from the
        // poller, so it must outlive it too.
        return std::make_unique<Poller>(
            [this, tool, shown_text] {
                auto* dialog = shown_dialog<ChatGPTTextToolsDialog>();
                if (!dialog) return false;
                dialog->tools_list()->SetSelection(tool);
                // Selecting a row from code sends no selection event in wxWidgets, so the handler
                // is called by hand. The Text field is read after it, to get what the chosen tool
                // left there.
                dialog->on_tool_changed();
                if (shown_text) *shown_text = dialog->text_field()->GetValue().utf8_string();
                dialog->on_ok();
                return true;
            },
            end_modal_dialogs, 20s);
    }
    // The functions that start a run return while the request is still under way, so results are
    // checked after the count of runs is back at zero.
    bool runs_done() {
        return wait_until([] { return ai_runs_in_flight() == 0; }, 20s);
    }

    // Must stay ahead of `url`, whose initializer asks the peer for its address.
    OpenAIPeer peer{KEY};
    ScopedVariable url;
    ScopedVariable ca;
    // Collects the message boxes as pairs of text and caption, so a refusal or failure can be
    // checked without anyone closing a box.
    RecordingPrompts prompts;
    int refocused = 0;
    // Counts how often a run hands the focus back; the tests expect one call for each run, whether
    // it succeeds or fails.
    Refocus refocus = [this] { ++refocused; };
};

TEST_F(SocialAiRunGui, ThesaurusReplacesExactlyTheWordAtTheCursorWithTheChosenAlternative) {
    host->field->SetValue("I am glad today");
    // Position 7 lies inside "glad", which spans 5 to 9, so the tool has to find both ends of the
    // word.
    host->field->SetInsertionPoint(7);
    // The reply is untidy on purpose: the numbers and the explanation after the colon are cut off,
    // and "Pleased" is dropped as a repeat of "pleased" in another case. Two alternatives remain.
    peer.queue_response(OpenAIPeer::text_reply("1. pleased: happy\n2. Pleased\n3. content"));
    std::string shown;
    auto tools = choose_tool(2, &shown);
    std::vector<std::string> offered;
    Poller choose(
        [&] {
            auto* dialog = shown_dialog<ChatGPTThesaurusDialog>();
            if (!dialog) return false;
            for (unsigned i = 0; i < dialog->alternatives_list()->GetCount(); ++i)
                offered.push_back(dialog->alternatives_list()->GetString(i).utf8_string());
            // Row 1 of the cleaned list is "content", although it was third in the reply.
            dialog->alternatives_list()->SetSelection(1);
            dialog->on_ok();
            return true;
        },
        end_modal_dialogs, 20s);
    run_chatgpt_text_tools_for_control(host, host->field, true, refocus);
    EXPECT_TRUE(heard("ChatGPT Text Tools is working"));
    ASSERT_TRUE(runs_done());
    EXPECT_EQ(shown, "glad");
    EXPECT_EQ(sent_text(0),
              "Tool: " + chatgpt_text_tool_definitions()[2].prompt + "\n\nText:\nglad");
    EXPECT_EQ(offered, (std::vector<std::string>{"pleased", "content"}));
    EXPECT_EQ(host->field->GetValue(), "I am content today");
    long from = 0, to = 0;
    host->field->GetSelection(&from, &to);
    // The new word is left selected: it starts at 5, where "glad" did, and its seven letters end
    // at 12.
    EXPECT_EQ(std::pair(from, to), std::pair(5L, 12L));
    EXPECT_TRUE(heard("ChatGPT Text Tools updated word"));
    EXPECT_EQ(refocused, 1);

    // Just after the last letter of the last word there is no word to look up.
    host->field->SetValue("I am glad");
    host->field->SetInsertionPoint(9);
    tools = choose_tool(2);
    run_chatgpt_text_tools_for_control(host, host->field, true, refocus);
    EXPECT_TRUE(heard("No word selected"));
    // Still the one request of the first run, so nothing was sent for the missing word.
    EXPECT_EQ(peer.log().size(), 1u);
    EXPECT_EQ(host->field->GetValue(), "I am glad");
}

TEST_F(SocialAiRunGui, TheLimitIsSentAndOneMoreRefusedBeforeTheDialog) {
    // Short lines: a text view lays out one line of this length very slowly.
    std::string limit;
    while (limit.size() < MAX_CHATGPT_TEXT_TOOL_CHARS) limit += "abcdefghi\n";
    // The loop adds ten characters at a time, so it lands exactly on the limit only while that is
    // a multiple of ten.
    ASSERT_EQ(limit.size(), MAX_CHATGPT_TEXT_TOOL_CHARS);
    peer.queue_response(OpenAIPeer::text_reply("Short."));
    auto tools = choose_tool(3);
    Poller read_result(
        [&] {
            auto* dialog = shown_dialog<ChatGPTTextResultDialog>();
            if (!dialog) return false;
            EXPECT_EQ(dialog->GetTitle(), "ChatGPT Text Tools Result");
            EXPECT_EQ(dialog->text_field()->GetValue(), "Short.");
            dialog->EndModal(wxID_OK);
            return true;
        },
        end_modal_dialogs, 20s);
    run_chatgpt_text_tools_for_text(host, limit, refocus);
    ASSERT_TRUE(runs_done());
    EXPECT_TRUE(heard("ChatGPT Text Tools complete"));
    // The labels, the prompt and the full limit add up to the size sent, so a text of the greatest
    // length goes out uncut.
    EXPECT_EQ(sent_text(0).size(), std::string("Tool: \n\nText:\n").size() +
                                       chatgpt_text_tool_definitions()[3].prompt.size() +
                                       limit.size());

    bool opened = false;
    // This poller is meant to run out: it never returns true and has nothing to do on timeout. If
    // the tools dialog did open, it would note that and cancel it, so the call below could not
    // block.
    Poller watch(
        [&] {
            if (shown_dialog<ChatGPTTextToolsDialog>()) opened = true, end_modal_dialogs();
            return false;
        },
        {}, 2s);
    // One character over the limit. The refusal comes as a box and as speech, and the request
    // count stays at one.
    run_chatgpt_text_tools_for_text(host, limit + "a", refocus);
    EXPECT_FALSE(opened);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "This text is too large to send to ChatGPT Text Tools.");
    EXPECT_TRUE(heard("Text is too large for ChatGPT Text Tools"));
    EXPECT_EQ(peer.log().size(), 1u);
}

TEST_F(SocialAiRunGui, AFailureIsBoxedAfterTheRunsOwnLineAndHeard) {
    // The server's own message is taken out of this JSON and put after the run's line, with a
    // blank line between them.
    peer.refuse_next("/v1/responses", 401,
                     R"({"error": {"message": "Incorrect API key provided."}})");
    host->field->SetValue("Some text");
    auto tools = choose_tool(0);
    run_chatgpt_text_tools_for_control(host, host->field, true, refocus);
    ASSERT_TRUE(runs_done());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "ChatGPT Text Tools could not be completed.\n\nIncorrect API key provided.");
    EXPECT_EQ(prompts.shown[0].second, "QuilmoSocial");
    EXPECT_TRUE(heard("ChatGPT Text Tools failed"));
    EXPECT_EQ(host->field->GetValue(), "Some text");
    // The focus is handed back after a failure as well, and the field keeps its text.
    EXPECT_EQ(refocused, 1);
}

TEST_F(SocialAiRunGui, ATranslationForAFieldWhoseWindowClosedChangesNothing) {
    auto* compose = new wxDialog(host, wxID_ANY, "Compose");
    auto* field = new wxTextCtrl(compose, wxID_ANY, "Bonjour tout le monde");
    // The half-second delay keeps the request open long enough for the window to be destroyed
    // before the answer arrives.
    peer.queue_response(OpenAIPeer::Reply{200, OpenAIPeer::text_reply("Hello everyone").dump(),
                                          "application/json", 500ms});
    Poller translate(
        [&] {
            auto* dialog = shown_dialog<TranslateTextDialog>();
            if (!dialog) return false;
            EXPECT_EQ(dialog->language_box()->GetValue(), "English");
            dialog->on_ok();
            return true;
        },
        end_modal_dialogs, 20s);
    run_translate_text_for_control(compose, field, true, [] {});
    EXPECT_TRUE(heard("Translate Text is working"));
    compose->Destroy();
    // Marked after the "working" line was heard, so the exact comparison below proves that the
    // closed field is the one thing reported, with no line about an update.
    log.mark();
    ASSERT_TRUE(runs_done());
    EXPECT_TRUE(heard("The text field is no longer open"));
    EXPECT_EQ(said(), std::vector<std::string>{"The text field is no longer open"});
    EXPECT_EQ(sent_text(0), "Target language: English\n\nText:\nBonjour tout le monde");

    // Into a field that is still there, in place of the selection.
    host->field->SetValue("Say Bonjour now");
    // Positions 4 to 11 cover "Bonjour". The dialog is offered that word alone, and its
    // translation goes back into the same range.
    host->field->SetSelection(4, 11);
    peer.queue_response(OpenAIPeer::text_reply("Hello"));
    Poller again(
        [&] {
            auto* dialog = shown_dialog<TranslateTextDialog>();
            if (!dialog) return false;
            EXPECT_EQ(dialog->text_field()->GetValue(), "Bonjour");
            dialog->on_ok();
            return true;
        },
        end_modal_dialogs, 20s);
    run_translate_text_for_control(host, host->field, true, refocus);
    ASSERT_TRUE(runs_done());
    EXPECT_EQ(host->field->GetValue(), "Say Hello now");
    EXPECT_TRUE(heard("Translate Text updated selection"));
}

// Post Details' own buttons run the tools on its read-only post text: the
// result is shown in a dialog of its own and the post stays as it was.
TEST_F(SocialAiRunGui, PostDetailsToolsAndTranslationShowTheirResultAndLeaveThePostAlone) {
    quilmo::testing::MastodonPeer server;
    server.start();
    const std::string bob = server.add_account("bob", "Bob");
    auto post = server.post_as(bob, "Bonjour, le d\u00e9jeuner est pr\u00eat.");
    PostDetailsDialog details(host, host->command_ids, post);
    // The buttons are pressed while Post Details is modal, so the tool, translation and result
    // dialogs open on top of it and each needs its own poller.
    shell::testing::show_modal(details, [&] {
        const wxString before = details.post_text()->GetValue();
        // Finds a button by the id the host assigned to the command; null if there is none or the
        // window is not a button.
        const auto button = [&](CommandId command) {
            return dynamic_cast<wxButton*>(details.FindWindow(host->command_ids[command]));
        };
        std::string result;
        // Both runs show their result in the same dialog class, so the title tells them apart.
        // `result` is shared by the two pollers and holds the text read last.
        const auto read_result = [&](const char* title) {
            return std::make_unique<Poller>(
                [&result, title] {
                    auto* dialog = shown_dialog<ChatGPTTextResultDialog>();
                    if (!dialog || dialog->GetTitle() != title) return false;
                    result = dialog->text_field()->GetValue().utf8_string();
                    dialog->EndModal(wxID_OK);
                    return true;
                },
                end_modal_dialogs, 20s);
        };

        peer.queue_response(OpenAIPeer::text_reply("Lunch is ready, in short."));
        std::string shown;
        auto tools = choose_tool(3, &shown);
        auto summary = read_result("ChatGPT Text Tools Result");
        ASSERT_NE(button(CommandId::ID_CHATGPT_TEXT_TOOLS), nullptr);
        shell::testing::press(button(CommandId::ID_CHATGPT_TEXT_TOOLS));
        ASSERT_TRUE(runs_done());
        // The count of runs says nothing about the result dialog having been read, and `result` is
        // filled by the poller, so that is awaited as well.
        ASSERT_TRUE(wait_until([&] { return summary->done(); }, 20s));
        EXPECT_EQ(shown, before.utf8_string());
        EXPECT_NE(sent_text(0).find(before.utf8_string()), std::string::npos) << sent_text(0);
        EXPECT_EQ(result, "Lunch is ready, in short.");
        EXPECT_TRUE(heard("ChatGPT Text Tools complete"));
        EXPECT_EQ(details.post_text()->GetValue(), before);

        peer.queue_response(OpenAIPeer::text_reply("Hello, lunch is ready."));
        Poller translate(
            [&] {
                auto* dialog = shown_dialog<TranslateTextDialog>();
                if (!dialog) return false;
                dialog->on_ok();
                return true;
            },
            end_modal_dialogs, 20s);
        auto translation = read_result("Translation");
        shell::testing::press(button(CommandId::ID_TRANSLATE_TEXT));
        ASSERT_TRUE(runs_done());
        ASSERT_TRUE(wait_until([&] { return translation->done(); }, 20s));
        // Index 1, as the peer's log already holds the summary request.
        EXPECT_EQ(sent_text(1), "Target language: English\n\nText:\n" + before.utf8_string());
        EXPECT_EQ(result, "Hello, lunch is ready.");
        EXPECT_TRUE(heard("Translation complete"));
        EXPECT_EQ(details.post_text()->GetValue(), before);
    });
}

TEST_F(SocialAiRunGui, CtrlDeleteTakesAWordAndItsSpacesAndSaysWhatFollows) {
    host->field->SetValue("one two  three");
    // The caret stands before "two". The word and both spaces after it go, five characters in all,
    // which leaves "one three" with the caret still at 4, in front of the word then spoken.
    host->field->SetInsertionPoint(4);
    EXPECT_TRUE(delete_next_word_in_textctrl(host->field));
    EXPECT_EQ(host->field->GetValue(), "one three");
    EXPECT_EQ(host->field->GetInsertionPoint(), 4);
    EXPECT_TRUE(heard("three"));
    host->field->SetInsertionPoint(host->field->GetLastPosition());
    // At the end of the text there is nothing to delete; the field stays as it is and "blank" is
    // said.
    log.mark();
    delete_next_word_in_textctrl(host->field);
    EXPECT_EQ(host->field->GetValue(), "one three");
    EXPECT_TRUE(heard("blank"));
}

TEST_F(SocialAiRunGui, TheFourDialogsSayWhereTheFocusIs) {
    ChatGPTTextToolsDialog tools(host, chatgpt_text_tool_definitions(), "Some text");
    TranslateTextDialog translate(host, "Bonjour");
    ChatGPTThesaurusDialog thesaurus(host, "glad", {"pleased", "content"});
    ChatGPTTextResultDialog result(host, "Dictionary", "Definition", "A word.");
    struct Case {
        wxDialog* dialog;
        wxWindow* focus;
        std::string sentence;
    };
    // The sentences also pin the starting state: first tool and first alternative selected,
    // English as the language. The lengths are those of "Some text" (9), "Bonjour" (7) and "A
    // word." (7).
    const std::vector<Case> cases = {
        {&tools, tools.tools_list(),
         "ChatGPT Text Tools, Tools, " + chatgpt_text_tool_definitions()[0].name + ", 1 of 20"},
        {&tools, tools.text_field(), "ChatGPT Text Tools, Text, 9 characters"},
        {&translate, translate.language_box(), "Translate Text, Translate to, English"},
        {&translate, translate.text_field(), "Translate Text, Text, 7 characters"},
        {&thesaurus, thesaurus.alternatives_list(), "Thesaurus, Alternatives, pleased, 1 of 2"},
        {&result, result.text_field(), "Dictionary, Definition, 7 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        shell::testing::show_modal(*c.dialog, [&] {
            log.mark();
            // The dialog's own focusing when shown may still move the focus back to its
            // first control: ask again until the sentence comes with the focus in place.
            auto asked = std::chrono::steady_clock::time_point();
            // Each turn looks for the sentence first, then secures the focus, then sends the key.
            // The zero start time lets the first request go out as soon as the focus is right;
            // later ones are at least a second apart, so answers do not pile up.
            EXPECT_TRUE(wait_until(
                [&] {
                    if (heard(c.sentence, 0ms)) return true;
                    if (!in_front(c.dialog, c.focus)) return false;
                    if (std::chrono::steady_clock::now() - asked > 1s) {
                        send_keys("ctrl+shift+i");
                        asked = std::chrono::steady_clock::now();
                    }
                    return false;
                },
                15s))
                << HeardLog::joined(log.texts());
        });
    }
    // OK refused: a tool list without a choice, a blank text, a blank language.
    tools.tools_list()->SetSelection(wxNOT_FOUND);
    log.mark();
    tools.on_ok();
    EXPECT_TRUE(heard("No tool selected"));
    // The choice is put back so that the next refusal can come from the blank text and not from
    // the missing tool.
    tools.tools_list()->SetSelection(0);
    tools.text_field()->SetValue("  \n");
    tools.on_ok();
    EXPECT_TRUE(heard("Enter text first"));
    translate.language_box()->SetValue("   ");
    translate.on_ok();
    EXPECT_TRUE(heard("Choose or type a language"));
    translate.language_box()->SetValue("Scots Gaelic");
    translate.on_ok();
    EXPECT_EQ(translate.target_language(), "Scots Gaelic");
}

}  // namespace
