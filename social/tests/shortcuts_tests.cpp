// Shortcut texts: the canonical spelling, hotkeys and accelerators, descriptions.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include <cctype>

#include <quilmo/platform/hotkeys.h>

#include "social/core/shortcuts.h"

using namespace quilmo::social;

namespace {

// Runs each typed text through normalize_shortcut_text and compares the result with the canonical
// spelling, where "" means the shortcut is refused. Modifiers keep the order they were typed in
// and a repeated one collapses, so "Ctrl+Ctrl+A" gives "Ctrl+A". Of two known keys the last wins,
// but one unknown part refuses the whole text, as "Ctrl+A+Nothing" shows.
TEST(SocialShortcuts, TypedShortcutsNormaliseInTheirTypedOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"control-shift-d", "Ctrl+Shift+D"},
        {" ctrl + alt + return ", "Ctrl+Alt+Enter"},
        {"fullstop", "Period"},
        {"alt+f4", "Alt+F4"},
        {"Shift+Ctrl+PageUp", "Shift+Ctrl+Pageup"},
        {"Ctrl+Ctrl+A", "Ctrl+A"},
        {"Ctrl+A+B", "Ctrl+B"},
        {"windows+,", "Win+Comma"},
        {"Ctrl+1", "Ctrl+1"},
        {"ctrl+f24", "Ctrl+F24"},
        {"Ctrl+A+Nothing", ""},
        {"Ctrl", ""},
        {"Ctrl+-", ""},
        {"", ""},
        {"Ctrl+[", ""},
        {"Ctrl+F25", ""},
        {"Ctrl+Delete", ""},
        {"Ctrl+Escape", ""},
        {"Ctrl+Tab", ""},
    };
    for (const auto& [typed, canonical] : cases)
        EXPECT_EQ(normalize_shortcut_text(typed), canonical) << typed;
    // The bracket parses to a key, it only has no name to show.
    EXPECT_EQ(parse_shortcut_parts("Ctrl+[")->key_code, '[');
    // Lookup by name ignores case here: a letter gives the code of its capital, and "pagedown"
    // gives the wxWidgets key constant.
    EXPECT_EQ(key_code_from_name("pagedown"), WXK_PAGEDOWN);
    EXPECT_EQ(key_code_from_name("q"), 'Q');
    EXPECT_EQ(display_key_name(WXK_SPACE), "Space");
}

// Both parsers return a pair of modifier mask and key code, or nullopt when refused. The masks are
// not interchangeable: parse_hotkey sets the platform's HOTKEY_ bits, parse_accelerator the wxMOD_
// bits.
TEST(SocialShortcuts, HotkeysNeedAModifierAndAcceleratorsRefuseWin) {
    EXPECT_EQ(parse_accelerator("F5"), (std::pair<unsigned, int>{0, WXK_F5}));
    EXPECT_EQ(parse_hotkey("F5"), std::nullopt);
    EXPECT_EQ(parse_hotkey("Win+F5"),
              (std::pair<unsigned, int>{quilmo::platform::HOTKEY_WIN, WXK_F5}));
    EXPECT_EQ(parse_accelerator("Win+F5"), std::nullopt);
    // The typed order is lost in the mask, since the bits are combined with OR.
    EXPECT_EQ(
        parse_hotkey("shift+ctrl+alt+k"),
        (std::pair<unsigned, int>{quilmo::platform::HOTKEY_CONTROL | quilmo::platform::HOTKEY_ALT |
                                      quilmo::platform::HOTKEY_SHIFT,
                                  'K'}));
    EXPECT_EQ(parse_accelerator("Ctrl+Shift+Enter"),
              (std::pair<unsigned, int>{unsigned(wxMOD_CONTROL | wxMOD_SHIFT), WXK_RETURN}));
    EXPECT_EQ(parse_hotkey("Ctrl+Nothing"), std::nullopt);
}

TEST(SocialShortcuts, DescriptionsAreOnePresentTenseSentenceEach) {
    // The exact count pins the table, so adding or removing an action means changing this number
    // too.
    EXPECT_EQ(shortcut_action_descriptions().size(), 89u);
    EXPECT_EQ(shortcut_action_description("Discover: Trending Posts"),
              "Opens the posts that are trending on your server.");
    EXPECT_EQ(shortcut_action_description("Discover: Local Timeline"),
              "Opens Local Timeline from the Discover menu.");
    EXPECT_EQ(shortcut_action_description("Speak Full Post", "read all"),
              "Runs the Speak Full Post command. Search terms include: read all.");
    EXPECT_EQ(shortcut_action_description("Speak Full Post"), "Runs the Speak Full Post command.");
    EXPECT_EQ(shortcut_action_description("Open item"), "Opens the focused item, matching Enter.");
    for (const auto& [name, sentence] : shortcut_action_descriptions()) {
        // A verb in the third person leads it (after an adverb at most); one full
        // stop ends it.
        const auto first_blank = sentence.find(' ');
        const std::string first = sentence.substr(0, first_blank);
        // The second word lies between the first two blanks. In "Opens the posts" they are at 5
        // and 9, so the length is 9 - 5 - 1 = 3, "the".
        const std::string second =
            sentence.substr(first_blank + 1, sentence.find(' ', first_blank + 1) - first_blank - 1);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence[0]))) << name;
        EXPECT_TRUE(first.back() == 's' || (first.back() == 'y' && second.back() == 's'))
            << name << ": " << sentence;
        EXPECT_EQ(sentence.back(), '.') << name;
        // The closing full stop has no blank after it, so a match here means a second sentence.
        EXPECT_EQ(sentence.find(". "), std::string::npos) << name;
    }
    EXPECT_EQ(special_shortcut_actions().size(), 9u);
    // "Runs the" opens the generic wording, so each special action needs a description of its own.
    for (const auto& action : special_shortcut_actions())
        EXPECT_NE(shortcut_action_description(action.name).rfind("Runs the", 0), 0u) << action.name;
}

}  // namespace
