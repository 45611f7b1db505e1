/*
 * Builds the wording of where-am-I and progress messages from plain values. The functions keep no
 * state and return new results. Both list texts go through has_selection, so a missing row and an
 * out-of-range row are worded alike, while progress_text combines progress_percent and count_word.
 */
#include "shell/where_am_i_text.h"

#include "base/text.h"

namespace quilmo::shell {

namespace {

// A row at or past count is treated as no selection: row 3 left over in a list of 3 fails, and an
// empty list can never pass.
bool has_selection(const ListState& list) { return list.selected && *list.selected < list.count; }

}  // namespace

std::string count_word(size_t count, std::string_view singular, std::string_view plural) {
    if (count == 1) return std::string(singular);
    return plural.empty() ? std::string(singular) + "s" : std::string(plural);
}

int progress_percent(double fraction) {
    // NaN and the ends clamp; the gauge never shows more than the work did.
    if (!(fraction > 0)) return 0;
    if (fraction >= 1) return 100;
    // The cast drops the fraction, so 0.999 gives 99 rather than 100.
    return static_cast<int>(fraction * 100);
}

std::string progress_text(const ProgressState& state) {
    std::string text = std::to_string(progress_percent(state.fraction)) + " percent";
    // The noun follows the total, not the number done: "1 of 3 items", but "0 of 1 item".
    if (state.items_total > 0)
        text += ", " + std::to_string(state.items_done) + " of " +
                std::to_string(state.items_total) + " " + count_word(state.items_total, "item");
    const std::string current = base::trim(state.current);
    if (!current.empty()) text += ", " + current;
    return text;
}

std::string list_position_text(const ListState& list, std::string_view item,
                               std::string_view items) {
    if (!has_selection(list))
        return "no selection, " + std::to_string(list.count) + " " +
               count_word(list.count, item, items);
    // Rows are stored from 0 and spoken from 1, so row 2 of 7 reads "3 of 7".
    return list.selected_text + ", " + std::to_string(*list.selected + 1) + " of " +
           std::to_string(list.count);
}

std::string selected_list_message(std::string_view label, const ListState& list) {
    if (!has_selection(list)) return std::string(label) + ", no item selected.";
    return std::string(label) + ", " + list.selected_text + ", " +
           std::to_string(*list.selected + 1) + " of " + std::to_string(list.count) + ".";
}

std::string text_or(std::string_view text, std::string_view blank_word) {
    std::string trimmed = base::trim(text);
    return trimmed.empty() ? std::string(blank_word) : trimmed;
}

std::string fill_template(std::string_view text, const TemplateValues& values) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            const size_t close = text.find('}', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view key = text.substr(i + 1, close - i - 1);
                bool replaced = false;
                for (const auto& [name, value] : values)
                    if (name == key) {
                        // The value goes straight to the output and is not scanned again, so
                        // braces inside it stay literal. With duplicate names the first entry
                        // wins.
                        out += value;
                        replaced = true;
                        break;
                    }
                if (replaced) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // After an unknown key or an unclosed brace only the "{" is copied and scanning resumes
        // right behind it. In "{a{name}" the key "a{name" is unknown, yet the inner {name} is
        // still replaced.
        out += text[i++];
    }
    return out;
}

}  // namespace quilmo::shell
