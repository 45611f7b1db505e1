// The OpenAI text services against the loopback OpenAI server over TLS: the key
// as the server receives it, the bodies as they arrive, the reply's text, and
// each failure's message.
#include <gtest/gtest.h>

#include <quilmo/platform/paths.h>

#include "shell/access_key.h"
#include "social/posting/openai_text.h"
#include "social/tests/social_test_env.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using quilmo::social::testing::ScopedVariable;
using quilmo::social::testing::write_all;
using quilmo::testing::OpenAIPeer;
using Json = nlohmann::ordered_json;

// Runs the real request path of the text services against a local TLS server and compares both
// what the server logged and what the caller got back. The fixture points the service address and
// the CA file at that server through environment variables, and writes the key file the services
// read. Each test queues a reply first, then makes a blocking call through a helper that turns a
// result or an exception into one string to compare.
const char* const KEY = "sk-test-012345678";

fs::path key_file() { return platform::map_windows_path(shell::OPENAI_ACCESS_INI); }

// Rewriting the file in the middle of a test takes effect on the next call, which the failure test
// uses to swap a good key for a bad section.
void write_key_file(const std::string& text) {
    fs::create_directories(key_file().parent_path());
    write_all(key_file(), text);
}

// The failure's text of a call, or "ok: " and its result.
template <typename Call>
std::string outcome(Call call) {
    // A success carries the "ok: " prefix, so a reply whose text happens to equal an error message
    // cannot pass for a failure.
    try {
        return "ok: " + call();
    } catch (const std::exception& error) {
        return error.what();
    }
}

// The member order matters: the server is declared first because the two variables are built from
// it, and it is destroyed last, after both of them.
class OpenAIServices : public ::testing::Test {
  protected:
    OpenAIServices()
        : url("QUILMO_OPENAI_API_URL", peer.url().c_str()),
          ca("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str()) {
        // Quoted, "QM" and Base64 without its padding, a blank inside.
        write_key_file("[APIKey]\nAPIKey = \"QMc2stdGVz dC0wMTIzNDU2Nzg\"\n");
    }
    // Removing a file that is already gone is not an error, so this also works after a test that
    // deleted the key file itself.
    ~OpenAIServices() override { fs::remove(key_file()); }

    OpenAIPeer peer{KEY};
    ScopedVariable url;
    ScopedVariable ca;
};

TEST_F(OpenAIServices, TheDecodedKeyIsTheBearerTokenAndTheBodyArrivesAsBuilt) {
    peer.queue_response(OpenAIPeer::parts_reply({"glad"}));
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("I am happy", "Paraphrase the text."); }),
              "ok: glad");
    const auto log = peer.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/v1/responses");
    EXPECT_EQ(log[0].authorization, std::string("Bearer ") + KEY);
    EXPECT_EQ(log[0].content_type, "application/json");
    // The comparison is of bytes, so it also fixes the order of the JSON keys and not just their
    // values.
    EXPECT_EQ(log[0].body, text_tool_body("I am happy", "Paraphrase the text.").dump());
    const Json sent = Json::parse(log[0].body);
    EXPECT_EQ(sent["model"], "gpt-5.2");
    EXPECT_EQ(sent["input"][0]["content"][0]["text"],
              "Tool: Paraphrase the text.\n\nText:\nI am happy");

    peer.queue_response(OpenAIPeer::parts_reply({"one", "two"}));
    // The blanks around the language are trimmed before it goes into the prompt, and the reply's
    // two parts come back joined by a line break.
    EXPECT_EQ(outcome([] { return run_chatgpt_translation("un deux", " English "); }),
              "ok: one\ntwo");
    EXPECT_EQ(Json::parse(peer.log().back().body)["input"][0]["content"][0]["text"],
              "Target language: English\n\nText:\nun deux");
    peer.queue_response(OpenAIPeer::text_reply(" A cat on a mat. "));
    EXPECT_EQ(outcome([] { return describe_image_with_openai("https://x.test/cat.png"); }),
              "ok: A cat on a mat.");
}

TEST_F(OpenAIServices, FailuresSayWhatWentWrongAndNeverTheKey) {
    peer.queue_response(OpenAIPeer::Reply{
        401, R"({"error": {"message": "Incorrect API key provided: sk-***.", "code": null}})"});
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }),
              "Incorrect API key provided: sk-***.");
    // A body that is not JSON becomes the message as it stands. JSON without an error message, as
    // in the 503 below, is also shown whole, and an empty body falls back to the status code and
    // its reason.
    peer.queue_response(OpenAIPeer::Reply{500, "upstream broke", "text/plain"});
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }), "upstream broke");
    peer.queue_response(OpenAIPeer::Reply{503, R"({"detail": "busy"})"});
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }), R"({"detail": "busy"})");
    peer.queue_response(OpenAIPeer::Reply{502, ""});
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }),
              "HTTP Error 502: Bad Gateway");
    // From here the server answers with success but without usable text, and each service has its
    // own wording for that.
    peer.queue_response(Json{{"output", Json::array()}});
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }),
              "ChatGPT did not return any text.");
    peer.queue_response(Json{{"output_text", "  "}});
    EXPECT_EQ(outcome([] { return run_chatgpt_translation("x", "Welsh"); }),
              "ChatGPT did not return any translated text.");
    // No reply is queued for this call, because a blank language ends it with an error of its own.
    EXPECT_EQ(outcome([] { return run_chatgpt_translation("x", "   "); }),
              "No target language was specified.");
    peer.queue_response(Json{{"output_text", ""}});
    EXPECT_EQ(outcome([] { return describe_image_with_openai("https://x.test/a.png"); }),
              "No image description was returned.");

    // The section name is matched by letter case: "[apikey]" does not count as "[APIKey]", even
    // with a key line below it.
    write_key_file("[apikey]\nAPIKey=sk-test-012345678\n");
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }),
              "OpenAI API key section is missing.");
    fs::remove(key_file());
    // The key's failure comes before the language's.
    EXPECT_EQ(outcome([] { return run_chatgpt_translation("x", "   "); }),
              "OpenAI API key file is missing.");
    for (const auto& request : peer.log()) EXPECT_EQ(request.body.find(KEY), std::string::npos);
}

TEST_F(OpenAIServices, AClosedPortCannotBeConnectedTo) {
    std::string closed;
    {
        // The server lives only for this block, so its address is well formed but nobody listens
        // there once the block ends.
        OpenAIPeer gone;
        closed = gone.url();
    }
    ScopedVariable there("QUILMO_OPENAI_API_URL", closed.c_str());
    EXPECT_EQ(outcome([] { return run_chatgpt_text_tool("x", "Tool"); }),
              "Could not connect to OpenAI.");
}

}  // namespace
