// The cloud-tool shell below the windows and the AssemblyAI client, the client
// against the loopback AssemblyAI peer over TLS.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "cloudtools/assemblyai_client.h"
#include "cloudtools/cloud_settings.h"
#include "shell/access_key.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/assemblyai/assemblyai_peer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;
using Peer = quilmo::testing::AssemblyAIPeer;

namespace {

// Checks how access keys, pasted paths and settings files are read, then runs the AssemblyAI
// client through upload, request and polling. The first tests need only a temporary folder. The
// AssemblyAI fixture gives each test its own peer, points the client at the peer's certificate and
// records sleeps instead of waiting. A client test usually scripts the peer's next answer first,
// then makes the call, then compares both the result and what the peer received.
const auto* const cloud_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Each row rewrites the same file and expects either a key or an error sentence. Quotes and inner
// spaces stay part of the key, the section name must match in case, and the entry name may be in
// any case with a colon for the equals sign. Only a capital QM marks an encoded key: the + and /
// alphabet and the - and _ one give the same result, and missing padding is accepted.
TEST(CloudAccessKey, TheCloudToolsReadTheKeyFileByTheirOwnRules) {
    TempDir dir;
    const fs::path ini = dir / "Access.ini";
    const struct {
        const char* text;
        const char* key_or_message;
    } cases[] = {
        {"[APIKey]\nAPIKey = sk-plain\n", "sk-plain"},
        {"[APIKey]\nAPIKey = \"sk-quoted\"\n", "\"sk-quoted\""},
        {"[APIKey]\nAPIKey = sk with space\n", "sk with space"},
        {"[APIKey]\nAPIKey = QMc2stPj4+Pz8/\n", "sk->>>???"},
        {"[APIKey]\nAPIKey = QMc2stPj4-Pz8_\n", "sk->>>???"},
        {"[APIKey]\nAPIKey = QMc2stPj4+Pz8\n", "sk->>>??"},
        {"[APIKey]\nAPIKey = qmabc\n", "qmabc"},
        {"[APIKey]\napikey: sk-lower-key\n", "sk-lower-key"},
        {"[apikey]\nAPIKey = sk-x\n", "No API key found in Access.ini."},
        {"[APIKey]\nAPIKey =\n", "No API key found in Access.ini."},
        {"[APIKey]\nAPIKey = QM\n", "The decoded API key in Access.ini is empty."},
        {"[APIKey]\nAPIKey = QMICAg\n", "The decoded API key in Access.ini is empty."},
        {"[APIKey]\nAPIKey = QMc\n", "The API key in Access.ini could not be decoded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_bytes(ini, c.text);
        std::string got;
        // Key and message land in one string, so an unexpected exception shows up as a readable
        // mismatch in that row and the remaining rows still run.
        try {
            got = load_api_key(ini);
        } catch (const shell::AccessKeyError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.key_or_message);
    }
    try {
        // The result is dropped on purpose: the call has to throw, and the line after it fails the
        // test if it returns.
        load_api_key(dir / "missing.ini");
        ADD_FAILURE() << "a missing file gave a key";
    } catch (const shell::AccessKeyError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Access key file not found: " + (dir / "missing.ini").string());
    }
}

// Blanks around the text go first, then one pair of quotes, straight or curly, so quotes nested
// inside another pair survive. A file address is known in any case, loses its query or fragment
// and has its percent codes decoded. The slash before a drive letter goes, giving C:/a b/c.wav,
// while /home/me keeps its own.
TEST(CloudPastedPath, QuotesAndFileAddressesAreTakenOff) {
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"  \"C:\\Audio\\talk one.mp3\"  ", "C:\\Audio\\talk one.mp3"},
        {"\xE2\x80\x9C/home/a/talk.mp3\xE2\x80\x9D", "/home/a/talk.mp3"},
        {"'\"/x/y.wav\"'", "\"/x/y.wav\""},
        {"FILE:///C:/a%20b/c.wav#x", "C:/a b/c.wav"},
        {"file:///home/me/%C3%A9t%C3%A9.mp3?x=1", "/home/me/\xC3\xA9t\xC3\xA9.mp3"},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_pasted_path(c.typed), c.path) << c.typed;
}

// Follows one settings object through saving, loading, protecting its service key and meeting a
// file that cannot be used. The key zeta_unknown stands for an entry the tool does not know, which
// must survive a round trip in its original place.
TEST(CloudSettings, TheFileHasItsBytesKeepsUnknownKeysAndProtectsTheServiceKey) {
    TempDir dir;
    const fs::path file = dir / "QuilmoApps" / "Transcribe" / "transcribe_settings.json";
    Json settings = Json::object();
    settings["zeta_unknown"] = 1;
    settings["last_file"] = "C:\\Audio\\caf\xC3\xA9 \xF0\x9F\x8E\xB5.mp3";
    // The folders above the file have not been made here, so saving has to create them.
    ASSERT_TRUE(save_json(file, settings));
    const auto golden =
        platform::run_and_capture({"/usr/bin/python3", "-c",
                                   "import json,sys\n"
                                   "sys.stdout.write(json.dumps({'zeta_unknown': 1, 'last_file': "
                                   "sys.argv[1]}, indent=2).replace('\\n', "
                                   "'\\r\\n'))",
                                   settings["last_file"].get<std::string>()},
                                  std::chrono::seconds(30));
    EXPECT_EQ(read_bytes(file), golden.stdout_text);
    EXPECT_EQ(settings_bytes(Json::object()), "{}");
    EXPECT_EQ(load_json(file), settings);

    // A plain key is read, and the next save keeps only its protected form, 0600.
    settings["assemblyai_api_key"] = "0123456789abcdef0123456789abcdef";
    // Reading accepts the plain form too, so a key typed into the file by hand works before any
    // save has protected it.
    EXPECT_EQ(read_service_key(settings, "assemblyai_api_key"), "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(save_json(file, with_protected_service_key(settings, "assemblyai_api_key")));
    const std::string written = read_bytes(file);
    // The key is this 16-character run twice over, so the search also catches half of it left in
    // the file.
    EXPECT_EQ(written.find("0123456789abcdef"), std::string::npos);
    const Json again = load_json(file);
    EXPECT_FALSE(again.contains("assemblyai_api_key"));
    EXPECT_TRUE(again.contains("assemblyai_api_key_protected"));
    EXPECT_EQ(read_service_key(again, "assemblyai_api_key"), "0123456789abcdef0123456789abcdef");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A byte-order mark or a list is no settings object: the tool starts afresh,
    // and the file it could not use is kept aside, not written over.
    for (const char* bad : {"\xEF\xBB\xBF{\"last_file\": \"x\"}", "[1, 2]"}) {
        // Written again for each row, because loading an unusable file moves it away from this
        // path.
        write_bytes(file, bad);
        std::string notice;
        EXPECT_EQ(load_json(file, &notice), Json::object());
        EXPECT_NE(notice.find("could not be read"), std::string::npos) << notice;
        EXPECT_FALSE(fs::exists(file));
    }
}

// ---- the client against the peer ----

class AssemblyAI : public ::testing::Test {
  protected:
    // The client reaches the peer over TLS, so it has to be told of the peer's certificate before
    // its first request.
    void SetUp() override {
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
    }
    // The environment belongs to the whole process; left set, it would carry over into later
    // tests.
    void TearDown() override { ::unsetenv("QUILMO_SERVICE_CA_FILE"); }
    // Builds a fresh client for the peer. Its sleep only notes the duration in slept, so polling
    // takes no real time and the waits can be checked afterwards. The lambda holds this, so a
    // client must not outlive the fixture.
    AssemblyAIClient client(AssemblyAIVariant variant = transcribe_client_variant()) {
        AssemblyAIClient c("0123456789abcdef0123456789abcdef", variant, peer.url());
        c.set_sleep([this](std::chrono::milliseconds d) { slept.push_back(d); });
        return c;
    }
    // The size is part of the name, so files of different sizes sit side by side in one test.
    fs::path audio(std::size_t bytes) {
        const fs::path file = dir / ("audio-" + std::to_string(bytes) + ".wav");
        write_bytes(file, std::string(bytes, 'a'));
        return file;
    }
    Peer peer;
    TempDir dir;
    std::vector<std::chrono::milliseconds> slept;
};

// Chunks are 262,144 bytes, and the callback gets the running total after each. So 262,145 bytes
// give two reports, the second for a single byte, and 700,000 give 262,144, 524,288 and 700,000.
// An empty file is still uploaded but reports nothing.
TEST_F(AssemblyAI, UploadsGoAsOneExactlySizedBodyWithProgressPerChunk) {
    const struct {
        std::size_t bytes;
        std::vector<std::uint64_t> reports;
    } cases[] = {
        {0, {}},
        {1, {1}},
        {262144, {262144}},
        {262145, {262144, 262145}},
        {700000, {262144, 524288, 700000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<std::uint64_t> reports;
        const std::string url =
            client().upload_file(audio(c.bytes), [&](std::uint64_t sent, std::uint64_t total) {
                EXPECT_EQ(total, c.bytes);
                reports.push_back(sent);
            });
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(url.rfind("https://cdn.assemblyai.test/upload/", 0), 0u) << url;
        EXPECT_EQ(reports, c.reports);
        const auto upload = peer.uploads().back();
        EXPECT_EQ(upload.bytes, c.bytes);
        // A Content-Length equal to the file size together with no Transfer-Encoding shows that
        // the body went out sized and not in HTTP chunks.
        EXPECT_EQ(upload.content_length, std::to_string(c.bytes));
        EXPECT_EQ(upload.transfer_encoding, "");
        EXPECT_EQ(upload.content_type, "application/octet-stream");
    }
}

TEST_F(AssemblyAI, ACancelStopsAnUploadBetweenChunksAndAWrongKeyIsAFailedUpload) {
    std::atomic<bool> cancel{false};
    try {
        // The first report comes at 262,144 of 600,000 bytes and sets the flag, so the client has
        // to look at it before sending the next chunk.
        client().upload_file(
            audio(600000), [&](std::uint64_t, std::uint64_t) { cancel = true; }, &cancel);
        ADD_FAILURE() << "the upload went on";
    } catch (const AssemblyAICancelled& error) {
        EXPECT_STREQ(error.what(), "Transcription cancelled.");
    }
    // Built by hand because the fixture's client() carries the key the peer accepts. The error
    // text joins the HTTP status and the body as received.
    AssemblyAIClient wrong("ffffffffffffffffffffffffffffffff", transcribe_client_variant(),
                           peer.url());
    try {
        wrong.upload_file(audio(10));
        ADD_FAILURE() << "a wrong key was taken";
    } catch (const AssemblyAIError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Upload failed (401): {\"error\": \"Authentication error, API token "
                  "missing/invalid\"}");
    }
}

// Scripts four polls with a repeated state, then checks the callbacks, the waits, both layouts of
// the transcript and the exact request sent.
TEST_F(AssemblyAI, StatusChangesAreToldOnceEachAndTheTranscriptIsLaidOutBySpeaker) {
    Peer::Script script;
    script.states = {"queued", "queued", "processing", "completed"};
    // Speaker C has only blanks and must leave no heading. The lower-case a is the same person as
    // A, so the last line goes to Speaker 1 again.
    script.answer = {{"text", "Hello there. Hi. Bye."},
                     {"utterances",
                      {{{"speaker", "A"}, {"text", " Hello there. "}},
                       {{"speaker", "B"}, {"text", "Hi."}},
                       {{"speaker", "C"}, {"text", "  "}},
                       {{"speaker", "a"}, {"text", "Bye."}}}}};
    peer.script_next_transcript(script);
    auto c = client();
    const std::string id = c.request_transcription("https://cdn.assemblyai.test/upload/1", true);
    std::vector<std::string> statuses;
    const Json done =
        c.wait_for_transcription(id, nullptr, [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_EQ(statuses, (std::vector<std::string>{"queued", "processing", "completed"}));
    EXPECT_EQ(peer.status_requests(), 4);
    // Four status requests leave three gaps of five seconds, each slept as five steps of one
    // second: 3 * 5 = 15.
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>(15, std::chrono::seconds(1)));
    EXPECT_EQ(format_transcript(done, true),
              "Speaker 1:\r\nHello there.\r\n\r\nSpeaker 2:\r\nHi.\r\n\r\nSpeaker 1:\r\nBye.");
    EXPECT_EQ(format_transcript(done, false), "Hello there. Hi. Bye.");
    // Comparing the dumped text fixes the order of the fields as well as their values.
    EXPECT_EQ(
        peer.transcript_requests().back().dump(),
        R"({"audio_url":"https://cdn.assemblyai.test/upload/1","speaker_labels":true,"language_detection":true,)"
        R"("speech_models":["universal-3-5-pro","universal-2"]})");

    // Asking for speakers when there are none falls back to the plain text, trimmed, and to a
    // fixed sentence if that is absent too.
    EXPECT_EQ(format_transcript(Json{{"utterances", Json::array()}}, true),
              "No transcript text was returned.");
    EXPECT_EQ(format_transcript(Json{{"utterances", nullptr}, {"text", " plain "}}, true), "plain");
    // A single letter becomes its place in the alphabet in either case, so z is 26. A digit stays
    // as it is, and a longer label is put in capitals.
    for (const auto& [label, name] :
         std::vector<std::pair<std::string, std::string>>{{"A", "Speaker 1"},
                                                          {"z", "Speaker 26"},
                                                          {"3", "Speaker 3"},
                                                          {"ab", "Speaker AB"},
                                                          {"Unknown", "Speaker UNKNOWN"}})
        EXPECT_EQ(normalise_speaker_name(label), name);
}

// Covers a job that fails while it is polled, with and without a reason, then a request refused
// outright, then a cancel that comes too late to matter.
TEST_F(AssemblyAI, FailuresCarryTheServicesWords) {
    auto c = client();
    Peer::Script failing;
    failing.states = {"error"};
    peer.script_next_transcript(failing);
    try {
        c.wait_for_transcription(c.request_transcription("u", false));
        ADD_FAILURE();
    } catch (const AssemblyAIError& error) {
        EXPECT_STREQ(error.what(), "Unknown transcription error.");
    }
    // The same script is queued again, now with a reason, which replaces the generic sentence of
    // the first run.
    failing.answer = {{"error", "Audio file could not be decoded"}};
    peer.script_next_transcript(failing);
    try {
        c.wait_for_transcription(c.request_transcription("u", false));
        ADD_FAILURE();
    } catch (const AssemblyAIError& error) {
        EXPECT_STREQ(error.what(), "Audio file could not be decoded");
    }
    // Unlike a failed job, a refused request throws a type that carries the status and the
    // untouched body, leaving the wording to the caller.
    peer.refuse_next("/v2/transcript", 400, R"({"error": "Invalid audio_url"})");
    try {
        c.request_transcription("u", false);
        ADD_FAILURE();
    } catch (const AssemblyAIRefusal& refusal) {
        EXPECT_EQ(refusal.status, 400);
        EXPECT_EQ(refusal.body, R"({"error": "Invalid audio_url"})");
    }
    // A cancel during the last status request still returns what it brought.
    std::atomic<bool> cancel{false};
    Peer::Script quick;
    quick.states = {"completed"};
    quick.answer = {{"text", "done"}};
    peer.script_next_transcript(quick);
    const std::string id = c.request_transcription("u", false);
    // The only state is completed, so the callback sets the flag once the answer is already in.
    // The result must come back rather than a cancellation.
    EXPECT_EQ(
        c.wait_for_transcription(id, &cancel, [&](const std::string&) { cancel = true; })["text"],
        "done");
}

// Sends the same refusals to both variants. Whatever the service returns, the user's sentence
// stays within 310 bytes and free of markup.
TEST_F(AssemblyAI, RefusalsAreShortSentencesWhateverTheBody) {
    std::string page = "<html><head><style>b{}</style></head><body>";
    while (page.size() < 200000) page += "<p>Upstream is resting.</p> ";
    // Brackets nested 100,000 deep are still valid JSON. The expected answer is the plain HTTP
    // sentence, with nothing of the body in it.
    const std::string deep =
        R"({"error": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // SpeechToEnglish shows the service's words; Transcribe "Request failed: <body>".
    auto translating = client(speech_to_english_client_variant());
    auto transcribing = client();
    const struct {
        std::string body;
        std::string words;
        std::string shown;
    } cases[] = {
        {deep, "HTTP Error 400: Bad Request", "HTTP Error 400: Bad Request"},
        {page, "", ""},
        {R"({"error": "Invalid audio_url"})", "Invalid audio_url",
         R"({"error": "Invalid audio_url"})"},
    };
    for (const auto& k : cases) {
        peer.refuse_next("/v2/transcript", 400, k.body);
        try {
            translating.request_translation("u");
            ADD_FAILURE();
        } catch (const AssemblyAIError& error) {
            const std::string said = error.what();
            // A row without expected words, such as the HTML page, is held only to the length and
            // markup limits below.
            if (!k.words.empty()) {
                EXPECT_EQ(said, k.words);
            }
            EXPECT_LE(said.size(), 310u);
            EXPECT_EQ(said.find('<'), std::string::npos) << said.substr(0, 100);
        }
        // The first refusal was used up by the translating client, so the same one is queued again
        // for the other.
        peer.refuse_next("/v2/transcript", 400, k.body);
        try {
            transcribing.request_transcription("u", false);
            ADD_FAILURE();
        } catch (const AssemblyAIRefusal& refusal) {
            // Here the short JSON body is kept whole, where the translating client shows only the
            // message inside it.
            const std::string shown = refusal_body_text(refusal);
            if (!k.shown.empty()) {
                EXPECT_EQ(shown, k.shown);
            }
            EXPECT_LE(shown.size(), 310u);
            EXPECT_EQ(shown.find('<'), std::string::npos) << shown.substr(0, 100);
        }
    }
}

// Checks which text wins: the English entry of translated_texts, then translated_texts as a bare
// string, then the transcript itself, and an error if there is none of these. The request body and
// the reading of error messages follow.
TEST_F(AssemblyAI, TheTranslationClientTakesEnglishElseTheTranscriptAndTheServicesMessage) {
    auto c = client(speech_to_english_client_variant());
    const struct {
        Json answer;
        std::string english_or_error;
    } cases[] = {
        {{{"translated_texts", {{"en", " Good morning "}}}, {"text", "Bonjour"}}, "Good morning"},
        {{{"translated_texts", " Plain "}}, "Plain"},
        {{{"translated_texts", {{"en", ""}}}, {"text", "Bonjour"}}, "Bonjour"},
        {Json::object(), "No translated text was returned."},
    };
    for (const auto& k : cases) {
        Peer::Script script;
        script.states = {"processing", "completed"};
        script.answer = k.answer;
        peer.script_next_transcript(script);
        std::string got;
        // Texts and errors share one string, so the row without any text can expect a sentence
        // like the others.
        try {
            got = c.wait_for_translation(
                c.request_translation("https://cdn.assemblyai.test/upload/9"));
        } catch (const AssemblyAIError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, k.english_or_error);
    }
    // This variant waits in steps of three seconds, where the transcribing one sleeps one second
    // at a time.
    EXPECT_EQ(slept.back(), std::chrono::seconds(3));
    EXPECT_EQ(peer.transcript_requests().back().dump(),
              R"({"audio_url":"https://cdn.assemblyai.test/upload/9","language_detection":true,)"
              R"("speech_models":["universal-3-5-pro","universal-2"],)"
              R"("speech_understanding":{"request":{"translation":{"target_languages":["en"]}}}})");
    // The message sits one level down, inside an error object, and must still reach the user
    // without its JSON.
    peer.refuse_next("/v2/transcript", 400,
                     R"({"error": {"message": "Translation is not available"}})");
    try {
        c.request_translation("u");
        ADD_FAILURE();
    } catch (const AssemblyAIError& error) {
        EXPECT_STREQ(error.what(), "Translation is not available");
    }
    // The order is error.message, then error as a string, then the top-level message, each trimmed
    // and passed over when blank. An error object without a message, or an answer that is not an
    // object, gives the fallback.
    const struct {
        Json answer;
        const char* message;
    } messages[] = {
        {{{"error", {{"message", "Nested"}}}}, "Nested"},
        {{{"error", {{"code", 1}}}}, "fallback"},
        {{{"error", "  Flat  "}}, "Flat"},
        {{{"error", " "}, {"message", " Message "}}, "Message"},
        {Json::array({1}), "fallback"},
    };
    for (const auto& m : messages)
        EXPECT_EQ(extract_error_message(m.answer, "fallback"), m.message);
}

}  // namespace
