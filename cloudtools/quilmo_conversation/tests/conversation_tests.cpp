// QuilmoConversation's client: the WAV it wraps the voice sample in, the sample and
// the web-searching answer against the loopback OpenAI peer.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "cloudtools/quilmo_conversation/conversation_client.h"
#include "cloudtools/quilmo_conversation/realtime_session.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools::conversation;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using OpenAI = quilmo::testing::OpenAIPeer;

namespace {

// Builds the smallest useful file, a single 16-bit sample, and compares it byte for byte with the
// one Python's wave module writes for mono at 24000 Hz.
TEST(ConversationWav, TwoBytesMakeThePythonWaveFile) {
    const std::string wav = build_pcm_wav(std::string("\x01\x02", 2));
    // A 44-byte header and 2 bytes of sound.
    EXPECT_EQ(wav.size(), 46u);
    // Low byte of the RIFF size, which leaves out the first 8 bytes of the file: 46 - 8 = 38.
    EXPECT_EQ(static_cast<unsigned char>(wav[4]), 38);
    const auto golden = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import io, sys, wave\n"
         "b = io.BytesIO()\n"
         "w = wave.open(b, 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(24000)\n"
         "w.writeframes(b'\\x01\\x02'); w.close()\n"
         "sys.stdout.buffer.write(b.getvalue())"},
        std::chrono::seconds(30));
    EXPECT_EQ(wav, golden.stdout_text);
}

// GoogleTest constructs the members before it calls SetUp(), so the client exists before the
// certificate variable is set. `client` takes its address from `peer`, so `peer` must stay
// declared first.
class ConversationClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
    }
    void TearDown() override { ::unsetenv("QUILMO_SERVICE_CA_FILE"); }
    OpenAI peer{"sk-test-0123456789"};
    OpenAIClient client{"sk-test-0123456789", peer.url()};
    TempDir dir;
};

TEST_F(ConversationClient, TheVoiceSampleIsWrappedAndAnEmptyOneRefused) {
    peer.queue_speech(std::string("\x10\x20\x30\x40", 4));
    const fs::path out = dir / "preview.wav";
    // The text is longer than is sent on: 5000 characters go in and the request holds the first
    // 4096, with no error raised.
    EXPECT_EQ(client.speech(std::string(5000, 'a'), "coral", out), out);
    EXPECT_EQ(read_bytes(out), build_pcm_wav(std::string("\x10\x20\x30\x40", 4)));
    const auto sent = OpenAI::Json::parse(peer.log().back().body);
    EXPECT_EQ(sent["input"].get<std::string>().size(), 4096u);
    EXPECT_EQ(sent["voice"], "coral");
    EXPECT_EQ(sent["response_format"], "pcm");
    // One byte is less than a 16-bit sample, so it counts as no audio at all.
    peer.queue_speech("x");
    try {
        client.speech("Hi", "coral", out);
        // Reached only when speech() does not throw, which must fail the test.
        ADD_FAILURE();
    } catch (const ClientError& error) {
        EXPECT_STREQ(error.what(), "OpenAI returned an empty voice audio response.");
    }
}

// Ten entries go in and the last eight are kept, so q3 is the oldest the model is told about and
// q2 is already gone.
TEST_F(ConversationClient, AskSendsTheLastEightEntriesAndTakesTheAnswer) {
    std::vector<HistoryEntry> history;
    for (int i = 1; i <= 10; ++i)
        history.push_back({"q" + std::to_string(i), "a" + std::to_string(i)});
    // A searched answer: the search call's item first, the message after it.
    OpenAI::Json searched = OpenAI::parts_reply({"Sunny.", "Sources: x"});
    // With the search call in first place, the client has to pass over output that is not a
    // message. It then joins the message's two parts with a blank line.
    searched["output"].insert(
        searched["output"].begin(),
        {{"type", "web_search_call"}, {"id", "ws_1"}, {"status", "completed"}});
    peer.queue_response(searched);
    EXPECT_EQ(client.ask(history, "Weather?"), "Sunny.\n\nSources: x");
    const auto sent = OpenAI::Json::parse(peer.log().back().body);
    const std::string input = sent["input"];
    EXPECT_EQ(input.find("User: q2\n"), std::string::npos);
    EXPECT_NE(input.find("User: q3\nAssistant: a3"), std::string::npos);
    EXPECT_NE(input.find("User: q10\nAssistant: a10\n\nUser question: Weather?"),
              std::string::npos);
    EXPECT_EQ(sent["tools"].dump(), R"([{"type":"web_search"}])");
    // The model is told who asks in this desktop's words, not another screen reader's.
    EXPECT_EQ(input.find("JAWS"), std::string::npos);
    EXPECT_NE(input.find("screen reader users"), std::string::npos);
    EXPECT_EQ(build_context({}), "No previous conversation.");
    // The entry is over 20000 characters and the limit is 16000. The cut comes off the front, so
    // the newest words, here "end", survive.
    std::vector<HistoryEntry> long_history = {{std::string(20000, 'x'), "end"}};
    const std::string context = build_context(long_history);
    EXPECT_EQ(context.size(), 16000u);
    EXPECT_EQ(context.substr(context.size() - 3), "end");
    // A reply without any output must be an error, not an empty answer.
    peer.queue_response(OpenAI::Json{{"output", OpenAI::Json::array()}});
    EXPECT_THROW(client.ask({}, "x"), ClientError);
    EXPECT_TRUE(is_benign_cancel_error("Cancellation failed: no active response found"));
    // The opening words alone are not enough: a cancel that failed for some other reason must
    // still be reported.
    EXPECT_FALSE(is_benign_cancel_error("Cancellation failed"));
}

}  // namespace
