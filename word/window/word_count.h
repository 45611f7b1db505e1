// Word Count's figures and its position summary, and the text a voice reads for a
// scope (the paragraph around the caret found over its LF line breaks).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "word/window/navigation_text.h"

namespace quilmo::word {

/// The largest of the editor's line count, the LF lines and the current line.
long document_line_count(navigation_text::TextView text, std::optional<long> editor_line_count,
                         std::optional<long> current_line = std::nullopt);

/// Parts of the trimmed text between blank-line gaps that are not blank.
long word_count_paragraphs(navigation_text::TextView text);

struct WordCountFigures {
    long words = 0;
    long characters = 0;  // text positions
    long paragraphs = 0;
    long lines = 1;
};

/// `words` is the window's word count of the same text.
WordCountFigures word_count_figures(navigation_text::TextView text, long words,
                                    std::optional<long> editor_line_count,
                                    std::optional<long> current_line);
/// "Document has <w> words, <c> characters, <p> paragraphs".
std::string word_count_spoken_text(const WordCountFigures& figures);

std::string word_count_page_position_text(navigation_text::TextView text, std::size_t position);
/// Page, percent, paragraph and line, joined by LF.
std::string word_count_position_summary(navigation_text::TextView text, std::size_t position,
                                        long current_line, long line_count);
/// What the dialog's field shows.
std::string word_count_summary(const WordCountFigures& figures,
                               const std::string& position_summary);

/// [start, end) of the paragraph around the position.
std::pair<std::size_t, std::size_t> paragraph_bounds_at_position(navigation_text::TextView text,
                                                                 std::size_t position);

enum class ReadingScope { selection, paragraph, document };
/// "selection", "paragraph" or "document".
const char* reading_scope_key(ReadingScope scope);
ReadingScope windows_voice_default_scope(bool has_selection);
/// The trimmed text of the scope; the caret's line when its paragraph is empty.
std::string windows_voice_text_for_scope(ReadingScope scope, navigation_text::TextView text,
                                         std::size_t selection_start, std::size_t selection_end,
                                         std::size_t caret);

}  // namespace quilmo::word
