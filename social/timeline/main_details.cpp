// Enter on a row: Post Details for a post or notification with its buttons
// bound to the window's actions, a profile for a user row, the timeline of a
// hashtag row, the texts of a link or scheduled row; who boosted and who
// favourited a post come from a worker while the details are open. Also Speak
// Context, the post a reply answers.
#include <wx/button.h>

#include "base/text.h"
#include "shell/speech.h"
#include "social/commands/action_rules.h"
#include "social/commands/reading.h"
#include "social/core/diagnostic_log.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/posting/pick_dialogs.h"
#include "social/posting/post_details_dialog.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using C = CommandId;

namespace {

// on_view_post pairs these labels with the texts of status_columns by index, so the order must
// match: texts[1] is printed after "Post: ". The loop there runs to the size of the texts, so a
// ninth text would need a ninth label here.
const std::array<const char*, 8>& details_column_names() {
    static const std::array<const char*, 8> names = {"Author", "Post",       "Date",   "Client",
                                                     "Status", "Favourites", "Boosts", "Replies"};
    return names;
}

// A post that is not an object, a missing field, a null and a number held as a string all count as
// 0, which makes start_reaction_lines skip that kind without asking the server.
long long count_of(const Json& post, const char* field) {
    const auto found = post.is_object() ? post.find(field) : post.end();
    if (found == post.end() || !found->is_number()) return 0;
    return found->get<long long>();
}

std::string join_crlf(const std::vector<std::string>& lines) { return base::join(lines, "\r\n"); }

}  // namespace

// ---- Enter on a row ----

void MainFrame::on_view_post() {
    const int row = selected_post_index();
    if (row < 0 || size_t(row) >= current_statuses_.size() || !is_record(current_statuses_[row]))
        return;
    // Held by value through the modal dialogs below, so a change to the entries of
    // current_statuses_ while one is open does not change which item this method works with.
    TimelineItem item = current_statuses_[size_t(row)];
    Json* status = selected_status_record();
    if (!status) return;
    const std::string type = result_row_type(*status);
    const RowContext context = row_context(settings(), block());
    // These two kinds have no post to act on here, so they get a read-only text and skip the
    // buttons and the reaction worker.
    if (type == "scheduled" || type == "link") {
        const PostColumnTexts texts = status_columns(context, *status, *status);
        std::vector<std::string> lines;
        for (size_t i = 0; i < texts.size(); ++i) {
            // A link's texts go in bare, blank ones included. A scheduled post gets a label on
            // each text and loses the empty ones: with "Hi" as Post and nothing as Client, it
            // shows "Post: Hi" and no Client line.
            if (type == "link")
                lines.push_back(texts[i]);
            else if (!texts[i].empty())
                lines.push_back(std::string(details_column_names()[i]) + ": " + texts[i]);
        }
        TextViewDialog view(this, type == "link" ? "Trending Link" : "Scheduled Post",
                            type == "link" ? "Trending link" : "Scheduled post", join_crlf(lines));
        view.ShowModal();
        return;
    }
    if (type == "user") {
        // A copy, so what enrich_profile_account adds stays out of the row's record. A user row
        // without an account yields an empty object.
        Json account = status->value("account", Json::object());
        enrich_profile_account(account);
        show_profile_dialog(account);
        return;
    }
    if (type == "hashtag") {
        const Json tag = status->value("hashtag", Json::object());
        // The name is trimmed before the hash signs are removed, so " ##news " opens "news". A
        // name made only of hash signs ends up empty and opens nothing.
        std::string name = base::python_strip(id_member(tag, "name"));
        while (!name.empty() && name.front() == '#') name.erase(0, 1);
        if (!name.empty()) open_hashtag_timeline_value(name);
        return;
    }
    play_sound_event("open");
    // The contains test keeps operator[] from inserting a null "notification" into the shared
    // record. The dialog gets a null value for a plain post.
    const Json notification = item->contains("notification") ? (*item)["notification"] : Json();
    PostDetailsDialog dialog(this, command_ids_, *status, notification);
    // open_details finds the dialog by its address in open_dialogs_. Being declared after the
    // dialog, this object is destroyed before it.
    const OpenDialog open(open_dialogs_, &dialog);
    // Buttons and worker must be set up before ShowModal, which returns only when the details are
    // closed.
    bind_post_details_buttons(dialog);
    start_reaction_lines(dialog);
    dialog.ShowModal();
}

// The bare dialog pointer in the handlers is sound because the dialog itself owns the bindings: no
// button event can arrive after it is gone. Results that come back later need open_details
// instead.
void MainFrame::bind_post_details_buttons(PostDetailsDialog& dialog) {
    // The handler is moved into the binding, which outlives this call. The event is not skipped,
    // so a click ends with this handler.
    const auto bind = [&dialog](int id, std::function<void()> handler) {
        dialog.Bind(
            wxEVT_BUTTON, [handler = std::move(handler)](wxCommandEvent&) { handler(); }, id);
    };
    PostDetailsDialog* details = &dialog;
    // Follow and unfollow travel under the stock ids wxID_UP and wxID_DOWN; the dialog's buttons
    // must carry the same ids to be heard.
    bind(wxID_UP, [this, details] { on_detail_follow(*details); });
    bind(wxID_DOWN, [this, details] { on_detail_unfollow(*details); });
    bind(command_ids_[C::ID_PROFILE], [this, details] { on_detail_profile(*details); });
    bind(command_ids_[C::ID_MENTION], [this, details] { on_detail_mention(*details); });
    bind(command_ids_[C::ID_BOOST], [this, details] { on_detail_post_state(*details, "boost"); });
    bind(command_ids_[C::ID_UNBOOST],
         [this, details] { on_detail_post_state(*details, "unboost"); });
    bind(command_ids_[C::ID_FAVOURITE],
         [this, details] { on_detail_post_state(*details, "favourite"); });
    bind(command_ids_[C::ID_UNFAVOURITE],
         [this, details] { on_detail_post_state(*details, "unfavourite"); });
    bind(command_ids_[C::ID_BOOKMARK],
         [this, details] { on_detail_post_state(*details, "bookmark"); });
    bind(command_ids_[C::ID_UNBOOKMARK],
         [this, details] { on_detail_post_state(*details, "unbookmark"); });
    bind(wxID_OPEN, [this] { on_open_web(); });
    bind(command_ids_[C::ID_VOTE_POLL], [this] { on_vote_poll(); });
}

// ---- the details' buttons ----

PostDetailsDialog* MainFrame::open_details(PostDetailsDialog* dialog) const {
    // The address is looked up before anything is read through it, because the pointer may outlive
    // its dialog; only a registered one is dereferenced. The closed flag covers details that are
    // dismissed but still registered.
    return open_dialogs_.count(static_cast<const void*>(dialog)) && !dialog->closed ? dialog
                                                                                    : nullptr;
}

// With a known state, either button acts as a toggle: pressing follow on an author already
// followed unfollows. A state that equals neither true nor false falls through to the button's own
// action.
void MainFrame::on_detail_follow(PostDetailsDialog& dialog) {
    if (dialog.following_author == true) return on_detail_unfollow_now(dialog);
    on_detail_follow_now(dialog);
}

void MainFrame::on_detail_unfollow(PostDetailsDialog& dialog) {
    if (dialog.following_author == false) return on_detail_follow_now(dialog);
    on_detail_unfollow_now(dialog);
}

void MainFrame::on_detail_follow_now(PostDetailsDialog& dialog) {
    if (!client_) return;
    const std::string id = dialog.target_account_id();
    if (id.empty()) return;
    std::shared_ptr<NetworkClient> client = client_;
    PostDetailsDialog* target = &dialog;
    // The request works on copies of the client and id, so it needs nothing from the dialog. Only
    // the callback turns back to it, by way of open_details.
    run_status_action([client, id]() -> StatusActionResult { return client->follow(id); },
                      "Followed " + dialog.target_account_label(), false,
                      [this, target](const Json&) {
                          if (PostDetailsDialog* open = open_details(target))
                              open->set_following_state(true);
                      });
}

void MainFrame::on_detail_unfollow_now(PostDetailsDialog& dialog) {
    if (!client_) return;
    const std::string id = dialog.target_account_id();
    if (id.empty()) return;
    const std::string label = dialog.target_account_label();
    std::shared_ptr<NetworkClient> client = client_;
    PostDetailsDialog* target = &dialog;
    run_status_action([client, id]() -> StatusActionResult { return client->unfollow(id); },
                      "Unfollowed " + label, false,
                      [this, target, id, label](const Json&) {
                          if (PostDetailsDialog* open = open_details(target))
                              open->set_following_state(false);
                          // Outside the check on purpose: the home cache has to lose the account
                          // even when the details were closed before the answer came. That is why
                          // id and label are captured as copies.
                          remove_unfollowed_account_from_home_cache(id, label);
                      });
}

void MainFrame::on_detail_post_state(PostDetailsDialog& dialog, const std::string& command) {
    if (!client_) return;
    Json& shown = dialog.display_status;
    const PostAction& action = post_action(command);
    const std::string success = post_action_success(action, shown_author_name(shown));
    std::shared_ptr<NetworkClient> client = client_;
    const bool mastodon = !client->is_bluesky();
    PostDetailsDialog* target = &dialog;
    // True for the three adding commands, false for their "un" counterparts; the callback hands it
    // to the set_ methods as the new state.
    const bool on = command == "boost" || command == "favourite" || command == "bookmark";
    // The shown post is the cached record itself; a copy serves once the dialog is gone.
    const TimelineItem copy = make_item(shown);
    // Each operation takes the post id as an argument instead of reading it from the post, since
    // the runner supplies the resolved one. A command outside these six would leave this empty,
    // and calling an empty std::function throws.
    std::function<Json(NetworkClient&, const std::string&)> operation;
    if (command == "boost")
        operation = [](NetworkClient& c, const std::string& id) { return c.reblog(id); };
    if (command == "unboost")
        operation = [](NetworkClient& c, const std::string& id) { return c.unreblog(id); };
    if (command == "favourite")
        operation = [](NetworkClient& c, const std::string& id) { return c.favourite(id); };
    if (command == "unfavourite")
        operation = [](NetworkClient& c, const std::string& id) { return c.unfavourite(id); };
    if (command == "bookmark")
        operation = [](NetworkClient& c, const std::string& id) { return c.bookmark(id); };
    if (command == "unbookmark")
        operation = [](NetworkClient& c, const std::string& id) { return c.unbookmark(id); };
    status_action_runner().run_resolved_status_id_action(
        client, shown, std::move(operation), success, false,
        [this, target, command, on, mastodon, copy](const std::string& id, const Json& answer) {
            PostDetailsDialog* open = open_details(target);
            Json& post = open ? open->display_status : *copy;
            if (command == "boost" || command == "unboost") {
                if (open) open->set_boosted_state(on);
                return;
            }
            // Only adding calls on_bookmark_added; removing a bookmark changes just the open
            // details.
            if (command == "bookmark" || command == "unbookmark") {
                if (open) open->set_bookmarked_state(on);
                if (on) on_bookmark_added(post);
                return;
            }
            // The answer is merged key by key, so fields it lacks survive: a favourites_count of 2
            // becomes 3 while a key known only to the cached record stays. The merge precedes
            // set_favourited_state, so the answer cannot overwrite what that call sets.
            const bool returned = mastodon && answer.is_object() && !answer.empty();
            if (returned)
                for (const auto& [key, value] : answer.items()) post[key] = value;
            if (open) open->set_favourited_state(on);
            // The answer pointer is null when nothing was merged, and otherwise valid only during
            // this callback.
            on_favourite_changed(post, on, id, returned ? &answer : nullptr);
        });
}

void MainFrame::on_detail_profile(PostDetailsDialog& dialog) {
    if (!client_) return;
    const Json author = dialog.display_status.value("account", Json::object());
    const std::string id = id_member(author, "id");
    if (id.empty()) return;
    if (is_own_status(dialog.display_status)) return edit_own_profile(&dialog);
    Json account;
    try {
        // This request runs directly in the button handler, not on a worker, so the window waits
        // for it. If it or the enriching throws, the author data from the post is shown instead
        // and the status bar says so.
        account = client_->account(id);
        enrich_profile_account(account);
    } catch (const std::exception& error) {
        account = author;
        enrich_profile_account(account);
        SetStatusText("Could not refresh profile. Showing profile from the post. " +
                      friendly_error_message(error));
    }
    show_profile_dialog(account);
}

void MainFrame::on_detail_mention(PostDetailsDialog& dialog) {
    const Json account = dialog.status.value("account", Json::object());
    const std::string name = base::python_strip(id_member(account, "acct"));
    if (name.empty()) return;
    // The name was copied out first, as nothing of the dialog may be used once it closes.
    dialog.on_close();
    // After the details have gone, so the composer opens over the main window.
    std::weak_ptr<bool> alive = alive_;
    // The alive test comes before closed_, which is a member: if the window is gone when the task
    // runs, the expired pointer stops it from touching this.
    services_.scheduler->post([this, alive, name] {
        if (alive.lock() && !closed_) open_mention_dialog(name);
    });
}

// ---- who boosted and who favourited ----

void MainFrame::start_reaction_lines(PostDetailsDialog& dialog) {
    // Only a MastodonClient offers the two account lists used below. Any other client, or none,
    // leaves the details without these lines.
    auto client = std::dynamic_pointer_cast<MastodonClient>(client_);
    if (!client) return;
    // The worker gets its own copy of the post, because the record may change on the UI thread
    // meanwhile.
    const Json post = dialog.display_status;
    auto sink = dialog.reaction_lines_sink();
    // The worker applies the nicknames of a copy of the account's block.
    const Json nicknames_block = block();
    run_on_worker([this, client, post, sink, nicknames_block]() -> std::function<void()> {
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, std::string>> failures;
        // Captured values are const inside this lambda, so the formatting works on a further copy
        // that belongs to the worker alone.
        Json names = nicknames_block;
        const std::pair<const char*, const char*> kinds[] = {{"Boosted by", "reblogs_count"},
                                                             {"Favourited by", "favourites_count"}};
        for (const auto& [label, field] : kinds) {
            const long long count = count_of(post, field);
            if (count <= 0) continue;
            // The try sits inside the loop, so a failed "Boosted by" request still lets
            // "Favourited by" through.
            try {
                // Compared as std::string because label is a plain char pointer, and comparing
                // pointers would compare addresses.
                const bool boosts = std::string(label) == "Boosted by";
                const auto [id, accounts] = run_resolved_status_id_with_result_sync(
                    client.get(), post, [&](const std::string& post_id) {
                        Json list = Json::array();
                        for (auto& account : boosts ? client->status_reblogged_by(post_id)
                                                    : client->status_favourited_by(post_id))
                            list.push_back(std::move(account));
                        return list;
                    });
                // The count from the post goes along with the accounts, since the fetched list can
                // be shorter than the total.
                if (std::string line = format_reaction_accounts_line(names, label, accounts, count);
                    !line.empty())
                    lines.push_back(std::move(line));
            } catch (const std::exception& error) {
                failures.emplace_back(label, error.what());
            }
        }
        // Handed over with the worker's result, on the UI thread, and dropped with the window.
        return [this, failures, sink, lines] {
            // With no lines the sink is not called at all. Failures only reach the diagnostic log;
            // the user is not interrupted for them.
            if (!lines.empty()) sink(lines);
            for (const auto& [label, error] : failures)
                diagnostics_->log("post_reaction_accounts_failed",
                                  {{"label", label}, {"error", error}});
        };
    });
}

// ---- the post a reply answers ----

void MainFrame::on_speak_reference_post() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    Json* row_post = selected_status_record();
    if (!client_ || !row_post) return;
    // The reply reference is taken from the shown post, not from the row's record, as the two can
    // differ.
    const Json& shown = shown_status(*row_post);
    const std::string reference = id_member(shown, "in_reply_to_id");
    if (reference.empty()) {
        SetStatusText("This post is not a reply.");
        services_.speaker->speak("This post is not a reply");
        return;
    }
    SetStatusText("Loading context.");
    std::shared_ptr<NetworkClient> client = client_;
    // This lambda fetches on the worker and returns the closure that runs afterwards on the UI
    // thread, where settings, status bar and speech are used.
    run_on_worker([this, client, reference]() -> std::function<void()> {
        try {
            const Json post = client->status(reference);
            return [this, post] {
                const RowContext context = row_context(settings(), block());
                const std::string text = copyable_post_text(context, post);
                if (text.empty()) return show_error("Context could not be read.");
                SetStatusText("Context.");
                services_.speaker->speak(text);
            };
        } catch (const std::exception& error) {
            // The message is copied into a string because the exception no longer exists when the
            // returned closure runs.
            const std::string text = "Could not load context. " + std::string(error.what());
            return [this, text] { show_error(text); };
        }
    });
}

}  // namespace quilmo::social
