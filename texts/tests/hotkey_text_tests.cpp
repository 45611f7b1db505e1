// Hotkey text, web links and paths in clipboard texts, and the command line.
#include <cstdlib>

#include "texts/hotkey_text.h"
#include "texts/startup.h"
#include "texts/tests/texts_test_support.h"

namespace {

using namespace quilmo::texts;
using namespace quilmo::texts::testing;

// The reference is bound during static initialisation, so private_home() has run before a TEST
// body starts; the path cases below read HOME from the environment.
const auto& hotkey_text_home = private_home();

TEST(TextsHotkeyText, ParseAndNormalise) {
    // A Hotkey holds the modifiers and then the Windows virtual key. F1 is 112, so F9 is 112 + 8 =
    // 120 and F13 is 124.
    EXPECT_EQ(parse_hotkey("F9"), (Hotkey{0, 120}));
    EXPECT_FALSE(parse_hotkey("Win+F9"));
    EXPECT_FALSE(parse_hotkey("Ctrl+Shift+"));
    EXPECT_FALSE(parse_hotkey(std::nullopt));
    EXPECT_EQ(parse_hotkey("Alt+Shift+f13"), (Hotkey{MOD_ALT | MOD_SHIFT, 124}));
    // An empty second member means the text is refused. The first two rows differ just in the case
    // of their first letter, and one of them is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"control-alt-t", ""},
        {"Control-alt-t", "Ctrl+Alt+T"},
        {"ALT + ctrl + t", "Ctrl+Alt+T"},
        {"Alt+Shift+f13", "Alt+Shift+F13"},
        {"Alt+Shift+/", ""},
        {"shift+esc", "Shift+Escape"},
        {"ctrl+return", "Ctrl+Enter"},
        {"Alt+Shift+0", "Alt+Shift+0"},
        {"F25", ""},
        {"", ""},
    };
    for (const auto& [text, normal] : cases) EXPECT_EQ(normalize_hotkey_text(text), normal) << text;
    // The combination form differs from the normalised one: modifiers and letters in lower case,
    // the function key with its capital F.
    EXPECT_EQ(hotkey_combination(*parse_hotkey("Alt+Shift+F9")), "alt+shift+F9");
    EXPECT_EQ(hotkey_combination(*parse_hotkey("Ctrl+Alt+T")), "ctrl+alt+t");
}

TEST(TextsHotkeyText, WebLinksAndPaths) {
    EXPECT_EQ(text_as_web_link("  HTTPS://Example.org/a  "), "HTTPS://Example.org/a");
    EXPECT_EQ(text_as_web_link("https://example.org/a b"), "");
    EXPECT_EQ(text_as_web_link("see https://example.org"), "");
    EXPECT_EQ(clean_path_text(" \"/tmp/x\" "), "/tmp/x");
    // Quotes of two kinds are no pair, so the text comes back with both of them.
    EXPECT_EQ(clean_path_text("\"/tmp/x'"), "\"/tmp/x'");
    TempDir dir;
    ::setenv("TEXTS_TEST_FOLDER", dir.path().c_str(), 1);
    // The folder has to exist while this runs, so `dir` lives to the end of the test; the missing
    // path below gives an empty string.
    EXPECT_EQ(text_as_existing_path("\"%TEXTS_TEST_FOLDER%\""), dir.path().string());
    EXPECT_EQ(text_as_existing_path("'${TEXTS_TEST_FOLDER}/missing'"), "");
    EXPECT_EQ(clean_location_path("~/x")->string(), std::string(std::getenv("HOME")) + "/x");
    EXPECT_FALSE(clean_location_path("  "));
}

TEST(TextsCommandLine, ModesSwitchesAndErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string word;
    };
    // In both rows with two switches the word belongs to the one given first. A shortened switch
    // is accepted too: "--ed" gives edit_text.
    const Case cases[] = {
        {{}, "manager"},
        {{"--list", "--view"}, "list"},
        {{"--startup-hidden", "--manager"}, "hidden"},
        {{"--new"}, "new_from_clipboard"},
        {{"--ed"}, "edit_text"},
        {{"--view"}, "view"},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = parse_arguments(c.arguments);
        EXPECT_EQ(parsed.word, c.word);
        EXPECT_FALSE(parsed.exit_code);
    }
    const ParsedArguments help = parse_arguments({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.standard_output.find("Show the QuilmoTexts review list."), std::string::npos);
    EXPECT_NE(help.standard_output.find("QuilmoTexts"), std::string::npos);
    for (const char* wrong : {"--bogus", "-x", "list"}) {
        const ParsedArguments refused = parse_arguments({wrong});
        EXPECT_EQ(refused.exit_code, 2) << wrong;
        EXPECT_NE(refused.standard_error.find("usage: QuilmoTexts"), std::string::npos);
    }
    EXPECT_EQ(instance_server_port("/anything"), 45578);
}

}  // namespace
