// Word and line moves of QuilmoWord's window on the document text: selection that
// grows and shrinks from a fixed anchor, the ranges Ctrl+Delete, Ctrl+Backspace and a
// clean deletion take, and the word lookups over the window's word pattern (an
// ordinal such as 21st, or A-to-Z letters with at most one inner apostrophe).
#pragma once

#include <optional>
#include <vector>

#include "word/window/text_positions.h"

namespace quilmo::word {

/// A letter or number (any script), the underscore, ' or U+2019.
bool delete_word_char(char32_t c);

/// A word with one following space or tab, or a run of punctuation, after `position`.
std::size_t next_word_selection_end(TextView text, long position);
std::size_t previous_word_selection_start(TextView text, long position);

/// The anchors of the two kinds of keyboard selection; all empty at first.
struct SelectionAnchors {
    std::optional<std::size_t> word_anchor, word_focus, line_anchor, line_focus;
    void clear() { *this = {}; }
};

/// Select from `anchor` to `target`: the caret (the moving end) goes to `target`.
struct SelectionMove {
    std::size_t anchor = 0;
    std::size_t target = 0;
};

/// The editor's selection as text positions, smaller first, and the caret.
struct EditorSelection {
    std::size_t start = 0, end = 0, caret = 0;
    bool empty() const { return start == end; }
};

/// Ctrl+Shift+Left (-1) and Ctrl+Shift+Right (+1).
SelectionMove extend_selection_by_word(SelectionAnchors& anchors, TextView text,
                                       const EditorSelection& selection, int direction);
/// Shift+Up (-1) and Shift+Down (+1).
SelectionMove extend_selection_by_line(SelectionAnchors& anchors, TextView text,
                                       const EditorSelection& selection, int direction);

/// What Ctrl+Delete (next) and Ctrl+Backspace (previous) take; empty at the end or
/// start of the text.
LineBounds next_word_delete_range(TextView text, const EditorSelection& selection);
LineBounds previous_word_delete_range(TextView text, const EditorSelection& selection);

/// A selection of exactly one whole logical line (not the last) widened to take its
/// line break too; any other selection as it is.
LineBounds clean_delete_selection_range(TextView text, long start, long end);

struct WordMatch {
    std::size_t start = 0, end = 0;
};
/// Every match of the word pattern, left to right.
std::vector<WordMatch> word_pattern_matches(TextView text);

struct WordAt {
    Text word;
    long start = -1;
};
/// The first word at or after the position (or holding it), else the last before it.
WordAt word_at_or_after_position(TextView text, long position);

struct WordScope {
    Text text;
    long start = -1, end = -1;
};
/// The selection (trimmed, with its untrimmed ends), else the word at the caret (also
/// one the caret stands right after), else the next, else the last before it.
WordScope word_scope_for_chatgpt_tools(TextView text, const EditorSelection& selection);

}  // namespace quilmo::word
