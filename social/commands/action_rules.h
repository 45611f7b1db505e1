// The post and user actions without windows: the sound a success text earns,
// the order of a success's steps, a post action repeated with the post's id on
// the own server, and the checks and texts of the action commands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

class NetworkClient;

/// The sound event of a success text, chosen by the words it holds anywhere
/// (names inside it included); "" for none.
std::string success_sound_event(std::string_view message);

/// What a success does on the UI thread, each step optional.
struct ActionSuccessSteps {
    std::function<void(const std::string&)> status;
    std::function<void(const std::string& event)> play_sound;
    std::function<void(const std::string&)> speak;
    std::function<void()> reload;
};

/// The after-success step, the status line, the sound, the speech and, with
/// `refresh`, the reload of the current timeline, in that order.
void action_success(const std::string& message, bool refresh, const std::function<void()>& after,
                    const ActionSuccessSteps& steps);

/// A client call that takes a post id.
using StatusOperation = std::function<nlohmann::ordered_json(const std::string& id)>;

/// The operation with the post's id; on HTTP 404 the post looked up on the own
/// server (`resolve_status`) and the operation repeated once with the id found.
/// Gives the id that was used and the result; no client gives ("", null). Any
/// other failure, a lookup that finds no other id, or a failed repeat throws.
std::pair<std::string, nlohmann::ordered_json> run_resolved_status_id_with_result_sync(
    NetworkClient* client, const nlohmann::ordered_json& post, const StatusOperation& operation);

/// A post action's refusal, the text shown as an error; nothing when it may go on.
using ActionRefusal = std::optional<std::string>;

/// Vote in a poll, checked in order: Bluesky, no poll, closed, one's own, voted,
/// no poll id.
ActionRefusal poll_vote_refusal(bool bluesky_account, const nlohmann::ordered_json& post,
                                bool own_post);
ActionRefusal delete_post_refusal(bool own_post);
ActionRefusal pin_post_refusal(bool own_post, bool unpin);
ActionRefusal edit_post_refusal(bool own_post);
/// A scheduled row: its `scheduled` record and that record's id.
ActionRefusal delete_scheduled_post_refusal(const nlohmann::ordered_json& row);

/// A command of the action table that goes through the runner.
struct PostAction {
    std::string command;
    /// The success text; "<author>" stands for the shown post's author.
    std::string success;
    bool reload = false;
    /// Uses the row's own post (a boost itself), else the shown post.
    bool row_post = false;
    /// Goes through the 404 retry.
    bool id_retry = false;
};

/// The rows of the action table, in its order.
const std::vector<PostAction>& post_actions();
/// The row of `command`; throws std::out_of_range for an unknown one.
const PostAction& post_action(std::string_view command);
/// Its success text with the author put in.
std::string post_action_success(const PostAction& action, std::string_view author);
/// The post the command acts on: the row's own post or the shown post (a
/// boost's boosted post); unbookmark takes the row's own post in "Bookmarks".
const nlohmann::ordered_json& post_for_action(const PostAction& action,
                                              const nlohmann::ordered_json& row_post,
                                              std::string_view current_timeline);

/// The relationship speech's name: display name, else acct, else "This user".
std::string relationship_name(const nlohmann::ordered_json& account);
/// "<name> is your account."
std::string own_account_relationship_text(std::string_view name);
/// "I am following <name>. <name> is not following me." and the like.
std::string relationship_speech(std::string_view name, bool following, bool followed_by);

inline constexpr const char* NO_CONVERSATION_TEXT = "No conversation thread was found.";

/// The ids a conversation is asked for, in order and without repeats: the shown
/// post's id on the own server (`resolved`, "" when not found), its own id, then
/// the same two of the row's own post.
std::vector<std::string> conversation_candidate_ids(const nlohmann::ordered_json& shown,
                                                    std::string_view shown_resolved,
                                                    const nlohmann::ordered_json& row_post,
                                                    std::string_view row_resolved);

}  // namespace quilmo::social
