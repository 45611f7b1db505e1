/*
 * Drives the transcription client through submission, polling, summary and chapter making against
 * a loopback server with scripted answers. A poll takes its status from states_, and the last
 * state comes with the body in completed_, so a test describes a whole job by setting these two.
 * Time is virtual: the client's pauses advance clock_, which lets limits and elapsed seconds be
 * checked exactly. The plain tests at the end need no server and cover the formatting of
 * transcripts, chapter sections, cached chapters and summaries.
 */
#include "mediacentre/engine/transcription.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"
#include "shell/diagnostics.h"
#include "shell/variant.h"

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;
using namespace quilmo::media::testing;

// The submit handler compares the whole authorization header with this, so a scheme word in front
// of the key would be refused. The same text is searched for in the diagnostics file, where it
// must not appear.
const std::string SERVICE_KEY = "0123456789abcdef0123456789abcdef";

// Holds the scripted answers and what the client sent. The handlers run on the server's threads
// and use these members under mutex_; a test sets them before a call and reads them after the call
// has returned.
class TranscriptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fresh_folder("transcription");
        ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", "1", 1);
        // Diagnostics are written into the test's own folder, which is where log() reads them
        // back.
        shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics, folder_);
        auto& s = server_.server();
        s.Post("/v2/transcript", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Counted before the key is looked at, so a refused request counts as well and zero
            // means that nothing arrived.
            ++requests_;
            if (req.get_header_value("authorization") != SERVICE_KEY) {
                res.status = 401;
                res.set_content(R"({"error":"Authentication error"})", "application/json");
                return;
            }
            submitted_ = json::parse(req.body);
            content_type_ = req.get_header_value("content-type");
            res.set_content(R"({"id":"tr-1","status":"queued"})", "application/json");
        });
        s.Get(R"(/v2/transcript/([^/]+))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  ++requests_;
                  polled_id_ = req.matches[1];
                  const size_t n = polls_++;
                  // n is the number of polls before this one. With the four default states, polls
                  // 0 to 2 give a bare status and poll 3 falls through to the full body. Later
                  // polls repeat the last state.
                  if (n + 1 < states_.size()) {
                      res.set_content(json{{"id", "tr-1"}, {"status", states_[n]}}.dump(),
                                      "application/json");
                      return;
                  }
                  // A copy takes the status, so completed_ remains as the test wrote it.
                  json done = completed_;
                  done["status"] = states_.back();
                  res.set_content(done.dump(), "application/json");
              });
        s.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++requests_;
            submitted_ = json::parse(req.body);
            res.set_content(summary_reply_, "application/json");
        });
        // Answers a HEAD request for whatever path with 200 before routing. An episode address
        // such as /episode.mp3 has no route here and would otherwise look missing to a client that
        // checks it first.
        s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "HEAD") {
                res.status = 200;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.start();
        point_services_at(server_.base());
        WebServiceSettings ws = web_service_settings();
        ws.assemblyai_api_key = SERVICE_KEY;
        set_web_service_settings(ws);
        // A virtual clock: each pause moves it on, nothing really waits.
        clock_ = std::chrono::steady_clock::now();
        // The first function tells the time and the second stands for the pause. Both use this
        // fixture's clock_.
        set_transcription_timing_for_testing(
            {[this] { return clock_; }, [this](std::chrono::milliseconds d) { clock_ += d; }});
    }
    // The timing functions hold a pointer to the fixture, so they have to be withdrawn before it
    // is destroyed.
    void TearDown() override {
        set_transcription_timing_for_testing({});
        ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
    }
    std::string log() const { return read_bytes(folder_ / "media_centre_diagnostics.txt"); }

    std::filesystem::path folder_;
    LoopbackServer server_;
    std::mutex mutex_;
    int requests_ = 0;
    // Position in states_. A test that replays a job has to set it back to 0, or the next poll
    // goes on from where the last job stopped.
    size_t polls_ = 0;
    json submitted_;
    std::string content_type_, polled_id_;
    std::vector<std::string> states_ = {"queued", "queued", "processing", "completed"};
    json completed_ = json::object();
    std::string summary_reply_;
    std::chrono::steady_clock::time_point clock_;
};

TEST_F(TranscriptionTest, QueuedProcessingCompletedGivesTheReviewText) {
    // The utterances win over the whole text. B says nothing and is left out, yet c is still
    // Speaker 3, because the number comes from the letter and not from the order of appearance.
    // The last text has 111 characters, too many for one line, and breaks at its only space.
    completed_ =
        json{{"text", "whole text"},
             {"utterances",
              json::array({json{{"speaker", "A"}, {"text", " Hello there. "}},
                           json{{"speaker", "B"}, {"text", ""}},
                           json{{"speaker", "c"},
                                {"text", std::string(30, 'w') + " " + std::string(80, 'x')}}})}};
    std::vector<std::string> statuses;
    const auto [text, id] = transcribe_podcast_episode_url(
        server_.url("/episode.mp3"), [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_EQ(id, "tr-1");
    EXPECT_EQ(polled_id_, "tr-1");
    // The server says queued twice, but the callback hears it once: only a change of status is
    // reported.
    EXPECT_EQ(statuses, (std::vector<std::string>{"queued", "processing", "completed"}));
    EXPECT_EQ(text, "Speaker 1:\r\nHello there.\r\n\r\nSpeaker 3:\r\n" + std::string(30, 'w') +
                        "\r\n" + std::string(80, 'x'));
    // The ordered JSON type keeps the keys as they stood in the body, so this checks their order
    // as well as their presence.
    std::vector<std::string> keys;
    for (auto it = submitted_.begin(); it != submitted_.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"audio_url", "language_detection", "speech_models",
                                              "speaker_labels"}));
    EXPECT_EQ(submitted_["audio_url"], server_.url("/episode.mp3"));
    EXPECT_EQ(submitted_["speech_models"], json({"universal-3-5-pro", "universal-2"}));
    EXPECT_EQ(submitted_["speaker_labels"], true);
    EXPECT_EQ(content_type_, "application/json");
    EXPECT_EQ(log().find(SERVICE_KEY), std::string::npos);
}

TEST_F(TranscriptionTest, SummaryChaptersFromSections) {
    states_ = {"processing", "completed"};
    // Five sections give three chapters. The start may be a number or a text, under start or
    // start_ms. The one at 290000 is dropped because it lies before the 300000 already taken, and
    // the bare 7 because it is not an object.
    completed_ = json{
        {"speech_understanding",
         {{"response",
           {{"summarization",
             {{"summary",
               json::array(
                   {json{{"start", 45000}, {"headline", "Intro"}, {"text", "Intro and welcome"}},
                    json{{"start", "300000"}, {"headline", "Weather"}, {"text", "Rain  expected"}},
                    json{{"start", 290000}, {"gist", "Late"}}, json{{"start_ms", 400000}},
                    7})}}}}}}}};
    std::vector<std::string> statuses;
    const auto [chapters, id] = create_summary_podcast_chapters(
        server_.url("/ep.mp3"), [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_EQ(id, "tr-1");
    EXPECT_EQ(submitted_["speaker_labels"], false);
    EXPECT_EQ(
        submitted_["speech_understanding"],
        json::parse(
            R"({"request":{"summarization":{"summary_type":"paragraph","effort":"medium"}}})"));
    ASSERT_EQ(chapters.size(), 4u);
    // The first section begins at 45000, so a chapter at 0 is put before it to cover the opening.
    EXPECT_EQ(chapters[0].title, "Start of episode");
    EXPECT_EQ(chapters[0].start_ms, 0);
    // The headline Intro already begins the text, so it is not said twice. Weather does not occur
    // in its text, so the two are joined, and the doubled blank is reduced to one.
    EXPECT_EQ(chapters[1].title, "Intro and welcome");
    EXPECT_EQ(chapters[2].title, "Weather. Rain expected");
    EXPECT_EQ(chapters[2].start_ms, 300000);
    // The section at 400000 has no words of its own and gets a numbered title; it is the third
    // chapter after the opening one.
    EXPECT_EQ(chapters[3].title, "Summary chapter 3");
    const std::string diagnostics = log();
    EXPECT_NE(
        diagnostics.find("Suggested chapters: summary transcript submitted: transcript_id=tr-1"),
        std::string::npos);
    EXPECT_NE(
        diagnostics.find(
            "Suggested chapters: poll: transcript_id=tr-1; status=processing; elapsed_seconds=0"),
        std::string::npos);
    // The second poll comes one pause of five virtual seconds after the first.
    EXPECT_NE(diagnostics.find("status=completed; elapsed_seconds=5"), std::string::npos);
    EXPECT_NE(diagnostics.find("section_count=5; chapter_count=4"), std::string::npos);
    EXPECT_NE(
        diagnostics.find("Experimental summary chapters complete: transcript_id=tr-1; count=4"),
        std::string::npos);
    EXPECT_EQ(diagnostics.find(SERVICE_KEY), std::string::npos);

    // What is written to the cache reads back as equal chapters, under the version the reader
    // accepts.
    const json cache = serialize_chapters(chapters);
    EXPECT_EQ(cache["version"], 3);
    EXPECT_EQ(deserialize_chapters(cache), chapters);
}

TEST_F(TranscriptionTest, NoKeyMeansNothingIsSent) {
    WebServiceSettings ws = web_service_settings();
    ws.assemblyai_api_key.clear();
    set_web_service_settings(ws);
    // Each entry point checks the key for itself, before it sends anything. The plus sign makes
    // the lambdas function pointers of one type, so that they fit in one list.
    for (auto call : {+[] { request_assemblyai_transcription("https://a"); },
                      +[] { transcribe_podcast_episode_url("https://a"); },
                      +[] { create_summary_podcast_chapters("https://a"); },
                      +[] { summarize_assemblyai_transcript("tr-1"); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), NO_ASSEMBLYAI_KEY_MESSAGE);
        }
    }
    EXPECT_EQ(requests_, 0);
    // A wrong key is not caught beforehand: it is sent, refused with 401 and reported as an HTTP
    // error instead of the missing-key message.
    ws.assemblyai_api_key = "wrong";
    set_web_service_settings(ws);
    EXPECT_THROW(request_assemblyai_transcription("https://a"), HttpStatusError);
}

TEST_F(TranscriptionTest, WaitingStopsOnErrorLimitOrCancel) {
    // Gives the message of the exception, or a marker text when nothing was thrown, so a wait that
    // wrongly succeeds fails the comparison.
    auto error_of = [&](auto&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(none)");
    };
    states_ = {"queued", "error"};
    completed_ = json{{"error", "Audio file could not be downloaded"}};
    EXPECT_EQ(error_of([] { wait_for_assemblyai_transcription("tr-1"); }),
              "Audio file could not be downloaded");
    polls_ = 0;
    // Without an error text in the reply the client uses its own wording.
    completed_ = json::object();
    EXPECT_EQ(error_of([] { wait_for_assemblyai_transcription("tr-1"); }),
              "Unknown transcription error.");

    polls_ = 0;
    // Far more states than the wait can use up, so only the limit or the cancel check can end it.
    states_ = std::vector<std::string>(100, "processing");
    // The limit is looked at after a poll. At 10 seconds the wait is still within 12, so it pauses
    // once more, and the poll at 15 seconds is the last.
    EXPECT_EQ(error_of([] { wait_for_assemblyai_transcription("tr-1", {}, 12); }),
              "Transcription did not complete within 12 seconds.");
    EXPECT_EQ(polls_, 4u);  // at 0, 5, 10 and 15 seconds

    polls_ = 0;
    std::atomic<int> checks{0};
    EXPECT_EQ(error_of([&] {
                  // The cancel check says yes at its 31st call. Only two polls have been made by
                  // then, so the check runs many times within one pause; asked once a poll, it
                  // would take some thirty polls to stop.
                  wait_for_assemblyai_transcription("tr-1", {}, std::nullopt, {},
                                                    [&] { return ++checks > 30; });
              }),
              TRANSCRIPTION_CANCELLED_MESSAGE);
    EXPECT_EQ(polls_, 2u);
}

TEST_F(TranscriptionTest, SummaryRequestAndAnswers) {
    summary_reply_ = R"({"choices":[{"message":{"content":"  A summary.  "}}]})";
    EXPECT_EQ(summarize_assemblyai_transcript("tr-9"), "A summary.");
    EXPECT_EQ(submitted_["model"], "claude-sonnet-4-6");
    EXPECT_EQ(submitted_["transcript_id"], "tr-9");
    EXPECT_EQ(submitted_["max_tokens"], 1000);
    const std::string instruction = submitted_["messages"][0]["content"];
    EXPECT_NE(instruction.find("blind listener"), std::string::npos);
    EXPECT_NE(instruction.find("Main points"), std::string::npos);
    // The placeholder has 16 characters and the two line breaks before it make 18. It has to close
    // the instruction.
    EXPECT_EQ(instruction.substr(instruction.size() - 18), "\n\n{{ transcript }}");
    // A reply without choices is an error, not an empty summary. A blank content further down is
    // refused too, with a message of its own.
    summary_reply_ = R"({"id":"x"})";
    EXPECT_THROW(summarize_assemblyai_transcript("tr-9"), std::runtime_error);
    try {
        // A blank ID counts as none and is refused with its own message.
        summarize_assemblyai_transcript(" ");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No transcript ID is available for summary.");
    }
    summary_reply_ = R"({"choices":[{"message":{"content":"  "}}]})";
    try {
        summarize_assemblyai_transcript("tr-9");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No summary text was returned.");
    }
}

TEST(TranscriptText, SpeakersWrappingAndFallbacks) {
    // A single letter becomes its place in the alphabet, in either case. A number is kept, as text
    // or as a JSON number, null becomes UNKNOWN, and other names are trimmed and put in capitals.
    EXPECT_EQ(normalise_transcript_speaker_name("A"), "Speaker 1");
    EXPECT_EQ(normalise_transcript_speaker_name("c"), "Speaker 3");
    EXPECT_EQ(normalise_transcript_speaker_name("12"), "Speaker 12");
    EXPECT_EQ(normalise_transcript_speaker_name(json()), "Speaker UNKNOWN");
    EXPECT_EQ(normalise_transcript_speaker_name(7), "Speaker 7");
    EXPECT_EQ(normalise_transcript_speaker_name(" host "), "Speaker HOST");

    // Ends as 251 characters after the trim, so it cannot fit on two lines of 100.
    std::string words;
    while (words.size() < 250) words += "ordinary ";
    const std::string wrapped = wrap_transcript_text_for_review(base::trim(words));
    // The line ends are reduced to a bare newline first; a leftover carriage return would count as
    // a character of the line.
    for (const auto& line : base::split(base::replace_all(wrapped, "\r\n", "\n"), '\n'))
        EXPECT_LE(line.size(), 100u);
    // At 130 characters this exceeds the line limit, but a word is not cut: it stands alone on its
    // line and the address stays usable.
    const std::string address = "https://example.org/" + std::string(110, 'a');
    EXPECT_EQ(wrap_transcript_text_for_review("see " + address + " ok"),
              "see\r\n" + address + "\r\nok");
    // A short line keeps its inner blanks and loses those at its ends. The tab after four columns
    // becomes four blanks, and the empty line between paragraphs stays.
    EXPECT_EQ(wrap_transcript_text_for_review("a  b\tc\r\n\r\n  d  "), "a  b    c\r\n\r\nd");

    const json empty_utterances = {
        {"text", " all of it "},
        {"utterances", json::array({json{{"speaker", "A"}, {"text", " "}}})}};
    // When no utterance has words left after trimming, the whole text is used instead.
    EXPECT_EQ(format_assemblyai_transcript(empty_utterances), "all of it");
    EXPECT_EQ(format_assemblyai_transcript(json::object(), false),
              "No transcript text was returned.");
}

TEST(TranscriptText, SectionsAndCacheValues) {
    EXPECT_EQ(assemblyai_summary_chapter_sections(json::array()), json::array());
    EXPECT_EQ(assemblyai_summary_chapter_sections(json{{"chapters", json::array({1})}}),
              json::array({1}));
    // An empty summary does not end the search, so the sections key is tried next. In the case
    // after this one, a list nested in speech_understanding wins over chapters at the top.
    EXPECT_EQ(
        assemblyai_summary_chapter_sections(json{{"summary", ""}, {"sections", json::array({2})}}),
        json::array({2}));
    EXPECT_EQ(
        assemblyai_summary_chapter_sections(
            json{{"speech_understanding", {{"summaries", {{"results", {3}}}}}}, {"chapters", {4}}}),
        json::array({3}));
    EXPECT_EQ(
        summary_chapter_display_text(json{{"headline", "Weather"}, {"text", "Rain expected"}}, "f"),
        "Weather. Rain expected");
    // The summary word already occurs in the title, so the title stands alone.
    EXPECT_EQ(
        summary_chapter_display_text(json{{"title", "Big news today"}, {"summary", "news"}}, "f"),
        "Big news today");
    EXPECT_EQ(summary_chapter_display_text(5, "f"), "f");

    const json v2 = {{"version", 2}, {"chapters", {{{"title", "A"}, {"start_ms", 0}}}}};
    EXPECT_TRUE(deserialize_chapters(v2).empty());
    // A version given as the text 3 is accepted. The chapter at 1500 is dropped because it goes
    // back behind 2000, the fourth has no readable start and the 5 is no object, so two remain.
    // The start 2000.7 is cut to 2000.
    const json text3 = {{"version", "3"},
                        {"chapters",
                         {{{"title", " A  b "}, {"start_ms", "1000"}},
                          {{"title", ""}, {"start_ms", 2000.7}},
                          {{"title", "back"}, {"start_ms", 1500}},
                          {{"start_ms", "x"}},
                          5}}};
    const auto chapters = deserialize_chapters(text3);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "A b");
    EXPECT_EQ(chapters[0].start_ms, 1000);
    // An empty title is replaced by one numbered by place.
    EXPECT_EQ(chapters[1].title, "Suggested chapter 2");
    EXPECT_EQ(chapters[1].start_ms, 2000);
    EXPECT_TRUE(
        deserialize_chapters(json{{"version", "3.0"}, {"chapters", json::array()}}).empty());
    EXPECT_TRUE(deserialize_chapters(json{{"chapters", {{{"title", "A"}}}}})
                    .empty());  // absent version is 0
}

TEST(TranscriptText, SummaryMadePlain) {
    // Heading marks, list marks and numbers, bold, underline and code marks go, but their words
    // stay. A run of empty lines shrinks to one, and the line end at the close is removed.
    EXPECT_EQ(clean_podcast_summary_text(
                  "## Main points\r\n1) **Bold** start\n\n\n\n\n- item `code` __u__\n* x\n"),
              "Main points\nBold start\n\nitem code u\nx");
    EXPECT_EQ(clean_podcast_summary_text(" \n "), "No summary text was returned.");
    // Two million characters between the marks must come through whole, so matching must not need
    // a stack that grows with the length of the run.
    const std::string run(2'000'000, 'a');
    EXPECT_EQ(clean_podcast_summary_text("**" + run + "** `x`"), run + " x");
    // A mark that is never closed is ordinary text and stays.
    EXPECT_EQ(clean_podcast_summary_text("__" + run), "__" + run);
}

}  // namespace
}  // namespace quilmo::media
