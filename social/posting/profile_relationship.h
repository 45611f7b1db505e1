// The main window's side of the profile dialog: the relationship read when it
// opens, Follow and Unfollow, and excluding a user's boosts, each on one of the
// dialog's workers with the account's client. Every result is applied on the UI
// thread, and only while the dialog is still open.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::social {

class NetworkClient;
class ProfileDialog;

/// What the conversation needs of the main window.
struct ProfileActions {
    /// The active account's client; none: following is unavailable.
    std::shared_ptr<NetworkClient> client;
    /// The active account's own id (the DID for Bluesky).
    std::string own_account_id;
    /// The error box of the main window.
    std::function<void(const std::string&)> show_error;
    /// Spoken and shown in the status line.
    std::function<void(const std::string&)> report;
    /// After a follow or unfollow went through: user rows and the Home cache.
    std::function<void(const std::string& account_id, bool following)> follow_changed;
};

/// "You are following <label>.\r\n<label> is not following you." and the like.
std::string relationship_summary(const std::string& label, bool following, bool followed_by);

void prepare_profile_follow_button(ProfileDialog& dialog, const ProfileActions& actions);
void toggle_profile_follow(ProfileDialog& dialog, const ProfileActions& actions);
void toggle_profile_boosts(ProfileDialog& dialog, const ProfileActions& actions);

/// `_last_post_at` added to the account from the date of its newest post, worded
/// by `format_date`; left out when the user has no posts.
void enrich_profile_account(NetworkClient& client, nlohmann::ordered_json& account,
                            const std::function<std::string(const std::string&)>& format_date);

}  // namespace quilmo::social
