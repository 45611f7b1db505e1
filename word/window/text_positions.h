// The two kinds of character index of QuilmoWord's window and its two kinds of line.
// A text position indexes the document text as the editor's value gives it; an
// editor position is the editor control's own index. The window stores and passes
// only text positions and converts at the editor's edge. A logical line runs between
// CR or LF characters; a visual (display) line is one the editor lays out with word
// wrap, read through `EditorLayout` so this code needs no toolkit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quilmo::word {

using Text = std::u32string;
using TextView = std::u32string_view;

/// How the editor counts a line break: the native rich edit control holds CR LF in
/// its value and counts the pair once; the GTK editor's value holds LF breaks, counted
/// once, so its positions are the text's own; any other editor is compared with the
/// text.
enum class EditorKind { native, same_positions, other };

/// The editor's layout, in editor positions; lines are numbered from 0. Every call
/// may fail (nothing), as the toolkit's calls may.
class EditorLayout {
  public:
    virtual ~EditorLayout() = default;
    virtual EditorKind kind() const = 0;
    /// The editor's own text (what its positions index).
    virtual Text editor_text() const = 0;
    /// (column, line) of a position.
    virtual std::optional<std::pair<long, long>> position_to_xy(long position) const = 0;
    /// The position of a column in a line; nothing for "not found".
    virtual std::optional<long> xy_to_position(long column, long line) const = 0;
    virtual std::optional<long> number_of_lines() const = 0;
    virtual std::optional<long> last_position() const = 0;
    /// The position after a line's last character before its wrap point; nothing when
    /// the editor has no such call or the line does not exist.
    virtual std::optional<long> visual_line_end(long line) const = 0;
    virtual std::optional<long> insertion_point() const = 0;
};

struct LineBounds {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const LineBounds&) const = default;
};

// Conversions: both clamp and never fail.
/// `editor_text` is the editor's own text; used for editors of the other kind.
long text_position_to_editor_position(EditorKind kind, TextView text, TextView editor_text,
                                      long text_position);
std::size_t editor_position_to_text_position(EditorKind kind, TextView text, TextView editor_text,
                                             std::optional<long> editor_position);
long text_position_to_editor_position(const EditorLayout& editor, TextView text,
                                      long text_position);
std::size_t editor_position_to_text_position(const EditorLayout& editor, TextView text,
                                             std::optional<long> editor_position);

/// The position clamped to 0..length of the text.
std::size_t clamp_text_position(TextView text, long position);

bool is_line_break(char32_t c);
/// Python's str.isspace.
bool is_white_space(char32_t c);
Text strip_line_breaks(TextView text);
Text strip_white_space(TextView text);
bool is_blank(TextView text);

// Logical lines.
LineBounds line_bounds_at_position(TextView text, long position);
/// The line without its CR and LF, then trimmed.
Text line_text_at_position(TextView text, long position);
/// The line without its CR and LF only.
Text full_line_text_at_position(TextView text, long position);
/// The first non-blank line below (direction > 0) or above (< 0), trimmed; called with
/// a line's start the upward search begins two lines above that line.
Text nearby_nonblank_line(TextView text, long position, int direction);
/// After a break at `position` (CR LF, LF CR, CR or LF as one), else `position`.
std::size_t position_after_line_break(TextView text, long position);
/// Before a break that ends at `position`, else `position`.
std::size_t position_before_line_break(TextView text, long position);
/// The start of logical line `line_number` (from 1) counted by LF characters.
std::size_t position_for_line_number(TextView text, long line_number);
/// LF characters before `position`, plus one.
long logical_line_number(TextView text, std::size_t position);

// Visual lines (every call falls back as the window needs when the editor fails).
/// The start of the visual line at the insertion point; the logical line's start when
/// the editor cannot tell.
std::size_t current_line_text_position(const EditorLayout& editor, TextView text);
/// From 1; of the insertion point when no position is given.
std::optional<long> visual_line_number_at_position(const EditorLayout& editor, TextView text,
                                                   std::optional<std::size_t> position = {});
LineBounds visual_line_bounds_at_position(const EditorLayout& editor, TextView text, long position);
Text visual_line_text_at_position(const EditorLayout& editor, TextView text, long position);
std::optional<std::size_t> position_for_visual_line_number(const EditorLayout& editor,
                                                           TextView text, long number);

// Between UTF-8 and the window's text.
Text to_text(std::string_view utf8);
std::string to_utf8(TextView text);
/// Full Unicode case folding, as UTF-8.
std::string fold(TextView text);

}  // namespace quilmo::word
