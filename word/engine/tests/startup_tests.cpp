// The start's command line, the hand-off message in both directions, the token
// setting, and a hand-off sent to a real loopback listener.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>
#include <quilmo/platform/single_instance.h>

#include "base/tests/test_support.h"
#include "word/engine/startup.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(WordStartup, CommandLineGivesTheDraftOrTheDocument) {
    // Both functions read the same arguments. The value of the draft option is not taken for the
    // document, and the form with an equals sign splits at the first one, so x=y.json stays whole.
    // An option at the end without its value gives nothing. Option names are case-sensitive, so
    // --OPEN-FILE itself counts as the path, and /first wins over a later --open-file.
    struct Case {
        Args args;
        std::optional<std::string> draft, path;
    } cases[] = {
        {{"--open-file", "/a.txt"}, std::nullopt, "/a.txt"},
        {{"/a.txt"}, std::nullopt, "/a.txt"},
        {{"--social-draft-file", "D.json", "/a.txt"}, "D.json", "/a.txt"},
        {{"--social-draft-file=D.json"}, "D.json", std::nullopt},
        {{"--social-draft-file=x=y.json", "/b"}, "x=y.json", "/b"},
        {{"/a.txt", "--social-draft-file"}, std::nullopt, "/a.txt"},
        {{"--OPEN-FILE", "/a.txt"}, std::nullopt, "--OPEN-FILE"},
        {{"/first", "--open-file", "/second"}, std::nullopt, "/first"},
        {{"--open-file"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command_line_social_draft_path(c.args), c.draft) << c.args.size();
        EXPECT_EQ(command_line_initial_path(c.args), c.path) << c.args.size();
    }
}

TEST(WordStartup, TheHandOffLineIsPythonsCompactAsciiJson) {
    EXPECT_EQ(instance_message("Tok"), "{\"token\": \"Tok\"}\n");
    EXPECT_EQ(instance_message("Tok", "/home/me/naïve €.txt"),
              "{\"token\": \"Tok\", \"path\": \"/home/me/na\\u00efve \\u20ac.txt\"}\n");
    // An empty path leaves its key out altogether instead of sending an empty string.
    EXPECT_EQ(instance_message("Tok", "", "/d.json"),
              "{\"token\": \"Tok\", \"social_draft_file\": \"/d.json\"}\n");
}

TEST(WordStartup, OnlyAnObjectWithTheTokenIsARequest) {
    using Kind = InstanceRequest::Kind;
    const std::string t = "Tok";
    // An empty kind means that the message is refused. With the right token, a draft wins over a
    // path, and a path that is empty or not a string only activates. A wrong, absent or non-string
    // token is refused, as are an array, unclosed JSON, a byte that is not UTF-8 and two objects
    // in a row.
    struct Case {
        std::string message;
        std::optional<Kind> kind;
        std::string text;
    } cases[] = {
        {"{\"token\": \"Tok\"}\n", Kind::Activate, ""},
        {"  {\"token\": \"Tok\", \"path\": \"/a\"}  ", Kind::OpenFile, "/a"},
        {"{\"token\": \"Tok\", \"path\": \"/a\", \"social_draft_file\": \"/d\"}",
         Kind::OpenSocialDraft, "/d"},
        {"{\"token\": \"Tok\", \"path\": \"\"}", Kind::Activate, ""},
        {"{\"token\": \"Tok\", \"path\": 5}", Kind::Activate, ""},
        {"{\"token\": \"Other\", \"path\": \"/a\"}", std::nullopt, ""},
        {"{\"path\": \"/a\"}", std::nullopt, ""},
        {"{\"token\": [\"Tok\"]}", std::nullopt, ""},
        {"[\"Tok\"]", std::nullopt, ""},
        {"{\"token\": \"Tok\"", std::nullopt, ""},
        {"{\"token\": \"Tok\", \"path\": \"\xff\"}", std::nullopt, ""},
        {"{\"token\": \"Tok\"}\n{\"token\": \"Tok\"}", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto request = parse_instance_request(c.message, t);
        // ASSERT ends the test on a mismatch, so below it both optionals are filled or both are
        // empty, and reading them after the continue is valid.
        ASSERT_EQ(request.has_value(), c.kind.has_value()) << c.message;
        if (!request) continue;
        EXPECT_EQ(request->kind, *c.kind) << c.message;
        EXPECT_EQ(request->text, c.text) << c.message;
    }
}

TEST(WordStartup, TheTokenComesFromItsSettingWithTheBuiltInValueAsDefault) {
    // An empty data folder has no settings file, which is what brings out the built-in token.
    word::testing::fresh_data_root();
    EXPECT_EQ(instance_ipc_token(), DEFAULT_INSTANCE_IPC_TOKEN);
    EXPECT_EQ(std::string(DEFAULT_INSTANCE_IPC_TOKEN).size(), 18u);
    fs::create_directories(default_data_dir());
    base::testing::write_all(default_data_dir() / INSTANCE_SETTINGS_FILE, "{\"token\": \"Mine\"}");
    // The token was already read once in this process, so this also shows that the setting is read
    // again and not kept from the first call.
    EXPECT_EQ(instance_ipc_token(), "Mine");
    fs::remove(default_data_dir() / INSTANCE_SETTINGS_FILE);
}

TEST(WordStartup, ASecondStartSendsARelativePathAbsolute) {
    word::testing::fresh_data_root();
    // These three are declared before the listener because its callback uses them by reference:
    // locals are destroyed in reverse order, so the listener goes first.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> messages;
    // Port 0 lets the system choose a free port, and listener.port() then tells the senders which
    // one it is.
    platform::LoopbackListener listener(0, [&](const std::string& message) {
        std::lock_guard lock(mutex);
        messages.push_back(message);
        arrived.notify_all();
    });
    ASSERT_TRUE(send_activation_to_existing_instance(std::string("docs/rel.txt"), std::nullopt,
                                                     listener.port()));
    ASSERT_TRUE(send_file_to_existing_instance("/abs/a.txt", listener.port()));
    // An empty path is turned down with false, so only the two messages sent above are awaited
    // below.
    EXPECT_FALSE(send_file_to_existing_instance("", listener.port()));
    // The lock is taken after the sends, since holding it earlier would block the callback. The
    // predicate covers messages that arrived before the wait, and the lock remains held while
    // messages is read.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() == 2; }));
    const auto first = parse_instance_request(messages[0], DEFAULT_INSTANCE_IPC_TOKEN);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, InstanceRequest::Kind::OpenFile);
    // The relative path is joined to the sender's current folder, as the receiver may have been
    // started in another one. The absolute path below arrives unchanged.
    EXPECT_EQ(first->text, (fs::current_path() / "docs" / "rel.txt").string());
    EXPECT_EQ(parse_instance_request(messages[1], DEFAULT_INSTANCE_IPC_TOKEN)->text, "/abs/a.txt");
}

}  // namespace
