/*
 * Finds the lines of a text that hold only a page or slide label and its number, and answers
 * questions about them for a cursor position or a typed page number. Scanning runs from
 * document_page_markers_from_text through marker_of_line to parse_digits and yields the markers in
 * text order. PageMarkerCache and the DocumentState record can each keep that list, and both paths
 * skip the scan for long plain texts. The lookups by position rely on that order.
 */
#include "word/window/page_markers.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace quilmo::word {

namespace nt = navigation_text;

namespace {

// Nine digits give at most 999,999,999, which fits a 32-bit int, so the narrowing cast in
// marker_of_line keeps the value.
constexpr std::size_t MAX_DIGITS = 9;  // the page numbers a marker holds

std::optional<long long> parse_digits(nt::TextView digits) {
    if (!nt::all_ascii_digits(digits) || digits.size() > MAX_DIGITS) return std::nullopt;
    long long value = 0;
    for (char32_t c : digits) value = value * 10 + (c - U'0');
    return value;
}

// The label must open the line in exactly this case, followed by one space, digits and nothing but
// blanks. "Page 12" gives number 12; "Page 12 of 30" gives nothing because " of 30" follows the
// digits. The position stays 0 until the caller fills it in.
std::optional<PageMarker> marker_of_line(nt::TextView line) {
    for (const char* label : {"Page", "Slide"}) {
        const std::string_view name(label);
        if (line.size() < name.size() + 2 || line[name.size()] != U' ') continue;
        if (!std::equal(name.begin(), name.end(), line.begin())) continue;
        nt::TextView rest = line.substr(name.size() + 1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= U'0' && rest[digits] <= U'9') ++digits;
        if (digits == 0 || !nt::is_blank(rest.substr(digits))) return std::nullopt;
        const auto number = parse_digits(rest.substr(0, digits));
        if (!number) return std::nullopt;
        return PageMarker{std::string(name), static_cast<int>(*number), 0};
    }
    return std::nullopt;
}

}  // namespace

std::vector<PageMarker> document_page_markers_from_text(nt::TextView text) {
    std::vector<PageMarker> markers;
    for (const auto& line : nt::split_lines(text)) {
        // Six characters make the shortest marker, "Page 1". This test and the first-letter test
        // drop other lines before the label is compared.
        if (line.end - line.start < 6) continue;
        const char32_t first = text[line.start];
        if (first != U'P' && first != U'S') continue;
        auto marker = marker_of_line(text.substr(line.start, line.end - line.start));
        if (!marker) continue;
        marker->position = static_cast<long>(line.start);
        markers.push_back(std::move(*marker));
    }
    if (markers.size() < 2) return {};
    // One rise between neighbours keeps the whole list, whatever the labels: 5, 1, 2 is kept
    // because 2 follows 1, while 3, 3 gives none.
    for (std::size_t i = 1; i < markers.size(); ++i)
        if (markers[i].number > markers[i - 1].number) return markers;
    return {};
}

bool is_long_plain_text(std::size_t text_length, const std::string& file_suffix) {
    static const std::array<std::string_view, 19> suffixes = {
        ".md",  ".brf", ".brl",  ".cue",  ".ini",  ".jcf",  ".jkm",   ".log",    ".mdx",     ".mkd",
        ".php", ".txt", ".json", ".mdwn", ".mkdn", ".ronn", ".mdown", ".mkdown", ".markdown"};
    // The limit itself still counts as short: 50000 characters are searched, 50001 in a ".TXT" tab
    // are not, as the suffix is compared in lower case.
    if (text_length <= LONG_PLAIN_TEXT_LENGTH) return false;
    const std::string suffix = base::to_lower_unicode(file_suffix);
    return std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end();
}

const std::vector<PageMarker>& PageMarkerCache::markers(nt::TextView text,
                                                        const std::string& file_suffix) {
    const auto length = static_cast<long long>(text.size());
    if (markers_ && text_length_ == length) return *markers_;
    markers_ = is_long_plain_text(text.size(), file_suffix) ? std::vector<PageMarker>{}
                                                            : document_page_markers_from_text(text);
    text_length_ = length;
    return *markers_;
}

void PageMarkerCache::invalidate() {
    // A text's size is never -1, so the next call to markers() has to rebuild.
    text_length_ = -1;
    markers_.reset();
}

const std::vector<PageMarker>& document_page_markers(DocumentState& document, long text_length,
                                                     const std::function<nt::Text()>& text,
                                                     const std::string& file_suffix) {
    if (document.page_markers_cache && document.page_markers_text_length == text_length)
        return *document.page_markers_cache;
    // A negative length is raised to 0 first, since as std::size_t it would become a huge number
    // and pass for a long text. Only the other branch calls text().
    if (is_long_plain_text(static_cast<std::size_t>(std::max(0L, text_length)), file_suffix))
        document.page_markers_cache = std::vector<PageMarker>{};
    else
        document.page_markers_cache = document_page_markers_from_text(text());
    document.page_markers_text_length = text_length;
    return *document.page_markers_cache;
}

std::optional<PageMarker> current_page_info(const std::vector<PageMarker>& markers,
                                            std::size_t position) {
    std::optional<PageMarker> found;
    for (const auto& marker : markers) {
        // Positions rise, so the first marker past the cursor ends the search. With markers at 0,
        // 100 and 250, position 120 gives the one at 100.
        if (marker.position > static_cast<long>(position)) break;
        found = marker;
    }
    return found;
}

// With markers at 0, 100 and 250 and the cursor at 120, forward gives index 2 and backward index
// 0, the marker before the current one. Past the last marker forward stays on the last; backward
// stops at index 0.
std::optional<std::size_t> page_marker_target(const std::vector<PageMarker>& markers,
                                              std::size_t position, int direction) {
    if (markers.empty()) return std::nullopt;
    if (direction > 0) {
        for (std::size_t i = 0; i < markers.size(); ++i)
            if (markers[i].position > static_cast<long>(position)) return i;
        return markers.size() - 1;
    }
    std::optional<std::size_t> at_or_before;
    for (std::size_t i = 0; i < markers.size(); ++i)
        if (markers[i].position <= static_cast<long>(position)) at_or_before = i;
    if (!at_or_before || *at_or_before == 0) return 0;
    return *at_or_before - 1;
}

std::string page_marker_text(const PageMarker& marker) {
    return marker.label + " " + std::to_string(marker.number);
}

namespace {
// The pointers refer into the caller's vector, which must outlive them.
std::vector<const PageMarker*> page_labelled(const std::vector<PageMarker>& markers) {
    std::vector<const PageMarker*> pages;
    for (const auto& marker : markers)
        if (base::casefold(marker.label) == "page") pages.push_back(&marker);
    return pages;
}
}  // namespace

std::optional<std::string> go_to_page_prompt(const std::vector<PageMarker>& markers) {
    const auto pages = page_labelled(markers);
    if (pages.empty()) return std::nullopt;
    return "Page number, " + std::to_string(pages.front()->number) + " through to " +
           std::to_string(pages.back()->number);
}

// One leading sign is taken off before the digits are parsed, so "+7" looks for page 7, and "-3"
// is answered with "Page -3 was not found" because markers hold no negative numbers. When a number
// occurs twice, the first in the text wins.
GoToPageAnswer go_to_page_answer(const std::vector<PageMarker>& markers,
                                 const std::string& answer) {
    const auto pages = page_labelled(markers);
    if (pages.empty()) return {std::nullopt, PAGE_INFORMATION_UNAVAILABLE};
    nt::Text typed(nt::strip(nt::from_utf8(answer)));
    bool negative = false;
    if (!typed.empty() && (typed[0] == U'+' || typed[0] == U'-')) {
        negative = typed[0] == U'-';
        typed.erase(0, 1);
    }
    const auto number = parse_digits(typed);
    if (!number) return {std::nullopt, "Page number is not valid"};
    const long long wanted = negative ? -*number : *number;
    for (const auto* page : pages)
        if (page->number == wanted) return {*page, ""};
    return {std::nullopt, "Page " + std::to_string(wanted) + " was not found"};
}

}  // namespace quilmo::word
