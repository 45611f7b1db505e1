/*
 * Converts between positions in the document text and positions in an edit control, and finds
 * lines from either side. Document positions count characters; how the control counts line breaks
 * depends on its EditorKind, which the two basic conversions handle. Logical lines come from the
 * text alone, while visual lines are the control's own rows, reached by converting to an editor
 * position, asking the layout for its row and converting back. Out-of-range document positions are
 * clamped, and a layout that can't answer leads to a logical line or to nullopt.
 */
#include "word/window/text_positions.h"

#include <algorithm>

#include "base/text.h"

namespace quilmo::word {

namespace {

constexpr char32_t CR = U'\r';
constexpr char32_t LF = U'\n';

// The end must not be past the text, as the iterator arithmetic is unchecked; both callers clamp
// it first.
std::size_t count_lf(TextView text, std::size_t end) {
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + end, LF));
}

}  // namespace

// The sign is tested before the cast, since a negative value turned into size_t would become huge
// and land at the end of the text instead of at 0.
std::size_t clamp_text_position(TextView text, long position) {
    if (position <= 0) return 0;
    return std::min(static_cast<std::size_t>(position), text.size());
}

bool is_line_break(char32_t c) { return c == CR || c == LF; }

bool is_white_space(char32_t c) { return base::is_python_space(c); }

// Takes off every CR and LF at both ends, not just one break; breaks inside the text stay.
Text strip_line_breaks(TextView text) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_line_break(text[start])) ++start;
    while (end > start && is_line_break(text[end - 1])) --end;
    return Text(text.substr(start, end - start));
}

Text strip_white_space(TextView text) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_white_space(text[start])) ++start;
    while (end > start && is_white_space(text[end - 1])) --end;
    return Text(text.substr(start, end - start));
}

// Empty text counts as blank.
bool is_blank(TextView text) { return std::all_of(text.begin(), text.end(), is_white_space); }

// In "ab\ncd" position 4 is before "d". A native editor gives the LF no position, so the result is
// 3. An editor of the other kind holding "ab\r\ncd" counts two for the break, so the result is 5.
long text_position_to_editor_position(EditorKind kind, TextView text, TextView editor_text,
                                      long text_position) {
    const std::size_t position = clamp_text_position(text, text_position);
    if (kind == EditorKind::same_positions) return static_cast<long>(position);
    const auto lf_before = static_cast<long>(count_lf(text, position));
    if (kind == EditorKind::native) return static_cast<long>(position) - lf_before;
    // An editor of the other kind may hold the text with the same breaks. If both agree up to the
    // position, nothing has shifted and the number is used as it is.
    if (editor_text.size() >= position &&
        editor_text.substr(0, position) == text.substr(0, position))
        return static_cast<long>(position);
    return static_cast<long>(position) + lf_before;
}

// The inverse of the conversion above, and always within the text. A missing or negative editor
// position counts as 0.
std::size_t editor_position_to_text_position(EditorKind kind, TextView text, TextView editor_text,
                                             std::optional<long> editor_position) {
    const long wanted = std::max(0L, editor_position.value_or(0));
    if (kind == EditorKind::same_positions) return clamp_text_position(text, wanted);
    if (kind == EditorKind::native) {
        long lf_seen = 0;
        for (std::size_t p = 0; p < text.size(); ++p) {
            if (text[p] == LF) {
                ++lf_seen;
                // In a native editor the places before and after an LF share one number, and
                // skipping the LF picks the later one. For "ab\ncd" editor position 2 gives 3, the
                // start of "cd".
                continue;
            }
            if (static_cast<long>(p) - lf_seen >= wanted) return p;
        }
        return text.size();
    }
    // Compares only the part before the wanted position, so a difference further on doesn't
    // matter.
    const TextView prefix =
        editor_text.substr(0, std::min<std::size_t>(wanted, editor_text.size()));
    if (text.substr(0, prefix.size()) == prefix) return std::min(prefix.size(), text.size());
    std::size_t walked = 0;
    long extras = 0;
    // Walks the text counting two for each LF. With "ab\ncd" and wanted 5 it stops at 4, where one
    // extra has been added. A position between the CR and LF of the editor's pair ends up after
    // the LF.
    while (walked < text.size() && static_cast<long>(walked) + extras < wanted) {
        if (text[walked] == LF) ++extras;
        ++walked;
    }
    return walked;
}

long text_position_to_editor_position(const EditorLayout& editor, TextView text,
                                      long text_position) {
    // Only the other kind needs the editor's text, so the rest are spared the fetch and pass an
    // empty view that is never read.
    if (editor.kind() != EditorKind::other)
        return text_position_to_editor_position(editor.kind(), text, {}, text_position);
    const Text editor_text = editor.editor_text();
    return text_position_to_editor_position(EditorKind::other, text, editor_text, text_position);
}

std::size_t editor_position_to_text_position(const EditorLayout& editor, TextView text,
                                             std::optional<long> editor_position) {
    if (editor.kind() != EditorKind::other)
        return editor_position_to_text_position(editor.kind(), text, {}, editor_position);
    // Held in a local so that the view passed on stays valid during the call.
    const Text editor_text = editor.editor_text();
    return editor_position_to_text_position(EditorKind::other, text, editor_text, editor_position);
}

// The bounds leave out the line break itself. A position between CR and LF gives an empty line: in
// "ab\r\ncd" position 3 yields {3, 3}.
LineBounds line_bounds_at_position(TextView text, long position) {
    const std::size_t at = clamp_text_position(text, position);
    std::size_t start = at;
    while (start > 0 && !is_line_break(text[start - 1])) --start;
    std::size_t end = at;
    while (end < text.size() && !is_line_break(text[end])) ++end;
    return {start, end};
}

// Drops indentation as well as the break; full_line_text_at_position is the one that keeps it.
Text line_text_at_position(TextView text, long position) {
    return strip_white_space(full_line_text_at_position(text, position));
}

Text full_line_text_at_position(TextView text, long position) {
    const LineBounds bounds = line_bounds_at_position(text, position);
    return strip_line_breaks(text.substr(bounds.start, bounds.end - bounds.start));
}

// A direction above 0 looks down and any other value looks up. The line is returned without outer
// white space, and empty text means none was found.
Text nearby_nonblank_line(TextView text, long position, int direction) {
    const std::size_t at = clamp_text_position(text, position);
    if (direction > 0) {
        // Starting from the LF that ends the current line leaves that line itself out of the
        // search.
        std::size_t lf = text.find(LF, at);
        while (lf != TextView::npos) {
            const std::size_t start = lf + 1;
            const std::size_t next = text.find(LF, start);
            const std::size_t end = next == TextView::npos ? text.size() : next;
            Text line = strip_white_space(text.substr(start, end - start));
            if (!line.empty()) return line;
            lf = next;
        }
        return {};
    }
    if (at < 2) return {};
    // The last LF before the character that precedes the position.
    std::size_t lf = text.substr(0, at - 1).rfind(LF);
    // Each turn tests the line ending at lf, then steps to the LF before it. When there is none,
    // the first line of the text has been tested and the loop ends.
    while (lf != TextView::npos) {
        const std::size_t before = lf == 0 ? TextView::npos : text.substr(0, lf).rfind(LF);
        const std::size_t start = before == TextView::npos ? 0 : before + 1;
        Text line = strip_white_space(text.substr(start, lf - start));
        if (!line.empty()) return line;
        lf = before;
    }
    return {};
}

// Steps over one break at most, taking CR LF or LF CR as a single one: in "a\r\nb" position 1
// gives 3. Two LFs in a row are two breaks, and a position not at a break is returned as clamped.
std::size_t position_after_line_break(TextView text, long position) {
    std::size_t at = clamp_text_position(text, position);
    if (at < text.size() && text[at] == CR) {
        ++at;
        if (at < text.size() && text[at] == LF) ++at;
    } else if (at < text.size() && text[at] == LF) {
        ++at;
        if (at < text.size() && text[at] == CR) ++at;
    }
    return at;
}

// The mirror of position_after_line_break: in "a\r\nb" position 3 gives 1, so the pair is never
// split.
std::size_t position_before_line_break(TextView text, long position) {
    std::size_t at = clamp_text_position(text, position);
    if (at > 0 && text[at - 1] == LF) {
        --at;
        if (at > 0 && text[at - 1] == CR) --at;
    } else if (at > 0 && text[at - 1] == CR) {
        --at;
        if (at > 0 && text[at - 1] == LF) --at;
    }
    return at;
}

std::size_t position_for_line_number(TextView text, long line_number) {
    if (line_number <= 1) return 0;
    long breaks = 0;
    for (std::size_t p = 0; p < text.size(); ++p)
        if (text[p] == LF && ++breaks == line_number - 1) return p + 1;
    return text.size();
}

long logical_line_number(TextView text, std::size_t position) {
    return static_cast<long>(count_lf(text, std::min(position, text.size()))) + 1;
}

// Prefers the start of the editor's own row, which in wrapped text can lie in the middle of a
// logical line.
std::size_t current_line_text_position(const EditorLayout& editor, TextView text) {
    const std::optional<long> insertion = editor.insertion_point();
    if (insertion) {
        if (const auto xy = editor.position_to_xy(*insertion)) {
            if (const auto start = editor.xy_to_position(0, xy->second))
                return editor_position_to_text_position(editor, text, *start);
        }
    }
    // Reached when the layout can't give a row. Without an insertion point the conversion yields
    // 0, so the result is the first line.
    const std::size_t cursor = editor_position_to_text_position(editor, text, insertion);
    return line_bounds_at_position(text, static_cast<long>(cursor)).start;
}

// Without a position it uses the insertion point. Rows count from 0 in the layout and from 1 in
// the result.
std::optional<long> visual_line_number_at_position(const EditorLayout& editor, TextView text,
                                                   std::optional<std::size_t> position) {
    const std::optional<long> at = position ? std::optional<long>(text_position_to_editor_position(
                                                  editor, text, static_cast<long>(*position)))
                                            : editor.insertion_point();
    if (!at) return std::nullopt;
    const auto xy = editor.position_to_xy(*at);
    if (!xy) return std::nullopt;
    return xy->second + 1;
}

// The end is the start of the next row, so the range can include the break between them. If the
// layout fails to answer one of the needed questions, the logical line is used instead.
LineBounds visual_line_bounds_at_position(const EditorLayout& editor, TextView text,
                                          long position) {
    const auto logical = [&] { return line_bounds_at_position(text, position); };
    const long at = text_position_to_editor_position(editor, text, position);
    const auto xy = editor.position_to_xy(at);
    if (!xy) return logical();
    const auto start = editor.xy_to_position(0, xy->second);
    const auto lines = editor.number_of_lines();
    const auto last = editor.last_position();
    if (!start || !lines || !last) return logical();
    long end = *last;
    // The last row has no next one and ends at the editor's last position, which also serves when
    // the next row's start can't be had.
    if (xy->second + 1 < *lines) end = editor.xy_to_position(0, xy->second + 1).value_or(*last);
    const std::size_t text_start = editor_position_to_text_position(editor, text, *start);
    const std::size_t text_end = editor_position_to_text_position(editor, text, end);
    // Keeps the end from falling before the start. The clamp needs its lower bound within the
    // text, which the conversion guarantees.
    return {std::min(text_start, text.size()), std::clamp(text_end, text_start, text.size())};
}

Text visual_line_text_at_position(const EditorLayout& editor, TextView text, long position) {
    const LineBounds bounds = visual_line_bounds_at_position(editor, text, position);
    return strip_white_space(
        strip_line_breaks(text.substr(bounds.start, bounds.end - bounds.start)));
}

// The number counts from 1. Values outside the editor's rows give nullopt rather than being
// clamped, unlike position_for_line_number.
std::optional<std::size_t> position_for_visual_line_number(const EditorLayout& editor,
                                                           TextView text, long number) {
    if (number < 1) return std::nullopt;
    const auto lines = editor.number_of_lines();
    if (!lines || number - 1 >= *lines) return std::nullopt;
    const auto start = editor.xy_to_position(0, number - 1);
    if (!start) return std::nullopt;
    return editor_position_to_text_position(editor, text, *start);
}

Text to_text(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    // next_code_point moves i forward, so the loop needs no step.
    for (std::size_t i = 0; i < utf8.size();) out.push_back(base::next_code_point(utf8, i));
    return out;
}

std::string to_utf8(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

// The result is UTF-8, so offsets found in it are bytes and can't be used as text positions.
std::string fold(TextView text) { return base::casefold(to_utf8(text)); }

}  // namespace quilmo::word
