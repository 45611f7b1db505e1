// The command rows use the toolkit's stock numbers (wx/defs.h, constants only).
#include "social/commands/action_list.h"

#include <wx/defs.h>

#include <algorithm>

#include "base/text.h"

namespace quilmo::social {

using C = CommandId;
using Json = nlohmann::ordered_json;

namespace {

// One line of the command table. The pointers refer to string literals, and the aliases are a
// single space-separated string that alias_words takes apart.
struct Row {
    int id;
    const char* name;
    const char* keys;
    const char* aliases;
};

// Runs of white space are collapsed first, so the spacing in the table does not matter. Skipping
// empty pieces means an empty string gives no words and not one blank alias.
std::vector<std::string> alias_words(std::string_view aliases) {
    std::vector<std::string> words;
    for (const std::string& piece : base::split(base::collapse_white_space(aliases), ' '))
        if (!piece.empty()) words.push_back(piece);
    return words;
}

}  // namespace

// Builds the palette in table order. The table is rebuilt on each call because its numbers come
// from `ids`; making it static would freeze those of the first caller. shortcut_actions reads its
// commands from here too, so a row added to the table also becomes an action that can be given a
// shortcut.
std::vector<CommandPaletteEntry> command_palette_rows(const CommandIdentifiers& ids,
                                                      bool include_tray) {
    // An empty third column means no default shortcut, and punctuation keys are written as words,
    // such as Semicolon, Slash and Comma. Aliases are extra words for a command; where British and
    // American spellings differ, as in "favourite" and "favorite", a row can list both.
    const Row rows[] = {
        {wxID_NEW, "New Post", "Ctrl+N", "compose toot status write"},
        {ids[C::ID_REPLY], "Reply", "Ctrl+R", "respond"},
        {ids[C::ID_REPLY_ALL], "Reply All", "Ctrl+Shift+R", "respond all"},
        {ids[C::ID_QUOTE], "Quote", "Ctrl+Q", "quote post"},
        {ids[C::ID_DIRECT_MESSAGE], "Direct Message", "Ctrl+D", "dm private message"},
        {ids[C::ID_EDIT_POST], "Edit Post", "Alt+E", "edit own post"},
        {ids[C::ID_EDIT_PROFILE], "Edit My Profile", "", "profile bio about me edit"},
        {ids[C::ID_BOOST], "Boost", "Ctrl+B", "repost reblog"},
        {ids[C::ID_UNBOOST], "Remove Boost", "Ctrl+Shift+B",
         "remove boost unboost undo repost unrepost"},
        {ids[C::ID_FAVOURITE], "Favourite", "Ctrl+Shift+F",
         "favorite favourite favor favour like star"},
        {ids[C::ID_UNFAVOURITE], "Unfavourite", "Ctrl+Alt+F",
         "unfavorite unfavourite unfavor unfavour unlike remove like"},
        {ids[C::ID_BOOKMARK], "Bookmark", "Ctrl+K", "save mark"},
        {ids[C::ID_UNBOOKMARK], "Remove Bookmark", "Ctrl+Shift+K", "unsave unmark"},
        {ids[C::ID_CONVERSATION], "Conversation", "Ctrl+G", "thread"},
        {ids[C::ID_SPEAK_REFERENCE_POST], "Speak Context", "Ctrl+Shift+Semicolon",
         "previous reply context"},
        {ids[C::ID_USER_TIMELINE], "User Timeline", "Ctrl+U", "user posts"},
        {ids[C::ID_VIEW_PROFILE], "View Profile", "Ctrl+Shift+P", "profile account bio"},
        {ids[C::ID_ADD_USER_TO_LIST], "Add User from Post to List", "Ctrl+Alt+L",
         "list add user account from post mastodon"},
        {ids[C::ID_SPEAK_RELATIONSHIP], "Speak Relationship", "Ctrl+Shift+Y",
         "following follows follow relationship diagnostic"},
        {ids[C::ID_FOLLOW_USER], "Follow User", "Ctrl+L", "follow"},
        {ids[C::ID_UNFOLLOW_USER], "Unfollow User", "Ctrl+Shift+L", "unfollow"},
        {ids[C::ID_FOLLOW_HASHTAG], "Follow Hashtag", "", "follow tag hashtag home timeline"},
        {ids[C::ID_UNFOLLOW_HASHTAG], "Unfollow Hashtag", "", "unfollow tag hashtag home timeline"},
        {ids[C::ID_MUTE_CONVERSATION], "Mute Conversation", "", "silence thread"},
        {ids[C::ID_MUTE_USER], "Mute User", "", "silence user"},
        {ids[C::ID_UNMUTE_USER], "Unmute User", "", "unsilence"},
        {ids[C::ID_BLOCK_USER], "Block User", "", "block"},
        {ids[C::ID_UNBLOCK_USER], "Unblock User", "", "unblock"},
        {ids[C::ID_REPORT_POST], "Report Post", "", "report abuse"},
        {ids[C::ID_REPORT_USER], "Report User", "", "report abuse account"},
        {ids[C::ID_OPEN_LINKS], "Open Links", "Ctrl+O", "links urls"},
        {ids[C::ID_COPY_LINK], "Copy Link", "Ctrl+Alt+C", "copy link url clipboard"},
        {ids[C::ID_PLAY_MEDIA], "Play Media", "Ctrl+Enter", "play media audio"},
        {ids[C::ID_DESCRIBE_IMAGE], "Describe Image with ChatGPT", "Ctrl+Shift+D",
         "image alt describe"},
        {ids[C::ID_CHATGPT_TEXT_TOOLS], "ChatGPT Text Tools", "Ctrl+Shift+T",
         "chatgpt ai writing rewrite summarise summarize dictionary thesaurus grammar text "
         "tools"},
        {ids[C::ID_TRANSLATE_TEXT], "Translate Text", "Ctrl+Shift+E",
         "translate translation language chatgpt ai"},
        {ids[C::ID_OPEN_POST_WEB], "Open Post on Web", "", "browser web"},
        {ids[C::ID_VOTE_POLL], "Vote in Poll", "Ctrl+Shift+V", "poll vote"},
        {ids[C::ID_SEARCH], "Search", "Ctrl+Slash", "search all posts users hashtags"},
        {ids[C::ID_FIND], "Find", "Ctrl+F", "search current list"},
        {ids[C::ID_FIND_NEXT], "Find Again", "F3", "next search"},
        {ids[C::ID_FIND_PREVIOUS], "Find Previous", "Shift+F3", "previous search"},
        {ids[C::ID_COPY_POST], "Copy Post", "Ctrl+C", "clipboard"},
        {ids[C::ID_COMMANDS], "Quilmo Command Centre", "Ctrl+Shift+C", "commands palette"},
        {ids[C::ID_REPEAT_FOCUSED_ITEM], "Repeat Focused Item", "",
         "repeat current focused row item"},
        {ids[C::ID_REPEAT_LAST_OUTPUT], "Repeat Last Spoken Message", "",
         "repeat last accessible output speech notification"},
        {ids[C::ID_TOGGLE_ACCOUNT_SOUNDS], "Mute Sounds for This Account", "Ctrl+Shift+M",
         "silence sounds current account"},
        {ids[C::ID_TOGGLE_ACCOUNT_OUTPUT_MUTE], "Mute Speech and Sounds for This Account",
         "Ctrl+Alt+Shift+M", "silence speech sounds current account quiet"},
        {ids[C::ID_TOGGLE_APP_OUTPUT_MUTE], "Mute All Speech, Braille and Sounds", "Ctrl+Alt+M",
         "quiet mode silence all output interruptions"},
        {wxID_REFRESH, "Refresh", "F5", "reload"},
        {ids[C::ID_CLOSE_TIMELINE], "Close Timeline", "Ctrl+W", "dismiss remove timeline"},
        {ids[C::ID_TIMELINE_BACK], "Previous Timeline in History", "Alt+Left",
         "timeline history back"},
        {ids[C::ID_TIMELINE_FORWARD], "Next Timeline in History", "Alt+Right",
         "timeline history forward"},
        {ids[C::ID_LOCAL_INSTANCE], "Recent Posts on This Instance", "", "local instance"},
        {ids[C::ID_INSTANCE_TIMELINE], "Recent Posts on Another Instance", "",
         "browse instance remote"},
        {ids[C::ID_PINNED_POSTS], "Pinned Posts", "", "profile pins"},
        {ids[C::ID_SCHEDULED_POSTS_TIMELINE], "Scheduled Posts", "", "scheduled"},
        {ids[C::ID_BLOCKED_USERS_TIMELINE], "Blocked Users", "", "blocked accounts"},
        {ids[C::ID_MUTED_USERS_TIMELINE], "Muted Users", "", "muted accounts"},
        {ids[C::ID_FOLLOWED_HASHTAGS_TIMELINE], "Discover: Followed Hashtags", "", "tags"},
        {ids[C::ID_TRENDING_POSTS_TIMELINE], "Discover: Trending Posts", "", "discover trends"},
        {ids[C::ID_TRENDING_HASHTAGS_TIMELINE], "Discover: Trending Hashtags", "",
         "discover tags trends"},
        {ids[C::ID_TRENDING_LINKS_TIMELINE], "Discover: Trending Links", "",
         "discover links trends"},
        {ids[C::ID_HASHTAG_TIMELINE], "Discover: Open Hashtag Timeline", "", "tag hashtag"},
        {ids[C::ID_BLUESKY_SUGGESTED_FOLLOWS], "Discover: Bluesky Suggested Follows", "",
         "discover bluesky people"},
        {ids[C::ID_BLUESKY_INTEREST_FOLLOWS], "Discover: Find Bluesky Accounts by Interest", "",
         "discover bluesky people subject topic interest"},
        {ids[C::ID_FOLLOWING_TIMELINE], "People I Follow", "", "following"},
        {ids[C::ID_FOLLOWERS_TIMELINE], "People Following Me", "", "followers"},
        {ids[C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE], "People I Follow Who Don't Follow Me", "",
         "not followers"},
        {ids[C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE], "People Who Follow Me That I Don't Follow",
         "", "not following"},
        {ids[C::ID_LISTS_MANAGER], "Lists Manager", "Ctrl+Shift+S", "lists"},
        {ids[C::ID_OUTBOX_MANAGER], "Outbox", "", "queued posts retry sending rate limit"},
        {ids[C::ID_FILTERS_MANAGER], "Filters Manager", "", "filters"},
        {ids[C::ID_NICKNAMES_MANAGER], "Nicknames Manager", "", "nicknames speech dictionary"},
        {ids[C::ID_PIN_POST], "Pin Post to Profile", "", "pin"},
        {ids[C::ID_UNPIN_POST], "Unpin Post from Profile", "", "unpin"},
        {ids[C::ID_EXPORT_TIMELINE], "Export Current Timeline", "", "save text"},
        {ids[C::ID_EXPORT_ALL_TIMELINES], "Export All Timelines", "", "save all text"},
        {ids[C::ID_RESTORE_SETTINGS_BACKUP], "Restore Settings Backup", "",
         "backup restore settings accounts login recovery"},
        {ids[C::ID_START_STREAMING], "Start Streaming", "", "stream"},
        {wxID_STOP, "Stop Streaming", "", "stream"},
        {ids[C::ID_WHERE_AM_I], "Where Am I", "Ctrl+Shift+I", "location"},
        {wxID_PREFERENCES, "Options", "Ctrl+Comma", "settings preferences"},
    };
    std::vector<CommandPaletteEntry> entries;
    // One place more than the table holds, so adding the tray row does not make the vector grow
    // again.
    entries.reserve(std::size(rows) + 1);
    for (const Row& row : rows)
        entries.push_back({row.id, row.name, row.keys, alias_words(row.aliases)});
    // The tray command is appended after the table and only on request. shortcut_actions passes
    // false, so it is not among the actions that can be given a shortcut.
    if (include_tray)
        entries.push_back({ids[C::ID_TOGGLE_TRAY], "Minimize or restore from system tray", "",
                           alias_words("tray minimize minimise restore hide")});
    return entries;
}

// Makes the name under which a command's shortcut is stored, for example "command:5001" for the
// number 5001. The key contains the number itself, so an entry saved under one number is no longer
// found if the command's number changes.
std::string command_action_key(int command_id) { return "command:" + std::to_string(command_id); }

// Joins the palette commands and the special actions into one list sorted by name. The default
// shortcut is passed on as the table spells it; effective_command_shortcut normalizes it when it
// is looked up.
std::vector<ShortcutAction> shortcut_actions(const CommandIdentifiers& ids) {
    std::vector<ShortcutAction> actions;
    for (const CommandPaletteEntry& row : command_palette_rows(ids, false)) {
        // The words are joined again with single spaces, because an action holds its aliases as
        // one string, which also goes into the description.
        const std::string aliases = base::join(row.aliases, " ");
        actions.push_back({command_action_key(row.id), row.id, row.name, row.shortcut, aliases,
                           shortcut_action_description(row.name, aliases)});
    }
    // Special actions have no row in the command table, so their command number is 0 and their key
    // alone tells them apart. Their default shortcut is empty.
    for (const SpecialShortcutAction& special : special_shortcut_actions())
        actions.push_back({special.key, 0, special.name, "", special.aliases,
                           shortcut_action_description(special.name, special.aliases)});
    // Names are compared case-folded, so capitals do not affect the order. The sort is stable: if
    // two names are equal, a palette command stays ahead of a special action, as it was added
    // first.
    std::stable_sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) {
        return base::casefold(a.name) < base::casefold(b.name);
    });
    return actions;
}

// Returns the member for reading or changing in place, and creates it when it is missing.
// `settings` must be an object or null, as the JSON library throws for other types when a member
// is taken by name. The reference holds only until another member is added, because ordered_json
// keeps its members in a vector.
Json& global_shortcuts_setting(Json& settings) {
    Json& value = settings["global_shortcuts"];
    // A null, a string or another value that is not an object is replaced, so callers can add
    // members without checking the type; the old value is lost.
    if (!value.is_object()) value = Json::object();
    return value;
}

// Returns the saved shortcuts by action key and, while there are none, fills them from the older
// global_shortcuts setting. The older setting is read and not removed. Both members exist in
// `settings` after a migration, even when nothing could be carried over.
Json& command_shortcuts_setting(Json& settings) {
    Json& value = settings["command_shortcuts"];
    if (!value.is_object()) value = Json::object();
    // Once there is at least one entry, the older setting is not consulted, so it cannot overwrite
    // shortcuts already saved in the new form.
    if (!value.empty()) return value;
    // A copy, and the member taken again: adding the older form may move this one.
    const Json older = global_shortcuts_setting(settings);
    Json& migrated = settings["command_shortcuts"];
    for (const auto& [name, shortcut] : older.items()) {
        // An entry that is not a string is passed over, since reading it as one would throw.
        if (!shortcut.is_string()) continue;
        const std::string normalized = normalize_shortcut_text(shortcut.get<std::string>());
        // A shortcut that normalizes to nothing is not carried over. Storing it would create an
        // entry, and an entry takes the place of the action's default.
        if (normalized.empty()) continue;
        // The older form held only a name and a shortcut, so the global flag is set here: an entry
        // called "next" becomes "special:next" with its normalized shortcut and global true. The
        // prefix keeps these names apart from the "command:" keys.
        migrated["special:" + name] = Json{{"shortcut", normalized}, {"global", true}};
    }
    return migrated;
}

// Decides which shortcut an action has now. A saved entry replaces the default as a whole, and the
// default is used only when there is no entry or it is not an object. Neither argument is changed.
EffectiveShortcut effective_command_shortcut(const Json& command_shortcuts,
                                             const ShortcutAction& action) {
    if (command_shortcuts.is_object()) {
        const auto entry = command_shortcuts.find(action.key);
        // An entry whose shortcut is missing, empty or not a string still counts, so the action
        // does not fall back to its default. This is how a command can be left without a key.
        if (entry != command_shortcuts.end() && entry->is_object()) {
            EffectiveShortcut result;
            const auto shortcut = entry->find("shortcut");
            if (shortcut != entry->end() && shortcut->is_string())
                result.shortcut = normalize_shortcut_text(shortcut->get<std::string>());
            const auto global = entry->find("global");
            // Only a stored boolean true makes the shortcut global; a missing flag or another
            // type, such as the number 1, counts as false. The type is checked first because
            // get<bool>() throws on a value that is not a boolean.
            result.global = global != entry->end() && global->is_boolean() && global->get<bool>();
            return result;
        }
    }
    // A default is not global; that takes a saved entry. It is normalized like a saved shortcut,
    // so both come back in the same form and can be compared.
    return {normalize_shortcut_text(action.default_shortcut), false};
}

}  // namespace quilmo::social
