// Which timeline the window shows and where its items come from: memory, the
// United View's sources, the cache file, or a background load whose one result
// is merged into the cache and shown only while its timeline is still selected.
#include <wx/listbox.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "social/core/diagnostic_log.h"
#include "social/core/http_layer.h"
#include "social/core/post_html.h"
#include "social/core/settings_backups.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"
#include "social/timeline/timeline_order.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// These areas are fetched by plain name with client->timeline, so load_current_area may send them
// to refresh_area_in_background. Saved dynamic timelines and the United View take other paths.
bool is_base_timeline(const std::string& area) { return base_timelines().count(area) > 0; }

// Carries a worker's outcome to its completion callback. Success is the absence of error, not the
// presence of items: an empty timeline loads with no items and no error.
struct LoadResult {
    TimelineItems items;
    // Set when a single-timeline fetch throws. The United View worker logs each failing source
    // instead and leaves this unset.
    std::optional<std::string> error;
};

}  // namespace

// Falls back to "Home" while the list control does not exist yet or has no selection, so callers
// get a usable name without checking for an empty one.
std::string MainFrame::selected_area() const {
    const int row = areas_ ? areas_->GetSelection() : -1;
    return row < 0 ? "Home" : timeline_at_index(row);
}

// The old position has to be remembered first: remember_current_position files it under
// current_area_, which the next step overwrites with the new timeline. The suppress flag lets code
// change the selection without starting a load.
void MainFrame::on_area_changed() {
    if (suppress_timeline_selection_events_) return;
    remember_current_position();
    current_area_ = selected_area();
    remember_selected_timeline();
    update_window_title();
    load_current_area(false);
}

// Loads are tracked by account and area together, so "Home" loading for one account does not block
// or mark "Home" of another.
bool MainFrame::is_loading(const std::string& area) const {
    return loading_timelines_.count({active_account_key_, area}) > 0;
}

// A timeline with no recorded time is due at once. on_area_loaded stamps the time and
// on_area_load_failed does not, so a failed load does not start a new cooldown. The monotonic
// clock keeps changes of the system time from stretching or cutting the wait.
bool MainFrame::cached_timeline_needs_refresh(const std::string& area) {
    const auto it = timeline_refresh_times_.find({active_account_key_, area});
    if (it == timeline_refresh_times_.end()) return true;
    return services_.clock->monotonic() - it->second >=
           std::chrono::seconds(TIMELINE_REFRESH_COOLDOWN_SECONDS);
}

// Shows what is cached first and then refreshes quietly if that is due; with nothing cached it
// starts an announced load. forced skips the cooldown but still shows the cached rows while the
// fetch runs.
void MainFrame::load_current_area(bool forced) {
    if (!client_) {
        show_error("Add a Mastodon account before loading timelines.");
        return;
    }
    const std::string area = selected_area();
    current_area_ = area;
    remember_selected_timeline();
    update_window_title();

    std::optional<TimelineItems> items;
    auto& memory = cache_->timeline_cache();
    // The United View is rebuilt from its sources' caches on each visit, so it reflects what they
    // loaded since. If that yields nothing, an older list in memory is kept and used rather than
    // overwritten with an empty one.
    if (area == UNIFIED_VIEW_NAME) {
        TimelineItems derived = cache_->derive_unified_view_items_from_source_cache();
        if (!derived.empty()) memory[area] = derived;
        if (const auto it = memory.find(area); it != memory.end()) items = it->second;
    } else if (const auto it = memory.find(area); it != memory.end()) {
        items = it->second;
    } else {
        // The optional matters: an empty list that was found still counts as cached and takes the
        // branch below, while no value means nothing was stored and leads to an announced load.
        items = cache_->load_persistent_timeline_cache(area);
    }

    const bool saved_dynamic = dynamic_timelines(block()).contains(area);
    if (items) {
        show_statuses(area, *items, true);
        maybe_announce_post_focus_after_area_load(area);
        // Only the refresh depends on this; the cached rows are already on screen. An area that is
        // neither base, United View nor saved dynamic has nothing to fetch it, so even when due it
        // ends in the last branch.
        const bool due = forced || cached_timeline_needs_refresh(area);
        // A refresh the user asked for says when it fails, not only on the status line.
        if (forced) refreshes_to_answer_.insert({active_account_key_, area});
        if (due && is_base_timeline(area)) {
            SetStatusText(area + " loaded from cache. Refreshing.");
            refresh_area_in_background(area, false);
        } else if (due && area == UNIFIED_VIEW_NAME) {
            SetStatusText(area + " loaded from cache. Refreshing.");
            refresh_unified_timeline(false);
        } else if (due && saved_dynamic) {
            SetStatusText(area + " loaded from cache. Refreshing.");
            refresh_dynamic_timeline(area, false);
        } else {
            SetStatusText(area + " loaded from cache.");
            // show_statuses leaves the startup announcement alone for cached rows, expecting a
            // live result. No load follows in this branch, so it is scheduled here.
            schedule_startup_timeline_announcement(area);
        }
        return;
    }
    if (saved_dynamic) {
        refresh_dynamic_timeline(area, true);
        return;
    }
    if (area == UNIFIED_VIEW_NAME) {
        SetStatusText("Loading United View.");
        refresh_unified_timeline(true);
        return;
    }
    // Nothing can fetch such an area, and past this point only base timelines remain for the plain
    // load at the end.
    if (!is_base_timeline(area)) {
        SetStatusText(area + " has no cached items.");
        // No load will follow to settle the switch through show_statuses, so a switch still
        // waiting on this area is ended here.
        if (switch_settling_for(area)) finish_timeline_switch(area, timeline_switch_generation_);
        return;
    }
    SetStatusText("Loading " + area + ".");
    refresh_area_in_background(area, true);
}

// Both completion handlers call this first, which frees the token so that a later refresh of the
// same timeline can start. The task is moved aside rather than erased outright, because erasing it
// would destroy the callback that is executing; the next load clears finished_tasks_.
void MainFrame::finish_load_task(const LoadToken& token) {
    loading_timelines_.erase(token);
    // The task's own callback is running: it is destroyed with the next load.
    if (auto it = load_tasks_.find(token); it != load_tasks_.end()) {
        finished_tasks_.push_back(std::move(it->second));
        load_tasks_.erase(it);
    }
}

// Starts one fetch for the active account. The token fixes account and area at the start, so a
// result arriving after the user has switched accounts is still filed under the account it was
// fetched for.
void MainFrame::refresh_area_in_background(const std::string& area, bool announce) {
    const LoadToken token{active_account_key_, area};
    // A second request during a load is dropped together with its announce flag. A refresh forced
    // by the user is still answered if it fails, through refreshes_to_answer_.
    if (loading_timelines_.count(token)) return;
    if (active_account_key_.empty() || !active_account() || !client_) return;
    loading_timelines_.insert(token);
    finished_tasks_.clear();
    const Account account = *active_account();
    const int limit = platform_timeline_load_limit(settings(), &account);
    // Large loads are announced because they can keep the user waiting, and only while their
    // timeline is selected. A limit of 40 stays silent; 41 plays the sound and speaks.
    if (announce && limit > 40 && area == selected_area()) {
        play_sound_event("retrieval_start");
        services_.speaker->speak("Retrieving " + area + " posts");
    }
    // The worker keeps the client alive until its result is posted.
    auto client = client_;
    auto task = std::make_unique<shell::BackgroundTask>(*services_.scheduler,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    // The callback holds a bare this pointer, so it needs a way to learn that the window is gone
    // without touching it. The weak pointer is that way and does not itself prolong anything.
    std::weak_ptr<bool> alive = alive_;
    // The first function is the work and captures only its own copies, no this; the second
    // receives the result and may use the window.
    task->run(
        [client, area, limit](const shell::TaskContext&) {
            LoadResult result;
            // Exceptions become text here, so a failed request reaches the callback as an ordinary
            // result. Items already added before a throw are ignored, since the callback looks at
            // error first.
            try {
                for (auto& item : client->timeline(area, limit))
                    result.items.push_back(make_item(std::move(item)));
            } catch (const std::exception& error) {
                result.error = friendly_error_message(error);
            }
            return result;
        },
        [this, alive, token, announce](LoadResult result) {
            // The order counts: closed_ is a member, so it may be read only after alive shows that
            // the window still exists.
            if (!alive.lock() || closed_) return;
            if (result.error)
                on_area_load_failed(token.first, token.second, *result.error, announce);
            else
                on_area_loaded(token.first, token.second, std::move(result.items), announce);
        });
    // The map owns the running task under its token, which is how finish_load_task finds it again.
    load_tasks_[token] = std::move(task);
}

// Fetches every source in one background task and delivers the combined list as a single result
// under the United View's token, so it shares the completion handlers with plain timelines.
void MainFrame::refresh_unified_timeline(bool announce) {
    const LoadToken token{active_account_key_, UNIFIED_VIEW_NAME};
    if (loading_timelines_.count(token)) return;
    if (active_account_key_.empty() || !active_account() || !client_) return;
    const auto sources = unified_view_sources();
    // This return must stay ahead of inserting the token. No task is started here, so nothing
    // would ever remove the token, and later refreshes would be refused as already running.
    if (sources.empty()) {
        show_statuses(UNIFIED_VIEW_NAME, {}, false, false);
        return;
    }
    loading_timelines_.insert(token);
    finished_tasks_.clear();
    const Account account = *active_account();
    const int limit = platform_timeline_load_limit(settings(), &account);
    if (announce && limit > 40 && selected_area() == UNIFIED_VIEW_NAME) {
        play_sound_event("retrieval_start");
        services_.speaker->speak("Retrieving United View");
    }
    auto client = client_;
    // A copy of the configuration goes to the worker, so editing the saved timelines during the
    // load cannot change what it reads.
    Json dynamic = dynamic_timelines(block());
    // Shared: the load is let go at the window's close and may log after it.
    std::shared_ptr<DiagnosticLogger> logger = diagnostics_;
    auto task = std::make_unique<shell::BackgroundTask>(*services_.scheduler,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    std::weak_ptr<bool> alive = alive_;
    task->run(
        [client, sources, dynamic, limit, logger](const shell::TaskContext&) {
            LoadResult result;
            TimelineItems collected;
            for (const auto& source : sources) {
                // The try sits inside the loop so that one bad source costs only its own posts.
                // With three sources of which the second throws, the posts of the first and third
                // are still delivered and the failure is logged.
                try {
                    std::vector<Json> fetched;
                    const auto config = dynamic.find(source);
                    // A source that is not in the configuration, or whose entry is not an object,
                    // gets an empty kind. Unless it is a base timeline, it then matches no fetch
                    // below and adds nothing.
                    const std::string kind = config != dynamic.end() && config->is_object()
                                                 ? config->value("kind", "")
                                                 : "";
                    const std::string value = config != dynamic.end() && config->is_object()
                                                  ? id_member(*config, "value")
                                                  : "";
                    // Base names are tested before the kind, so a source with a base name is
                    // fetched by that name whatever the configuration says. The "local" kind maps
                    // to the "Local" timeline and needs no value.
                    if (base_timelines().count(source))
                        fetched = client->timeline(source, limit);
                    else if (kind == "instance")
                        fetched = client->public_instance_timeline(value, limit);
                    else if (kind == "local")
                        fetched = client->timeline("Local", limit);
                    else if (kind == "list")
                        fetched = client->list_timeline(value, limit);
                    else if (kind == "user")
                        fetched = client->user_timeline(value, limit);
                    else if (kind == "hashtag_timeline")
                        fetched = client->hashtag_timeline(value, limit);
                    for (auto& item : fetched) collected.push_back(make_item(std::move(item)));
                } catch (const std::exception& error) {
                    logger->log("unified_source_load_failed",
                                {{"source", source}, {"error", std::string(error.what())}});
                }
            }
            // Sources were appended one after another, so the list is grouped by source until this
            // sort. It runs on the worker, which keeps that cost off the window.
            result.items = sort_unified_items(collected);
            return result;
        },
        [this, alive, token, announce](LoadResult result) {
            if (!alive.lock() || closed_) return;
            if (result.error)
                on_area_load_failed(token.first, token.second, *result.error, announce);
            else
                on_area_loaded(token.first, token.second, std::move(result.items), announce);
        });
    load_tasks_[token] = std::move(task);
}

// Files a successful result in two stages: the cache is updated by key for whichever account the
// load belonged to, then the rows are shown and announced if that account and timeline are still
// the current ones.
void MainFrame::on_area_loaded(const std::string& key, const std::string& area, TimelineItems items,
                               bool announce) {
    // Done before any early return, so that the token is released even when the result is then
    // thrown away.
    finish_load_task({key, area});
    refreshes_to_answer_.erase({key, area});
    // A result for an account that has gone changes nothing.
    if (!key.empty() && !account_by_key(key)) return;
    timeline_refresh_times_[{key, area}] = services_.clock->monotonic();
    auto& memory = cache_->timeline_cache_for_account(key);
    // The stored list is preferred, then the one in memory, then an empty one. The count test
    // keeps memory[area] from creating an entry merely by being read.
    const TimelineItems cached = cache_->load_persistent_timeline_cache(area, key).value_or(
        memory.count(area) ? memory[area] : TimelineItems{});
    const bool on_disk = cache_->should_cache_timeline(area, key);
    // Rows of users, hashtags and links carry no identity, so a merge would only
    // append the same rows again: such a result replaces the list, as scheduled
    // posts do.
    bool replace = timeline_kind(area, key) == "scheduled";
    // One such row is enough to make the whole result replace the cached list.
    for (const auto& item : items) {
        const std::string type = is_record(item) ? id_member(*item, "_result_type") : "";
        replace |= type == "user" || type == "hashtag" || type == "link";
    }
    // Counted before the merge, so that the spoken total is what this fetch brought. If 60 posts
    // are merged into a longer cached list, the user still hears 60.
    const size_t received = items.size();
    TimelineItems kept;
    // The United View is not merged: the fresh list replaces the cached one. The loop over cached
    // only counts what disappears, for the log. With A, B, C cached and B, C, D fetched, dropped
    // is 1.
    if (area == UNIFIED_VIEW_NAME) {
        kept = sort_unified_items(items);
        std::set<std::string> fresh;
        for (const auto& item : kept) fresh.insert(united_timeline_item_identity(*item));
        int dropped = 0;
        for (const auto& item : cached)
            if (is_record(item) && !fresh.count(united_timeline_item_identity(*item))) ++dropped;
        if (dropped > 0)
            diagnostics_->log("unified_stale_cached_items_dropped", {{"key", safe_cache_name(key)},
                                                                     {"dropped", dropped},
                                                                     {"fresh", kept.size()},
                                                                     {"cached", cached.size()}});
    } else if (on_disk && !replace) {
        // Merging keeps older cached posts that the fetch did not reach. It applies only to
        // timelines that are stored on disk and whose rows can be told apart.
        kept = merge_timeline_items(items, cached);
    } else {
        kept = items;
    }
    // This needs the previous list, so it must come before memory[area] is overwritten. The list
    // in memory is preferred here, unlike for the merge above.
    keep_arrived_quotes(memory.count(area) ? memory[area] : cached, kept);
    memory[area] = kept;
    if (on_disk)
        cache_->schedule_persistent_timeline_cache_save(area, kept, key, CACHE_SAVE_AFTER_LOAD_MS);
    // The startup summary gets the fetched items rather than the merged list, so older cached
    // posts are not passed to it.
    if (key == active_account_key_) check_startup_summary(area, items);
    schedule_pending_quote_refreshes(area, kept, key);
    // Everything above goes by key and suits any account. What follows uses the active account and
    // the visible list, so a result for another account or timeline stops here, already cached.
    if (key != active_account_key_ || area != selected_area()) return;
    show_statuses(area, kept, false, announce);
    maybe_announce_post_focus_after_area_load(area);
    if (!announce) return;
    // Some kinds of timeline have their own wording for an empty result. Where there is none, an
    // empty list goes on to the count announcement, if the limit is over 40.
    const std::string empty = empty_dynamic_timeline_message(timeline_kind(area), "");
    const auto account = active_account();
    if (kept.empty() && !empty.empty()) {
        SetStatusText(empty);
        services_.speaker->speak(empty);
    } else if (account && platform_timeline_load_limit(settings(), &*account) > 40) {
        play_sound_event("retrieval_complete");
        services_.speaker->speak(area + " retrieval complete, " + std::to_string(received) +
                                 " posts retrieved");
    }
}

// Puts back whatever was cached, so that a failed refresh does not cost the user the list, and
// then reports the reason.
void MainFrame::on_area_load_failed(const std::string& key, const std::string& area,
                                    const std::string& error, bool announce) {
    finish_load_task({key, area});
    const std::string message = "Could not load " + area + ". " + error;
    // erase returns how many entries it removed, so this both tests and clears the user's
    // outstanding request. The next automatic refresh that fails is then silent again.
    const bool asked = refreshes_to_answer_.erase({key, area}) > 0;
    if (key == active_account_key_ && area == selected_area()) {
        auto& memory = cache_->timeline_cache();
        std::optional<TimelineItems> items;
        if (const auto it = memory.find(area); it != memory.end())
            items = it->second;
        else
            items = cache_->load_persistent_timeline_cache(area);
        if (items && !items->empty()) {
            memory[area] = *items;
            // Passing from_cache as true makes show_statuses skip the startup announcement, so it
            // is scheduled separately. No live result is coming to trigger it.
            show_statuses(area, *items, true, false);
            schedule_startup_timeline_announcement(area);
        } else {
            // With nothing to fall back on, an empty list is recorded and shown. Passing
            // from_cache as false lets show_statuses end the pending startup focus, as there is no
            // post to land on.
            memory[area] = {};
            show_statuses(area, {}, false, false);
        }
        // Set after show_statuses, which writes its own status line and would otherwise replace
        // the error.
        SetStatusText(message);
        // The reason is what the user can act on (sign in again, wait): heard too.
        if (asked || announce) services_.speaker->speak(message);
        return;
    }
    // A failure in a timeline that is not on screen is not spoken, so that it does not interrupt
    // what the user is reading.
    SetStatusText(message);
}

// Fills memory with the remaining core timelines, silently. The selected one is left to
// load_current_area, and those already in memory are skipped. Bluesky accounts are not preloaded.
void MainFrame::preload_core_timelines() {
    const auto account = active_account();
    if (!client_ || !account || is_bluesky_account(*account)) return;
    const std::string selected = selected_area();
    for (const auto& area : preload_timelines()) {
        if (area == selected || cache_->timeline_cache().count(area)) continue;
        refresh_area_in_background(area, false);
    }
}

namespace {

// Climbs from the focused window through its parents, because the focus may rest on a child inside
// a composite control. A null focus gives false.
bool focus_within(wxWindow* focus, wxWindow* control) {
    for (wxWindow* w = focus; w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

}  // namespace

void MainFrame::on_where_am_i() {
    const auto account = active_account();
    // The name falls back to the instance when the account has no display name, so something
    // identifying is spoken in both cases.
    const std::string name = !account                        ? "No account"
                             : account->display_name.empty() ? account->instance
                                                             : account->display_name;
    const std::string label = timeline_label(selected_area());
    wxWindow* focus = wxWindow::FindFocus();
    std::string location;
    if (focus && focus_within(focus, accounts_list_)) {
        const int row = accounts_list_->GetSelection();
        location = row < 0 ? "accounts list"
                           : "accounts list, " + accounts_list_->GetString(row).utf8_string();
    } else if (focus && focus_within(focus, areas_)) {
        location = label + " timeline";
    } else if (focus && focus_within(focus, posts_)) {
        const int count = posts_count();
        // The index counts from zero and speech from one: index 0 in a list of 25 is read as "post
        // 1 of 25". An empty list leaves the numbers out.
        location = count == 0
                       ? label + " timeline, posts list"
                       : label + " timeline, post " + std::to_string(selected_post_index() + 1) +
                             " of " + std::to_string(count);
    } else {
        // For any other control its accessible name is added to the timeline label. Without a
        // focus or a name, the label alone is spoken.
        const std::string control = focus ? platform::accessible_name(focus).utf8_string() : "";
        location = control.empty() ? label + " timeline" : label + " timeline, " + control;
    }
    const std::string text = "Account name " + name + ", " + location;
    SetStatusText(text);
    services_.speaker->speak(text);
}

void MainFrame::on_repeat_focused_item() {
    wxWindow* focus = wxWindow::FindFocus();
    std::string text;
    if (focus && focus_within(focus, accounts_list_)) {
        if (const int row = accounts_list_->GetSelection(); row >= 0)
            text = accounts_list_->GetString(row).utf8_string();
    } else if (focus && focus_within(focus, areas_)) {
        if (areas_->GetSelection() >= 0) text = timeline_label(selected_area());
    }
    // Reached with empty text both when the focus is elsewhere and when the focused accounts or
    // timeline list has no selection. The selected post is then the item to repeat.
    if (text.empty() && posts_count() > 0)
        text = posts_->GetString(unsigned(selected_post_index())).utf8_string();
    if (text.empty()) text = "Nothing to repeat";
    SetStatusText(text);
    services_.speaker->speak(text);
}

void MainFrame::on_repeat_last_output() {
    // muted is tested first, so a muted speaker is not asked to repeat anything. The status line
    // shows the notice either way.
    if (services_.speaker->muted() || !services_.speaker->repeat_last_output()) {
        SetStatusText("No spoken message to repeat");
        services_.speaker->speak("No spoken message to repeat");
    }
}

namespace {

// remember_current_position and handle_post_focus both take identities from here, so the positions
// they save for one timeline have the same form.
std::string identity_in(const std::string& area, const Json& item) {
    return area == UNIFIED_VIEW_NAME ? united_timeline_item_identity(item)
                                     : timeline_item_identity(item);
}

// Finds the post whose content a row presents: a notification row leads to its status, and a boost
// to the boosted post. A notification without a status gives an empty object, which is static
// because a reference to it is returned. Other results point into item and last only as long as it
// does.
const Json& shown_post_of(const Json& item) {
    static const Json none = Json::object();
    const Json* post = &item;
    if (item.contains("notification")) {
        const auto status = item.find("status");
        post = status != item.end() && status->is_object() ? &*status : &none;
    }
    const auto boost = post->find("reblog");
    return boost != post->end() && boost->is_object() && !boost->empty() ? *boost : *post;
}

}  // namespace

// Saves nothing unless the rows on screen belong to current_area_. During a switch the list can
// still hold another timeline's posts, and their identity would be stored under the wrong name.
void MainFrame::remember_current_position() {
    const int row = actual_selected_post_index();
    if (row < 0 || size_t(row) >= current_statuses_.size() ||
        current_statuses_area_ != current_area_)
        return;
    const std::string identity = identity_in(current_area_, *current_statuses_[size_t(row)]);
    if (identity.empty()) return;
    timeline_positions(block())[current_area_] = identity;
    save_position_soon();
}

// Saves the reading position and schedules the row's sound. The two have separate time limits, so
// moving quickly through the list can skip sounds while each new row's position is still recorded.
void MainFrame::handle_post_focus(int row) {
    if (row < 0 || size_t(row) >= current_statuses_.size()) return;
    const Json& item = *current_statuses_[size_t(row)];
    const Json& post = shown_post_of(item);
    const std::string id = id_member(post, "id");
    std::string identity = identity_in(current_area_, item);
    if (identity.empty()) identity = id;
    const auto now = services_.clock->monotonic();
    if (!identity.empty()) {
        // Repeated focus events for the same row are ignored for 250 ms, counted from the last one
        // handled. A repeat after 100 ms does nothing; one after 300 ms is handled again. A
        // different row passes at once.
        const auto triple = std::make_tuple(current_area_, row, identity);
        if (last_handled_post_focus_ == triple &&
            now - last_handled_post_focus_time_ < std::chrono::milliseconds(250))
            return;
        last_handled_post_focus_ = triple;
        last_handled_post_focus_time_ = now;
        timeline_positions(block())[current_area_] = identity;
        save_position_soon();
    }
    // At least 150 ms must separate scheduled sounds. With focus moves at 0, 100 and 200 ms, the
    // first and third pass and the second is skipped. The time is noted on scheduling, not on
    // playing.
    if (now - last_row_sound_time_ < std::chrono::milliseconds(150)) return;
    last_row_sound_time_ = now;
    const auto sound_identity =
        std::make_pair(current_area_, id.empty() ? std::to_string(row) : id);
    pending_row_sound_identity_ = sound_identity;
    // The timer captures the identity and no reference to the post, because the list can be
    // replaced before it fires. It looks up the selected row again and plays only if that is still
    // the same post in the same timeline.
    row_sound_timer_ = services_.scheduler->make_timer([this, sound_identity] {
        if (pending_row_sound_identity_ != sound_identity) return;
        const int selected = actual_selected_post_index();
        if (selected < 0 || size_t(selected) >= current_statuses_.size()) return;
        const Json& now_post = shown_post_of(*current_statuses_[size_t(selected)]);
        const std::string now_id = id_member(now_post, "id");
        if (std::make_pair(current_area_, now_id.empty() ? std::to_string(selected) : now_id) !=
            sound_identity)
            return;
        play_row_sound(now_post);
    });
    if (row_sound_timer_) row_sound_timer_->start(shell::Milliseconds(75));
}

// A null or empty key means the active account. Names are compared in lower case on both sides,
// and a match in any one of a mention's three fields is enough.
bool MainFrame::status_mentions_account(const Json& post, const AccountKey& key) {
    const auto account = key && !key->empty() ? account_by_key(*key) : active_account();
    if (!account || !post.is_object()) return false;
    std::set<std::string> names;
    const std::string display = base::to_lower_unicode(account->display_name);
    // "Reader@Host" gives "reader@host" and "reader"; a name without "@" gives itself twice, which
    // the set reduces to one. Empty names are left out, since they would match any mention with an
    // empty field.
    for (std::string name : {display, display.substr(0, display.find('@')),
                             base::to_lower_unicode(account->account_id)})
        if (!name.empty()) names.insert(name);
    const auto mentions = post.find("mentions");
    if (mentions == post.end() || !mentions->is_array()) return false;
    for (const auto& mention : *mentions) {
        if (!mention.is_object()) continue;
        for (const char* field : {"acct", "username", "id"})
            if (names.count(base::to_lower_unicode(id_member(mention, field)))) return true;
    }
    return false;
}

// Plays at most one sound, the first that applies, so the order of the tests is their priority. A
// bookmarked post with an image plays the bookmark sound only. A post that matches nothing is
// silent.
void MainFrame::play_row_sound(const Json& post) {
    if (!should_play_timeline_sound(selected_area())) return;
    // The type is checked before the value is read, because get<bool> throws on a null or any
    // other type.
    const auto flag = [&](const char* key) {
        const auto it = post.find(key);
        return it != post.end() && it->is_boolean() && it->get<bool>();
    };
    const auto attachment_of = [&](const char* type) {
        const auto media = post.find("media_attachments");
        if (media == post.end() || !media->is_array()) return false;
        for (const auto& attachment : *media)
            if (attachment.is_object() && attachment.value("type", "") == type) return true;
        return false;
    };
    const std::string visibility = base::to_lower_ascii(id_member(post, "visibility"));
    const char* sound = nullptr;
    if (visibility == "direct")
        sound = "focus_over_message";
    else if (selected_area() != "Mentions" && status_mentions_account(post))
        sound = "focus_over_mention";
    else if (flag("favourited") || flag("favorited"))
        sound = "focus_over_like";
    else if (flag("bookmarked"))
        sound = "focus_over_bookmark";
    else if (attachment_of("image"))
        sound = "image";
    else if (attachment_of("audio") || !extract_playable_media(post).empty())
        sound = "media";
    else if (post.contains("poll") && post["poll"].is_object())
        sound = "poll";
    if (sound) play_sound_event(sound);
}

std::vector<int> MainFrame::chosen_columns() { return selected_post_column_indices(block()); }

// Turns a timeline's items into rows: picks a window, unwraps, filters and removes duplicates,
// then either repaints changed texts in place or refills the control and restores the selection.
// Which position is restored depends on whether a switch to this timeline is still settling.
void MainFrame::show_statuses(const std::string& area, const TimelineItems& items, bool from_cache,
                              bool announce) {
    if (area != selected_area()) {
        diagnostics_->log("show_statuses_area_mismatch_ignored", {{"area", area}});
        return;
    }
    if (area == current_area_) update_window_title();
    // Copied before current_statuses_ is replaced, so that the old and new identities can be
    // compared below.
    const TimelineItems old = current_statuses_;
    std::vector<std::string> keys;
    int noted_row = -1;
    const bool settling = switch_settling_for(area);
    // The current row is a useful anchor only if the list already shows this timeline. During a
    // switch the saved position is used instead.
    if (!settling && current_statuses_area_ == area) {
        noted_row = actual_selected_post_index();
        if (noted_row >= 0 && size_t(noted_row) < current_statuses_.size())
            keys = timeline_item_position_keys(*current_statuses_[size_t(noted_row)]);
    }
    TimelineItems window = cache_->display_window_for_timeline(area, items, keys);
    // Reversal comes after the window is chosen, so it changes the order of the rows but not which
    // ones are picked. The newest post is then the last row, hence the size minus one in the
    // fallbacks below.
    if (flag_value(settings(), "reverse_timelines")) std::reverse(window.begin(), window.end());

    TimelineItems shown;
    std::set<std::string> taken;
    for (const auto& item : window) {
        if (!is_record(item)) continue;
        // An item that carries a status is reduced to that status, and one with a type is then
        // wrapped again with both parts. {type: "mention", status: S} becomes {status: S,
        // notification: the item}. An item already holding "notification" is not unwrapped a
        // second time.
        TimelineItem post = item;
        if (const auto status = item->find("status");
            status != item->end() && status->is_object() && !item->contains("notification"))
            post = make_item(*status);
        TimelineItem row = post;
        if (const auto type = item->find("type");
            type != item->end() && !(type->is_string() && type->get<std::string>().empty()) &&
            !type->is_null())
            row = make_item(Json{{"status", *post}, {"notification", *item}});
        if (is_item_filtered(*row, area)) continue;
        const std::string identity = timeline_item_identity(*row);
        // The first of several equal items is kept. Items without an identity cannot be compared,
        // so they all stay. Filtered items were skipped before this and do not reserve their
        // identity.
        if (!identity.empty() && !taken.insert(identity).second) continue;
        shown.push_back(row);
    }
    // Equal identities mean that the control need not be refilled. Refilling would lose the
    // selection and make the list be read out afresh for no new content.
    const bool same = area == current_area_ && !settling && posts_ &&
                      current_statuses_area_ == area &&
                      timeline_item_identities(old) == timeline_item_identities(shown);
    current_statuses_ = shown;
    schedule_pending_quote_refreshes(area, current_statuses_);
    if (same && visible_row_repaint_allowed(area)) {
        // Same items, changed texts (a count, an edit, a nickname): rewrite only the rows
        // whose shown text differs. The records are shared, so the old items already
        // hold the new state: the list's own text is what to compare with.
        for (size_t row = 0; row < current_statuses_.size(); ++row)
            refresh_visible_post_row_at(int(row));
    }
    if (!same && posts_) {
        Json& account = block();
        const RowContext context =
            row_context(settings(), account, timeline_kind(area) == "conversation");
        const auto columns = chosen_columns();
        wxArrayString rows;
        for (const auto& item : current_statuses_)
            rows.Add(wxString::FromUTF8(single_row_text(context, *item, columns)));
        update_posts_control_name();
        // Freezing holds back repainting while the rows are exchanged.
        posts_->Freeze();
        posts_->Set(rows);
        posts_->Thaw();
        // With no rows there is no post to focus, so the switch is finished directly instead of
        // waiting for a selection to settle.
        if (settling && current_statuses_.empty()) {
            finish_timeline_switch(area, timeline_switch_generation_);
        } else if (settling) {
            const Json& positions = timeline_positions(account);
            const auto saved = positions.find(area);
            // Stays -1 when nothing is saved or the saved post is no longer in the list. Only the
            // reversed order then replaces it with the last row.
            int target = saved != positions.end() && saved->is_string()
                             ? timeline_position_index_in_items(current_statuses_,
                                                                {saved->get<std::string>()})
                             : -1;
            // Without a saved position the newest post is the one to land on.
            if (target < 0 && flag_value(settings(), "reverse_timelines"))
                target = int(current_statuses_.size()) - 1;
            pending_post_focus_index_ = target;
            settle_post_focus_after_timeline_switch(area);
        } else if (!current_statuses_.empty()) {
            // The same item, else the saved position, else the same row, else the first.
            int target =
                keys.empty() ? -1 : timeline_position_index_in_items(current_statuses_, keys);
            if (target < 0) {
                const Json& positions = timeline_positions(account);
                const auto saved = positions.find(area);
                if (saved != positions.end() && saved->is_string())
                    target = timeline_position_index_in_items(current_statuses_,
                                                              {saved->get<std::string>()});
            }
            // Keeping the same row helps when the post itself has gone. If row 7 was selected and
            // only 5 rows remain, the number no longer fits and the end that holds the newest post
            // is used.
            if (target < 0 && noted_row >= 0 && size_t(noted_row) < current_statuses_.size())
                target = noted_row;
            if (target < 0)
                target = flag_value(settings(), "reverse_timelines")
                             ? int(current_statuses_.size()) - 1
                             : 0;
            posts_->SetSelection(target);
        }
    }
    // Updated only now, because the tests for the noted row and for an unchanged list both need to
    // know which timeline was shown before.
    current_statuses_area_ = area;
    // Only a live result settles the startup focus; for cached rows the caller schedules the
    // announcement if no refresh follows. An empty live result ends the wait.
    if (startup_post_focus_pending_ && !from_cache) {
        if (current_statuses_.empty())
            startup_post_focus_pending_ = false;
        else
            schedule_startup_timeline_announcement(area);
    }
    // The number is that of the rows shown, after filtering and removing duplicates, so it can be
    // smaller than the number of items passed in.
    const std::string source = from_cache ? "from cache" : (!announce ? "refreshed" : "loaded");
    SetStatusText(area + " " + source + ". " + std::to_string(current_statuses_.size()) +
                  " items.");
}

}  // namespace quilmo::social
