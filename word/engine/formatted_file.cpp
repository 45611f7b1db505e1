/*
 * Turns the styles of a text into JSON ranges and hands such ranges back to a caller for applying.
 * Positions count code points from the start of the text, not bytes, and an end is exclusive. On
 * saving, collect_quilmo_format_data asks a StyleSource line by line and quilmo_format_bytes makes
 * the file's content. On loading, read_quilmo_format_data accepts data only for a text with the
 * same hash, and apply_style_ranges then checks and clamps each range before passing it on. The
 * text hashed on loading must therefore equal the saved one byte for byte.
 */
#include "word/engine/formatted_file.h"

#include <algorithm>
#include <cmath>

#include "base/digest.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_opening.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// An inch is 1440 twips or 254 tenths of a millimetre, hence 127/720. The result is rounded to the
// nearest: 720 twips give 127, and 100 twips give 17.64, so 18.
int twips_to_tenths_mm(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * 127.0 / 720.0));
}

// A tenth of a millimetre is about 5.67 twips, so tenths survive the way there and back (18 gives
// 102, which gives 18), while twips may not (100 gives 18, which gives 102).
int tenths_mm_to_twips(int tenths) {
    return static_cast<int>(std::lround(static_cast<double>(tenths) * 720.0 / 127.0));
}

fs::path quilmo_format_file_path(const fs::path& document, const fs::path& data_folder) {
    return data_folder / QUILMO_FORMAT_FOLDER_NAME /
           (document_key(document) + QUILMO_FORMAT_SUFFIX);
}

fs::path legacy_quilmo_format_file_path(const fs::path& document) {
    fs::path legacy = document;
    // Appending with += keeps the document's own suffix: notes.txt becomes notes.txt.quilmoformat.
    // The / operator would make a path below the document instead.
    legacy += QUILMO_FORMAT_SUFFIX;
    return legacy;
}

std::vector<fs::path> quilmo_format_file_paths_for_read(const fs::path& document,
                                                        const fs::path& data_folder) {
    std::vector<fs::path> paths{quilmo_format_file_path(document, data_folder)};
    const fs::path legacy = legacy_quilmo_format_file_path(document);
    // The comparison is on the path text alone, without touching the disk, so `a/./b` and `a/b`
    // count as one place.
    if (legacy.lexically_normal() != paths.front().lexically_normal()) paths.push_back(legacy);
    return paths;
}

bool quilmo_format_file_allowed(const fs::path& document) {
    const std::string suffix = document_suffix(document);
    return !suffix.empty() &&
           std::find(SOURCE_TEXT_EXTENSIONS.begin(), SOURCE_TEXT_EXTENSIONS.end(), suffix) !=
               SOURCE_TEXT_EXTENSIONS.end();
}

std::string quilmo_text_hash(std::string_view text) { return base::sha256_hex(text); }

long text_length_in_characters(std::string_view text) {
    long count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so "é" with its two bytes counts
    // once. For valid UTF-8 this agrees with the positions from line_bounds.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

namespace {

// The starts and ends (in characters) of the LF text's lines: an empty text is one
// empty line, and a final line break gives one more.
std::vector<std::pair<long, long>> line_bounds(std::string_view text) {
    std::vector<std::pair<long, long>> lines;
    long position = 0, start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = base::next_code_point(text, i);
        // The break belongs to no line: "ab\ncd" gives (0, 2) and (3, 5). A CR ends a line too, so
        // a CR LF pair would add an empty line between; callers pass text with LF only.
        if (c == U'\n' || c == U'\r') {
            lines.emplace_back(start, position);
            start = position + 1;
        }
        ++position;
    }
    lines.emplace_back(start, position);
    return lines;
}

ordered_json style_range(long start, long end, const ordered_json& style) {
    ordered_json range = ordered_json::object();
    range["start"] = start;
    range["end"] = end;
    range["style"] = style;
    return range;
}

}  // namespace

// Neighbouring stretches with equal styles are merged into one range, and empty styles are left
// out. For "abcd" with the first two characters bold, the query at 2 finds another style, so 0 to
// 2 is stored as bold, and the plain rest adds nothing.
ordered_json collect_quilmo_format_data(const fs::path& document, std::string_view text,
                                        StyleSource& source) {
    ordered_json characters = ordered_json::array();
    ordered_json paragraphs = ordered_json::array();
    long next_yield = 0;
    for (const auto& [line_start, line_end] : line_bounds(text)) {
        // A run of one style ends at the line's break, whose style is empty.
        long run_start = line_start;
        ordered_json run_style;
        for (long position = line_start; position < line_end;) {
            // Yields at the first query, then at the first one at or past each following thousand:
            // after a query at 2500 the next is due at 3000.
            if (position >= next_yield) {
                source.yield();
                next_yield = (position / 1000 + 1) * 1000;
            }
            ordered_json style = source.character_style_at(position);
            // At least one character of progress is forced, so a source that reports no later
            // change cannot keep the loop in place.
            const long next = std::max(position + 1, source.next_style_change(position, line_end));
            if (position == line_start) {
                run_style = std::move(style);
            } else if (style != run_style) {
                if (!run_style.empty())
                    characters.push_back(style_range(run_start, position, run_style));
                run_start = position;
                run_style = std::move(style);
            }
            position = next;
        }
        // The loop stores a run only when the style changes, so the last run of the line is closed
        // here.
        if (line_end > line_start && !run_style.empty())
            characters.push_back(style_range(run_start, line_end, run_style));
        // Empty lines are asked as well, since they can be indented or aligned; their range has
        // equal start and end.
        ordered_json paragraph = source.paragraph_style_at(line_start);
        if (!paragraph.empty()) paragraphs.push_back(style_range(line_start, line_end, paragraph));
    }
    ordered_json data = ordered_json::object();
    data["format"] = "Quilmo formatted file";
    data["version"] = 1;
    data["source_name"] = document.filename().string();
    data["text_sha256"] = quilmo_text_hash(text);
    data["character_ranges"] = std::move(characters);
    data["paragraph_ranges"] = std::move(paragraphs);
    return data;
}

std::string quilmo_format_bytes(const ordered_json& data) { return settings_json_bytes(data); }

// The first location that parses decides. A missing or unparsable file lets the next one be tried,
// but a parsed one that is no object or has another hash ends the search with null.
ordered_json read_quilmo_format_data(const std::vector<fs::path>& locations,
                                     std::string_view text) {
    for (const fs::path& location : locations) {
        std::error_code error;
        // With the error code, a place that cannot be examined counts as absent and does not
        // throw.
        if (!fs::is_regular_file(location, error)) continue;
        ordered_json data;
        try {
            data = base::parse_json(base::read_file_bytes(location), base::BomPolicy::Skip);
        } catch (const std::exception&) {
            continue;  // the next location may hold a usable one
        }
        if (!data.is_object()) return nullptr;
        const auto hash = data.find("text_sha256");
        if (hash == data.end() || !hash->is_string() ||
            hash->get<std::string>() != quilmo_text_hash(text))
            return nullptr;
        return data;
    }
    return nullptr;
}

namespace {

// Lenient about how a number was written: fractions are cut towards zero (2.9 gives 2), booleans
// give 1 or 0, and strings are trimmed and parsed. Null, lists and objects give nothing.
std::optional<long> whole_number(const ordered_json& value) {
    if (value.is_number_integer()) return value.get<long>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) return std::nullopt;
        return static_cast<long>(number);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        const std::string text = base::trim(value.get<std::string>());
        if (text.empty()) return std::nullopt;
        std::size_t used = 0;
        try {
            const long number = std::stol(text, &used);
            // The whole string has to be used up: "12" is accepted, while "12px" stops after two
            // characters and is refused. Strings without digits or beyond the range of long make
            // stol throw and are refused too.
            if (used == text.size()) return number;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace

bool apply_style_ranges(const ordered_json& ranges, long text_length, const ApplyStyle& apply) {
    // A null stands for a list that was not there and succeeds with nothing applied.
    if (!ranges.is_array()) return ranges.is_null();
    for (const ordered_json& range : ranges) {
        if (!range.is_object()) return false;
        std::optional<long> start = 0;
        // Indexing a constant JSON object needs the key to exist, hence the test before it. A
        // missing start means 0, a missing end means the start.
        if (range.contains("start")) start = whole_number(range["start"]);
        if (!start) return false;
        std::optional<long> end = *start;
        if (range.contains("end")) end = whole_number(range["end"]);
        if (!end) return false;
        const long from = std::clamp(*start, 0L, text_length);
        // The start is clamped first and is then the lower limit of the end, so a range never runs
        // backwards. In a text of 10 characters, 5 to 50 becomes 5 to 10, and 8 to 3 becomes the
        // empty range 8 to 8.
        const long to = std::clamp(*end, from, text_length);
        apply(from, to, range.contains("style") ? range["style"] : ordered_json());
    }
    return true;
}

}  // namespace quilmo::word
