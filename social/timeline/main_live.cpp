// Live updates and the outbox on the window's one-second tick: each account's
// worker (the Mastodon user stream, the Bluesky poll) queues events and wakes
// the window, which drains them into the caches, the United View and the
// visible rows, with a sound and at most five spoken announcements a second;
// the outbox tries its queued posts on a timer of its own, set for the next one
// due. The tick runs only while events or polled timelines wait, so an idle
// window sleeps, a post waiting for later included.
#include <algorithm>

#include <wx/listbox.h>

#include "base/text.h"
#include "social/commands/action_rules.h"
#include "social/core/bluesky_polling.h"
#include "social/core/diagnostic_log.h"
#include "social/core/outbox.h"
#include "social/core/storage.h"
#include "social/core/streaming.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Events beyond this stay queued for later drains: 40 waiting events go as 15, 15 and 10 if no
// more arrive. arm_live_tick keeps the tick going while the queue is not empty.
constexpr size_t TICK_EVENT_LIMIT = 15;
// Further announcements are counted in the status text but not spoken: with eight, the status bar
// says "8 new social updates." and the first five are read out.
constexpr size_t TICK_SPOKEN_LIMIT = 5;
// The length kept for a timeline that lives in memory only; those saved to disk use
// MAX_CACHED_ITEMS_PER_TIMELINE instead.
constexpr int UNCACHED_TIMELINE_LIMIT = 100;

bool is_direct(const Json& post) {
    return base::to_lower_ascii(id_member(post, "visibility")) == "direct";
}

// The result points into the object passed in, so it is valid only as long as that object is. A
// missing key, a JSON null and a value that is not an object all give a null pointer, so callers
// need one test.
const Json* record_in(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

// One account's live worker, whichever network it watches.
struct MainFrame::LiveWorker {
    // start_streaming_now fills exactly one of the two, by the account's platform.
    std::unique_ptr<StreamingWorker> stream;
    std::unique_ptr<BlueskyPollingWorker> poll;
    // A wait of zero makes this a question rather than a wait, so the window does not block on a
    // running worker. An entry with neither worker counts as ended and can be cleared away.
    bool ended() {
        if (stream) return stream->join_for(std::chrono::milliseconds(0));
        return poll ? poll->join_for(std::chrono::milliseconds(0)) : true;
    }
};

// The queue, the stop event and the outbox come first because the timers and the notify callback
// made below use them. Both timers are made through the scheduler and end by arming themselves
// again if there is still something to wait for.
void MainFrame::start_live_tick() {
    stream_events_ = std::make_shared<StreamEventQueue>();
    stream_stop_ = std::make_shared<StopEvent>(services_.clock);
    outbox_ = std::make_shared<OutboxQueue>(data_folder_,
                                            OutboxQueue::Services{services_.clock, diagnostics_});
    tick_timer_ = services_.scheduler->make_timer([this] {
        process_stream_events();
        arm_live_tick();
    });
    // A worker's event is drained at once, unless a drain came less than a
    // second ago: then the running tick takes it, which keeps bursts paced.
    std::weak_ptr<bool> alive = alive_;
    // The callback itself only posts to the scheduler; the members are touched in the posted
    // function. There the liveness token is tested first, since closed_ and tick_timer_ may be
    // read only while the window exists.
    stream_events_->set_notify([scheduler = services_.scheduler, alive, this] {
        scheduler->post([alive, this] {
            if (!alive.lock() || closed_ || !tick_timer_ || tick_timer_->is_running()) return;
            process_stream_events();
            // Starting the tick after the drain opens the one-second pause: events that come while
            // it runs find is_running true and are left to its callback.
            tick_timer_->start(shell::Milliseconds(1000));
        });
    });
    // The first tick runs whatever is waiting; after it, arm_live_tick decides whether another is
    // needed.
    if (tick_timer_) tick_timer_->start(shell::Milliseconds(1000));
    outbox_timer_ = services_.scheduler->make_timer([this] {
        process_outbox_retries();
        arm_outbox_timer();
    });
    arm_outbox_timer();
}

// Polled timelines count as well as queued events, because process_stream_events ends by polling
// them and so needs the tick even when no event arrives.
void MainFrame::arm_live_tick() {
    if (closed_ || !tick_timer_ || tick_timer_->is_running()) return;
    if (stream_events_->size() > 0 || has_polled_dynamic_timelines())
        tick_timer_->start(shell::Milliseconds(1000));
}

void MainFrame::arm_outbox_timer() {
    using shell::Milliseconds;
    using std::chrono::duration_cast;
    // While a post is being sent the timer is left alone; finish_outbox_retry clears the flag and
    // arms it again.
    if (closed_ || !outbox_timer_ || outbox_processing_) return;
    // The old timer is stopped before the queue is asked, so that if nothing is due any more no
    // wake-up is left over from an earlier job.
    outbox_timer_->stop();
    const auto due = outbox_->next_due();
    if (!due) return;
    // The due time is on the wall clock, so an overdue job gives a negative delay, which the clamp
    // below lifts to one second. A job due in five hours is cut to 3,600,000 ms: the timer wakes
    // after an hour, finds nothing due and is armed again.
    Milliseconds delay = duration_cast<Milliseconds>(*due - services_.clock->now());
    // process_outbox_retries turns away a check that comes too soon after the last one, so waking
    // earlier would achieve nothing. The wait is stretched to what remains of that interval,
    // measured on the monotonic clock, which changes to the wall clock do not move.
    if (last_outbox_check_)
        delay = std::max(delay, duration_cast<Milliseconds>(
                                    std::chrono::seconds(OUTBOX_CHECK_INTERVAL_SECONDS) -
                                    (services_.clock->monotonic() - *last_outbox_check_)));
    // A second at least, as the window's first try after the start; an hour at
    // most, so a wall clock set back or forward is looked at again.
    outbox_timer_->start(std::clamp(delay, Milliseconds(1000), Milliseconds(3600 * 1000)));
}

// The notify callback goes first so that no new drain is posted while the rest is taken down, and
// the stop event is set before the workers are destroyed so that they have been told to end. The
// null checks let this run even if start_live_tick never did.
void MainFrame::stop_live_updates() {
    if (stream_events_) stream_events_->set_notify({});
    if (tick_timer_) tick_timer_->stop();
    if (outbox_timer_) outbox_timer_->stop();
    if (stream_stop_) stream_stop_->set();
    live_workers_.clear();
    live_failing_.clear();
    if (outbox_task_) outbox_task_->cancel();
}

void MainFrame::start_streaming() { start_streaming_now(false); }

// Can be called again at any time: accounts whose worker still runs are left alone, and only the
// missing workers are started.
void MainFrame::start_streaming_now(bool from_menu) {
    if (accounts_.empty()) {
        show_error("Add an account before starting streaming.");
        return;
    }
    // All workers share one stop event, and stop_streaming leaves it set. New workers given that
    // event would be told to stop from the outset, so they get a fresh one, while the old workers
    // keep the one that was set.
    if (stream_stop_->is_set()) stream_stop_ = std::make_shared<StopEvent>(services_.clock);
    std::set<std::string> signed_in;
    for (const auto& shared : accounts_) signed_in.insert(account_key(shared->snapshot()));
    // Workers that have ended, or whose account is gone, are removed before the loop below.
    // Otherwise the key of an ended worker would still be found there and its account would not be
    // started again.
    for (auto it = live_workers_.begin(); it != live_workers_.end();)
        it = it->second->ended() || !signed_in.count(it->first) ? live_workers_.erase(it)
                                                                : std::next(it);
    int started = 0;
    for (const auto& shared : accounts_) {
        const Account account = shared->snapshot();
        const std::string key = account_key(account);
        if (live_workers_.count(key) || needs_sign_in(account)) continue;
        auto worker = std::make_unique<LiveWorker>();
        if (account.platform == "bluesky") {
            std::weak_ptr<bool> alive = alive_;
            // Called on the worker's thread, which may outlive the window: it
            // reaches the window only through the scheduler and the liveness token.
            worker->poll = std::make_unique<BlueskyPollingWorker>(
                shared, stream_events_, stream_stop_, renewed_tokens_saver());
            worker->poll->start();
        } else {
            worker->stream =
                std::make_unique<StreamingWorker>(shared, stream_events_, stream_stop_);
            worker->stream->start();
        }
        live_workers_[key] = std::move(worker);
        ++started;
    }
    const int running = int(live_workers_.size());
    if (started > 0)
        SetStatusText("Streaming " + std::to_string(running) +
                      (running == 1 ? " account." : " accounts."));
    // Only a request from the menu is announced; a start through start_streaming changes the
    // status text at most.
    if (from_menu) announce(started == 0 ? "Streaming already running" : "Streaming started");
    diagnostics_->log("streaming_started", {{"started", started}, {"running", running}});
}

void MainFrame::stop_streaming() {
    // The event is shared, so setting it once reaches every worker. It stays set, which is how
    // start_streaming_now knows to make a new one.
    stream_stop_->set();
    live_workers_.clear();
    // A new worker starts afresh: what the old ones told is no longer so.
    live_failing_.clear();
    SetStatusText("Streaming stopped.");
    services_.speaker->speak("Streaming stopped");
}

// The shared stop event is not set here, as that would end the other accounts' workers too.
// Forgetting the failure mark lets a later worker for the same key report its first failure.
void MainFrame::stop_streaming_for_account(const std::string& key) {
    // That account's worker alone: the others keep their streams.
    live_workers_.erase(key);
    live_failing_.erase(key);
}

// A missing or empty key stands for the active account. The result is true only if that account is
// the active one, this window is active and the focused control lies somewhere inside it; with no
// focused control it is false.
bool MainFrame::speech_is_in_active_account_context(const AccountKey& key) {
    if (key && !key->empty() && *key != active_account_key_) return false;
    if (!IsActive()) return false;
    for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
        if (focus == this) return true;
    return false;
}

// An account that cannot be found gives no prefix. Without a display name the instance is used;
// the number of accounts and the focus context are passed on to the shared rule that words the
// prefix.
std::string MainFrame::speech_account_prefix(const AccountKey& key) {
    const auto account = key && !key->empty() ? account_by_key(*key) : active_account();
    if (!account) return "";
    const std::string name =
        account->display_name.empty() ? account->instance : account->display_name;
    return social::speech_account_prefix(name, int(accounts_.size()),
                                         speech_is_in_active_account_context(key));
}

std::string MainFrame::live_announcement(const std::string& label, const Json& post,
                                         const std::string& key) {
    Json& account = block(key);
    const RowContext context = row_context(settings(), account);
    return format_stream_announcement(context, label, post, speech_account_prefix(key),
                                      speech_is_in_active_account_context(key));
}

// Puts the item at the front and returns true only if it was new. Callers rely on that result to
// keep a repeated event from being sounded, spoken or shown a second time.
bool MainFrame::add_item_to_cache(const std::string& area, const Json& item,
                                  const AccountKey& key) {
    const std::string account = key && !key->empty() ? *key : active_account_key_;
    // The active account's timelines are reached through a different call from those of the
    // others, so the right map has to be chosen before anything is looked up. An empty account
    // falls back to the active one's map.
    auto& caches = account == active_account_key_ || account.empty()
                       ? cache_->timeline_cache()
                       : cache_->timeline_cache_for_account(account);
    const bool on_disk = cache_->should_cache_timeline(area, account);
    // The saved timeline must be loaded before caches[area] is used, since that lookup creates an
    // empty list. Without the load, the save below would be given a list holding only this one
    // item.
    if (on_disk && !caches.count(area)) cache_->load_persistent_timeline_cache(area, account);
    TimelineItems& items = caches[area];
    const std::string identity =
        area == UNIFIED_VIEW_NAME ? united_timeline_item_identity(item) : startup_item_id(item);
    // An item without an identity cannot be compared, so it is inserted without a duplicate check.
    // The United View has its own identity rule, as it mixes items from several timelines.
    if (!identity.empty())
        for (const auto& existing : items)
            if (is_record(existing) &&
                (area == UNIFIED_VIEW_NAME ? united_timeline_item_identity(*existing)
                                           : startup_item_id(*existing)) == identity)
                return false;
    items.insert(items.begin(), make_item(item));
    const size_t limit = on_disk ? size_t(MAX_CACHED_ITEMS_PER_TIMELINE) : UNCACHED_TIMELINE_LIMIT;
    // New items enter at the front, so the cut takes the far end: an uncached timeline of 100
    // grows to 101 and loses its last item.
    if (items.size() > limit) items.resize(limit);
    if (on_disk) cache_->schedule_persistent_timeline_cache_save(area, items, account);
    schedule_pending_quote_refreshes(area, {items.front()}, account);
    return true;
}

// Returns false, with nothing added, if there is no account, its United View is off, the source
// timeline is not among its chosen sources, or the item is already there.
bool MainFrame::add_item_to_unified_view(const std::string& source_area, const Json& item,
                                         const AccountKey& key, bool refresh_visible) {
    const std::string account = key && !key->empty() ? *key : active_account_key_;
    if (account.empty() || !unified_view_enabled(account)) return false;
    const auto sources = unified_view_sources(account);
    if (std::find(sources.begin(), sources.end(), source_area) == sources.end()) return false;
    if (!add_item_to_cache(UNIFIED_VIEW_NAME, item, account)) return false;
    auto& caches = account == active_account_key_ ? cache_->timeline_cache()
                                                  : cache_->timeline_cache_for_account(account);
    // The item was just put at the front, but the other sources may hold newer ones, so the list
    // is put back in order.
    caches[UNIFIED_VIEW_NAME] = sort_unified_items(caches[UNIFIED_VIEW_NAME]);
    if (refresh_visible && account == active_account_key_ && selected_area() == UNIFIED_VIEW_NAME)
        append_unified_visible_item(item);
    return true;
}

// Notifications are recognised by their "type" and wrapped, so that rows and filters find both the
// post and the notification. One without a post uses itself as the "status", which keeps that
// field an object.
TimelineItem MainFrame::shown_item_for(const Json& item) {
    if (item.contains("type")) {
        const Json* status = record_in(item, "status");
        return make_item(Json{{"status", status ? *status : item}, {"notification", item}});
    }
    return make_item(item);
}

void MainFrame::insert_live_row(const TimelineItem& item) {
    const bool at_end = flag_value(settings(), "reverse_timelines");
    insert_visible_post_row_preserving_selection(at_end ? int(current_statuses_.size()) : 0, item);
}

// The rows on screen are searched separately from the cache, so an item already shown does not get
// a second row. Despite the name, the row goes to the top unless timelines are reversed.
void MainFrame::append_unified_visible_item(const Json& item) {
    if (!posts_ || selected_area() != UNIFIED_VIEW_NAME || !item.is_object()) return;
    const TimelineItem shown = shown_item_for(item);
    const std::string identity = united_timeline_item_identity(*shown);
    for (const auto& existing : current_statuses_)
        if (is_record(existing) && united_timeline_item_identity(*existing) == identity) return;
    insert_live_row(shown);
    SetStatusText("United View updated. " + std::to_string(current_statuses_.size()) + " items.");
}

void MainFrame::insert_visible_post_row_preserving_selection(int row, const TimelineItem& item) {
    if (!posts_ || !is_record(item)) return;
    // The selection and its identity are read before the insert, because afterwards the row
    // numbers have shifted.
    const int selected = actual_selected_post_index();
    const std::string identity = selected >= 0 && size_t(selected) < current_statuses_.size()
                                     ? timeline_item_identity(*current_statuses_[size_t(selected)])
                                     : "";
    // The earlier value is kept and put back, so a caller that had already suppressed selection
    // events does not find them switched on again.
    const bool suppressed = suppress_post_selection_events_;
    suppress_post_selection_events_ = true;
    posts_->Freeze();
    // Thaws the list and restores the flag on every way out, including the early return when
    // nothing is selected and an exception. A missed Thaw would leave the list box without
    // repainting.
    struct Restore {
        MainFrame& frame;
        bool suppressed;
        ~Restore() {
            frame.posts_->Thaw();
            frame.suppress_post_selection_events_ = suppressed;
        }
    } restore{*this, suppressed};
    row = std::clamp(row, 0, int(current_statuses_.size()));
    // current_statuses_ and the list box must hold the same item at the same index, so both are
    // changed at the same row.
    current_statuses_.insert(current_statuses_.begin() + row, item);
    posts_->Insert(wxString::FromUTF8(row_line(item)), unsigned(row));
    if (selected < 0) return;
    // With row 4 selected, an insert at row 0 moves the selection to 5, while an insert at row 20
    // leaves it at 4. If the selected item has an identity, the search below has the last word.
    int target = selected + (row <= selected ? 1 : 0);
    if (!identity.empty())
        for (size_t i = 0; i < current_statuses_.size(); ++i)
            if (timeline_item_identity(*current_statuses_[i]) == identity) target = int(i);
    if (target < int(posts_->GetCount())) posts_->SetSelection(target);
}

// A post without an id is ignored, and one already in Sent ends here, so it is not offered to the
// United View again. The false argument leaves rows of the United View on screen as they are.
void MainFrame::on_post_sent(const Json& post, const AccountKey& key) {
    if (!post.is_object() || startup_item_id(post).empty()) return;
    const std::string account = key && !key->empty() ? *key : active_account_key_;
    if (!add_item_to_cache("Sent", post, account)) return;
    add_item_to_unified_view("Sent", post, account, false);
    if (account == active_account_key_ && selected_area() == "Sent")
        show_statuses("Sent", cache_->timeline_cache()["Sent"], true, false);
}

// Keeps a post that also belongs to Messages or Mentions from being spoken twice. If that other
// timeline is silent, this returns false and the home announcement stands. A direct post is judged
// by Messages alone, even if it also mentions the account.
bool MainFrame::should_suppress_home_stream_speech(const Json& post, const std::string& key) {
    if (is_direct(post)) return should_speak_timeline("Messages", key);
    if (status_mentions_account(post, key)) return should_speak_timeline("Mentions", key);
    return false;
}

// Each new item goes through the same steps: cache, filter, United View, sound, speech, then a
// visible row if its account and timeline are on screen. Speech is collected and spoken at the
// end, so the limit covers the whole batch.
void MainFrame::process_stream_events() {
    if (!stream_events_) return;
    const auto events = stream_events_->take(TICK_EVENT_LIMIT);
    std::vector<std::string> announcements;
    std::string error;
    std::set<std::string> signed_in;
    for (const auto& shared : accounts_) signed_in.insert(account_key(shared->snapshot()));
    for (const auto& event : events) {
        const std::string key = event.account_key.empty() ? active_account_key_ : event.account_key;
        // An event may still be queued when its account is removed; it is dropped here so that no
        // cache is filled for it.
        if (!signed_in.count(key)) continue;
        const bool active = key == active_account_key_;
        const std::string shown = selected_area();
        const Json& data = event.data;
        if (event.event == "stream_error") {
            // Each error overwrites the one before, so the status text and the log entry below use
            // the last of the batch, while tell_live_updates sees each one.
            error = data.is_string() ? data.get<std::string>() : data.dump();
            tell_live_updates(key, false, error);
        } else if (event.event == "stream_working") {
            tell_live_updates(key, true);
        } else if (event.event == "update" && data.is_object()) {
            const bool added = add_item_to_cache("Home", data, key);
            // The filter is asked after the item is cached: a filtered post stays in the cache but
            // makes no sound, is not spoken and gets no row.
            const bool hidden = is_item_filtered(data, "Home", key);
            if (added && !hidden) {
                add_item_to_unified_view("Home", data, key);
                play_timeline_sound_event("home", "Home", key);
                if (should_speak_timeline("Home", key) &&
                    !should_suppress_home_stream_speech(data, key))
                    announcements.push_back(live_announcement("home post", data, key));
                if (active && shown == "Home") insert_live_row(make_item(data));
            }
        } else if (event.event == "notification" && data.is_object()) {
            const std::string type = id_member(data, "type");
            const Json* post = record_in(data, "status");
            // A reply or mention that carries no post cannot be shown as one, so it takes the
            // other branch and lands in Notifications.
            if ((type == "reply" || type == "mention") && post) {
                const bool direct = is_direct(*post);
                const bool added = add_item_to_cache("Mentions", data, key);
                const TimelineItem wrapper = shown_item_for(data);
                const bool hidden = is_item_filtered(*wrapper, "Mentions", key);
                bool message_added = false, message_hidden = false;
                // A direct mention is stored twice, as a notification in Mentions and as the bare
                // post in Messages, but only Messages gives it a sound and speech, so one event is
                // heard once.
                if (direct) {
                    message_added = add_item_to_cache("Messages", *post, key);
                    message_hidden = is_item_filtered(*post, "Messages", key);
                }
                if (direct && message_added && !message_hidden) {
                    add_item_to_unified_view("Messages", *post, key);
                    play_timeline_sound_event("messages", "Messages", key);
                    if (should_speak_timeline("Messages", key))
                        announcements.push_back(live_announcement("direct message", *post, key));
                } else if (!direct && added && !hidden) {
                    add_item_to_unified_view("Mentions", data, key);
                    play_timeline_sound_event("mentions", "Mentions", key);
                    if (should_speak_timeline("Mentions", key))
                        announcements.push_back(live_announcement("mention", *post, key));
                }
                // The post's id is the fallback only if the notification has no "id" field at all.
                std::string seen = id_member(data, "id");
                if (!data.contains("id")) seen = id_member(*post, "id");
                // Recorded even if the item was a duplicate or filtered, so the mark follows what
                // has arrived rather than what was shown.
                last_seen_startup_items(block(key))["Mentions"] = seen;
                // A direct mention still gets its row here when Mentions is on screen, although it
                // was announced as a message.
                if (active && shown == "Mentions" && added && !hidden) insert_live_row(wrapper);
                if (active && shown == "Messages" && message_added && !message_hidden)
                    insert_live_row(make_item(*post));
                save_settings_soon();
            } else {
                const bool added = add_item_to_cache("Notifications", data, key);
                const TimelineItem wrapper = shown_item_for(data);
                const bool hidden = is_item_filtered(*wrapper, "Notifications", key);
                if (added && !hidden) {
                    add_item_to_unified_view("Notifications", data, key);
                    play_timeline_sound_event("notification", "Notifications", key);
                    if (should_speak_timeline("Notifications", key)) {
                        Json& account = block(key);
                        announcements.push_back(
                            format_notification_announcement(row_context(settings(), account), data,
                                                             speech_account_prefix(key), false));
                    }
                    if (active && shown == "Notifications") insert_live_row(wrapper);
                }
                last_seen_startup_items(block(key))["Notifications"] = id_member(data, "id");
                save_settings_soon();
            }
        } else if (event.event == "message" && data.is_object()) {
            const bool added = add_item_to_cache("Messages", data, key);
            const bool hidden = is_item_filtered(data, "Messages", key);
            if (added && !hidden) {
                add_item_to_unified_view("Messages", data, key);
                play_timeline_sound_event("messages", "Messages", key);
                if (should_speak_timeline("Messages", key))
                    announcements.push_back(live_announcement("direct message", data, key));
                if (active && shown == "Messages") insert_live_row(make_item(data));
            }
            save_settings_soon();
        }
    }
    // New items take the status line ahead of an error in the same batch; the retry text appears
    // only if there is nothing to announce.
    if (!announcements.empty()) {
        const size_t n = announcements.size();
        SetStatusText(std::to_string(n) + " new social update" + (n == 1 ? "." : "s."));
        shell::SpeakOptions options;
        options.braille_immediate = true;
        for (size_t i = 0; i < n && i < TICK_SPOKEN_LIMIT; ++i)
            services_.speaker->speak(announcements[i], options);
    } else if (!error.empty()) {
        SetStatusText("Streaming connection will retry.");
    }
    poll_dynamic_timelines_if_due();
    if (!error.empty())
        diagnostics_->log("stream_event_error", {{"events", events.size()}, {"error", error}});
}

// live_failing_ holds the accounts already reported as failing, so only a change is announced.
// Error, error, working gives "stopped working", silence, "working again"; a working event from an
// account that was not failing says nothing.
void MainFrame::tell_live_updates(const std::string& key, bool working, const std::string& error) {
    if (working ? !live_failing_.erase(key) : !live_failing_.insert(key).second) return;
    std::string whose;
    if (accounts_.size() > 1)
        if (const auto account = account_by_key(key)) whose = " for " + account_label(*account);
    if (working)
        announce("Live updates" + whose + " are working again.");
    else
        announce("Live updates" + whose + " stopped working. " + failure_sentence(error) +
                 " QuilmoSocial keeps trying to reconnect.");
}

// ---- the outbox ----

std::vector<OutboxJob> MainFrame::outbox_jobs() {
    auto jobs = outbox_->jobs();
    if (std::string notice = outbox_->take_set_aside_notice(); !notice.empty()) announce(notice);
    return jobs;
}

OutboxQueue& MainFrame::outbox() { return *outbox_; }

// Starts at most one attempt, for one job, and returns while it runs in the background. The flag
// set below blocks a second attempt until finish_outbox_retry clears it.
void MainFrame::process_outbox_retries() {
    if (outbox_processing_ || closed_) return;
    const auto now = services_.clock->monotonic();
    if (last_outbox_check_ &&
        now - *last_outbox_check_ < std::chrono::seconds(OUTBOX_CHECK_INTERVAL_SECONDS))
        return;
    // Set before the queue is asked, so a check that finds nothing due also counts towards the
    // interval.
    last_outbox_check_ = now;
    const std::string id = outbox_->due_job_id();
    if (std::string notice = outbox_->take_set_aside_notice(); !notice.empty()) announce(notice);
    if (id.empty()) return;
    // Set only once there is a job to try. On the earlier returns it stays clear, so the caller
    // can arm the timer again at once.
    outbox_processing_ = true;
    // The worker reads the accounts as they are now; the job is sent from its own.
    // It shares the queue (and so its log): abandoned at the close, or after a data
    // move replaced the queue, it still finishes on a live one.
    std::vector<std::shared_ptr<SharedAccount>> accounts = accounts_;
    std::shared_ptr<OutboxQueue> queue = outbox_;
    const std::filesystem::path folder = data_folder_;
    outbox_task_ = std::make_unique<shell::BackgroundTask>(
        *services_.scheduler, shell::BackgroundTask::OnCancel::Abandon);
    outbox_task_->run(
        [queue, id, accounts, folder, renewed = renewed_tokens_saver()](const shell::TaskContext&) {
            return queue->attempt(id, [&](const OutboxJob& job) {
                const std::string key = id_member(job, "account_key");
                for (const auto& shared : accounts)
                    if (account_key(shared->snapshot()) == key) {
                        const auto client = create_client(shared, renewed);
                        return send_queued_post(*client, job, folder);
                    }
                // Reached when no account has the key stored in the job, for instance after it was
                // removed; the post is not sent from another account instead.
                throw std::runtime_error(
                    "The account for this queued post is no longer available.");
            });
        },
        [this](OutboxQueue::Attempt attempt) {
            // Any other outcome is passed over in silence, and finish_outbox_retry follows in
            // every case so that the queue moves on.
            if (attempt.outcome == OutboxQueue::Outcome::Sent)
                on_queued_post_sent(attempt.post, id_member(attempt.job, "account_key"),
                                    attempt.job);
            else if (attempt.outcome == OutboxQueue::Outcome::Failed)
                announce_outbox_failure(attempt.error);
            finish_outbox_retry();
        });
}

// The flag must be cleared first, because arm_outbox_timer returns at once while it is set.
void MainFrame::finish_outbox_retry() {
    outbox_processing_ = false;
    arm_outbox_timer();
}

bool MainFrame::request_outbox_retry_now(const std::string& id) {
    if (!outbox_->request_retry_now(id)) return false;
    // Forgetting the last check lifts the minimum interval, which could otherwise turn this
    // request away.
    last_outbox_check_.reset();
    process_outbox_retries();
    // If an attempt has started or was already running, this does nothing and finish_outbox_retry
    // arms the timer later; otherwise the timer is set for the next due job.
    arm_outbox_timer();
    return true;
}

void MainFrame::on_queued_post_sent(const Json& post, const std::string& key,
                                    const OutboxJob& job) {
    // A scheduled post is known by its time, not by the words of its message.
    const bool scheduled = outbox_job_is_scheduled(job);
    // A scheduled post has not been published yet, so it is not added to Sent or the United View.
    if (!scheduled) on_post_sent(post, key);
    const std::string message = scheduled ? OUTBOX_SCHEDULED_MESSAGE : OUTBOX_SENT_MESSAGE;
    SetStatusText(message);
    // The job's own success message only selects the sound; the status text and speech use the
    // fixed outbox wording. "Post sent" stands in if the job has none.
    std::string success = id_member(job, "success_message");
    if (success.empty()) success = "Post sent";
    play_success_sound(success, key);
    services_.speaker->speak(message);
    diagnostics_->log("queued_post_sent", {{"account", safe_cache_name(key)}});
}

void MainFrame::play_success_sound(const std::string& message, const AccountKey& key) {
    if (const std::string sound = success_sound_event(message); !sound.empty())
        play_sound_event(sound, key);
}

void MainFrame::announce_outbox_failure(const std::string& error) {
    // The reason is what the user must mend before Retry Now or an edit.
    std::string message = OUTBOX_FAILURE_MESSAGE;
    // The reason is trimmed and given a full stop unless it already ends a sentence: " Text is too
    // long " is added as "Text is too long.", while one ending in "?" is left as it is. A blank
    // reason leaves only the general message.
    if (const std::string reason = base::python_strip(error); !reason.empty()) {
        message += " " + reason;
        if (message.back() != '.' && message.back() != '!' && message.back() != '?') message += '.';
    }
    SetStatusText(message);
    services_.speaker->speak(message);
    diagnostics_->log("queued_post_permanent_failure", {{"error", error}});
}

}  // namespace quilmo::social
