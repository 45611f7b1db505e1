// The formatting of a document as the writers read it: a character and a
// paragraph style record at a position, and where the formatting may change, so
// that a document is read run by run rather than a character at a time.
#pragma once

#include <nlohmann/json.hpp>

namespace quilmo::word {

/// Twips (a twentieth of a point) as the style records hold indents; one indent
/// level of the word processor.
inline constexpr int INDENT_STEP_TWIPS = 720;

/// Positions are the editor's own, which are the characters (code points) of the
/// LF text.
class StyleSource {
  public:
    virtual ~StyleSource() = default;
    /// bold, italic, underline, face, size: only those that apply; {} when the
    /// position cannot be asked.
    virtual nlohmann::ordered_json character_style_at(long position) = 0;
    /// indent (twips) and alignment ("right", "centre", "justify"); {} likewise.
    virtual nlohmann::ordered_json paragraph_style_at(long position) = 0;
    /// A position after `position`, not after `end`, before which the formatting
    /// stays as it is at `position`.
    virtual long next_style_change(long position, long end) {
        return position + 1 < end ? position + 1 : end;
    }
    /// Lets the UI handle what is waiting (a long save stays responsive).
    virtual void yield() {}
    /// The face and size text has where nothing set them (the editor's own font),
    /// which a Word document's unformatted runs read as; {} when there is none.
    virtual nlohmann::ordered_json base_character_style() {
        return nlohmann::ordered_json::object();
    }
};

/// wx's tenths of a millimetre and twips: 720 twips are 127 tenths.
int twips_to_tenths_mm(int twips);
int tenths_mm_to_twips(int tenths);

}  // namespace quilmo::word
