// A layout that wraps each paragraph at a fixed width after the last space that fits,
// as a word-wrapping editor does, for tests and benchmarks of the window's lines
// without a display. Its positions count a line break once, like the GTK editor.
#pragma once

#include <algorithm>
#include <vector>

#include "word/window/text_positions.h"

namespace quilmo::word::testing {

// All wrapping is done once on construction, and the queries only look up the finished line table.
// Lines and columns count from 0. A line or position outside the text gives no value.
class WrappedLayout : public EditorLayout {
  public:
    WrappedLayout(TextView text, std::size_t width) : text_(text), width_(width) { layout(); }

    EditorKind kind() const override { return EditorKind::same_positions; }
    Text editor_text() const override { return text_; }
    std::optional<std::pair<long, long>> position_to_xy(long position) const override {
        if (position < 0 || position > static_cast<long>(text_.size())) return std::nullopt;
        // Finds the first line that starts beyond the position; the one before it holds the
        // position. The first start is 0, so there is such a line. A position right at a wrap
        // belongs to the next line, at column 0.
        const auto it =
            std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::size_t>(position));
        const long line = static_cast<long>(it - starts_.begin()) - 1;
        return std::pair<long, long>{position - static_cast<long>(starts_[line]), line};
    }
    std::optional<long> xy_to_position(long column, long line) const override {
        if (line < 0 || line >= static_cast<long>(starts_.size())) return std::nullopt;
        return static_cast<long>(starts_[line]) + column;
    }
    std::optional<long> number_of_lines() const override {
        return static_cast<long>(starts_.size());
    }
    std::optional<long> last_position() const override { return static_cast<long>(text_.size()); }
    std::optional<long> visual_line_end(long line) const override {
        if (line < 0 || line >= static_cast<long>(starts_.size())) return std::nullopt;
        return static_cast<long>(ends_[line]);
    }
    std::optional<long> insertion_point() const override { return insertion_; }
    void set_insertion_point(long position) { insertion_ = position; }

  private:
    void layout() {
        std::size_t start = 0;
        // Runs at least once, so an empty text still has one line, and a text ending in a line
        // break gets an empty last one.
        while (true) {
            std::size_t paragraph_end = text_.find(U'\n', start);
            if (paragraph_end == Text::npos) paragraph_end = text_.size();
            std::size_t line = start;
            while (paragraph_end - line > width_) {
                std::size_t wrap = line + width_;
                // With width 5, "one two" has its space at 3, so the lines are 0 to 4 and 4 to 7.
                // A word with no space before it in the line is cut at the width.
                const std::size_t space = text_.rfind(U' ', wrap - 1);
                if (space != Text::npos && space >= line) wrap = space + 1;
                starts_.push_back(line);
                ends_.push_back(wrap);
                line = wrap;
            }
            starts_.push_back(line);
            ends_.push_back(paragraph_end);
            if (paragraph_end >= text_.size()) break;
            start = paragraph_end + 1;
        }
    }

    Text text_;
    std::size_t width_;
    // Filled in step, one entry per visual line. An end leaves out the line break but includes the
    // space at a wrap.
    std::vector<std::size_t> starts_, ends_;
    long insertion_ = 0;
};

}  // namespace quilmo::word::testing
