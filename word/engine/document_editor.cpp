/*
 * Provides the multi-line text control of the document, with its key handling, its styling of
 * ranges and its display line arithmetic, and converts between text attributes and JSON style
 * records. A key is offered to the installed handler at key down; if the handler takes it, the
 * character event that may follow is swallowed, otherwise that event offers the character again
 * before the control types it. Reports of edits are queued, so they run after the control has
 * changed its text. Styles go from a record through quilmo_style_to_text_attr() into SetStyle(),
 * and come back through EditorStyleSource. Records hold indents in twips, while wxTextAttr holds
 * tenths of a millimetre.
 */
#include "word/engine/document_editor.h"

#include <cmath>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/text_view.h>
#include <wx/app.h>
#include <wx/font.h>

#include "base/text.h"

namespace quilmo::word {

using nlohmann::ordered_json;

namespace {

constexpr std::size_t MAX_FACE_CHARACTERS = 31;

// Counts code points, not bytes, so the cut never falls inside a UTF-8 sequence: two characters of
// "éab" are the three bytes of "éa". A shorter text comes back whole.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < text.size() && seen < count; ++seen)
        base::next_code_point(text, bytes);
    return std::string(text.substr(0, bytes));
}

int whole_points(double size) {
    // Halves go to the even neighbour.
    return static_cast<int>(std::nearbyint(size));
}

wxTextAttrAlignment wx_alignment(platform::TextViewAlignment alignment) {
    switch (alignment) {
        case platform::TextViewAlignment::right:
            return wxTEXT_ALIGNMENT_RIGHT;
        case platform::TextViewAlignment::centre:
            return wxTEXT_ALIGNMENT_CENTRE;
        case platform::TextViewAlignment::justified:
            return wxTEXT_ALIGNMENT_JUSTIFIED;
        default:
            return wxTEXT_ALIGNMENT_LEFT;
    }
}

// An inch has 1440 twips, so 720 twips at 96 pixels per inch make 48 pixels.
int pixels_for_twips(int twips) {
    return static_cast<int>(std::lround(platform::text_view_pixels_per_inch() * twips / 1440.0));
}

// Key down names a key, not a character: the letter keys give 'A' to 'Z' whether or not Shift is
// held. Punctuation, function keys and the like give 0, and their characters, if they have one,
// are first seen in on_char().
int unicode_key_of_key_down(int key_code) {
    if (key_code == WXK_TAB) return 9;
    if (key_code == WXK_SPACE) return 32;
    if ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))
        return key_code;
    return 0;
}

}  // namespace

// Both arguments are ignored; each request ends at the wx backend.
std::string normalize_editor_backend(std::string_view, bool) { return EDITOR_BACKEND_WX; }

std::string editor_backend_label(std::string_view name) {
    if (name.empty()) return "Unknown";
    if (name == EDITOR_BACKEND_NATIVE) return "Rich text view";
    return std::string(name);
}

long editor_window_handle(const wxWindow*) { return 0; }
std::string editor_native_class_name(const wxWindow*) { return NOT_AVAILABLE; }
std::string hwnd_class_name(long) { return NOT_AVAILABLE; }

// wxTE_PROCESS_TAB lets Tab reach on_key_down() instead of moving the focus. Without word wrap the
// control also needs the horizontal scroll bar to reach the ends of long lines.
DocumentEditor::DocumentEditor(wxWindow* parent, bool word_wrap)
    : wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH2 | wxTE_NOHIDESEL |
                     (word_wrap ? 0 : wxTE_DONTWRAP | wxHSCROLL)) {
    SetName(EDITOR_NAME);
    platform::set_accessible_name(this, EDITOR_NAME);
    Bind(wxEVT_KEY_DOWN, &DocumentEditor::on_key_down, this);
    Bind(wxEVT_CHAR, &DocumentEditor::on_char, this);
}

// The run is counted in bytes and broken only by space, tab, LF and CR. A run of 2000 bytes still
// wraps by words and the next byte tips it over; letters of two bytes each get there after 1001
// characters.
bool needs_character_wrap(std::string_view text) {
    // Laid out by words, a run this long without a break costs seconds; by
    // characters it is the same picture for that run and fast.
    constexpr std::size_t LONGEST_WORD_WRAPPED_BY_WORDS = 2000;
    std::size_t run = 0;
    for (const char c : text) {
        run = (c == ' ' || c == '\t' || c == '\n' || c == '\r') ? 0 : run + 1;
        if (run > LONGEST_WORD_WRAPPED_BY_WORDS) return true;
    }
    return false;
}

void DocumentEditor::fit_wrap_to(std::string_view text, bool word_wrap) {
    // Must be set before set_wrap(), which reads it. It then holds for later set_wrap() calls
    // until another text is measured.
    by_characters_ = needs_character_wrap(text);
    set_wrap(word_wrap);
}

void DocumentEditor::set_wrap(bool word_wrap) {
    // The three wrap flags are cleared first, so flags of the former mode cannot linger beside the
    // new ones. With wrapping off, by_characters_ has no effect but is kept for when it comes back
    // on.
    long style = GetWindowStyleFlag() & ~(wxTE_DONTWRAP | wxHSCROLL | wxTE_CHARWRAP);
    if (!word_wrap)
        style |= wxTE_DONTWRAP | wxHSCROLL;
    else if (by_characters_)
        style |= wxTE_CHARWRAP;
    if (style != GetWindowStyleFlag()) SetWindowStyleFlag(style);
}

void DocumentEditor::set_native_key_handlers(EditorKeyHandler key_handler,
                                             EditorAfterCharHandler after_char_handler) {
    key_handler_ = std::move(key_handler);
    after_char_handler_ = std::move(after_char_handler);
}

// CallAfter runs the handler from the event loop, once the current key event has been dealt with
// and the text is up to date. The handler is tested again then, because it may have been removed
// in the meantime; `kind` is captured as a copy to outlive this call.
void DocumentEditor::post_after_char(const std::string& kind) {
    if (!after_char_handler_) return;
    CallAfter([this, kind] {
        if (after_char_handler_) after_char_handler_(kind);
    });
}

// True means the handler took the key. Taking it is the default: a handler must set `skipped` to
// pass the key on. Both callers check first that a handler is set.
bool DocumentEditor::call_handler(NativeKeyEventAdapter& adapter) {
    try {
        key_handler_(adapter);
    } catch (...) {
        return false;  // a failing handler leaves the key to the editor
    }
    return !adapter.skipped;
}

// Key down reports the A key as 65, while the character event brings 97 for a typed "a", so the
// two are compared casefolded.
bool DocumentEditor::swallows(int code) const {
    if (!swallow_next_char_code_) return false;
    if (*swallow_next_char_code_ == code) return true;
    std::string a, b;
    base::append_utf8(a, static_cast<char32_t>(*swallow_next_char_code_));
    base::append_utf8(b, static_cast<char32_t>(code));
    return base::casefold(a) == base::casefold(b);
}

void DocumentEditor::on_key_down(wxKeyEvent& event) {
    // A pending character belongs to the key before this one only.
    swallow_next_char_code_.reset();
    const int key_code = event.GetKeyCode();
    // A plain Tab is written here and never offered to the handler. The event is not skipped, so
    // the control does not insert a second one.
    if (key_code == WXK_TAB && !event.ControlDown() && !event.ShiftDown() && !event.AltDown()) {
        WriteText("\t");
        post_after_char("tab");
        return;
    }
    if (!key_handler_) {
        event.Skip();
        return;
    }
    NativeKeyEventAdapter adapter{key_code, unicode_key_of_key_down(key_code), event.ControlDown(),
                                  event.ShiftDown(), event.AltDown()};
    // Skipping lets the toolkit go on to the character event, where the handler gets a second
    // chance with the real character.
    if (!call_handler(adapter)) {
        event.Skip();
        return;
    }
    // The handler took the key, so a character event that still follows must not type. Backspace
    // arrives there as 8, or as 127 with Ctrl. Keys whose code here is 0 leave nothing pending.
    if (key_code == WXK_BACK)
        swallow_next_char_code_ = adapter.control ? 127 : 8;
    else if (adapter.unicode_key >= 32)
        swallow_next_char_code_ = adapter.unicode_key;
}

void DocumentEditor::on_char(wxKeyEvent& event) {
    const int key_code = event.GetKeyCode();
    int code = static_cast<int>(event.GetUnicodeKey());
    // Keys without a character (arrows, Delete) neither reach the handler nor edit
    // as characters; the editor does what they do.
    if (code == WXK_NONE || key_code == WXK_DELETE) {
        event.Skip();
        return;
    }
    // Works for one character only: the pending code is cleared, and the next event is handled as
    // usual.
    if (swallows(code)) {
        swallow_next_char_code_.reset();
        return;
    }
    // Here the handler sees characters that key down could not name, such as "?" or "é", and gets
    // both codes set to the character. Control characters below 32 are not offered.
    if (key_handler_ && code >= 32) {
        NativeKeyEventAdapter adapter{code, code, event.ControlDown(), event.ShiftDown(),
                                      event.AltDown()};
        if (call_handler(adapter)) return;
    }
    event.Skip();
    // Alt with a letter opens a menu or presses an access key: the editor types
    // nothing for it (AltGr, which types, comes with Ctrl or without Alt).
    if (event.AltDown() && !event.ControlDown()) return;
    // Backspace, Enter and printable characters are reported, with the space as a kind of its own.
    // Ctrl+Backspace counts as an edit too, because 127 is above 32, while other control codes
    // such as Ctrl+A (1) are not reported.
    if (code == 8 || code == 13 || code >= 32) post_after_char(code == 32 ? "space" : "edit");
}

// Cut and paste need not pass through on_char() as typed text, so they post their own report, even
// if the clipboard action changed nothing.
void DocumentEditor::Cut() {
    wxTextCtrl::Cut();
    post_after_char("edit");
}

void DocumentEditor::Paste() {
    wxTextCtrl::Paste();
    post_after_char("edit");
}

// Colours are not among these parts, so a style that sets only a colour changes nothing in
// SetStyle(), which then returns false.
bool carries_character_formatting(const wxTextAttr& attr) {
    return attr.HasFontWeight() || attr.HasFontUnderlined() || attr.HasFontSize() ||
           attr.HasFontFaceName() || attr.HasFontItalic();
}

bool carries_paragraph_formatting(const wxTextAttr& attr) {
    return attr.HasLeftIndent() || attr.HasAlignment();
}

// Accepts a reversed range and clamps it to the text. Character parts need a range that is not
// empty; alignment and indent are passed on even for a bare caret position, since they belong to
// paragraphs. The result is true when at least one part was applied.
bool DocumentEditor::SetStyle(long start, long end, const wxTextAttr& style) {
    if (start > end) std::swap(start, end);
    start = std::max(0L, start);
    end = std::min(end, GetLastPosition());
    bool applied = false;
    if (carries_character_formatting(style) && start < end) {
        // Run by run, so each keeps the parts this style leaves alone.
        for (long run = start; run < end;) {
            // Moves on by at least one position, so the loop ends even if no change is reported
            // beyond `run`.
            const long next = std::max(run + 1, next_style_change(run, end));
            wxTextAttr merged;
            GetStyle(run, merged);
            // Each font part comes from `style` if set there, else from the run. Bold laid over a
            // 12 point italic run and a 10 point upright one thus gives bold italic 12 and bold
            // upright 10.
            wxTextAttr font_only;
            font_only.SetFontWeight(style.HasFontWeight() ? style.GetFontWeight()
                                                          : merged.GetFontWeight());
            font_only.SetFontStyle(style.HasFontItalic() ? style.GetFontStyle()
                                                         : merged.GetFontStyle());
            font_only.SetFontUnderlined(style.HasFontUnderlined() ? style.GetFontUnderlined()
                                                                  : merged.GetFontUnderlined());
            const wxString face =
                style.HasFontFaceName() ? style.GetFontFaceName() : merged.GetFontFaceName();
            if (!face.empty())
                font_only.SetFontFaceName(
                    wxString::FromUTF8(first_characters(face.utf8_string(), MAX_FACE_CHARACTERS)));
            const int size = style.HasFontSize() ? style.GetFontSize() : merged.GetFontSize();
            // A size of 0 means that none is known, so the attribute leaves it out instead of
            // setting it.
            if (size > 0) font_only.SetFontPointSize(size);
            // The call must stay on the left of ||; the other way round, the first success would
            // keep the later runs from being styled.
            applied = wxTextCtrl::SetStyle(run, next, font_only) || applied;
            run = next;
        }
    }
    if (style.HasAlignment()) {
        // Sent in an attribute of its own, so the fonts in the range stay as they are.
        wxTextAttr alignment;
        alignment.SetAlignment(style.GetAlignment());
        applied = wxTextCtrl::SetStyle(start, end, alignment) || applied;
    }
    if (style.HasLeftIndent()) {
        // wxTextAttr holds the indent in tenths of a millimetre: 254 of them are one inch, so 1440
        // twips, or 96 pixels at 96 pixels per inch. The view is given both; paragraph_style_at()
        // later reads the stored value back as twips. A negative indent becomes 0.
        const int twips = std::max(0, tenths_mm_to_twips(static_cast<int>(style.GetLeftIndent())));
        platform::text_view_set_left_indent(this, start, end, twips, pixels_for_twips(twips));
        applied = true;
    }
    return applied;
}

// A position outside the text is read at its nearest end. On false, `style` has not been touched.
bool DocumentEditor::GetStyle(long position, wxTextAttr& style) {
    platform::TextViewStyle view;
    position = std::clamp(position, 0L, GetLastPosition());
    if (!platform::text_view_style_at(this, position, view)) return false;
    style.SetFontWeight(view.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    style.SetFontStyle(view.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    style.SetFontUnderlined(view.underline);
    if (!view.face.empty()) style.SetFontFaceName(wxString::FromUTF8(view.face));
    // A size below half a point would round to 0, which SetStyle() reads as no size at all, so 1
    // is the least.
    if (view.size > 0) style.SetFontPointSize(std::max(1, whole_points(view.size)));
    style.SetLeftIndent(twips_to_tenths_mm(view.left_indent_value), 0);
    style.SetAlignment(wx_alignment(view.alignment));
    return true;
}

long DocumentEditor::next_style_change(long position, long end) {
    return platform::text_view_next_style_change(this, position, end);
}

// At least one line, even when the view counts none. The const_cast is needed because the platform
// functions take a non-const control.
int DocumentEditor::GetNumberOfLines() const {
    return std::max(1, platform::text_view_display_line_count(const_cast<DocumentEditor*>(this)));
}

// Lines are display lines, so one wrapped paragraph spans several. If such a line starts at 80,
// position 95 gives x 15. Either pointer may be null.
bool DocumentEditor::PositionToXY(long pos, long* x, long* y) const {
    auto* self = const_cast<DocumentEditor*>(this);
    pos = std::clamp(pos, 0L, self->GetLastPosition());
    const long line = platform::text_view_display_line_of(self, pos);
    const long start = std::max(0L, platform::text_view_display_line_start(self, line));
    if (x) *x = std::max(0L, pos - start);
    if (y) *y = line;
    return true;
}

// The reverse of PositionToXY(): x 15 in a line starting at 80 gives 95. x is not limited to the
// line's length; VisualLineEndPosition() gives that bound. A line that does not exist gives
// wxNOT_FOUND.
long DocumentEditor::XYToPosition(long x, long y) const {
    const long start =
        platform::text_view_display_line_start(const_cast<DocumentEditor*>(this), std::max(0L, y));
    if (start < 0) return wxNOT_FOUND;
    return start + std::max(0L, x);
}

long DocumentEditor::VisualLineEndPosition(long line) const {
    auto* self = const_cast<DocumentEditor*>(this);
    line = std::max(0L, line);
    const long start = platform::text_view_display_line_start(self, line);
    if (start < 0) return wxNOT_FOUND;
    // Never before the start, so an empty line ends where it begins.
    return std::max(start, platform::text_view_display_line_end(self, line));
}

bool DocumentEditor::VisualLineCounted(long pos) const {
    return platform::text_view_display_line_counted(const_cast<DocumentEditor*>(this), pos);
}

wxSize DocumentEditor::DoGetSizeFromTextSize(int xlen, int ylen) const {
    // Ten lines high whatever it holds: the toolkit's own measure counts the display
    // lines, which lays out the whole of a long text at every layout of the window.
    return wxTextCtrl::DoGetSizeFromTextSize(xlen, ylen > 0 ? ylen : 1 + 10 * GetCharHeight());
}

// Only keys present in the record set a part of the attribute, so SetStyle() leaves the others
// alone: "bold": false switches bold off, while a missing "bold" keeps what is there. Anything but
// an object gives an empty attribute.
wxTextAttr quilmo_style_to_text_attr(const ordered_json& style) {
    wxTextAttr attr;
    if (!style.is_object()) return attr;
    // false, 0, "", null and empty containers count as off. Any other string counts as on, even
    // "false".
    auto truthy = [](const ordered_json& value) {
        if (value.is_boolean()) return value.get<bool>();
        if (value.is_number()) return value.get<double>() != 0;
        if (value.is_string()) return !value.get<std::string>().empty();
        return !value.is_null() && !value.empty();
    };
    // Fractions are cut off, so 11.9 gives 11. A string must be a number from end to end: " 12 "
    // gives 12, but "12pt" gives nothing because only two of its four characters were used. Text
    // that is no number, or one too large, throws inside and also gives nothing.
    auto whole = [](const ordered_json& value) -> std::optional<long> {
        if (value.is_number_integer()) return value.get<long>();
        if (value.is_number_float() && std::isfinite(value.get<double>()))
            return static_cast<long>(value.get<double>());
        if (value.is_string()) {
            try {
                std::size_t used = 0;
                const std::string text = base::trim(value.get<std::string>());
                const long number = std::stol(text, &used);
                if (used == text.size()) return number;
            } catch (const std::exception&) {
            }
        }
        return std::nullopt;
    };
    if (style.contains("bold"))
        attr.SetFontWeight(truthy(style["bold"]) ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    if (style.contains("italic"))
        attr.SetFontStyle(truthy(style["italic"]) ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    if (style.contains("underline")) attr.SetFontUnderlined(truthy(style["underline"]));
    if (style.contains("face") && style["face"].is_string()) {
        const std::string face = base::trim(style["face"].get<std::string>());
        if (!face.empty())
            attr.SetFontFaceName(wxString::FromUTF8(first_characters(face, MAX_FACE_CHARACTERS)));
    }
    // Sizes and indents of zero or less are left out, as are values that are not numbers.
    if (style.contains("size"))
        if (const auto size = whole(style["size"]); size && *size > 0)
            attr.SetFontPointSize(static_cast<int>(*size));
    if (style.contains("indent"))
        if (const auto indent = whole(style["indent"]); indent && *indent > 0)
            attr.SetLeftIndent(twips_to_tenths_mm(static_cast<int>(*indent)), 0);
    if (style.contains("alignment")) {
        const std::string alignment = style["alignment"].is_string()
                                          ? base::casefold(style["alignment"].get<std::string>())
                                          : std::string();
        // Both spellings of centre are accepted. An unknown word or a value that is not text sets
        // left alignment, whereas a missing key sets none.
        attr.SetAlignment(alignment == "right"                             ? wxTEXT_ALIGNMENT_RIGHT
                          : alignment == "center" || alignment == "centre" ? wxTEXT_ALIGNMENT_CENTRE
                          : alignment == "justify" ? wxTEXT_ALIGNMENT_JUSTIFIED
                                                   : wxTEXT_ALIGNMENT_LEFT);
    }
    return attr;
}

// Only what is switched on is recorded, so a missing key stands for off or unset. Weights heavier
// than bold are recorded as plain bold.
ordered_json character_style_record(const wxTextAttr& attr) {
    ordered_json record = ordered_json::object();
    if (attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD) record["bold"] = true;
    if (attr.HasFontItalic() && attr.GetFontStyle() == wxFONTSTYLE_ITALIC) record["italic"] = true;
    if (attr.HasFontUnderlined() && attr.GetFontUnderlined()) record["underline"] = true;
    if (attr.HasFontFaceName()) {
        const std::string face = base::trim(attr.GetFontFaceName().utf8_string());
        if (!face.empty()) record["face"] = face;
    }
    if (attr.HasFontSize() && attr.GetFontSize() > 0) record["size"] = attr.GetFontSize();
    return record;
}

// Left alignment is not written, so a missing "alignment" stands for it; an indent of 0 is
// written.
ordered_json paragraph_style_record(const wxTextAttr& attr) {
    ordered_json record = ordered_json::object();
    if (attr.HasLeftIndent())
        record["indent"] = std::max(0, tenths_mm_to_twips(static_cast<int>(attr.GetLeftIndent())));
    if (attr.HasAlignment()) {
        switch (attr.GetAlignment()) {
            case wxTEXT_ALIGNMENT_RIGHT:
                record["alignment"] = "right";
                break;
            case wxTEXT_ALIGNMENT_CENTRE:
                record["alignment"] = "centre";
                break;
            case wxTEXT_ALIGNMENT_JUSTIFIED:
                record["alignment"] = "justify";
                break;
            default:
                break;
        }
    }
    return record;
}

ordered_json EditorStyleSource::character_style_at(long position) {
    wxTextAttr attr;
    if (!editor_.GetStyle(position, attr)) return ordered_json::object();
    return character_style_record(attr);
}

ordered_json EditorStyleSource::paragraph_style_at(long position) {
    // The exact twips the indent was given in, not their round trip through tenths.
    platform::TextViewStyle view;
    if (!platform::text_view_style_at(&editor_, std::clamp(position, 0L, editor_.GetLastPosition()),
                                      view))
        return ordered_json::object();
    ordered_json record = ordered_json::object();
    // The detour through tenths of a millimetre would shift the value: 100 twips are 17.6 tenths,
    // and a whole 17 or 18 comes back as about 96 or 102.
    record["indent"] = std::max(0, view.left_indent_value);
    switch (view.alignment) {
        case platform::TextViewAlignment::right:
            record["alignment"] = "right";
            break;
        case platform::TextViewAlignment::centre:
            record["alignment"] = "centre";
            break;
        case platform::TextViewAlignment::justified:
            record["alignment"] = "justify";
            break;
        default:
            break;
    }
    return record;
}

long EditorStyleSource::next_style_change(long position, long end) {
    return editor_.next_style_change(position, end);
}

// Taken from the control's own font and not from a position in the text, so it does not depend on
// what the document holds.
ordered_json EditorStyleSource::base_character_style() {
    wxTextAttr attr;
    attr.SetFont(editor_.GetFont());
    return character_style_record(attr);
}

// Passing true makes a nested call return quietly instead of raising an assertion. Waiting events
// are handled during the yield, so the text may have changed by the time it returns.
void EditorStyleSource::yield() {
    if (yield_to_ui_ && wxTheApp) wxTheApp->Yield(true);
}

}  // namespace quilmo::word
