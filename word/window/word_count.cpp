/*
 * Turns the document text into the numbers and sentences that Word Count shows or speaks, and
 * picks out the text a voice should read. word_count_figures gathers the counts, which the spoken
 * and summary builders merely format; the position summary is built separately and handed to
 * word_count_summary as finished text. Voice reading relies on paragraph_bounds_at_position and
 * trims what it cuts out. Nothing is kept between calls, so positions must belong to the text
 * passed with them.
 */
#include "word/window/word_count.h"

#include <algorithm>
#include <cmath>

#include "word/window/page_markers.h"
#include "word/window/quick_navigation.h"

namespace quilmo::word {

namespace nt = navigation_text;

// One more than the LF count, so an empty text has one line. The optional counts can only raise
// the result: "a\nb" gives 2, and an editor count of 5 makes it 5.
long document_line_count(nt::TextView text, std::optional<long> editor_line_count,
                         std::optional<long> current_line) {
    long lines = 1 + static_cast<long>(std::count(text.begin(), text.end(), U'\n'));
    if (editor_line_count) lines = std::max(lines, *editor_line_count);
    if (current_line) lines = std::max(lines, *current_line);
    return lines;
}

long word_count_paragraphs(nt::TextView text) {
    // Trimming first means a gap can only lie between two pieces of real text, not at either end.
    const nt::TextView body = nt::strip(text);
    if (body.empty()) return 0;
    long count = 0;
    std::size_t part_start = 0;
    auto close_part = [&](std::size_t end) {
        if (!nt::is_blank(body.substr(part_start, end - part_start))) ++count;
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != U'\n') continue;
        // A gap: LF, any white space, LF (greedy, as the pattern \n\s*\n takes it).
        std::size_t j = i + 1, last_lf = std::string::npos;
        // Runs through the white space after the LF and remembers the last LF in it. In "a\n
        // \n\nb" the LF at 1 leads to last_lf 4, so the part [0, 1) closes and the next begins at
        // 5.
        for (std::size_t k = j; k < body.size() && nt::is_space(body[k]); ++k)
            if (body[k] == U'\n') last_lf = k;
        // A lone LF is just a line break inside the paragraph; the part stays open.
        if (last_lf == std::string::npos) continue;
        close_part(i);
        part_start = last_lf + 1;
        // The loop's own ++i then moves on to part_start, so no LF of the gap is looked at twice.
        i = last_lf;
    }
    close_part(body.size());
    return count;
}

WordCountFigures word_count_figures(nt::TextView text, long words,
                                    std::optional<long> editor_line_count,
                                    std::optional<long> current_line) {
    // The values follow the field order of WordCountFigures: words, characters, paragraphs, lines.
    // Reordering the struct would silently mix them up, as all four are long.
    return {words, static_cast<long>(text.size()), word_count_paragraphs(text),
            document_line_count(text, editor_line_count, current_line)};
}

std::string word_count_spoken_text(const WordCountFigures& f) {
    return "Document has " + std::to_string(f.words) + " words, " + std::to_string(f.characters) +
           " characters, " + std::to_string(f.paragraphs) + " paragraphs";
}

std::string word_count_page_position_text(nt::TextView text, std::size_t position) {
    const auto markers = document_page_markers_from_text(text);
    if (markers.empty()) return PAGE_INFORMATION_UNAVAILABLE;
    const auto current = current_page_info(markers, position);
    // With no current page for the position, the first marker's number is used. The total is the
    // number of markers.
    const long long number = current ? current->number : markers.front().number;
    return "Page " + std::to_string(number) + " of " + std::to_string(markers.size());
}

std::string word_count_position_summary(nt::TextView text, std::size_t position, long current_line,
                                        long line_count) {
    position = std::min(position, text.size());
    long percent = 0;
    // An empty text stays at 0 percent and avoids a division by zero. In the default rounding mode
    // nearbyint takes halves to the even number: position 1 of 8 is 12.5 and gives 12, 3 of 8 is
    // 37.5 and gives 38.
    if (!text.empty())
        percent =
            std::clamp(static_cast<long>(std::nearbyint(100.0 * static_cast<double>(position) /
                                                        static_cast<double>(text.size()))),
                       0L, 100L);
    const auto starts = paragraph_editor_positions(text);
    std::string paragraph = "Paragraph information is not available";
    if (!starts.empty()) {
        // Counts the paragraph starts at or before the position, which needs them in ascending
        // order. With starts 0, 10 and 25, position 10 gives 2; a position before the first start
        // gives 0 and is raised to 1.
        const long current = std::max<long>(
            1, std::upper_bound(starts.begin(), starts.end(), position) - starts.begin());
        paragraph = "Paragraph " + std::to_string(current) + " of " + std::to_string(starts.size());
    }
    return word_count_page_position_text(text, position) + "\n" + std::to_string(percent) +
           " percent\n" + paragraph + "\nLine " + std::to_string(current_line) + " of " +
           std::to_string(std::max(line_count, current_line));
}

std::string word_count_summary(const WordCountFigures& f, const std::string& position_summary) {
    return "Words: " + std::to_string(f.words) + "\nCharacters: " + std::to_string(f.characters) +
           "\nParagraphs: " + std::to_string(f.paragraphs) + "\nLines: " + std::to_string(f.lines) +
           "\n\n" + position_summary;
}

// Searches line by line, upwards and then downwards, for the nearest blank line. In "a\n \nb"
// position 4 finds the blank line [2, 3) above it and no LF below, giving {4, 5}.
std::pair<std::size_t, std::size_t> paragraph_bounds_at_position(nt::TextView text,
                                                                 std::size_t position) {
    if (text.empty()) return {0, 0};
    position = std::min(position, text.size());
    auto blank = [&](std::size_t from, std::size_t to) {
        return nt::is_blank(text.substr(from, to - from));
    };
    std::size_t start = 0;
    for (std::size_t cursor = position; cursor > 0;) {
        const std::size_t lf = text.rfind(U'\n', cursor - 1);
        if (lf == nt::TextView::npos) break;
        // For an LF at 0, lf - 1 would wrap round to the largest index and the search would cover
        // the whole text.
        const std::size_t previous = lf == 0 ? nt::TextView::npos : text.rfind(U'\n', lf - 1);
        const std::size_t line_start = previous == nt::TextView::npos ? 0 : previous + 1;
        if (blank(line_start, lf)) {
            start = lf + 1;
            break;
        }
        // The next rfind begins before this LF, so each pass climbs one line and the loop ends.
        cursor = lf;
    }
    std::size_t end = text.size();
    for (std::size_t cursor = position; cursor < text.size();) {
        const std::size_t lf = text.find(U'\n', cursor);
        if (lf == nt::TextView::npos) break;
        std::size_t next = text.find(U'\n', lf + 1);
        if (next == nt::TextView::npos) next = text.size();
        if (blank(lf + 1, next)) {
            // The end stops before the LF, leaving the paragraph's own line break out.
            end = lf;
            break;
        }
        cursor = lf + 1;
    }
    return {std::min(start, end), end};
}

const char* reading_scope_key(ReadingScope scope) {
    switch (scope) {
        case ReadingScope::selection:
            return "selection";
        case ReadingScope::paragraph:
            return "paragraph";
        case ReadingScope::document:
            return "document";
    }
    // Reached only by a value outside the enumerators.
    return "paragraph";
}

ReadingScope windows_voice_default_scope(bool has_selection) {
    return has_selection ? ReadingScope::selection : ReadingScope::paragraph;
}

std::string windows_voice_text_for_scope(ReadingScope scope, nt::TextView text,
                                         std::size_t selection_start, std::size_t selection_end,
                                         std::size_t caret) {
    const std::size_t n = text.size();
    switch (scope) {
        case ReadingScope::selection: {
            // The two ends may come in either order and may lie past the text: 9 and 4 in a text
            // of 7 become [4, 7). Keeping a within n matters because substr throws when its start
            // is past the end.
            const std::size_t a = std::min({selection_start, selection_end, n});
            const std::size_t b = std::min(std::max(selection_start, selection_end), n);
            return nt::to_utf8(nt::strip(text.substr(a, b - a)));
        }
        case ReadingScope::document:
            return nt::to_utf8(nt::strip(text));
        case ReadingScope::paragraph:
            break;
    }
    const auto [start, end] = paragraph_bounds_at_position(text, caret);
    const auto paragraph = nt::strip(text.substr(start, end - start));
    if (!paragraph.empty()) return nt::to_utf8(paragraph);
    // paragraph_bounds_at_position clamps only its own copy of the caret, so it must be clamped
    // here before it indexes the text. This line search stops at CR as well as LF.
    caret = std::min(caret, n);
    std::size_t line_start = caret, line_end = caret;
    while (line_start > 0 && text[line_start - 1] != U'\n' && text[line_start - 1] != U'\r')
        --line_start;
    while (line_end < n && text[line_end] != U'\n' && text[line_end] != U'\r') ++line_end;
    return nt::to_utf8(nt::strip(text.substr(line_start, line_end - line_start)));
}

}  // namespace quilmo::word
