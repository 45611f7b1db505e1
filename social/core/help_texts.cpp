/*
 * Turns labels, counts and recipient texts into the wording shown or spoken as help. It keeps no
 * state, and each function builds its string from its arguments alone. The main window's help is
 * put together from lines: the posts list takes its middle part from one of two key sets, and a
 * button's label is looked up first among the main-screen actions and then among the common
 * buttons. A label that matches nothing still gets a general sentence, while an unknown profile
 * option gives an empty string. The close instruction is not added by the other functions, so a
 * caller that wants it passes their result on.
 */
#include "social/core/help_texts.h"

#include <vector>

#include "base/text.h"
#include "social/core/post_text.h"

namespace quilmo::social {

// Blank input first becomes the no-help text and then goes through the same steps, so it ends with
// the close instruction too. Passing a result back in changes nothing, because the instruction is
// then found.
std::string help_with_close_instruction(std::string_view text) {
    std::string body = base::python_strip(text);
    if (body.empty()) body = NO_HELP_TEXT;
    // The whole body is searched, not just its end, so a text that mentions the instruction midway
    // keeps its own layout. The match is exact, including case and the full stop.
    if (body.find(CLOSE_INSTRUCTION) != std::string::npos) return body;
    return body + "\n\n" + CLOSE_INSTRUCTION;
}

// The first matching rule wins, so their order is part of the behaviour: whole labels come first,
// then words found anywhere, then beginnings. Matching uses the lower-case copy, while the trimmed
// original is kept for the last sentence, which quotes the label as it is written.
std::string common_button_help_text(std::string_view label) {
    std::string clean = base::python_strip(label);
    if (clean.empty()) clean = "this button";
    const std::string l = base::to_lower_unicode(clean);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test that does not scan the rest of the label.
    auto starts = [&](std::string_view prefix) { return l.rfind(prefix, 0) == 0; };
    auto has = [&](std::string_view part) { return l.find(part) != std::string::npos; };
    if (l == "ok") return "Press Enter or Space to accept the current settings or changes.";
    if (l == "save") return "Press Enter or Space to save the current settings or changes.";
    if (l == "apply") return "Press Enter or Space to apply the current settings or changes.";
    if (l == "cancel")
        return "Enter or Space cancels and closes without applying further changes.\n"
               "Escape cancels where available.";
    if (l == "close") return "Enter or Space closes this window.\nEscape closes where available.";
    // Tested anywhere in the label and ahead of the prefix rules, so "Add or browse" gets the
    // selection dialog sentence and not the one for "add ".
    if (has("browse")) return "Press Enter or Space to open a file or folder selection dialog.";
    if (has("restore") && has("default"))
        return "Press Enter or Space to restore the default values for this area.";
    if (starts("move up")) return "Press Enter or Space to move the focused item up in the list.";
    if (starts("move down"))
        return "Press Enter or Space to move the focused item down in the list.";
    // The space after each verb keeps longer words out: "Delete draft" matches, but "Deleted
    // items" does not and falls through to the general sentence.
    if (l == "delete" || l == "remove" || starts("delete ") || starts("remove "))
        return "Press Enter or Space to remove the focused item. QuilmoSocial asks for "
               "confirmation when removal is destructive.";
    if (starts("add ")) return "Press Enter or Space to add a new item.";
    if (starts("clear")) return "Press Enter or Space to clear this item or setting.";
    if (starts("assign")) return "Press Enter or Space to assign the current setting.";
    if (starts("preview")) return "Press Enter or Space to preview the selected item.";
    // A blank label was replaced above, so it reads "Press Enter or Space to activate this
    // button."
    return "Press Enter or Space to activate " + clean + ".";
}

// The difference is signed, and its sign picks the sentence. With a limit of 500, 480 typed leaves
// 20 remaining, 500 leaves 0 remaining and is still within the limit, and 510 gives -10, which is
// negated to read "10 over the limit".
std::string character_count_help_sentence(long long typed, long long limit) {
    const long long remaining = limit - typed;
    if (remaining >= 0)
        return "You have typed " + std::to_string(typed) + " characters and you have " +
               std::to_string(remaining) + " remaining.";
    return "You have typed " + std::to_string(typed) + " characters and you are " +
           std::to_string(-remaining) + " over the limit.";
}

// Relies on normalise_reply_recipients to bring the text into a form separated by spaces, and then
// only changes how the names are joined. No names give an empty string, one name stands alone, two
// read "@a and @b", and three read "@a, @b and @c".
std::string readable_recipient_list(std::string_view value) {
    const std::string normalised = normalise_reply_recipients(value);
    std::vector<std::string> names;
    // Splitting can yield empty pieces, for instance from an empty text. Counted as names, they
    // would produce stray commas or a dangling "and".
    for (const auto& name : base::split(normalised, ' '))
        if (!name.empty()) names.push_back(name);
    if (names.empty()) return "";
    if (names.size() == 1) return names[0];
    // This has to be a copy and not a reference, since pop_back destroys the element before the
    // name is used in the sentence.
    const std::string last = names.back();
    names.pop_back();
    return base::join(names, ", ") + " and " + last;
}

std::string mastodon_visibility_help(bool include_direct) {
    std::string text =
        "Public means the post is shown in public timelines and on your profile.\n"
        "Unlisted means the post can be seen through its link or by your followers, but it is "
        "not promoted to public timelines.\n"
        "Followers only means only your followers can see the post, subject to the normal "
        "behaviour of your server.";
    // The added sentence brings its own leading line feed, so each visibility stays on one line
    // and the text without it has no trailing blank line.
    if (include_direct)
        text +=
            "\nDirect means the post is meant only for the accounts it mentions; use it with "
            "care and include the recipients.";
    return text;
}

// The name is compared in full and with its case, so a label worded differently by even one letter
// gets the empty string. Whoever rewords one of these options elsewhere has to change the matching
// key here as well.
std::string mastodon_profile_option_help(std::string_view name) {
    static const std::pair<const char*, const char*> options[] = {
        {"Manually approve follow requests",
         "When checked, new followers must ask first, which gives you more control over who "
         "reads your followers-only posts."},
        {"This is a bot account",
         "When checked, your profile says the account is automated; you can still use it by "
         "hand."},
        {"Suggest this account to others",
         "When checked, the server may suggest your account to others; when unchecked it is less "
         "likely to appear in discovery."},
        {"Hide follows and followers",
         "When checked, your public profile hides both the accounts you follow and your "
         "followers, where the server supports it."},
        {"Allow public posts to be indexed",
         "When checked, your public posts may be included in search indexes where supported."},
        {"Show Featured tab on profile",
         "When checked, your profile can show a Featured tab with pinned or featured items where "
         "supported."},
        {"Mark media as sensitive by default",
         "When checked, media you attach is marked sensitive by default, and people may need to "
         "reveal it."},
    };
    for (const auto& [label, help] : options)
        if (name == label) return help;
    return "";
}

// The comparison is exact: "listBox" is recognised, while "listbox" or "Text" counts as a name
// somebody chose.
bool is_default_control_name(std::string_view name) {
    for (const char* known : {"text", "check", "button", "choice", "listBox", "comboBox"})
        if (name == known) return true;
    return false;
}

}  // namespace quilmo::social

namespace quilmo::social {

namespace {

// The line feed goes between entries only, so the result does not end with one. An empty entry
// therefore shows as a blank line: "a", "" and "b" become a, an empty line, then b.
std::string joined_lines(const std::vector<std::string>& lines) { return base::join(lines, "\n"); }

// Returns the part of the posts help that depends on the key mode; the caller puts the shared
// lines around it. The two sets are not translations of each other: C speaks the reply context in
// one, while Control+C copies the post in the other, and deleting is listed only in the second. A
// changed shortcut may need an edit in both.
std::vector<std::string> posts_middle_block(bool quick_navigation) {
    if (quick_navigation)
        return {"Quick Navigation Keys are on.",
                "",
                "N creates a new post.",
                "Enter opens Post Details.",
                "C speaks the context for a reply where available.",
                "R replies.",
                "A replies to all relevant people.",
                "Q quotes the post.",
                "D starts a direct message.",
                "F favourites or unfavourites the post.",
                "B boosts or removes your boost.",
                "K bookmarks or removes the bookmark.",
                "O opens external links.",
                "Forward slash opens Search.",
                "T opens ChatGPT Text Tools.",
                "E opens Translate Text.",
                "I describes an attached image with ChatGPT.",
                "V opens voting choices for a poll.",
                "G opens the conversation.",
                "P opens the focused user's profile.",
                "U opens a user timeline.",
                "Y speaks relationship information.",
                "1 through to 9 switch to timelines one through to nine.",
                "0 switches to timeline ten.",
                "Escape closes the current temporary or custom timeline.",
                "F5 refreshes the current timeline."};
    return {"Control+N creates a new post.",
            "Enter opens Post Details.",
            "Control+C copies the focused post.",
            "Control+Alt+C copies a link from the focused post.",
            "Delete deletes your own post.",
            "Control+O opens external links.",
            "Control+R replies.",
            "Control+Shift+R replies to all relevant people.",
            "Control+Q quotes the post.",
            "Control+D starts a direct message.",
            "Control+G opens the conversation.",
            "Control+Shift+P opens the focused user's profile.",
            "Control+U opens a user timeline.",
            "Control+Shift+Y speaks relationship information.",
            "The Chat Key then T opens ChatGPT Text Tools.",
            "Control+Shift+E opens Translate Text.",
            "Control+Shift+D describes an attached image with ChatGPT.",
            "Control+Shift+V opens voting choices for a poll.",
            "F5 refreshes the current timeline."};
}

// Labels are compared whole after lower-casing but are not trimmed here, so the caller strips them
// first. The lines tell what the button does to the focused post or timeline and name the matching
// shortcut.
std::vector<std::string> main_button_action_lines(std::string_view label) {
    const std::string l = base::to_lower_unicode(label);
    if (l == "refresh")
        return {"Enter or Space refreshes the current timeline.", "F5 also refreshes."};
    if (l == "new post")
        return {"Enter or Space opens the New Post dialog.", "Control+N also creates a new post."};
    if (l == "reply")
        return {"Enter or Space replies to the focused post.", "Control+R also replies."};
    if (l == "view")
        return {"Enter or Space opens Post Details for the focused post.",
                "Enter also opens Post Details from the Posts list."};
    if (l == "links")
        return {"Enter or Space shows external links from the focused post.",
                "Control+O also opens external links."};
    // Buttons without an entry above fall back to the general rules. The result is a single entry,
    // though for a label such as "Cancel" that entry holds a line feed of its own.
    return {common_button_help_text(label)};
}

}  // namespace

// The quick navigation flag matters only for the posts list and the label only for a button; the
// other targets ignore both. Each branch builds its list of lines, with empty entries as paragraph
// breaks, and joins it at the end.
std::string main_window_help_text(MainHelpTarget target, bool quick_navigation,
                                  std::string_view button_label) {
    switch (target) {
        case MainHelpTarget::Accounts:
            return joined_lines({"This is the Accounts list.", "",
                                 "Up Arrow moves to the previous account.",
                                 "Down Arrow moves to the next account.", "",
                                 "Alt+1 through to Alt+9 switch directly to an account.",
                                 "Control+Comma opens Options, where Manage Accounts can add, "
                                 "delete, or move accounts."});
        case MainHelpTarget::Timelines:
            return joined_lines({"This is the Timelines list.", "",
                                 "Up Arrow moves to the previous timeline.",
                                 "Down Arrow moves to the next timeline.", "",
                                 "Control+1 through to Control+9 switch directly to a timeline.",
                                 "Alt+Left Arrow moves backward through timeline history.",
                                 "Alt+Right Arrow moves forward through timeline history.",
                                 "F5 refreshes the current timeline."});
        // The braces give the local list its own scope. Without them the later case labels would
        // jump past its initialisation, which C++ does not allow.
        case MainHelpTarget::Posts: {
            std::vector<std::string> lines = {"This is the Posts list.",
                                              "",
                                              "Up Arrow moves to the previous post.",
                                              "Down Arrow moves to the next post.",
                                              "",
                                              "Home moves to the first visible post.",
                                              "End moves to the last visible post.",
                                              "Left Arrow speaks the previous virtual column.",
                                              "Right Arrow speaks the next virtual column.",
                                              "Control+Left Arrow moves to the previous timeline.",
                                              "Control+Right Arrow moves to the next timeline.",
                                              ""};
            // The returned list is a temporary that lives until the loop ends and is used by
            // nobody else, so its strings are moved instead of copied.
            for (std::string& line : posts_middle_block(quick_navigation))
                lines.push_back(std::move(line));
            lines.push_back("");
            lines.push_back(
                "From the posts list, ChatGPT can summarise, simplify, explain, use Dictionary, "
                "extract key points, or otherwise help you understand the focused post. It does "
                "not change the post.");
            return joined_lines(lines);
        }
        // For the label "Reply" this gives the sentence naming the button, a blank line, "Enter or
        // Space replies to the focused post.", "Control+R also replies." and the two Tab lines.
        case MainHelpTarget::Button: {
            // Stripped here because the lookup of action lines compares whole labels, and the
            // label is also set into the middle of a sentence.
            const std::string label = base::python_strip(button_label);
            std::vector<std::string> lines = {
                "This is the " + label + " button on the main screen.", ""};
            for (std::string& line : main_button_action_lines(label))
                lines.push_back(std::move(line));
            lines.push_back("Tab moves to the next main-screen control.");
            lines.push_back("Shift+Tab moves to the previous main-screen control.");
            return joined_lines(lines);
        }
        // Leaves the switch for the general text below it, which is also what a value outside the
        // enumeration would get.
        case MainHelpTarget::Window:
            break;
    }
    return joined_lines({"This is the QuilmoSocial main window.", "",
                         "Use the Accounts list to choose an account, the Timelines list to "
                         "choose a timeline, and the Posts list to read posts.",
                         "", "Control+N creates a new post.", "Control+Comma opens Options.",
                         "Control+Shift+C opens Quilmo Command Centre.",
                         "Control+Alt+M toggles quiet mode for the whole app."});
}

}  // namespace quilmo::social
