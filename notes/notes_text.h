// Text operations of the notes editors and files without any window: stored editor
// positions (a line break counts twice there), the word after a deletion, file names
// for copies and exports, reading imported text files, and web addresses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::notes {

/// Code points of UTF-8 text.
std::size_t text_length(std::string_view text);

/// A text position (code points, clamped) as a stored editor position: plus the
/// line feeds before it.
std::size_t text_position_to_editor_position(std::string_view text, std::size_t position);
/// A stored editor position back: the first text position whose count reaches it.
std::size_t editor_position_to_text_position(std::string_view text, std::size_t editor_position);

/// The first run of non-blank characters at or after `position`, else the last one
/// before it, else empty.
std::string word_at_or_after(std::string_view text, std::size_t position);

/// What Ctrl+Delete removes from `position` with no selection: [start, end).
std::pair<std::size_t, std::size_t> next_word_range(std::string_view text, std::size_t position);

/// Code points [start, end) of the text replaced by `replacement`.
std::string replace_code_points(std::string_view text, std::size_t start, std::size_t end,
                                std::string_view replacement);
std::string code_point_slice(std::string_view text, std::size_t start, std::size_t end);

/// A name safe as a file name: forbidden characters and controls as blanks, runs of
/// white space one blank, blanks and dots trimmed; `fallback` when nothing is left.
std::string safe_file_name(std::string_view name, std::string_view fallback = "Untitled");
/// The cleaned title ("Quilmo Notes Export" when empty) and the extension.
std::string safe_export_filename(std::string_view title, std::string_view extension = ".txt");
/// `path` when free, else "<stem> 2<ext>", "<stem> 3<ext>", ...
std::filesystem::path unique_path(const std::filesystem::path& path);

/// UTF-8 (a mark dropped), UTF-16 with its mark or, without one, where NUL bytes
/// show it, Windows-1252, else UTF-8 with replacements. Throws on a read error.
std::string read_plain_text_file(const std::filesystem::path& path);
std::string decode_plain_text(std::string_view bytes);

/// Trimmed; kept with a scheme ("x://"), else "https://" in front; empty stays empty.
std::string normalize_url(std::string_view address);

}  // namespace quilmo::notes

namespace quilmo::notes {

/// A match of a case-insensitive search, in the note's own code points.
struct TextMatch {
    std::size_t start = 0;
    std::size_t end = 0;
};

/// Every occurrence of `needle` in `text`, compared case-folded (ß matches ss);
/// positions are mapped back to the text's own characters. Empty needle: none.
std::vector<TextMatch> find_all_folded(std::string_view text, std::string_view needle);
/// A search text folded once, tested against many texts.
class FoldedNeedle {
  public:
    explicit FoldedNeedle(std::string_view needle);
    bool found_in(std::string_view text) const;

  private:
    std::u32string folded_;
    std::string utf8_folded_;
    bool ascii_ = false;
};

/// Replaces every case-folded occurrence by `replacement` as typed; the count.
std::size_t replace_all_folded(std::string& text, std::string_view needle,
                               std::string_view replacement);

/// "Found on line <n>: <line>", the line cleaned and cut at `limit` characters.
std::string found_line_message(std::string_view text, std::size_t position,
                               std::size_t limit = 180);

enum class CaseMode { Upper, Lower, Title };
/// Title case starts a word after anything but a letter, an apostrophe inside a word
/// or a digit: "they're here" gives "They're Here", "3rd" stays "3rd".
std::string change_text_case(std::string_view text, CaseMode mode);

/// Words (runs of letters, digits, underscores and inner apostrophes) and characters.
std::pair<std::size_t, std::size_t> count_words_and_characters(std::string_view text);

/// The text without trailing white space (Python's rstrip).
std::string rstrip(std::string_view text);

}  // namespace quilmo::notes
