/*
 * Feeds hand-built key events to the editor's key rules and checks the answers, with no window
 * involved. The key() helper makes an event, which then goes to a yes-or-no predicate or to
 * quilmo_point_key, which returns an action and a point number. The cases show when the character,
 * the raw code or the unshifted value may stand in for a missing key code, and when it must not.
 */
#include <gtest/gtest.h>

#include "word/window/editor_key_rules.h"

namespace quilmo::word {
namespace {

// The raw code comes last here so that most cases can omit it, though it is the third member of
// EditorKey. The members are filled by position, so swapping two of the bool members there would
// still compile and silently change what these cases mean.
EditorKey key(int code, int unicode, bool control, bool shift, bool alt,
              std::optional<long> raw = std::nullopt) {
    return {code, unicode, raw, control, shift, alt, std::nullopt};
}

TEST(EditorKeyRules, PrintableKeysAndCtrlLetters) {
    EXPECT_TRUE(is_plain_printable_editor_key(key('A', 'a', false, false, false)));
    EXPECT_TRUE(is_plain_printable_editor_key(key(keys::SPACE, ' ', false, true, false)));
    EXPECT_FALSE(is_plain_printable_editor_key(key('A', 'a', true, false, false)));
    EXPECT_FALSE(is_plain_printable_editor_key(key(keys::HOME, 0, false, false, false)));
    EXPECT_TRUE(ctrl_letter_key(key('U', 0, true, false, false), 'u'));
    EXPECT_TRUE(ctrl_letter_key(key(0, 0, true, false, false, 'b'), 'b'));
    EXPECT_FALSE(ctrl_letter_key(key('U', 'u', false, false, false), 'u'));
    // F6 whose raw code equals the character code of u is not Ctrl+U.
    EXPECT_FALSE(ctrl_letter_key(key(keys::F1 + 5, 0, true, false, false, 117), 'u'));
    // Tab counts only by its raw code.
    EXPECT_FALSE(ctrl_letter_key(key(keys::TAB, 'i', true, false, false), 'i'));
    EXPECT_TRUE(ctrl_letter_key(key(keys::TAB, 0, true, false, false, 'i'), 'i'));
    EXPECT_TRUE(is_context_help_editor_key(key('Z', 0, true, false, true)));
    EXPECT_FALSE(is_context_help_editor_key(key('Z', 0, true, true, true)));
    EXPECT_TRUE(is_quick_navigation_toggle_key(key('z', 0, true, true, false)));
}

TEST(EditorKeyRules, PointKeys) {
    struct Case {
        EditorKey key;
        PointKeyAction action;
        int number;
    };
    for (const Case& c : {
             // Ctrl+Shift sets a point and Alt+Shift goes to it. Digit 0 stands for point 10,
             // while 1 to 9 stand for themselves.
             Case{key('0', ')', true, true, false), PointKeyAction::set, 10},
             Case{key('1', '!', false, true, true), PointKeyAction::go_to, 1},
             Case{key(keys::NUMPAD0 + 3, 0, false, true, true), PointKeyAction::go_to, 3},
             // A shifted digit known only by its character or its keypad key value.
             Case{key(0, '7', true, true, false), PointKeyAction::set, 7},
             Case{key(0, 0, true, true, false, keys::GDK_KP_0), PointKeyAction::set, 10},
             Case{[] {
                      // Ctrl+Shift+0 as GTK gives it: a parenthesis, the digit only unshifted.
                      EditorKey k = key(')', ')', true, true, false, 0x29);
                      k.unshifted_key_value = '0';
                      return k;
                  }(),
                  PointKeyAction::set, 10},
             Case{key('5', 0, true, false, false), PointKeyAction::none, 0},
             Case{key('5', 0, true, true, true), PointKeyAction::none, 0},
             Case{key('Q', 'q', true, true, false), PointKeyAction::none, 0},
         }) {
        const PointKey point = quilmo_point_key(c.key);
        EXPECT_EQ(point.action, c.action) << c.key.key_code;
        EXPECT_EQ(point.number, c.number) << c.key.key_code;
    }
    EXPECT_EQ(key_to_point_number('9'), 9);
    EXPECT_EQ(key_to_point_number('a'), std::nullopt);
}

}  // namespace
}  // namespace quilmo::word
