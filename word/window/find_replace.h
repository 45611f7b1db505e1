// QuilmoWord's text search without the toolkit: finding the find text with the ^p,
// ^t and ^^ codes forwards and backwards with wrap-around, the spoken line of a
// match, Replace All over the whole text and the shared history of recent searches.
// Positions count characters (code points) of the document text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

inline constexpr const char* FIND_TEXT_EMPTY = "Find text is empty";
inline constexpr const char* TEXT_NOT_FOUND = "Text not found";
inline constexpr const char* NOTHING_TO_UNDO = "Nothing to undo";
inline constexpr const char* NOTHING_TO_REDO = "Nothing to redo";
inline constexpr std::size_t FIND_HISTORY_LIMIT = 10;
inline constexpr std::size_t FOUND_LINE_LIMIT = 180;

enum class FindStatus { found, empty_find_text, not_found };

struct FindResult {
    FindStatus status = FindStatus::not_found;
    std::size_t position = 0;  // the match's first character
    std::size_t length = 0;    // in characters
};

/// The match Find, Find Next and Find Previous go to from `cursor`, without regard
/// to case. Forwards: the first match starting at the cursor (with
/// `include_current`) or after it, else the document's first. Backwards: the last
/// match starting before the cursor (with `include_current`, the document's last),
/// else the document's last.
FindResult find_in_text(std::u32string_view text, std::string_view find_text, std::size_t cursor,
                        bool forward, bool include_current);

/// "Found on line <n>: <line>": the logical line around `position`, CRs as spaces,
/// white space collapsed, "blank line" when empty, cut to `limit` - 3 characters and
/// "..." when longer than `limit`. Without `line_number`, n counts the LFs before
/// the position.
std::string found_line_message(std::u32string_view text, std::size_t position,
                               std::size_t limit = FOUND_LINE_LIMIT,
                               std::optional<std::size_t> line_number = std::nullopt);

struct ReplaceResult {
    FindStatus status = FindStatus::not_found;
    std::string text;  // the whole new text when something was replaced
    std::size_t count = 0;
};

/// Every match of the find text (UTF-8, without regard to case) replaced by the
/// replacement with ^p as the document's own line break, ^t and ^^.
ReplaceResult replace_all_matches(std::string_view text, std::string_view find_text,
                                  std::string_view replacement);
/// "Replaced <n> occurrences".
std::string replaced_message(std::size_t count);

/// The history after a search for `text`: trimmed (ignored when empty), every entry
/// equal to it without regard to case removed, put first, at most ten kept.
std::vector<std::string> add_find_history(std::vector<std::string> history, std::string_view text);

}  // namespace quilmo::word
