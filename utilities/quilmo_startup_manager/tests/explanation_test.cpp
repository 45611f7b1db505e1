/*
 * Checks how the explanation feature reads its API key, masks private paths, and talks to the chat
 * service. The requests go to a local peer over TLS, never to the real service. The fixture
 * prepares the certificate, account name and key file; a test then points the service address at
 * its own peer and queues a reply before asking for an explanation. Failures arrive as
 * `ExplanationError`, and the tests compare their sentences, since the user reads them.
 */
#include "utilities/quilmo_startup_manager/item_explanation.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/text.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"
#include "utilities/quilmo_startup_manager/startup_entries.h"
#include "utilities/quilmo_startup_manager/tests/startup_test_support.h"

namespace quilmo::startup_manager::testing {
namespace {

using quilmo::testing::OpenAIPeer;
using Json = nlohmann::ordered_json;

class ExplanationTest : public StartupTest {
  protected:
    // The order of needs is: trust the peer's certificate, or the TLS connection fails; fix the
    // account name that the masking looks for; store a key that the default peer accepts. Tests
    // wanting another key write the file again, as it is read afresh on each call.
    ExplanationTest() {
        env.set("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file);
        env.set("USERNAME", "alice");
        write_key("[APIKey]\nAPIKey = sk-test-0123456789\n");
    }
    fs::path key_file() const { return dir.path() / "QuilmoData/chat/Access.ini"; }
    void write_key(const std::string& text) {
        fs::create_directories(key_file().parent_path());
        write_bytes(key_file(), text);
    }
    // Turns the failure into its text, with an empty string meaning that a key was read. Any other
    // exception type passes through and fails the test.
    std::string key_error() {
        try {
            read_explanation_api_key();
        } catch (const ExplanationError& e) {
            return e.what();
        }
        return "";
    }
};

// Each case holds either the key or the error sentence in one field, so a single comparison also
// catches a failure where a key was due, and the reverse.
TEST_F(ExplanationTest, TheKeyIsReadPlainOrFromItsBase64FormsAndEachFailureSaysWhy) {
    const std::string key = "sk-\xc3\xa9t\xc3\xa9-key";  // non-ASCII, so UTF-16 differs
    struct Case {
        std::string file;
        std::string key_or_error;
    };
    // The bytes go low half first, which is UTF-16 little-endian: é is U+00E9 and becomes E9 00
    // here, but C3 A9 in UTF-8. The reader has to tell the two apart after decoding.
    const std::string utf16 = [&] {
        std::string bytes;
        for (char16_t unit : base::utf8_to_utf16(key)) {
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        return bytes;
    }();
    std::string standard = base::encode_base64(key), unpadded = standard;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    // The upper-case prefix QM marks a base64 value. "QMA" leaves the single letter "A", which
    // carries 6 bits and can't make a byte, so it is undecodable; "%%%%" holds no base64 letter at
    // all and counts as an empty key. The second case also puts a byte order mark before the
    // section.
    const std::vector<Case> cases{
        {"[APIKey]\nAPIKey = " + key + "\n", key},
        {"\xef\xbb\xbf[APIKey]\nAPIKey=QM" + standard + "\n", key},
        {"[APIKey]\nAPIKey=QM" + unpadded + "\n", key},
        {"[APIKey]\nAPIKey=QM" + base::encode_base64(utf16) + "\n", key},
        {"[APIKey]\nAPIKey=qm" + standard + "\n", "qm" + standard},  // lower case: plain
        {"[Other]\nAPIKey=x\n", "The OpenAI API key section could not be found."},
        {"[APIKey]\nAPIKey =   \n", "The OpenAI API key is empty."},
        {"[APIKey]\nAPIKey=QMA\n", "The OpenAI API key could not be decoded."},
        {"[APIKey]\nAPIKey=QM%%%%\n", "The OpenAI API key is empty."},
    };
    for (const auto& c : cases) {
        write_key(c.file);
        std::string got;
        try {
            got = read_explanation_api_key();
        } catch (const ExplanationError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.key_or_error) << c.file;
    }
    // "sk->>>" is "c2stPj4+": the URL-safe form is read by the second try.
    ASSERT_EQ(base::encode_base64("sk->>>"), "c2stPj4+");
    write_key("[APIKey]\nAPIKey=QMc2stPj4-\n");
    EXPECT_EQ(read_explanation_api_key(), "sk->>>");

    // Only the kind of failure is fixed here, not its wording: the text must lead to an
    // `ExplanationError`.
    write_key("no section at all\n");
    EXPECT_FALSE(key_error().empty());
    fs::remove(key_file());
    EXPECT_EQ(key_error(), "The OpenAI API key file could not be found.");
}

// The name must match exactly, so "Alice" stays while "alice" is masked. The home folder is
// replaced wherever it occurs, also at the end of the text with no slash after it, but only where
// a path part ends.
TEST_F(ExplanationTest, TheAccountNameIsMaskedInWindowsAndHomePaths) {
    const std::string home = base::env("HOME");
    EXPECT_EQ(redact_private_paths("C:\\Users\\alice\\AppData\\x.exe /s"),
              "C:\\Users\\<user>\\AppData\\x.exe /s");
    EXPECT_EQ(redact_private_paths("C:\\Users\\Alice\\x.exe"), "C:\\Users\\Alice\\x.exe");
    EXPECT_EQ(redact_private_paths("/home/alice/bin/tool --x"), "/home/<user>/bin/tool --x");
    EXPECT_EQ(redact_private_paths(home + "/.local/bin/tool " + home),
              "/home/<user>/.local/bin/tool /home/<user>");
    EXPECT_EQ(redact_private_paths(home + "x/tool"), home + "x/tool");  // not the home folder
    EXPECT_EQ(redact_private_paths(""), "");
}

TEST_F(ExplanationTest, AStartupItemIsExplainedByThePeerWithItsPathsMasked) {
    OpenAIPeer peer;
    env.set("QUILMO_OPENAI_API_URL", peer.url());
    // The reply is queued before the call that consumes it. Its leading blanks and line end must
    // be trimmed from the explanation.
    peer.queue_chat({200, OpenAIPeer::chat_reply("  It updates the tool.\n").dump()});
    StartupItem item;
    item.name = "Updater";
    item.source = "Current user Startup folder";
    item.kind = "startup_folder";
    // Both paths are built from the real home folder, so an unmasked one would show up in the
    // request body.
    item.command = base::env("HOME") + "/bin/updater --quiet";
    item.path = base::env("HOME") + "/.config/autostart/Updater.desktop";
    EXPECT_EQ(explain_startup_item(item), "It updates the tool.");

    auto log = peer.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/v1/chat/completions");
    EXPECT_EQ(log[0].authorization, "Bearer sk-test-0123456789");
    const Json body = Json::parse(log[0].body);
    EXPECT_EQ(body["model"], "gpt-4o-mini");
    EXPECT_EQ(body["temperature"], 0.2);
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    const std::string user = body["messages"][1]["content"];
    // The model is told which system the item starts on.
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>().find("Windows"), std::string::npos);
    const std::string lead = "Explain this Linux desktop startup item in no more than 120 words:\n";
    // `rfind` with position 0 tests for a prefix. It is an ASSERT because the text after the lead
    // is parsed as JSON next.
    ASSERT_EQ(user.rfind(lead, 0), 0u) << user;
    const Json details = Json::parse(user.substr(lead.size()));
    std::vector<std::string> keys;
    for (const auto& [k, v] : details.items()) keys.push_back(k);
    // `ordered_json` keeps the order of the text, so this fixes the order in which the fields are
    // sent as well as their names. Registry fields and ids must not be among them.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "status", "source", "kind", "command", "path",
                                              "publisher"}));
    EXPECT_EQ(details["command"], "/home/<user>/bin/updater --quiet");
    EXPECT_EQ(details["path"], "/home/<user>/.config/autostart/Updater.desktop");
    EXPECT_EQ(user.find(base::env("HOME")), std::string::npos);
}

// The peer wants another key than the fixture stored, so the first request is refused and the
// reply's body follows the sentence. Once the matching key is written, requests get as far as the
// queued replies.
TEST_F(ExplanationTest, RefusalsBadRepliesAndAClosedPortEachSayTheirOwnSentence) {
    OpenAIPeer peer("sk-other");
    env.set("QUILMO_OPENAI_API_URL", peer.url());
    StartupItem item;
    item.name = "Tool";
    auto failure = [&] {
        try {
            explain_startup_item(item);
        } catch (const ExplanationError& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(
        failure(),
        R"(The explanation request failed. {"error": {"message": "Incorrect API key provided.", "type": "invalid_request_error"}})");

    write_key("[APIKey]\nAPIKey=sk-other\n");
    peer.queue_chat({200, R"({"choices": []})"});
    EXPECT_EQ(failure(), "The explanation response was not in the expected format.");
    peer.queue_chat({200, "not json", "text/plain"});
    // The exact words for a reply that isn't JSON are left open; the request just has to fail.
    EXPECT_NE(failure().find("no failure"), 0u);

    // A port nothing listens on.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system for a free one; `getsockname`
    // then tells which it chose. The socket never listens and is closed before use, so a
    // connection to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(s);
    env.set("QUILMO_OPENAI_API_URL", "https://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(failure(), "The explanation request could not connect to OpenAI.");
}

}  // namespace
}  // namespace quilmo::startup_manager::testing
