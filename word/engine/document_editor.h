// The document editor of every QuilmoWord tab: the toolkit's multi-line rich text
// control (a GtkTextView), named "Document text", with the key contract the main
// window relies on: Tab inserts a tab and reports "tab", a key the main window's
// handler consumes leaves no character, and edits are reported as "space",
// "edit" or "tab" after the text has changed. Its style operations read and set
// bold, italic, underline, face, size, left indent and alignment; its line
// operations count display lines, which wrap inside a paragraph.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include "word/engine/style_source.h"

namespace quilmo::word {

inline constexpr const char* EDITOR_BACKEND_NATIVE = "native_richedit20";
inline constexpr const char* EDITOR_BACKEND_WX = "wx_richedit";
inline constexpr const char* EDITOR_NAME = "Document text";
inline constexpr const char* NOT_AVAILABLE = "not available";

/// The key event handed to the key handler; calling Skip leaves the key to the editor.
struct NativeKeyEventAdapter {
    int key_code = 0;
    int unicode_key = 0;
    bool control = false, shift = false, alt = false;
    bool skipped = false;

    int GetKeyCode() const { return key_code; }
    int GetUnicodeKey() const { return unicode_key; }
    bool ControlDown() const { return control; }
    bool ShiftDown() const { return shift; }
    bool AltDown() const { return alt; }
    bool CmdDown() const { return control; }
    void Skip(bool skip = true) { skipped = skip; }
};

using EditorKeyHandler = std::function<void(NativeKeyEventAdapter&)>;
/// "space", "edit" or "tab", after the edit.
using EditorAfterCharHandler = std::function<void(const std::string& kind)>;

/// The back end here, whatever the settings held.
std::string normalize_editor_backend(std::string_view value, bool plain_text_view = false);
/// "Rich text view" for the native one, the name for others, "Unknown" for none.
std::string editor_backend_label(std::string_view name);
/// Windows' window handles and class names: there are none here.
long editor_window_handle(const wxWindow* editor);
std::string editor_native_class_name(const wxWindow* editor);
std::string hwnd_class_name(long handle);

/// Whether the text holds a word (a run without a blank or line break) so long that
/// the toolkit, wrapping by words, would hold the window for seconds laying it out.
bool needs_character_wrap(std::string_view text);

class DocumentEditor : public wxTextCtrl {
  public:
    explicit DocumentEditor(wxWindow* parent, bool word_wrap = true);

    /// Wraps as the setting says, by characters where `text` (about to be shown)
    /// needs it; call before the text goes in. Kept for the next set_wrap.
    void fit_wrap_to(std::string_view text, bool word_wrap);
    /// The setting changed: the wrap the last text fitted, or none.
    void set_wrap(bool word_wrap);

    void set_native_key_handlers(EditorKeyHandler key_handler,
                                 EditorAfterCharHandler after_char_handler);
    /// The code of the next character to drop, when one is pending.
    std::optional<int> swallow_next_char_code() const { return swallow_next_char_code_; }

    // Formats: a character part (weight, italic, underline, face, size) keeps what
    // the range holds of the parts it does not set; a paragraph part (left indent in
    // tenths of a millimetre, alignment) applies to every paragraph the range touches.
    bool SetStyle(long start, long end, const wxTextAttr& style) override;
    bool GetStyle(long position, wxTextAttr& style) override;

    /// Cut and Paste report "edit" afterwards, as typing does.
    void Cut() override;
    void Paste() override;

    // Display lines.
    int GetNumberOfLines() const override;
    bool PositionToXY(long pos, long* x, long* y) const override;
    long XYToPosition(long x, long y) const override;
    /// The position after the display line's last character; wxNOT_FOUND beyond.
    long VisualLineEndPosition(long line) const;
    /// Whether the position's display line is known without laying out the text
    /// before it (the lines are counted on idle after a change).
    bool VisualLineCounted(long pos) const;

    /// The first position after `position` (not after `end`) where a format changes.
    long next_style_change(long position, long end);

  protected:
    wxSize DoGetSizeFromTextSize(int xlen, int ylen = -1) const override;

  private:
    void on_key_down(wxKeyEvent& event);
    void on_char(wxKeyEvent& event);
    void post_after_char(const std::string& kind);
    bool swallows(int code) const;
    bool call_handler(NativeKeyEventAdapter& adapter);

    EditorKeyHandler key_handler_;
    EditorAfterCharHandler after_char_handler_;
    std::optional<int> swallow_next_char_code_;
    bool by_characters_ = false;
};

// Between the style records and the toolkit's text attribute.
/// bold, italic, underline, face (first 31 characters), size, indent (twips),
/// alignment: the parts the record has.
wxTextAttr quilmo_style_to_text_attr(const nlohmann::ordered_json& style);
nlohmann::ordered_json character_style_record(const wxTextAttr& attr);
nlohmann::ordered_json paragraph_style_record(const wxTextAttr& attr);
bool carries_character_formatting(const wxTextAttr& attr);
bool carries_paragraph_formatting(const wxTextAttr& attr);

/// The editor's formatting for the writers, run by run.
class EditorStyleSource : public StyleSource {
  public:
    explicit EditorStyleSource(DocumentEditor& editor, bool yield_to_ui = true)
        : editor_(editor), yield_to_ui_(yield_to_ui) {}
    nlohmann::ordered_json character_style_at(long position) override;
    nlohmann::ordered_json paragraph_style_at(long position) override;
    long next_style_change(long position, long end) override;
    void yield() override;
    nlohmann::ordered_json base_character_style() override;

  private:
    DocumentEditor& editor_;
    bool yield_to_ui_;
};

}  // namespace quilmo::word
