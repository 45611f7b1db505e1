// Extra timelines: the saved ones that commands opened (a user's posts, a
// search, a list of followers...) reloaded by their kind on a worker, and the
// opening of one with items a command has already fetched.
#include <wx/listbox.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "base/url.h"
#include "shell/speech.h"
#include "social/commands/follow_graph.h"
#include "social/core/bluesky_client.h"
#include "social/core/http_layer.h"
#include "social/core/settings_backups.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Used for both hashtag kinds in place of the limit passed in, so the account's load limit doesn't
// shorten those lists.
constexpr int HASHTAG_LIMIT = 200;

// Wraps a bare account so that it can stand among posts as a row. Code that reads rows, such as
// posts_control_name, goes by "_result_type".
Json user_row(Json account) {
    return Json{{"_result_type", "user"}, {"account", std::move(account)}};
}

// Takes the accounts by value and moves them on, so a long list isn't copied record by record when
// the caller passes a temporary.
std::vector<Json> user_rows(std::vector<Json> accounts) {
    std::vector<Json> rows;
    for (auto& account : accounts) rows.push_back(user_row(std::move(account)));
    return rows;
}

// The type is used twice, as the mark and as the key of the record: "hashtag" gives
// {"_result_type": "hashtag", "hashtag": {...}}. The hashtag commands look the record up under
// that key, so the two must stay equal.
std::vector<Json> rows_of(const char* type, std::vector<Json> records) {
    std::vector<Json> rows;
    for (auto& record : records)
        rows.push_back(Json{{"_result_type", type}, {type, std::move(record)}});
    return rows;
}

// The server the client's records come from, for the follow-graph keys.
FollowGraphServer records_server(const NetworkClient& client) {
    // Just the host name in lower case, so differences in letter case, scheme or path of the base
    // address don't make two servers of one.
    return {base::to_lower_ascii(base::split_url(client.base_url()).hostname()),
            client.is_bluesky()};
}

// Throws instead of returning null, so a Bluesky timeline loaded with another kind of client ends
// as an ordinary load error with this text.
BlueskyClient& bluesky(NetworkClient& client) {
    auto* found = dynamic_cast<BlueskyClient*>(&client);
    if (!found) throw std::runtime_error("This timeline is only available for Bluesky accounts.");
    return *found;
}

// Runs on the worker: the client calls of the timeline's kind.
std::vector<Json> load_dynamic_items(NetworkClient& client, const std::string& kind,
                                     const std::string& value, const Json& config, int limit) {
    // From here on, one branch for each saved kind. The limit passed in is the account's own on a
    // refresh and 40 on a poll; account and hashtag lists use fixed limits of their own instead.
    if (kind == "user") return client.user_timeline(value, limit);
    if (kind == "instance") return client.public_instance_timeline(value, limit);
    if (kind == "local") return client.timeline("Local", limit);
    // The search type is kept in the config beside the query, so a config without it still
    // searches, with whatever id_member gives for a missing member.
    if (kind == "search")
        return client.search(value, config.is_object() ? id_member(config, "search_type") : "",
                             limit);
    if (kind == "list") return client.list_timeline(value, limit);
    if (kind == "following")
        return user_rows(client.account_following(value, FOLLOW_GRAPH_COMPARE_LIMIT));
    if (kind == "followers")
        return user_rows(client.account_followers(value, FOLLOW_GRAPH_COMPARE_LIMIT));
    // Both lists are fetched for either kind, since the difference needs the two sides. The kinds
    // differ in the order of the arguments alone; swapping them would show the other timeline's
    // accounts.
    if (kind == "following_not_followers" || kind == "followers_not_following") {
        auto following = client.account_following(value, FOLLOW_GRAPH_COMPARE_LIMIT);
        auto followers = client.account_followers(value, FOLLOW_GRAPH_COMPARE_LIMIT);
        return user_rows(
            kind == "following_not_followers"
                ? follow_graph_difference(following, followers, records_server(client))
                : follow_graph_difference(followers, following, records_server(client)));
    }
    if (kind == "pinned") return client.pinned_statuses(value);
    if (kind == "scheduled") return rows_of("scheduled", client.scheduled_statuses(limit));
    if (kind == "blocked_users")
        return user_rows(client.blocked_accounts(FOLLOW_GRAPH_COMPARE_LIMIT));
    if (kind == "muted_users") return user_rows(client.muted_accounts(FOLLOW_GRAPH_COMPARE_LIMIT));
    if (kind == "followed_hashtags") return rows_of("hashtag", client.followed_tags(HASHTAG_LIMIT));
    if (kind == "trending_posts") return client.trending_statuses(limit);
    if (kind == "trending_hashtags") return rows_of("hashtag", client.trending_tags(HASHTAG_LIMIT));
    if (kind == "trending_links") return rows_of("link", client.trending_links(limit));
    if (kind == "hashtag_timeline") return client.hashtag_timeline(value, limit);
    // An empty value is passed on as it is; that is what the general suggestions save.
    if (kind == "bluesky_suggested_follows")
        return user_rows(
            bluesky(client).suggested_follows_for_actor(value, FOLLOW_GRAPH_COMPARE_LIMIT));
    if (kind == "bluesky_interest_follows")
        return user_rows(
            bluesky(client).suggested_follows_for_interest(value, FOLLOW_GRAPH_COMPARE_LIMIT));
    // An unknown kind, or a config without one, ends as an empty list and not as an error.
    return {};
}

// What a worker hands to the UI thread. An unset error means success, even when there are no
// items.
struct DynamicResult {
    TimelineItems items;
    std::optional<std::string> error;
};

}  // namespace

// Reloads one saved timeline on a worker. The rows are not touched here: the result goes to
// on_area_loaded or on_area_load_failed with the account key and area it was started for, and with
// the caller's wish to announce it.
void MainFrame::refresh_dynamic_timeline(const std::string& area, bool announce) {
    const Json& saved = dynamic_timelines(block());
    const auto found = saved.find(area);
    // A timeline whose config is kept only in temporary_timeline_configs_, as a conversation's is,
    // isn't found here and so isn't reloaded by this method.
    if (found == saved.end() || !found->is_object()) return;
    const LoadToken token{active_account_key_, area};
    // One load at a time for an account and area: a second request while the first is running is
    // dropped, not queued.
    if (loading_timelines_.count(token)) return;
    if (active_account_key_.empty() || !client_) return;
    const auto account = active_account();
    if (!account) return;
    // A copy, because the worker needs a config that stays the same while the settings may change
    // under it.
    const Json config = *found;
    // Entered after the last early return, so a refresh that was refused doesn't leave a mark that
    // blocks the next one.
    loading_timelines_.insert(token);
    finished_tasks_.clear();
    const std::string kind = config.value("kind", "");
    const std::string value = id_member(config, "value");
    const int limit = platform_timeline_load_limit(settings(), &*account);
    // The worker keeps the client alive until its result is posted.
    auto client = client_;
    auto task = std::make_unique<shell::BackgroundTask>(*services_.scheduler,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    std::weak_ptr<bool> alive = alive_;
    task->run(
        [client, kind, value, config, limit](const shell::TaskContext&) {
            DynamicResult result;
            try {
                for (auto& item : load_dynamic_items(*client, kind, value, config, limit))
                    result.items.push_back(make_item(std::move(item)));
            } catch (const std::exception& error) {
                result.error = friendly_error_message(error);
            }
            return result;
        },
        [this, alive, token, announce](DynamicResult result) {
            // Tests the weak pointer before closed_, as the window may be gone when the result is
            // delivered.
            if (!alive.lock() || closed_) return;
            if (result.error)
                on_area_load_failed(token.first, token.second, *result.error, announce);
            else
                on_area_loaded(token.first, token.second, std::move(result.items), announce);
        });
    // The window must own the task from here on; left in the local pointer, it would be destroyed
    // as this function ends.
    load_tasks_[token] = std::move(task);
}

namespace {

constexpr auto DYNAMIC_TIMELINE_POLL_INTERVAL = std::chrono::seconds(DYNAMIC_TIMELINE_POLL_SECONDS);
// A poll looks for what is new and merges it into the cached items, so it asks for a fixed 40 and
// not for the account's load limit.
constexpr int DYNAMIC_TIMELINE_POLL_ITEMS = 40;
// Limits the speech alone: the posts beyond the fifth are still cached, shown and counted for the
// sound.
constexpr size_t DYNAMIC_POLL_SPOKEN_LIMIT = 5;

// The kinds that the poll keeps up to date, all of them lists of posts. Searches, account lists,
// trends and the rest are passed over by it.
bool polled_kind(const std::string& kind) {
    return kind == "list" || kind == "user" || kind == "local" || kind == "instance" ||
           kind == "hashtag_timeline";
}

}  // namespace

// Tells whether the active account has at least one saved timeline worth polling. The answer is no
// without a client or an account.
bool MainFrame::has_polled_dynamic_timelines() {
    if (!client_ || active_account_key_.empty()) return false;
    for (const auto& [name, config] : dynamic_timelines(block()).items())
        if (config.is_object() && polled_kind(config.value("kind", ""))) return true;
    return false;
}

// Starts one worker for each polled timeline when the interval has passed since the last round.
// Results arrive one by one in on_dynamic_timeline_polled, so a slow server doesn't hold up the
// other timelines.
void MainFrame::poll_dynamic_timelines_if_due() {
    const auto now = services_.clock->monotonic();
    // With no earlier round the poll is due at once. The time is set before the checks below, so a
    // round without a client also uses up its interval.
    if (last_dynamic_timeline_poll_ &&
        now - *last_dynamic_timeline_poll_ < DYNAMIC_TIMELINE_POLL_INTERVAL)
        return;
    last_dynamic_timeline_poll_ = now;
    if (!client_ || active_account_key_.empty()) return;
    const std::string key = active_account_key_;
    const auto shared = shared_account(key);
    if (!shared) return;
    // Every earlier poll has delivered: their tasks can go.
    if (dynamic_polling_timelines_.empty()) poll_tasks_.clear();
    // Copied, so the loop walks names and configs that don't depend on the settings block staying
    // as it is.
    const Json saved = dynamic_timelines(block());
    for (const auto& [name, config] : saved.items()) {
        if (!config.is_object()) continue;
        const std::string kind = config.value("kind", "");
        // A timeline whose previous poll or full load is still running is left for a later round,
        // so two answers for it don't overlap.
        if (!polled_kind(kind) || dynamic_polling_timelines_.count(name) ||
            loading_timelines_.count({key, name}))
            continue;
        // Taken out again by the result handler after success and failure alike; otherwise one
        // failed poll would keep this timeline from being polled again.
        dynamic_polling_timelines_.insert(name);
        const std::string value = id_member(config, "value");
        std::weak_ptr<bool> alive = alive_;
        auto task = std::make_unique<shell::BackgroundTask>(
            *services_.scheduler, shell::BackgroundTask::OnCancel::Abandon);
        task->run(
            [shared, kind, value, config,
             renewed = renewed_tokens_saver()](const shell::TaskContext&) {
                DynamicResult result;
                try {
                    // A client of its own; renewed Bluesky tokens are saved on the UI thread.
                    const auto client = create_client(shared, renewed);
                    for (auto& item : load_dynamic_items(*client, kind, value, config,
                                                         DYNAMIC_TIMELINE_POLL_ITEMS))
                        result.items.push_back(make_item(std::move(item)));
                } catch (const std::exception& error) {
                    result.error = friendly_error_message(error);
                }
                return result;
            },
            [this, alive, key, name = name](DynamicResult result) {
                if (!alive.lock() || closed_) return;
                // A failed poll is silent: the timeline is freed for the next round and the error
                // text isn't shown, as the user didn't ask for this load.
                if (result.error)
                    dynamic_polling_timelines_.erase(name);
                else
                    on_dynamic_timeline_polled(key, name, std::move(result.items));
            });
        poll_tasks_.push_back(std::move(task));
    }
}

std::string MainFrame::format_dynamic_timeline_announcement(const std::string& area,
                                                            const Json& status,
                                                            const std::string& key) {
    // For an area called "List: News" the phrase handed on is "post in List: News".
    return live_announcement("post in " + area, status, key);
}

// Takes in one timeline's polled items: finds the new ones, merges them into the caches, and then
// tells the user about those that aren't filtered. Each stage returns early when nothing is left
// for the next.
void MainFrame::on_dynamic_timeline_polled(const std::string& key, const std::string& area,
                                           TimelineItems items) {
    // Done before the tests below, so a result that is thrown away still lets the timeline be
    // polled again.
    dynamic_polling_timelines_.erase(area);
    if (key != active_account_key_) return;
    const Json& saved = dynamic_timelines(block());
    const auto config = saved.find(area);
    // The timeline may have been closed while the worker ran; without this test its cache would be
    // filled again for a name that no longer exists.
    if (config == saved.end() || !config->is_object()) return;
    const std::string kind = config->value("kind", "");
    timeline_refresh_times_[{key, area}] = services_.clock->monotonic();
    auto& caches = cache_->timeline_cache();
    TimelineItems cached;
    if (const auto found = caches.find(area); found != caches.end()) cached = found->second;
    // After a start the memory cache may be empty while the disk has items. Comparing with those
    // keeps posts already known from being announced as new.
    if (cached.empty())
        cached = cache_->load_persistent_timeline_cache(area).value_or(TimelineItems{});
    const bool on_disk = cache_->should_cache_timeline(area);
    TimelineItems records;
    for (const auto& item : items)
        if (is_record(item)) records.push_back(item);
    if (cached.empty()) {
        // The first poll of an empty timeline only fills it.
        caches[area] = records;
        if (on_disk) cache_->schedule_persistent_timeline_cache_save(area, records);
        return;
    }
    // Compared by identity and not by content, so a post whose counts have changed isn't taken for
    // a new one as long as its identity is the same.
    std::set<std::string> known;
    for (const auto& item : cached)
        if (is_record(item)) known.insert(timeline_item_identity(*item));
    TimelineItems fresh;
    // With A, B and C cached and D, B, A polled, only D is fresh. A record without an identity
    // can't be compared and is left out, or it would count as new at each poll.
    for (const auto& item : records)
        if (const std::string identity = timeline_item_identity(*item);
            !identity.empty() && !known.count(identity))
            fresh.push_back(item);
    if (fresh.empty()) return;
    caches[area] = merge_timeline_items(fresh, cached);
    if (on_disk) cache_->schedule_persistent_timeline_cache_save(area, caches[area]);
    // Filtered items stay in the cache merged above but cause no row, sound or speech. If all the
    // fresh ones are filtered, the method ends here.
    TimelineItems visible;
    for (const auto& item : fresh)
        if (!is_item_filtered(*item, area, key)) visible.push_back(item);
    if (visible.empty()) return;
    schedule_pending_quote_refreshes(area, visible, key);
    const auto sources = unified_view_sources(key);
    // When this timeline feeds the unified view, its new posts go there too, back to front, so
    // that the first polled item is added last.
    if (std::find(sources.begin(), sources.end(), area) != sources.end())
        for (auto it = visible.rbegin(); it != visible.rend(); ++it)
            add_item_to_unified_view(area, **it, key);
    // The same back-to-front walk for the list on screen, and only if this timeline is the one
    // selected. For another timeline the merged cache is enough.
    if (area == selected_area())
        for (auto it = visible.rbegin(); it != visible.rend(); ++it) insert_live_row(*it);
    // Lists have their own sound event; the other polled kinds share the one for "home". It is
    // played even when speech for this timeline is off.
    play_timeline_sound_event(kind == "list" ? "list" : "home", area, key);
    if (!should_speak_timeline(area, key)) return;
    // Of 8 visible posts, 5 are spoken: items 4, 3, 2, 1, 0 in that order, so the first in the
    // list is heard last. The loop tests i before lowering it, which lets an unsigned index reach
    // 0 and stop.
    const size_t spoken = std::min(visible.size(), DYNAMIC_POLL_SPOKEN_LIMIT);
    shell::SpeakOptions options;
    options.braille_immediate = true;
    for (size_t i = spoken; i-- > 0;)
        services_.speaker->speak(format_dynamic_timeline_announcement(area, *visible[i], key),
                                 options);
}

// Opens a timeline with items that are already there. The kind and value come either in the config
// or as the two separate arguments; a config that is an object wins. With no config and an empty
// kind, the timeline is shown but nothing is stored for it.
void MainFrame::show_dynamic_timeline(const std::string& name, const TimelineItems& items,
                                      const std::string& kind, const std::string& value,
                                      const std::optional<Json>& config) {
    // Copied before current_area_ changes, to become the timeline that a later close returns to.
    const std::string source = current_area_;
    std::string config_kind = config && config->is_object() ? config->value("kind", "") : kind;
    // A conversation lives in the window's order and in temporary_timeline_configs_. It isn't
    // written to the saved order or the saved configs here.
    const bool temporary = name == "Conversation" || config_kind == "conversation";
    // Must run while the old timeline is still current, or its reading position would be lost or
    // noted under the new name.
    remember_current_position();
    std::vector<std::string> order = timeline_order_;
    if (std::find(order.begin(), order.end(), name) == order.end()) {
        order.push_back(name);
        if (!temporary) {
            Json names = Json::array();
            for (const auto& entry : order) names.push_back(entry);
            block()["timeline_order"] = names;
            save_settings();
        }
    }
    apply_timeline_order(order, name);
    current_area_ = name;
    remember_selected_timeline();
    update_window_title();
    TimelineItems records;
    for (const auto& item : items)
        if (is_record(item)) records.push_back(item);
    cache_->timeline_cache()[name] = records;
    std::optional<Json> stored;
    if (config && config->is_object()) {
        stored = *config;
        // A "source_area" that the config brings along is kept; it is filled in only when missing.
        if (!stored->contains("source_area")) (*stored)["source_area"] = source;
    } else if (!kind.empty()) {
        stored = Json{{"kind", kind}, {"value", value}, {"source_area", source}};
    }
    if (stored) {
        if (temporary)
            temporary_timeline_configs_[name] = *stored;
        else
            persist_dynamic_timeline_config(name, *stored);
    }
    // The cache was filled above with the same records, so a later return to this timeline finds
    // what is shown now.
    show_statuses(name, records, false, true);
    // The focus is set after a short delay, once the list has its rows, and by name, so it is
    // skipped if the user has gone elsewhere.
    if (temporary && config_kind == "conversation")
        after(FOCUS_SETTLE_DELAY_MS, [this, name] { settle_dynamic_timeline_focus(name); });
    arm_live_tick();
}

// Puts the focus on the row the user should be on: the list's selection if it is valid, otherwise
// the row of the saved position's id. With neither, the focus is left as it is.
void MainFrame::settle_dynamic_timeline_focus(const std::string& name) {
    // This runs from timers, so the timeline may have been changed or the list emptied in the
    // meantime.
    if (name != selected_area() || !posts_ || posts_->GetCount() == 0) return;
    int row = posts_->GetSelection();
    if (row < 0 || size_t(row) >= current_statuses_.size()) {
        const Json& positions = timeline_positions(block());
        const auto saved = positions.find(name);
        row = saved != positions.end() && saved->is_string()
                  ? timeline_position_index_in_items(current_statuses_, {saved->get<std::string>()})
                  : -1;
    }
    if (row < 0 || size_t(row) >= current_statuses_.size()) return;
    select_post_row(row, true, true);
}

// Holds one area at a time; a second request before the first has been met replaces it.
void MainFrame::request_post_focus_announcement_after_area_load(const std::string& area) {
    pending_post_focus_announcement_area_ = area;
}

void MainFrame::maybe_announce_post_focus_after_area_load(const std::string& area) {
    // A load of some other area leaves the request standing. So does a load of the requested area
    // while it isn't the selected one.
    if (area.empty() || area != pending_post_focus_announcement_area_ || area != selected_area())
        return;
    // Cleared before the delayed call is set up, so a second load of the same area doesn't move
    // the focus again.
    pending_post_focus_announcement_area_.clear();
    after(FOCUS_SETTLE_DELAY_MS, [this, area] { settle_dynamic_timeline_focus(area); });
}

}  // namespace quilmo::social

namespace quilmo::social {

// Rows are rewritten in place, one by one, so the screen reader keeps the user's
// row instead of reading a refilled list from its top.
std::string MainFrame::row_line(const TimelineItem& item) {
    Json& account = block();
    // Whether the row is written as part of a conversation depends on current_area_, so that must
    // already be the timeline the item is shown in. Speech after a close uses this same text, so
    // what is heard matches the row.
    const RowContext context =
        row_context(settings(), account, timeline_kind(current_area_) == "conversation");
    return single_row_text(context, *item, selected_post_column_indices(account));
}

// Sets a deadline until which rows of this account and area may be repainted. A new call replaces
// the old deadline, even with an earlier one; an unknown account or empty area is ignored.
void MainFrame::allow_visible_row_repaint(const AccountKey& key, const std::string& area,
                                          double seconds) {
    const std::string account = key_for(key);
    if (account.empty() || area.empty()) return;
    // The clock counts in its own whole ticks, so the seconds are converted: 1.5 becomes 1500 ms
    // in those ticks.
    visible_row_repaint_until_[{account, area}] =
        services_.clock->monotonic() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
}

bool MainFrame::visible_row_repaint_allowed(const std::string& area) {
    if (active_account_key_.empty() || area.empty()) return false;
    const auto it = visible_row_repaint_until_.find({active_account_key_, area});
    if (it == visible_row_repaint_until_.end()) return false;
    // The deadline itself still counts as allowed. Once it has passed, the entry is erased, so old
    // permissions are cleared when they are next asked about.
    if (services_.clock->monotonic() <= it->second) return true;
    visible_row_repaint_until_.erase(it);
    return false;
}

void MainFrame::refresh_visible_post_row_at(int row, bool /*resize_columns*/,
                                            bool skip_if_selected) {
    // The row must exist both in the items and in the list box, because the two can differ in
    // length while the list is being filled.
    if (!posts_ || row < 0 || size_t(row) >= current_statuses_.size() ||
        row >= int(posts_->GetCount()))
        return;
    if (skip_if_selected && row == posts_->GetSelection()) return;
    // The old value is put back by the guard's destructor on each way out. Restoring it, rather
    // than setting false, keeps a caller's own suppression in force.
    const bool suppressed = suppress_post_selection_events_;
    suppress_post_selection_events_ = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{suppress_post_selection_events_, suppressed};
    const wxString line = wxString::FromUTF8(row_line(current_statuses_[size_t(row)]));
    // Unchanged text isn't written again, so the screen reader gets no change to react to.
    if (posts_->GetString(unsigned(row)) == line) return;
    const int selected = posts_->GetSelection();
    posts_->SetString(unsigned(row), line);
    // Replacing a row's text can disturb the list's selection, so it is put back, but only if it
    // has really moved.
    if (selected >= 0 && selected < int(posts_->GetCount()) && posts_->GetSelection() != selected)
        posts_->SetSelection(selected);
}

// Repaints the first row with this id and stops there. An id that isn't in the list changes
// nothing.
void MainFrame::refresh_visible_post_row(const std::string& post_id, bool skip_if_selected) {
    if (post_id.empty() || !posts_) return;
    for (size_t row = 0; row < current_statuses_.size(); ++row)
        if (display_item_id(*current_statuses_[row]) == post_id) {
            refresh_visible_post_row_at(int(row), false, skip_if_selected);
            return;
        }
}

// Both are needed: relative times switched on and a "Date" column to show them in. Otherwise the
// passing of time doesn't change a row's text.
bool MainFrame::relative_timestamps_enabled() {
    if (!setting_bool(settings(), "post_timestamps_relative", false)) return false;
    const auto columns = post_columns();
    return std::find(columns.begin(), columns.end(), "Date") != columns.end();
}

void MainFrame::refresh_relative_post_rows(const std::vector<int>& rows) {
    if (!relative_timestamps_enabled()) return;
    std::set<int> done;
    // insert() tells whether the row is new to the set, so a row given twice is repainted once: 3,
    // 5, 3 repaints rows 3 and 5.
    for (const int row : rows)
        if (done.insert(row).second) refresh_visible_post_row_at(row);
}

}  // namespace quilmo::social

namespace quilmo::social {

// Names the list by what is in it, and falls back to the timeline's saved config when the rows
// don't decide. Rows without "_result_type" are plain posts and aren't counted.
std::string MainFrame::posts_control_name() {
    int users = 0, hashtags = 0, typed = 0;
    for (const auto& item : current_statuses_) {
        const auto status = item->find("status");
        const Json& post = status != item->end() && status->is_object() ? *status : *item;
        const std::string type = id_member(post, "_result_type");
        if (type.empty()) continue;
        ++typed;
        // A comparison adds 1 or 0. Three user rows make users and typed both 3 and give "Users";
        // two users and a hashtag make 2 and 1 against 3, so neither name fits and the config is
        // asked.
        users += type == "user";
        hashtags += type == "hashtag";
    }
    if (typed > 0 && users == typed) return "Users";
    if (typed > 0 && hashtags == typed) return "Hashtags";
    const std::string area = current_area_.empty() ? selected_area() : current_area_;
    const Json& saved = dynamic_timelines(block());
    const auto config = saved.find(area);
    if (config != saved.end() && config->is_object()) {
        const std::string label = id_member(*config, "label");
        // The label is taken over only if it is one of these three; for any other text a search
        // falls through to "Search results" and the rest to "Posts".
        if (label == "Posts" || label == "Users" || label == "Hashtags") return label;
        if (id_member(*config, "kind") == "search") return "Search results";
    }
    return "Posts";
}

void MainFrame::update_posts_control_name() {
    if (!posts_) return;
    const wxString name = wxString::FromUTF8(posts_control_name());
    // The same words go to the screen reader's name and to the tooltip, so both say what the list
    // holds.
    platform::set_accessible_name(posts_, name);
    posts_->SetToolTip(name);
}

}  // namespace quilmo::social

namespace quilmo::social {

// Loads on the calling thread and returns when the server has answered. Unlike the worker paths it
// catches nothing, so an error from the client, or from asking for a Bluesky timeline with another
// client, reaches the caller.
std::vector<nlohmann::ordered_json> MainFrame::load_dynamic_timeline_items_sync(
    const nlohmann::ordered_json& config, int limit) {
    if (!client_ || !config.is_object()) return {};
    return load_dynamic_items(*client_, config.value("kind", ""), id_member(config, "value"),
                              config, limit);
}

}  // namespace quilmo::social
