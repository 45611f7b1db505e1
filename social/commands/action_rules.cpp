/*
 * Decides which post and id a command acts on, whether it may go on, and what is shown, spoken and
 * played when it succeeds. A static table gives each post action its success text and flags, and
 * the refusal checks read the JSON records and answer with a text or nothing. The server call is
 * tried with the post's own id first and, on a 404, with the id looked up on the own server.
 * Success is then played out through optional callbacks, the sound being picked from the words of
 * the message itself, so wording and sounds belong together.
 */
#include "social/commands/action_rules.h"

#include <algorithm>
#include <stdexcept>

#include "base/text.h"
#include "social/commands/follow_graph.h"
#include "social/core/http_layer.h"
#include "social/core/network_client.h"
#include "social/core/post_html.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Only a JSON true counts. A missing key, null, a number or the string "true" reads as false, and
// the type test before get keeps an odd server value from throwing.
bool action_flag(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

struct SuccessSoundRow {
    std::vector<std::string_view> any;  // one of these
    // Left empty, it sets no further condition.
    std::string_view also;              // and this one, when set
    const char* event;
};

// The first matching row wins, so a row whose words contain those of another must stand before it:
// "unfollowed" holds "followed", "unpinned" holds "pinned" and "unboost" holds "boost". "Scheduled
// post deleted" gives "delete" because the "deleted" row comes before the one with "scheduled".
const std::vector<SuccessSoundRow>& success_sound_rows() {
    static const std::vector<SuccessSoundRow> rows = {
        {{"reply"}, {}, "send_reply"},
        {{"direct message"}, {}, "send_message"},
        {{"boost removed", "unboost"}, {}, "delete"},
        {{"boost", "quoted"}, {}, "send_repost"},
        {{"unfavourite", "unfavorite"}, {}, "unlike"},
        {{"favourite", "favorite"}, {}, "like"},
        {{"unfollowed"}, {}, "unfollow"},
        {{"followed"}, {}, "follow"},
        {{"deleted"}, {}, "delete"},
        {{"removed"}, "bookmark", "unbookmark"},
        {{"bookmark"}, {}, "bookmark"},
        {{"unpinned"}, {}, "unpinned"},
        {{"pinned"}, {}, "pinned"},
        {{"sent", "scheduled"}, {}, "send_tweet"},
    };
    return rows;
}

}  // namespace

std::string success_sound_event(std::string_view message) {
    // The rows are compared with the folded text, so their words must be written in lower case to
    // match.
    const std::string folded = base::casefold(message);
    for (const auto& row : success_sound_rows()) {
        const bool any = std::any_of(row.any.begin(), row.any.end(), [&](std::string_view word) {
            return folded.find(word) != std::string::npos;
        });
        // "Bookmark removed" meets both halves of the "removed" row and gives "unbookmark".
        // Without the second word it would need to stand after the plain "bookmark" row, which
        // would take it first.
        if (any && (row.also.empty() || folded.find(row.also) != std::string::npos))
            return row.event;
    }
    return {};
}

void action_success(const std::string& message, bool refresh, const std::function<void()>& after,
                    const ActionSuccessSteps& steps) {
    // Runs before anything is said or reloaded, so local changes it makes are in place by then. If
    // it throws, none of the later steps run.
    if (after) after();
    if (steps.status) steps.status(message);
    if (steps.play_sound)
        if (const std::string event = success_sound_event(message); !event.empty())
            steps.play_sound(event);
    if (steps.speak) steps.speak(message);
    if (refresh && steps.reload) steps.reload();
}

std::pair<std::string, Json> run_resolved_status_id_with_result_sync(
    NetworkClient* client, const Json& post, const StatusOperation& operation) {
    // The operation is not called at all here; the empty id tells the caller so.
    if (!client) return {"", Json()};
    const std::string first = record_field_text(post, "id");
    try {
        return {first, operation(first)};
    } catch (const HttpStatusError& error) {
        // A bare throw passes on the same exception, so the caller still sees the server's status
        // code.
        if (error.code != 404) throw;
        const Json found = client->resolve_status(post);
        const std::string found_id = record_field_text(found, "id");
        // Repeating with the same id would only ask the same question again, so the first 404 is
        // what the caller gets.
        if (found_id.empty() || found_id == first) throw;
        // With id "77" answered by 404 and "1204" found, the result is "1204" with the answer for
        // it. This call stands in the handler, outside the try block, so a second 404 is not
        // caught and there are at most two attempts.
        return {found_id, operation(found_id)};
    }
}

// The first check that fails decides the text: a closed poll of one's own is reported as closed,
// not as one's own. Flags that are absent count as false.
ActionRefusal poll_vote_refusal(bool bluesky_account, const Json& post, bool own_post) {
    if (bluesky_account) return "Polls are not available for Bluesky accounts.";
    // Points into the caller's post, without a copy.
    const Json* poll = nullptr;
    if (post.is_object())
        if (const auto found = post.find("poll"); found != post.end() && found->is_object())
            poll = &*found;
    if (!poll) return "This post does not contain a poll.";
    if (action_flag(*poll, "expired")) return "This poll is closed.";
    if (own_post) return "You cannot vote in a poll you created.";
    if (action_flag(*poll, "voted")) return "You have already voted in this poll.";
    if (record_field_text(*poll, "id").empty()) return "This poll cannot be voted on.";
    return {};
}

ActionRefusal delete_post_refusal(bool own_post) {
    if (!own_post) return "You can only delete posts you have sent.";
    return {};
}

ActionRefusal pin_post_refusal(bool own_post, bool unpin) {
    if (!own_post)
        return unpin ? "You can only unpin posts you have sent."
                     : "You can only pin posts you have sent.";
    return {};
}

ActionRefusal edit_post_refusal(bool own_post) {
    if (!own_post) return "You can only edit posts you have sent.";
    return {};
}

ActionRefusal delete_scheduled_post_refusal(const Json& row) {
    // For a row that is not an object, end() is only a placeholder; the next test stops before it
    // is looked at.
    const auto found = row.is_object() ? row.find("scheduled") : row.end();
    if (!row.is_object() || found == row.end() || !found->is_object())
        return "No scheduled post is selected.";
    // An id of blanks alone counts as missing.
    if (base::trim_view(record_field_text(*found, "id")).empty())
        return "This scheduled post does not have an ID.";
    return {};
}

// The flags after the text are, in order, reload, row_post and id_retry, and those left out are
// false. "unboost" therefore reloads, acts on the shown post and retries on 404. Changing a
// success text can change its sound, since action_success searches the same words.
const std::vector<PostAction>& post_actions() {
    static const std::vector<PostAction> actions = {
        {"favourite", "Post favourited", false, false, true},
        {"unfavourite", "Post unfavourited", false, false, true},
        {"boost", "Boosted <author>", false, false, true},
        {"unboost", "Boost removed for <author>", true, false, true},
        {"bookmark", "Post bookmarked", false, false, true},
        {"unbookmark", "Bookmark removed", false, false, true},
        {"pin", "Post pinned to profile"},
        // Reloads only while "Pinned Posts" is the timeline shown; the caller knows.
        {"unpin", "Post unpinned from profile"},
        {"mute_conversation", "Conversation muted"},
        {"delete", "Post deleted", true, true},
        {"delete_scheduled", "Scheduled post deleted", true, true},
        {"edit", "Post updated"},
        {"follow_user", "User followed", false, true},
        {"unfollow_user", "User unfollowed", false, true},
        {"mute_user", "User muted", false, true},
        {"unmute_user", "User unmuted", false, true},
        {"block_user", "User blocked", false, true},
        {"unblock_user", "User unblocked", false, true},
        {"report", "Report sent"},
    };
    return actions;
}

// The name must match exactly, case included. The reference points into the static table and stays
// valid while the program runs.
const PostAction& post_action(std::string_view command) {
    for (const auto& action : post_actions())
        if (action.command == command) return action;
    throw std::out_of_range("No post action " + std::string(command));
}

std::string post_action_success(const PostAction& action, std::string_view author) {
    std::string text = action.success;
    // 8 is the length of "<author>". Only the first one is replaced, so a name containing that
    // text is not expanded again: "Boosted <author>" with "Ann" becomes "Boosted Ann".
    if (const size_t at = text.find("<author>"); at != std::string::npos)
        text.replace(at, 8, author);
    return text;
}

// The result refers to row_post or to a record inside it, so row_post must outlive it and must not
// be a temporary.
const Json& post_for_action(const PostAction& action, const Json& row_post,
                            std::string_view current_timeline) {
    const bool own =
        action.row_post || (action.command == "unbookmark" && current_timeline == "Bookmarks");
    if (own || !row_post.is_object()) return row_post;
    const auto boosted = row_post.find("reblog");
    // On a boost row, "favourite" goes to the boosted post while "delete" stays with the boost. A
    // null or missing "reblog" means an ordinary post, which is used itself.
    return boosted != row_post.end() && boosted->is_object() ? *boosted : row_post;
}

std::string relationship_name(const Json& account) {
    // Each name is tested after cleaning and trimming, so a display name that comes out empty
    // gives way to acct.
    for (const char* key : {"display_name", "acct"})
        if (std::string text(base::trim_view(speakable_text(record_field_text(account, key))));
            !text.empty())
            return text;
    return "This user";
}

std::string own_account_relationship_text(std::string_view name) {
    return std::string(name) + " is your account.";
}

std::string relationship_speech(std::string_view name, bool following, bool followed_by) {
    const std::string who(name);
    return std::string("I am ") + (following ? "following " : "not following ") + who + ". " + who +
           (followed_by ? " is following me." : " is not following me.");
}

std::vector<std::string> conversation_candidate_ids(const Json& shown,
                                                    std::string_view shown_resolved,
                                                    const Json& row_post,
                                                    std::string_view row_resolved) {
    std::vector<std::string> ids;
    // Skips empty ids and ones already listed, keeping the first position. Resolved "", shown
    // "12", row resolved "40" and row id "12" give "12", "40".
    const auto add = [&](std::string id) {
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(std::move(id));
    };
    add(std::string(shown_resolved));
    add(record_field_text(shown, "id"));
    add(std::string(row_resolved));
    add(record_field_text(row_post, "id"));
    return ids;
}

}  // namespace quilmo::social
