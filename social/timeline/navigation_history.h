// Moving between timelines and rows without the window: the history that
// Alt+Left and Alt+Right walk, the wrapping next and previous timeline, the
// clamped row moves and when the boundary sound plays again.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::social {

inline constexpr size_t TIMELINE_HISTORY_LIMIT = 50;

class TimelineNavigationHistory {
  public:
    const std::vector<std::string>& entries() const { return entries_; }
    int index() const { return index_; }

    /// One entry for a target in the order, else empty with index -1.
    void reset(const std::string& target, const std::vector<std::string>& order);
    /// Drops what lies ahead of the index, appends the name and keeps the last 50.
    void record(const std::string& name, const std::vector<std::string>& order);

    struct Step {
        /// The position in the order to switch to; nothing when no switch is due.
        std::optional<int> switch_to;
        /// "No previous timeline" or "No next timeline" when the walk left the list.
        std::string message;
    };
    /// -1 back, +1 forward: passes over closed timelines and the one selected.
    /// `fallback` is what a reset starts from when the index is outside the list.
    Step navigate(int direction, const std::vector<std::string>& order, const std::string& selected,
                  const std::string& fallback);

  private:
    std::vector<std::string> entries_;
    int index_ = -1;
};

/// (current + direction) wrapped over `count`; nothing for an empty list.
std::optional<int> wrapped_timeline_target(int count, int current, int direction);
/// current + direction within 0 and count - 1.
int clamped_row_target(int count, int current, int direction);

/// The boundary sound's memory: it plays on reaching the first or last row,
/// again at the same place only when forced.
class BoundarySoundGate {
  public:
    /// Whether the sound plays for `row` of `count` rows in `timeline`.
    bool should_play(const std::string& timeline, int row, int count, bool force);

  private:
    std::optional<std::pair<std::string, int>> last_;
};

}  // namespace quilmo::social
