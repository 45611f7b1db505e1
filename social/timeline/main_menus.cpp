// The main window's commands: one fixed number each, the five menus of the
// menu bar, the context menu, and which handler each number reaches.
#include <wx/listbox.h>
#include <wx/menu.h>

#include "social/core/diagnostic_log.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

using C = CommandId;

namespace {

// In wxWidgets the text after a tab in an item label is its accelerator, so "Reply" with "Ctrl+R"
// becomes Reply, a tab, Ctrl+R. A row without keys gets the bare label and no trailing tab. The
// first character of keys is read, so neither pointer may be null.
std::string item_text(const char* label, const char* keys) {
    return *keys ? std::string(label) + "\t" + keys : std::string(label);
}

// Names of the commands that no menu item carries, for their messages.
const std::map<CommandId, const char*>& unlisted_command_names() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A command that is in no menu and also missing here is named by the fallback in
    // command_name.
    static const std::map<CommandId, const char*> names = {
        {C::ID_SEARCH, "Search"},
        {C::ID_FOLLOW_USER, "Follow User"},
        {C::ID_UNFOLLOW_USER, "Unfollow User"},
        {C::ID_FOLLOW_HASHTAG, "Follow Hashtag"},
        {C::ID_UNFOLLOW_HASHTAG, "Unfollow Hashtag"},
        {C::ID_CONTEXT_HELP, "Context Help"},
        {C::ID_SPEAK_FULL_POST, "Speak Full Post"},
        {C::ID_TOGGLE_TRAY, "Hide to Tray"},
        {C::ID_TOGGLE_QUICK_NAVIGATION, "Quick Navigation"},
    };
    return names;
}

// Used by dialogs only: the main window does not bind them.
bool bound_on_main_window(CommandId id) {
    // run_command stays silent for the commands listed here. The default is true, so a newly added
    // command without a handler is reported by name until it gets a handler or a case in this
    // list.
    switch (id) {
        case C::ID_MENTION:
        case C::ID_AUTOCOMPLETE_ACCOUNT:
        case C::ID_SPELL_CHECK:
        case C::ID_PROFILE:
        case C::ID_OUTBOX_RETRY_NOW:
        case C::ID_ACCOUNT_MOVE_UP:
        case C::ID_ACCOUNT_MOVE_DOWN:
        case C::ID_EDIT_IN_QUILMOWORD:
            return false;
        default:
            return true;
    }
}

}  // namespace

namespace {

// Menus in the order they stand on the bar: a title, then rows of number, label and keys. A row
// with number 0 is a separator. The texts are plain pointers that nothing here owns, so they must
// be literals or live as long as the table is used.
struct Menus {
    std::vector<std::pair<const char*, std::vector<std::tuple<int, const char*, const char*>>>> bar;
};

}  // namespace

// Rows of the Discover submenu. They are kept out of menu_bar_table, so both readers of that
// table, create_menu_bar and command_name, have to ask for them separately. The hashtag row's
// label is just its starting text; it is set again when the submenu opens.
static std::vector<std::tuple<int, const char*, const char*>> discover_items(
    const CommandIdentifiers& ids) {
    return {{ids[C::ID_TRENDING_POSTS_TIMELINE], "Trending Posts", ""},
            {ids[C::ID_TRENDING_HASHTAGS_TIMELINE], "Trending Hashtags", ""},
            {ids[C::ID_TRENDING_LINKS_TIMELINE], "Trending Links", ""},
            {ids[C::ID_HASHTAG_TIMELINE], "Open Hashtag Timeline", ""},
            {ids[C::ID_BLUESKY_SUGGESTED_FOLLOWS], "Bluesky Suggested Follows", ""},
            {ids[C::ID_BLUESKY_INTEREST_FOLLOWS], "Find Bluesky Accounts by Interest", ""},
            {ids[C::ID_TOGGLE_HASHTAG_FOLLOW], "Follow Hashtag", ""}};
}

// Builds the whole table afresh for each call. It feeds the real menu bar and also the names given
// by command_name, so a label changed here changes in the messages too. Row order is display
// order.
static Menus menu_bar_table(const CommandIdentifiers& ids, bool polls) {
    Menus m;
    m.bar.push_back({"&File",
                     {{wxID_ADD, "Add Account", ""},
                      {ids[C::ID_EDIT_PROFILE], "Edit My Profile", ""},
                      {ids[C::ID_REAUTHENTICATE_BLUESKY], "Reauthenticate Bluesky Account", ""},
                      {0, "", ""},
                      {ids[C::ID_EXPORT_TIMELINE], "Export Current Timeline", ""},
                      {ids[C::ID_EXPORT_ALL_TIMELINES], "Export All Timelines", ""},
                      {0, "", ""},
                      {ids[C::ID_RESTORE_SETTINGS_BACKUP], "Restore Settings Backup", ""},
                      {0, "", ""},
                      {wxID_PREFERENCES, "Options", "Ctrl+,"},
                      {wxID_EXIT, "Exit", ""}}});
    // Held in a variable of its own, unlike the other four menus, because one of its rows depends
    // on the account.
    std::vector<std::tuple<int, const char*, const char*>> post = {
        {wxID_NEW, "New Post", "Ctrl+N"},
        {ids[C::ID_REPLY], "Reply", "Ctrl+R"},
        {ids[C::ID_REPLY_ALL], "Reply All", "Ctrl+Shift+R"},
        {ids[C::ID_QUOTE], "Quote", "Ctrl+Q"},
        {ids[C::ID_DIRECT_MESSAGE], "Direct Message", "Ctrl+D"},
        {ids[C::ID_EDIT_POST], "Edit Post", "Alt+E"},
        {wxID_DELETE, "Delete Post", "Delete"},
        {ids[C::ID_BOOST], "Boost", "Ctrl+B"},
        {ids[C::ID_UNBOOST], "Remove Boost", "Ctrl+Shift+B"},
        {ids[C::ID_FAVOURITE], "Favourite", "Ctrl+Shift+F"},
        {ids[C::ID_UNFAVOURITE], "Unfavourite", "Ctrl+Alt+F"},
        {ids[C::ID_BOOKMARK], "Bookmark", "Ctrl+K"},
        {ids[C::ID_UNBOOKMARK], "Remove Bookmark", "Ctrl+Shift+K"}};
    // Lands after Remove Bookmark and before the separator. command_name passes true for polls, so
    // the command has a name in messages even when the current account's bar leaves the row out.
    if (polls) post.push_back({ids[C::ID_VOTE_POLL], "Vote in Poll", "Ctrl+Shift+V"});
    post.push_back({0, "", ""});
    post.push_back({ids[C::ID_REPORT_POST], "Report Post", ""});
    post.push_back({ids[C::ID_REPORT_USER], "Report User", ""});
    m.bar.push_back({"&Post", post});
    // Translate Text stands here and again under Tools with the same number, so both rows reach
    // one handler. Keep label and keys alike in both places, and in the context menu, which
    // repeats many of these rows as its own literals.
    m.bar.push_back({"&Navigate",
                     {{ids[C::ID_TIMELINE_BACK], "Previous Timeline in History", "Alt+Left"},
                      {ids[C::ID_TIMELINE_FORWARD], "Next Timeline in History", "Alt+Right"},
                      {ids[C::ID_CONVERSATION], "Conversation", "Ctrl+G"},
                      {ids[C::ID_SPEAK_REFERENCE_POST], "Speak Context", "Ctrl+Shift+;"},
                      {ids[C::ID_USER_TIMELINE], "User Timeline", "Ctrl+U"},
                      {ids[C::ID_VIEW_PROFILE], "View Profile", "Ctrl+Shift+P"},
                      {ids[C::ID_SPEAK_RELATIONSHIP], "Speak Relationship", "Ctrl+Shift+Y"},
                      {ids[C::ID_OPEN_LINKS], "Open Links", "Ctrl+O"},
                      {ids[C::ID_COPY_LINK], "Copy Link", "Ctrl+Alt+C"},
                      {ids[C::ID_PLAY_MEDIA], "Play Media", "Ctrl+Enter"},
                      {ids[C::ID_DESCRIBE_IMAGE], "Describe Image with ChatGPT", "Ctrl+Shift+D"},
                      {ids[C::ID_TRANSLATE_TEXT], "Translate Text", "Ctrl+Shift+E"},
                      {ids[C::ID_OPEN_POST_WEB], "Open Post on Web", ""},
                      {ids[C::ID_FIND], "Find", "Ctrl+F"},
                      {ids[C::ID_FIND_NEXT], "Find Again", "F3"},
                      {ids[C::ID_FIND_PREVIOUS], "Find Previous", "Shift+F3"},
                      {ids[C::ID_COPY_POST], "Copy Post", "Ctrl+C"},
                      {ids[C::ID_COMMANDS], "Quilmo Command Centre", "Ctrl+Shift+C"},
                      {ids[C::ID_WHERE_AM_I], "Where Am I", "Ctrl+Shift+I"},
                      {ids[C::ID_REPEAT_FOCUSED_ITEM], "Repeat Focused Item", ""},
                      {ids[C::ID_REPEAT_LAST_OUTPUT], "Repeat Last Spoken Message", ""}}});
    // create_menu_bar compares this title, ampersand included, to decide where the Discover
    // submenu goes. A changed title must be changed there as well, or the submenu is not added.
    m.bar.push_back(
        {"&Timelines",
         {{wxID_REFRESH, "Refresh", "F5"},
          {ids[C::ID_TOGGLE_ACCOUNT_SOUNDS], "Mute Sounds for This Account", "Ctrl+Shift+M"},
          {ids[C::ID_TOGGLE_ACCOUNT_OUTPUT_MUTE], "Mute Speech and Sounds for This Account",
           "Ctrl+Alt+Shift+M"},
          {ids[C::ID_CLOSE_TIMELINE], "Close Timeline", "Ctrl+W"},
          {ids[C::ID_LOCAL_INSTANCE], "Recent Posts on This Instance", ""},
          {ids[C::ID_INSTANCE_TIMELINE], "Recent Posts on Another Instance", ""},
          {ids[C::ID_PINNED_POSTS], "Pinned Posts", ""},
          {ids[C::ID_SCHEDULED_POSTS_TIMELINE], "Scheduled Posts", ""},
          {ids[C::ID_BLOCKED_USERS_TIMELINE], "Blocked Users", ""},
          {ids[C::ID_MUTED_USERS_TIMELINE], "Muted Users", ""},
          {ids[C::ID_FOLLOWED_HASHTAGS_TIMELINE], "Followed Hashtags", ""},
          {ids[C::ID_FOLLOWING_TIMELINE], "People I Follow", ""},
          {ids[C::ID_FOLLOWERS_TIMELINE], "People Following Me", ""},
          {ids[C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE], "People I Follow Who Don't Follow Me", ""},
          {ids[C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE], "People Who Follow Me That I Don't Follow",
           ""}}});
    // Stop Streaming uses a stock wxWidgets number while Start Streaming uses one from ids;
    // install_window_commands binds the two in the same mixed way.
    m.bar.push_back({"T&ools",
                     {{ids[C::ID_LISTS_MANAGER], "Lists Manager", "Ctrl+Shift+S"},
                      {ids[C::ID_ADD_USER_TO_LIST], "Add User from Post to List", "Ctrl+Alt+L"},
                      {ids[C::ID_OUTBOX_MANAGER], "Outbox", ""},
                      {ids[C::ID_FILTERS_MANAGER], "Filters Manager", ""},
                      {ids[C::ID_NICKNAMES_MANAGER], "Nicknames Manager", ""},
                      {ids[C::ID_CHATGPT_TEXT_TOOLS], "ChatGPT Text Tools", "Ctrl+Shift+T"},
                      {ids[C::ID_TRANSLATE_TEXT], "Translate Text", "Ctrl+Shift+E"},
                      {ids[C::ID_PIN_POST], "Pin Post to Profile", ""},
                      {ids[C::ID_UNPIN_POST], "Unpin Post from Profile", ""},
                      {ids[C::ID_MUTE_CONVERSATION], "Mute Conversation", ""},
                      {ids[C::ID_MUTE_USER], "Mute User", ""},
                      {ids[C::ID_UNMUTE_USER], "Unmute User", ""},
                      {ids[C::ID_BLOCK_USER], "Block User", ""},
                      {ids[C::ID_UNBLOCK_USER], "Unblock User", ""},
                      {ids[C::ID_START_STREAMING], "Start Streaming", ""},
                      {wxID_STOP, "Stop Streaming", ""},
                      {ids[C::ID_TOGGLE_APP_OUTPUT_MUTE], "Mute All Speech, Braille and Sounds",
                       "Ctrl+Alt+M"}}});
    return m;
}

// Looks through the sources in turn and returns the first label that matches, without its keys:
// the menu bar, the Discover rows, the commands no menu carries, then the digit commands. A
// command listed in two menus takes the label of the earlier one.
std::string MainFrame::command_name(int id) const {
    for (const auto& [menu, items] : menu_bar_table(command_ids_, true).bar)
        for (const auto& [item, label, keys] : items)
            if (item == id) return label;
    for (const auto& [item, label, keys] : discover_items(command_ids_))
        if (item == id) return label;
    // Reached when no menu bar or Discover row has this number. The number is turned back into its
    // command because the map of unlisted names is keyed by command, not by number.
    if (const auto command = command_ids_.command_for(id)) {
        const auto& names = unlisted_command_names();
        if (const auto it = names.find(*command); it != names.end()) return it->second;
    }
    // The digit commands count from 0 but are named from 1, so the number from account_digit_id(4)
    // gives "Account 5" and i = 8 gives the last name, "Timeline 9" or "Account 9".
    for (int i = 0; i < 9; ++i) {
        if (id == timeline_digit_id(i)) return "Timeline " + std::to_string(i + 1);
        if (id == account_digit_id(i)) return "Account " + std::to_string(i + 1);
    }
    // Reads as the subject of a sentence, so the caller has something to put in its message even
    // for a number nothing above knows.
    return "That command";
}

void MainFrame::build_menu() { create_menu_bar(); }

void MainFrame::create_menu_bar() {
    // "Ctrl+Shift+;" stays as the label says; the window's own key
    // table, not the menu, carries that key.
    wxLogNull quiet;
    // Allocated with new because ownership moves on: each menu goes to the bar when it is
    // appended, a submenu goes to its parent menu, and the bar goes to the frame in SetMenuBar.
    // None of them may be deleted here after that.
    auto* bar = new wxMenuBar();
    // The loop runs over a member of a temporary table; binding the range to that member keeps the
    // whole table alive until the loop ends. The account is asked about polls at this moment, so
    // the bar has to be built again for the Vote in Poll row to follow a change of account.
    for (const auto& [title, items] :
         menu_bar_table(command_ids_, current_account_supports_polls()).bar) {
        auto* menu = new wxMenu();
        for (const auto& [id, label, keys] : items) {
            if (id == 0)
                menu->AppendSeparator();
            else
                menu->Append(id, item_text(label, keys));
        }
        // The title is a plain character pointer, so it is wrapped in a string_view to compare the
        // text and not the addresses.
        if (std::string_view(title) == "&Timelines") {
            // Kept in a member so that the menu-open handler below can tell this submenu from the
            // others. It is replaced on each build, before the old bar is deleted.
            discover_menu_ = new wxMenu();
            for (const auto& [id, label, keys] : discover_items(command_ids_)) {
                wxMenuItem* item = discover_menu_->Append(id, item_text(label, keys));
                // Append returns the item, which the submenu goes on owning. The pointer is
                // remembered so that the label can be changed later without searching for the
                // item.
                if (id == command_ids_[C::ID_TOGGLE_HASHTAG_FOLLOW])
                    discover_hashtag_follow_item_ = item;
            }
            // Added after the loop over the rows, so Discover is the last entry of the Timelines
            // menu.
            menu->AppendSubMenu(discover_menu_, "Discover");
        }
        bar->Append(menu, title);
    }
    // The old bar is fetched before it is replaced and deleted after the frame has let go of it,
    // since SetMenuBar detaches a bar without destroying it. On the first build there is none, and
    // deleting a null pointer does nothing.
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(bar);
    delete old;
    // The hashtag label depends on the selected row, which may change at any time, so it is worked
    // out when the submenu opens and not when it is built. The handler reads the members at that
    // moment and so refers to the submenu built last.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        if (event.GetMenu() == discover_menu_ && discover_hashtag_follow_item_) {
            // An exception from the state lookup is logged and stops here, so it does not escape
            // into the event loop. The submenu still opens, with the label it had before.
            try {
                // Unfollow Hashtag is shown for a state equal to true; for any other state the
                // item offers to follow.
                discover_hashtag_follow_item_->SetItemLabel(
                    selected_hashtag_following_state() == true ? "Unfollow Hashtag"
                                                               : "Follow Hashtag");
            } catch (const std::exception& error) {
                diagnostics_->log("discover_menu_update_failed", {{"error", error.what()}});
            }
        }
        // Lets the event go on to other handlers, among them the frame's own handling of opened
        // menus.
        event.Skip();
    });
}

// Reads the labels back from the bar in use, not from the table, so a label changed since the
// build shows as it is now. Texts keep their ampersands and keys: the first pair starts with
// "&File". A submenu gives its own title but not its rows, unlike in context_menu_labels.
std::vector<std::pair<std::string, std::vector<std::string>>> MainFrame::menu_bar_labels() const {
    std::vector<std::pair<std::string, std::vector<std::string>>> labels;
    const wxMenuBar* bar = GetMenuBar();
    // Before the first create_menu_bar there may be no bar; the result is then an empty list.
    if (!bar) return labels;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        std::vector<std::string> items;
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
            items.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().ToStdString());
        labels.emplace_back(bar->GetMenuLabel(m).ToStdString(), items);
    }
    return labels;
}

// Fills a menu the caller owns. show_context_menu and context_menu_labels both use it, so the
// labels listed are those of the menu shown for the same account and selection. The hashtag text
// must be one of the two exact labels tested below to have an effect.
static void fill_context_menu(wxMenu& menu, const CommandIdentifiers& ids, bool polls,
                              const std::string& hashtag_item) {
    const std::vector<std::tuple<int, const char*, const char*>> top = {
        {wxID_NEW, "New Post", "Ctrl+N"},
        {ids[C::ID_COMMANDS], "Quilmo Command Centre", "Ctrl+Shift+C"},
        {ids[C::ID_REPLY], "Reply", "Ctrl+R"},
        {ids[C::ID_REPLY_ALL], "Reply All", "Ctrl+Shift+R"},
        {ids[C::ID_QUOTE], "Quote", "Ctrl+Q"},
        {ids[C::ID_OPEN_LINKS], "Open Links", "Ctrl+O"},
        {ids[C::ID_COPY_LINK], "Copy Link", "Ctrl+Alt+C"},
        {ids[C::ID_PLAY_MEDIA], "Play Media", "Ctrl+Enter"},
        {ids[C::ID_CHATGPT_TEXT_TOOLS], "ChatGPT Text Tools", "Ctrl+Shift+T"},
        {ids[C::ID_TRANSLATE_TEXT], "Translate Text", "Ctrl+Shift+E"},
        {ids[C::ID_COPY_POST], "Copy Post", "Ctrl+C"},
        {ids[C::ID_DIRECT_MESSAGE], "Direct Message", "Ctrl+D"},
        {ids[C::ID_CONVERSATION], "Conversation", "Ctrl+G"},
        {ids[C::ID_USER_TIMELINE], "User Timeline", "Ctrl+U"},
        {ids[C::ID_VIEW_PROFILE], "View Profile", "Ctrl+Shift+P"},
        {ids[C::ID_ADD_USER_TO_LIST], "Add User from Post to List", "Ctrl+Alt+L"},
        {ids[C::ID_LISTS_MANAGER], "Lists Manager", "Ctrl+Shift+S"},
        {ids[C::ID_BOOST], "Boost", "Ctrl+B"},
        {ids[C::ID_UNBOOST], "Remove Boost", "Ctrl+Shift+B"},
        {ids[C::ID_FAVOURITE], "Favourite", "Ctrl+Shift+F"},
        {ids[C::ID_UNFAVOURITE], "Unfavourite", "Ctrl+Alt+F"},
        {ids[C::ID_BOOKMARK], "Bookmark", "Ctrl+K"},
        {ids[C::ID_UNBOOKMARK], "Remove Bookmark", "Ctrl+Shift+K"}};
    for (size_t i = 0; i < top.size(); ++i) {
        // Index 9 is Translate Text, counting New Post as 0, so Vote in Poll goes between ChatGPT
        // Text Tools and Translate Text. The place is a bare index: a row added or removed above
        // it needs this number changed too.
        if (i == 9 && polls)
            menu.Append(ids[C::ID_VOTE_POLL], item_text("Vote in Poll", "Ctrl+Shift+V"));
        const auto& [id, label, keys] = top[i];
        menu.Append(id, item_text(label, keys));
    }
    menu.AppendSeparator();
    // Filled first and handed to the context menu by the last statement, which then owns it.
    auto* more = new wxMenu();
    // The submenu is made from two lists because the follow rows, which depend on the selection,
    // stand between them. Search appears here but not on the menu bar, which is why
    // unlisted_command_names holds its name.
    const std::vector<std::tuple<int, const char*, const char*>> first = {
        {ids[C::ID_EDIT_POST], "Edit Post", "Alt+E"},
        {wxID_DELETE, "Delete Post", "Delete"},
        {ids[C::ID_DESCRIBE_IMAGE], "Describe Image with ChatGPT", "Ctrl+Shift+D"},
        {ids[C::ID_TRANSLATE_TEXT], "Translate Text", "Ctrl+Shift+E"},
        {ids[C::ID_SEARCH], "Search", "Ctrl+/"},
        {ids[C::ID_FIND], "Find", "Ctrl+F"},
        {ids[C::ID_FIND_NEXT], "Find Again", "F3"},
        {ids[C::ID_FIND_PREVIOUS], "Find Previous", "Shift+F3"},
        {ids[C::ID_SPEAK_REFERENCE_POST], "Speak Context", "Ctrl+Shift+;"}};
    for (const auto& [id, label, keys] : first) more->Append(id, item_text(label, keys));
    // No row is selected in this version, so no account is known: following is offered.
    more->Append(ids[C::ID_FOLLOW_USER], item_text("Follow User", "Ctrl+L"));
    // The two labels have separate command numbers here, whereas the Discover submenu uses one
    // toggling command and changes its label. Any other text adds neither row.
    if (hashtag_item == "Follow Hashtag") more->Append(ids[C::ID_FOLLOW_HASHTAG], "Follow Hashtag");
    if (hashtag_item == "Unfollow Hashtag")
        more->Append(ids[C::ID_UNFOLLOW_HASHTAG], "Unfollow Hashtag");
    const std::vector<std::tuple<int, const char*, const char*>> rest = {
        {ids[C::ID_SPEAK_RELATIONSHIP], "Speak Relationship", "Ctrl+Shift+Y"},
        {ids[C::ID_REPORT_POST], "Report Post", ""},
        {ids[C::ID_REPORT_USER], "Report User", ""},
        {ids[C::ID_ADD_USER_TO_LIST], "Add User from Post to List", "Ctrl+Alt+L"},
        {ids[C::ID_BLUESKY_INTEREST_FOLLOWS], "Find Bluesky Accounts by Interest", ""},
        {ids[C::ID_PIN_POST], "Pin Post to Profile", ""},
        {ids[C::ID_UNPIN_POST], "Unpin Post from Profile", ""},
        {ids[C::ID_MUTE_CONVERSATION], "Mute Conversation", ""},
        {ids[C::ID_MUTE_USER], "Mute User", ""},
        {ids[C::ID_UNMUTE_USER], "Unmute User", ""},
        {ids[C::ID_BLOCK_USER], "Block User", ""},
        {ids[C::ID_UNBLOCK_USER], "Unblock User", ""},
        {ids[C::ID_OPEN_POST_WEB], "Open Post on Web", ""},
        {wxID_REFRESH, "Refresh", "F5"},
        {ids[C::ID_CLOSE_TIMELINE], "Close Timeline", "Ctrl+W"},
        {ids[C::ID_WHERE_AM_I], "Where Am I", ""},
        {wxID_PREFERENCES, "Options", "Ctrl+,"}};
    for (const auto& [id, label, keys] : rest) more->Append(id, item_text(label, keys));
    // Comes last, after the separator, so the less used commands stay one level down.
    menu.AppendSubMenu(more, "More Actions");
}

// Chooses the hashtag row for fill_context_menu, which compares the exact text, so the wording
// must stay the same in both. A selected hashtag result is offered following or unfollowing by its
// state. The post pointer is null when nothing is selected and is tested before use.
std::string MainFrame::context_menu_hashtag_follow_item() {
    const nlohmann::ordered_json* post = selected_shown_post();
    if (post && id_member(*post, "_result_type") == "hashtag")
        return selected_hashtag_following_state() == true ? "Unfollow Hashtag" : "Follow Hashtag";
    // Without a hashtag result selected, a hashtag timeline still offers to follow, and here the
    // current state is not looked up.
    return timeline_kind(current_area_) == "hashtag_timeline" ? "Follow Hashtag" : "";
}

// Builds the same menu as show_context_menu without showing it and flattens it: "More Actions" is
// followed directly by the labels of its rows. Separators are left out, where menu_bar_labels
// writes them as "-".
std::vector<std::string> MainFrame::context_menu_labels() {
    wxMenu menu;
    fill_context_menu(menu, command_ids_, current_account_supports_polls(),
                      context_menu_hashtag_follow_item());
    std::vector<std::string> labels;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        labels.push_back(item->GetItemLabel().ToStdString());
        // The submenu's rows are taken without a separator test, since fill_context_menu puts no
        // separators into it. One added there would need the test here as well.
        if (item->GetSubMenu())
            for (const wxMenuItem* sub : item->GetSubMenu()->GetMenuItems())
                labels.push_back(sub->GetItemLabel().ToStdString());
    }
    return labels;
}

// The menu is built anew each time, so its poll and hashtag rows fit the current account and
// selection. It can live on the stack because PopupMenu returns once the menu has been closed.
void MainFrame::show_context_menu() {
    wxMenu menu;
    fill_context_menu(menu, command_ids_, current_account_supports_polls(),
                      context_menu_hashtag_follow_item());
    PopupMenu(&menu);
}

// Where two of these calls set a handler for the same number through set_command_handler, the
// later one wins, so their order matters.
void MainFrame::bind_commands() {
    install_window_commands();
    install_shortcut_commands();
    install_post_commands();
    install_discovery_commands();
    // The event is not skipped, so its handling ends with the window's own context menu.
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { show_context_menu(); });
}

// Stores or replaces the handler for a number. The window binding is made once per number and
// looks in the map, so setting a second handler takes effect at once and the first is dropped.
void MainFrame::set_command_handler(int id, std::function<void()> handler) {
    command_handlers_[id] = std::move(handler);
    // insert reports false for a number that is already bound. The new handler is in the map by
    // then, so nothing more is needed.
    if (!menu_bound_ids_.insert(id).second) return;
    // Bound for its number alone, so that a row without a handler shows as one;
    // looked up when the command comes, so that a handler put in later runs.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            const auto found = command_handlers_.find(event.GetId());
            // With no entry in the map the event is passed on, so another handler can still take
            // it.
            if (found == command_handlers_.end()) return event.Skip();
            // Runs a copy, because a handler may set a new one for its own number. That would
            // destroy the stored function while it is still running.
            const std::function<void()> handler = found->second;
            handler();
        },
        id);
}

// For commands from CommandId, whose number comes from command_ids_. Stock wxWidgets numbers go to
// the overload above directly.
void MainFrame::set_command_handler(CommandId command, std::function<void()> handler) {
    set_command_handler(command_ids_[command], std::move(handler));
}

// The five stock numbers have no CommandId here and are set one by one; the rest go through a
// table. The lambdas hold this, so they must not be called once the window is gone.
void MainFrame::install_window_commands() {
    set_command_handler(wxID_EXIT, [this] { on_quit(); });
    set_command_handler(wxID_ADD, [this] { prompt_add_account(); });
    set_command_handler(wxID_PREFERENCES, [this] { on_options(); });
    set_command_handler(wxID_REFRESH, [this] { load_current_area(true); });
    set_command_handler(wxID_STOP, [this] { stop_streaming(); });
    const std::vector<std::pair<CommandId, std::function<void()>>> rows = {
        {C::ID_TOGGLE_ACCOUNT_SOUNDS, [this] { on_toggle_account_sounds(); }},
        {C::ID_TOGGLE_ACCOUNT_OUTPUT_MUTE, [this] { on_toggle_account_output_mute(); }},
        {C::ID_TOGGLE_APP_OUTPUT_MUTE, [this] { on_toggle_app_output_mute(); }},
        {C::ID_TOGGLE_QUICK_NAVIGATION, [this] { on_toggle_quick_navigation(); }},
        {C::ID_WHERE_AM_I, [this] { on_where_am_i(); }},
        {C::ID_REPEAT_FOCUSED_ITEM, [this] { on_repeat_focused_item(); }},
        {C::ID_REPEAT_LAST_OUTPUT, [this] { on_repeat_last_output(); }},
        {C::ID_START_STREAMING, [this] { start_streaming_now(true); }},
        {C::ID_EDIT_PROFILE, [this] { edit_own_profile(this); }},
        {C::ID_REAUTHENTICATE_BLUESKY, [this] { on_reauthenticate_bluesky(); }},
        {C::ID_OUTBOX_MANAGER, [this] { on_outbox_manager(); }},
        {C::ID_LISTS_MANAGER, [this] { on_lists_manager(); }},
        {C::ID_ADD_USER_TO_LIST, [this] { on_add_user_to_list(); }},
        {C::ID_FILTERS_MANAGER, [this] { on_filters_manager(); }},
        {C::ID_NICKNAMES_MANAGER, [this] { on_nicknames_manager(); }},
        {C::ID_EXPORT_TIMELINE, [this] { on_export_timeline(); }},
        {C::ID_EXPORT_ALL_TIMELINES, [this] { on_export_all_timelines(); }},
        {C::ID_RESTORE_SETTINGS_BACKUP, [this] { on_restore_settings_backup(); }},
        {C::ID_PLAY_MEDIA, [this] { on_play_media(); }},
        {C::ID_DESCRIBE_IMAGE, [this] { on_describe_image(); }},
        {C::ID_CHATGPT_TEXT_TOOLS, [this] { on_chatgpt_text_tools(); }},
        {C::ID_TRANSLATE_TEXT, [this] { on_translate_text(); }},
    };
    // Each handler is copied out of the constant table into the map, so the table can go when the
    // function returns. A new command needs just its row above.
    for (const auto& [command, handler] : rows) set_command_handler(command, handler);
}

// Runs a command by number without a menu event, from the same map the menu binding uses, so both
// ways reach the same handler. It ends in one of three ways: the handler runs, a dialog's command
// is ignored, or the command is reported as not available.
void MainFrame::run_command(int id) {
    if (const auto found = command_handlers_.find(id); found != command_handlers_.end()) {
        // Copied for the same reason as in the menu binding: the handler may replace its own entry
        // while it runs.
        const std::function<void()> handler = found->second;
        return handler();
    }
    const auto command = command_ids_.command_for(id);
    // A number that belongs to no command passes this test and goes on to the message below.
    if (command && !bound_on_main_window(*command)) return;
    not_available(command_name(id));
}

}  // namespace quilmo::social
