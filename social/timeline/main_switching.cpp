// Switching timelines: a guarded request with speech, the switch that blanks the
// list until the new timeline fills it, and the settling that then focuses the
// saved row. Each switch raises a generation; the delayed steps of an older one
// find another generation and stop, so quick switching never pulls the focus
// back to a timeline the user has left.
#include <wx/listbox.h>

#include "shell/speech.h"
#include "social/core/diagnostic_log.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

namespace {

constexpr auto SWITCH_REPEAT_GUARD = std::chrono::milliseconds(250);
constexpr int SWITCH_FOCUS_DELAY_MS = 75;

}  // namespace

void MainFrame::after(int delay_ms, std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    services_.scheduler->call_later(shell::Milliseconds(delay_ms),
                                    [this, alive, fn = std::move(fn)] {
                                        if (alive.lock() && !closed_) fn();
                                    });
}

void MainFrame::request_timeline_switch(int index, const std::string& source, bool record_history) {
    if (!areas_ || index < 0 || index >= int(areas_->GetCount())) return;
    const auto now = services_.clock->monotonic();
    // A key held down or pressed twice must not switch twice; the time is not
    // renewed, so a steady repeat still switches every quarter second.
    if (last_timeline_switch_request_.first == index &&
        now - last_timeline_switch_request_.second < SWITCH_REPEAT_GUARD)
        return;
    last_timeline_switch_request_ = {index, now};
    const std::string label = timeline_label(timeline_at_index(index));
    SetStatusText(label);
    services_.speaker->speak(label + " timeline");
    select_timeline(index, source, record_history);
}

void MainFrame::select_timeline(int index, const std::string& /*source*/, bool record_history) {
    if (!areas_ || !posts_ || index < 0 || index >= int(areas_->GetCount())) return;
    remember_current_position();
    ++timeline_switch_generation_;
    switching_timeline_ = true;
    suppress_post_selection_events_ = true;
    pending_row_sound_identity_.reset();
    last_handled_post_focus_.reset();
    // The old rows stay until the new timeline fills the list, but none is
    // selected, so nothing reads as belonging to the new timeline.
    posts_->SetSelection(wxNOT_FOUND);
    {
        const bool suppressed = suppress_timeline_selection_events_;
        suppress_timeline_selection_events_ = true;
        areas_->SetSelection(index);
        suppress_timeline_selection_events_ = suppressed;
    }
    const std::string area = timeline_at_index(index);
    current_area_ = area;
    pending_post_focus_area_ = area;
    pending_post_focus_index_ = -1;
    remember_selected_timeline();
    if (record_history) record_timeline_navigation(area);
    update_window_title();
    SetStatusText(timeline_label(area));
    load_current_area(false);
}

bool MainFrame::switch_settling_for(const std::string& area) const {
    return switching_timeline_ && pending_post_focus_area_ == area;
}

void MainFrame::settle_post_focus_after_timeline_switch(const std::string& area) {
    if (pending_post_focus_area_ != area) return;
    const std::uint64_t generation = timeline_switch_generation_;
    const int target = pending_post_focus_index_;
    pending_post_focus_area_.reset();
    pending_post_focus_index_ = -1;
    after(SWITCH_FOCUS_DELAY_MS, [this, area, generation, target] {
        focus_selected_post_after_timeline_switch(area, generation, target);
    });
}

void MainFrame::focus_selected_post_after_timeline_switch(const std::string& area,
                                                          std::uint64_t generation, int target) {
    if (generation != timeline_switch_generation_) return;
    if (area != selected_area() || !posts_ || posts_->GetCount() == 0) {
        finish_timeline_switch(area, generation);
        return;
    }
    const int row = std::min(std::max(target, 0), int(posts_->GetCount()) - 1);
    select_post_row(row, true, true);
    suppress_post_selection_events_ = false;
    handle_post_focus(row);
    const std::string id = size_t(row) < current_statuses_.size()
                               ? display_item_id(*current_statuses_[size_t(row)])
                               : std::string();
    after(FOCUS_SETTLE_DELAY_MS, [this, area, generation, row, id] {
        reassert_post_focus_after_timeline_switch(area, generation, row, id);
    });
    finish_timeline_switch(area, generation);
}

void MainFrame::reassert_post_focus_after_timeline_switch(const std::string& area,
                                                          std::uint64_t generation, int row,
                                                          const std::string& id) {
    if (generation != timeline_switch_generation_ || area != selected_area() || !posts_ ||
        row >= int(posts_->GetCount()))
        return;
    const int selected = posts_->GetSelection();
    const bool moved =
        selected != row ||
        (!id.empty() && (size_t(selected) >= current_statuses_.size() ||
                         display_item_id(*current_statuses_[size_t(selected)]) != id));
    if (!moved) return;
    select_post_row(row, true, true);
    handle_post_focus(row);
}

void MainFrame::finish_timeline_switch(const std::string& /*area*/, std::uint64_t generation) {
    if (generation != timeline_switch_generation_) return;
    switching_timeline_ = false;
    suppress_post_selection_events_ = false;
    pending_row_sound_identity_.reset();
}

void MainFrame::select_post_row(int row, bool set_focus, bool clear_first) {
    if (!posts_ || row < 0 || row >= int(posts_->GetCount())) return;
    const bool suppressed = suppress_post_selection_events_;
    suppress_post_selection_events_ = true;
    if (clear_first) posts_->SetSelection(wxNOT_FOUND);
    posts_->SetSelection(row);
    if (set_focus) posts_->SetFocus();
    suppress_post_selection_events_ = suppressed;
    remember_current_position();
}

}  // namespace quilmo::social

namespace quilmo::social {

namespace {

constexpr int STARTUP_ANNOUNCEMENT_DELAY_MS = 250;
constexpr int STARTUP_UNITED_VIEW_DELAY_MS = 750;

}  // namespace

void MainFrame::schedule_startup_timeline_announcement(const std::string& area) {
    if (!startup_post_focus_pending_ || area != selected_area() || posts_count() == 0) return;
    after(area == UNIFIED_VIEW_NAME ? STARTUP_UNITED_VIEW_DELAY_MS : STARTUP_ANNOUNCEMENT_DELAY_MS,
          [this, area] { apply_startup_timeline_announcement(area); });
}

void MainFrame::apply_startup_timeline_announcement(const std::string& area) {
    if (!startup_post_focus_pending_) return;
    if (area != selected_area()) {
        startup_post_focus_pending_ = false;
        return;
    }
    // Said over a load or a settling focus it would be cut off: wait for both.
    if (is_loading(area) || switching_timeline_) {
        after(STARTUP_ANNOUNCEMENT_DELAY_MS,
              [this, area] { apply_startup_timeline_announcement(area); });
        return;
    }
    startup_post_focus_pending_ = false;
    if (posts_count() == 0) return;
    // Rows that came after the window was shown: the focus the start gave went to
    // another list, and the timeline is named while the user is on its post.
    // A focus the user moved meanwhile is left alone.
    if (wxWindow* focus = wxWindow::FindFocus();
        posts_ && focus != posts_ &&
        (!focus || focus == this || focus == accounts_list_ || focus == areas_)) {
        if (posts_->GetSelection() == wxNOT_FOUND) posts_->SetSelection(0);
        posts_->SetFocus();
    }
    const std::string label = timeline_label(area);
    SetStatusText(label);
    shell::SpeakOptions options;
    options.braille_immediate = true;
    services_.speaker->speak(label, options);
}

void MainFrame::check_startup_summary(const std::string& area, const TimelineItems& items) {
    if (area != "Mentions" && area != "Notifications") return;
    if (!startup_summary_checked_.insert(area).second) return;
    // Read now and written through a fresh reference: the filter checks below
    // may add members to the account's block and move it.
    std::string last_seen;
    {
        const Json& seen = last_seen_startup_items(block());
        const auto stored = seen.find(area);
        if (stored != seen.end() && stored->is_string()) last_seen = stored->get<std::string>();
    }
    std::string newest;
    int count = 0;
    bool found = false;
    for (const auto& item : items) {
        if (!is_record(item)) continue;
        // Judged as the row the user would see: a notification with its post.
        Json shown = *item;
        if (const auto type = item->find("type");
            type != item->end() && type->is_string() && !type->get<std::string>().empty()) {
            const auto status = item->find("status");
            shown = Json{
                {"status", status != item->end() && status->is_object() ? *status : Json::object()},
                {"notification", *item}};
        }
        if (is_item_filtered(shown, area)) continue;
        const std::string id = startup_item_id(*item);
        if (id.empty()) continue;
        if (newest.empty()) newest = id;
        if (last_seen.empty()) break;
        if (id == last_seen) {
            found = true;
            break;
        }
        ++count;
    }
    if (!found) count = 0;
    if (!newest.empty()) {
        last_seen_startup_items(block())[area] = newest;
        save_settings();
    }
    startup_summary_counts_[area] = count;
    announce_startup_summary_if_ready();
}

void MainFrame::announce_startup_summary_if_ready() {
    if (startup_summary_announced_ || !startup_summary_counts_.count("Mentions") ||
        !startup_summary_counts_.count("Notifications"))
        return;
    startup_summary_announced_ = true;
    std::vector<std::string> parts;
    for (const auto& [area, noun] : {std::pair<std::string, std::string>{"Mentions", "mention"},
                                     {"Notifications", "notification"}}) {
        const int n = startup_summary_counts_[area];
        if (n > 0 && should_speak_timeline(area))
            parts.push_back(std::to_string(n) + " new " + noun + (n == 1 ? "" : "s"));
    }
    if (parts.empty()) return;
    std::string message = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) message += " and " + parts[i];
    if (const auto account = active_account()) message = account_label(*account) + ": " + message;
    SetStatusText(message + ".");
    shell::SpeakOptions options;
    options.braille_immediate = true;
    services_.speaker->speak(message, options);
}

}  // namespace quilmo::social

namespace quilmo::social {

bool MainFrame::ensure_visible_posts_match_selected_area(const std::string& reason) {
    const std::string selected = selected_area();
    const std::string visible =
        current_statuses_area_.empty() ? current_area_ : current_statuses_area_;
    if (selected.empty() || visible.empty() || selected == visible) return true;
    diagnostics_->log("visible_timeline_mismatch_reloading",
                      {{"reason", reason},
                       {"selected_area", selected},
                       {"visible_area", visible},
                       {"current_area", current_area_},
                       {"visible_count", current_statuses_.size()}});
    current_area_ = selected;
    // The rows stay on screen until the reload fills the list again.
    current_statuses_.clear();
    current_statuses_area_.clear();
    SetStatusText("Reloading " + timeline_label(selected) + ".");
    std::weak_ptr<bool> alive = alive_;
    services_.scheduler->post([this, alive] {
        if (alive.lock() && !closed_) load_current_area(false);
    });
    return false;
}

}  // namespace quilmo::social
