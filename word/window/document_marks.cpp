/*
 * Records where bookmarks, document notes and QuilmoPoints stand in a text and finds those places
 * again after the text has changed. A mark is a JSON record that pairs a position with the words
 * of its line and of its neighbours. MarkLocator indexes the lines of one text and looks a mark up
 * by those words, falling back to a line number that it reports as approximate. The record is then
 * rewritten to fit the text. The store functions keep records in the settings by map and document
 * key, and flag the key so that migrate_positions does not convert its positions again.
 */
#include "word/window/document_marks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include <quilmo/platform/paths.h>

#include "base/ini.h"
#include "base/regex.h"
#include "base/text.h"

namespace quilmo::word {

namespace marks_detail {

// Python's str.splitlines boundaries: LF, VT, FF, CR, FS, GS, RS, NEL, LS and PS.
[[gnu::always_inline]] inline bool is_splitlines_break(char32_t c) {
    // Splits the range at 0x20 so that an ordinary character needs only three comparisons. Below
    // it the breaks form two runs, 0x0a to 0x0d and 0x1c to 0x1e; a tab, 0x09, falls outside both.
    if (c >= 0x20) return c == 0x85 || c == 0x2028 || c == 0x2029;
    return (c >= 0x0a && c <= 0x0d) || (c >= 0x1c && c <= 0x1e);
}

constexpr std::size_t HASH_START = 14695981039346656037ull;
// A rotate and an exclusive or per character keep the hash off the multiplier's
// latency; the table's prime bucket count spreads what that leaves.
constexpr std::size_t mix_hash(std::size_t hash, char32_t c) {
    // Rotates left by 7 bits, 7 + 57 making the 64 of the word, so the order of the characters
    // counts. Every hash that is looked up in a table must be built with the same steps from
    // HASH_START as the hash stored there.
    return ((hash << 7) | (hash >> 57)) ^ c;
}

// Half-open offsets into the split text. For "a\r\nb" the lines are start 0, end 3, content_end 1
// and start 3, end 4, content_end 4.
struct SplitLine {
    std::size_t start = 0;
    std::size_t end = 0;          // after its line end
    std::size_t content_end = 0;  // before a CR or LF line end
    std::size_t hash = 0;         // of [start, content_end)
};

// One pass that also hashes each line's text without its CR or LF, for the index.
std::vector<SplitLine> split_lines_with_ends(TextView text) {
    std::vector<SplitLine> lines;
    std::size_t start = 0;
    std::size_t hash = HASH_START;
    for (std::size_t p = 0; p < text.size(); ++p) {
        const char32_t c = text[p];
        if (!is_splitlines_break(c)) {
            hash = mix_hash(hash, c);
            continue;
        }
        std::size_t end = p + 1;
        // CR followed by LF is one line end of two characters; without this step the LF would
        // start an empty line of its own.
        if (c == U'\r' && end < text.size() && text[end] == U'\n') ++end;
        std::size_t content_end = p;
        // A break other than CR or LF, such as a form feed, stays part of the line's content and
        // so must enter the hash too. The key built from [start, content_end) would otherwise not
        // agree with its hash.
        if (!is_line_break(c)) {
            hash = mix_hash(hash, c);
            content_end = end;
        }
        lines.push_back({start, end, content_end, hash});
        start = end;
        hash = HASH_START;
        // The loop's own increment then lands on the first character of the next line, past the LF
        // of a CR LF pair.
        p = end - 1;
    }
    // Adds a last line that has no line end. Text that ends in a break gets no empty line after
    // it: "ab\n" is one line, and empty text gives none.
    if (start < text.size()) lines.push_back({start, text.size(), text.size(), hash});
    return lines;
}

// Must give the same value as split_lines_with_ends does for equal content, since exact_line uses
// it to look up keys that were hashed there.
std::size_t text_hash(TextView text) {
    std::size_t hash = HASH_START;
    for (char32_t c : text) hash = mix_hash(hash, c);
    return hash;
}

// Carries a hash worked out beforehand, so the table never reads the characters again to hash
// them. Equality still compares the text, so two texts with the same hash are not confused. The
// view owns nothing, and its text must outlive the key.
struct HashedView {
    TextView view;
    std::size_t hash;
};
struct HashedViewHash {
    std::size_t operator()(const HashedView& key) const { return key.hash; }
};
struct HashedViewEqual {
    bool operator()(const HashedView& a, const HashedView& b) const { return a.view == b.view; }
};

}  // namespace marks_detail

using marks_detail::split_lines_with_ends;
using marks_detail::SplitLine;

namespace {

constexpr const char* POSITION_FORMATS = "position_formats";
constexpr const char* QUILMO_POINTS = "quilmo_points";
constexpr const char* DOCUMENT_NOTE_NAME = "Quilmo Document Note";

// Gives empty text for a mark that is no object, a missing field and a value that is not a string
// alike. Callers therefore test for empty text and never for the kind of failure.
Text field(const MarkJson& mark, const char* name) {
    if (!mark.is_object()) return {};
    const auto it = mark.find(name);
    if (it == mark.end() || !it->is_string()) return {};
    return to_text(it->get_ref<const std::string&>());
}

// Accepts integers only: a stored 12.0, "12" or null gives nothing, and the caller applies its
// fallback.
std::optional<long> whole_number(const MarkJson& value) {
    if (value.is_number_integer()) return value.get<long>();
    if (value.is_number_unsigned()) return static_cast<long>(value.get<unsigned long>());
    return std::nullopt;
}

long number_field(const MarkJson& mark, const char* name, long fallback) {
    if (!mark.is_object()) return fallback;
    const auto it = mark.find(name);
    if (it == mark.end()) return fallback;
    return whole_number(*it).value_or(fallback);
}

TextView before_window(TextView text, std::size_t start) {
    // The test keeps the unsigned subtraction from wrapping near the start of the text; there the
    // window simply begins at 0.
    const std::size_t from = start > CONTEXT_WINDOW ? start - CONTEXT_WINDOW : 0;
    return text.substr(from, start - from);
}

TextView after_window(TextView text, std::size_t end) {
    // Clamping end first keeps both the offset and the remaining length valid, so a line at the
    // end of the text gets an empty window.
    end = std::min(end, text.size());
    return text.substr(end, std::min(CONTEXT_WINDOW, text.size() - end));
}

bool folded_contains(TextView window, const std::string& folded_needle) {
    return fold(window).find(folded_needle) != std::string::npos;
}

std::string cut(const std::string& utf8, std::size_t limit) {
    // The limit counts characters, not bytes. Cutting the decoded text means a character of
    // several bytes is kept whole or dropped whole.
    const Text text = to_text(utf8);
    return text.size() <= limit ? utf8 : to_utf8(TextView(text).substr(0, limit));
}

// Collapses white space of every kind the window counts as white space.
std::string collapse_all(TextView text) {
    Text out;
    bool space = false;
    for (char32_t c : text) {
        if (is_white_space(c)) {
            space = true;
            continue;
        }
        // A space is written only when another character follows it, which drops white space at
        // both ends: " a \t b " becomes "a b".
        if (space && !out.empty()) out.push_back(U' ');
        space = false;
        out.push_back(c);
    }
    return to_utf8(out);
}

// The context test of a line at [start, end) against the mark's neighbours.
struct Context {
    std::string previous, next;  // trimmed and folded
    explicit Context(const MarkJson& mark)
        : previous(fold(strip_white_space(field(mark, "previous_line")))),
          next(fold(strip_white_space(field(mark, "next_line")))) {}
    // True when the mark holds no neighbours to test. Callers that would take a pass as proof of a
    // match must ask this first, because holds then accepts any line.
    bool empty() const { return previous.empty() && next.empty(); }
    bool holds(TextView text, std::size_t start, std::size_t end) const {
        // The neighbour only has to occur somewhere within the window, as part of a longer line if
        // need be, so lines inserted between it and the mark do not break the match. An empty
        // neighbour is not tested.
        if (!previous.empty() && !folded_contains(before_window(text, start), previous))
            return false;
        if (!next.empty() && !folded_contains(after_window(text, end), next)) return false;
        return true;
    }
};

std::string trim_trailing_stops(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ':')) s.pop_back();
    return s;
}

}  // namespace

std::string selected_anchor_text(TextView selection) {
    return cut(collapse_all(selection), ANCHOR_TEXT_LIMIT);
}

// Builds the fields by which a mark is found again. The full line serves the exact comparison, the
// current line the one that ignores case, and the neighbours choose between equal lines. A
// position past the end is moved to the end of the text.
MarkJson bookmark_anchor(TextView text, std::size_t position, TextView selection) {
    const std::size_t at = std::min(position, text.size());
    const LineBounds line = line_bounds_at_position(text, static_cast<long>(at));
    MarkJson anchor = MarkJson::object();
    anchor["full_line"] = to_utf8(full_line_text_at_position(text, static_cast<long>(at)));
    anchor["current_line"] = to_utf8(line_text_at_position(text, static_cast<long>(at)));
    // The backward search starts from the beginning of the line rather than from the position
    // itself.
    anchor["previous_line"] =
        to_utf8(nearby_nonblank_line(text, static_cast<long>(line.start), -1));
    anchor["next_line"] = to_utf8(nearby_nonblank_line(text, static_cast<long>(at), 1));
    anchor["selected_text"] = selected_anchor_text(selection);
    return anchor;
}

// Adds to the bookmark fields the line as the editor shows it, which can differ from the text's
// own line when the editor wraps. A visual line number that the editor cannot give is stored as
// null, which whole_number later reads as no number.
MarkJson document_note_anchor(const EditorLayout& editor, TextView text, std::size_t position,
                              TextView selection) {
    MarkJson anchor = bookmark_anchor(text, position, selection);
    const long at = static_cast<long>(std::min(position, text.size()));
    anchor["visual_line_text"] = to_utf8(visual_line_text_at_position(editor, text, at));
    const std::optional<long> visual = visual_line_number_at_position(editor, text, at);
    anchor["visual_line"] = visual ? MarkJson(*visual) : MarkJson(nullptr);
    anchor["visual_line_position"] = visual_line_bounds_at_position(editor, text, at).start;
    return anchor;
}

// Uses the strongest evidence the mark has and stops there. A stored full line must match exactly,
// case included, and a mismatch is final. Only without one is the current line compared with case
// ignored, and only without both do the neighbours decide.
bool position_line_matches_bookmark(TextView text, long position, const MarkJson& mark) {
    const Text full = strip_line_breaks(field(mark, "full_line"));
    if (!full.empty()) return full_line_text_at_position(text, position) == full;
    const Text current = strip_white_space(field(mark, "current_line"));
    if (!current.empty()) return fold(line_text_at_position(text, position)) == fold(current);
    const Context context(mark);
    // A mark without any text has nothing to prove its position, so it counts as no match and the
    // caller goes on to search.
    if (context.empty()) return false;
    const LineBounds line = line_bounds_at_position(text, position);
    return context.holds(text, line.start, line.end);
}

namespace marks_detail {

// Returns a part of the given text instead of a copy, so the result lives only as long as that
// text. Text made of line breaks alone gives an empty view.
TextView strip_line_breaks_view(TextView text) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_line_break(text[start])) ++start;
    while (end > start && is_line_break(text[end - 1])) --end;
    return text.substr(start, end - start);
}

TextView strip_white_space_view(TextView text) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_white_space(text[start])) ++start;
    while (end > start && is_white_space(text[end - 1])) --end;
    return text.substr(start, end - start);
}

bool is_ascii(TextView text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

[[gnu::always_inline]] inline char32_t lower_ascii(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

// An ASCII line is lowered as it is hashed and compared, any other is stored folded,
// so indexing costs no copy of the document.
template <bool lowered>
struct LineTextHash {
    // Hashes each character as CaseInsensitiveEqual compares it. The two must stay in step: texts
    // that compare equal but hash differently would never be found.
    std::size_t operator()(TextView text) const {
        std::size_t hash = HASH_START;
        for (char32_t c : text) hash = mix_hash(hash, lowered ? lower_ascii(c) : c);
        return hash;
    }
};
using CaseInsensitiveHash = LineTextHash<true>;
struct CaseInsensitiveEqual {
    bool operator()(TextView a, TextView b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
        return true;
    }
};

struct LoweredHash {
    std::size_t operator()(const HashedView& key) const { return key.hash; }
};
struct LoweredEqual {
    bool operator()(const HashedView& a, const HashedView& b) const {
        return CaseInsensitiveEqual()(a.view, b.view);
    }
};

// Maps a line's text, with case ignored, to a number. ASCII keys are views into the caller's text,
// which must outlive the table; other keys are views into owned_.
class FoldedTable {
  public:
    /// Keeps the first value for each text.
    void add(TextView text, std::size_t value) {
        // Hashes and checks for ASCII in one pass. The hash is used only for an ASCII line, as
        // folding can change the characters of any other line and it is then hashed again.
        std::size_t hash = HASH_START;
        bool ascii = true;
        for (char32_t c : text) {
            ascii = ascii && c < 0x80;
            hash = mix_hash(hash, lower_ascii(c));
        }
        if (ascii) {
            table_.try_emplace(HashedView{text, hash}, value);
            return;
        }
        // The key first views the local copy, just to look for a duplicate. After the move a new
        // key is made from the stored text, because moving a short string can leave the characters
        // at another address.
        Text folded = to_text(fold(text));
        const HashedView key{folded, CaseInsensitiveHash()(folded)};
        if (table_.find(key) != table_.end()) return;
        owned_.push_back(std::move(folded));
        table_.emplace(HashedView{owned_.back(), key.hash}, value);
    }
    std::optional<std::size_t> find(TextView text) const {
        // The wanted text is folded in the same way as the stored lines, so ASCII and other texts
        // meet in one form. An ASCII text needs no folding, since hash and comparison both lower
        // it.
        const Text folded = is_ascii(text) ? Text(text) : to_text(fold(text));
        const auto it = table_.find(HashedView{folded, CaseInsensitiveHash()(folded)});
        if (it == table_.end()) return std::nullopt;
        return it->second;
    }
    void reserve(std::size_t count) { table_.reserve(count); }
    void clear() { table_.clear(); }

  private:
    // A deque leaves its elements where they are when it grows at the end, so the views held as
    // keys in table_ stay valid. A vector would move them.
    std::deque<Text> owned_;
    std::unordered_map<HashedView, std::size_t, LoweredHash, LoweredEqual> table_;
};

}  // namespace marks_detail

using marks_detail::FoldedTable;

// Holds the lookup tables of one text. The exact table is filled by the constructor; the folded
// and the visual tables wait for the first mark that needs them, each with a ready flag so that it
// is built once.
struct MarkLocator::Index {
    std::vector<SplitLine> lines;
    // The first line of each text and, for every line, the next line of the same text.
    struct Chain {
        std::size_t first, last;
    };
    std::unordered_map<marks_detail::HashedView, Chain, marks_detail::HashedViewHash,
                       marks_detail::HashedViewEqual>
        first_by_full_line;
    // Links lines of equal text without a list for each text. For the lines "a", "b", "a" the
    // chain of "a" has first 0 and last 2, and this vector holds 2, NONE, NONE.
    std::vector<std::size_t> next_same_line;
    bool folded_ready = false;
    std::unordered_map<TextView, Chain, marks_detail::CaseInsensitiveHash,
                       marks_detail::CaseInsensitiveEqual>
        first_by_folded_line;
    // Owns the folded form of lines that are not ASCII, for first_by_folded_line to view. It is a
    // deque so that growth does not move them.
    std::deque<Text> folded_owned;
    std::vector<std::size_t> next_folded_line;
    bool visual_ready = false;
    FoldedTable visual_by_folded_text;

    std::vector<std::size_t> chain(std::size_t first, const std::vector<std::size_t>& next) const {
        std::vector<std::size_t> out;
        // Follows the links from the first line, so the line numbers come out in the order of the
        // text. This is what lets exact_line prefer the earliest match.
        for (std::size_t i = first; i != NONE; i = next[i]) out.push_back(i);
        return out;
    }
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
};

// Reads the text once and indexes each line by its exact content, so many marks can be looked up
// without reading it again. The keys are views into the text, which must outlive the locator and
// stay unchanged. The editor may be null, and document_note then works from the text alone.
MarkLocator::MarkLocator(TextView text, const EditorLayout* editor)
    : text_(text), editor_(editor), index_(std::make_unique<Index>()) {
    Index& index = *index_;
    index.lines = split_lines_with_ends(text_);
    index.next_same_line.assign(index.lines.size(), Index::NONE);
    index.first_by_full_line.reserve(index.lines.size());
    for (std::size_t i = 0; i < index.lines.size(); ++i) {
        const SplitLine& line = index.lines[i];
        const marks_detail::HashedView key{text_.substr(line.start, line.content_end - line.start),
                                           line.hash};
        const auto [it, added] = index.first_by_full_line.try_emplace(key, Index::Chain{i, i});
        // A repeated line is linked behind the last one with the same text and becomes the new
        // last, so adding it takes no walk along the chain.
        if (!added) {
            index.next_same_line[it->second.last] = i;
            it->second.last = i;
        }
    }
}

// Defined here because Index is complete only in this file, and deleting it through its owning
// pointer needs the complete type.
MarkLocator::~MarkLocator() = default;

// Finds the start of the line that the mark's text names, or nothing. With a full line stored only
// the exact table is asked, and a miss there does not fall back to the current line.
std::optional<std::size_t> MarkLocator::exact_line(const MarkJson& mark) const {
    const Text full = strip_line_breaks(field(mark, "full_line"));
    const Text current = strip_white_space(field(mark, "current_line"));
    if (full.empty() && current.empty()) return std::nullopt;
    Index& index = *index_;
    std::vector<std::size_t> matches;
    if (!full.empty()) {
        const auto it = index.first_by_full_line.find(
            marks_detail::HashedView{full, marks_detail::text_hash(full)});
        if (it != index.first_by_full_line.end())
            matches = index.chain(it->second.first, index.next_same_line);
    } else {
        // Builds the folded table on the first mark that has only a current line. A const method
        // changes the shared index here, so calls on one locator must not run at the same time in
        // different threads.
        if (!index.folded_ready) {
            index.folded_ready = true;
            index.next_folded_line.assign(index.lines.size(), Index::NONE);
            index.first_by_folded_line.reserve(index.lines.size());
            for (std::size_t i = 0; i < index.lines.size(); ++i) {
                const SplitLine& line = index.lines[i];
                // Strips the white space at both ends, as was done to the mark's current line, so
                // a changed indent does not prevent the match.
                TextView key = marks_detail::strip_white_space_view(
                    text_.substr(line.start, line.end - line.start));
                if (!marks_detail::is_ascii(key)) {
                    index.folded_owned.push_back(to_text(fold(key)));
                    key = index.folded_owned.back();
                }
                const auto [it, added] =
                    index.first_by_folded_line.try_emplace(key, Index::Chain{i, i});
                if (!added) {
                    index.next_folded_line[it->second.last] = i;
                    it->second.last = i;
                }
            }
        }
        const Text wanted = to_text(fold(current));
        const auto it = index.first_by_folded_line.find(wanted);
        if (it != index.first_by_folded_line.end())
            matches = index.chain(it->second.first, index.next_folded_line);
    }
    if (matches.empty()) return std::nullopt;
    const SplitLine& first = index.lines[matches.front()];
    // A single match is taken without looking at the neighbours, so a line that moved to new
    // surroundings is still found.
    if (matches.size() == 1) return first.start;
    const Context context(mark);
    // Among equal lines the first whose neighbours are both near wins. A mark without neighbours
    // passes at once, which gives the first line; the return below the loop gives the same line
    // when no context fits.
    for (std::size_t i : matches) {
        const SplitLine& line = index.lines[i];
        if (context.holds(text_, line.start, line.end)) return line.start;
    }
    return first.start;
}

// Tries the line's text, then the name of an older mark, then the line number. The first two count
// as found by text; the number is only approximate, since lines may have been added or removed
// above it.
Relocation MarkLocator::bookmark(const MarkJson& mark) const {
    if (const auto exact = exact_line(mark)) return {*exact, SOURCE_TEXT};
    // The name is searched for only when the mark stores no current line. A mark that does store
    // one whose line is gone goes straight to the line number.
    if (strip_white_space(field(mark, "current_line")).empty()) {
        if (const auto named = find_legacy_bookmark_name_position(text_, mark))
            return {*named, SOURCE_TEXT};
    }
    long line = number_field(mark, "line", 1);
    if (line == 0) line = 1;
    return {position_for_line_number(text_, line), SOURCE_APPROXIMATE};
}

// Looks for the line as the editor showed it before using the text's own lines. A note with visual
// text is tried at its stored position, then among all visual lines, then by visual line number. A
// note without it is tried at its line number, where the text must also match. What neither
// settles goes on to the stored position and at last to the bookmark search.
Relocation MarkLocator::document_note(const MarkJson& note) const {
    const std::size_t stored = clamp_text_position(text_, number_field(note, "position", 0));
    const Text visual_text = strip_white_space(field(note, "visual_line_text"));
    if (editor_ && !visual_text.empty()) {
        const std::string wanted = fold(visual_text);
        // The stored position is tested first, so among several visual lines of equal text the
        // note stays where it is, and an unmoved note does not need the index.
        if (fold(visual_line_text_at_position(*editor_, text_, static_cast<long>(stored))) ==
            wanted)
            return {stored, SOURCE_TEXT};
        Index& index = *index_;
        if (!index.visual_ready) {
            index.visual_ready = true;
            // Decides once for all lines whether editor and text positions are the same numbers.
            // If so, a position needs only clamping; otherwise each one is converted.
            const bool same =
                editor_->kind() == EditorKind::same_positions ||
                (editor_->kind() == EditorKind::other && editor_->editor_text() == text_);
            const auto to_text_position = [&](long p) {
                return same ? clamp_text_position(text_, p)
                            : editor_position_to_text_position(*editor_, text_, p);
            };
            const auto count = editor_->number_of_lines();
            const auto last = editor_->last_position();
            bool failed = !count || !last;
            if (!failed) index.visual_by_folded_text.reserve(static_cast<std::size_t>(*count));
            std::optional<long> start = failed ? std::nullopt : editor_->xy_to_position(0, 0);
            for (long line = 0; !failed && line < *count; ++line) {
                if (!start) {
                    failed = true;
                    break;
                }
                // A line ends where the next one starts, and the last one ends at the editor's
                // last position. If the editor cannot give the next start, the following round
                // sees the missing start and gives up.
                const std::optional<long> next =
                    line + 1 < *count ? editor_->xy_to_position(0, line + 1) : std::nullopt;
                const std::size_t from = to_text_position(*start);
                // Keeps the end from falling before the start, where the unsigned length to - from
                // would wrap to a huge number.
                const std::size_t to = std::max(from, to_text_position(next.value_or(*last)));
                // Strips each visual line like the note's own text. The table keeps the first line
                // for each text, so a repeated line leads to its earliest place.
                index.visual_by_folded_text.add(
                    marks_detail::strip_white_space_view(
                        marks_detail::strip_line_breaks_view(text_.substr(from, to - from))),
                    from);
                start = next;
            }
            // A failing editor counts as no match.
            if (failed) index.visual_by_folded_text.clear();
        }
        if (const auto found = index.visual_by_folded_text.find(visual_text))
            return {*found, SOURCE_TEXT};
        // The note's text is on no visual line any more, so its old line number is used and
        // reported as approximate. A null stored by document_note_anchor fails the test and is
        // skipped.
        if (const auto line = note.find("visual_line"); line != note.end() && whole_number(*line)) {
            if (const auto start =
                    position_for_visual_line_number(*editor_, text_, *whole_number(*line)))
                return {*start, SOURCE_APPROXIMATE};
        }
    } else if (editor_) {
        const long line = number_field(note, "line", 0);
        if (const auto start = position_for_visual_line_number(*editor_, text_, line)) {
            // A line number alone does not prove the place, so the line there must also match the
            // note's stored text. Otherwise the search goes on below.
            if (position_line_matches_bookmark(text_, static_cast<long>(*start), note))
                return {*start, SOURCE_TEXT};
        }
    }
    if (position_line_matches_bookmark(text_, static_cast<long>(stored), note))
        return {stored, SOURCE_TEXT};
    return bookmark(note);
}

std::optional<std::size_t> find_exact_line_anchor_position(TextView text, const MarkJson& mark) {
    // Builds a whole index for one mark. A caller with many marks on one text should keep a
    // MarkLocator, as resolved_quilmo_points does.
    return MarkLocator(text, nullptr).exact_line(mark);
}

// Lists the texts that a mark's name may stand for, the whole name first and without duplicates.
// "Start of Chapter 2" gives "Start of Chapter 2" and "Chapter 2".
std::vector<std::string> legacy_bookmark_name_candidates(const MarkJson& mark) {
    std::vector<std::string> candidates;
    const auto add = [&](std::string candidate) {
        if (!candidate.empty() &&
            std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(std::move(candidate));
    };
    const Text name = strip_white_space(field(mark, "name"));
    if (name.empty()) return candidates;
    add(to_utf8(name));
    const std::string folded = fold(name);
    for (const char* prefix : {"start of ", "beginning of ", "section "}) {
        const std::string_view p(prefix);
        if (folded.rfind(p, 0) == 0) {
            // The prefixes are ASCII, so the folded prefix has the name's length there.
            add(to_utf8(strip_white_space(TextView(name).substr(p.size()))));
        }
    }
    return candidates;
}

std::optional<std::size_t> find_legacy_bookmark_name_position(TextView text, const MarkJson& mark) {
    std::vector<std::string> candidates;
    for (const std::string& candidate : legacy_bookmark_name_candidates(mark))
        candidates.push_back(trim_trailing_stops(base::casefold(candidate)));
    // Trimming can leave a candidate empty, for example one that was only ".". It must go, because
    // an empty string occurs in every line and would match the first one.
    candidates.erase(std::remove(candidates.begin(), candidates.end(), std::string()),
                     candidates.end());
    if (candidates.empty()) return std::nullopt;
    std::optional<std::size_t> containing;
    for (const SplitLine& line : split_lines_with_ends(text)) {
        const std::string folded = trim_trailing_stops(
            fold(strip_white_space(text.substr(line.start, line.end - line.start))));
        for (const std::string& candidate : candidates) {
            // A line that equals a candidate, or starts with it and then has a full stop or colon,
            // ends the search at once. For "chapter 2" the line "Chapter 2: Storms" qualifies.
            if (folded == candidate) return line.start;
            if (folded.size() > candidate.size() && folded.rfind(candidate, 0) == 0 &&
                (folded[candidate.size()] == '.' || folded[candidate.size()] == ':'))
                return line.start;
            // Only remembers the first line that merely contains a candidate, such as "See chapter
            // 2 below". A later line that qualifies as a heading still takes precedence over it.
            if (!containing && folded.find(candidate) != std::string::npos) containing = line.start;
        }
    }
    return containing;
}

Relocation find_bookmark_anchor_position(TextView text, const MarkJson& mark) {
    return MarkLocator(text, nullptr).bookmark(mark);
}

Relocation find_document_note_anchor_position(const EditorLayout& editor, TextView text,
                                              const MarkJson& note) {
    return MarkLocator(text, &editor).document_note(note);
}

// Replaces the position, line and anchor fields together, so they describe the same place. Other
// fields, such as the name, are left alone.
void rewrite_bookmark_mark(MarkJson& mark, TextView text, std::size_t position,
                           TextView selection) {
    position = std::min(position, text.size());
    mark["position"] = position;
    mark["line"] = logical_line_number(text, position);
    const MarkJson anchor = bookmark_anchor(text, position, selection);
    for (const auto& [key, value] : anchor.items()) mark[key] = value;
}

void rewrite_document_note(MarkJson& note, const EditorLayout& editor, TextView text,
                           std::size_t position, TextView selection) {
    position = std::min(position, text.size());
    note["position"] = position;
    // Stores the visual line number when the editor can give one and the text's own line number
    // otherwise, so the same field can hold either kind.
    note["line"] = visual_line_number_at_position(editor, text, position)
                       .value_or(logical_line_number(text, position));
    const MarkJson anchor = document_note_anchor(editor, text, position, selection);
    for (const auto& [key, value] : anchor.items()) note[key] = value;
}

MarkArrival go_to_bookmark_mark(MarkJson& mark, TextView text, TextView selection) {
    const std::size_t stored = clamp_text_position(text, number_field(mark, "position", 0));
    // When the stored position still matches, the mark is left untouched and its exact place
    // within the line is kept. A search by text gives only the start of a line.
    if (position_line_matches_bookmark(text, static_cast<long>(stored), mark))
        return {stored, false, false};
    const Relocation found = find_bookmark_anchor_position(text, mark);
    rewrite_bookmark_mark(mark, text, found.position, selection);
    return {found.position, found.approximate(), true};
}

MarkArrival go_to_document_note(MarkJson& note, const EditorLayout& editor, TextView text,
                                TextView selection) {
    // Unlike a bookmark, a note is always searched for and rewritten, even when it has not moved,
    // which refreshes its visual line fields to the current layout.
    const Relocation found = find_document_note_anchor_position(editor, text, note);
    rewrite_document_note(note, editor, text, found.position, selection);
    return {found.position, found.approximate(), true};
}

MarkJson make_bookmark_record(const std::string& name, TextView text, std::size_t position,
                              TextView selection) {
    position = std::min(position, text.size());
    MarkJson record = MarkJson::object();
    record["name"] = name;
    record["position"] = position;
    record["line"] = logical_line_number(text, position);
    const MarkJson anchor = bookmark_anchor(text, position, selection);
    for (const auto& [key, value] : anchor.items()) record[key] = value;
    return record;
}

MarkJson make_temporary_bookmark(TextView text, std::size_t position, TextView selection) {
    return make_bookmark_record(TEMPORARY_BOOKMARK_NAME, text, position, selection);
}

// Makes a bookmark record and then puts the confirmed line in place of both line fields. The
// neighbours and the selected text still come from the text at the position.
MarkJson make_quilmo_point_record(int number, TextView text, std::size_t position,
                                  const std::string& confirmed_line, TextView selection) {
    MarkJson record =
        make_bookmark_record("QuilmoPoint " + std::to_string(number), text, position, selection);
    const std::string line = base::python_strip(confirmed_line);
    record["current_line"] = line;
    record["full_line"] = line;
    return record;
}

// The name and the note lose the white space around them. Both times start out equal, and the time
// is taken as given, in whatever form the caller passes.
MarkJson make_document_note_record(const std::string& name, const std::string& note,
                                   const EditorLayout& editor, TextView text, std::size_t position,
                                   const std::string& created, TextView selection) {
    position = std::min(position, text.size());
    MarkJson record = MarkJson::object();
    record["name"] = base::python_strip(name);
    record["note"] = base::python_strip(note);
    record["position"] = position;
    record["line"] = visual_line_number_at_position(editor, text, position)
                         .value_or(logical_line_number(text, position));
    record["created"] = created;
    record["updated"] = created;
    const MarkJson anchor = document_note_anchor(editor, text, position, selection);
    for (const auto& [key, value] : anchor.items()) record[key] = value;
    return record;
}

// Returns a copy, so changing the result does not change the settings. A missing entry and one of
// the wrong type both give an empty list.
MarkJson mark_list(const MarkJson& settings, const std::string& map, const std::string& key) {
    if (!settings.is_object()) return MarkJson::array();
    const auto it = settings.find(map);
    if (it == settings.end() || !it->is_object()) return MarkJson::array();
    const auto list = it->find(key);
    if (list == it->end() || !list->is_array()) return MarkJson::array();
    return *list;
}

// Flags the document's positions as text positions. migrate_positions leaves a flagged key alone,
// so each store function sets the flag after it adds a record.
void set_position_format(MarkJson& settings, const std::string& key) {
    MarkJson& formats = settings[POSITION_FORMATS];
    if (!formats.is_object()) formats = MarkJson::object();
    formats[key] = SOURCE_TEXT;
}

namespace {

// Gives a reference into the settings, creating the map and the list where they are missing. A
// value of the wrong type is replaced by an empty one, and what it held is lost.
MarkJson& list_in(MarkJson& settings, const std::string& map, const std::string& key) {
    MarkJson& marks = settings[map];
    if (!marks.is_object()) marks = MarkJson::object();
    MarkJson& list = marks[key];
    if (!list.is_array()) list = MarkJson::array();
    return list;
}

void sort_by_position(MarkJson& list) {
    std::vector<MarkJson> items(list.begin(), list.end());
    // The sort is stable, so marks at the same position stay in the order they were stored. A mark
    // without a whole number as its position sorts as 0.
    std::stable_sort(items.begin(), items.end(), [](const MarkJson& a, const MarkJson& b) {
        return number_field(a, "position", 0) < number_field(b, "position", 0);
    });
    list = MarkJson(items);
}

}  // namespace

// A name is unique within a document with case ignored: storing "intro" removes an existing
// "Intro". The name is read before the record is moved into the list, as it could not be read from
// there afterwards.
void store_bookmark(MarkJson& settings, const std::string& key, MarkJson record) {
    MarkJson& list = list_in(settings, "bookmarks", key);
    const std::string name = fold(field(record, "name"));
    MarkJson kept = MarkJson::array();
    for (MarkJson& item : list)
        if (fold(field(item, "name")) != name) kept.push_back(std::move(item));
    kept.push_back(std::move(record));
    sort_by_position(kept);
    list = std::move(kept);
    set_position_format(settings, key);
}

// Notes with equal names are all kept, in contrast to bookmarks.
void store_document_note(MarkJson& settings, const std::string& key, MarkJson record) {
    MarkJson& list = list_in(settings, "document_notes", key);
    list.push_back(std::move(record));
    sort_by_position(list);
    set_position_format(settings, key);
}

void store_quilmo_point(MarkJson& settings, const std::string& key, int number, MarkJson record) {
    MarkJson& points = settings[QUILMO_POINTS];
    if (!points.is_object()) points = MarkJson::object();
    MarkJson& document = points[key];
    if (!document.is_object()) document = MarkJson::object();
    // Points are stored by number in an object, with "3" as the key of point 3, so storing a
    // number again replaces the earlier point.
    document[std::to_string(number)] = std::move(record);
    set_position_format(settings, key);
}

// Checks the type at each level, so settings of an unexpected shape give no point instead of an
// exception. The point comes back as a copy, and a changed one has to be written back by the
// caller.
std::optional<MarkJson> quilmo_point(const MarkJson& settings, const std::string& key, int number) {
    if (!settings.is_object()) return std::nullopt;
    const auto points = settings.find(QUILMO_POINTS);
    if (points == settings.end() || !points->is_object()) return std::nullopt;
    const auto document = points->find(key);
    if (document == points->end() || !document->is_object()) return std::nullopt;
    const auto point = document->find(std::to_string(number));
    if (point == document->end() || !point->is_object()) return std::nullopt;
    return *point;
}

// The index counts in the stored order, the one mark_list returns. A missing map or list, or an
// index past the end, changes nothing and gives false.
bool remove_mark(MarkJson& settings, const std::string& map, const std::string& key,
                 std::size_t index) {
    const auto marks = settings.find(map);
    if (marks == settings.end() || !marks->is_object()) return false;
    const auto list = marks->find(key);
    if (list == marks->end() || !list->is_array() || index >= list->size()) return false;
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::string bookmark_name(const MarkJson& bookmark) { return to_utf8(field(bookmark, "name")); }

// Falls back from the name to the full line, the current line and last a fixed name, so the result
// is never empty. Inner white space is collapsed, which keeps it on one line.
std::string document_note_display_name(const MarkJson& note) {
    std::string name = cut(collapse_all(field(note, "name")), ANCHOR_TEXT_LIMIT);
    if (name.empty()) name = cut(collapse_all(field(note, "full_line")), ANCHOR_TEXT_LIMIT);
    if (name.empty()) name = cut(collapse_all(field(note, "current_line")), ANCHOR_TEXT_LIMIT);
    return name.empty() ? DOCUMENT_NOTE_NAME : name;
}

std::string document_note_row_text(const MarkJson& note) {
    // Here the name is only stripped at its ends, so runs of spaces inside it stay, while the
    // fallback lines are collapsed.
    std::string row = cut(to_utf8(strip_white_space(field(note, "name"))), ANCHOR_TEXT_LIMIT);
    if (row.empty()) row = cut(collapse_all(field(note, "full_line")), ANCHOR_TEXT_LIMIT);
    if (row.empty()) row = cut(collapse_all(field(note, "current_line")), ANCHOR_TEXT_LIMIT);
    return row.empty() ? "Document note" : row;
}

// Gives "3. Chapter One" for point 3 on that line, or "QuilmoPoint 3" when the point has no line
// text.
std::string quilmo_point_label(int number, const MarkJson& point) {
    std::string line = collapse_all(field(point, "full_line"));
    if (line.empty()) line = collapse_all(field(point, "current_line"));
    if (line.empty()) return "QuilmoPoint " + std::to_string(number);
    return std::to_string(number) + ". " + line;
}

// Returns the points in the order of their numbers, each with its place in the current text.
// Points whose line has moved are searched for and saved back into the settings, and rewritten
// tells the caller whether that happened.
std::vector<ResolvedPoint> resolved_quilmo_points(MarkJson& settings, const std::string& key,
                                                  TextView text, bool& rewritten) {
    rewritten = false;
    std::vector<ResolvedPoint> points;
    std::optional<MarkLocator> locator;
    for (int number = 1; number <= QUILMO_POINT_COUNT; ++number) {
        std::optional<MarkJson> point = quilmo_point(settings, key, number);
        if (!point) continue;
        std::size_t position = clamp_text_position(text, number_field(*point, "position", 0));
        if (!position_line_matches_bookmark(text, static_cast<long>(position), *point)) {
            // The index is built only when a point has moved and then serves all the later ones,
            // so the text is not indexed when no point needs a search.
            if (!locator) locator.emplace(text, nullptr);
            position = locator->bookmark(*point).position;
            rewrite_bookmark_mark(*point, text, position);
            // quilmo_point has just found this entry, so the path exists with the right types and
            // the assignment only replaces the point.
            settings[QUILMO_POINTS][key][std::to_string(number)] = *point;
            rewritten = true;
        }
        // The label is made after the rewrite, so it shows the line the point stands on now.
        points.push_back({number, *point, position, quilmo_point_label(number, *point)});
    }
    return points;
}

// Looks for a note on the line around the position in two rounds. The first compares line texts
// and needs no locator; the second locates each note and takes those that land on the line.
std::optional<NoteAt> document_note_at_text_position(const MarkJson& notes,
                                                     const EditorLayout& editor, TextView text,
                                                     std::size_t position) {
    if (!notes.is_array() || notes.empty()) return std::nullopt;
    const LineBounds line = line_bounds_at_position(text, static_cast<long>(position));
    const Text full = full_line_text_at_position(text, static_cast<long>(position));
    if (!is_blank(full)) {
        const std::string folded = fold(strip_white_space(full));
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const Text note_full = strip_line_breaks(field(notes[i], "full_line"));
            if (!note_full.empty()) {
                if (note_full == full) return NoteAt{i, line.start};
                // A note with a full line is judged by that line alone here. Its current line is
                // not tried, but the second round can still place it.
                continue;
            }
            const Text current = strip_white_space(field(notes[i], "current_line"));
            if (!current.empty() && fold(current) == folded) return NoteAt{i, line.start};
        }
    }
    const MarkLocator locator(text, &editor);
    std::optional<NoteAt> best;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const std::size_t found = locator.document_note(notes[i]).position;
        // Both ends count as on the line. Among several notes the earliest position wins, and at
        // equal positions the one that comes first in the list.
        if (found < line.start || found > line.end) continue;
        if (!best || found < best->position) best = NoteAt{i, found};
    }
    return best;
}

// Trusts the stored positions and does not search by text, so it is exact only while the notes are
// up to date with the text. The first note in the list wins.
std::optional<std::size_t> document_note_at_line_start(const MarkJson& notes, TextView text,
                                                       std::size_t line_start) {
    if (!notes.is_array()) return std::nullopt;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (clamp_text_position(text, number_field(notes[i], "position", 0)) == line_start)
            return i;
    return std::nullopt;
}

// Converts the stored editor positions of one document to text positions and returns whether it
// did so. The flag checked first and set last makes this happen once; a second run would convert
// numbers that are text positions already.
bool migrate_positions(MarkJson& settings, const std::string& key, const EditorLayout& editor,
                       TextView text) {
    MarkJson& formats = settings[POSITION_FORMATS];
    if (!formats.is_object()) formats = MarkJson::object();
    if (const auto it = formats.find(key); it != formats.end() && *it == SOURCE_TEXT) return false;
    const auto convert = [&](const MarkJson& value) -> std::optional<std::size_t> {
        const std::optional<long> stored = whole_number(value);
        if (!stored) return std::nullopt;
        return editor_position_to_text_position(editor, text, *stored);
    };
    if (auto cursors = settings.find("cursor_positions");
        cursors != settings.end() && cursors->is_object() && cursors->contains(key)) {
        (*cursors)[key] = convert((*cursors)[key]).value_or(0);
    }
    if (auto marks = settings.find("bookmarks"); marks != settings.end() && marks->is_object() &&
                                                 marks->contains(key) && (*marks)[key].is_array()) {
        for (MarkJson& bookmark : (*marks)[key]) {
            if (!bookmark.is_object()) continue;
            const auto converted = convert(bookmark.value("position", MarkJson()));
            if (!converted) {
                // Without a usable position the mark goes to the start. Its stored line texts are
                // left as they are, so a later search can still find the real place by them.
                bookmark["position"] = 0;
                bookmark["line"] = 1;
                continue;
            }
            // Takes the anchor afresh from the line at the converted position, so it replaces the
            // texts that were stored before.
            rewrite_bookmark_mark(bookmark, text, *converted);
        }
    }
    if (auto notes = settings.find("document_notes"); notes != settings.end() &&
                                                      notes->is_object() && notes->contains(key) &&
                                                      (*notes)[key].is_array()) {
        for (MarkJson& note : (*notes)[key]) {
            if (!note.is_object()) continue;
            const auto converted = convert(note.value("position", MarkJson()));
            if (!converted) {
                note["position"] = 0;
                note["line"] = 1;
                continue;
            }
            rewrite_document_note(note, editor, text, *converted);
        }
    }
    formats[key] = SOURCE_TEXT;
    return true;
}

namespace {

// An empty value counts as 0 and anything but digits after one sign gives nothing: "-3" gives -3,
// "+5" gives 5, and "12a" and "--5" give none. A number over 1000000 gives -1, whatever its sign.
std::optional<int> python_int(std::string_view value) {
    const std::string trimmed = base::python_strip(value);
    if (trimmed.empty()) return 0;
    std::string_view digits = trimmed;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Beyond an int it is no preference the add-on writes: speech only.
    if (error != std::errc() || end != digits.data() + digits.size()) return -1;
    if (number > 1000000) return -1;
    return static_cast<int>(negative ? -number : number);
}

}  // namespace

int quilmo_sound_preference_from_text(std::string_view text) {
    // A byte order mark would otherwise stand before the first line's text and hide a section
    // header or key there.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::string decoded = base::sanitize_utf8(text);
    const base::IniResult parsed = base::parse_ini(decoded, base::ini_key_file_dialect());
    if (parsed.file) {
        // The first section that has the key decides. If its value is no number the loop stops,
        // and the line search below gets a try at the whole text.
        for (const base::IniSection& section : parsed.file->sections()) {
            const auto value = parsed.file->get(section.name, "soundpreferencesettings");
            if (!value) continue;
            if (const auto number = python_int(*value)) return *number;
            break;
        }
    }
    // Serves a file that does not parse or whose value was no number. The optional \r is needed
    // because the text may have CR LF line ends and $ matches only before the LF.
    static const base::Regex line(R"(^[ \t]*SoundPreferenceSettings[ \t]*=[ \t]*(\d+)[ \t]*\r?$)",
                                  {.caseless = true, .multiline = true});
    if (const auto match = line.search(decoded)) {
        const std::string_view digits = match->group(decoded, 1);
        if (const auto number = python_int(digits)) return *number;
    }
    return 0;
}

int quilmo_sound_preference(const std::filesystem::path& ini_path) {
    // Binary mode passes the bytes on unchanged, which the test for the byte order mark relies on.
    // A file that cannot be opened or read counts as preference 0.
    std::ifstream in(ini_path, std::ios::binary);
    if (!in) return 0;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return 0;
    return quilmo_sound_preference_from_text(bytes);
}

std::optional<std::filesystem::path> quilmo_point_sound_path(int number) {
    if (number < 1 || number > QUILMO_POINT_COUNT) return std::nullopt;
    char name[16];
    // Pads the number to two digits, so point 7 gives "bm07.wav". The path is only built; whether
    // the file exists is not checked.
    std::snprintf(name, sizeof name, "bm%02d.wav", number);
    return platform::map_windows_path(QUILMO_SOUNDS_FOLDER) / name;
}

}  // namespace quilmo::word
