/*
 * Holds the program's default paths, the tables of names and choices, and the small lookups over
 * them. Each table is a function-local static, built on first call and returned by const
 * reference, so callers share one copy that stays valid. The label and value functions all search
 * these tables, so a changed entry changes both what is offered and what is accepted. Stored post
 * columns are brought up to date by read_post_columns(), and command numbers are handed out once
 * by CommandIdentifiers and then only read.
 */
#include "social/core/constants.h"

#include <algorithm>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::social {

fs::path app_dir() { return platform::executable_path().parent_path(); }

fs::path portable_default_data_dir() { return app_dir() / "Data"; }

// IS_FROZEN is a compile-time constant, so the same branch is taken on every run. The installed
// path is written in Windows form and has to go through map_windows_path() before it is used.
fs::path default_data_dir() {
    return IS_FROZEN ? platform::map_windows_path(INSTALLED_DEFAULT_DATA_DIR)
                     : portable_default_data_dir();
}

// In the installed layout the pointer file has a fixed place of its own; in the portable one it
// sits beside the executable, not inside the Data folder.
fs::path local_pointer_file() {
    return IS_FROZEN ? platform::map_windows_path(INSTALLED_POINTER_FILE)
                     : app_dir() / "quilmo_social_location.json";
}

// Built from TIMELINES, so a timeline added there counts as built in here too. The set is for
// membership tests and sorts its names; default_timeline_order() keeps the order of the array.
const std::set<std::string>& base_timelines() {
    static const std::set<std::string> names(TIMELINES.begin(), TIMELINES.end());
    return names;
}

const std::set<std::string>& temporary_timelines() {
    static const std::set<std::string> names = {"Conversation"};
    return names;
}

// Must name the same timelines as REQUIRED_TIMELINE_APPEND_ORDER, which exists because a set can't
// keep the order for appending.
const std::set<std::string>& required_timelines() {
    static const std::set<std::string> names = {"Home", "Sent", "Mentions", "Notifications"};
    return names;
}

const std::vector<std::string>& default_timeline_order() {
    static const std::vector<std::string> order(TIMELINES.begin(), TIMELINES.end());
    return order;
}

// The order of TIMELINES without the two names in bluesky_unsupported_timelines(): 9 less 2 gives
// these 7. The lists are written out separately, so a new timeline has to be added by hand to the
// one it belongs in.
const std::vector<std::string>& bluesky_timeline_order() {
    static const std::vector<std::string> order = {"Home", "Mentions",  "Notifications", "Messages",
                                                   "Sent", "Bookmarks", "Favourites"};
    return order;
}

const std::set<std::string>& bluesky_unsupported_timelines() {
    static const std::set<std::string> names = {"Local", "Federated"};
    return names;
}

const std::set<std::string>& bluesky_supported_dynamic_timeline_kinds() {
    static const std::set<std::string> kinds = {"user", "search", "hashtag_timeline",
                                                "bluesky_interest_follows",
                                                "bluesky_suggested_follows"};
    return kinds;
}

const std::vector<std::string>& unified_view_default_sources() {
    static const std::vector<std::string> sources = {"Home", "Mentions", "Notifications",
                                                     "Messages"};
    return sources;
}

// Every entry of TIMELINES except "Federated", in the same order.
const std::vector<std::string>& preload_timelines() {
    static const std::vector<std::string> names = {"Home",      "Mentions",  "Notifications",
                                                   "Messages",  "Sent",      "Local",
                                                   "Bookmarks", "Favourites"};
    return names;
}

const std::vector<std::string>& timeline_limit_choices() {
    static const std::vector<std::string> choices = {"40", "80", "100", "160", "200", "300", "400"};
    return choices;
}

// Contains each of timeline_limit_choices() and goes on to 2000, which equals
// MAX_CACHED_ITEMS_PER_TIMELINE; a higher choice would exceed that constant.
const std::vector<std::string>& cache_display_limit_choices() {
    static const std::vector<std::string> choices = {"40",   "80",   "100", "160", "200",
                                                     "300",  "400",  "600", "800", "1000",
                                                     "1200", "1500", "2000"};
    return choices;
}

// These names are also what a stored choice is checked against, so renaming one makes
// read_post_columns() drop it from choices already saved.
const std::vector<std::string>& post_columns() {
    static const std::vector<std::string> columns = {"Author", "Post",       "Date",   "Client",
                                                     "Status", "Favourites", "Boosts", "Replies"};
    return columns;
}

// A name listed here or for version 3 must also be in post_columns(), since the names are appended
// to old choices without a further check.
const std::vector<std::string>& post_columns_added_in_version_2() {
    static const std::vector<std::string> columns = {"Favourites", "Boosts"};
    return columns;
}

const std::vector<std::string>& post_columns_added_in_version_3() {
    static const std::vector<std::string> columns = {"Replies"};
    return columns;
}

// Keeps the stored order, drops entries that aren't strings or known names, and keeps only the
// first of any duplicates. Version 1 with Post, Author, Post and an unknown name gives Post,
// Author, then Favourites, Boosts and Replies. If nothing usable is stored, the list stays empty.
PostColumnsChoice read_post_columns(const nlohmann::ordered_json& stored, int stored_version) {
    PostColumnsChoice choice;
    const auto& known = post_columns();
    if (stored.is_array()) {
        for (const auto& item : stored) {
            if (!item.is_string()) continue;
            const std::string name = item.get<std::string>();
            if (std::find(known.begin(), known.end(), name) != known.end() &&
                std::find(choice.columns.begin(), choice.columns.end(), name) ==
                    choice.columns.end())
                choice.columns.push_back(name);
        }
    }
    // An empty choice means every column, so nothing needs appending to it.
    auto append_missing = [&](const std::vector<std::string>& added) {
        if (choice.columns.empty()) return;
        // Skips a column that is already chosen, so it keeps the user's position and isn't listed
        // twice.
        for (const auto& name : added)
            if (std::find(choice.columns.begin(), choice.columns.end(), name) ==
                choice.columns.end())
                choice.columns.push_back(name);
    };
    // The two checks are separate, not alternatives, so a version 1 choice gets both sets in order
    // while a version 2 choice gets only Replies.
    if (stored_version < 2) append_missing(post_columns_added_in_version_2());
    if (stored_version < 3) append_missing(post_columns_added_in_version_3());
    // Set for any older version, even if no column was added, so the caller knows to save the
    // choice under the current version.
    choice.store_back = stored_version < POST_COLUMNS_VERSION;
    return choice;
}

const std::vector<LabelValue>& visibility_choices() {
    static const std::vector<LabelValue> table = {{"Public", "public"},
                                                  {"Unlisted", "unlisted"},
                                                  {"Followers only", "private"},
                                                  {"Direct", "direct"}};
    return table;
}

const std::vector<LabelValue>& content_warning_choices() {
    static const std::vector<LabelValue> table = {
        {"Show post text only", "text_only"},
        {"Show content warning followed by post text", "warning_then_text"},
        {"Hide post text and show content warning only", "warning_only"}};
    return table;
}

// The number is the label's length in seconds: 3 hours is 3 x 3600 = 10800, and 7 days is 7 x
// 86400 = 604800.
const std::vector<std::pair<std::string, int>>& poll_duration_choices() {
    static const std::vector<std::pair<std::string, int>> table = {
        {"5 minutes", 300}, {"15 minutes", 900}, {"30 minutes", 1800}, {"1 hour", 3600},
        {"3 hours", 10800}, {"6 hours", 21600},  {"12 hours", 43200},  {"1 day", 86400},
        {"2 days", 172800}, {"3 days", 259200},  {"4 days", 345600},   {"5 days", 432000},
        {"6 days", 518400}, {"7 days", 604800}};
    return table;
}

// "All" has an empty value, which BlueskyClient::search() takes as every kind of result.
const std::vector<LabelValue>& search_choices() {
    static const std::vector<LabelValue> table = {
        {"All", ""}, {"Posts", "statuses"}, {"Users", "accounts"}, {"Hashtags", "hashtags"}};
    return table;
}

const std::vector<LabelValue>& list_reply_policy_choices() {
    static const std::vector<LabelValue> table = {
        {"List Members Only", "list"}, {"Noone", "none"}, {"People you follow", "followed"}};
    return table;
}

// The key comes first here and in server_filter_contexts(), while tables such as
// visibility_choices() put the label first. Using firsts() on this table would therefore give
// keys, not labels.
const std::vector<LabelValue>& local_filter_categories() {
    static const std::vector<LabelValue> table = {{"original_posts", "Original posts"},
                                                  {"replies_to_others", "Replies to others"},
                                                  {"replies_to_me", "Replies to me"},
                                                  {"threads", "Threads"},
                                                  {"boosts", "Boosts or reposts"},
                                                  {"quote_posts", "Quote posts"},
                                                  {"posts_with_media", "Posts with media"},
                                                  {"posts_without_media", "Posts without media"},
                                                  {"your_posts", "Your posts"},
                                                  {"your_replies", "Your replies"}};
    return table;
}

const std::vector<LabelValue>& server_filter_contexts() {
    static const std::vector<LabelValue> table = {{"home", "Home timeline"},
                                                  {"notifications", "Notifications"},
                                                  {"public", "Public timelines"},
                                                  {"thread", "Conversations"},
                                                  {"account", "Profiles"}};
    return table;
}

const std::vector<LabelValue>& server_filter_actions() {
    static const std::vector<LabelValue> table = {{"Hide completely", "hide"},
                                                  {"Warn before showing", "warn"},
                                                  {"Blur media where supported", "blur"}};
    return table;
}

// Entries are lower case and include the dot. Lookups in the set are exact, so ".MP3" or "mp3" is
// not found.
const std::set<std::string>& audio_url_extensions() {
    static const std::set<std::string> extensions = {".aac",  ".aif", ".aiff", ".flac", ".m3u",
                                                     ".m3u8", ".m4a", ".mp3",  ".oga",  ".ogg",
                                                     ".opus", ".pls", ".wav",  ".wma"};
    return extensions;
}

namespace {

std::vector<std::string> firsts(const std::vector<LabelValue>& table) {
    std::vector<std::string> out;
    for (const auto& [first, second] : table) out.push_back(first);
    return out;
}

// Scans from the top and returns the other half of the first pair that matches exactly, including
// case. With by_second it goes from value to label: "followed" in the reply policy table gives
// "People you follow".
std::optional<std::string> lookup(const std::vector<LabelValue>& table, std::string_view key,
                                  bool by_second = false) {
    for (const auto& [first, second] : table)
        if ((by_second ? second : first) == key) return by_second ? first : second;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> visibility_labels() { return firsts(visibility_choices()); }
std::optional<std::string> visibility_value(std::string_view label) {
    return lookup(visibility_choices(), label);
}
std::vector<std::string> content_warning_labels() { return firsts(content_warning_choices()); }
// Falls back to the mode of the table's first entry, so the caller needs no check for an unknown
// label.
std::string content_warning_mode(std::string_view label) {
    return lookup(content_warning_choices(), label).value_or("text_only");
}
// Two kinds of empty must be kept apart: "All" gives an optional that holds an empty string, while
// an unknown label gives no value.
std::optional<std::string> search_type(std::string_view label) {
    return lookup(search_choices(), label);
}
std::optional<std::string> list_reply_policy_value(std::string_view label) {
    return lookup(list_reply_policy_choices(), label);
}
std::optional<std::string> list_reply_policy_name(std::string_view value) {
    return lookup(list_reply_policy_choices(), value, true);
}

// Turns the legacy name "Unified View" into "United View", so that later comparisons need only the
// current name. Other names pass through unchanged.
std::string normalize_united_view_name(std::string_view timeline) {
    return timeline == LEGACY_UNIFIED_VIEW_NAME ? std::string(UNIFIED_VIEW_NAME)
                                                : std::string(timeline);
}

// `labels` may be null. A label of only whitespace counts as none, so the timeline's name is
// shown; " News " is shown as "News".
std::string timeline_display_label(std::string_view timeline,
                                   const std::map<std::string, std::string>* labels) {
    if (labels) {
        const auto it = labels->find(std::string(timeline));
        if (it != labels->end()) {
            std::string label = base::python_strip(it->second);
            if (!label.empty()) return label;
        }
    }
    return std::string(timeline);
}

// Gives exactly one label per timeline in the same order, so an index into the result also fits
// `timelines`.
std::vector<std::string> timeline_display_labels(const std::vector<std::string>& timelines,
                                                 const std::map<std::string, std::string>* labels) {
    std::vector<std::string> out;
    out.reserve(timelines.size());
    for (const auto& timeline : timelines) out.push_back(timeline_display_label(timeline, labels));
    return out;
}

// Refuses the empty name, the built-in timelines and the united view.
bool timeline_can_be_renamed(std::string_view timeline) {
    return !timeline.empty() && !base_timelines().count(std::string(timeline)) &&
           timeline != UNIFIED_VIEW_NAME;
}

std::string_view command_id_name(CommandId id) {
    // Expands the same list as the CommandId enum, so a command's value is also its index here.
    // Count has no entry and must not be passed in.
    static constexpr const char* names[] = {
#define QUILMO_SOCIAL_COMMAND(name) #name,
#include "social/core/command_ids.inc"
#undef QUILMO_SOCIAL_COMMAND
    };
    return names[size_t(id)];
}

// The order of the calls matters: new_id() runs once per command in list order, then once for each
// of the 9 Options tabs. Swapping the loops would change every number.
CommandIdentifiers::CommandIdentifiers(const std::function<int()>& new_id) {
    for (int& id : ids_) id = new_id();
    for (int& id : options_tabs_) id = new_id();
}

// Searches the command numbers only, so the number of an Options tab key gives nothing and has to
// be matched through options_tab().
std::optional<CommandId> CommandIdentifiers::command_for(int number) const {
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == number) return CommandId(i);
    return std::nullopt;
}

}  // namespace quilmo::social
