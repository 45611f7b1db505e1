// FileQuestions' and PictureMaker's clients against the loopback OpenAI peer, and
// the texts they make of the replies.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "cloudtools/file_questions_client.h"
#include "cloudtools/picture_maker_desktop.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools;
using namespace quilmo::cloudtools::file_questions;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;
using OpenAI = quilmo::testing::OpenAIPeer;

namespace {

// The peer is constructed with this key and the client is given the same one, so the two have to
// agree.
constexpr const char* OPENAI_KEY = "sk-test-0123456789";

// GoogleTest builds a new fixture for each test, so the peer's log, its stored files, the clock
// and the recorded waits start empty. A test gets its client from client(), feeds it files from
// document() and then checks what the peer saw.
class OpenAIDocuments : public ::testing::Test {
  protected:
    // The peer uses its own certificate, so its file is named in the environment before a client
    // is made. TearDown removes the variable again so that it does not leak into later tests of
    // the same process.
    void SetUp() override {
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
    }
    void TearDown() override { ::unsetenv("QUILMO_SERVICE_CA_FILE"); }
    // The clock functions capture the fixture, not the local client, so returning the client by
    // value is harmless, but the client must not outlive the fixture.
    OpenAIClient client() {
        OpenAIClient c(OPENAI_KEY, peer.url());
        // Time moves only by the waits of the polling.
        c.set_clock([this] { return std::chrono::steady_clock::time_point(now); },
                    [this](std::chrono::milliseconds d) {
                        // A wait returns at once and moves the clock by its length, so a minute of
                        // polling costs no real time and its waits can still be compared one by
                        // one.
                        now += d;
                        waits.push_back(d);
                    });
        return c;
    }
    // The extension in the name decides how prepare_document treats the file, and the size decides
    // how many upload chunks it makes; the content itself is filler.
    fs::path document(const std::string& name, std::size_t bytes) {
        const fs::path f = dir / name;
        write_bytes(f, std::string(bytes, 'd'));
        return f;
    }
    // Keeps the order in which the requests were logged, so a comparison with a whole list also
    // shows that no other request of that method was made.
    std::vector<std::string> paths(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& r : peer.log())
            if (r.method == method) out.push_back(r.path);
        return out;
    }
    OpenAI peer{OPENAI_KEY};
    TempDir dir;
    std::chrono::steady_clock::duration now{0};
    std::vector<std::chrono::milliseconds> waits;
};

// A quote would end the quoted file name early, and a CR or LF would begin a new header line.
// Percent-encoded, the name becomes Q %223%22%0Dreport%0A.txt. Python builds the expected bytes
// independently, with the same fixed boundary.
TEST_F(OpenAIDocuments, TheMultipartBodyIsPythonsAndTheFileNameCannotBreakItsHeader) {
    const std::string name = "Q \"3\"\rreport\n.txt";
    const MultipartFrame frame = multipart_frame("----QuilmoUpload1700000000000", name);
    const auto golden = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import sys\n"
         "b = '----QuilmoUpload1700000000000'\n"
         "name = sys.argv[1].replace('\"', '%22').replace('\\r', '%0D').replace('\\n', '%0A')\n"
         "head = ('--' + b + '\\r\\n' + 'Content-Disposition: form-data; "
         "name=\"purpose\"\\r\\n\\r\\nuser_data\\r\\n'"
         " + '--' + b + '\\r\\n' + 'Content-Disposition: form-data; name=\"file\"; filename=\"' + "
         "name + "
         "'\"\\r\\n' + 'Content-Type: application/octet-stream\\r\\n\\r\\n')\n"
         "sys.stdout.buffer.write(head.encode() + b'DATA' + ('\\r\\n--' + b + "
         "'--\\r\\n').encode())",
         name},
        std::chrono::seconds(30));
    // DATA stands where the file's bytes go, between the preamble and the closing boundary.
    EXPECT_EQ(frame.preamble + "DATA" + frame.closing, golden.stdout_text);

    // Sent: one progress report for one chunk, and the peer reads the name as written.
    std::vector<std::uint64_t> reports;
    const std::string id =
        client().upload_file(document("Report \"one\".txt", 262144),
                             [&](std::uint64_t sent, std::uint64_t) { reports.push_back(sent); });
    EXPECT_FALSE(id.empty());
    // 262144 bytes fill one chunk exactly, so this also shows that no second report follows for an
    // empty remainder.
    EXPECT_EQ(reports, std::vector<std::uint64_t>{262144});
    const auto upload = peer.uploads().back();
    EXPECT_EQ(upload.filename, "Report %22one%22.txt");
    EXPECT_EQ(upload.purpose, "user_data");
    EXPECT_EQ(upload.bytes, 262144u);
}

// The upper-case XLSX shows that the extension is matched without regard to case. A spreadsheet
// needs the upload alone, hence a single POST, while a text file also needs a search index that is
// polled until ready or out of time.
TEST_F(OpenAIDocuments, SpreadsheetsGoToTheInterpreterAndOtherDocumentsToAnIndexPolledForAMinute) {
    auto c = client();
    const UploadedDocument sheet = c.prepare_document(document("report.XLSX", 10));
    EXPECT_EQ(sheet.mode, "code_interpreter");
    EXPECT_EQ(sheet.batch_status, "ready");
    EXPECT_TRUE(paths("POST") == std::vector<std::string>{"/v1/files"});

    // The batch stays in progress through all the polls, which drives the preparation into its
    // time limit.
    peer.script_next_batch({"in_progress"});
    std::vector<std::string> statuses;
    const UploadedDocument slow =
        c.prepare_document(document("notes.txt", 10), nullptr, {},
                           [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_EQ(slow.mode, "file_search");
    EXPECT_EQ(slow.batch_status, "in_progress");
    EXPECT_FALSE(slow.vector_store_id.empty());
    // 30 waits of 2 seconds make the 60-second limit. Running out is not an error: the document
    // comes back with its last status and can still be asked about, as the question below shows.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(30, std::chrono::seconds(2)));
    // Two texts for 30 waits: the status is told per stage, not per poll.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Creating file search index...",
                                                  "Preparing document for question answering..."}));

    // The list keeps the waits of the slow document, so it is emptied before checking that a batch
    // completed at the first look causes none.
    waits.clear();
    peer.script_next_batch({"completed"});
    EXPECT_EQ(c.prepare_document(document("done.md", 10)).batch_status, "completed");
    EXPECT_TRUE(waits.empty());

    // The question: its body in order, and the answer as plain text.
    peer.queue_response(OpenAI::text_reply("**Yes**, it is `fine`."));
    EXPECT_EQ(c.ask_question(slow, "Is it fine?"), "Yes, it is fine.");
    const auto asked = peer.log().back();
    EXPECT_EQ(asked.path, "/v1/responses");
    // The body is compared as a string, so the order of the fields counts as well as their values.
    // The index id is the one part that differs between runs and is spliced in.
    EXPECT_EQ(
        asked.body,
        R"({"model":"gpt-5.2","instructions":"You are a file Q&A assistant.\nReturn only the answer in plain )"
        R"(text.\nDo not use Markdown.\nDo not include HTML.\nDo not add preambles.","input":[{"role":"user",)"
        R"("content":[{"type":"input_text","text":"Is it fine?"}]}],"tools":[{"type":"file_search",)"
        R"("vector_store_ids":[")" +
            slow.vector_store_id + R"("]}]})");

    // A refused index deletion still deletes the file.
    peer.refuse_next("/v1/vector_stores/", 500, "oops");
    c.cleanup_document(slow);
    const auto files = peer.live_files();
    // The sheet and done.md were not cleaned up and are still on the peer, so the test looks for
    // this one id instead of an empty list.
    EXPECT_EQ(std::count(files.begin(), files.end(), slow.file_id), 0);
}

TEST_F(OpenAIDocuments, APreparationCancelledOrFailedAfterTheUploadDeletesWhatItMade) {
    std::atomic<bool> cancel{false};
    peer.script_next_batch({"in_progress"});
    auto c = client();
    // Replaces the fixture's clock. The first wait sets the flag, so the cancel arrives when both
    // the file and the index already exist and have to be removed.
    c.set_clock([this] { return std::chrono::steady_clock::time_point(now); },
                [&](std::chrono::milliseconds d) {
                    now += d;
                    cancel = true;  // noticed before the next wait, not during this one
                });
    try {
        c.prepare_document(document("talk.pdf", 100), &cancel);
        ADD_FAILURE() << "not cancelled";
    } catch (const RequestError& error) {
        EXPECT_STREQ(error.what(), "Operation cancelled.");
    }
    // Checked without waiting: the deletions are finished before the exception reaches the caller.
    EXPECT_TRUE(peer.live_files().empty());
    EXPECT_TRUE(peer.live_stores().empty());

    // Here the upload succeeds and creating the index fails, so there is a file to remove but no
    // index. The service's own message must survive the clean-up.
    peer.refuse_next("/v1/vector_stores", 400,
                     R"({"error": {"message": "Vector stores are not available."}})");
    try {
        client().prepare_document(document("talk2.pdf", 100));
        ADD_FAILURE();
    } catch (const RequestError& error) {
        EXPECT_STREQ(error.what(), "Vector stores are not available.");
    }
    EXPECT_TRUE(peer.live_files().empty());

    // A cancel during the upload stops it between chunks: the peer keeps nothing.
    std::atomic<bool> stop{false};
    // Three chunks are due. The report after the first sets the flag, and it is seen before the
    // next chunk goes out.
    try {
        client().upload_file(
            document("big.txt", 3 * 262144), [&](std::uint64_t, std::uint64_t) { stop = true; },
            &stop);
        ADD_FAILURE();
    } catch (const RequestError& error) {
        EXPECT_STREQ(error.what(), "Operation cancelled.");
    }
    EXPECT_TRUE(peer.live_files().empty());
}

TEST_F(OpenAIDocuments, RepliesBecomePlainTextAndRefusalsTheServicesWords) {
    const struct {
        OpenAI::Json reply;
        const char* text;
    } replies[] = {
        {OpenAI::text_reply("  plain  "), "plain"},
        {OpenAI::parts_reply({" one ", "", "two"}), "one\n\ntwo"},
        // The SDKs' convenience field, when a proxy passes it on, is taken as it is.
        {OpenAI::Json{{"output_text", " as given "}}, "as given"},
        {OpenAI::Json{{"output", OpenAI::Json::array()}}, "No text returned."},
    };
    // Parts are trimmed, empty ones skipped and the rest joined by a blank line: " one ", "" and
    // "two" give "one\n\ntwo". An empty output gives a fixed sentence, not an empty string.
    for (const auto& r : replies) EXPECT_EQ(extract_output_text(r.reply), r.text);
    const struct {
        const char* in;
        const char* out;
    } marks[] = {
        {"**bold** __under__ `code` ```block```", "bold under code block"},
        {"# Heading\r\n* item\r\n\r\n   next *single*", "# Heading\n* item\n\nnext *single*"},
        {"a\rb", "a\nb"},
    };
    // Double marks and backticks go, while headings, bullets and single asterisks stay. CRLF and a
    // lone CR both become LF, and the indent before "next" is dropped.
    for (const auto& m : marks) EXPECT_EQ(strip_markdown_for_display(m.in), m.out);

    auto c = client();
    const struct {
        int status;
        const char* body;
        const char* message;
    } refusals[] = {
        {400, R"({"error": {"message": "Invalid input."}})", "Invalid input."},
        {400, R"({"detail": "odd"})", R"({"detail": "odd"})"},
        {502, "Bad gateway", "Bad gateway"},
        {503, "", "HTTP Error 503"},
    };
    // The message is chosen in steps: error.message if there is one, else the body as it came,
    // else the bare status, as with 503 and an empty body.
    for (const auto& r : refusals) {
        peer.refuse_next("/v1/responses", r.status, r.body);
        try {
            c.json_request("POST", "/responses", nullptr);
            ADD_FAILURE();
        } catch (const RequestRefused& error) {
            EXPECT_STREQ(error.what(), r.message);
        }
    }
}

TEST_F(OpenAIDocuments, HostileAnswersAreRefusedInAShortSentence) {
    auto c = client();
    // 100000 nested arrays where a string is expected. Code that recurses once per level, to
    // parse, print or free the value, could run out of stack.
    const std::string deep =
        R"({"error": {"message": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    const struct {
        OpenAI::Reply reply;
        std::string said;
    } cases[] = {
        {{200, "<html><body>Sign in to the proxy</body></html>", "text/html"},
         "The answer from OpenAI could not be read (status 200, text/html)."},
        {{200, "\"" + std::string(10u << 20, 'a') + "\""},
         "The answer from the service at " + peer.url().substr(8) +
             " was larger than 8 MB, more than is taken from it."},
        {{400, deep}, "HTTP Error 400"},
        {{500, "<html><head><title>500 Internal Server Error</title></head></html>", "text/html"},
         "500 Internal Server Error"},
    };
    const Json question = {{"model", QUESTION_MODEL}};
    for (const auto& k : cases) {
        peer.queue_response(k.reply);
        try {
            c.json_request("POST", "/responses", &question);
            ADD_FAILURE() << k.said;
        } catch (const RequestError& error) {
            EXPECT_EQ(error.what(), k.said);
        }
    }
    // An upload refused with a deep value, or a long page, is a short sentence too.
    peer.refuse_next("/v1/files", 400, deep);
    try {
        c.upload_file(document("a.txt", 10));
        ADD_FAILURE();
    } catch (const RequestRefused& error) {
        EXPECT_STREQ(error.what(), "HTTP Error 400");
    }
}

TEST(PictureMakerNames, FileNamesAreMadeSafe) {
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {{"", "generated-image"},
                 {"  ", "generated-image"},
                 {"a/b:c?", "a_b_c_"},
                 {"x<>|y", "x_y"},
                 {" sky. ", "sky"},
                 {"...", "generated-image"},
                 {"Sun \\*\" set", "Sun _ set"}};
    // A run of forbidden characters becomes one underscore: "x<>|y" gives "x_y", but "a/b:c?" has
    // three separate ones. Spaces and dots at the ends are cut, and if nothing is left, as with
    // "...", the default name is used.
    for (const auto& c : cases)
        EXPECT_EQ(picture_maker::sanitise_file_name(c.typed), c.name) << c.typed;
}

}  // namespace
