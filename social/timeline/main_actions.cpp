// The commands that act on the selected post or on a person named in it. Each
// reads the selection on the UI thread, refuses what cannot be done, asks what
// it must, then hands one network call to the action runner (or a worker of
// its own) and applies the outcome to the rows and caches when it comes back.
#include <cmath>

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/speech.h"
#include "social/commands/action_rules.h"
#include "social/commands/follow_graph.h"
#include "social/commands/reading.h"
#include "social/core/diagnostic_log.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/post_html.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/poll_vote_dialog.h"
#include "social/settings/prompt_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/record_updates.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"
#include "social/timeline/timeline_order.h"
#include "social/ui/activation.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using C = CommandId;

namespace {

// Gives the post a row shows: the boosted post if "reblog" holds a non-empty object, otherwise the
// record itself. With "reblog": null it is the record. The result refers into the row's own
// record, so a change through it changes the row.
Json& mutable_shown(Json& post) {
    if (!post.is_object()) return post;
    const auto boosted = post.find("reblog");
    return boosted != post.end() && boosted->is_object() && !boosted->empty() ? *boosted : post;
}

// Gives the post's own account, or an empty object when there is none. That object is static, so
// the returned reference stays valid and id_member can be used on it without a test.
const Json& account_of_post(const Json& post) {
    static const Json none = Json::object();
    if (!post.is_object()) return none;
    const auto account = post.find("account");
    return account != post.end() && account->is_object() ? *account : none;
}

double elapsed_ms(std::chrono::steady_clock::time_point start) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Rounds to two decimals for the log: 12.3456 ms becomes 1234.56, then 1235, then 12.35.
    return std::round(ms * 100) / 100;
}

}  // namespace

// ---- the runner ----

void MainFrame::run_status_action(StatusAction action, const std::string& success_message,
                                  bool refresh, std::function<void(const Json&)> after) {
    status_action_runner().run_status_action(std::move(action), success_message, refresh,
                                             std::move(after));
}

// Binds the steps to this window as callbacks and leaves it to the shared function which of them
// run for this message and refresh flag.
void MainFrame::action_success(const std::string& message, bool refresh,
                               const std::function<void()>& after) {
    ActionSuccessSteps steps;
    steps.status = [this](const std::string& text) { SetStatusText(text); };
    steps.play_sound = [this](const std::string& event) { play_sound_event(event); };
    steps.speak = [this](const std::string& text) { services_.speaker->speak(text); };
    steps.reload = [this] { load_current_area(false); };
    social::action_success(message, refresh, after, steps);
}

// Runs work on a background task. Work must not touch the window; it returns a closure, and that
// closure does the window's part when the outcome is delivered. If the window has gone or closed
// by then, the closure is dropped, so callers cannot count on it being run.
void MainFrame::run_on_worker(std::function<std::function<void()>()> work) {
    // The window owns the task through command_tasks_. The raw pointer kept beside it serves to
    // find the entry again when the task is finished.
    auto& task = *command_tasks_.emplace_back(std::make_unique<shell::BackgroundTask>(
        *services_.scheduler, shell::BackgroundTask::OnCancel::Abandon));
    shell::BackgroundTask* held = &task;
    std::weak_ptr<bool> alive = alive_;
    task.run([work = std::move(work)](const shell::TaskContext&) { return work(); },
             [this, alive, held](std::function<void()> done) {
                 if (!alive.lock() || closed_) return;
                 // Dropped on a later turn: the task is still delivering this outcome.
                 services_.scheduler->post([this, alive, held] {
                     // The window may go between the two turns, so alive is tested again before
                     // command_tasks_ is touched.
                     if (!alive.lock()) return;
                     command_tasks_.remove_if([held](const auto& t) { return t.get() == held; });
                 });
                 // Work may return an empty function when there is nothing to do here.
                 if (done) done();
             });
}

// ---- the selection ----

Json* MainFrame::selected_status_record() {
    // Gives the post behind the selected row, or null when no row is selected, the row holds no
    // record, or a notification carries no post. The pointer leads into current_statuses_, so it
    // holds only as long as that row's record does.
    const int row = selected_post_index();
    if (row < 0 || size_t(row) >= current_statuses_.size() || !is_record(current_statuses_[row]))
        return nullptr;
    Json& item = *current_statuses_[size_t(row)];
    // A row with a "notification" member wraps its post under "status"; other rows are the post
    // themselves.
    if (!item.contains("notification")) return &item;
    const auto status = item.find("status");
    return status != item.end() && status->is_object() ? &*status : nullptr;
}

std::vector<std::string> MainFrame::people_of_selection(bool row_post, bool with_notification) {
    // With row_post the names come from the row's whole record, including a boost around the post;
    // without it they come from the shown post alone. The notification adds its own people when
    // asked for.
    Json* post = selected_status_record();
    if (!post) return {};
    const auto notification = with_notification ? selected_notification() : std::nullopt;
    return user_choices_from_status(row_post ? *post : mutable_shown(*post),
                                    notification ? *notification : Json());
}

std::string MainFrame::shown_author_name(const Json& post) {
    return status_author_name(row_context(settings(), block()), post);
}

// ---- post states ----

void MainFrame::run_post_state_action(const std::string& command) {
    // Handles the six favourite, boost and bookmark commands. It picks the record to act on,
    // chooses the network call and the step that follows a success, then gives both to the runner.
    // An empty list is announced, while a row without a post is passed over silently.
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    if (!client_) return;
    Json* row_post = selected_status_record();
    if (!row_post) return;
    const PostAction& action = post_action(command);
    // Some commands act on the row's own record and the others on the post it shows. Unbookmarking
    // inside Bookmarks also takes the row itself, because there the row is the thing that was
    // bookmarked.
    const bool own_post =
        action.row_post || (command == "unbookmark" && selected_area() == "Bookmarks");
    Json& target = own_post ? *row_post : mutable_shown(*row_post);
    const std::string success = post_action_success(action, shown_author_name(target));
    std::shared_ptr<NetworkClient> client = client_;
    const bool mastodon = !client->is_bluesky();
    // Kept for the after-success step, which may come when the rows have been replaced and the
    // selected record is gone.
    TimelineItem held = make_item(target);
    // The record in the rows, for the after-success step.
    Json* record = &target;
    // Tells whether the record pointer still leads into the rows, by comparing addresses with each
    // row's record, its "status" and the post either of them shows. It must be asked before record
    // is used, since a reload during the request can free what it points to.
    const auto still_shown = [this, record] {
        for (const auto& item : current_statuses_) {
            if (!is_record(item)) continue;
            for (Json* place :
                 {item.get(), item->contains("status") ? &(*item)["status"] : nullptr})
                if (place && (place == record || &mutable_shown(*place) == record)) return true;
        }
        return false;
    };
    std::function<Json(NetworkClient&, const std::string&)> operation;
    std::function<void(const std::string&, const Json&)> after;
    if (command == "favourite" || command == "unfavourite") {
        const bool on = command == "favourite";
        operation = [on](NetworkClient& c, const std::string& id) {
            return on ? c.favourite(id) : c.unfavourite(id);
        };
        // A Mastodon answer is passed on as the updated post. For Bluesky null is passed, and the
        // flag alone is applied.
        after = [this, held, on, mastodon](const std::string& id, const Json& answer) {
            on_favourite_changed(*held, on, id, mastodon ? &answer : nullptr);
        };
    } else if (command == "boost" || command == "unboost") {
        const bool on = command == "boost";
        operation = [on](NetworkClient& c, const std::string& id) {
            return on ? c.reblog(id) : c.unreblog(id);
        };
        after = [this, held, on](const std::string&, const Json&) { on_boost_changed(*held, on); };
    } else if (command == "bookmark") {
        operation = [](NetworkClient& c, const std::string& id) { return c.bookmark(id); };
        // Works on the record in the rows if it is still there, so the row shows the change at
        // once; otherwise on the held item, which still lets the Bookmarks cache be updated.
        after = [this, held, record, still_shown](const std::string&, const Json&) {
            on_bookmark_added(still_shown() ? *record : *held);
        };
    } else {
        // The remaining command is unbookmark, as the table in install_post_commands passes no
        // other name to this method.
        operation = [](NetworkClient& c, const std::string& id) { return c.unbookmark(id); };
        after = [this, held, record, still_shown](const std::string& id, const Json&) {
            on_bookmark_removed(still_shown() ? *record : *held, id);
        };
    }
    // The runner finds the id to use on this client's server before it calls the operation. The
    // client is passed along, so an account switch meanwhile does not send the request to another
    // account.
    status_action_runner().run_resolved_status_id_action(client, target, std::move(operation),
                                                         success, action.reload, std::move(after));
}

void MainFrame::on_favourite_changed(const Json& status, bool favourited,
                                     const std::string& resolved_id, const Json* updated) {
    // One post can be known by several ids, such as its own and the one it has on this server. The
    // set joins those of the held post, the resolved id and the server's answer, so that cached
    // copies under any of them are updated.
    std::set<std::string> candidates = status_identity_candidates(status);
    if (!resolved_id.empty()) candidates.insert(resolved_id);
    // A missing, non-object or empty answer is treated as no answer, and then only the favourited
    // flag is applied.
    const Json* answer = updated && updated->is_object() && !updated->empty() ? updated : nullptr;
    if (answer) candidates.merge(status_identity_candidates(*answer));
    update_favourite_state_in_active_cache(candidates, favourited, answer);
}

// Sets the flag first, then redraws the row and adds the post to the Bookmarks cache, so both take
// the changed record.
void MainFrame::on_bookmark_added(Json& status) {
    if (!status.is_object()) return;
    status["bookmarked"] = true;
    const std::string id = id_member(status, "id");
    if (!id.empty()) refresh_visible_post_row(id, true);
    (void)add_item_to_cache("Bookmarks", status);
    if (should_speak_timeline("Bookmarks")) {
        // The announcement is delayed, and the record may be gone by then, so it works on a copy.
        // The account key is captured too, so that a switch in between does not change whose
        // settings are used.
        const Json copy = status;
        const std::string key = active_account_key_;
        after(250, [this, copy, key] {
            services_.speaker->speak(format_dynamic_timeline_announcement("Bookmarks", copy, key));
        });
    }
}

void MainFrame::on_bookmark_removed(Json& status, const std::string& resolved_id) {
    if (!status.is_object()) return;
    status["bookmarked"] = false;
    // The flag is cleared in the boosted post too, since the row may show that one instead of the
    // outer record.
    if (status.contains("reblog") && status["reblog"].is_object())
        status["reblog"]["bookmarked"] = false;
    // The ids are collected once and used for the cache, for the rows and for the redraw, so the
    // three agree on which post is meant.
    std::set<std::string> candidates = status_identity_candidates(status);
    if (!resolved_id.empty()) candidates.insert(resolved_id);
    remove_matching_statuses_from_cache(active_account_key_, "Bookmarks", candidates);
    if (selected_area() == "Bookmarks") {
        // Read before show_statuses rebuilds the list, because the old selection is lost with it.
        const int old_row = actual_selected_post_index();
        TimelineItems kept;
        for (const auto& item : current_statuses_) {
            // A row goes if any of its ids is among the candidates. Rows without a record cannot
            // match and are kept.
            bool met = false;
            if (is_record(item))
                for (const auto& candidate : status_identity_candidates(*item))
                    met |= candidates.count(candidate) > 0;
            if (!met) kept.push_back(item);
        }
        // With nothing removed, the list is not rebuilt and the selection stays as it is.
        if (kept.size() == current_statuses_.size()) return;
        show_statuses("Bookmarks", kept, true, false);
        if (posts_count() > 0)
            select_post_row(std::clamp(old_row, 0, posts_count() - 1), true, true);
        return;
    }
    // Outside Bookmarks the post stays in the list and only its row changes. The visible row may
    // carry any of the ids, so each is tried.
    for (const auto& candidate : candidates) refresh_visible_post_row(candidate, true);
}

// ---- polls, pins, conversations muted ----

void MainFrame::on_vote_poll() {
    // The platform is checked first, so Bluesky users hear the reason even when no post is
    // selected.
    if (!current_account_supports_polls())
        return show_error("Polls are not available for Bluesky accounts.");
    Json* row_post = selected_status_record();
    if (!row_post || !client_) return;
    const Json& shown = mutable_shown(*row_post);
    // The refusal covers posts that cannot be voted on; the code below relies on it when it reads
    // shown["poll"] without a test.
    if (const auto refusal = poll_vote_refusal(false, shown, is_own_status(shown)))
        return show_error(*refusal);
    const Json poll = shown["poll"];
    std::vector<int> choices;
    {
        PollVoteDialog dialog(this, poll);
        if (dialog.ShowModal() != wxID_OK) return;
        choices = dialog.selected_choices();
    }
    const std::string status_id = id_member(shown, "id");
    const std::string poll_id = id_member(poll, "id");
    std::shared_ptr<NetworkClient> client = client_;
    // Taken before the task is started, so the logged time includes any wait for the worker as
    // well as the request.
    const auto start = std::chrono::steady_clock::now();
    run_on_worker([this, client, status_id, poll_id, choices, start]() -> std::function<void()> {
        try {
            Json updated = client->vote_poll(poll_id, choices);
            return [this, status_id, poll_id, updated] {
                on_poll_vote_success(status_id, poll_id, updated);
            };
        } catch (const std::exception& error) {
            // The user gets the friendly text, while the log keeps the raw one. Both are copied
            // into strings here, as the exception does not outlive the catch block.
            const std::string text = friendly_error_message(error);
            const std::string raw = error.what();
            const double ms = elapsed_ms(start);
            return [this, status_id, poll_id, text, raw, ms] {
                diagnostics_->log(
                    "poll_vote_failed",
                    {{"status_id", status_id}, {"poll_id", poll_id}, {"error", raw}, {"ms", ms}});
                show_error(text);
            };
        }
    });
}

void MainFrame::on_poll_vote_success(const std::string& status_id, const std::string& poll_id,
                                     const Json& updated_poll) {
    // If the server sent the poll back, the cached copies are updated and no reload is needed.
    // Without it the new counts are unknown, so the timeline is loaded again.
    const bool have = updated_poll.is_object() && !updated_poll.empty();
    if (have) update_poll_in_active_cache(status_id, poll_id, updated_poll);
    action_success("Poll vote sent", !have);
}

void MainFrame::run_own_post_action(const std::string& command) {
    if (!client_) return;
    Json* row_post = selected_status_record();
    if (!row_post) return;
    const Json& shown = mutable_shown(*row_post);
    const bool unpin = command == "unpin";
    // Muting a conversation is allowed on other people's posts too, so only pin and unpin go
    // through the ownership check.
    if (command != "mute_conversation")
        if (const auto refusal = pin_post_refusal(is_own_status(shown), unpin))
            return show_error(*refusal);
    const std::string id = id_member(shown, "id");
    std::shared_ptr<NetworkClient> client = client_;
    // A post unpinned while Pinned Posts is open has to leave that list, which the reload does. In
    // other timelines the row stays, so none is asked for.
    const bool reload = unpin && selected_area() == "Pinned Posts";
    run_status_action(
        [client, id, command]() -> StatusActionResult {
            if (command == "pin") return client->pin_status(id);
            if (command == "unpin") return client->unpin_status(id);
            // Reached for "mute_conversation", the one other command that install_post_commands
            // gives this method.
            return client->mute_conversation(id);
        },
        post_action(command).success, reload);
}

// ---- people named in the post ----

std::optional<std::string> MainFrame::choose_user(const std::string& title,
                                                  const std::vector<std::string>& users) {
    // A cancelled dialog and a name made of blanks both give nullopt, so callers have a single
    // case to stop on. The name is returned stripped.
    UserChoiceDialog dialog(this, title, users);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    std::string name = base::python_strip(dialog.get_username());
    if (name.empty()) return std::nullopt;
    return name;
}

void MainFrame::follow_or_unfollow_from_dialog(bool follow) {
    // The suggestions come from the whole row, so the booster of a post can be chosen as well as
    // its author.
    const auto name =
        choose_user(follow ? "Follow User" : "Unfollow User", people_of_selection(true, false));
    if (!name || !client_) return;
    std::shared_ptr<NetworkClient> client = client_;
    // Shared between the network step, which fills it, and the success step, which reads it. The
    // runner passes on the answer to follow or unfollow, not the looked-up account, so this is how
    // that account gets across.
    auto found = std::make_shared<Json>();
    const std::string typed = *name;
    run_status_action(
        [client, typed, follow, found]() -> StatusActionResult {
            *found = client->account_lookup(typed);
            // The typed name is turned into an id first, because follow and unfollow take an id.
            // Both requests are one action, so a failed lookup ends it before the second is sent.
            const std::string id = id_member(*found, "id");
            return follow ? client->follow(id) : client->unfollow(id);
        },
        follow ? "User followed" : "User unfollowed", false,
        [this, found, typed, follow](const Json&) {
            // The following state is updated for both commands. After an unfollow, the account's
            // posts are also taken out of the home cache; a follow has nothing to remove.
            update_user_result_following_state(*found, typed, follow);
            if (follow) return;
            std::string label = id_member(*found, "acct");
            if (label.empty()) label = typed;
            remove_unfollowed_account_from_home_cache(id_member(*found, "id"), label);
        });
}

// Shared by mute, unmute, block and unblock, which differ in their texts and in act. The name is
// looked up first and act gets the id that was found. No step is given for the time after success,
// so cached rows stay as they are.
void MainFrame::user_action_from_dialog(
    const std::string& title, const std::string& success,
    std::function<Json(NetworkClient&, const std::string&)> act) {
    const auto name = choose_user(title, people_of_selection(true, false));
    if (!name || !client_) return;
    std::shared_ptr<NetworkClient> client = client_;
    const std::string typed = *name;
    run_status_action(
        [client, typed, act = std::move(act)]() -> StatusActionResult {
            const Json found = client->account_lookup(typed);
            return act(*client, id_member(found, "id"));
        },
        success);
}

void MainFrame::on_speak_relationship() {
    const auto selected = selected_account_for_relationship();
    if (!selected || !selected->is_object()) return show_error("No user is selected.");
    const Json& account = *selected;
    std::string id = id_member(account, "id");
    std::string acct = id_member(account, "acct");
    if (acct.empty()) acct = id_member(account, "username");
    std::string name = relationship_name(account);
    const std::string source = id_member(account, "_source_instance");
    // A bare name is completed with the server it came from: "ada" with the source "host" becomes
    // "ada@host". A name that already holds an @ is left alone.
    if (!source.empty() && !acct.empty() && acct.find('@') == std::string::npos)
        acct += "@" + source;
    Json record = account;
    // An id from another server means nothing on this one, so a record with a source is looked up
    // again here, as is one without an id. This request runs before the worker starts and so holds
    // up the window.
    if (client_ && !acct.empty() && (!source.empty() || id.empty())) {
        try {
            const Json found = client_->account_lookup(acct);
            // The found record replaces the row's only when it has an id. The name is handled
            // apart from that, and keeps its old value if the answer has none to speak.
            if (const std::string found_id = id_member(found, "id"); !found_id.empty()) {
                id = found_id;
                record = found;
            }
            std::string found_name = speakable_text(id_member(found, "display_name"));
            if (found_name.empty()) found_name = speakable_text(id_member(found, "acct"));
            if (!found_name.empty()) name = found_name;
        } catch (const std::exception&) {
            // The record as the row holds it serves.
        }
    }
    // Tested before the id, since the answer for the own account needs no id and no relationship
    // request.
    if (is_own_account_record(record)) {
        const std::string text = own_account_relationship_text(name);
        SetStatusText(text);
        services_.speaker->speak(text);
        return;
    }
    if (id.empty()) return show_error("Could not identify the selected user.");
    if (!client_) return;
    SetStatusText("Checking relationship.");
    std::shared_ptr<NetworkClient> client = client_;
    // Read here because own_account_id_for_key may record the id in the account and settings,
    // which belongs on this thread. If the server cannot say, it is empty and the check goes on.
    const std::string own = own_account_id_for_key();
    const FollowGraphServer server = active_follow_graph_server();
    run_on_worker([this, client, id, name, own, server]() -> std::function<void()> {
        try {
            const Json relation = client->relationship(id);
            const bool following = relation.value("following", false);
            // A boolean "followed_by" in the answer is taken as it is. Only without one does
            // account_follows_me make out the answer from the follow graph.
            const bool followed_by =
                relation.contains("followed_by") && relation["followed_by"].is_boolean()
                    ? relation["followed_by"].get<bool>()
                    : account_follows_me(*client, own, id, server);
            const std::string message = relationship_speech(name, following, followed_by);
            return [this, message] {
                SetStatusText(message);
                services_.speaker->speak(message);
            };
        } catch (const std::exception& error) {
            // Speech is left to the closure; the worker just prepares the text.
            const std::string text = "Could not check relationship. " + std::string(error.what());
            return [this, text] { show_error(text); };
        }
    });
}

// ---- reports, deletions, edits ----

void MainFrame::report_selected_item(bool include_post) {
    Json* row_post = selected_status_record();
    if (!row_post || !client_) return;
    const Json& shown = mutable_shown(*row_post);
    // The report is about the author of the shown post, so for a boost it is the original author
    // and not the booster.
    const Json& account = account_of_post(shown);
    const std::string account_id = id_member(account, "id");
    if (account_id.empty()) return show_error("Could not identify the account to report.");
    std::string category, comment;
    bool forward = false, include = false;
    {
        ReportDialog dialog(this, include_post ? "Report Post" : "Report User",
                            account_name(account), include_post);
        if (dialog.ShowModal() != wxID_OK) return;
        category = dialog.get_category();
        comment = base::python_strip(dialog.get_comment());
        forward = dialog.should_forward();
        // The dialog's answer counts only when a post is being reported, so a user report goes out
        // without post ids whatever the dialog returns.
        include = include_post && dialog.should_include_post();
    }
    std::vector<std::string> post_ids;
    // An empty id is left out of the list, so the report then names the account alone.
    if (include && !id_member(shown, "id").empty()) post_ids.push_back(id_member(shown, "id"));
    std::shared_ptr<NetworkClient> client = client_;
    run_status_action(
        [client, account_id, post_ids, comment, category, forward]() -> StatusActionResult {
            return client->report(account_id, post_ids, comment, category, forward);
        },
        "Report sent");
}

void MainFrame::on_delete_post() {
    Json* row_post = selected_status_record();
    if (!row_post || !client_) return;
    // Scheduled posts are told apart by "_result_type" and take their own path, with a different
    // request and a different cache id. This comes before the ownership check, which is meant for
    // published posts.
    if (row_post->value("_result_type", "") == "scheduled")
        return on_delete_scheduled_post(*row_post);
    // Ownership is tested on the row's record and not on the shown post, so a boost of one's own
    // post is judged by who boosted it.
    if (const auto refusal = delete_post_refusal(is_own_status(*row_post)))
        return show_error(*refusal);
    if (!confirmation_dialog(this, "Delete this post?", "Delete Post")) return;
    const std::string id = id_member(*row_post, "id");
    // The account and timeline are noted before the request, so the cache step removes the post
    // from where it was deleted even if the user has moved on meanwhile.
    const std::string key = active_account_key_;
    const std::string area = selected_area();
    std::shared_ptr<NetworkClient> client = client_;
    run_status_action(
        [client, id]() -> StatusActionResult { return client->delete_status(id); }, "Post deleted",
        true, [this, key, area, id](const Json&) { remove_status_from_cache(key, area, id); });
}

void MainFrame::on_delete_scheduled_post(const Json& status) {
    if (const auto refusal = delete_scheduled_post_refusal(status)) return show_error(*refusal);
    if (!client_) return;
    if (!confirmation_dialog(this, "Delete this scheduled post?", "Delete Scheduled Post")) return;
    // The server's id sits in the "scheduled" member; the refusal above has to rule out a record
    // without one, as a constant record cannot create it.
    const std::string id = base::python_strip(id_member(status["scheduled"], "id"));
    const std::string key = active_account_key_;
    const std::string area = selected_area();
    std::shared_ptr<NetworkClient> client = client_;
    run_status_action(
        [client, id]() -> StatusActionResult { return client->delete_scheduled_status(id); },
        "Scheduled post deleted", true,
        [this, key, area, id](const Json&) {
            // Scheduled posts are cached under a prefixed id: the server's id 42 is removed as
            // "scheduled:42". The bare id would not match the row.
            remove_status_from_cache(key, area, "scheduled:" + id);
        });
}

void MainFrame::on_edit_post() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    Json* row_post = selected_status_record();
    if (!row_post || !client_) return;
    const Json& shown = mutable_shown(*row_post);
    if (const auto refusal = edit_post_refusal(is_own_status(shown))) return show_error(*refusal);
    ComposeOptions options;
    options.title = "Edit Post";
    options.label = "Post text";
    // The limit known at this moment is used to open the dialog without waiting; the server's own
    // limits follow through when_post_limits_come.
    options.character_limit = known_post_limits(*client_).first;
    // The field starts with the post's own words, without the quoted text that was placed inside
    // the content.
    options.initial_text = strip_inline_quote_text(id_member(shown, "content"), true);
    options.allow_thread_mode = false;
    options.allow_media = false;
    options.ctrl_enter_to_send = use_ctrl_enter_to_send();
    // Name completion goes through the worker, so typing in the dialog does not wait for the
    // network.
    options.autocomplete_callback = [this](const std::string& query, auto done) {
        search_accounts_later(query, std::move(done));
    };
    options.sound_callback = [this](const std::string& event) { play_sound_event(event); };
    options.initial_spoiler_text = id_member(shown, "spoiler_text");
    options.word_wrap = flag_value(settings(), "composition_word_wrap");
    options.scheduler = services_.scheduler;
    options.clock = services_.clock;
    std::string text, spoiler;
    {
        ComposeDialog dialog(this, std::move(options));
        // The limits can come after the dialog has closed. The weak reference turns null when the
        // dialog is destroyed, and the callback then does nothing.
        wxWeakRef<ComposeDialog> open_dialog(&dialog);
        when_post_limits_come(client_, [open_dialog](long long limit, const Json& polls) {
            if (open_dialog) open_dialog->set_server_limits(limit, polls);
        });
        if (dialog.ShowModal() != wxID_OK) return;
        text = dialog.get_text();
        spoiler = dialog.get_spoiler_text();
    }
    // An emptied text ends the edit without a request or a message.
    if (text.empty()) return;
    const std::string id = id_member(shown, "id");
    const std::string key = active_account_key_;
    const std::string area = selected_area();
    std::shared_ptr<NetworkClient> client = client_;
    // No reload is asked for: on_status_edited puts the returned post into the timeline the edit
    // began in, named by the key and area captured here.
    run_status_action(
        [client, id, text, spoiler]() -> StatusActionResult {
            return client->edit_status(id, text, spoiler);
        },
        "Post updated", false,
        [this, key, area, id](const Json& post) { on_status_edited(key, area, id, post); });
}

// ---- conversations and user timelines ----

void MainFrame::on_conversation() {
    // Stops if the rows on screen do not belong to the selected timeline, since the selected row
    // would then be a post from another one.
    if (!ensure_visible_posts_match_selected_area("conversation")) return;
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    Json* row_post = selected_status_record();
    if (!row_post || !client_) return;
    // The worker gets copies of both the row and the post it shows, as the rows may be replaced
    // while it runs.
    const Json row_copy = *row_post;
    const Json shown_copy = mutable_shown(*row_post);
    const std::string source_area = selected_area();
    SetStatusText("Loading conversation.");
    std::shared_ptr<NetworkClient> client = client_;
    run_on_worker([this, client, row_copy, shown_copy, source_area]() -> std::function<void()> {
        // Asks Mastodon for the id the post has on this server and falls back to the id in the
        // record if that fails. Other clients use the record's id directly. It can make a request,
        // so it is called on the worker.
        const auto resolved = [&](const Json& post) -> std::string {
            auto* mastodon = dynamic_cast<MastodonClient*>(client.get());
            if (!mastodon) return id_member(post, "id");
            try {
                return mastodon->resolve_status_id(post);
            } catch (const std::exception&) {
                return id_member(post, "id");
            }
        };
        const auto candidates = conversation_candidate_ids(shown_copy, resolved(shown_copy),
                                                           row_copy, resolved(row_copy));
        std::vector<Json> posts;
        std::exception_ptr failure;
        bool loaded = false;
        // The candidates are tried in order and the first that loads ends the loop. A failure is
        // kept and overwritten by the next, so the message below is about the last one.
        for (const auto& candidate : candidates) {
            try {
                posts = client->conversation(candidate);
                loaded = true;
                break;
            } catch (const std::exception&) {
                failure = std::current_exception();
            }
        }
        if (!loaded) {
            // This text stays when there were no candidates at all, as no exception was caught
            // then.
            std::string text = "Conversation could not be loaded.";
            bool not_found = false;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const HttpStatusError& error) {
                    // Not found is told to the user as a plain answer and not as an error; other
                    // statuses show their text.
                    not_found = error.code == 404;
                    text = error.what();
                } catch (const std::exception& error) {
                    text = error.what();
                }
            }
            if (not_found) return [this] { no_conversation_found(); };
            return [this, text] { show_error("Could not load conversation. " + text); };
        }
        // A result of one post is just the selected post itself, which is no conversation to open.
        if (posts.size() <= 1) return [this] { no_conversation_found(); };
        std::reverse(posts.begin(), posts.end());
        // The settings keep the first candidate as the value and the second as the fallback: from
        // 7 and 9 they hold 7 and 9. With a single candidate the row's own id is the fallback.
        Json config{
            {"kind", "conversation"},
            {"value", candidates.empty() ? "" : candidates[0]},
            {"fallback_value", candidates.size() > 1 ? candidates[1] : id_member(row_copy, "id")},
            {"source_area", source_area}};
        TimelineItems items;
        for (auto& post : posts) items.push_back(make_item(std::move(post)));
        return [this, items, config] {
            show_dynamic_timeline("Conversation", items, "conversation", "", config);
        };
    });
}

void MainFrame::no_conversation_found() {
    SetStatusText(NO_CONVERSATION_TEXT);
    services_.speaker->speak(NO_CONVERSATION_TEXT);
}

void MainFrame::on_user_timeline() {
    // The suggestions come from the shown post and the notification, so for a boosted post the
    // booster is not taken from the row.
    const auto name = choose_user("User Timeline", people_of_selection(false, true));
    if (!name || !client_) return;
    const std::string user = *name;
    SetStatusText("Loading posts for " + user + ".");
    std::shared_ptr<NetworkClient> client = client_;
    // Worked out before the worker starts, because it reads the settings and the active account.
    const int limit = platform_timeline_load_limit(settings(), active_account_record());
    run_on_worker([this, client, user, limit]() -> std::function<void()> {
        try {
            TimelineItems items;
            for (auto& post : client->user_timeline(user, limit))
                items.push_back(make_item(std::move(post)));
            return [this, user, items] {
                show_dynamic_timeline("User: " + user, items, "user", user);
            };
        } catch (const std::exception& error) {
            const std::string text = "Could not load user timeline. " + std::string(error.what());
            return [this, text] { show_error(text); };
        }
    });
}

namespace {

// The followed accounts by name when the query is empty, else the server's first ten.
std::vector<Json> accounts_for_compose(NetworkClient& client, const std::string& own_id,
                                       std::string_view query) {
    if (base::python_strip(query).empty()) {
        // Without the own id there is nobody's following list to ask for, so the result is empty
        // and no request is made.
        if (own_id.empty()) return {};
        std::vector<Json> people = client.account_following(own_id, 80);
        const auto sort_name = [](const Json& account) {
            std::string name = id_member(account, "display_name");
            if (name.empty()) name = id_member(account, "acct");
            return base::to_lower_unicode(name);
        };
        // Sorted by lowercased name and then by account name, so two people called Sam come in the
        // order of their account names. An account without a display name is placed by its account
        // name.
        std::stable_sort(people.begin(), people.end(), [&](const Json& a, const Json& b) {
            const auto ka =
                std::make_pair(sort_name(a), base::to_lower_unicode(id_member(a, "acct")));
            const auto kb =
                std::make_pair(sort_name(b), base::to_lower_unicode(id_member(b, "acct")));
            return ka < kb;
        });
        return people;
    }
    std::vector<Json> found = client.search_accounts(std::string(query));
    // resize would add empty records to a shorter list, so it is called only when there are more
    // than ten.
    if (found.size() > 10) found.resize(10);
    return found;
}

}  // namespace

void MainFrame::search_accounts_later(const std::string& query,
                                      std::function<void(AccountSearchOutcome)> done) {
    std::shared_ptr<NetworkClient> client = client_;
    // Without a client the callback is called at once, before this method returns, with an empty
    // outcome. Otherwise it is called later from the worker's closure, and not at all once the
    // window has closed.
    if (!client) return done({});
    const std::string key = active_account_key_;
    const std::string known = known_own_account_id();
    // The own id matters only to an empty query. It is taken from the stored record here and left
    // to the worker if missing, so that typing does not wait for the server.
    const bool own_needed =
        base::python_strip(query).empty() && known.empty() && !accounts_.empty();
    run_on_worker([this, client, key, known, own_needed, query,
                   done = std::move(done)]() -> std::function<void()> {
        try {
            Json me;
            std::string own = known;
            if (own_needed) {
                me = client->verify_credentials();
                own = id_member(me, "id");
            }
            auto found = accounts_for_compose(*client, own, query);
            return [this, client, key, me, done, found = std::move(found)]() mutable {
                // record_own_account writes to whichever account is active, so the answer is
                // recorded only if both the account and the client are still those that asked. me
                // stays null when the server was not asked.
                if (!me.is_null() && key == active_account_key_ && client == client_)
                    record_own_account(me);
                done({std::move(found), ""});
            };
        } catch (const std::exception& error) {
            // A failure reaches the callback as an empty list with the error text, so the dialog
            // that waits gets an answer either way.
            return [done, text = std::string(error.what())] { done({{}, text}); };
        }
    });
}

// ---- the commands' numbers ----

void MainFrame::install_post_commands() {
    // New and Delete use the wx stock ids, which are not CommandId values and so do not fit the
    // table below.
    set_command_handler(wxID_NEW, [this] { on_new_post(); });
    set_command_handler(wxID_DELETE, [this] { on_delete_post(); });
    // The handlers capture just the window and read the selection when they run, so they can be
    // installed once and work for whichever account is active later.
    const std::vector<std::pair<CommandId, std::function<void()>>> rows = {
        {C::ID_REPLY, [this] { open_reply_dialog(false); }},
        {C::ID_REPLY_ALL, [this] { open_reply_dialog(true); }},
        {C::ID_QUOTE, [this] { on_quote(); }},
        {C::ID_DIRECT_MESSAGE, [this] { on_direct_message(); }},
        {C::ID_FAVOURITE, [this] { run_post_state_action("favourite"); }},
        {C::ID_UNFAVOURITE, [this] { run_post_state_action("unfavourite"); }},
        {C::ID_BOOST, [this] { run_post_state_action("boost"); }},
        {C::ID_UNBOOST, [this] { run_post_state_action("unboost"); }},
        {C::ID_BOOKMARK, [this] { run_post_state_action("bookmark"); }},
        {C::ID_UNBOOKMARK, [this] { run_post_state_action("unbookmark"); }},
        {C::ID_VOTE_POLL, [this] { on_vote_poll(); }},
        {C::ID_PIN_POST, [this] { run_own_post_action("pin"); }},
        {C::ID_UNPIN_POST, [this] { run_own_post_action("unpin"); }},
        {C::ID_MUTE_CONVERSATION, [this] { run_own_post_action("mute_conversation"); }},
        {C::ID_FOLLOW_USER, [this] { follow_or_unfollow_from_dialog(true); }},
        {C::ID_UNFOLLOW_USER, [this] { follow_or_unfollow_from_dialog(false); }},
        {C::ID_MUTE_USER,
         [this] {
             // The four mute and block rows pass a lambda that captures nothing; the client to use
             // comes in as its argument, so the request goes to the account that was active when
             // the name was chosen.
             user_action_from_dialog(
                 "Mute User", "User muted",
                 [](NetworkClient& c, const std::string& who) { return c.mute_user(who); });
         }},
        {C::ID_UNMUTE_USER,
         [this] {
             user_action_from_dialog(
                 "Unmute User", "User unmuted",
                 [](NetworkClient& c, const std::string& who) { return c.unmute_user(who); });
         }},
        {C::ID_BLOCK_USER,
         [this] {
             user_action_from_dialog(
                 "Block User", "User blocked",
                 [](NetworkClient& c, const std::string& who) { return c.block_user(who); });
         }},
        {C::ID_UNBLOCK_USER,
         [this] {
             user_action_from_dialog(
                 "Unblock User", "User unblocked",
                 [](NetworkClient& c, const std::string& who) { return c.unblock_user(who); });
         }},
        {C::ID_SPEAK_RELATIONSHIP, [this] { on_speak_relationship(); }},
        {C::ID_REPORT_POST, [this] { report_selected_item(true); }},
        {C::ID_REPORT_USER, [this] { report_selected_item(false); }},
        {C::ID_EDIT_POST, [this] { on_edit_post(); }},
        {C::ID_CONVERSATION, [this] { on_conversation(); }},
        {C::ID_USER_TIMELINE, [this] { on_user_timeline(); }},
        {C::ID_VIEW_PROFILE, [this] { on_view_profile(); }},
        {C::ID_FOLLOWING_TIMELINE, [this] { open_follow_graph_timeline("following"); }},
        {C::ID_FOLLOWERS_TIMELINE, [this] { open_follow_graph_timeline("followers"); }},
        {C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE,
         [this] { open_follow_graph_timeline("following_not_followers"); }},
        {C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE,
         [this] { open_follow_graph_timeline("followers_not_following"); }},
        {C::ID_SPEAK_REFERENCE_POST, [this] { on_speak_reference_post(); }},
    };
    for (const auto& [command, handler] : rows) set_command_handler(command, handler);
}

}  // namespace quilmo::social
