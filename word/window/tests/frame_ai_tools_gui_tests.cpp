// The AI text tools in the main window against loopback HTTPS peers: the OpenAI peer
// for translation, the writing tools and the document rendering, and a PDF service
// peer for Enhanced PDF detection; dialogs answered from their modal loops, boxes and
// questions through the recording prompts, what is heard through the stand-in.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <quilmo/platform/paths.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/tests/test_support.h"
#include "platform/tests/desk_support.h"
#include "shell/access_key.h"
#include "shell/program_context.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"
#include "word/engine/ai_services.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/pdf_service.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/ai_dialogs.h"
#include "word/window/command_ids.h"
#include "word/window/frame_ai_tools.h"
#include "word/window/frame_writing.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_word_frame.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using quilmo::testing::OpenAIPeer;
using shell::testing::HeardLog;
using shell::testing::pump;
using shell::testing::wait_until;
namespace fs = std::filesystem;

// The peer is built with this key, the access file hands it to the program, and the refusal test
// searches the error box for it. That test's 401 reply spells the key out again, so both must
// change together.
const std::string KEY = "sk-test-0123456789";

// One test's surroundings: a fresh data root, a loopback peer, a speaker and a shown main window
// with the writing and AI commands installed. The environment variables, access file and commands
// are in place before the test runs any command, and the destructor takes the window down before
// the things it uses.
struct AiWindow {
    /// `scheduler`: the window's clock (the progress messages); null: the toolkit's.
    explicit AiWindow(shell::Scheduler* scheduler = nullptr) {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        // The program context outlives a single AiWindow, so only the first one built in the
        // process sets it.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        ::setenv("QUILMO_OPENAI_API_URL", peer.url().c_str(), 1);
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        const fs::path access = platform::map_windows_path(shell::OPENAI_ACCESS_INI);
        fs::create_directories(access.parent_path());
        base::testing::write_all(access, "[APIKey]\nAPIKey = " + KEY + "\n");
        speaker = make_word_speaker();
        // The frame gets plain pointers to the speaker and the scheduler, so both must outlive it.
        // It is not held in a unique_ptr because wxWidgets deletes a top-level window itself after
        // Destroy().
        frame = new QuilmoWordFrame({speaker.get(), scheduler, 0, [] { return std::string(); }});
        install_writing_commands(*frame);
        install_ai_commands(*frame);
        frame->Show();
        pump(50ms);
    }
    ~AiWindow() {
        // A test that closes the window itself sets frame to null, which skips the second
        // Destroy(). Destroy() only schedules the deletion of a top-level window, so the pump lets
        // it happen while the speaker and the peer still exist.
        if (frame) frame->Destroy();
        pump(30ms);
        ::unsetenv("QUILMO_OPENAI_API_URL");
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
    }
    // Equal from and to place the cursor without selecting anything. ChangeValue, unlike SetValue,
    // sends no text event.
    void set(const std::string& text, long from, long to) {
        frame->editor()->ChangeValue(wxString::FromUTF8(text));
        frame->editor()->SetSelection(from, to);
    }
    std::string text() const { return frame->editor()->GetValue().utf8_string(); }
    // Counts files at any depth below the backup folder. With the error_code overload a folder
    // that does not exist yet gives an empty range, and so a count of 0, instead of an exception.
    std::size_t backups() const {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(data_dir() / BACKUPS_FOLDER_NAME, ec))
            n += e.is_regular_file();
        return n;
    }
    // Declared first, so it is running before the constructor body asks for its URL, and it is
    // destroyed last, after the speaker.
    OpenAIPeer peer{KEY};
    base::testing::TempDir dir;
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
};

// Runs `act` on each modal dialog of kind T that comes up, until the object goes.
template <typename T>
std::unique_ptr<shell::testing::Poller> on_each(std::function<void(T&)> act) {
    // run_command_id does not return while a modal dialog is open, so the answer has to come from
    // a poller that runs inside the dialog's own loop. IsModal() skips a dialog that is shown but
    // has not entered that loop, where EndModal would not be valid. Returning false keeps the
    // poller watching, so one object serves several dialogs in turn.
    return std::make_unique<shell::testing::Poller>(
        [act] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<T*>(top); d && d->IsShown() && d->IsModal()) act(*d);
            return false;
        },
        [] {}, 60s);
}

// The list shows the tools in the order of their definitions, so the index in one is the row in
// the other. An unknown action is recorded with ADD_FAILURE, since the ASSERT macros cannot be
// used in a function that returns a value.
int tool_row(const ChatGPTTextToolsDialog& dialog, const std::string& action) {
    const auto tools = chatgpt_text_tool_definitions();
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (tools[i].action == action) return static_cast<int>(i);
    ADD_FAILURE() << "no tool with " << action;
    (void)dialog;
    return 0;
}

// Searches from the newest entry back and skips other paths, such as file uploads and deletions.
// Without a match it returns an empty string, on which a later find() for expected words fails.
std::string last_request_body(const OpenAIPeer& peer) {
    const auto log = peer.log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->path.find("/v1/responses") != std::string::npos) return it->body;
    return "";
}

TEST(WordAiTools, TranslationReplacesItsRangeInItsOwnTab) {
    AiWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    auto translate = on_each<TranslateTextDialog>([](TranslateTextDialog& d) {
        d.language_box()->SetValue("Esperanto");
        d.on_ok();
    });
    w.set("Say hello now", 4, 9);
    // The delay keeps the request running while the test opens a second tab. Without it the answer
    // could arrive before the switch, and the return to the first tab would not be tested.
    w.peer.queue_response(OpenAIPeer::Reply{200, OpenAIPeer::text_reply("saluton").dump(),
                                            "application/json", 800ms});
    w.frame->run_command_id(TRANSLATE_TEXT_ID);
    EXPECT_TRUE(heard.wait_heard("Translate Text is working"));
    DocumentState* first = w.frame->active_document();
    w.frame->add_document_page({}, "second tab");
    ASSERT_NE(w.frame->active_document(), first);
    ASSERT_TRUE(heard.wait_heard("Translate Text updated selection", 30s));
    EXPECT_TRUE(heard.heard("speak", "Translation complete"));
    EXPECT_EQ(w.frame->active_document(), first);
    EXPECT_EQ(w.text(), "Say saluton now");
    long from = 0, to = 0;
    w.frame->editor()->GetSelection(&from, &to);
    // The new selection covers the inserted text: "hello" filled 4 to 9, and "saluton" has 7
    // characters, so it ends at 4 + 7 = 11.
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(4L, 11L));
    EXPECT_EQ(w.backups(), 1u);
    const std::string body = last_request_body(w.peer);
    EXPECT_NE(body.find("Esperanto"), std::string::npos) << body;
    EXPECT_NE(body.find("hello"), std::string::npos) << body;

    // The tab closed while the request ran: nothing is written anywhere.
    w.set("Close me", 0, 0);
    w.peer.queue_response(OpenAIPeer::Reply{200, OpenAIPeer::text_reply("Fermu min").dump(),
                                            "application/json", 800ms});
    // From here on the log only counts what is heard later. The same "is working" message was
    // spoken in the first part and would otherwise satisfy the wait below at once.
    heard.mark();
    w.frame->run_command_id(TRANSLATE_TEXT_ID);
    ASSERT_TRUE(heard.wait_heard("Translate Text is working"));
    w.frame->run_command_id(CLOSE_DOCUMENT_ID);
    ASSERT_TRUE(heard.wait_heard("The document is no longer open", 30s));
    // Closing the first tab leaves the second one active, and its text shows that the late answer
    // was not written there instead.
    EXPECT_EQ(w.text(), "second tab");

    // Text changed under the range meanwhile is kept: the result opens in a new tab.
    w.set("Say hello now", 4, 9);
    w.peer.queue_response(OpenAIPeer::Reply{200, OpenAIPeer::text_reply("saluton").dump(),
                                            "application/json", 800ms});
    w.frame->run_command_id(TRANSLATE_TEXT_ID);
    ASSERT_TRUE(heard.wait_heard("Translate Text is working"));
    DocumentState* edited = w.frame->active_document();
    // Replaces the text while the request runs, so positions 4 to 9 no longer hold the "hello"
    // that was sent.
    w.set("Someone typed here", 0, 0);
    ASSERT_TRUE(heard.wait_heard("Translate Text opened the translation as a new document", 30s));
    EXPECT_NE(w.frame->active_document(), edited);
    EXPECT_EQ(w.text(), "saluton");
    EXPECT_TRUE(w.frame->dirty());
    EXPECT_EQ(edited->editor->GetValue(), "Someone typed here");

    // The service's refusal is shown with its message, the key in it masked.
    w.set("Hello", 0, 0);
    w.peer.queue_response(OpenAIPeer::Reply{
        401, R"({"error": {"message": "Incorrect API key provided: sk-test-0123456789."}})"});
    w.frame->run_command_id(TRANSLATE_TEXT_ID);
    ASSERT_TRUE(heard.wait_heard("Translate Text failed", 30s));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().second, "Quilmo Word");
    const std::string box = prompts.shown.back().first;
    EXPECT_EQ(
        box.rfind("Translate Text could not be completed.\n\nIncorrect API key provided: ", 0), 0u)
        << box;
    EXPECT_EQ(box.find(KEY), std::string::npos) << box;
    // The masking leaves the end of the key readable: the whole key is absent from the box, but
    // its last four characters are still there, followed by the message's full stop.
    EXPECT_NE(box.find("6789."), std::string::npos) << box;
    EXPECT_EQ(w.text(), "Hello");
}

TEST(WordAiTools, CleanUpOpensTheCleanedTextAndSaysItIsStillWorking) {
    // This clock moves only when advance() is called, so the progress message comes exactly when
    // the test wants it. It is declared before the window because the frame keeps using it until
    // it is destroyed.
    shell::ManualScheduler clock;
    AiWindow w(&clock);
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    // Text made only of spaces counts as empty, and the command gives up before it asks for
    // consent.
    w.set("   ", 0, 0);
    w.frame->run_command_id(CHATGPT_CLEANUP_ID);
    EXPECT_TRUE(heard.wait_heard("There is no document text to clean up"));
    EXPECT_TRUE(prompts.asked.empty());

    w.set("Column one Column two", 0, 0);
    w.peer.queue_response(OpenAIPeer::Reply{
        200, OpenAIPeer::text_reply("Column one\nColumn two").dump(), "application/json", 800ms});
    w.frame->run_command_id(CHATGPT_CLEANUP_ID);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0],
              std::make_pair(std::string("Send the current document text to ChatGPT to improve "
                                         "the reading order? The cleaned text will open as a new "
                                         "unsaved document so the original file is not "
                                         "overwritten."),
                             std::string("Quilmo Word")));
    EXPECT_TRUE(heard.wait_heard("Cleaning document with ChatGPT"));
    // One interval passes on the manual clock at once, while the peer's 800 ms run in real time.
    // The progress message is therefore due before the answer arrives.
    clock.advance(shell::Milliseconds(PROGRESS_INTERVAL_MS));
    EXPECT_TRUE(heard.wait_heard("ChatGPT is still working"));
    DocumentState* original = w.frame->active_document();
    ASSERT_TRUE(heard.wait_heard("ChatGPT cleanup complete", 30s));
    EXPECT_NE(w.frame->active_document(), original);
    EXPECT_EQ(w.text(), "Column one\nColumn two");
    EXPECT_EQ(w.frame->active_document()->suggested_filename, "ChatGPT document accessible.txt");
    EXPECT_TRUE(w.frame->dirty());
    EXPECT_EQ(original->editor->GetValue(), "Column one Column two");
    EXPECT_EQ(w.backups(), 1u);
    // The document has no file of its own, so the request names it "Untitled".
    EXPECT_NE(last_request_body(w.peer).find("Untitled"), std::string::npos);

    // A failure shows the service's words and stops the progress messages.
    w.peer.queue_response(OpenAIPeer::Reply{500, R"({"error": {"message": "Overloaded."}})"});
    w.frame->run_command_id(CHATGPT_CLEANUP_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT cleanup failed", 30s));
    EXPECT_EQ(prompts.shown.back(),
              std::make_pair(std::string("ChatGPT cleanup could not be completed.\n\nOverloaded."),
                             std::string("Quilmo Word")));
    EXPECT_EQ(prompts.shown_kinds.back(), shell::MessageKind::Error);
    heard.mark();
    // Two further intervals would bring the message again if the timer still ran. settle() lets
    // speech on its way arrive first, because a check that something was not heard proves nothing
    // if made too early.
    clock.advance(shell::Milliseconds(2 * PROGRESS_INTERVAL_MS));
    heard.settle();
    EXPECT_FALSE(heard.heard("speak", "still working"));

    // A Word document's own file is offered instead of its text; No sends nothing.
    const fs::path docx = w.dir / "letter.docx";
    base::testing::write_all(docx, "PK not really a package");
    // Setting the path is enough to make the command offer the file. Its content is not a real
    // Word package, yet the question still comes, so the content is not checked before asking.
    w.frame->active_document()->path = docx;
    prompts.answer_all(false);
    const std::size_t requests = w.peer.log().size();
    w.frame->run_command_id(CHATGPT_CLEANUP_ID);
    EXPECT_EQ(prompts.asked.back().first.rfind("Send the original document file to ChatGPT", 0),
              0u);
    EXPECT_EQ(w.peer.log().size(), requests);
    // Over 20 MiB it is refused before anything is asked.
    fs::resize_file(docx, MAX_CHATGPT_DOCUMENT_BYTES + 1);
    // Counting the questions before and after shows that the size check comes ahead of the consent
    // question. The file was enlarged in place to one byte over the limit, so the path stays the
    // same.
    const std::size_t asked = prompts.asked.size();
    w.frame->run_command_id(CHATGPT_CLEANUP_ID);
    EXPECT_TRUE(heard.wait_heard("Document is too large for ChatGPT analysis"));
    EXPECT_EQ(prompts.asked.size(), asked);
    EXPECT_EQ(prompts.shown.back().first,
              "This document is too large to send to ChatGPT in one piece. As a guide, try a "
              "document of about 40 pages or less.");
    EXPECT_EQ(prompts.shown_kinds.back(), shell::MessageKind::Information);
}

TEST(WordAiTools, AnAnswerAfterTheWindowClosedIsDropped) {
    AiWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    auto translate = on_each<TranslateTextDialog>([](TranslateTextDialog& d) { d.on_ok(); });
    w.set("Hello", 0, 0);
    w.peer.queue_response(OpenAIPeer::Reply{200, OpenAIPeer::text_reply("Bonjour").dump(),
                                            "application/json", 500ms});
    w.frame->run_command_id(TRANSLATE_TEXT_ID);
    ASSERT_TRUE(heard.wait_heard("Translate Text is working"));
    // Closes the window while the request is running. The pointer is cleared so that the
    // destructor of AiWindow does not destroy the frame again.
    w.frame->Destroy();
    w.frame = nullptr;
    // Waits until the peer has logged the request. Otherwise the checks below could pass merely
    // because nothing had been sent.
    ASSERT_TRUE(wait_until([&] { return !w.peer.log().empty(); }));
    // The answer arrives after half a second and goes nowhere.
    pump(1500ms);
    EXPECT_FALSE(heard.heard("speak", "Translation complete"));
    // This is what a closed tab brings while the window lives. With the window gone, even that
    // must stay unspoken.
    EXPECT_FALSE(heard.heard("speak", "no longer open"));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(WordAiTools, TextToolsThesaurusQuestionAndTheChangeReview) {
    AiWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    // The dialog callbacks hold these by reference: assigning action between runs picks the tool
    // for the next dialog without a new poller. They are declared before the pollers so that they
    // outlive them.
    std::string action = "thesaurus", shown_text;
    auto tools = on_each<ChatGPTTextToolsDialog>([&](ChatGPTTextToolsDialog& d) {
        d.tool_list()->SetSelection(tool_row(d, action));
        // Setting a list's selection from code sends no selection event in wxWidgets, so the
        // handler is called by hand to bring the dialog up to date with the new tool.
        d.on_tool_selected();
        shown_text = d.text_field()->GetValue().utf8_string();
        d.on_ok();
    });
    std::vector<std::string> alternatives;
    auto thesaurus = on_each<ThesaurusResultsDialog>([&](ThesaurusResultsDialog& d) {
        for (const wxString& row : d.list()->GetStrings())
            alternatives.push_back(row.utf8_string());
        // Row 1 is the second alternative, "Fast", so the test would notice if the first one were
        // taken regardless of the choice.
        d.list()->SetSelection(1);
        d.on_ok();
    });
    // Nothing is selected: position 3 lies inside "house", which fills 2 to 7, and the tool takes
    // the word around the cursor.
    w.set("A house by the sea.", 3, 3);
    // Three raw lines become two alternatives. The number and the dash are removed, the
    // explanation after the colon is cut from "Fast", and the quoted "quick" is dropped as a
    // repeat of the first.
    w.peer.queue_response(OpenAIPeer::text_reply("1. quick\n- Fast: moving rapidly\n\"quick\""));
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT Text Tools updated word", 30s));
    EXPECT_EQ(shown_text, "house");
    EXPECT_EQ(alternatives, (std::vector<std::string>{"quick", "Fast"}));
    EXPECT_EQ(w.text(), "A Fast by the sea.");

    // A question opens the answer and leaves the text.
    action = "question";
    auto asking = on_each<TextEntryDialog>([](TextEntryDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Ask ChatGPT about Text");
        // The text field is not a direct child of the dialog but sits one level further down,
        // hence the two loops.
        for (wxWindow* child : d.GetChildren())
            for (wxWindow* control : child->GetChildren())
                if (auto* field = dynamic_cast<wxTextCtrl*>(control)) field->ChangeValue("Where?");
        d.EndModal(wxID_OK);
    });
    std::string answer_title;
    auto reading = on_each<ReadOnlyTextDialog>([&](ReadOnlyTextDialog& d) {
        answer_title = d.GetTitle().utf8_string();
        d.EndModal(wxID_OK);
    });
    w.peer.queue_response(OpenAIPeer::text_reply("By the sea."));
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT answer complete", 30s));
    EXPECT_EQ(answer_title, "ChatGPT Answer");
    EXPECT_EQ(w.text(), "A Fast by the sea.");
    // The body is JSON, in which a line break is written as a backslash and an n. The doubled
    // backslash here searches for those two characters, not for a real line break.
    EXPECT_NE(last_request_body(w.peer).find("User question:\\nWhere?"), std::string::npos)
        << last_request_body(w.peer);

    // A rewrite changing only spaces goes in unreviewed; a real change is reviewed.
    action = "replace";
    w.set("a  b", 0, 0);
    // The answer differs from "a  b" only by one space. No poller for the review dialog exists yet
    // at this point, so a review that opened here would be left unanswered.
    w.peer.queue_response(OpenAIPeer::text_reply("a b"));
    heard.mark();
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT Text Tools updated document", 30s));
    EXPECT_EQ(w.text(), "a b");
    std::vector<std::string> labels;
    auto review = on_each<ChatGPTChangeReviewDialog>([&](ChatGPTChangeReviewDialog& d) {
        for (const wxString& row : d.list()->GetStrings()) labels.push_back(row.utf8_string());
        // Rejects the selected change, which is the only one listed. OK then applies a text
        // without it, so the document keeps "cat" although the closing message is the same as for
        // an accepted rewrite.
        d.set_selected_accepted(false);
        shell::testing::press(d.FindWindow(wxID_OK));
    });
    w.set("The cat sat.", 0, 0);
    w.peer.queue_response(OpenAIPeer::text_reply("The dog sat."));
    heard.mark();
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT Text Tools updated document", 30s));
    EXPECT_EQ(labels, std::vector<std::string>{"cat changed to dog"});
    EXPECT_EQ(w.text(), "The cat sat.");
}

TEST(WordAiTools, TextToolsKeepMarkdownPreviewDefineAndNeedAWord) {
    AiWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    std::string action = "replace";
    auto tools = on_each<ChatGPTTextToolsDialog>([&](ChatGPTTextToolsDialog& d) {
        d.tool_list()->SetSelection(tool_row(d, action));
        d.on_tool_selected();
        // With an empty document the dialog's text field is empty too. The typed word gets the
        // last part of this test past the dialog, so that the refusal comes from the command
        // itself.
        if (d.text_field()->IsEmpty()) d.text_field()->ChangeValue("typed");
        d.on_ok();
    });
    // A replacing tool in a Markdown file is told to keep the Markdown.
    w.frame->active_document()->path = w.dir / "notes.md";
    w.set("Some words here.", 0, 0);
    w.peer.queue_response(OpenAIPeer::text_reply("Some words here."));
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT Text Tools updated document", 30s));
    EXPECT_NE(last_request_body(w.peer).find(
                  "The supplied text is Markdown or is part of a Markdown document."),
              std::string::npos);

    // With the preview on, the answer is edited there first, or cancelled.
    w.frame->settings()["preview_chatgpt_replacement"] = true;
    // The preview callback reads this by reference: the first run edits the answer and accepts it,
    // the second cancels.
    bool accept = true;
    auto preview =
        on_each<ChatGPTReplacementPreviewDialog>([&](ChatGPTReplacementPreviewDialog& d) {
            if (!accept) return d.EndModal(wxID_CANCEL);
            d.field()->ChangeValue("Edited words.");
            d.EndModal(wxID_OK);
        });
    heard.mark();
    w.peer.queue_response(OpenAIPeer::text_reply("Other words."));
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    // The last result is still selected, so the selection is the scope now.
    ASSERT_TRUE(heard.wait_heard("ChatGPT Text Tools updated selection", 30s));
    // What goes into the document is the text edited in the preview, not the "Other words." the
    // peer sent.
    EXPECT_EQ(w.text(), "Edited words.");
    accept = false;
    w.peer.queue_response(OpenAIPeer::text_reply("Other words."));
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("ChatGPT Text Tools changes cancelled", 30s));
    EXPECT_EQ(w.text(), "Edited words.");

    // The dictionary reads its definition out and leaves the text.
    action = "dictionary";
    std::string title;
    auto reading = on_each<ReadOnlyTextDialog>([&](ReadOnlyTextDialog& d) {
        title = d.GetTitle().utf8_string();
        d.EndModal(wxID_OK);
    });
    w.set("A house.", 2, 7);
    w.peer.queue_response(OpenAIPeer::text_reply("A building to live in."));
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    ASSERT_TRUE(heard.wait_heard("Dictionary complete", 30s));
    EXPECT_EQ(title, "Dictionary");
    EXPECT_EQ(w.text(), "A house.");

    // A thesaurus in a document without a word: a typed word is not sent.
    action = "thesaurus";
    w.set("", 0, 0);
    const std::size_t sent = w.peer.log().size();
    w.frame->run_command_id(CHATGPT_TEXT_TOOL_ID);
    EXPECT_TRUE(heard.wait_heard("No word selected"));
    EXPECT_EQ(w.peer.log().size(), sent);
}

// The PDF service as its API answers, or refusing uploads as too large.
struct PdfPeer {
    // Binding comes before the thread starts, so the port is known as soon as the constructor
    // ends. The wait until the server runs keeps a test from connecting, or the destructor from
    // stopping it, too early.
    PdfPeer() {
        const auto& c = quilmo::testing::peer_certificate();
        server = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
        server->Post("/v1/file/upload", [this](const httplib::Request&, httplib::Response& res) {
            // Read on a server thread while the test sets it from its own, which is why the flag
            // is atomic.
            if (refuse) {
                res.status = 413;
                res.set_content("Request payload too large", "text/plain");
                return;
            }
            res.set_content(R"({"error": false, "url": "https://127.0.0.1/files/1.pdf"})",
                            "application/json");
        });
        // The same text comes back whatever is sent, so the tests check how the answer is handled
        // and not the detection itself.
        server->Post(
            "/v1/pdf/convert/to/text", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"error": false, "body": "Detected text of the PDF.\n"})",
                                "application/json");
            });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(2ms);
    }
    ~PdfPeer() {
        // stop() makes listen_after_bind return, which lets the join finish. The thread must be
        // joined before its member is destroyed, since destroying a joinable std::thread ends the
        // program.
        server->stop();
        thread.join();
    }
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> refuse{false};
};

// A PDF of `pages` pages, made by python3-reportlab.
void write_pdf(const fs::path& path, int pages) {
    // The script and the path each stand in single quotes for the shell, so neither may contain
    // one; the Python code uses double quotes for that reason. Sending errors to standard output
    // puts Python's own message into the text of the assertion below.
    const auto result = platform::testing::run(
        "/usr/bin/python3 -c 'import sys\nfrom reportlab.pdfgen import canvas\n"
        "c=canvas.Canvas(sys.argv[1])\nfor i in range(int(sys.argv[2])):\n"
        " c.drawString(72,720,\"Page %d\" % (i+1)); c.showPage()\nc.save()' '" +
        path.string() + "' " + std::to_string(pages) + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
}

TEST(WordAiTools, DocumentRenderingAndEnhancedPdfDetection) {
    AiWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    const fs::path broken = w.dir / "broken.pdf";
    // The header makes it look like a PDF, but there is nothing behind it to read. Local reading
    // fails, and that failure is what leads to the offer to send the file.
    base::testing::write_all(broken, "%PDF-1.4 not really a document");
    // The rendering fails first: the upload is deleted all the same.
    w.peer.queue_response(OpenAIPeer::Reply{500, R"({"error": {"message": "Rendering broke."}})"});
    w.frame->start_load_document(broken.string());
    ASSERT_TRUE(heard.wait_heard("ChatGPT document analysis failed", 60s));
    ASSERT_FALSE(prompts.asked.empty());
    // The question carries the reason for the failure in its middle. Only the beginning and the
    // end are compared, so the wording of that reason may change.
    EXPECT_EQ(prompts.asked.front().first.rfind("QuilmoWord could not read this document "
                                                "locally.\n\n",
                                                0),
              0u);
    EXPECT_TRUE(prompts.asked.front().first.ends_with(
        "\n\nSend it to ChatGPT to try to render it as accessible plain text?"));
    EXPECT_EQ(prompts.shown.back().first,
              "ChatGPT could not render this document.\n\n"
              "Rendering broke.");
    // uploads() keeps counting files that have since been deleted, while live_files() holds only
    // those still stored. One upload and no live file together show that the file was sent and
    // then removed, even though the rendering failed.
    EXPECT_EQ(w.peer.uploads().size(), 1u);
    EXPECT_TRUE(w.peer.live_files().empty());

    w.peer.queue_response(OpenAIPeer::text_reply("The accessible text."));
    heard.mark();
    w.frame->start_load_document(broken.string());
    ASSERT_TRUE(heard.wait_heard("ChatGPT document analysis complete", 60s));
    EXPECT_EQ(w.text(), "The accessible text.");
    // The result has no path, so it is a new unsaved document and not the PDF under its old name.
    EXPECT_FALSE(w.frame->current_path());
    EXPECT_EQ(w.frame->active_document()->suggested_filename, "broken accessible.txt");
    EXPECT_TRUE(w.frame->dirty());
    EXPECT_EQ(w.peer.uploads().size(), 2u);
    EXPECT_TRUE(w.peer.live_files().empty());

    // A PDF over 40 pages is refused before anything is asked.
    const fs::path long_pdf = w.dir / "long.pdf";
    // One page over the limit. The file has to be a real PDF, because the messages below state its
    // number of pages.
    write_pdf(long_pdf, 41);
    w.frame->active_document()->path = long_pdf;
    const std::size_t asked = prompts.asked.size();
    w.frame->run_command_id(CHATGPT_CLEANUP_ID);
    ASSERT_TRUE(heard.wait_heard("PDF has 41 pages. Document is too large for ChatGPT analysis"));
    EXPECT_EQ(prompts.asked.size(), asked);
    EXPECT_EQ(prompts.shown.back().first.rfind("This PDF has 41 pages.", 0), 0u);

    // Enhanced PDF detection through the PDF service.
    PdfPeer pdf;
    // The port is chosen at run time, so the address can only be set once the peer is up. This
    // peer uses the same certificate that AiWindow names in the environment for the program's
    // connections.
    w.frame->settings()[PDFSVC_BASE_URL_SETTING] = "https://127.0.0.1:" + std::to_string(pdf.port);
    store_pdf_service_key(w.frame->settings(), "pdf-key");
    const fs::path report = w.dir / "report.pdf";
    write_pdf(report, 2);
    w.frame->active_document()->path = report;
    w.frame->run_command_id(ENHANCED_PDF_DETECTION_ID);
    ASSERT_TRUE(heard.wait_heard("Enhanced PDF detection complete", 60s));
    EXPECT_EQ(w.frame->active_document()->suggested_filename, "report enhanced PDF.txt");
    EXPECT_NE(w.text().find("Detected text of the PDF."), std::string::npos) << w.text();

    pdf.refuse = true;
    // The active document is now the one that holds the detected text, so it needs the path of the
    // PDF before the command can run on it again.
    w.frame->active_document()->path = report;
    w.frame->run_command_id(ENHANCED_PDF_DETECTION_ID);
    ASSERT_TRUE(heard.wait_heard("Enhanced PDF detection failed", 60s));
    // The user gets the program's own explanation of the 413 status and not the short text the
    // peer sent with it.
    EXPECT_EQ(prompts.shown.back().first,
              "Enhanced PDF detection could not be completed.\n\nThe enhanced PDF detection "
              "service rejected this PDF because the upload payload is too large. This limit is "
              "imposed by the external PDF service, not by QuilmoWord.");
}

}  // namespace
