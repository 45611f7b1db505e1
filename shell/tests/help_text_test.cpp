/*
 * Checks how help text is finished for display, which keys ask for it and how its lines are
 * joined, as plain calls on strings and key codes with no window open. The two variants come from
 * the model and media records, and several cases hold one against the other, since the same input
 * can give a different result for each. The expected footer comes from HELP_FOOTER, so rewording
 * it needs no edit here, while the blank line before it is spelled out.
 */
#include <string>

#include <gtest/gtest.h>

#include "shell/help_text.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

using namespace quilmo::shell;

namespace {

const ContextHelpVariant& model_help_variant() { return model_record().context_help; }
const ContextHelpVariant& media_help_variant() { return media_record().context_help; }

TEST(HelpText, FooterIsAddedOnce) {
    const std::string footer = HELP_FOOTER;
    EXPECT_EQ(with_help_footer("This is the Change button.  \n", model_help_variant()),
              "This is the Change button.\n\n" + footer);
    // Blanks after a footer already present must not hide it, or it would be added twice.
    EXPECT_EQ(with_help_footer("Help.\n\n" + footer + " \t\n", model_help_variant()),
              "Help.\n\n" + footer);
    // This variant puts no default sentence in place of an empty text, unlike the media one below.
    EXPECT_EQ(with_help_footer("", model_help_variant()), "\n\n" + footer);
    EXPECT_EQ(with_help_footer("  Leading kept", model_help_variant()),
              "  Leading kept\n\n" + footer);
}

// Orca's desktop layout takes the number pad (Num Pad Enter is its where-am-I): a
// help that names a Num Pad key says how an Orca user passes it through, once.
TEST(HelpText, ANumPadKeyTellsHowToPassItPastOrca) {
    const std::string footer = HELP_FOOTER;
    const std::string note =
        "With Orca's desktop layout, press Insert+Backspace before a Num Pad key to pass it to "
        "this program.";
    struct Case {
        std::string text, want;
    } cases[] = {
        {"Press Enter or Num Pad Enter to launch.",
         "Press Enter or Num Pad Enter to launch.\n\n" + note + "\n\n" + footer},
        {"Press Enter to launch.", "Press Enter to launch.\n\n" + footer},
        {"Num Pad Enter opens it.\n\n" + note,
         "Num Pad Enter opens it.\n\n" + note + "\n\n" + footer},
    };
    // The third case already ends in the note, so it must gain the footer but no second note.
    for (const auto& c : cases)
        EXPECT_EQ(with_help_footer(c.text, model_help_variant()), c.want) << c.text;
}

TEST(HelpText, MediaCentreDefaultTextAndActivateWording) {
    const std::string footer = HELP_FOOTER;
    EXPECT_EQ(with_help_footer("  \n ", media_help_variant()),
              "No specific help is available for this control.\n\n" + footer);
    // Only the whole words "Click" and "click" change, both to lower-case "activate"; a hyphen
    // ends a word, so "click-drag" becomes "activate-drag".
    EXPECT_EQ(with_help_footer(" Click OK, then click-drag; CLICK stays; clicks stay. ",
                               media_help_variant()),
              "activate OK, then activate-drag; CLICK stays; clicks stay.\n\n" + footer);
}

TEST(HelpText, HelpKey) {
    struct Case {
        bool ctrl, alt, shift;
        int key;
        bool model_opens, media_opens;
    } cases[] = {
        {true, true, false, 'Z', true, true},    {true, true, false, 'z', true, true},
        {true, true, true, 'Z', true, false},    {true, false, false, 'Z', false, false},
        {false, true, false, 'Z', false, false}, {true, true, false, 'X', false, false},
    };
    // The third row is where the variants part: adding Shift to Ctrl+Alt+Z still opens the model's
    // help but not the media one's.
    for (const auto& c : cases) {
        EXPECT_EQ(is_context_help_key(c.ctrl, c.alt, c.shift, c.key, model_help_variant()),
                  c.model_opens);
        EXPECT_EQ(is_context_help_key(c.ctrl, c.alt, c.shift, c.key, media_help_variant()),
                  c.media_opens);
    }
}

TEST(HelpText, HelpLinesJoinWithLineFeeds) {
    // The empty element becomes the blank line, and no line feed follows the last element.
    EXPECT_EQ(help_lines({"This is the Task combo box.", "", "Up Arrow moves."}),
              "This is the Task combo box.\n\nUp Arrow moves.");
}

}  // namespace
