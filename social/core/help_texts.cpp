#include "social/core/help_texts.h"

#include <vector>

#include "base/text.h"
#include "social/core/post_text.h"

namespace quilmo::social {

std::string help_with_close_instruction(std::string_view text) {
    std::string body = base::python_strip(text);
    if (body.empty()) body = NO_HELP_TEXT;
    if (body.find(CLOSE_INSTRUCTION) != std::string::npos) return body;
    return body + "\n\n" + CLOSE_INSTRUCTION;
}

std::string common_button_help_text(std::string_view label) {
    std::string clean = base::python_strip(label);
    if (clean.empty()) clean = "this button";
    const std::string l = base::to_lower_unicode(clean);
    auto starts = [&](std::string_view prefix) { return l.rfind(prefix, 0) == 0; };
    auto has = [&](std::string_view part) { return l.find(part) != std::string::npos; };
    if (l == "ok") return "Press Enter or Space to accept the current settings or changes.";
    if (l == "save") return "Press Enter or Space to save the current settings or changes.";
    if (l == "apply") return "Press Enter or Space to apply the current settings or changes.";
    if (l == "cancel")
        return "Enter or Space cancels and closes without applying further changes.\n"
               "Escape cancels where available.";
    if (l == "close") return "Enter or Space closes this window.\nEscape closes where available.";
    if (has("browse")) return "Press Enter or Space to open a file or folder selection dialog.";
    if (has("restore") && has("default"))
        return "Press Enter or Space to restore the default values for this area.";
    if (starts("move up")) return "Press Enter or Space to move the focused item up in the list.";
    if (starts("move down"))
        return "Press Enter or Space to move the focused item down in the list.";
    if (l == "delete" || l == "remove" || starts("delete ") || starts("remove "))
        return "Press Enter or Space to remove the focused item. QuilmoSocial asks for "
               "confirmation when removal is destructive.";
    if (starts("add ")) return "Press Enter or Space to add a new item.";
    if (starts("clear")) return "Press Enter or Space to clear this item or setting.";
    if (starts("assign")) return "Press Enter or Space to assign the current setting.";
    if (starts("preview")) return "Press Enter or Space to preview the selected item.";
    return "Press Enter or Space to activate " + clean + ".";
}

std::string character_count_help_sentence(long long typed, long long limit) {
    const long long remaining = limit - typed;
    if (remaining >= 0)
        return "You have typed " + std::to_string(typed) + " characters and you have " +
               std::to_string(remaining) + " remaining.";
    return "You have typed " + std::to_string(typed) + " characters and you are " +
           std::to_string(-remaining) + " over the limit.";
}

std::string readable_recipient_list(std::string_view value) {
    const std::string normalised = normalise_reply_recipients(value);
    std::vector<std::string> names;
    for (const auto& name : base::split(normalised, ' '))
        if (!name.empty()) names.push_back(name);
    if (names.empty()) return "";
    if (names.size() == 1) return names[0];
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
    if (include_direct)
        text +=
            "\nDirect means the post is meant only for the accounts it mentions; use it with "
            "care and include the recipients.";
    return text;
}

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

bool is_default_control_name(std::string_view name) {
    for (const char* known : {"text", "check", "button", "choice", "listBox", "comboBox"})
        if (name == known) return true;
    return false;
}

}  // namespace quilmo::social
