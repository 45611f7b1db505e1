// The main window's discovery commands: extra timelines opened by name and
// loaded by their kind, those fetched once here before they are shown (pinned
// posts, a list, this server's or another server's posts, a search), hashtags
// followed and unfollowed, and the closing of an extra timeline.
#include <algorithm>

#include <wx/listbox.h>

#include "base/text.h"
#include "shell/speech.h"
#include "social/commands/action_runner.h"
#include "social/core/bluesky_client.h"
#include "social/core/constants.h"
#include "social/core/diagnostic_log.h"
#include "social/core/mastodon_client.h"
#include "social/settings/prompt_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_items.h"
#include "social/timeline/timeline_order.h"
#include "social/ui/activation.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using C = CommandId;

namespace {

// After closing a conversation the returned-to row is said once the list has settled.
constexpr int CONVERSATION_CLOSE_SPEECH_DELAY_MS = 175;
// Shorter than the speech delay, so after a confirmed close the focus settles on the returned row
// at 100 ms and that row is said at 175 ms.
constexpr int CONVERSATION_CLOSE_FOCUS_DELAY_MS = 100;
// Stands first among the choices of the suggestions dialog and is compared with the answer there,
// so the two uses must stay the same text.
constexpr const char* GENERAL_SUGGESTIONS = "General suggestions";

// Drops leading characters that are in the set, in any order and number: "@#@cats" with "@#" gives
// "cats", while "a#b" stays whole. Text that is empty or made up of such characters alone gives an
// empty string, which callers take as no tag.
std::string discovery_without_leading(std::string text, std::string_view characters) {
    const auto start = text.find_first_not_of(characters);
    return start == std::string::npos ? std::string() : text.substr(start);
}

// A typed hashtag: blanks, "@" and "#" in front go.
std::string discovery_cleaned_hashtag(const std::string& typed) {
    // Blanks go first, because a blank in front is not in the set and would end the cutting at
    // once: " #cats" becomes "#cats" and then "cats".
    return discovery_without_leading(base::python_strip(typed), "@#");
}

// The row's post as the list shows it: a notification's post, a boost's boosted post.
const Json* discovery_shown_post(const Json* item) {
    // The result points into the item itself, so it must not be kept longer than the item. A null
    // item or one that isn't an object gives null.
    if (!item || !item->is_object()) return nullptr;
    const Json* post = item;
    // The order matters: a notification's "status" may itself be a boost, so the walk goes from
    // notification to post to boosted post. An item with neither member is returned as it is.
    if (const auto status = post->find("status"); status != post->end() && status->is_object())
        post = &*status;
    if (const auto boosted = post->find("reblog"); boosted != post->end() && boosted->is_object())
        post = &*boosted;
    return post;
}

// The list of names that goes into the settings. Temporary timelines are left out, so they don't
// come back from the saved order; the rest keep their places.
Json discovery_order_names(const std::vector<std::string>& order) {
    Json names = Json::array();
    for (const auto& name : order)
        if (!temporary_timelines().count(name)) names.push_back(name);
    return names;
}

}  // namespace

void MainFrame::install_discovery_commands() {
    // The kind strings here are saved with the timeline and later compared in load_dynamic_items.
    // A kind it doesn't know gives an empty list without an error, so a new row needs a matching
    // branch there.
    const std::vector<std::pair<CommandId, std::function<void()>>> rows = {
        {C::ID_PINNED_POSTS, [this] { on_pinned_posts(); }},
        {C::ID_SCHEDULED_POSTS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Scheduled Posts", "scheduled"); }},
        {C::ID_BLOCKED_USERS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Blocked Users", "blocked_users"); }},
        {C::ID_MUTED_USERS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Muted Users", "muted_users"); }},
        {C::ID_FOLLOWED_HASHTAGS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Followed Hashtags", "followed_hashtags"); }},
        {C::ID_TRENDING_POSTS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Trending Posts", "trending_posts"); }},
        {C::ID_TRENDING_HASHTAGS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Trending Hashtags", "trending_hashtags"); }},
        {C::ID_TRENDING_LINKS_TIMELINE,
         [this] { open_simple_dynamic_timeline("Trending Links", "trending_links"); }},
        {C::ID_HASHTAG_TIMELINE, [this] { on_hashtag_timeline(); }},
        {C::ID_FOLLOW_HASHTAG, [this] { change_hashtag_following(true); }},
        {C::ID_UNFOLLOW_HASHTAG, [this] { change_hashtag_following(false); }},
        {C::ID_TOGGLE_HASHTAG_FOLLOW, [this] { on_toggle_hashtag_follow(); }},
        {C::ID_BLUESKY_SUGGESTED_FOLLOWS, [this] { on_bluesky_suggested_follows(); }},
        {C::ID_BLUESKY_INTEREST_FOLLOWS, [this] { on_bluesky_interest_follows(); }},
        {C::ID_LOCAL_INSTANCE, [this] { on_local_instance_timeline(); }},
        {C::ID_INSTANCE_TIMELINE, [this] { on_instance_timeline(); }},
        {C::ID_SEARCH, [this] { on_search(); }},
        {C::ID_CLOSE_TIMELINE, [this] { on_close_timeline(); }},
    };
    for (const auto& [command, handler] : rows) set_command_handler(command, handler);
}

// Builds the runner on the first call and hands out the same one afterwards. Its callbacks hold
// this window, and it keeps the diagnostics pointer as it was at that first call.
StatusActionRunner& MainFrame::status_action_runner() {
    if (!status_action_runner_) {
        StatusActionRunner::Road road;
        road.success.status = [this](const std::string& text) { SetStatusText(text); };
        road.success.play_sound = [this](const std::string& event) { play_sound_event(event); };
        road.success.speak = [this](const std::string& text) { services_.speaker->speak(text); };
        road.success.reload = [this] { load_current_area(); };
        road.show_error = [this](const std::exception& error) { show_error(error.what()); };
        road.diagnostics = diagnostics_.get();
        status_action_runner_ =
            std::make_unique<StatusActionRunner>(*services_.scheduler, std::move(road));
    }
    return *status_action_runner_;
}

// ---- opening ----

void MainFrame::open_simple_dynamic_timeline(const std::string& name, const std::string& kind,
                                             const std::string& value) {
    if (!client_) return;
    // Must be copied before current_area_ changes below. It is saved as "source_area", the
    // timeline that finish_close_timeline goes back to.
    const std::string source = current_area_;
    SetStatusText("Loading " + name + ".");
    std::vector<std::string> order = timeline_order_;
    // Opening a name that is already in the order adds nothing and saves no order; the timeline is
    // selected, its config stored anew and its items reloaded.
    if (std::find(order.begin(), order.end(), name) == order.end()) {
        order.push_back(name);
        block()["timeline_order"] = discovery_order_names(order);
        save_settings();
    }
    apply_timeline_order(order, name);
    current_area_ = name;
    remember_selected_timeline();
    // Has to come before the refresh: refresh_dynamic_timeline finds the kind and value in the
    // saved configs and returns without loading when the name isn't there.
    persist_dynamic_timeline_config(
        name, Json{{"kind", kind}, {"value", value}, {"source_area", source}});
    refresh_dynamic_timeline(name, true);
}

// Runs the fetch on a worker and opens the timeline when the items have come. Until then neither
// the order nor the saved configs are touched, so a failed load adds no empty timeline. The fetch
// runs off the UI thread and should use nothing but the client it is given and its own captured
// values.
void MainFrame::open_dynamic_timeline_after_first_load(const std::string& name,
                                                       const std::string& failure,
                                                       const Json& config, FirstLoad fetch) {
    if (!client_) return;
    const auto account = active_account();
    // Worked out before the worker starts, so the worker itself reads no settings.
    const int limit = platform_timeline_load_limit(settings(), account ? &*account : nullptr);
    struct Loaded {
        TimelineItems items;
        std::optional<std::string> error;
    };
    // Finished loads are dropped when the next one starts. Their result handler just marks them
    // done, so a task isn't destroyed while its own handler is running.
    std::erase_if(first_load_tasks_, [](const auto& task) { return task.second; });
    auto task = std::make_unique<shell::BackgroundTask>(*services_.scheduler,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    // Taken before the owner moves into the vector. Moving a unique_ptr leaves the task where it
    // is, so the pointer still holds for run() and for the comparison in the result handler.
    shell::BackgroundTask* running = task.get();
    first_load_tasks_.emplace_back(std::move(task), false);
    // The worker keeps the client alive until its result is posted.
    auto client = client_;
    // The account may be switched while the load runs, so its key is copied now and compared when
    // the result arrives.
    const std::string key = active_account_key_;
    std::weak_ptr<bool> alive = alive_;
    running->run(
        [client, limit, fetch = std::move(fetch)](const shell::TaskContext&) {
            // Errors are caught here and travel as text in the result, since message boxes belong
            // to the UI thread, where the second function runs.
            Loaded loaded;
            try {
                for (auto& item : fetch(*client, limit))
                    loaded.items.push_back(make_item(std::move(item)));
            } catch (const std::exception& error) {
                loaded.error = error.what();
            }
            return loaded;
        },
        [this, alive, running, key, name, failure, config](Loaded loaded) {
            // The weak pointer is tested first, because closed_ is a member and may be read only
            // while the window still exists.
            if (!alive.lock() || closed_) return;
            // Marked before the returns below, so a load that failed, or was for another account,
            // is also dropped when the next one starts.
            for (auto& [task, done] : first_load_tasks_)
                if (task.get() == running) done = true;
            // The account the load was for is no longer the one shown.
            if (key != active_account_key_) return;
            // The caller's text ends with a blank and the error follows it, as in "Could not
            // search. " and then the reason.
            if (loaded.error) return show_error(failure + *loaded.error);
            // The kind and value stay empty because the config carries both. It has no
            // "source_area" yet; show_dynamic_timeline adds the timeline that is current when the
            // items arrive, not the one current when the command was given.
            show_dynamic_timeline(name, loaded.items, "", "", config);
        });
}

void MainFrame::on_pinned_posts() {
    if (!client_) return;
    // The account's own id is the saved value, so a later reload of the "pinned" kind asks for the
    // same account's posts. Without an id there is nothing to ask for, and the command stops with
    // a message.
    const std::string own = own_account_id_for_key();
    if (own.empty()) return show_error("Could not identify your account.");
    SetStatusText("Loading pinned posts.");
    open_dynamic_timeline_after_first_load(
        "Pinned Posts", "Could not load pinned posts. ", Json{{"kind", "pinned"}, {"value", own}},
        [own](NetworkClient& client, int) { return client.pinned_statuses(own); });
}

void MainFrame::open_list_timeline(const std::string& list_id, const std::string& title) {
    if (!client_) return;
    SetStatusText("Loading list " + title + ".");
    // The id is what a reload needs, so it is stored as the value; the title appears in the
    // timeline's name alone.
    open_dynamic_timeline_after_first_load("List: " + title, "Could not load list timeline. ",
                                           Json{{"kind", "list"}, {"value", list_id}},
                                           [list_id](NetworkClient& client, int limit) {
                                               return client.list_timeline(list_id, limit);
                                           });
}

void MainFrame::on_local_instance_timeline() {
    if (!client_) return;
    SetStatusText("Loading local instance posts.");
    // The value is not read back on a reload: the "local" kind asks the client for "Local" by
    // itself.
    open_dynamic_timeline_after_first_load(
        "Local Instance", "Could not load local instance posts. ",
        Json{{"kind", "local"}, {"value", "Local"}},
        [](NetworkClient& client, int limit) { return client.timeline("Local", limit); });
}

void MainFrame::on_instance_timeline() {
    SingleFieldDialog ask(this, "Instance Timeline", "Instance");
    if (ask.ShowModal() != wxID_OK) return;
    const std::string server = ask.get_value();
    // The client is tested after the dialog, since a modal dialog goes on handling events while it
    // is open. An empty server name ends the command without a message.
    if (server.empty() || !client_) return;
    SetStatusText("Loading posts from " + server + ".");
    open_dynamic_timeline_after_first_load(
        "Instance: " + server, "Could not load instance timeline. ",
        Json{{"kind", "instance"}, {"value", server}}, [server](NetworkClient& client, int limit) {
            return client.public_instance_timeline(server, limit);
        });
}

void MainFrame::on_search() {
    SearchDialog ask(this);
    if (ask.ShowModal() != wxID_OK) return;
    // A query of blanks becomes empty here and is dropped below, before anything is announced or
    // sent.
    const std::string query = base::python_strip(ask.get_query());
    if (query.empty() || !client_) return;
    const std::string type = ask.get_search_type();
    const std::string label = ask.get_search_type_label();
    announce("Searching " + base::to_lower_ascii(label) + ".");
    play_sound_event("search");
    // The two extra members have different readers: "search_type" goes back to the server on a
    // reload, and "label" lets posts_control_name name the list when its rows don't tell. The
    // timeline's name holds the query but not the type.
    open_dynamic_timeline_after_first_load(
        "Search: " + query, "Could not search. ",
        Json{{"kind", "search"}, {"value", query}, {"search_type", type}, {"label", label}},
        [query, type](NetworkClient& client, int limit) {
            return client.search(query, type, limit);
        });
}

// ---- hashtags ----

const Json* MainFrame::selected_shown_post() const { return discovery_shown_post(selected_item()); }

// Looks in two places: the selected row if it is a hashtag row, then the open timeline if it is a
// hashtag's own. A row whose tag name is "#cats" gives "cats". An empty result means neither had
// one, and change_hashtag_following then asks the user.
std::string MainFrame::selected_hashtag_name() {
    if (const Json* post = selected_shown_post();
        post && id_member(*post, "_result_type") == "hashtag") {
        const auto tag = post->find("hashtag");
        if (tag != post->end() && tag->is_object())
            if (std::string name =
                    discovery_without_leading(base::python_strip(text_member(*tag, "name")), "#");
                !name.empty())
                return name;
    }
    // Reached also when the hashtag row has no usable name. The saved value is the tag that
    // open_hashtag_timeline_value stored.
    const Json& saved = dynamic_timelines(block());
    const auto config = saved.find(selected_area());
    if (config != saved.end() && config->is_object() &&
        id_member(*config, "kind") == "hashtag_timeline")
        return discovery_without_leading(base::python_strip(id_member(*config, "value")), "#");
    return "";
}

// Three answers: followed, not followed, or nothing when the selected row is no hashtag or its
// state can't be told.
std::optional<bool> MainFrame::selected_hashtag_following_state() {
    const Json* post = selected_shown_post();
    if (!post || id_member(*post, "_result_type") != "hashtag") return std::nullopt;
    // The record's own boolean goes first, because a tag unfollowed a moment ago may still stand
    // in the followed list until it is reloaded.
    if (const auto tag = post->find("hashtag"); tag != post->end() && tag->is_object())
        if (const auto following = tag->find("following");
            following != tag->end() && following->is_boolean())
            return following->get<bool>();
    // Records in this timeline may come without the "following" member; being listed there is then
    // taken as the answer.
    if (timeline_kind(selected_area()) == "followed_hashtags") return true;
    return std::nullopt;
}

// Writes the new state into the selected row's record, so that a later toggle reads it, and
// repaints the row. It does nothing when the row is no hashtag row or is one for another tag.
void MainFrame::update_selected_hashtag_following_state(const std::string& tag, bool following) {
    // The selection is read when the server's answer has come, so it may be another row than the
    // one the command was given on. The name test below guards against marking the wrong tag.
    const int row = actual_selected_post_index();
    if (row < 0 || size_t(row) >= current_statuses_.size()) return;
    Json& item = *current_statuses_[size_t(row)];
    Json* post = &item;
    if (const auto status = post->find("status"); status != post->end() && status->is_object())
        post = &*status;
    if (id_member(*post, "_result_type") != "hashtag") return;
    const auto record = post->find("hashtag");
    if (record == post->end() || !record->is_object()) return;
    const std::string name = discovery_without_leading(text_member(*record, "name"), "#");
    // Compared without regard to case, so a typed "Cats" also marks a row whose record says
    // "cats".
    if (base::casefold(name) != base::casefold(tag)) return;
    (*record)["following"] = following;
    refresh_visible_post_row_at(row);
}

// Shared by the follow, unfollow and toggle commands. The tag comes from the selection or, failing
// that, from a dialog. The request goes through the status action runner, and the row is changed
// after the server has answered, not before.
void MainFrame::change_hashtag_following(bool follow) {
    // A dynamic_cast of a null pointer gives null, so having no client at all ends with this same
    // message.
    if (!dynamic_cast<MastodonClient*>(client_.get()))
        return show_error("Followed hashtags are only available for Mastodon accounts.");
    std::string tag = selected_hashtag_name();
    if (tag.empty()) {
        SingleFieldDialog ask(this, follow ? "Follow Hashtag" : "Unfollow Hashtag", "Hashtag");
        if (ask.ShowModal() != wxID_OK) return;
        tag = discovery_cleaned_hashtag(ask.get_value());
    }
    // Catches a dialog answer such as "#" or blanks, which is empty once cleaned.
    if (tag.empty()) return;
    // Following asks first because it changes what the Home timeline brings; unfollowing goes
    // straight on.
    if (follow && !confirmation_dialog(this,
                                       "Follow #" + tag +
                                           "? Posts containing this hashtag may appear in your "
                                           "Home timeline, including posts from people you do "
                                           "not follow.",
                                       "Follow Hashtag"))
        return;
    auto client = client_;
    // Remembered so that the reload below happens only if the user is still in the timeline where
    // the command was given.
    const std::string area = selected_area();
    std::weak_ptr<bool> alive = alive_;
    status_action_runner().run_status_action(
        [client, tag, follow]() -> StatusActionResult {
            auto& mastodon = dynamic_cast<MastodonClient&>(*client);
            return follow ? mastodon.follow_tag(tag) : mastodon.unfollow_tag(tag);
        },
        std::string(follow ? "Hashtag followed: #" : "Hashtag unfollowed: #") + tag, false,
        [this, alive, tag, follow, area](const Json&) {
            if (!alive.lock() || closed_) return;
            update_selected_hashtag_following_state(tag, follow);
            // Read again from the server: the list shown must lose or gain the tag.
            if (area == selected_area() && timeline_kind(area) == "followed_hashtags")
                load_current_area(true);
        });
}

void MainFrame::on_toggle_hashtag_follow() {
    // Comparing the optional with true makes an unknown state count as not followed: nothing and
    // false both follow, and only true unfollows.
    change_hashtag_following(selected_hashtag_following_state() != true);
}

void MainFrame::on_hashtag_timeline() {
    SingleFieldDialog ask(this, "Open Hashtag Timeline", "Hashtag");
    if (ask.ShowModal() != wxID_OK) return;
    open_hashtag_timeline_value(discovery_without_leading(ask.get_value(), "#"));
}

void MainFrame::open_hashtag_timeline_value(const std::string& hashtag) {
    // Cleans again, as callers may pass text with blanks or a sign in front. From the dialog, "#
    // cats" arrives as " cats" and becomes "cats"; a result that is empty opens nothing.
    const std::string tag = discovery_without_leading(base::python_strip(hashtag), "#");
    if (tag.empty()) return;
    // The name carries the sign and the value doesn't: "Hashtag: #cats" is saved with "cats",
    // which a reload sends to the server and selected_hashtag_name reads back.
    open_simple_dynamic_timeline("Hashtag: #" + tag, "hashtag_timeline", tag);
}

// ---- Bluesky suggestions ----

void MainFrame::on_bluesky_suggested_follows() {
    if (!client_) return;
    const auto account = active_account();
    if (!account || !is_bluesky_account(*account))
        return show_error("Bluesky Suggested Follows is only available for Bluesky accounts.");
    std::vector<std::string> choices{GENERAL_SUGGESTIONS};
    // Skips empty names and exact repeats, so an account that is both the user's own and in the
    // selected post is offered once, at its first place.
    const auto add = [&](const std::string& choice) {
        if (!choice.empty() && std::find(choices.begin(), choices.end(), choice) == choices.end())
            choices.push_back(choice);
    };
    add(account->display_name);
    if (const auto shown = selected_status())
        for (const auto& choice : user_choices_from_status(*shown)) add(choice);
    UserChoiceDialog ask(this, "Bluesky Suggested Follows", choices);
    if (ask.ShowModal() != wxID_OK) return;
    const std::string chosen = ask.get_username();
    // No name, or the general entry in any letter case, opens the timeline without a value; the
    // client is then asked for suggestions with an empty actor.
    if (chosen.empty() || base::casefold(chosen) == base::casefold(GENERAL_SUGGESTIONS))
        return open_simple_dynamic_timeline("Suggested Follows", "bluesky_suggested_follows");
    // The chosen name is part of the timeline's name, so suggestions for two different accounts
    // are two timelines side by side.
    open_simple_dynamic_timeline("Suggested Follows: " + chosen, "bluesky_suggested_follows",
                                 chosen);
}

void MainFrame::on_bluesky_interest_follows() {
    if (!client_) return;
    const auto account = active_account();
    if (!account || !is_bluesky_account(*account))
        return show_error("Finding accounts by interest is only available for Bluesky accounts.");
    SingleFieldDialog ask(this, "Find Bluesky Accounts by Interest", "Subject");
    if (ask.ShowModal() != wxID_OK) return;
    const std::string subject = ask.get_value();
    if (subject.empty()) return;
    // The subject serves as both the name's ending and the saved value, which a reload passes to
    // suggested_follows_for_interest.
    open_simple_dynamic_timeline("Interest: " + subject, "bluesky_interest_follows", subject);
}

// ---- closing ----

void MainFrame::on_close_timeline(bool quiet_if_unclosable) {
    const std::string area = selected_area();
    if (area.empty()) return;
    // Built-in timelines and the unified view stay open in either case; the quiet flag merely
    // leaves out the message.
    if (base_timelines().count(area)) {
        if (!quiet_if_unclosable) show_error("Built-in timelines cannot be closed.");
        return;
    }
    if (area == UNIFIED_VIEW_NAME) {
        if (!quiet_if_unclosable) announce("United View is managed from Options, Timelines.");
        return;
    }
    // The config tells the kind and where to return to. Temporary configs are looked at first,
    // then the saved ones. With neither, the object stays empty and the timeline still closes,
    // going back to the first one in the order.
    Json config = Json::object();
    if (const auto it = temporary_timeline_configs_.find(area);
        it != temporary_timeline_configs_.end() && it->second.is_object())
        config = it->second;
    else if (const Json& saved = dynamic_timelines(block());
             saved.contains(area) && saved[area].is_object())
        config = saved[area];
    const bool confirmations = should_provide_confirmations();
    if (confirmations &&
        !confirmation_dialog(this, "Close the " + timeline_label(area) + " timeline?",
                             "Close Timeline"))
        return;
    // After a confirmation the close is posted rather than done here, so this handler returns
    // first. The area and config are captured by copy because this function's locals are gone by
    // then.
    if (id_member(config, "kind") == "conversation" && confirmations) {
        std::weak_ptr<bool> alive = alive_;
        services_.scheduler->post([this, alive, area, config] {
            if (alive.lock() && !closed_) finish_confirmed_conversation_close(area, config);
        });
        return;
    }
    // With confirmations off, a closed conversation has the returned row's focus requested for
    // when the area has loaded. The confirmed path passes false and speaks the row itself.
    finish_close_timeline(area, config, !confirmations);
}

void MainFrame::finish_confirmed_conversation_close(const std::string& area, const Json& config) {
    services_.speaker->stop_speech();
    finish_close_timeline(area, config, false);
    // By now current_area_ is the timeline returned to. It is copied so the delayed call can tell
    // whether the user has moved on.
    const std::string returned = current_area_;
    after(CONVERSATION_CLOSE_SPEECH_DELAY_MS,
          [this, returned] { speak_focused_post_after_conversation_close(returned); });
}

// Says the returned row after the delay. It stays silent if the user has changed timelines, the
// list is empty, or no row can be found.
void MainFrame::speak_focused_post_after_conversation_close(const std::string& area) {
    if (area != selected_area() || !posts_ || posts_->GetCount() == 0) return;
    int row = posts_->GetSelection();
    // Without a usable selection, the item id saved as this timeline's position is looked up among
    // the rows; no saved id gives -1.
    if (row < 0 || size_t(row) >= current_statuses_.size()) {
        const Json& positions = timeline_positions(block());
        const auto saved = positions.find(area);
        row = saved != positions.end() && saved->is_string()
                  ? timeline_position_index_in_items(current_statuses_, {saved->get<std::string>()})
                  : -1;
    }
    if (row < 0 || size_t(row) >= current_statuses_.size()) return;
    // Cuts off what is being said, so the row is heard at once and not after it.
    services_.speaker->stop_speech();
    select_post_row(row, true, true);
    const std::string text = row_line(current_statuses_[size_t(row)]);
    if (text.empty()) return;
    SetStatusText(text);
    shell::SpeakOptions options;
    options.interrupt = true;
    options.braille_immediate = true;
    services_.speaker->speak(text, options);
}

// Takes the timeline out of the configs, order and labels, saves, and then selects and loads the
// one to return to. That selection and load come last, because they must work with an order from
// which the closed name is gone.
void MainFrame::finish_close_timeline(const std::string& area, const Json& config,
                                      bool request_focus_after_conversation) {
    const std::string source = id_member(config, "source_area");
    const bool conversation = id_member(config, "kind") == "conversation";
    temporary_timeline_configs_.erase(area);
    remove_dynamic_timeline(area);
    std::vector<std::string> order = timeline_order_;
    std::erase(order, area);
    block()["timeline_order"] = discovery_order_names(order);
    if (const auto labels = block().find("timeline_labels");
        labels != block().end() && labels->is_object())
        labels->erase(area);
    save_settings();
    std::string target;
    // Closing "Search: x" opened from "List: A" goes back to "List: A" if that is still in the
    // order, otherwise to the first name. A source equal to the closed timeline isn't found
    // either, as it was just erased. With an empty order the target stays empty.
    if (!source.empty() && std::find(order.begin(), order.end(), source) != order.end())
        target = source;
    else if (!order.empty())
        target = order.front();
    apply_timeline_order(order, target);
    current_area_ = target;
    if (!target.empty()) remember_selected_timeline();
    play_sound_event("close");
    if (conversation && !current_area_.empty()) {
        // Rows already in memory are shown as they are, without a new download.
        if (cache_->timeline_cache().count(current_area_))
            timeline_refresh_times_[{active_account_key_, current_area_}] =
                services_.clock->monotonic();
        // Must be set before load_current_area below: maybe_announce_post_focus_after_area_load
        // reacts only to an area that was requested beforehand.
        if (request_focus_after_conversation)
            request_post_focus_announcement_after_area_load(current_area_);
    }
    // No timeline is left, so there is nothing to load or focus.
    if (current_area_.empty()) return;
    load_current_area();
    if (conversation) {
        const std::string returned = current_area_;
        // Captured by name, so settle_dynamic_timeline_focus does nothing if another timeline is
        // selected when the delay ends.
        after(CONVERSATION_CLOSE_FOCUS_DELAY_MS,
              [this, returned] { settle_dynamic_timeline_focus(returned); });
    }
}

}  // namespace quilmo::social
