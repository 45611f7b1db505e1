/*
 * Drives the relationship controls of an open ProfileDialog: it reads how the active account and
 * the shown user stand to each other, then lets the user follow, unfollow or hide boosts. The read
 * and both toggles take the same path: check the preconditions, copy what the request needs, call
 * the client on one of the dialog's workers, then apply the result to the dialog. The account JSON
 * and the dialog's following and showing_reblogs fields are the shared state, which the first read
 * fills and the toggles depend on. Request failures come back as data, so the controls can be put
 * back.
 */
#include "social/posting/profile_relationship.h"

#include <optional>

#include <wx/checkbox.h>

#include "base/text.h"
#include "social/core/http_layer.h"
#include "social/core/network_client.h"
#include "social/posting/profile_dialog.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Turns integers into text so that an id sent as 42 compares equal to one sent as "42". A missing
// key, another type or a non-object gives "", so callers need only test for empty.
std::string relation_field(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return "";
}

// Keeps "not stated" apart from false: a missing, null or non-boolean field gives nullopt.
// read_relationship depends on this to decide whether it has to search the follower list.
std::optional<bool> relation_flag(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// What the worker found out, handed to the UI thread.
struct Relationship {
    // Set last, once every request has succeeded; the UI side applies the findings below only when
    // it is true.
    bool ok = false;
    std::string error;
    // Stays null unless the account had to be looked up by name, hence the is_object() test before
    // it is merged.
    Json looked_up;
    bool following = false;
    bool followed_by = false;
    std::optional<bool> showing_reblogs;
};

// Runs on the worker. A standard exception at any step ends the read with ok still false, so a
// half-finished result is never applied. The caller must supply an id or a name.
Relationship read_relationship(NetworkClient& client, const std::string& id,
                               const std::string& name, const std::string& own_id) {
    Relationship out;
    try {
        std::string target = id;
        if (target.empty()) {
            out.looked_up = client.account_lookup(name);
            target = relation_field(out.looked_up, "id");
            if (target.empty()) throw std::runtime_error("The user could not be found.");
        }
        const Json relation = client.relationship(target);
        out.following = relation_flag(relation, "following").value_or(false);
        // A stated followed_by settles the question at once. Without it, the active account's own
        // followers are fetched and searched for the target's id, which first needs the own id,
        // requested here if the caller had none.
        if (const auto followed_by = relation_flag(relation, "followed_by")) {
            out.followed_by = *followed_by;
        } else {
            std::string own = own_id;
            if (own.empty()) own = relation_field(client.verify_credentials(), "id");
            for (const Json& follower : client.account_followers(own, 1000))
                if (relation_field(follower, "id") == target) out.followed_by = true;
        }
        out.showing_reblogs = relation_flag(relation, "showing_reblogs");
        out.ok = true;
    } catch (const std::exception& error) {
        out.error = error.what();
    }
    return out;
}

bool followed_by_of(const Json& account) {
    return relation_flag(account, "_relationship_followed_by").value_or(false);
}

// A result for the UI thread: the outcome, or the error's text.
struct ActionOutcome {
    bool ok = false;
    std::string error;
};

// Catches the work's exception on the worker and returns it as text, so both toggles can restore
// the controls and show the error on the UI thread.
template <typename Work>
ActionOutcome attempt(Work work) {
    try {
        work();
        return {true, ""};
    } catch (const std::exception& error) {
        return {false, friendly_error_message(error)};
    }
}

}  // namespace

std::string relationship_summary(const std::string& label, bool following, bool followed_by) {
    return std::string("You are ") + (following ? "following" : "not following") + " " + label +
           ".\r\n" + label + (followed_by ? " is " : " is not ") + "following you.";
}

void prepare_profile_follow_button(ProfileDialog& dialog, const ProfileActions& actions) {
    if (!actions.client) {
        dialog.set_follow_unavailable();
        return;
    }
    const std::string id = relation_field(dialog.account, "id");
    // The empty test comes first because an account known only by name would otherwise match an
    // own id that is also empty, and be taken for the user's own.
    if (!id.empty() && id == actions.own_account_id) {
        dialog.set_relationship_summary("This is your account");
        dialog.set_follow_unavailable("Your account");
        return;
    }
    std::string name = relation_field(dialog.account, "acct");
    if (name.empty()) name = relation_field(dialog.account, "username");
    if (id.empty() && name.empty()) {
        dialog.set_follow_unavailable();
        return;
    }
    dialog.set_follow_pending("Checking");
    // The worker holds its own reference, so the client outlives the request even if the caller
    // lets go of it.
    std::shared_ptr<NetworkClient> client = actions.client;
    const std::string own = actions.own_account_id;
    ProfileDialog* target = &dialog;
    dialog.follow_worker().run(
        [client, id, name, own](const shell::TaskContext&) {
            return read_relationship(*client, id, name, own);
        },
        [target](Relationship found) {
            // target is a raw pointer, so this test has to come before any other use of the
            // dialog.
            if (target->is_being_destroyed()) return;
            if (!found.ok) {
                target->set_relationship_summary("Could not check relationship");
                target->set_follow_unavailable();
                return;
            }
            Json& account = target->account;
            // A lookup by name brings in the id that both toggles need later. Copying key by key
            // keeps fields the lookup did not return.
            if (found.looked_up.is_object())
                for (const auto& [key, value] : found.looked_up.items()) account[key] = value;
            account["_relationship_following"] = found.following;
            account["_relationship_followed_by"] = found.followed_by;
            // Null records that the setting was not stated, which is different from false.
            account["_relationship_showing_reblogs"] =
                found.showing_reblogs ? Json(*found.showing_reblogs) : Json();
            target->set_showing_reblogs_state(found.showing_reblogs);
            target->set_following_state(found.following);
            target->set_relationship_summary(
                relationship_summary(target->profile_label(), found.following, found.followed_by));
        });
}

void toggle_profile_follow(ProfileDialog& dialog, const ProfileActions& actions) {
    // An empty following means there is no known state to reverse, so the click is ignored.
    if (!actions.client || !dialog.following) return;
    const std::string id = relation_field(dialog.account, "id");
    if (id.empty()) {
        if (actions.show_error) actions.show_error("Could not identify this user.");
        return;
    }
    const bool was_following = *dialog.following;
    const bool follow = !was_following;
    dialog.set_follow_pending(follow ? "Following" : "Unfollowing");
    std::shared_ptr<NetworkClient> client = actions.client;
    // Sends the known boost setting along with the follow, so a choice already made is not lost.
    // Bluesky gets no setting.
    const std::optional<bool> reblogs =
        client->is_bluesky() ? std::nullopt : dialog.showing_reblogs;
    ProfileDialog* target = &dialog;
    dialog.follow_worker().run(
        [client, id, follow, reblogs](const shell::TaskContext&) {
            return attempt([&] {
                if (follow)
                    client->follow(id, reblogs);
                else
                    client->unfollow(id);
            });
        },
        [target, actions, id, follow, was_following](ActionOutcome outcome) {
            if (target->is_being_destroyed()) return;
            if (!outcome.ok) {
                target->set_following_state(was_following);
                if (actions.show_error)
                    actions.show_error(std::string(follow ? "Could not follow this user. "
                                                          : "Could not unfollow this user. ") +
                                       outcome.error);
                return;
            }
            target->account["_relationship_following"] = follow;
            // A follow without a known setting counts as boosts shown, while a known false is left
            // alone. An unfollow clears the setting, since it applies only to a followed user.
            if (follow && !target->showing_reblogs) target->set_showing_reblogs_state(true);
            if (!follow) target->set_showing_reblogs_state(std::nullopt);
            target->set_following_state(follow);
            target->set_relationship_summary(relationship_summary(target->profile_label(), follow,
                                                                  followed_by_of(target->account)));
            if (actions.follow_changed) actions.follow_changed(id, follow);
            if (actions.report) actions.report(follow ? "User followed" : "User unfollowed");
        });
}

void toggle_profile_boosts(ProfileDialog& dialog, const ProfileActions& actions) {
    // The box has already changed by the time this runs, so a refused click must set it back. An
    // empty showing_reblogs is not equal to false and so leaves the box unchecked.
    const auto put_back = [&dialog] {
        dialog.exclude_boosts()->SetValue(dialog.showing_reblogs == false);
        dialog.focus_exclude_boosts();
    };
    // An empty following is also unequal to true, so an unread relationship is refused just like a
    // user who is not followed.
    if (dialog.boosts_pending || !actions.client || actions.client->is_bluesky() ||
        dialog.following != true) {
        put_back();
        return;
    }
    const std::string id = relation_field(dialog.account, "id");
    if (id.empty()) {
        put_back();
        if (actions.show_error) actions.show_error("Could not identify this user.");
        return;
    }
    // The box means exclude and the flag means show, so they are opposites: checking the box gives
    // shown = false.
    const bool shown = !dialog.exclude_boosts()->GetValue();
    const std::optional<bool> previous = dialog.showing_reblogs;
    dialog.boosts_pending = true;
    // Applied before the request is answered; previous holds what a failure puts back.
    dialog.set_showing_reblogs_state(shown);
    std::shared_ptr<NetworkClient> client = actions.client;
    ProfileDialog* target = &dialog;
    dialog.boosts_worker().run(
        [client, id, shown](const shell::TaskContext&) {
            // The setting travels as a follow of a user who is already followed, which is why the
            // check above insists on following.
            return attempt([&] { client->follow(id, shown); });
        },
        [target, actions, shown, previous](ActionOutcome outcome) {
            if (target->is_being_destroyed()) return;
            target->boosts_pending = false;
            if (!outcome.ok) {
                target->set_showing_reblogs_state(previous);
                target->focus_exclude_boosts();
                if (actions.show_error)
                    actions.show_error("Could not change boosts from this user. " + outcome.error);
                return;
            }
            target->account["_relationship_showing_reblogs"] = shown;
            target->set_showing_reblogs_state(shown);
            target->focus_exclude_boosts();
            if (actions.report)
                actions.report(shown ? "Boosts from this user included"
                                     : "Boosts from this user excluded");
        });
}

// Calls the client on the caller's own thread and lets its exceptions through, unlike the
// functions above. An account without an id, or whose newest post has no date, is left as it was.
// With an empty format_date the raw date is stored.
void enrich_profile_account(NetworkClient& client, Json& account,
                            const std::function<std::string(const std::string&)>& format_date) {
    const std::string id = relation_field(account, "id");
    if (id.empty()) return;
    const std::vector<Json> newest = client.account_statuses(id, 1);
    if (newest.empty()) return;
    const std::string created = relation_field(newest.front(), "created_at");
    if (!created.empty()) account["_last_post_at"] = format_date ? format_date(created) : created;
}

}  // namespace quilmo::social
