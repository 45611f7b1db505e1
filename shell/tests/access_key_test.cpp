// The shared reader of the OpenAI key file: plain and encoded values, the file's
// encodings, every failure's text, and keys that would break a request's headers.
#include "shell/access_key.h"

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>

#include "shell/tests/shell_test_env.h"

namespace quilmo::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

// 22 bytes, one more than a multiple of three, so the Base64 form ends in "==" and the unpadded
// case has padding to drop.
const std::string KEY = "sk-proj-AbC123_xyz-789";

// The key, or "error: " and the message.
std::string key_or_error(const fs::path& path, const AccessKeyRules& rules = {}) {
    // Any exception other than AccessKeyError passes through and fails the running test.
    try {
        return read_openai_api_key(path, rules);
    } catch (const AccessKeyError& e) {
        return std::string("error: ") + e.what();
    }
}

// Plain values lose their quotes and inner blanks ("sk a\tb" gives "skab"), while a decoded QM
// value keeps its blanks, as the "la mode?" cases show.
TEST(AccessKey, ValuesAndEncodingsGiveTheKey) {
    // "QM" + Base64 of KEY, standard and URL-safe alphabets, with and without padding.
    const std::string b64 = "c2stcHJvai1BYkMxMjNfeHl6LTc4OQ==";
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        std::string result;
    };
    // "ZGU_" and "ZGU/" both end in sextet 63, so each gives "de?". "A" or "Q" alone carries six
    // bits, too few for a byte, and "//79" decodes to FF FE FD, which is not UTF-8. "ICAg" is
    // three spaces, hence the separate text for an empty decoded key. A lone E9 is not valid UTF-8
    // and is read as Windows-1252. Section names must match in case but key names need not, so
    // "APIKey" and "apikey" in one section are duplicates.
    const std::vector<Case> cases = {
        {"plain", "[APIKey]\nApiKey = " + KEY + "\n", KEY},
        {"double quotes", "[APIKey]\nAPIKey = \"" + KEY + "\"\n", KEY},
        {"single quotes, inner blank", "[APIKey]\nAPIKey='sk-proj- AbC123_xyz-789'\n", KEY},
        {"quoted with blanks", "[APIKey]\nAPIKey = \"sk a\tb\"\n", "skab"},
        {"QM padded", "[APIKey]\nAPIKey=QM" + b64 + "\n", KEY},
        {"QM unpadded", "[APIKey]\nAPIKey=QM" + b64.substr(0, b64.size() - 2) + "\n", KEY},
        {"QM URL-safe", "[APIKey]\nAPIKey=QM4pyTIMOgIGxhIG1vZGU_\n",
         "\xe2\x9c\x93 \xc3\xa0 la mode?"},
        {"QM standard", "[APIKey]\nAPIKey=QM1nwSGNNkVUujJX2fYVQ/\n",
         "\xe2\x9c\x93 \xc3\xa0 la mode?"},
        {"QM and unpadded URL-safe Base64", "[APIKey]\nAPIKey=QMc2stfj8-w6lrZXk\n",
         "sk-~?>\xC3\xA9key"},
        {"marker in lower case is a plain key", "[APIKey]\nAPIKey=qm" + b64 + "\n", "qm" + b64},
        {"byte-order mark, comment, colon", "\xEF\xBB\xBF# shared key\n[APIKey]\nAPIKEY: QM" + b64,
         KEY},
        {"byte-order mark, key in another case", "\xEF\xBB\xBF[APIKey]\napikey: 'plain'\n",
         "plain"},
        {"Windows-1252", "[APIKey]\nAPIKey=caf\xE9\n", "caf\xC3\xA9"},
        {"missing", "", "error: OpenAI API key file is missing."},
        {"section in another case", "[apikey]\nAPIKey=x\n",
         "error: OpenAI API key section is missing."},
        {"no section", "[Other]\nAPIKey=x\n", "error: OpenAI API key section is missing."},
        {"no key", "[APIKey]\nOther=x\n", "error: OpenAI API key is empty."},
        {"blank value", "[APIKey]\nAPIKey=   \n", "error: OpenAI API key is empty."},
        {"no-break space only", "[APIKey]\nAPIKey=\xC2\xA0\n", "error: OpenAI API key is empty."},
        {"QM of blanks", "[APIKey]\nAPIKey=QMICAg\n", "error: Decoded OpenAI API key is empty."},
        {"QM of a lone sextet", "[APIKey]\nAPIKey=QMA\n",
         "error: OpenAI API key could not be decoded."},
        {"QM of a lone character", "[APIKey]\nAPIKey=QMQ\n",
         "error: OpenAI API key could not be decoded."},
        {"QM of bytes that are not UTF-8", "[APIKey]\nAPIKey=QM//79\n",
         "error: OpenAI API key could not be decoded."},
        {"key before any section", "APIKey=x\n[APIKey]\n",
         "error: OpenAI API key file could not be read."},
        {"key twice", "[APIKey]\nAPIKey=a\napikey=b\n",
         "error: OpenAI API key file could not be read."},
        {"section twice", "[APIKey]\nAPIKey=x\n[APIKey]\nAPIKey=y\n",
         "error: OpenAI API key file could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the one without a file cannot find the file of the case
        // before.
        TempDir dir;
        const auto path = dir / "Access.ini";
        if (!c.bytes.empty()) write_bytes(path, c.bytes);
        EXPECT_EQ(key_or_error(path), c.result);
    }
}

TEST(AccessKey, TheSharedFileIsReadWhenNoPathIsGiven) {
    const fs::path shared = platform::map_windows_path(OPENAI_ACCESS_INI);
    write_bytes(shared, "[APIKey]\nAPIKey=" + KEY + "\n");
    EXPECT_EQ(read_openai_api_key(), KEY);
    // Without this the second read would still find the key; it also leaves no shared file behind
    // for other tests.
    fs::remove(shared);
    EXPECT_EQ(key_or_error({}), "error: OpenAI API key file is missing.");
}

TEST(AccessKey, KeysWithControlCharactersAreRefusedBeforeAnyUse) {
    // Base64 of "sk-a\r\nX-Injected: yes", of "sk-\x01x" and of "sk-a\tb".
    const std::string refused =
        "error: OpenAI API key contains control characters, such as a "
        "line break, and cannot be used.";
    // The tab in the third value is refused because it appears only after decoding; in a plain
    // value it would be dropped as white space. The last two hold DEL and U+009B, and their
    // literals are split because "abc" would otherwise be read as more hex digits of the escape.
    for (const std::string value : {"QMc2stYQ0KWC1JbmplY3RlZDogeWVz", "QMc2stAXg", "QMc2stYQli",
                                    "sk-\x7F"
                                    "abc",
                                    "sk-\xC2\x9B"
                                    "abc"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        write_bytes(dir / "Access.ini", "[APIKey]\nAPIKey=" + value + "\n");
        EXPECT_EQ(key_or_error(dir / "Access.ini"), refused);
    }
    // A space and a letter outside ASCII are not control characters, so the check has to let both
    // through.
    EXPECT_FALSE(has_control_characters("sk-\xC3\xA9 key"));
}

TEST(AccessKey, RulesChangeTheCleaningAndTheTexts) {
    TempDir dir;
    write_bytes(dir / "Access.ini", "[APIKey]\nAPIKey = \"sk a\"\n");
    // Starts from the defaults, which would turn this value into "ska"; with both switches off,
    // the quotes and the blank survive.
    AccessKeyRules rules;
    rules.strip_quotes = false;
    rules.remove_inner_white_space = false;
    EXPECT_EQ(key_or_error(dir / "Access.ini", rules), "\"sk a\"");
    rules.missing = "Access.ini was not found.";
    EXPECT_EQ(key_or_error(dir / "none.ini", rules), "error: Access.ini was not found.");
}

}  // namespace
}  // namespace quilmo::shell
