// Posts whose quote a Mastodon server still has pending: each is read again on
// a fixed schedule until the quoted post arrives, and its timeline refreshed
// meanwhile, so the row the user reads ends up with the quote. After a quote
// post is sent its timeline is refreshed twice with a short repaint window.
#include "social/core/constants.h"
#include "social/core/mastodon_client.h"
#include "social/core/post_text.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/record_updates.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// The limits are the lengths of the delay tables, so a delay added to a table adds one more check
// or refresh and the index can never run past the end.
constexpr int POST_CHECKS = int(PENDING_QUOTE_REFRESH_DELAYS_MS.size());
constexpr int AREA_REFRESHES = int(PENDING_QUOTE_AREA_REFRESH_DELAYS_MS.size());
constexpr int QUOTE_SEND_REFRESH_MS[] = {1200, 4500};
// Long enough to cover both refreshes above: the second starts 4.5 seconds after sending, which
// leaves it 3.5 seconds to load and repaint its row.
constexpr double QUOTE_SEND_REPAINT_SECONDS = 8;

// The post an item shows, where it lies: a wrapper's status, else the item, then its boost.
Json* shown_post(Json& item) {
    // Returns a pointer into the item itself, so writing through it changes the timeline's own
    // record. The wrapper is opened before the boost: a notification about a boosted post leads
    // through its status to the post inside reblog.
    Json* post = &item;
    if (const auto status = item.find("status"); status != item.end() && status->is_object())
        post = &*status;
    if (const auto boost = post->find("reblog"); boost != post->end() && boost->is_object())
        post = &*boost;
    return post;
}

}  // namespace

// Keys are worked out afresh from each account's snapshot. Null means the account is no longer
// there, which delayed callers must expect; a returned pointer keeps the account alive for a
// worker.
std::shared_ptr<SharedAccount> MainFrame::shared_account(const std::string& key) const {
    for (const auto& shared : accounts_)
        if (account_key(shared->snapshot()) == key) return shared;
    return nullptr;
}

void MainFrame::schedule_pending_quote_refreshes(const std::string& area,
                                                 const TimelineItems& items,
                                                 const std::string& key) {
    const std::string account = key.empty() ? active_account_key_ : key;
    const auto shared = shared_account(account);
    if (!shared || shared->snapshot().platform == "bluesky") return;
    bool found = false;
    for (const auto& item : items) {
        if (!is_record(item)) continue;
        const Json post = display_status_from_item(*item);
        if (!quote_is_pending(post)) continue;
        // Set before the id is looked at, so a pending post without an id, which cannot be read
        // singly, still gets its timeline refreshed.
        found = true;
        const std::string id = id_member(post, "id");
        // The insert fails for a post already being followed, so reloading a timeline does not
        // start a second chain of reads for the same account, area and post.
        if (id.empty() || !pending_quote_refreshes_.insert({account, area, id}).second) continue;
        after(PENDING_QUOTE_REFRESH_DELAYS_MS[0],
              [this, account, area, id] { refresh_pending_quote_status(account, area, id, 0); });
    }
    const LoadToken token{account, area};
    // With no quote pending any more the count is dropped, so a later pending quote in this
    // timeline starts again from the first delay.
    if (!found) {
        pending_quote_area_refresh_attempts_.erase(token);
        pending_quote_area_refreshes_.erase(token);
        return;
    }
    const int count = pending_quote_area_refresh_attempts_[token];
    // At most one refresh waits per timeline, and no more than AREA_REFRESHES are made in a run.
    // The count is raised when the refresh fires, not here.
    if (count >= AREA_REFRESHES || !pending_quote_area_refreshes_.insert(token).second) return;
    after(PENDING_QUOTE_AREA_REFRESH_DELAYS_MS[size_t(count)],
          [this, account, area, count] { refresh_pending_quote_area(account, area, count); });
}

// A fresh load can still report a quote as pending although a single read has already brought it.
// The quotes found in the known rows are carried over by post id, so the load does not take them
// away again.
void MainFrame::keep_arrived_quotes(const TimelineItems& known, TimelineItems& items) {
    std::map<std::string, const Json*> arrived;
    for (const auto& item : known) {
        if (!is_record(item)) continue;
        const Json* post = shown_post(*item);
        const auto quote = post->find("quote");
        const std::string id = id_member(*post, "id");
        // Only a filled quote object that is no longer pending counts as arrived. The pointers
        // stored here lead into the known rows, which do not change during this call.
        if (!id.empty() && quote != post->end() && quote->is_object() && !quote->empty() &&
            !quote_is_pending(*post))
            arrived[id] = post;
    }
    if (arrived.empty()) return;
    for (auto& item : items) {
        if (!is_record(item)) continue;
        Json* post = shown_post(*item);
        if (!quote_is_pending(*post)) continue;
        const auto found = arrived.find(id_member(*post, "id"));
        if (found == arrived.end()) continue;
        // Both members are copied where the known post has them, so text built from either sees
        // the same quote.
        for (const char* member : {"quote", "quoted_status"})
            if (const auto value = found->second->find(member); value != found->second->end())
                (*post)[member] = *value;
    }
}

void MainFrame::refresh_quote_area(const std::string& area) {
    if (area == UNIFIED_VIEW_NAME) return;
    const Json& saved = dynamic_timelines(block());
    if (const auto config = saved.find(area); config != saved.end() && config->is_object()) {
        refresh_dynamic_timeline(area, false);
        return;
    }
    // Areas outside the timeline order and temporary timelines are left alone. Saved dynamic
    // timelines were dealt with above, as they have their own way of loading.
    if (std::find(timeline_order_.begin(), timeline_order_.end(), area) == timeline_order_.end() ||
        temporary_timeline_configs_.count(area))
        return;
    refresh_area_in_background(area, false);
}

void MainFrame::refresh_pending_quote_area(const std::string& key, const std::string& area,
                                           int attempt) {
    const LoadToken token{key, area};
    // Cleared before the refresh, because the load that follows must be able to schedule the next
    // one. The attempt counts even if the user is elsewhere and nothing is refreshed.
    pending_quote_area_refreshes_.erase(token);
    pending_quote_area_refresh_attempts_[token] = attempt + 1;
    if (key == active_account_key_ && area == selected_area()) refresh_quote_area(area);
}

void MainFrame::refresh_pending_quote_status(const std::string& key, const std::string& area,
                                             const std::string& id, int attempt) {
    // Looked up again on each attempt, as the account may have been removed during the delay.
    const auto shared = shared_account(key);
    if (!shared || shared->snapshot().platform == "bluesky") return;
    struct Reply {
        bool failed = false;
        std::optional<Json> post;
    };
    // Every earlier read has answered: their tasks can go.
    if (quote_reads_in_flight_ == 0) quote_tasks_.clear();
    // Goes up here and down first thing in the answer. At zero no task is still at work, which is
    // the only time the list of tasks may be emptied.
    ++quote_reads_in_flight_;
    auto task = std::make_unique<shell::BackgroundTask>(*services_.scheduler,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    task->run(
        [shared, id, renewed = renewed_tokens_saver()](const shell::TaskContext&) {
            Reply reply;
            try {
                // The read uses a client made for this very account, since the user may have
                // switched to another one during the delay.
                const auto client = create_client(shared, renewed);
                auto* mastodon = dynamic_cast<MastodonClient*>(client.get());
                if (!mastodon) return reply;
                Json post = mastodon->status(id);
                if (post.is_object()) reply.post = std::move(post);
            } catch (const std::exception&) {
                reply.failed = true;
            }
            return reply;
        },
        [this, key, area, id, attempt](Reply reply) {
            --quote_reads_in_flight_;
            if (reply.post)
                on_pending_quote_status_refreshed(key, area, id, *reply.post, attempt);
            else if (reply.failed)
                finish_pending_quote_refresh(key, area, id);
        });
    quote_tasks_.push_back(std::move(task));
}

void MainFrame::finish_pending_quote_refresh(const std::string& key, const std::string& area,
                                             const std::string& id) {
    // Once the entry is gone, a later load that still finds the quote pending may start a new
    // chain for this post.
    pending_quote_refreshes_.erase({key, area, id});
}

void MainFrame::on_pending_quote_status_refreshed(const std::string& key, const std::string& area,
                                                  const std::string& id, const Json& post,
                                                  int attempt) {
    // Saving and repainting both depend on the post still being in the cached timeline. The
    // repaint also needs that account and timeline to be the ones on screen.
    const bool replaced = replace_status_in_cache(key, area, id, post);
    if (replaced && cache_->should_cache_timeline(area, key))
        cache_->schedule_persistent_timeline_cache_save(
            area, cache_->timeline_cache_for_account(key)[area], key, CACHE_SAVE_AFTER_LOAD_MS);
    if (replaced && key == active_account_key_ && area == selected_area())
        refresh_visible_post_row(id);
    // With a table of three delays, attempts 0, 1 and 2 are made: after attempt 1 the test is 2 <
    // 3 and the third delay is used, after attempt 2 it is 3 < 3 and the chain ends even with the
    // quote still pending.
    if (quote_is_pending(post) && attempt + 1 < POST_CHECKS) {
        after(PENDING_QUOTE_REFRESH_DELAYS_MS[size_t(attempt + 1)], [this, key, area, id, attempt] {
            refresh_pending_quote_status(key, area, id, attempt + 1);
        });
        return;
    }
    finish_pending_quote_refresh(key, area, id);
}

void MainFrame::schedule_quote_post_send_refresh(const std::string& key, const std::string& area) {
    if (key.empty() || area.empty()) return;
    allow_visible_row_repaint(key, area, QUOTE_SEND_REPAINT_SECONDS);
    // Both timers start now, so the delays count from sending and the second refresh comes 3.3
    // seconds after the first. Each checks the account when it fires, and does nothing if the user
    // has switched.
    for (const int delay : QUOTE_SEND_REFRESH_MS)
        after(delay, [this, key, area] {
            if (key != active_account_key_ || !shared_account(key)) return;
            refresh_quote_area(area);
        });
}

}  // namespace quilmo::social
