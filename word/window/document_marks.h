// The marks QuilmoWord keeps per document (bookmarks, numbered Quilmo Points, document
// notes and the temporary bookmark): their anchors, how each is found again after the
// text changed, the records stored in the settings maps under the document key, the
// one-time conversion of positions older versions stored, and the add-on's sound
// preference for the points.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "word/window/text_positions.h"

namespace quilmo::word {

using MarkJson = nlohmann::ordered_json;

inline constexpr const char* SOURCE_TEXT = "text";
inline constexpr const char* SOURCE_APPROXIMATE = "approximate";
inline constexpr std::size_t ANCHOR_TEXT_LIMIT = 160;
inline constexpr std::size_t CONTEXT_WINDOW = 1000;
inline constexpr int QUILMO_POINT_COUNT = 10;
inline constexpr const char* QUILMO_INI_PATH = R"(C:\QuilmoData\JAWSFiles\Quilmo.ini)";
inline constexpr const char* QUILMO_SOUNDS_FOLDER = R"(C:\QuilmoData\sounds)";
inline constexpr const char* TEMPORARY_BOOKMARK_NAME = "Temporary bookmark";

struct Relocation {
    std::size_t position = 0;
    std::string source = SOURCE_TEXT;
    bool approximate() const { return source == SOURCE_APPROXIMATE; }
};

// Anchors.
/// The selection with white-space runs as one space, cut to 160 characters.
std::string selected_anchor_text(TextView selection);
/// full_line, current_line, previous_line, next_line, selected_text.
MarkJson bookmark_anchor(TextView text, std::size_t position, TextView selection = {});
/// The bookmark anchor and visual_line_text, visual_line, visual_line_position.
MarkJson document_note_anchor(const EditorLayout& editor, TextView text, std::size_t position,
                              TextView selection = {});

// Finding marks again; each call reads the text once. For many marks over one text,
// a `MarkLocator` indexes the lines once.
bool position_line_matches_bookmark(TextView text, long position, const MarkJson& mark);
std::optional<std::size_t> find_exact_line_anchor_position(TextView text, const MarkJson& mark);
std::vector<std::string> legacy_bookmark_name_candidates(const MarkJson& mark);
std::optional<std::size_t> find_legacy_bookmark_name_position(TextView text, const MarkJson& mark);
Relocation find_bookmark_anchor_position(TextView text, const MarkJson& mark);
Relocation find_document_note_anchor_position(const EditorLayout& editor, TextView text,
                                              const MarkJson& note);

class MarkLocator {
  public:
    /// `editor` may be null when only bookmarks are relocated.
    MarkLocator(TextView text, const EditorLayout* editor);
    ~MarkLocator();
    MarkLocator(const MarkLocator&) = delete;
    MarkLocator& operator=(const MarkLocator&) = delete;

    std::optional<std::size_t> exact_line(const MarkJson& mark) const;
    Relocation bookmark(const MarkJson& mark) const;
    Relocation document_note(const MarkJson& note) const;

  private:
    struct Index;
    TextView text_;
    const EditorLayout* editor_;
    std::unique_ptr<Index> index_;
};

// Going to a mark, with the rewrite the road asks for.
struct MarkArrival {
    std::size_t position = 0;
    bool approximate = false;
    bool rewritten = false;  // the caller saves the settings (not for the temporary one)
};
/// A bookmark, point or the temporary bookmark: its stored position when the line test
/// passes there, else relocated and rewritten (position, logical line, anchor).
MarkArrival go_to_bookmark_mark(MarkJson& mark, TextView text, TextView selection = {});
/// A note: always relocated and rewritten (position, visual line, note anchor).
MarkArrival go_to_document_note(MarkJson& note, const EditorLayout& editor, TextView text,
                                TextView selection = {});
/// Writes the position, its logical line number and a fresh bookmark anchor.
void rewrite_bookmark_mark(MarkJson& mark, TextView text, std::size_t position,
                           TextView selection = {});
void rewrite_document_note(MarkJson& note, const EditorLayout& editor, TextView text,
                           std::size_t position, TextView selection = {});

// Records. The line stored with a new bookmark, point or note is the logical line
// number of its position: relocation reads it as one.
MarkJson make_bookmark_record(const std::string& name, TextView text, std::size_t position,
                              TextView selection = {});
MarkJson make_temporary_bookmark(TextView text, std::size_t position, TextView selection = {});
MarkJson make_quilmo_point_record(int number, TextView text, std::size_t position,
                                  const std::string& confirmed_line, TextView selection = {});
/// `created` in the form 2026-03-01T14:05:09; `line` the visual line number, else the
/// logical one.
MarkJson make_document_note_record(const std::string& name, const std::string& note,
                                   const EditorLayout& editor, TextView text, std::size_t position,
                                   const std::string& created, TextView selection = {});

// The settings maps, keyed by document key.
/// The document's list in `bookmarks` or `document_notes` (an empty list when none).
MarkJson mark_list(const MarkJson& settings, const std::string& map, const std::string& key);
void set_position_format(MarkJson& settings, const std::string& key);
/// Replaces bookmarks of the same name (case folded), appends and sorts by position.
void store_bookmark(MarkJson& settings, const std::string& key, MarkJson record);
void store_document_note(MarkJson& settings, const std::string& key, MarkJson record);
void store_quilmo_point(MarkJson& settings, const std::string& key, int number, MarkJson record);
/// The point record, or nothing (also when the stored value is not an object).
std::optional<MarkJson> quilmo_point(const MarkJson& settings, const std::string& key, int number);
/// Removes the list's entry at `index`; false when there is none.
bool remove_mark(MarkJson& settings, const std::string& map, const std::string& key,
                 std::size_t index);

// Names and labels.
std::string bookmark_name(const MarkJson& bookmark);
/// Name, else anchored line, else "Quilmo Document Note"; collapsed, 160 characters.
std::string document_note_display_name(const MarkJson& note);
/// The notes list's row: trimmed name, else the line, else "Document note".
std::string document_note_row_text(const MarkJson& note);
/// "<n>. <line>", or "QuilmoPoint <n>" without a line.
std::string quilmo_point_label(int number, const MarkJson& point);

struct ResolvedPoint {
    int number = 0;
    MarkJson record;
    std::size_t position = 0;
    std::string label;
};
/// The points 1 to 10 that exist; one whose line test fails at its stored position is
/// relocated and rewritten in `settings` (`rewritten` says whether any was).
std::vector<ResolvedPoint> resolved_quilmo_points(MarkJson& settings, const std::string& key,
                                                  TextView text, bool& rewritten);

/// The note for the caret's logical line: by its line text, else a relocated one
/// within the line. The found position is the line's start or the relocated one.
struct NoteAt {
    std::size_t index = 0;
    std::size_t position = 0;
};
std::optional<NoteAt> document_note_at_text_position(const MarkJson& notes,
                                                     const EditorLayout& editor, TextView text,
                                                     std::size_t position);
/// The first note whose stored position (clamped) is `line_start`.
std::optional<std::size_t> document_note_at_line_start(const MarkJson& notes, TextView text,
                                                       std::size_t line_start);

/// Converts what older versions stored in editor positions, once per document;
/// true when it changed the settings (they are then to be saved).
bool migrate_positions(MarkJson& settings, const std::string& key, const EditorLayout& editor,
                       TextView text);

// The sound preference of the screen reader's add-on.
/// 1 sounds only, 2 sounds and speech, anything else speech only (0 when unreadable).
int quilmo_sound_preference(const std::filesystem::path& ini_path);
int quilmo_sound_preference_from_text(std::string_view text);
/// The point's sound file for 1 to 10.
std::optional<std::filesystem::path> quilmo_point_sound_path(int number);

}  // namespace quilmo::word
