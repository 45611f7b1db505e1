// People rather than posts: the own-account test by follow-graph keys, a
// user's profile with its relationship, Follow button and boosts box, the four
// follow-graph timelines, and editing one's own profile. A follow that answers
// after its profile has closed still marks the rows, cleans Home and is said.
#include <wx/checkbox.h>

#include "base/text.h"
#include "shell/speech.h"
#include "social/commands/follow_graph.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/posting/profile_dialog.h"
#include "social/posting/profile_relationship.h"
#include "social/settings/profile_editors.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// A missing, null or non-boolean member gives nullopt, which keeps "the server did not say" apart
// from a plain false. Each caller picks its own fallback: following falls back to false, while a
// missing followed_by leads to a second question to the server.
std::optional<bool> flag_of(const Json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

// The newest post's date of an account, asked on a worker ("" when none).
std::string newest_post_date(NetworkClient& client, const Json& account) {
    // Without an id there is nothing to ask for, so no request is made and the answer is the same
    // "" as for an account with no posts.
    const std::string id = id_member(account, "id");
    if (id.empty()) return "";
    try {
        // One status is enough, as only its date is wanted. A failed request also ends in "", so
        // callers must read "" as not known and keep whatever date they already have.
        const std::vector<Json> newest = client.account_statuses(id, 1);
        if (!newest.empty()) return id_member(newest.front(), "created_at");
    } catch (const std::exception&) {
        // The profile shows no last post date.
    }
    return "";
}

}  // namespace

// ---- the own account ----

FollowGraphServer MainFrame::active_follow_graph_server() const {
    const auto account = active_account();
    return account ? follow_graph_server(*account) : FollowGraphServer{};
}

// The test goes by a set of keys built from the own id, the stored account and the fresh
// credentials, not by the id alone. When the own id cannot be had the answer is false, so a record
// is then treated like anybody else's.
bool MainFrame::is_own_account_record(const Json& account) {
    std::string own;
    try {
        own = ensure_own_account_id();
    } catch (const std::exception&) {
        // Not known: nobody counts as the own account.
    }
    const auto active = active_account();
    if (own.empty() || !active || !account.is_object()) return false;
    // Stays null without a client or when the request fails; the keys are then built from the own
    // id and the stored account only.
    Json credentials;
    if (client_) {
        try {
            credentials = client_->verify_credentials();
        } catch (const std::exception&) {
            // The stored names and id decide alone.
        }
    }
    const FollowGraphServer server = active_follow_graph_server();
    return follow_graph_account_matches_keys(
        account, own_follow_graph_keys(own, *active, credentials), server);
}

// Two sources are tried in rising order of preference: last_status_at from the record is written
// first, and the date of the newest post overwrites it when one is found. A failed lookup
// therefore leaves the first date standing.
void MainFrame::enrich_profile_account(Json& account) {
    if (!account.is_object()) return;
    if (const std::string last = id_member(account, "last_status_at"); !last.empty())
        account["_last_post_at"] = format_status_date(last);
    if (client_)
        if (const std::string newest = newest_post_date(*client_, account); !newest.empty())
            account["_last_post_at"] = format_status_date(newest);
}

// ---- profiles ----

void MainFrame::on_view_profile() {
    // No chosen name, or no client, ends the command without a word.
    const auto name = choose_user("View Profile", people_of_selection(false, true));
    if (!name || !client_) return;
    const std::string user = *name;
    SetStatusText("Loading profile for " + user + ".");
    // The worker holds its own reference, so the client it is using lives on even if client_ is
    // replaced meanwhile.
    std::shared_ptr<NetworkClient> client = client_;
    // The work is split in two: the outer function does the requests and touches no window, and
    // the function it returns does everything with dialogs and messages. Errors are turned into
    // text inside the worker, because the exception is gone by the time the returned function
    // runs.
    run_on_worker([this, client, user]() -> std::function<void()> {
        try {
            Json account = client->account_lookup(user);
            const std::string newest = newest_post_date(*client, account);
            // Mutable because the captured copy of the account gets its _last_post_at here, before
            // it is handed to the dialog. The order matters: the newest post's date must come
            // second to win over last_status_at.
            return [this, account, newest]() mutable {
                if (const std::string last = id_member(account, "last_status_at"); !last.empty())
                    account["_last_post_at"] = format_status_date(last);
                if (!newest.empty()) account["_last_post_at"] = format_status_date(newest);
                show_profile_dialog(account);
            };
        } catch (const std::exception& error) {
            const std::string text = "Could not load profile. " + std::string(error.what());
            return [this, text] { show_error(text); };
        }
    });
}

void MainFrame::show_profile_dialog(Json account) {
    ProfileDialog dialog(this, account);
    // Marks the dialog's address as open while it is shown, which is what open_profile looks up.
    // Declared after the dialog, it is destroyed before it, so the mark does not outlive the
    // window.
    const OpenDialog open(open_dialogs_, &dialog);
    dialog.ShowModal();
}

ProfileDialog* MainFrame::open_profile(ProfileDialog* dialog) const {
    // The address is looked up before anything is read through it. An answer may arrive after the
    // profile has closed, when the pointer no longer leads to a dialog, so the order of these two
    // tests must stay. Every worker answer about a profile goes through here first.
    return open_dialogs_.count(static_cast<const void*>(dialog)) && !dialog->is_being_destroyed()
               ? dialog
               : nullptr;
}

void MainFrame::apply_profile_follow_state(ProfileDialog& dialog, bool following,
                                           std::optional<bool> followed_by,
                                           std::optional<bool> showing_reblogs) {
    dialog.set_showing_reblogs_state(showing_reblogs);
    dialog.set_following_state(following);
    // Without a known followed_by the summary line is left as it was, since the sentence needs
    // both directions.
    if (followed_by)
        dialog.set_relationship_summary(
            relationship_summary(dialog.profile_label(), following, *followed_by));
}

void MainFrame::apply_profile_follow_unavailable(ProfileDialog& dialog) {
    dialog.set_relationship_summary("Could not check relationship");
    dialog.set_follow_unavailable();
}

void MainFrame::prepare_profile_follow_button(ProfileDialog& dialog) {
    if (!client_) return dialog.set_follow_unavailable();
    // Either the id or the acct is enough to go on: the id is used as it is, and the acct serves
    // only to look up a missing id. A record with neither makes the button unavailable.
    const std::string id = id_member(dialog.account, "id");
    std::string acct = id_member(dialog.account, "acct");
    if (acct.empty()) acct = id_member(dialog.account, "username");
    // Tested before any request about the relationship, so one's own profile never shows
    // "Checking" and gets its own label instead of a Follow button.
    if (is_own_account_record(dialog.account)) {
        dialog.set_relationship_summary("This is your account");
        dialog.set_follow_unavailable("Your account");
        return;
    }
    if (id.empty() && acct.empty()) return dialog.set_follow_unavailable();
    // The button stays pending until one of the two functions returned below replaces it, with the
    // real state or with the unavailable one.
    dialog.set_follow_pending("Checking");
    std::shared_ptr<NetworkClient> client = client_;
    // Own id and server are read here and captured by value, so the worker need not read the
    // frame's changing state.
    const std::string own = own_account_id_for_key();
    const FollowGraphServer server = active_follow_graph_server();
    ProfileDialog* target = &dialog;
    run_on_worker([this, client, id, acct, own, server, target]() -> std::function<void()> {
        try {
            Json looked_up;
            std::string account_id = id;
            // looked_up stays null when the record came with an id, and the is_object test in the
            // answer then skips the merge.
            if (account_id.empty()) {
                looked_up = client->account_lookup(acct);
                account_id = id_member(looked_up, "id");
                if (account_id.empty()) throw std::runtime_error("The user could not be found.");
            }
            const Json relation = client->relationship(account_id);
            const bool following = flag_of(relation, "following").value_or(false);
            const auto given = flag_of(relation, "followed_by");
            // An explicit followed_by, true or false, is taken as it is. Only when the relation
            // lacks the flag is account_follows_me asked, at the cost of further work on this same
            // worker.
            const bool followed_by =
                given ? *given : account_follows_me(*client, own, account_id, server);
            const auto showing = flag_of(relation, "showing_reblogs");
            return [this, target, looked_up, following, followed_by, showing] {
                ProfileDialog* dialog = open_profile(target);
                if (!dialog) return;
                Json& account = dialog->account;
                // Merged member by member, not assigned whole, so members that only the dialog's
                // record has, such as _last_post_at, survive. The merge also brings in the id,
                // which the Follow button and the boosts box need later.
                if (looked_up.is_object())
                    for (const auto& [key, value] : looked_up.items()) account[key] = value;
                account["_relationship_following"] = following;
                account["_relationship_followed_by"] = followed_by;
                // An unknown setting is stored as null, which flag_of later reads back as nullopt
                // and not as false.
                account["_relationship_showing_reblogs"] = showing ? Json(*showing) : Json();
                apply_profile_follow_state(*dialog, following, followed_by, showing);
            };
        } catch (const std::exception&) {
            // Any failure ends here without an error message: the profile itself is still of use,
            // so only the relationship line and the button say so.
            return [this, target] {
                if (ProfileDialog* dialog = open_profile(target))
                    apply_profile_follow_unavailable(*dialog);
            };
        }
    });
}

void MainFrame::toggle_profile_follow(ProfileDialog& dialog) {
    // An unset following means the relationship is not known yet or could not be read, so there is
    // no state to toggle from.
    if (!client_ || !dialog.following) return;
    const std::string id = id_member(dialog.account, "id");
    if (id.empty()) return show_error("Could not identify this user.");
    // Kept for the way back. For example, with following true, follow becomes false, the button
    // says "Unfollowing" and unfollow is called; if that throws, the button is set to true again.
    const bool previous = *dialog.following;
    const bool follow = !previous;
    dialog.set_follow_pending(follow ? "Following" : "Unfollowing");
    std::shared_ptr<NetworkClient> client = client_;
    // Passes the boosts setting the dialog holds along with the follow, so that a new follow does
    // not lose it. Bluesky has no such setting here, and its follow is called with the id alone.
    const std::optional<bool> reblogs =
        client->is_bluesky() ? std::nullopt : dialog.showing_reblogs;
    // The command keeps its own copy: the rows and Home need no open dialog.
    const Json account = dialog.account;
    std::string acct = id_member(account, "acct");
    if (acct.empty()) acct = id_member(account, "username");
    ProfileDialog* target = &dialog;
    run_on_worker([this, client, id, follow, reblogs, account, acct, target,
                   previous]() -> std::function<void()> {
        try {
            if (!follow)
                client->unfollow(id);
            else if (client->is_bluesky())
                client->follow(id);
            else
                client->follow(id, reblogs);
            // open_profile is asked when the answer runs, not when the request starts, so the
            // dialog is null if the user closed the profile while waiting.
            return [this, account, acct, follow, target] {
                on_profile_follow_changed(open_profile(target), account, follow, acct);
            };
        } catch (const std::exception& error) {
            const std::string text = friendly_error_message(error);
            // The button goes back only if the profile is still open, but the error is shown
            // either way, since the user did ask for the change.
            return [this, target, previous, text] {
                if (ProfileDialog* dialog = open_profile(target))
                    dialog->set_following_state(previous);
                show_error(text);
            };
        }
    });
}

void MainFrame::on_profile_follow_changed(ProfileDialog* dialog, const Json& account,
                                          bool following, const std::string& acct) {
    // The dialog may be null. Only this block depends on it; the row update, the Home clean-up and
    // the spoken result below use the copied account.
    if (dialog) {
        dialog->account["_relationship_following"] = following;
        dialog->set_following_state(following);
        // A new follow with no known boosts setting is taken to show boosts, while a known false
        // is kept because it was sent with the follow. An unfollow clears the setting, as it has
        // no meaning without a follow.
        if (following && !dialog->showing_reblogs) dialog->set_showing_reblogs_state(true);
        if (!following) dialog->set_showing_reblogs_state(std::nullopt);
        // Following has just changed but followed_by has not, so it is reused from the last
        // relationship check; if that never stored a flag it counts as false.
        dialog->set_relationship_summary(relationship_summary(
            dialog->profile_label(), following,
            flag_of(dialog->account, "_relationship_followed_by").value_or(false)));
    }
    update_user_result_following_state(account, acct, following);
    // Only an unfollow has posts to take out of Home; a new follow leaves the cache alone.
    if (!following) remove_unfollowed_account_from_home_cache(id_member(account, "id"), acct);
    action_success(following ? "User followed" : "User unfollowed");
}

void MainFrame::toggle_profile_boosts(ProfileDialog& dialog) {
    // The focus is moved in a later turn of the scheduler, when the frame or the profile may be
    // gone. The weak pointer is therefore tested before any member is used, and the dialog is
    // looked up again by its address.
    const auto focus_box_later = [this](ProfileDialog* target) {
        std::weak_ptr<bool> alive = alive_;
        services_.scheduler->post([this, alive, target] {
            if (!alive.lock()) return;
            if (ProfileDialog* dialog = open_profile(target)) dialog->focus_exclude_boosts();
        });
    };
    const auto put_back = [&dialog, focus_box_later] {
        // Showing_reblogs is optional, and comparing it with false is true only for a known false.
        // An unset value thus leaves the box unticked.
        dialog.exclude_boosts()->SetValue(dialog.showing_reblogs == false);
        focus_box_later(&dialog);
    };
    // The box has already flipped when this runs, so each refusal must set it back. An unset
    // following also counts as unequal to true, so the setting can change only for somebody known
    // to be followed.
    if (dialog.boosts_pending || !client_ || !dynamic_cast<MastodonClient*>(client_.get()) ||
        dialog.following != true)
        return put_back();
    const std::string id = id_member(dialog.account, "id");
    if (id.empty()) {
        put_back();
        return show_error("Could not identify this user.");
    }
    // The box says "exclude", so its value is the opposite of what is sent. Ticked gives
    // GetValue() true, shown false, follow(id, false) and "Boosts from this user excluded".
    const bool shown = !dialog.exclude_boosts()->GetValue();
    const std::optional<bool> previous = dialog.showing_reblogs;
    // Blocks a second change until the answer clears it, so two requests cannot overtake each
    // other. Both answers below must reset it, or the box would refuse for the rest of the
    // dialog's life.
    dialog.boosts_pending = true;
    // The new state is shown before the server has answered; previous is kept so that a failure
    // can undo it.
    dialog.set_showing_reblogs_state(shown);
    std::shared_ptr<NetworkClient> client = client_;
    ProfileDialog* target = &dialog;
    run_on_worker(
        [this, client, id, shown, previous, target, focus_box_later]() -> std::function<void()> {
            try {
                // Following an already followed account again is how Mastodon changes the boosts
                // setting; the follow itself stays.
                client->follow(id, shown);
                return [this, shown, target, focus_box_later] {
                    if (ProfileDialog* open = open_profile(target)) {
                        open->boosts_pending = false;
                        open->account["_relationship_showing_reblogs"] = shown;
                        open->set_showing_reblogs_state(shown);
                        focus_box_later(open);
                    }
                    const std::string text =
                        shown ? "Boosts from this user included" : "Boosts from this user excluded";
                    SetStatusText(text);
                    services_.speaker->speak(text);
                };
            } catch (const std::exception& error) {
                const std::string text = friendly_error_message(error);
                return [this, previous, target, text] {
                    // Previous may be unset, and it is restored as such. The focus is set before
                    // the error is shown.
                    if (ProfileDialog* open = open_profile(target)) {
                        open->boosts_pending = false;
                        open->set_showing_reblogs_state(previous);
                        open->focus_exclude_boosts();
                    }
                    show_error(text);
                };
            }
        });
}

// ---- the follow-graph timelines ----

void MainFrame::open_follow_graph_timeline(const std::string& kind) {
    if (!client_) return;
    std::string own;
    try {
        own = ensure_own_account_id();
    } catch (const std::exception&) {
        // Said below as any account that cannot be identified.
    }
    // Covers both a failed request and an empty id, as the exception above leaves own empty.
    if (own.empty()) return show_error("Could not identify your account.");
    const std::string title = follow_graph_title(kind);
    SetStatusText("Loading " + title + ".");
    std::shared_ptr<NetworkClient> client = client_;
    // Copied into a plain value for the worker, with an empty Account standing in when none is
    // active.
    const auto active = active_account();
    const Account account = active ? *active : Account{};
    const FollowGraphServer server = active_follow_graph_server();
    run_on_worker([this, client, kind, own, title, account, server]() -> std::function<void()> {
        try {
            std::vector<Json> accounts;
            if (kind == "following") {
                accounts = client->account_following(own, FOLLOW_GRAPH_COMPARE_LIMIT);
            } else if (kind == "followers") {
                accounts = client->account_followers(own, FOLLOW_GRAPH_COMPARE_LIMIT);
            } else {
                // Both comparisons need both lists, each read up to FOLLOW_GRAPH_COMPARE_LIMIT, so
                // a longer list is compared only in part. The order of the arguments picks the
                // side: with following A and B and followers B and C, "following_not_followers" is
                // after A, and the other comparison after C.
                const auto following = client->account_following(own, FOLLOW_GRAPH_COMPARE_LIMIT);
                const auto followers = client->account_followers(own, FOLLOW_GRAPH_COMPARE_LIMIT);
                accounts = kind == "following_not_followers"
                               ? follow_graph_difference(following, followers, server)
                               : follow_graph_difference(followers, following, server);
                // Credentials only add more keys to recognise oneself by, so a failure here leaves
                // them null and does not stop the timeline.
                Json credentials;
                try {
                    credentials = client->verify_credentials();
                } catch (const std::exception&) {
                }
                accounts = exclude_own_account_from_follow_graph(
                    std::move(accounts), own_follow_graph_keys(own, account, credentials), server);
            }
            TimelineItems rows;
            // Each account is wrapped as a "user" result, so that the rows are records of the same
            // shape as found users and not bare accounts.
            for (auto& person : accounts)
                rows.push_back(make_item(Json{{"_result_type", "user"}, {"account", person}}));
            return
                [this, rows, title, kind, own] { show_dynamic_timeline(title, rows, kind, own); };
        } catch (const std::exception& error) {
            const std::string text = "Could not load " + title + ". " + error.what();
            return [this, text] { show_error(text); };
        }
    });
}

// ---- one's own profile ----

void MainFrame::edit_own_profile(wxWindow* parent) {
    if (!client_) return;
    if (!parent) parent = this;
    NetworkClient& client = *client_;
    Json profile;
    Json limits;
    const bool bluesky = client.is_bluesky();
    // Null for Bluesky, which is allowed, and for any other client that is not Mastodon, which is
    // turned away just below. Limits are asked only from Mastodon and stay null otherwise.
    auto* mastodon = dynamic_cast<MastodonClient*>(&client);
    if (!bluesky && !mastodon)
        return show_error("Profile editing is not available for this account.");
    try {
        // Loaded before the editor exists, so a failure ends the command with a message and no
        // half-filled dialog opens.
        profile = client.verify_credentials();
        enrich_profile_account(profile);
        if (mastodon) limits = mastodon->account_limits();
    } catch (const std::exception& error) {
        return show_error("Could not load your profile. " + std::string(error.what()));
    }
    std::unique_ptr<ProfileEditorDialog> editor;
    if (bluesky)
        editor = std::make_unique<EditBlueskyProfileDialog>(parent, profile);
    else
        editor = std::make_unique<EditProfileDialog>(parent, profile, limits);
    if (editor->ShowModal() == wxID_OK) {
        try {
            const auto shared = shared_account(active_account_key_);
            // The update works on a copy of the account, so the shared lock need not be held
            // during the request. If sending throws, the shared account, its key and the settings
            // are still untouched.
            Account stored = shared ? shared->snapshot() : Account{};
            send_profile_update(client, editor->get_profile_update(), stored);
            const std::string old_key = active_account_key_;
            if (shared) {
                // Held only while the two fields are written and the key is worked out again from
                // them. A changed account_id or display_name may give a different key, so the old
                // one is remembered above.
                std::lock_guard guard(shared->lock);
                shared->account.display_name = stored.display_name;
                shared->account.account_id = stored.account_id;
                active_account_key_ = account_key(shared->account);
            }
            if (active_account_key_ != old_key) {
                // The account's block follows its new key.
                Json& accounts = settings()["accounts"];
                // The block moves only if there is one under the old key and none under the new,
                // so settings already stored for the new key are not overwritten. The
                // active_account entry is changed in either case.
                if (accounts.is_object() && accounts.contains(old_key) &&
                    !accounts.contains(active_account_key_)) {
                    accounts[active_account_key_] = accounts[old_key];
                    accounts.erase(old_key);
                }
                settings()["active_account"] = active_account_key_;
            }
            save_accounts();
            save_settings();
            refresh_accounts_list();
            SetStatusText("Profile updated.");
            services_.speaker->speak("Profile updated");
        } catch (const std::exception& error) {
            show_error("Could not update profile. " + std::string(error.what()));
        }
    }
    editor.reset();
}

}  // namespace quilmo::social
