// Dialog help sentences that need no window.
#include <gtest/gtest.h>

#include "social/core/help_texts.h"

using namespace quilmo::social;

namespace {

// Labels are trimmed and matched by words, not by bare prefixes: "Remove item" gets the removal
// text but "Removed" falls through to the general sentence, which repeats the label. "Add" alone
// falls through as well, while "Add filter" matches. An empty label gets a sentence that names no
// button.
TEST(SocialHelpTexts, ButtonLinesTakeTheFirstMatchingRow) {
    const std::pair<const char*, const char*> cases[] = {
        {" OK ", "Press Enter or Space to accept the current settings or changes."},
        {"Cancel",
         "Enter or Space cancels and closes without applying further changes.\n"
         "Escape cancels where available."},
        {"Browse...", "Press Enter or Space to open a file or folder selection dialog."},
        {"Restore Defaults", "Press Enter or Space to restore the default values for this area."},
        {"Move Down", "Press Enter or Space to move the focused item down in the list."},
        {"Remove item",
         "Press Enter or Space to remove the focused item. QuilmoSocial asks for confirmation "
         "when removal is destructive."},
        {"Delete",
         "Press Enter or Space to remove the focused item. QuilmoSocial asks for "
         "confirmation when removal is destructive."},
        {"Removed", "Press Enter or Space to activate Removed."},
        {"Add filter", "Press Enter or Space to add a new item."},
        {"Add", "Press Enter or Space to activate Add."},
        {"Preview", "Press Enter or Space to preview the selected item."},
        {"", "Press Enter or Space to activate this button."},
    };
    for (const auto& [label, line] : cases)
        EXPECT_EQ(common_button_help_text(label), line) << label;
}

TEST(SocialHelpTexts, CountsRecipientsAndTheCloseInstruction) {
    // 510 typed minus a limit of 500 gives 10 over. Exactly 500 is not over the limit and reads as
    // 0 remaining.
    EXPECT_EQ(character_count_help_sentence(510, 500),
              "You have typed 510 characters and you are 10 over the limit.");
    EXPECT_EQ(character_count_help_sentence(500, 500),
              "You have typed 500 characters and you have 0 remaining.");
    // Names are split at blanks however many there are, and leading @ signs are dropped before one
    // is put back, so "@@c" and "c" both read as "@c". The last name is joined with "and".
    EXPECT_EQ(readable_recipient_list("@a b  @@c"), "@a, @b and @c");
    EXPECT_EQ(readable_recipient_list("a @b"), "@a and @b");
    EXPECT_EQ(readable_recipient_list("a"), "@a");
    EXPECT_EQ(readable_recipient_list("  "), "");
    EXPECT_EQ(help_with_close_instruction(""),
              "No help is available for this item.\n\nPress Escape to close this window.");
    // The instruction is already there, though not at the end, so the text comes back unchanged
    // instead of carrying it twice.
    EXPECT_EQ(help_with_close_instruction("Help.\nPress Escape to close this window.\nMore."),
              "Help.\nPress Escape to close this window.\nMore.");
    // Outer blanks are trimmed before the instruction is added.
    EXPECT_EQ(help_with_close_instruction("  Help. "),
              "Help.\n\nPress Escape to close this window.");
    // Passing false leaves out the part on Direct; the default includes it, on a line of its own.
    const std::string visibility = mastodon_visibility_help(false);
    EXPECT_EQ(visibility.find("Direct"), std::string::npos);
    EXPECT_EQ(
        mastodon_visibility_help().rfind("\nDirect means", std::string::npos) != std::string::npos,
        true);
    EXPECT_EQ(mastodon_profile_option_help("This is a bot account").rfind("When checked, ", 0), 0u);
    // An option without a help row gives an empty string, not an error.
    EXPECT_EQ(mastodon_profile_option_help("Unknown"), "");
}

}  // namespace
