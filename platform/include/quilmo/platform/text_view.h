#pragma once
// platform_ui: what a multi-line rich wxTextCtrl knows on GTK but wx does not say:
// the paragraph formats (alignment, left margin) and where the formatting changes,
// so that a document's styles are read run by run, and its display lines, which
// wrap inside a paragraph (kept counted paragraph by paragraph).
#include <functional>
#include <string>

class wxTextCtrl;

namespace quilmo::platform {

enum class TextViewAlignment { left, right, centre, justified };

/// The formatting in effect at a character: the view's defaults with every tag
/// applied there.
struct TextViewStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::string face;
    /// Points; 0 when the font has no size.
    double size = 0;
    /// The paragraph's left margin in pixels, and its alignment.
    int left_margin_pixels = 0;
    /// The value given with text_view_set_left_indent (the caller's unit); 0 without.
    int left_indent_value = 0;
    TextViewAlignment alignment = TextViewAlignment::left;
};

/// False for a control that is not a multi-line text view, or a position outside
/// 0 .. its character count.
bool text_view_style_at(wxTextCtrl* control, long position, TextViewStyle& style);

/// Indents every paragraph that start .. end touches by `pixels`, remembering
/// `value` exactly (a margin in pixels would lose it); 0 pixels removes the indent.
void text_view_set_left_indent(wxTextCtrl* control, long start, long end, int value, int pixels);

/// The first position after `position`, and not after `end`, where a format
/// starts or stops; `end` when none does before it.
long text_view_next_style_change(wxTextCtrl* control, long position, long end);

/// Display lines: a wrapped paragraph spans several. Lines count from 0.
int text_view_display_line_count(wxTextCtrl* control);
/// The line's first position; -1 for a line beyond the last.
long text_view_display_line_start(wxTextCtrl* control, long line);
/// The position after the line's last character (before its wrap or break); -1
/// beyond the last line.
long text_view_display_line_end(wxTextCtrl* control, long line);
/// The display line that holds the position.
long text_view_display_line_of(wxTextCtrl* control, long position);
/// Whether the calls above answer for the position without laying out much of the
/// text before it (what is left to count there is short). The lines of a text are
/// counted on idle, a slice at a time, after every change.
bool text_view_display_line_counted(wxTextCtrl* control, long position);

/// One change of a view's characters, as it is about to be made: `removed` (UTF-8)
/// taken out at `position`, or `inserted` put in there; `cursor` is where the
/// insertion point stands before it. Positions count characters.
struct TextViewEdit {
    long position = 0;
    std::string removed;
    std::string inserted;
    long cursor = 0;
};

/// Calls `on_edit` for every insertion and deletion of the view's text, whoever
/// makes it (keys, an input method, the program), for as long as the view lives.
/// False for a control that is not a multi-line text view.
bool text_view_watch_edits(wxTextCtrl* control, std::function<void(const TextViewEdit&)> on_edit);

/// The view's whole text as UTF-8 (what GetValue gives, without its conversions);
/// empty for a control that is not a multi-line text view.
std::string text_view_text(wxTextCtrl* control);

/// Pixels per inch across, as the toolkit converts margins.
double text_view_pixels_per_inch();

}  // namespace quilmo::platform
