// The podcast transcript dialog against a loopback language-model gateway: the
// summary's states and reminders, saving with CR LF line breaks, copying, and
// what the screen reader and the help window see.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/clipboard.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "mediacentre/dialogs/transcript_dialog.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"
#include "shell/clipboard.h"
#include "shell/scheduler.h"
#include "shell/tests/heard_log.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using platform::testing::pump;
using shell::ManualScheduler;

namespace {

// The line breaks are CR LF already, so the field, the clipboard and the saved file can be
// compared byte for byte, and a save that added a second CR would show.
const std::string TRANSCRIPT = "Speaker 1:\r\nHello there.\r\n\r\nSpeaker 2:\r\nWelcome back.";

// Counts announcements equal to the whole text; one that merely contains it does not count.
int count_of(const std::vector<std::string>& said, const std::string& text) {
    return static_cast<int>(std::count(said.begin(), said.end(), text));
}

// A gateway whose replies the test queues and can hold back, so a summary takes
// as long as the test wants.
class TranscriptDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs on a thread of the HTTP server, not on the test's thread, so it touches the shared
        // members only under mutex_. The id is recorded before the wait, which lets a test see
        // that a request has arrived while its reply is still held back. Waiting releases the
        // mutex, so the test can go on using the accessors and open the gate.
        server_.server().Post("/v1/chat/completions", [this](const httplib::Request& req,
                                                             httplib::Response& res) {
            std::unique_lock lock(mutex_);
            requested_ids_.push_back(nlohmann::json::parse(req.body).value("transcript_id", ""));
            gate_.wait(lock, [this] { return open_; });
            // The reply is picked once the gate is open, and with an empty queue it is a 200 with
            // "A summary.". The pair is a copy, so removing the front element afterwards leaves
            // status and body intact.
            auto [status, body] =
                replies_.empty() ? std::pair{200, ok_reply("A summary.")} : replies_.front();
            if (!replies_.empty()) replies_.pop_front();
            res.status = status;
            res.set_content(body, "application/json");
            // Counted before the handler returns, and the response is sent only after that. A
            // count of 1 therefore means the reply is ready, not that the dialog has received it.
            ++answered_;
        });
        server_.start();
        point_services_at(server_.base());
        WebServiceSettings ws = web_service_settings();
        ws.assemblyai_api_key = "0123456789abcdef0123456789abcdef";
        set_web_service_settings(ws);
        // Both vectors grow together, so said_when_boxed[i] is the number of announcements already
        // made when boxes[i] appeared. Comparing it with the later count shows whether the box or
        // the speech came first.
        prompts.on_message = [this](shell::MessageKind, const std::string& m,
                                    const std::string& t) {
            boxes.push_back({m, t});
            said_when_boxed.push_back(frame.said.size());
        };
    }
    // GoogleTest calls this before the fixture's members are destroyed, and also when a failed
    // ASSERT_ has ended the test body early with the gate still closed.
    void TearDown() override {
        open_gate();  // a held request must end before the server stops
    }

    // The extra braces around the message object make "choices" an array of one element:
    // {"choices":[{"message":{"content":"A summary."}}]}.
    static std::string ok_reply(const std::string& content) {
        return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
    }
    // Must come before the click that starts the summary; a request that has already passed the
    // gate is not held.
    void hold_replies() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // The lock is given up before the notification, so a woken handler can take the mutex at once.
    void open_gate() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        gate_.notify_all();
    }
    void queue_reply(int status, const std::string& body) {
        std::lock_guard lock(mutex_);
        replies_.emplace_back(status, body);
    }
    int answered() {
        std::lock_guard lock(mutex_);
        return answered_;
    }
    // Returns a copy, so the caller can compare it while the server thread goes on appending.
    std::vector<std::string> requested_ids() {
        std::lock_guard lock(mutex_);
        return requested_ids_;
    }
    // The caller ends the dialog with Destroy(), not delete, since wxWidgets may still have events
    // pending for it. The scheduler passed in is the manual one, so reminders move only when a
    // test advances it.
    PodcastTranscriptDialog* make_dialog(const std::string& title = "Morning News",
                                         const std::string& id = "tr-42") {
        return new PodcastTranscriptDialog(&frame, title, TRANSCRIPT, id, frame.speaker.get(),
                                           &scheduler);
    }
    static std::string status_of(PodcastTranscriptDialog* dialog) {
        return dialog->status_text->GetLabel().utf8_string();
    }

    ManualScheduler scheduler;  // outlives the dialogs and their timers
    TestMainFrame frame;
    RecordingPrompts prompts;
    // Message first, then the box title.
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<size_t> said_when_boxed;

  private:
    LoopbackServer server_;
    // Guards the four members below gate_, which the server's thread and the test's thread share.
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = true;
    std::deque<std::pair<int, std::string>> replies_;
    std::vector<std::string> requested_ids_;
    int answered_ = 0;
};

// An empty title falls back to "Podcast episode" both on screen and in the file names. In file
// names the colon and the question mark each become an underscore, while the field shows the title
// unchanged.
TEST_F(TranscriptDialogTest, OpensOnTheTranscriptAndProposesSafeFileNames) {
    const struct {
        std::string title, shown, transcript_name, summary_name;
    } cases[] = {
        {"", "Podcast episode", "Podcast episode transcript.txt", "Podcast episode summary.txt"},
        {"News: what next?", "News: what next?", "News_ what next_ transcript.txt",
         "News_ what next_ summary.txt"},
    };
    for (const auto& c : cases) {
        auto* dialog = make_dialog(c.title);
        EXPECT_EQ(dialog->episode_field->GetValue().utf8_string(), c.shown);
        EXPECT_EQ(dialog->default_output_name("transcript"), c.transcript_name);
        EXPECT_EQ(dialog->default_output_name("summary"), c.summary_name);
        dialog->Destroy();
    }
    auto* dialog = make_dialog();
    EXPECT_EQ(dialog->GetTitle(), "Podcast Transcript");
    EXPECT_EQ(dialog->transcript_field->GetValue().utf8_string(), TRANSCRIPT);
    EXPECT_EQ(dialog->transcript_field->GetInsertionPoint(), 0);
    EXPECT_FALSE(dialog->transcript_field->IsEditable());
    EXPECT_EQ(status_of(dialog), "Summary not created.");
    // The summary controls exist from the start and are only hidden. The casts give the braced
    // list a single element type, without which the loop would not compile.
    for (wxWindow* hidden :
         {(wxWindow*)dialog->summary_label, (wxWindow*)dialog->summary_field,
          (wxWindow*)dialog->copy_summary_button, (wxWindow*)dialog->save_summary_button})
        EXPECT_FALSE(hidden->IsShown());
    EXPECT_GE(dialog->GetSize().x, 1000);
    EXPECT_GE(dialog->GetSize().y, 660);
    dialog->Destroy();
}

TEST_F(TranscriptDialogTest, SaveWritesCrLfLineBreaksAndReportsAFailedWrite) {
    const auto folder = fresh_folder("transcript-save");
    auto* dialog = make_dialog("Café: talk");
    std::vector<shell::FileRequest> asked;
    // The handler below captures this by reference, so changing it later switches the same handler
    // from a good path to Cancel and then to a path that cannot be written.
    std::optional<std::string> answer = (folder / "saved.txt").string();
    prompts.save_file = [&](const shell::FileRequest& r) {
        asked.push_back(r);
        return answer;
    };
    write_bytes(folder / "saved.txt", "an older, longer file that is replaced");

    click(dialog->save_transcript_button);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Podcast Transcript");
    EXPECT_EQ(asked[0].file_name, "Café_ talk transcript.txt");
    EXPECT_EQ(asked[0].wildcard, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
    EXPECT_EQ(read_bytes(folder / "saved.txt"),
              "Speaker 1:\r\nHello there.\r\n\r\nSpeaker 2:\r\nWelcome back.");
    EXPECT_EQ(last_said(frame.said), "Transcript saved.");

    // Mixed line ends, and text without a byte-order mark.
    const std::pair<std::string, std::string> line_ends[] = {
        {"a\r\nb\nc\n\nd\r\n", "a\r\nb\r\nc\r\n\r\nd\r\n"},
        {"\nfirst", "\r\nfirst"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    // Existing CR LF pairs stay single and each lone LF gains a CR. The results are 14, 7, 5 and 0
    // bytes long and go to the same file, so a write that failed to cut off the older content
    // would leave a visible tail.
    for (const auto& [text, bytes] : line_ends) {
        dialog->save_text_to_file(text, "x.txt", "Saved.", "Not saved.", "Title");
        EXPECT_EQ(read_bytes(folder / "saved.txt"), bytes);
    }

    // Baseline for both cases that follow: Cancel must not raise it, and the error box must open
    // while it still holds.
    const size_t spoken = frame.said.size();
    answer.reset();  // Cancel: nothing written, nothing said
    click(dialog->save_transcript_button);
    EXPECT_EQ(frame.said.size(), spoken);

    answer = (folder / "missing-folder" / "saved.txt").string();
    click(dialog->save_transcript_button);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Error");
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // message carries the system's reason, which is checked by a search.
    EXPECT_EQ(boxes[0].first.rfind("Could not save transcript. ", 0), 0u) << boxes[0].first;
    EXPECT_NE(boxes[0].first.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(said_when_boxed[0], spoken);  // spoken after the box
    EXPECT_EQ(last_said(frame.said), "Could not save transcript.");
    dialog->Destroy();
}

TEST_F(TranscriptDialogTest, SlowSummaryRemindsTwiceThenShowsTheCleanedSummary) {
    platform::use_wx_clipboard();
    auto* dialog = make_dialog();
    // The steps run while the dialog is modal. A failing ASSERT_ inside the lambda leaves only the
    // lambda, so the Destroy() after it is still reached.
    show_modal(*dialog, [&] {
        hold_replies();
        queue_reply(200, ok_reply("## Main points\n- **Rain** expected\n\n\n\n1. Roads `closed`"));

        click(dialog->create_summary_button);
        EXPECT_EQ(last_said(frame.said), "Summary started.");
        EXPECT_EQ(status_of(dialog), "Creating summary.");
        EXPECT_FALSE(dialog->create_summary_button->IsEnabled());
        EXPECT_TRUE(dialog->summary_in_progress());
        // Called directly because the button is disabled by now; this reaches the check inside the
        // method itself.
        dialog->on_create_summary();  // a second request while one runs
        EXPECT_EQ(last_said(frame.said), "Summary is already in progress.");
        click(dialog->copy_transcript_button);  // the transcript works meanwhile
        EXPECT_EQ(shell::read_clipboard_text(), TRANSCRIPT);
        EXPECT_EQ(last_said(frame.said), "Transcript copied.");

        // The first reminder is due at exactly 15 s: nothing at 14,999 ms, one at 15,000 ms.
        // Another 25 s brings exactly one more.
        scheduler.advance(14999ms);
        EXPECT_EQ(count_of(frame.said, "Summary still in progress."), 0);
        scheduler.advance(1ms);
        EXPECT_EQ(count_of(frame.said, "Summary still in progress."), 1);
        scheduler.advance(25s);  // 40 s in all
        EXPECT_EQ(count_of(frame.said, "Summary still in progress."), 2);

        open_gate();
        // Only the reminders follow the manual clock. The reply crosses a real socket, so this
        // wait uses real time.
        ASSERT_TRUE(wait_until([&] { return !dialog->summary_in_progress(); }, 10s));
        // One id shows that the refused second request never reached the gateway.
        EXPECT_EQ(requested_ids(), std::vector<std::string>{"tr-42"});
        // Another minute on the manual clock would bring out any reminder that had survived the
        // end of the summary.
        scheduler.advance(60s);
        EXPECT_EQ(count_of(frame.said, "Summary still in progress."), 2);
        EXPECT_TRUE(scheduler.pending_delays().empty());

        EXPECT_EQ(last_said(frame.said), "Summary ready.");
        EXPECT_EQ(status_of(dialog), "Summary ready.");
        // The heading, bullet, bold, number and backtick marks are gone, and the run of four line
        // feeds has shrunk to two, which leaves one blank line.
        EXPECT_EQ(dialog->summary_text(), "Main points\nRain expected\n\nRoads closed");
        EXPECT_EQ(dialog->summary_field->GetValue().utf8_string(), dialog->summary_text());
        EXPECT_EQ(dialog->summary_field->GetInsertionPoint(), 0);
        EXPECT_FALSE(dialog->create_summary_button->IsShown());
        EXPECT_TRUE(wait_until([&] { return dialog->summary_field->HasFocus(); }, 5s));

        // Tab order: the shown focusable controls in their creation order.
        std::vector<wxWindow*> order;
        for (wxWindow* child : dialog->transcript_field->GetParent()->GetChildren())
            if (child->IsShown() && child->AcceptsFocus()) order.push_back(child);
        // The create button is absent because it is hidden now. The summary field stands before
        // the buttons although it was shown last, so revealing it does not move it to the end of
        // the Tab order.
        EXPECT_EQ(order, (std::vector<wxWindow*>{
                             dialog->episode_field, dialog->transcript_field, dialog->summary_field,
                             dialog->copy_transcript_button, dialog->save_transcript_button,
                             dialog->copy_summary_button, dialog->save_summary_button,
                             dialog->close_button}));

        click(dialog->copy_summary_button);
        EXPECT_EQ(shell::read_clipboard_text(), dialog->summary_text());
        EXPECT_EQ(last_said(frame.said), "Summary copied.");
        const auto folder = fresh_folder("summary-save");
        std::vector<shell::FileRequest> asked;
        prompts.save_file = [&](const shell::FileRequest& r) {
            asked.push_back(r);
            // Answers with the name the dialog proposed, so reading "Morning News summary.txt"
            // below checks that name as well as the content.
            return std::optional<std::string>((folder / r.file_name).string());
        };
        click(dialog->save_summary_button);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Podcast Summary");
        // The summary holds plain LF breaks, as the clipboard check shows; the CR is added only on
        // saving.
        EXPECT_EQ(read_bytes(folder / "Morning News summary.txt"),
                  "Main points\r\nRain expected\r\n\r\nRoads closed");
        EXPECT_EQ(last_said(frame.said), "Summary saved.");
    });
    dialog->Destroy();
}

TEST_F(TranscriptDialogTest, FailedSummaryReportsAndASecondRequestSucceeds) {
    auto* dialog = make_dialog();
    queue_reply(500, R"({"error":"overloaded"})");
    click(dialog->create_summary_button);
    ASSERT_TRUE(wait_until([&] { return !dialog->summary_in_progress(); }, 10s));
    EXPECT_EQ(status_of(dialog), "Summary failed.");
    EXPECT_TRUE(dialog->create_summary_button->IsEnabled());
    EXPECT_TRUE(dialog->create_summary_button->IsShown());
    EXPECT_FALSE(dialog->summary_field->IsShown());
    // A failure has to cancel the reminders just as success does.
    EXPECT_TRUE(scheduler.pending_delays().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("Could not create summary. HTTP Error 500: "
                                                   "Internal Server Error"),
                                       std::string("Summary")));
    // If one announcement had been made when the box opened, there must be two now: only the
    // failure message may follow the box.
    EXPECT_EQ(said_when_boxed[0], frame.said.size() - 1);  // the box first, then the speech
    EXPECT_EQ(last_said(frame.said), "Could not create summary.");

    // An empty reply is a failure too.
    queue_reply(200, ok_reply("   "));
    click(dialog->create_summary_button);
    ASSERT_TRUE(wait_until([&] { return boxes.size() == 2; }, 10s));
    EXPECT_EQ(boxes[1].first, "Could not create summary. No summary text was returned.");

    // Nothing is queued any more, so the gateway gives its default reply.
    click(dialog->create_summary_button);
    ASSERT_TRUE(wait_until([&] { return !dialog->summary_text().empty(); }, 10s));
    EXPECT_EQ(dialog->summary_text(), "A summary.");
    EXPECT_EQ(status_of(dialog), "Summary ready.");
    // One request for each of the three clicks, so a failed summary is not retried on its own.
    EXPECT_EQ(requested_ids().size(), 3u);
    dialog->Destroy();
}

TEST_F(TranscriptDialogTest, WithoutATranscriptIdTheSummaryIsRefused) {
    auto* dialog = make_dialog("Morning News", "");
    click(dialog->create_summary_button);
    EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{
                         {"A summary cannot be created for this transcript.", "Summary"}}));
    // The whole list is compared, which also proves that "Summary started." was not spoken before
    // the refusal.
    EXPECT_EQ(frame.said, std::vector<std::string>{"Summary unavailable."});
    EXPECT_TRUE(dialog->create_summary_button->IsEnabled());
    EXPECT_FALSE(dialog->summary_in_progress());
    EXPECT_EQ(status_of(dialog), "Summary not created.");
    EXPECT_TRUE(scheduler.pending_delays().empty());
    // Gives a request sent by mistake time to arrive; without the pause the next check could pass
    // too early.
    pump(50ms);
    EXPECT_TRUE(requested_ids().empty());
    dialog->Destroy();
}

TEST_F(TranscriptDialogTest, ClosingDuringASummaryStopsTheRemindersAndDropsTheResult) {
    auto* dialog = make_dialog();
    show_modal(*dialog, [&] {
        hold_replies();
        click(dialog->create_summary_button);
        // Waits until the gateway holds the request, so that the dialog really is closed in the
        // middle of a summary and not before it was sent.
        ASSERT_TRUE(wait_until([&] { return requested_ids().size() == 1; }, 10s));
        click(dialog->close_button);
        EXPECT_FALSE(dialog->IsShown());
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
        // Checked before Destroy(), so closing alone must have cancelled the reminders.
        EXPECT_TRUE(scheduler.pending_delays().empty());
    });
    dialog->Destroy();
    // wxWidgets may put off deleting a top-level window until the event loop runs, so the events
    // are pumped before the reply is let through.
    pump(20ms);

    const size_t spoken = frame.said.size();
    open_gate();
    ASSERT_TRUE(wait_until([&] { return answered() == 1; }, 10s));
    pump(200ms);  // the posted outcome runs, and must find the dialog gone
    EXPECT_EQ(frame.said.size(), spoken);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TranscriptDialogTest, ControlsAreNamedAndHaveHelp) {
    auto* dialog = make_dialog();
    // Opened modally, the focus is in the transcript; Escape ends the dialog.
    bool focused = false;
    EXPECT_EQ(show_modal(*dialog,
                         [&] {
                             // The window manager activates the window in its own time, and keys
                             // sent earlier could go elsewhere.
                             ASSERT_TRUE(wait_until([&] { return dialog->IsActive(); }, 15s));
                             focused = dialog->transcript_field->HasFocus();
                             send_keys("Escape");
                             EXPECT_TRUE(wait_until([&] { return !dialog->IsModal(); }, 10s));
                         }),
              wxID_CANCEL);
    EXPECT_TRUE(focused);
    dialog->Destroy();

    // A closed dialog drops its summaries: a new one is made for each opening.
    dialog = make_dialog();
    show_modal(*dialog, [&] {
        EXPECT_EQ(atspi_names_check("Podcast Transcript"), 0);
        click(dialog->create_summary_button);
        ASSERT_TRUE(wait_until([&] { return !dialog->summary_text().empty(); }, 10s));
        // Checked a second time because the summary's field and buttons become visible only once
        // there is a summary.
        EXPECT_EQ(atspi_names_check("Podcast Transcript"), 0);
        int helped = 0;
        for (wxWindow* control : dialog->transcript_field->GetParent()->GetChildren()) {
            if (!control->IsShown() || !control->AcceptsFocus()) continue;
            const std::string help = help_shown_for(dialog, control);
            EXPECT_EQ(help.rfind("This is the Podcast Transcript dialog. This dialog shows the "
                                 "podcast transcript.\n\n",
                                 0),
                      0u)
                << help;
            EXPECT_NE(help.find("Escape closes this window."), std::string::npos) << help;
            EXPECT_NE(help.find("Focus is"), std::string::npos) << help;
            ++helped;
        }
        // Three fields and five buttons, the same eight as in the Tab order test. The count keeps
        // the loop from passing when it has skipped controls.
        EXPECT_EQ(helped, 8);
    });
    dialog->Destroy();
}

}  // namespace
