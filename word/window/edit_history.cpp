/*
 * Keeps undo and redo steps as lists of text replacements whose positions count code points, while
 * the strings are UTF-8. An edit passed to record() goes into the open group, joins the typing
 * step on top of the undo stack, or starts a step of its own. undo() and redo() change no text
 * themselves: they move a step between the stacks and return the replacements, in the order to
 * apply them, with the cursor to restore. Each begin_group() needs its end_group(), since a group
 * reaches the undo stack only when the outermost one closes.
 */
#include "word/window/edit_history.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace quilmo::word {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Counts code points by skipping UTF-8 continuation bytes, so "é" in two bytes counts as 1.
long characters(const std::string& text) {
    return static_cast<long>(
        std::count_if(text.begin(), text.end(), [](char byte) { return !is_continuation(byte); }));
}

char32_t first_code_point(const std::string& text) {
    std::size_t at = 0;
    return text.empty() ? U'\0' : base::next_code_point(text, at);
}

char32_t last_code_point(const std::string& text) {
    if (text.empty()) return U'\0';
    std::size_t at = text.size() - 1;
    while (at > 0 && is_continuation(text[at])) --at;
    return base::next_code_point(text, at);
}

bool is_one_character(const TextEdit& edit) {
    return (edit.removed.empty() && characters(edit.inserted) == 1) ||
           (edit.inserted.empty() && characters(edit.removed) == 1);
}

// The struct's own size is included so that a long run of one-letter edits still weighs against
// the byte limit.
std::size_t edit_bytes(const TextEdit& edit) {
    return edit.removed.size() + edit.inserted.size() + sizeof(TextEdit);
}

// A rewrite reaches the text as the whole range taken out and its new text put in:
// only what differs is kept.
void keep_only_the_difference(std::vector<TextEdit>& edits) {
    if (edits.size() != 2) return;
    TextEdit& out = edits[0];
    const TextEdit& in = edits[1];
    if (!out.inserted.empty() || !in.removed.empty() || out.position != in.position) return;
    const std::string& a = out.removed;
    const std::string& b = in.inserted;
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    // A byte-wise match can end inside a character: "é" (C3 A9) and "è" (C3 A8) share their first
    // byte. Backing up to a character start keeps both pieces valid UTF-8.
    while (prefix > 0 && ((prefix < a.size() && is_continuation(a[prefix])) ||
                          (prefix < b.size() && is_continuation(b[prefix]))))
        --prefix;
    std::size_t suffix = 0;
    // The suffix may not reach into the prefix: for "aa" becoming "aaa" the prefix is 2 and the
    // room 0, leaving one inserted "a".
    const std::size_t room = std::min(a.size(), b.size()) - prefix;
    while (suffix < room && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    while (suffix > 0 &&
           (is_continuation(a[a.size() - suffix]) || is_continuation(b[b.size() - suffix])))
        --suffix;
    TextEdit kept;
    // The prefix is in bytes, the position in characters. "cat" becoming "cart" has prefix 2 and
    // suffix 1, so "r" is inserted two characters further on.
    kept.position = out.position + characters(a.substr(0, prefix));
    kept.removed = a.substr(prefix, a.size() - prefix - suffix);
    kept.inserted = b.substr(prefix, b.size() - prefix - suffix);
    edits.clear();
    if (!kept.removed.empty() || !kept.inserted.empty()) edits.push_back(std::move(kept));
}

}  // namespace

// Relies on every step in undo_ holding at least one edit, which record() and end_group() ensure.
bool EditHistory::joins_typing(const TextEdit& edit) const {
    if (!typing_open_ || undo_.empty() || !is_one_character(edit)) return false;
    const TextEdit& last = undo_.back().edits.back();
    if (!edit.inserted.empty()) {
        if (edit.position != typing_end_) return false;
        // A word and the spaces after it are one step; the next word starts another.
        return last.inserted.empty() || !base::is_python_space(last_code_point(last.inserted)) ||
               base::is_python_space(first_code_point(edit.inserted));
    }
    // A deletion never joins an insertion, though an insertion may follow a deletion in the same
    // step.
    if (!last.inserted.empty()) return false;
    // After a deletion at 5, typing_end_ is 5: Backspace next removes at 4, Delete at 5 again.
    const bool backspace = edit.position + 1 == typing_end_;
    const bool forward = edit.position == typing_end_;
    if (!backspace && !forward) return false;
    // The same steps as typing made: Backspace takes a word's spaces with the word
    // before them, Delete a word with the spaces after it.
    const bool now_space = base::is_python_space(first_code_point(edit.removed));
    if (backspace) return !now_space || base::is_python_space(first_code_point(last.removed));
    return now_space || !base::is_python_space(last_code_point(last.removed));
}

void EditHistory::record(TextEdit edit, long cursor_before) {
    if (replaying_ || (edit.removed.empty() && edit.inserted.empty())) return;
    // A new edit makes the undone steps unreachable, since their positions belong to the text
    // before it.
    redo_.clear();
    // Taken before the edit is moved away below.
    const long end = edit.position + characters(edit.inserted);
    if (group_depth_ > 0) {
        group_->bytes += edit_bytes(edit);
        group_->edits.push_back(std::move(edit));
        return;
    }
    if (joins_typing(edit)) {
        Step& step = undo_.back();
        step.bytes += edit_bytes(edit);
        bytes_ += edit_bytes(edit);
        step.edits.push_back(std::move(edit));
        typing_end_ = end;
        return;
    }
    // A key's change, or a selection typed over, opens a step the next keys join.
    const bool key_sized = is_one_character(edit) || edit.inserted.empty();
    Step step;
    step.cursor_before = cursor_before;
    step.bytes = edit_bytes(edit);
    step.edits.push_back(std::move(edit));
    push(std::move(step));
    typing_open_ = key_sized;
    typing_end_ = end;
}

void EditHistory::begin_group(long cursor) {
    if (group_depth_++ > 0) return;
    // Assigned, not emplace()d: clang takes a nested class with member initialisers
    // for one without a default constructor there.
    group_ = Step{};
    group_->cursor_before = cursor;
    typing_open_ = false;
}

void EditHistory::end_group() {
    // A surplus call is ignored, and an inner one only lowers the depth.
    if (group_depth_ == 0 || --group_depth_ > 0) return;
    Step step = std::move(*group_);
    group_.reset();
    typing_open_ = false;
    keep_only_the_difference(step.edits);
    // A rewrite that put back identical text leaves no step.
    if (step.edits.empty()) return;
    // Summed afresh, because the reduction may have shortened the edits.
    step.bytes = 0;
    for (const TextEdit& edit : step.edits) step.bytes += edit_bytes(edit);
    push(std::move(step));
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    // The group itself stays open, so the pending end_group() still finds it.
    if (group_) group_->edits.clear();
    typing_open_ = false;
    bytes_ = 0;
}

// Leaves redo_ alone, so redo() can put its step back through here without losing the remaining
// ones.
void EditHistory::push(Step step) {
    bytes_ += step.bytes;
    undo_.push_back(std::move(step));
    trim_to_limit();
}

void EditHistory::trim_to_limit() {
    // The oldest steps go first; the newest one is kept whatever its size.
    while (bytes_ > byte_limit_ && undo_.size() > 1) {
        bytes_ -= undo_.front().bytes;
        undo_.pop_front();
    }
}

std::optional<EditReplay> EditHistory::undo(long cursor_now) {
    if (!can_undo()) return std::nullopt;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    bytes_ -= step.bytes;
    typing_open_ = false;
    // Kept for redo(), which returns the cursor to where it stood before this undo.
    step.cursor_after = cursor_now;
    EditReplay replay;
    // Last edit first, because each position holds for the text as the earlier edits left it: "a"
    // typed at 5 and "b" at 6 are removed at 6, then 5.
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        replay.replacements.push_back({edit->position, characters(edit->inserted), edit->removed});
    replay.cursor = step.cursor_before;
    redo_.push_back(std::move(step));
    return replay;
}

std::optional<EditReplay> EditHistory::redo() {
    if (!can_redo()) return std::nullopt;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    typing_open_ = false;
    EditReplay replay;
    for (const TextEdit& edit : step.edits)
        replay.replacements.push_back({edit.position, characters(edit.removed), edit.inserted});
    replay.cursor = step.cursor_after;
    push(std::move(step));
    return replay;
}

}  // namespace quilmo::word
