/*
 * Checks how the OpenAI key is read from its INI file and how the INI parser treats unusual text.
 * The key tests write the real mapped path through access_file() and then call the reader, so each
 * case overwrites the file left by the one before.
 */
#include "mediacentre/engine/access_key.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>

#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

const std::string KEY = "sk-proj-AbC123_xyz-789";

fs::path access_file() { return platform::map_windows_path(OPENAI_ACCESS_INI); }

// Turns the thrown message into a value to compare; a read that succeeds gives "(no error)", which
// shows up as a mismatch.
std::string key_error() {
    try {
        read_openai_api_key();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(AccessKey, PlainAndEncodedValuesGiveTheKey) {
    // "QM" + Base64 of KEY, standard and URL-safe alphabets, with and without padding.
    const std::string b64 = "c2stcHJvai1BYkMxMjNfeHl6LTc4OQ==";
    // Surrounding quotes and inner blanks are dropped. The "QM" mark counts in capitals only, so
    // "qm" plus Base64 comes back unchanged as a plain key.
    const struct {
        std::string value;
        std::string key;
    } cases[] = {
        {KEY, KEY},
        {"\"" + KEY + "\"", KEY},
        {"'sk-proj- AbC123_xyz-789'", KEY},
        {"QM" + b64, KEY},
        {"QM" + b64.substr(0, b64.size() - 2), KEY},
        {"QM" + std::string("4pyTIMOgIGxhIG1vZGU_"), "\xe2\x9c\x93 \xc3\xa0 la mode?"},
        {"QM" + std::string("4pyTIMOgIGxhIG1vZGU/"), "\xe2\x9c\x93 \xc3\xa0 la mode?"},
        {"qm" + b64, "qm" + b64},
    };
    for (const auto& c : cases) {
        write_bytes(access_file(), "[APIKey]\nApiKey = " + c.value + "\n");
        EXPECT_EQ(read_openai_api_key(), c.key) << c.value;
    }
    // A byte order mark, a comment before the first section, a colon as separator and a key name
    // in capitals must all be accepted together.
    write_bytes(access_file(), "\xEF\xBB\xBF# shared key\n[APIKey]\nAPIKEY: QM" + b64 + "\n");
    EXPECT_EQ(read_openai_api_key(), KEY);
}

TEST(AccessKey, FailuresSayWhatIsWrong) {
    fs::remove(access_file());
    EXPECT_EQ(key_error(), "OpenAI API key file is missing.");
    // Section names are matched by case, unlike key names. "QMQ" leaves the single character "Q",
    // too short to hold one Base64 byte.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"[apikey]\nAPIKey=x\n", "OpenAI API key section is missing."},
        {"[APIKey]\nOther=x\n", "OpenAI API key is empty."},
        {"[APIKey]\nAPIKey=   \n", "OpenAI API key is empty."},
        {"[APIKey]\nAPIKey=QMQ\n", "OpenAI API key could not be decoded."},
        {"[APIKey]\nAPIKey=QM//79\n", "OpenAI API key could not be decoded."},  // not UTF-8
    };
    for (const auto& c : cases) {
        write_bytes(access_file(), c.text);
        EXPECT_EQ(key_error(), c.message) << c.text;
    }
    // A key before any section, a key repeated in another case and a repeated section are errors
    // of the file's form, hence IniError.
    for (const char* bad :
         {"APIKey=x\n[APIKey]\n", "[APIKey]\nAPIKey=a\napikey=b\n", "[APIKey]\n[APIKey]\n"}) {
        write_bytes(access_file(), bad);
        EXPECT_THROW(read_openai_api_key(), IniError) << bad;
    }
}

TEST(IniText, ContinuationAndComments) {
    // An indented line continues the value above it, joined by a line feed with its indent
    // removed.
    const IniSections s = parse_ini_text("[A]\nx = 1\n  more\n; note\n[B]\ny: two words\n");
    EXPECT_EQ(s.at("A").at("x"), "1\nmore");
    EXPECT_EQ(s.at("B").at("y"), "two words");
}

}  // namespace
}  // namespace quilmo::media
