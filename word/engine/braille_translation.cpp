/*
 * Translates between print text and Braille through liblouis, and also maps Braille ASCII to
 * Unicode cells without it. Calls to its translation functions pass through translated, which
 * finds the tables, holds a process-wide lock and retries with a larger buffer. Both directions
 * split the text into lines and then pages before translating, since liblouis would turn those
 * breaks into blanks. Opening a file as print tries each pairing of the candidate tables, keeps
 * the best-scoring result, and falls back to cells when none is usable; exporting translates with
 * the given tables and then wraps to the line length.
 */
#include "word/engine/braille_translation.h"

#include <liblouis/liblouis.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>

#include "base/text.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace fs = std::filesystem;

// The first entry doubles as the file that find_liblouis_runtime looks for to recognise a table
// folder. Order also settles ties in back-translation, where the earlier table wins.
const std::vector<std::string> LIBLOUIS_TABLE_CANDIDATES = {
    "en-us-g2.ctb", "en-ueb-g2.ctb", "en-GB-g2.ctb", "en-us-g1.ctb", "en-ueb-g1.ctb"};
// Paired with each of the five tables above, this makes ten attempts for one file.
const std::vector<std::string> LIBLOUIS_DISPLAY_TABLE_CANDIDATES = {"en-us-brf.dis",
                                                                    "text_nabcc.dis"};

namespace {

constexpr const char* NOT_FOUND =
    "Liblouis was not found, so Braille translation cannot be completed.";
constexpr const char* FAILED = "Liblouis could not translate the text.";

// liblouis compiles and caches tables in process-wide state: one call at a time.
std::mutex& louis_mutex() {
    // A local static is created on first use, thread-safely. The mutex is not recursive, so code
    // holding it must not call translated.
    static std::mutex m;
    return m;
}

std::u32string louis_code_points(std::string_view text) {
    std::u32string out;
    // The byte count is an upper bound, as a code point takes at least one byte of UTF-8.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out.push_back(base::next_code_point(text, i));
    return out;
}

std::string utf8_of(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) base::append_utf8(out, cp);
    return out;
}

bool is_letter(char32_t cp) {
    // Latin letters up to U+024F, leaving out the multiplication and division signs that sit among
    // them (0xD7 and 0xF7), plus the two ordinal signs and the micro sign.
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) || cp == 0xAA || cp == 0xB5 ||
           cp == 0xBA;
}

}  // namespace

std::vector<fs::path> liblouis_roots() {
    std::vector<fs::path> roots;
    // A folder named in the environment is tried before the system one; a variable that is set but
    // empty is ignored.
    if (const char* setting = std::getenv(LIBLOUIS_TABLES_SETTING); setting && *setting)
        roots.emplace_back(setting);
    roots.emplace_back("/usr/share/liblouis/tables");
    return roots;
}

std::optional<fs::path> find_liblouis_runtime() {
    static std::once_flag once;
    static std::optional<fs::path> runtime;
    // The search happens once per process and its outcome is kept, even when nothing was found, so
    // changing the environment variable later has no effect.
    std::call_once(once, [] {
        // The build's liblouis must take 32-bit characters, as the calls hand it.
        if (lou_charSize() != sizeof(widechar) || sizeof(widechar) != 4) return;
        for (const fs::path& root : liblouis_roots()) {
            // With an error_code, a folder that cannot be read counts as one without tables
            // instead of throwing.
            std::error_code ec;
            if (fs::is_regular_file(root / LIBLOUIS_TABLE_CANDIDATES.front(), ec)) {
                runtime = root;
                return;
            }
        }
    });
    return runtime;
}

std::string liblouis_table_list(const fs::path& tables_dir, const std::string& translation_table,
                                const std::string& display_table) {
    std::string list;
    // liblouis takes a comma-separated list of files. The display table goes first, as in
    // /usr/share/liblouis/tables/en-us-brf.dis,/usr/share/liblouis/tables/en-ueb-g2.ctb.
    if (!display_table.empty()) list = (tables_dir / display_table).string() + ",";
    return list + (tables_dir / translation_table).string();
}

namespace {

std::string translated(std::string_view text, const std::string& translation_table,
                       const std::string& display_table, bool backward, int mode) {
    const std::optional<fs::path> tables = find_liblouis_runtime();
    // Comes before the test for empty text, so missing tables are reported whatever the input.
    if (!tables) throw std::runtime_error(NOT_FOUND);
    if (text.empty()) return {};
    const std::u32string input = louis_code_points(text);
    const std::string list = liblouis_table_list(*tables, translation_table, display_table);
    // Room for eight output characters per input character, and at least 1024: 10 characters get
    // 1024, 1,000 get 8,100.
    size_t capacity = std::max<size_t>(1024, input.size() * 8 + 100);
    // Held over all the attempts, and released by the destructor when one of them throws.
    std::lock_guard lock(louis_mutex());
    // Each retry has four times the room, so the sixth has 1,024 times the first.
    for (int attempt = 0; attempt < 6; ++attempt, capacity *= 4) {
        std::vector<widechar> in(input.begin(), input.end());
        std::vector<widechar> out(capacity);
        // liblouis overwrites both lengths with what it consumed and produced, so they are set
        // afresh for each attempt.
        int in_length = static_cast<int>(in.size());
        int out_length = static_cast<int>(out.size());
        const int ok =
            backward ? lou_backTranslateString(list.c_str(), in.data(), &in_length, out.data(),
                                               &out_length, nullptr, nullptr, mode)
                     : lou_translateString(list.c_str(), in.data(), &in_length, out.data(),
                                           &out_length, nullptr, nullptr, mode);
        // A zero return is a failure of the call and not a lack of room, so it is not retried.
        if (!ok) throw std::runtime_error(FAILED);
        // A full buffer may have cut the text short: again in a larger one.
        if (out_length >= static_cast<int>(capacity) || in_length < static_cast<int>(in.size()))
            continue;
        // Only the first out_length characters were written; the rest of the buffer is padding.
        return utf8_of(std::u32string(out.begin(), out.begin() + out_length));
    }
    throw std::runtime_error(FAILED);
}

// A line's pieces between form feeds, each through `translate`: liblouis makes a
// form feed a blank, and the page break would be lost.
template <typename Translate>
std::string by_pages(const std::string& line, Translate translate) {
    std::string out;
    bool first = true;
    for (const std::string& piece : base::split(line, '\f')) {
        if (!first) out += '\f';
        first = false;
        // Blank pieces add nothing but keep their form feed, so two form feeds in a row stay two
        // page breaks.
        if (!base::python_strip(piece).empty()) out += translate(piece);
    }
    return out;
}

}  // namespace

std::string liblouis_translate_text(std::string_view text, const std::string& translation_table,
                                    const std::string& display_table, bool backward) {
    return translated(text, translation_table, display_table, backward, 0);
}

std::vector<char32_t> characters_without_braille(std::string_view text,
                                                 const std::string& translation_table,
                                                 const std::string& display_table) {
    std::vector<char32_t> missing;
    // Each distinct character is tested once, however often it occurs, since a test costs up to
    // two translations. The result keeps the order of first appearance.
    std::set<char32_t> seen;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t cp = base::next_code_point(text, i);
        // The tables offered all spell out ASCII; blanks give no cell of their own.
        if (cp < 0x80 || base::is_python_space(cp) || !seen.insert(cp).second) continue;
        // Told to leave out what it has no Braille for, liblouis gives nothing; a
        // character the table itself leaves out gives nothing either way.
        const std::string_view character = text.substr(at, i - at);
        // The second call tells the two empty cases apart: a character counts as missing only if
        // it gives nothing with noUndefined but something in the normal mode, where its number is
        // written instead.
        if (translated(character, translation_table, display_table, false, noUndefined).empty() &&
            !translated(character, translation_table, display_table, false, 0).empty())
            missing.push_back(cp);
    }
    return missing;
}

std::string liblouis_number_of(char32_t c) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string digits;
    // Takes the lowest hex digit first and puts each new one in front, padding to four: U+00E9
    // gives '\x00e9', U+1F600 gives '\x1f600'.
    for (char32_t rest = c; rest != 0 || digits.size() < 4; rest >>= 4)
        digits.insert(digits.begin(), HEX[rest & 0xF]);
    return "'\\x" + digits + "'";
}

int braille_back_translation_score(std::string_view text) {
    const std::string trimmed = base::python_strip(text);
    // Too short to judge. The value equals the starting best score in back-translation, which must
    // be exceeded, so such a result cannot win.
    if (louis_code_points(trimmed).size() < 10) return -1000;
    static const std::set<std::string, std::less<>> common = {
        "as",  "be",  "he",  "in",  "is",  "it",  "of",   "on",   "to",   "we",   "and",
        "for", "not", "she", "the", "was", "you", "have", "that", "they", "this", "with"};
    int score = 0, words = 0;
    std::string word;
    // A word of two or more ASCII letters earns 1 point, and 6 more if it is a common one. "the
    // cat sat on it" earns 7+1+1+7+7 = 23, plus 76 for 13 letters in 17 characters, 99 in all.
    auto end_word = [&] {
        if (word.size() >= 2) {
            ++words;
            score += 1;
            if (common.count(base::to_lower_ascii(word))) score += 6;
        }
        word.clear();
    };
    size_t letters = 0, characters = 0;
    int penalty = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = base::next_code_point(text, i);
        ++characters;
        if (is_letter(cp)) ++letters;
        // Any other character ends the word, accented letters too, although those still count
        // towards the share of letters.
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
            word += static_cast<char>(cp);
        else
            end_word();
        if (cp < 128 &&
            std::string_view("\\{}[]<>|").find(static_cast<char>(cp)) != std::string_view::npos)
            penalty += 4;
        // These add up: a Braille cell costs 6 + 8 = 14 and a replacement character 6 + 20 = 26,
        // so output full of leftovers sinks below real prose.
        if (cp > 127) penalty += 6;
        if (cp >= 0x2800 && cp <= 0x28FF) penalty += 8;
        if (cp == 0xFFFD) penalty += 20;
    }
    // Counts a word that runs up to the end of the text.
    end_word();
    if (words == 0) return -1000;
    return score +
           static_cast<int>(100.0 * static_cast<double>(letters) /
                            static_cast<double>(characters)) -
           penalty;
}

std::string back_translate_braille_ascii_with_liblouis(const fs::path& path) {
    const std::string text = normalize_editable_text(read_text_file(path));
    if (base::python_strip(text).empty()) return {};
    // Line by line, as the forward road: liblouis makes line breaks blanks, and a
    // book would come back as one line.
    const std::vector<std::string> lines = base::split(text, '\n');
    std::string best;
    int best_score = -1000;
    for (const std::string& display : LIBLOUIS_DISPLAY_TABLE_CANDIDATES)
        for (const std::string& table : LIBLOUIS_TABLE_CANDIDATES) {
            std::string result;
            try {
                // Breaks are put back between the lines, so the result has the file's own line
                // structure.
                for (size_t i = 0; i < lines.size(); ++i) {
                    if (i > 0) result += '\n';
                    result += by_pages(lines[i], [&](const std::string& piece) {
                        return normalize_editable_text(
                            liblouis_translate_text(piece, table, display, true));
                    });
                }
            } catch (const std::exception&) {
                // A pairing that fails on any line is dropped with all it had produced. If every
                // pairing fails, as when there are no tables, the result is empty and the caller
                // shows cells.
                continue;
            }
            const int score = braille_back_translation_score(result);
            // Strictly greater, so a tie keeps the earlier pairing.
            if (score > best_score) {
                best_score = score;
                best = std::move(result);
            }
        }
    return base::python_strip(best);
}

std::string braille_ascii_to_cells(std::string_view text) {
    std::string out;
    // A character in the Braille block takes three bytes in UTF-8.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t cp = base::next_code_point(text, i);
        // Zero marks a character outside ASCII, which is then not looked up.
        char key = cp < 128 ? static_cast<char>(cp) : '\0';
        if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
        // The position in the table is the dot pattern itself, so a character at position 1
        // becomes U+2801. Lower case was folded above, and characters not in the table are copied
        // through unchanged.
        const size_t pattern = key ? BRAILLE_ASCII_BY_DOT_PATTERN.find(key) : std::string::npos;
        if (pattern == std::string::npos)
            out.append(text.substr(at, i - at));
        else
            base::append_utf8(out, static_cast<char32_t>(0x2800 + pattern));
    }
    return out;
}

std::string read_braille_ascii_cells_document(const fs::path& path) {
    return braille_ascii_to_cells(normalize_editable_text(read_text_file(path)));
}

std::string read_braille_ascii_document(const fs::path& path, const std::string& mode) {
    if (mode == "cells") return read_braille_ascii_cells_document(path);
    std::string text;
    try {
        text = back_translate_braille_ascii_with_liblouis(path);
    } catch (const std::runtime_error&) {
        // Not an error for the user: the empty text leads to the cells below, so a file still
        // opens without liblouis.
        text.clear();
    }
    if (text.empty()) return read_braille_ascii_cells_document(path);
    return text;
}

std::string forward_translate_text_to_braille(std::string_view text,
                                              const std::string& translation_table,
                                              const std::string& display_table, int line_length) {
    // Line by line: liblouis would make the line breaks blanks, and the document's
    // paragraphs would run together.
    std::string output;
    bool first = true;
    for (const std::string& line : base::split(normalize_editable_text(text), '\n')) {
        if (!first) output += '\n';
        first = false;
        output += by_pages(line, [&](const std::string& piece) {
            return liblouis_translate_text(piece, translation_table, display_table, false);
        });
    }
    // Text with no visible output, such as blank lines only, ends here before anything is wrapped
    // or written.
    if (base::python_strip(output).empty())
        throw std::runtime_error("Braille export did not produce any output.");
    return wrap_braille_output(output, line_length);
}

std::string wrap_braille_output(std::string_view text, int line_length) {
    // Zero stands for the default of 40, and other values are pulled into range: 10 gives 20, and
    // 100 gives 80.
    const size_t length =
        static_cast<size_t>(std::clamp(line_length == 0 ? 40 : line_length, 20, 80));
    auto rstripped = [](std::u32string s) {
        while (!s.empty() && s.back() < 0x10000 && base::is_python_space(s.back())) s.pop_back();
        return s;
    };
    std::vector<std::string> lines;
    for (const std::string& raw : base::split(normalize_editable_text(text), '\n')) {
        if (raw.empty()) {
            lines.emplace_back();
            continue;
        }
        // A page break starts the line after it and takes no cell of the length.
        std::string breaks;
        bool first = true;
        // Form feeds gather until a piece with content takes them, so "a\fb" gives the lines "a"
        // and "\fb".
        for (const std::string& piece : base::split(raw, '\f')) {
            if (!first) breaks += '\f';
            first = false;
            std::u32string line = louis_code_points(piece);
            if (line.empty()) continue;
            // Cuts by cell count, not at blanks: 90 cells at length 40 give lines of 40, 40 and
            // 10. A line of exactly 40 is not cut, so no empty remainder arises.
            while (line.size() > length) {
                lines.push_back(breaks + utf8_of(rstripped(line.substr(0, length))));
                // Only the first part of a long line carries the page break; kept, it would be
                // repeated on each part.
                breaks.clear();
                line = line.substr(length);
            }
            lines.push_back(breaks + utf8_of(rstripped(line)));
            breaks.clear();
        }
        // Form feeds at the end of a line have no piece to attach to and get a line of their own.
        if (!breaks.empty()) lines.push_back(breaks);
    }
    // Drops blank lines at the end, so the text closes with exactly one line break.
    std::string joined = base::python_rstrip(base::join(lines, "\n"));
    return joined + "\n";
}

}  // namespace quilmo::word
