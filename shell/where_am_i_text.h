// The pieces where-am-I sentences are built from, without any window: a list's
// state, its position texts, counted words and sentence templates a program fills.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::shell {

/// What a list shows, as a where-am-I sentence needs it.
struct ListState {
    size_t count = 0;
    std::optional<size_t> selected;  // row from 0
    std::string selected_text;       // the selected row's text (first column)
};

/// The singular for a count of 1, else the plural (the singular and "s" when no
/// plural is given).
std::string count_word(size_t count, std::string_view singular, std::string_view plural = {});

/// "<selected text>, <row from 1> of <count>", or, with nothing selected or no
/// rows, "no selection, <count> <item word>".
std::string list_position_text(const ListState& list, std::string_view item = "item",
                               std::string_view items = "items");

/// "<label>, <selected text>, <row from 1> of <count>.", or "<label>, no item
/// selected." for an empty list or no selection.
std::string selected_list_message(std::string_view label, const ListState& list);

/// The field value as a sentence says it: trimmed, or `blank_word` when empty.
std::string text_or(std::string_view text, std::string_view blank_word);

/// What a progress window shows of its work.
struct ProgressState {
    double fraction = 0;     // the share done, 0 to 1
    std::string current;     // the item being worked on; empty when none
    size_t items_done = 0;   // items finished, of items_total
    size_t items_total = 0;  // 0 when the work does not count items
};

/// The whole percent a gauge shows for `fraction` (0 to 100).
int progress_percent(double fraction);

/// What a progress shows, for where-am-I and its own line: "42 percent, 3 of 7
/// items, a.txt", each part after the percent only when the work gives it.
std::string progress_text(const ProgressState& state);

/// How an announcement reaches the user: always spoken through the Speaker,
/// interrupting or not, and, where the program says so, also put on the status
/// bar of the window's frame.
struct SpeechRoute {
    bool interrupt = false;
    bool status_bar = false;
};

using TemplateValues = std::vector<std::pair<std::string_view, std::string>>;

/// The template with each {key} replaced by its value; unknown keys stay as written.
std::string fill_template(std::string_view text, const TemplateValues& values);

}  // namespace quilmo::shell
