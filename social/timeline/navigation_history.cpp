/*
 * Keeps a back and forward list of timeline names and works out where a move between timelines or
 * rows ends. record and navigate share entries_ and index_, and both go through reset when the
 * index lies outside the list. The order is passed in on each call, so a name whose timeline has
 * since closed can stay in the list and is passed over while walking.
 */
#include "social/timeline/navigation_history.h"

#include <algorithm>

namespace quilmo::social {

namespace {

bool in_order(const std::string& name, const std::vector<std::string>& order) {
    return std::find(order.begin(), order.end(), name) != order.end();
}

int position_in(const std::string& name, const std::vector<std::string>& order) {
    const auto found = std::find(order.begin(), order.end(), name);
    return found == order.end() ? -1 : int(found - order.begin());
}

}  // namespace

void TimelineNavigationHistory::reset(const std::string& target,
                                      const std::vector<std::string>& order) {
    if (!target.empty() && in_order(target, order)) {
        entries_ = {target};
        index_ = 0;
    } else {
        entries_.clear();
        index_ = -1;
    }
}

void TimelineNavigationHistory::record(const std::string& name,
                                       const std::vector<std::string>& order) {
    if (name.empty() || !in_order(name, order)) return;
    if (index_ < 0 || index_ >= int(entries_.size())) return reset(name, order);
    if (entries_[size_t(index_)] == name) return;
    // With A, B, C at index 1, recording D leaves A, B, D at index 2.
    entries_.resize(size_t(index_) + 1);
    entries_.push_back(name);
    if (entries_.size() > TIMELINE_HISTORY_LIMIT)
        entries_.erase(entries_.begin(),
                       entries_.begin() + long(entries_.size() - TIMELINE_HISTORY_LIMIT));
    index_ = int(entries_.size()) - 1;
}

TimelineNavigationHistory::Step TimelineNavigationHistory::navigate(
    int direction, const std::vector<std::string>& order, const std::string& selected,
    const std::string& fallback) {
    if (direction == 0) return {};
    const int step = direction < 0 ? -1 : 1;
    if (index_ < 0 || index_ >= int(entries_.size())) reset(fallback, order);
    for (int at = index_ + step; at >= 0 && at < int(entries_.size()); at += step) {
        const int position = position_in(entries_[size_t(at)], order);
        if (position < 0) continue;
        // The index moves even onto the selected timeline, so the next walk starts from there
        // although this one goes on.
        index_ = at;
        if (entries_[size_t(at)] != selected) return {position, ""};
    }
    return {std::nullopt, step < 0 ? "No previous timeline" : "No next timeline"};
}

std::optional<int> wrapped_timeline_target(int count, int current, int direction) {
    if (count <= 0) return std::nullopt;
    // The remainder keeps the sign of the sum, so a step back from 0 of 5 gives -1, which becomes
    // 4.
    const int target = (current + direction) % count;
    return target < 0 ? target + count : target;
}

int clamped_row_target(int count, int current, int direction) {
    if (count <= 0) return 0;
    return std::clamp(current + direction, 0, count - 1);
}

bool BoundarySoundGate::should_play(const std::string& timeline, int row, int count, bool force) {
    if (count <= 0) return false;
    // A row between the ends clears the memory, so returning to the same end plays again.
    if (row != 0 && row != count - 1) {
        last_.reset();
        return false;
    }
    std::pair<std::string, int> position{timeline, row};
    if (!force && last_ == position) return false;
    last_ = std::move(position);
    return true;
}

}  // namespace quilmo::social
