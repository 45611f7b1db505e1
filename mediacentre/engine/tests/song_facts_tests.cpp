/*
 * These tests run fetch_song_facts against a loopback server that takes the place of the chat
 * service. The fixture writes a key file, points the services at the server and records the latest
 * request, while the tests change reply_ or the key file between calls. One path is followed from
 * the "Artist - Title" text through the JSON request to the cleaned answer, and the others end in
 * an exception. The plain TEST cases call the two text helpers directly with odd or very long
 * input.
 */
#include "mediacentre/engine/song_facts.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"
#include "shell/access_key.h"

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;
using namespace quilmo::media::testing;

class SongFactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.server().Post("/v1/chat/completions", [this](const httplib::Request& req,
                                                             httplib::Response& res) {
            // The handler runs on a server thread, so the recorded request and the reply are
            // handled under the mutex.
            std::lock_guard lock(mutex_);
            ++requests_;
            body_ = req.body;
            authorization_ = req.get_header_value("Authorization");
            content_type_ = req.get_header_value("Content-Type");
            // A key other than the one SetUp writes gets a 401, which is how the test with
            // "sk-wrong" reaches its status error.
            if (authorization_ != "Bearer sk-test") {
                res.status = 401;
                res.set_content(R"({"error":{"message":"Incorrect API key"}})", "application/json");
                return;
            }
            res.set_content(reply_, "application/json");
        });
        server_.start();
        point_services_at(server_.base());
        // The key file is given as a Windows path, so it is mapped to the place where this
        // platform looks for it.
        write_bytes(platform::map_windows_path(shell::OPENAI_ACCESS_INI),
                    "[APIKey]\nAPIKey=sk-test\n");
    }

    LoopbackServer server_;
    std::mutex mutex_;
    int requests_ = 0;
    std::string body_, authorization_, content_type_;
    // The answer contains what the cleaning has to deal with: trailing spaces, a run of empty
    // lines, a Markdown link in brackets, a line of dashes and a bare address.
    std::string reply_ =
        json{
            {"choices",
             json::array({json{
                 {"message", json{{"role", "assistant"},
                                  {"content",
                                   "Some Song - Some Band (1999)\n\nSong Overview\nTheme: Love.  "
                                   "\n\n\n\nConcluding Notes\n"
                                   "A warm song ([Wiki](https://en.example.org/x)).\n---\n(Source: "
                                   "https://a.example/b)"}}}}})}}
            .dump();
};

TEST_F(SongFactsTest, SendsTheRequestAndCleansTheAnswer) {
    const std::string facts = fetch_song_facts("  Some   Band -  Some Song ");
    // The Markdown link goes along with the brackets around it, which leaves "song ." with its
    // space. The bare address runs up to the next whitespace and so takes the closing bracket with
    // it, leaving "(Source:". Runs of empty lines shrink to one.
    EXPECT_EQ(facts,
              "Some Song - Some Band (1999)\n\nSong Overview\nTheme: Love.\n\nConcluding Notes\nA "
              "warm song ."
              "\n\n(Source:");
    // ordered_json keeps the keys in the order they were sent, so the comparison below checks
    // their order and not just their presence.
    const json sent = json::parse(body_);
    std::vector<std::string> keys;
    for (auto it = sent.begin(); it != sent.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"model", "web_search_options", "messages", "max_tokens"}));
    EXPECT_EQ(sent["model"], "gpt-5-search-api");
    EXPECT_EQ(sent["web_search_options"], json::object());
    EXPECT_EQ(sent["max_tokens"], 950);
    EXPECT_EQ(sent["messages"][0]["role"], "system");
    EXPECT_NE(sent["messages"][0]["content"].get<std::string>().find("Tovi"), std::string::npos);
    const std::string user = sent["messages"][1]["content"];
    // The prompt puts the title before the artist, the reverse of the input, and the repeated
    // spaces of the input are gone.
    EXPECT_NE(user.find("\nSome Song - Some Band (Year)\n"), std::string::npos) << user;
    for (const char* label :
         {"Song Overview", "Notable Elements:", "Behind the Scenes:", "Concluding Notes"})
        EXPECT_NE(user.find(label), std::string::npos) << label;
    EXPECT_EQ(authorization_, "Bearer sk-test");
    EXPECT_EQ(content_type_, "application/json");

    // The text is split at the first " - ", so the artist is "A" and the title is "B - C".
    fetch_song_facts("A - B - C");
    EXPECT_NE(json::parse(body_)["messages"][1]["content"].get<std::string>().find(
                  "\nB - C - A (Year)\n"),
              std::string::npos);
}

TEST_F(SongFactsTest, FailsBeforeSendingWithoutKeyOrForm) {
    // The separator needs its spaces and something on both sides. The four inputs lack the spaces,
    // the artist, the title and everything.
    for (const char* song : {"Some Band-Some Song", " - Song", "Band - ", ""}) {
        try {
            fetch_song_facts(song);
            ADD_FAILURE() << song;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "Song facts need the artist and title in the form Artist - Title.");
        }
    }
    std::filesystem::remove(platform::map_windows_path(shell::OPENAI_ACCESS_INI));
    try {
        fetch_song_facts("Band - Song");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OpenAI API key file is missing.");
    }
    // This count belongs before the next call, which does reach the server and is refused there.
    EXPECT_EQ(requests_, 0);

    write_bytes(platform::map_windows_path(shell::OPENAI_ACCESS_INI),
                "[APIKey]\nAPIKey=sk-wrong\n");
    EXPECT_THROW(fetch_song_facts("Band - Song"), HttpStatusError);
    // The valid key is put back so that the next call gets past the 401 and fails because of its
    // content.
    write_bytes(platform::map_windows_path(shell::OPENAI_ACCESS_INI), "[APIKey]\nAPIKey=sk-test\n");
    // The content is nothing but a link, so cleaning leaves an empty text, and that is reported as
    // an error instead of being returned.
    reply_ = R"({"choices":[{"message":{"content":"  [only](https://x) "}}]})";
    try {
        fetch_song_facts("Band - Song");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No song facts were returned.");
    }
}

TEST(SongFactsText, OutputTextOfOddShapes) {
    // A wrong type or a missing entry at any of these levels gives an empty text and no exception.
    for (const char* reply :
         {"[]", "{}", R"({"choices":[]})", R"({"choices":[1]})", R"({"choices":[{"message":2}]})"})
        EXPECT_EQ(chat_completion_output_text(json::parse(reply)), "") << reply;
    EXPECT_EQ(chat_completion_output_text(
                  json::parse(R"({"choices":[{"message":{"content":" hi \n"}}]})")),
              "hi");
    // Both kinds of line ending become "\n", and a line of "=" signs becomes an empty one. The
    // address is found despite its upper-case scheme, and the spaces on both sides of it stay,
    // hence the two before "now".
    EXPECT_EQ(clean_song_facts_text("a\r\nb\r  ==== \nVisit HTTPS://x.y/z?q now"),
              "a\nb\n\nVisit  now");
}

// A service's answer is outside text: long runs must be read in bounded time and stack.
TEST(SongFactsText, LongRunsOfAnAnswerAreCleanedWithoutRunningOutOfStack) {
    // A matcher that recurses once per character, as some std::regex implementations do, would run
    // out of stack on a run of two million.
    const std::string run(2'000'000, 'a');
    EXPECT_EQ(clean_song_facts_text("Facts https://" + run + " end"), "Facts  end");
    EXPECT_EQ(clean_song_facts_text("[" + run + "](x) tail"), "tail");
    EXPECT_EQ(clean_song_facts_text(std::string(500'000, '-')), "");
}

}  // namespace
}  // namespace quilmo::media
