// Switching timelines: a guarded request with speech, the switch that blanks the
// list until the new timeline fills it, and the settling that then focuses the
// saved row. Each switch raises a generation; the delayed steps of an older one
// find another generation and stop, so quick switching never pulls the focus
// back to a timeline the user has left.
#include <wx/listbox.h>

#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

namespace {

constexpr auto SWITCH_REPEAT_GUARD = std::chrono::milliseconds(250);
constexpr int SWITCH_FOCUS_DELAY_MS = 75;
constexpr int SWITCH_REASSERT_DELAY_MS = 125;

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

void MainFrame::select_timeline(int index, const std::string& /*source*/, bool /*record_history*/) {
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
    after(SWITCH_REASSERT_DELAY_MS, [this, area, generation, row, id] {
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
