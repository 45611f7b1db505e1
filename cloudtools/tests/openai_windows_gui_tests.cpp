// FileQuestions and PictureMaker on the virtual desktop against the loopback OpenAI
// peer, speaking through the stand-in screen reader, every box recorded.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "cloudtools/file_questions_desktop.h"
#include "cloudtools/picture_maker_desktop.h"
#include "cloudtools/variants.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools;
using namespace std::chrono_literals;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::wait_until;
using quilmo::shell::testing::write_bytes;
using OpenAI = quilmo::testing::OpenAIPeer;

namespace {

// GoogleTest wants environments added before RUN_ALL_TESTS, so the call hangs on the initializer
// of a namespace-scope variable. GoogleTest owns the object and deletes it, so it must not be
// deleted here.
const auto* const openai_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// The heard log can hold entries of other processes and of other kinds, so both are filtered out.
// The order is kept, which lets tests ask for the first or last thing said.
std::vector<std::string> spoken_by_us(const shell::testing::HeardLog& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
        if (e.pid == ::getpid() && e.kind == "speak") out.push_back(e.text);
    return out;
}

// Shared by both tools' window tests. SetUp prepares the certificate and the key file, open()
// makes the window, and until() drives it while a worker talks to the peer. Results reach the
// window through the manual scheduler, so nothing posted happens unless the test runs it.
template <typename Frame>
class OpenAIWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        // The key is read from this file and not passed to the frame, so a test can take the file
        // away and see what the window says.
        write_bytes(ini, "[APIKey]\nAPIKey = sk-test-0123456789\n");
    }
    // The weak reference is empty when the test has already closed the window. Destroy() on a
    // top-level window is carried out later by the event loop, so the pump lets it happen while
    // the speaker, scheduler and peer still exist.
    void TearDown() override {
        if (frame) frame->Destroy();
        shell::testing::pump(30ms);
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
    }
    // An empty url means the loopback peer; a test passes its own to reach some other service.
    void open(const std::string& url = "") {
        frame = new Frame(*speaker, scheduler, url.empty() ? peer.url() : url);
        frame->set_access_ini(ini);
        // Of the two frames, the File Questions one is given a client clock here, because its
        // client polls. The branch is discarded at compile time for the other frame. Polling waits
        // then move clock_now and take no real time.
        if constexpr (std::is_same_v<Frame, FileQuestionsFrame>)
            frame->set_client_clock(
                [this] { return std::chrono::steady_clock::time_point(clock_now); },
                [this](std::chrono::milliseconds d) { clock_now += d; });
        frame->Show();
        // What is said while the window opens has to be over before the mark, so that the first
        // entry a test sees comes from its own action, such as "Upload started".
        shell::testing::pump(50ms);
        log.mark();
    }
    // Use this instead of plain wait_until when the condition depends on a worker's result: the
    // result sits in the scheduler's queue until run_posted() hands it to the window. The
    // condition is tested after that, so it sees the new state.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        return wait_until(
            [&] {
                scheduler.run_posted();
                return done();
            },
            timeout);
    }
    bool status_is(const std::string& text) { return frame->status_text() == text; }

    // Members are destroyed in reverse order, so the peer, declared first, goes last, after the
    // scheduler and speaker.
    OpenAI peer;
    TempDir dir;
    fs::path ini = dir / "Access.ini";
    std::chrono::steady_clock::duration clock_now{0};
    shell::ManualScheduler scheduler;
    // Both tools' windows are tested with File Questions' speech settings.
    std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(file_questions_variant().speech);
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog log;
    // Becomes null when wxWidgets deletes the window, which is how tests notice that a window has
    // closed. A plain pointer would dangle.
    wxWeakRef<Frame> frame;
};

using FileQuestionsWindow = OpenAIWindow<FileQuestionsFrame>;

TEST_F(FileQuestionsWindow, QuestionsByEnterAreSavedAsAnExchangeAndClearDeletesTheDocument) {
    const fs::path doc = dir / "minutes.txt";
    write_bytes(doc, "The meeting was on Monday.");
    // The first look finds the batch in progress and a later one finds it completed, so the upload
    // goes through at least one wait on the test's clock.
    peer.script_next_batch({"in_progress", "completed"});
    open();
    frame->path_field()->SetValue(doc.string());
    frame->on_upload();
    ASSERT_TRUE(until([&] { return status_is("Status: Document ready. Type a question."); }))
        << frame->status_text();
    EXPECT_TRUE(frame->in_question_stage());
    EXPECT_EQ(frame->document_text()->GetLabel().utf8_string(),
              "minutes.txt. File search status: completed.");
    // The peer hands these out in order, one per question. The Markdown in the second is there to
    // show that the saved exchange holds plain text.
    for (const char* answer : {"Monday.", "**Ten** people.", "No."})
        peer.queue_response(OpenAI::text_reply(answer));
    for (const char* question : {"When?", "How many?", "Late?"}) {
        frame->question_field()->SetValue(question);
        frame->question_field()->SetFocus();
        // Keys go to whichever control has the focus, and the focus arrives through the event
        // loop, so it is awaited before sending.
        ASSERT_TRUE(shell::testing::wait_focus(frame->question_field()));
        // Counted before the key is sent. Waiting for the status alone would not do, since from
        // the second question on it already reads "Answer ready" from the one before.
        const auto before = spoken_by_us(log).size();
        shell::testing::send_keys("Return");
        // Asked and answered: two more things heard, the answer's last.
        ASSERT_TRUE(until([&] { return spoken_by_us(log).size() >= before + 2; }))
            << ::testing::PrintToString(spoken_by_us(log)) << " before " << before;
        EXPECT_EQ(frame->status_text(), "Status: Answer ready.");
        EXPECT_EQ(spoken_by_us(log).back(), "Answer ready");
    }
    const auto heard = spoken_by_us(log);
    EXPECT_EQ(heard.front(), "Upload started");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Document ready"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Answer ready"), 3);

    const fs::path saved = dir / "exchange.txt";
    // Takes the place of the save dialog and answers with a path, so no dialog has to be driven by
    // keys.
    prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>(saved.string());
    };
    frame->on_save_answer();
    EXPECT_EQ(frame->status_text(), "Status: Exchange saved.");
    // Python writes the expected file from the questions and answers alone: the document's name,
    // then numbered pairs parted by blank lines, with CRLF ends and none after the last line.
    // Comparing bytes covers the line ends too.
    const auto golden = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import sys\n"
         "qa = [('When?', 'Monday.'), ('How many?', 'Ten people.'), ('Late?', 'No.')]\n"
         "blocks = ['Document: minutes.txt'] + ['Question %d:\\n%s\\n\\nAnswer %d:\\n%s' % (i + 1, "
         "q, i + 1, a) "
         "for i, (q, a) in enumerate(qa)]\n"
         "sys.stdout.buffer.write('\\n\\n'.join(blocks).replace('\\n', '\\r\\n').encode())"},
        30s);
    EXPECT_EQ(read_bytes(saved), golden.stdout_text);

    // Makes sure there is one file and one index to delete, so that the empty lists below mean
    // something.
    ASSERT_EQ(peer.live_files().size(), 1u);
    ASSERT_EQ(peer.live_stores().size(), 1u);
    frame->on_clear();
    EXPECT_FALSE(frame->in_question_stage());
    // Clear leaves the question stage at once, but the deletions run in the background and have to
    // be waited for before the peer is looked at.
    ASSERT_TRUE(frame->wait_for_cleanups(30s));
    EXPECT_TRUE(peer.live_files().empty());
    EXPECT_TRUE(peer.live_stores().empty());
}

// Cancelling a question does not throw its answer away. The test makes the answers arrive in the
// opposite order to the questions and checks that each still stands under its own.
TEST_F(FileQuestionsWindow, ACancelledQuestionsAnswerStandsUnderItsOwnQuestion) {
    const fs::path doc = dir / "sheet.xlsx";
    write_bytes(doc, "xlsx bytes");
    open();
    frame->path_field()->SetValue(doc.string());
    frame->on_upload();
    ASSERT_TRUE(until([&] { return status_is("Status: Document ready. Type a question."); }));
    EXPECT_EQ(frame->document_text()->GetLabel().utf8_string(),
              "sheet.xlsx. Ready for questions using Code Interpreter.");
    // The 800 ms delay keeps the first answer back long enough for the second question to be asked
    // and answered before it.
    OpenAI::Reply slow{200, OpenAI::text_reply("First answer.").dump()};
    slow.delay = 800ms;
    peer.queue_response(slow);
    peer.queue_response(OpenAI::text_reply("Second answer."));
    frame->question_field()->SetValue("First?");
    frame->on_ask();
    // The peer answers in the order the requests reach it: the slow answer is the
    // first question's once its request is there (on a loaded machine the second
    // question's request could overtake it).
    ASSERT_TRUE(until([&] {
        for (const auto& request : peer.log())
            if (request.path == "/v1/responses" && request.body.find("First?") != std::string::npos)
                return true;
        return false;
    }));
    frame->on_cancel();
    EXPECT_EQ(frame->status_text(), "Status: Cancelling...");
    frame->question_field()->SetValue("Second?");
    // Asked while the first request is still open: a question being cancelled does not block the
    // next one.
    frame->on_ask();
    ASSERT_TRUE(until([&] {
        return frame->build_exchange_text().find("First answer.") != std::string::npos &&
               frame->build_exchange_text().find("Second answer.") != std::string::npos;
    }));
    const std::string exchange = frame->build_exchange_text();
    // Answers are numbered as they arrive, so the second question gets Answer 1 and the late
    // answer to the first gets Answer 2.
    EXPECT_NE(exchange.find("Second?\n\nAnswer 1:\nSecond answer."), std::string::npos) << exchange;
    EXPECT_NE(exchange.find("First?\n\nAnswer 2:\nFirst answer."), std::string::npos) << exchange;

    // Escape when idle closes the window, and the document goes from the service.
    frame->answer_field()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->answer_field()));
    shell::testing::send_keys("Escape");
    // The weak reference turning null shows that the window is really gone. The deletion at the
    // service may end after that, so it has its own wait.
    ASSERT_TRUE(wait_until([&] { return !frame; }, 30s));
    EXPECT_TRUE(wait_until([&] { return peer.live_files().empty(); }, 10s));
}

TEST_F(FileQuestionsWindow, ACancelledUploadLeavesNothingAndBadFilesAreRefused) {
    open();
    const struct {
        std::string name;
        std::uintmax_t bytes;
        std::string error;
    } refused[] = {
        {"image.png", 10, "Unsupported file type."},
        {"huge.pdf", file_questions::MAX_FILE_BYTES + 1, "File too large. Maximum 50 MB."}};
    for (const auto& r : refused) {
        // The file is created empty and then stretched to its size, so one just over 50 MB need
        // not be written byte by byte. The first case is small, so its type alone is refused.
        write_bytes(dir / r.name, "");
        fs::resize_file(dir / r.name, r.bytes);
        frame->path_field()->SetValue((dir / r.name).string());
        frame->on_upload();
        // An ASSERT, since back() on an empty list would be undefined behaviour.
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.back(),
                  (std::pair<std::string, std::string>{r.error, "File Questions"}));
    }
    // The path field still holds the file that is too large, yet the last box is about the missing
    // key file and not about the size.
    fs::remove(ini);
    frame->on_upload();
    EXPECT_EQ(prompts.shown.back().first, "Access key file not found: " + ini.string());

    write_bytes(ini, "[APIKey]\nAPIKey = sk-test-0123456789\n");
    // Four chunks and a delayed reply leave the upload still under way when the cancel follows
    // directly on it.
    write_bytes(dir / "long.txt", std::string(4 * 262144, 'x'));
    peer.delay_next("/v1/files", 300ms);
    frame->path_field()->SetValue((dir / "long.txt").string());
    frame->on_upload();
    frame->on_cancel();
    ASSERT_TRUE(until([&] { return status_is("Status: Cancelled."); })) << frame->status_text();
    EXPECT_TRUE(peer.live_files().empty());
    EXPECT_TRUE(peer.live_stores().empty());
}

// Let go while the service is still taking the document in (the window closed, or
// the upload cancelled and another begun): what it made there is deleted once it is
// known, though nobody is left to be given it.
TEST_F(FileQuestionsWindow, AnUploadLetGoWhileTheServiceTakesItInLeavesNothingThere) {
    const struct {
        const char* name;
        bool closed;  // else cancelled and uploaded again
    } cases[] = {{"notes.txt", false}, {"sheet.xlsx", true}, {"minutes.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir / c.name, "Monday.");
        // Two batches are scripted because the cancelled case can prepare two documents, one for
        // each upload.
        peer.script_next_batch({"completed"});
        peer.script_next_batch({"completed"});
        // Three seconds leave time to close or cancel while the service still holds the request,
        // before the window has learnt the file's id.
        peer.delay_next("/v1/files", 3s);
        const std::size_t uploaded = peer.uploads().size();
        // One peer serves all three cases, so each is measured against what was there before it.
        // The cancelled case ends with one more file and one more index, those of its second
        // upload; the closed cases add none.
        std::vector<std::string> kept = peer.live_files();
        const std::size_t stores = peer.live_stores().size() + (c.closed ? 0 : 1);
        // Counts requests in the log and not finished uploads, because a request shows here while
        // its reply is still held back.
        const auto file_requests = [&] {
            const auto requests = peer.log();
            return std::count_if(requests.begin(), requests.end(),
                                 [](const auto& request) { return request.path == "/v1/files"; });
        };
        const auto requested = file_requests();
        open();
        frame->path_field()->SetValue((dir / c.name).string());
        frame->path_field()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->path_field()));
        shell::testing::send_keys("alt+f");
        // This window's upload has reached the service.
        ASSERT_TRUE(until([&] { return file_requests() > requested; }));
        // The upload is in progress, and the keys are sent from the Cancel button, where a user
        // would be while waiting.
        frame->cancel_button()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->cancel_button()));
        if (c.closed) {
            shell::testing::send_keys("alt+F4");
            ASSERT_TRUE(until([&] { return !frame; }, 30s));
        } else {
            // During an upload Escape cancels and leaves the window open; in the idle window of
            // the test above it closes it.
            shell::testing::send_keys("Escape");
            ASSERT_TRUE(until([&] { return status_is("Status: Cancelling..."); }))
                << frame->status_text();
            // The second upload starts while the first is still being cancelled. Reaching
            // "Document ready" shows that the old upload's end does not disturb the new one.
            shell::testing::send_keys("alt+f");
            ASSERT_TRUE(until([&] {
                return status_is("Status: Document ready. Type a question.");
            })) << frame->status_text();
            // This file belongs to the document now in use, so it must stay while the cancelled
            // upload's file goes.
            kept.push_back(frame->current_document()->file_id);
        }
        // Waits until the abandoned upload has really been taken in. Otherwise the check below
        // could pass early, before there was anything to delete.
        ASSERT_TRUE(wait_until(
            [&] { return peer.uploads().size() == uploaded + (c.closed ? 1 : 2); }, 30s));
        EXPECT_TRUE(wait_until(
            [&] { return peer.live_files() == kept && peer.live_stores().size() == stores; }, 30s))
            << ::testing::PrintToString(peer.live_files()) << " "
            << ::testing::PrintToString(peer.live_stores());
        // A cancelled case still has its window, which is removed before open() points the
        // reference at the next one.
        if (frame) frame->Destroy();
        shell::testing::pump(30ms);
    }
}

using PictureMakerWindow = OpenAIWindow<PictureMakerFrame>;

TEST_F(PictureMakerWindow, ThePictureIsPreviewedDescribedHeardTwiceAndSavedByteForByte) {
    const std::string png = quilmo::testing::test_picture("png");
    // A picture takes two requests: the first returns the image, the second a description of it.
    // The replies are queued in that order.
    peer.queue_response(OpenAI::image_reply(png, "a teal square"));
    peer.queue_response(OpenAI::text_reply("A plain teal rectangle. It matches."));
    open();
    // An empty name falls back to "generated-image", which shows in the label, in the settings and
    // in the suggested file name.
    frame->name_field()->SetValue("");
    frame->description_field()->SetValue("A teal square");
    frame->on_create();
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Picture Maker - Creating image");
    ASSERT_TRUE(until([&] { return status_is("Status: Image ready."); })) << frame->status_text();
    EXPECT_EQ(frame->result_name()->GetLabel().utf8_string(), "generated-image.png");
    EXPECT_EQ(frame->result_field()->GetValue().utf8_string(),
              "A plain teal rectangle. It matches.");
    const wxBitmap shown = frame->preview()->GetBitmap();
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(shown.GetWidth(), 360);
    EXPECT_EQ(shown.GetHeight(), 360);
    // Moving the focus and repeating the announcement are timed steps, so the test moves the
    // scheduler's time by hand: after 300 ms the Save button has the focus, and another second
    // brings the second "Picture maker finished".
    scheduler.advance(300ms);
    EXPECT_TRUE(frame->save_button()->HasFocus());
    scheduler.advance(1s);
    ASSERT_TRUE(log.wait_heard("Picture maker finished"));
    const auto heard = spoken_by_us(log);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Picture maker finished"), 2);
    // Making a picture also stores the name and size for next time, under the name actually used
    // and not the empty one typed.
    const Json settings = load_json(platform::map_windows_path(PICTURE_MAKER_SETTINGS_FILE));
    EXPECT_EQ(settings["last_file_name"], "generated-image");
    EXPECT_EQ(settings["last_size"], "auto");

    const fs::path saved = dir / "out.png";
    prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.file_name, "generated-image.png");
        return std::optional<std::string>(saved.string());
    };
    frame->on_save_image();
    // cmp reads the original picture from standard input through "-" and exits with 0 if no byte
    // differs, so the picture is saved as received and not encoded again from the preview.
    EXPECT_EQ(platform::run_and_capture({"cmp", saved.string(), "-"}, 30s, {}, png).exit_code, 0);

    // Clear keeps what the user typed.
    frame->on_clear();
    EXPECT_EQ(frame->description_field()->GetValue().utf8_string(), "A teal square");
    EXPECT_EQ(frame->result_name()->GetLabel().utf8_string(), "No image generated.");
}

TEST_F(PictureMakerWindow, AJpegIsDescribedAsOneAFailedDescriptionStillShowsThePicture) {
    const std::string jpeg = quilmo::testing::test_picture("jpeg");
    peer.queue_response(OpenAI::image_reply(jpeg));
    // The picture request succeeds and the description fails. That failure must not reach the user
    // as an error, so the window still says "Image ready" and shows a fixed sentence in place of
    // the description.
    peer.queue_response(OpenAI::Reply{500, R"({"error": {"message": "Vision is down."}})"});
    open();
    frame->name_field()->SetValue("a/b:c?");
    frame->description_field()->SetValue("A photo");
    frame->on_create();
    ASSERT_TRUE(until([&] { return status_is("Status: Image ready."); })) << frame->status_text();
    // The three forbidden characters each become an underscore, and the name ends in .png although
    // the bytes are a JPEG.
    EXPECT_EQ(frame->result_name()->GetLabel().utf8_string(), "a_b_c_.png");
    EXPECT_EQ(frame->result_field()->GetValue().utf8_string(),
              "No automatic description was returned for this image.");
    EXPECT_TRUE(frame->save_button()->IsEnabled());
    const auto log_entries = peer.log();
    // The lines below index from the end of the log, so it must hold at least the picture request
    // and the description request.
    ASSERT_GE(log_entries.size(), 2u);
    // The last request is the description. Its data URL has to name the type of the bytes sent,
    // image/jpeg, whatever the file name says.
    EXPECT_NE(log_entries.back().body.find("\"image_url\":\"data:image/jpeg;base64,"),
              std::string::npos);
    EXPECT_NE(
        log_entries[log_entries.size() - 2].body.find(
            R"("tools":[{"type":"image_generation","action":"generate","quality":"medium","background":"auto",)"
            R"("size":"auto"}],"tool_choice":{"type":"image_generation"})"),
        std::string::npos);

    // A reply without a picture, and a request replaced by a newer one.
    peer.queue_response(OpenAI::text_reply("no picture"));
    frame->on_create();
    // rfind with position 0 asks whether the text begins with the prefix, so the wait ends on
    // whichever error comes and the next line checks its wording.
    ASSERT_TRUE(until([&] { return frame->status_text().rfind("Status: Error.", 0) == 0; }));
    EXPECT_EQ(frame->status_text(), "Status: Error. No image was returned.");
    frame->description_field()->SetValue("");
    frame->on_create();
    EXPECT_EQ(prompts.shown.back().first, "Type a description for the image.");
}

// Hostile answers to Create image pressed by Enter: each is said in a short sentence
// and the window goes on (a deep error value used to end the program).
TEST_F(PictureMakerWindow, HostileAnswersAreToldInAShortSentence) {
    // The title is empty, so a message has to come from the body's text, and the page is over
    // 200000 bytes, so that text has to be cut short.
    std::string page = "<!DOCTYPE html><html><head><title></title><style>p{}</style></head><body>";
    while (page.size() < 200000) page += "<p>The gateway could not reach the picture service.</p>";
    page += "</body></html>";
    const std::string deep =
        R"({"error": {"message": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    const struct {
        OpenAI::Reply reply;
        std::string said;  // the box's text; empty: checked for shortness only
    } cases[] = {
        {{400, deep}, "HTTP Error 400"},
        {{502, page, "text/html"}, ""},
        {{200, "<html><body>Proxy sign-in</body></html>", "text/html; charset=utf-8"},
         "The answer from OpenAI could not be read (status 200, text/html; charset=utf-8)."},
        {{200, "{\"output\": [" + std::string(30u << 20, ' ') + "]}"},
         "The answer from the service at " + peer.url().substr(8) +
             " was larger than 24 MB, more than is taken from it."},
    };
    // One window goes through all the cases, which shows that it can still be used after each
    // error.
    open();
    frame->description_field()->SetValue("A teal square");
    for (const auto& c : cases) {
        peer.queue_response(c.reply);
        // Boxes pile up in the list, so a new one is noticed by the count growing; the status may
        // still show the last case's error.
        const size_t boxes = prompts.shown.size();
        frame->create_button()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->create_button()));
        shell::testing::send_keys("Return");
        ASSERT_TRUE(until([&] { return prompts.shown.size() > boxes; })) << frame->status_text();
        const std::string text = prompts.shown.back().first;
        if (!c.said.empty()) {
            EXPECT_EQ(text, c.said);
        }
        EXPECT_LE(text.size(), 310u) << text.substr(0, 200);
        // No tag of an HTML page may reach the user, not even from a page whose text is used for
        // the message.
        EXPECT_EQ(text.find('<'), std::string::npos) << text.substr(0, 200);
        EXPECT_EQ(frame->status_text(), "Status: Error. " + text);
        EXPECT_TRUE(log.wait_heard("Error"));
        // Marks the log so that the next case has to hear an "Error" of its own.
        log.mark();
    }
    // Box 1 belongs to the second case, the long page. It is checked here by its opening words
    // because the table leaves the text out.
    EXPECT_EQ(prompts.shown[1].first.rfind("The gateway could not reach the picture service.", 0),
              0u)
        << prompts.shown[1].first;

    // A description of 10 MB is refused; the picture still shows.
    peer.queue_response(OpenAI::image_reply(quilmo::testing::test_picture("png")));
    peer.queue_response(OpenAI::text_reply(std::string(10u << 20, 'w')));
    frame->create_button()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->create_button()));
    shell::testing::send_keys("Return");
    ASSERT_TRUE(until([&] { return status_is("Status: Image ready."); })) << frame->status_text();
    EXPECT_EQ(frame->result_field()->GetValue().utf8_string(),
              "No automatic description was returned for this image.");
}

// Bytes that only look like a picture are not taken for one: nothing is described,
// nothing is offered for saving and no "finished" is heard.
TEST_F(PictureMakerWindow, AnAnswerThatIsNotAPictureIsSaidToBeNone) {
    const std::string png = quilmo::testing::test_picture("png");
    // The second sample starts with the first 40 bytes of a real PNG, which cover the 8-byte
    // signature and the 25-byte header chunk, and goes on with zeros. Checking the signature alone
    // would take it for a picture.
    const std::string not_pictures[] = {
        "<html><body>Your session has expired.</body></html>",
        png.substr(0, 40) + std::string(200, '\0'),
    };
    open();
    frame->description_field()->SetValue("A teal square");
    for (const std::string& bytes : not_pictures) {
        peer.queue_response(OpenAI::image_reply(bytes));
        const size_t boxes = prompts.shown.size();
        // Exactly one more request is expected, the one for the picture. A second would mean the
        // bytes had been sent on for a description.
        const size_t requests = peer.log().size();
        frame->create_button()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->create_button()));
        shell::testing::send_keys("Return");
        ASSERT_TRUE(until([&] { return prompts.shown.size() > boxes; })) << frame->status_text();
        EXPECT_EQ(prompts.shown.back().first, "The service's answer was not a picture.");
        EXPECT_EQ(frame->status_text(), "Status: Error. The service's answer was not a picture.");
        EXPECT_EQ(peer.log().size(), requests + 1) << "the bytes were sent to be described";
        EXPECT_FALSE(frame->save_button()->IsEnabled());
        EXPECT_TRUE(frame->picture().empty());
        EXPECT_TRUE(log.wait_heard("Error"));
        // Gives a delayed announcement the chance to come due and be heard before the log is
        // searched for it.
        scheduler.advance(1200ms);
        shell::testing::pump(50ms);
        const auto heard = spoken_by_us(log);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "Picture maker finished"), 0);
        log.mark();
    }
}

// A small PNG that declares 16,000 by 16,000 pixels, all of them there (rows of
// zeros pack tight): decoded, it takes 768 MB.
std::string picture_of_many_pixels(const fs::path& file) {
    // Each row is a filter byte and 3 bytes per pixel, 48001 zeros, and 16000 rows give the 768
    // MB. The rows go through one compressor in turn, so the script does not hold the whole
    // picture in memory either.
    const auto made = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import struct, sys, zlib\n"
         "w = h = 16000\n"
         "def chunk(t, d):\n"
         "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
         "z = zlib.compressobj(9)\n"
         "row = bytes(1 + 3 * w)\n"
         "body = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
         "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'"
         " + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))"
         " + chunk(b'IDAT', body) + chunk(b'IEND', b''))\n",
         file.string()},
        120s);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(made.exit_code, 0) << made.stderr_text;
    return read_bytes(file);
}

TEST_F(PictureMakerWindow, APictureDeclaringMorePixelsThanItMayIsRefusedBeforeItIsDecoded) {
    const std::string bomb = picture_of_many_pixels(dir / "many.png");
    // Under 2 MB, the reply stays far below the 24 MB limit even as text, so a refusal has to come
    // from the declared dimensions.
    ASSERT_LT(bomb.size(), 2u << 20);
    peer.queue_response(OpenAI::image_reply(bomb));
    // Queued for the case that the picture is accepted after all: the window would then reach
    // "Image ready", and the test would fail on its status instead of waiting for a reply.
    peer.queue_response(OpenAI::text_reply("A black square."));
    open();
    frame->description_field()->SetValue("A black square");
    frame->create_button()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->create_button()));
    shell::testing::send_keys("Return");
    // Either end stops the wait, so a wrong outcome shows at once in the check below and not as a
    // timeout.
    ASSERT_TRUE(until([&] {
        return status_is("Status: Image ready.") ||
               frame->status_text().rfind("Status: Error.", 0) == 0;
    })) << frame->status_text();
    const std::string said =
        "The picture the service sent is too large to show: it declares 16000 by 16000 pixels.";
    EXPECT_EQ(frame->status_text(), "Status: Error. " + said);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, said);
    EXPECT_FALSE(frame->save_button()->IsEnabled());
}

// A loopback service that answers every connection with bytes that are not HTTP.
class NotHttpService {
  public:
    NotHttpService() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the system picks a free one. getsockname then reads back
        // which it was, and host() passes it on.
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            // Serves one connection at a time and ends when accept fails, which the destructor
            // brings about.
            for (int peer; (peer = ::accept(listener_, nullptr, nullptr)) >= 0;) {
                const std::string banner = "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n";
                // The result does not matter: a client that has already hung up is no concern of
                // this service.
                [[maybe_unused]] auto sent = ::send(peer, banner.data(), banner.size(), 0);
                ::shutdown(peer, SHUT_RDWR);
                ::close(peer);
            }
        });
    }
    // On Linux, shutting down a listening socket wakes a blocked accept with an error, and the
    // loop ends. The descriptor is closed after the join, so the thread cannot call accept on a
    // number that has been given to something else.
    ~NotHttpService() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(PictureMakerWindow, AServiceThatDoesNotAnswerInHttpIsSaidToBeOne) {
    NotHttpService service;
    // Plain http, so the client reads the banner itself as the start of an answer and not as part
    // of a TLS handshake.
    open("http://" + service.host());
    frame->description_field()->SetValue("A teal square");
    frame->create_button()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->create_button()));
    shell::testing::send_keys("Return");
    ASSERT_TRUE(until([&] { return !prompts.shown.empty(); })) << frame->status_text();
    EXPECT_EQ(prompts.shown.back().first,
              "The service at " + service.host() + " did not answer in HTTP.");
}

TEST_F(PictureMakerWindow, ACancelledPictureStillShowsAndOneSupersededByANewerRequestIsDropped) {
    const std::string png = quilmo::testing::test_picture("png");
    OpenAI::Reply slow{200, OpenAI::image_reply(png).dump()};
    // Long enough for the cancel to arrive while the request is open.
    slow.delay = 700ms;
    peer.queue_response(slow);
    peer.queue_response(OpenAI::text_reply("First."));
    open();
    frame->name_field()->SetValue("first");
    frame->description_field()->SetValue("One");
    frame->on_create();
    // Cancelling does not discard the picture: if it arrives and no newer request was made, it is
    // shown under the name it was asked for.
    frame->on_cancel();
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Picture Maker - Cancelling");
    ASSERT_TRUE(until([&] { return status_is("Status: Image ready."); }));
    EXPECT_EQ(frame->result_name()->GetLabel().utf8_string(), "first.png");

    // A slow request cancelled and replaced: only the newer one's picture shows.
    peer.queue_response(slow);
    frame->name_field()->SetValue("old");
    frame->on_create();
    frame->on_cancel();
    // Queued behind the slow picture for the newer request. The description that follows it and
    // one for the older request come after, so a dropped picture that was described anyway would
    // still find a reply.
    peer.queue_response(OpenAI::image_reply(png));
    peer.queue_response(OpenAI::text_reply("New."));
    peer.queue_response(OpenAI::text_reply("Old."));
    frame->name_field()->SetValue("new");
    frame->on_create();
    ASSERT_TRUE(until([&] { return status_is("Status: Image ready."); }));
    EXPECT_EQ(frame->result_name()->GetLabel().utf8_string(), "new.png");
    // Waits in real time, since the delay is the peer's and not the scheduler's. 1200 ms is more
    // than the 700 ms delay, so the old picture has had time to arrive.
    shell::testing::pump(1200ms);
    // Runs whatever the late answer posted. Without this the name could look right merely because
    // the old result was still in the queue.
    scheduler.run_posted();
    EXPECT_EQ(frame->result_name()->GetLabel().utf8_string(), "new.png");
}

}  // namespace
