/*
 * Turns the editor's text and a pressed key into a caret target and the words to speak for it. The
 * finders rebuild their rising lists of starts from the text on each call, counted in code points;
 * quick_navigation_target then picks an index from such a list, and the navigate functions turn
 * that index into a NavigationOutcome. An outcome without a position leaves the caret alone, with
 * or without a message. Key decoding stands apart: quick_navigation_action only names the element
 * and direction, and it is for the caller to run the matching function. Nothing is kept between
 * calls except the compiled patterns.
 */
#include "word/window/quick_navigation.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "base/html.h"
#include "base/regex.h"
#include "base/text.h"
#include "word/engine/html_scan.h"

namespace quilmo::word {

namespace nt = navigation_text;

namespace {

// Counted in code points, since the cut is made before the text becomes UTF-8; a multi-byte
// character is therefore never split.
constexpr std::size_t SENTENCE_TEXT_LIMIT = 220;

bool is_sentence_end(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }
bool is_closing(char32_t c) {
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'}';
}

// Byte offsets of one UTF-8 text to code-point offsets, asked in increasing order.
class OffsetCounter {
  public:
    explicit OffsetCounter(std::string_view utf8) : utf8_(utf8) {}
    // Goes on from the last byte asked, so a rising series of questions costs one pass over the
    // text. A smaller offset starts again from zero: still right, but slow if it happens often.
    std::size_t at(std::size_t byte) {
        if (byte < byte_) byte_ = 0, points_ = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For "é[" the bytes
        // are C3 A9 5B, so at(2) counts C3, passes over A9 and gives 1. An offset past the end
        // stops at the text's size.
        for (; byte_ < byte && byte_ < utf8_.size(); ++byte_)
            if ((static_cast<unsigned char>(utf8_[byte_]) & 0xC0) != 0x80) ++points_;
        return points_;
    }

  private:
    // A view, not a copy: the string given to the constructor must outlive the counter and stay
    // unchanged.
    std::string_view utf8_;
    // These move together: points_ is the number of characters that begin within the first byte_
    // bytes.
    std::size_t byte_ = 0, points_ = 0;
};

std::string collapse_utf8(std::string_view utf8) {
    return nt::to_utf8(nt::collapse(nt::from_utf8(utf8)));
}

// Tags go without leaving a space, so "a<br>b" becomes "ab". A '<' with no later '>' is not a tag
// and stays in the text.
std::string without_tags(std::string_view html) {
    static const base::Regex tag(R"(<[^>]+>)");
    return tag.replace(html, "");
}

// Expects a line already stripped, because the hashes are counted from its first character. The
// position is left at 0 for heading_positions to fill in.
std::optional<HeadingItem> markdown_heading(nt::TextView line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == U'#') ++hashes;
    // One to six hashes and then white space are required: "#Title", a bare "##" and seven hashes
    // are all refused. The size test also guards the read of line[hashes].
    if (hashes == 0 || hashes > 6 || hashes >= line.size() || !nt::is_space(line[hashes]))
        return std::nullopt;
    // Drops the closing hashes that Markdown allows, so "## Title ##" is titled "Title". A line
    // such as "# #" ends with an empty title, which the caller replaces.
    nt::TextView title = nt::strip(line.substr(hashes));
    while (!title.empty() && title.back() == U'#') title.remove_suffix(1);
    HeadingItem item;
    item.level = static_cast<int>(hashes);
    item.title = nt::to_utf8(nt::collapse(title));
    return item;
}

std::optional<HeadingItem> html_heading(nt::TextView line) {
    // A line without '<' can hold no tag, so the conversion to UTF-8 and the scan are saved.
    if (line.find(U'<') == nt::TextView::npos) return std::nullopt;
    const std::string utf8 = nt::to_utf8(line);
    const auto match = first_html_heading_of_line(utf8);
    if (!match) return std::nullopt;
    HeadingItem item;
    item.level = match->first;
    // Tags are removed before entities are decoded. The other way round, a written "&lt;b&gt;"
    // would turn into a tag and vanish from the title.
    item.title = collapse_utf8(base::html_unescape(without_tags(match->second)));
    return item;
}

std::string folded(const std::string& text) { return base::casefold(text); }

}  // namespace

// Looks only at whether each line and the one before it are blank. In "a\nb\n\nc" the lines start
// at 0, 2, 4 and 5, and the result is 0 and 5: "b" follows a non-blank line and so belongs to the
// first paragraph.
std::vector<std::size_t> paragraph_positions(NavTextView text) {
    std::vector<std::size_t> starts;
    // The text's beginning counts as a blank line, so a first line with content opens a paragraph.
    bool previous_blank = true;
    for (const auto& line : nt::split_lines(text)) {
        const bool blank = nt::is_blank(text.substr(line.start, line.end - line.start));
        if (!blank && previous_blank) starts.push_back(line.start);
        previous_blank = blank;
    }
    return starts;  // increasing, so sorted and without duplicates
}

std::vector<std::size_t> paragraph_editor_positions(NavTextView text) {
    return paragraph_positions(text);
}

// A sentence starts at the first character that is not white space, and again after each run of
// end marks, closing signs and white space. "Hi.  (Yes!) No" gives 0, 5 and 12: the bracket at 5
// opens the second sentence, while the one at 10 still closes it. Text of nothing but white space
// gives an empty list.
std::vector<std::size_t> sentence_positions(NavTextView text) {
    std::vector<std::size_t> starts;
    const std::size_t n = text.size();
    std::size_t first = 0;
    while (first < n && nt::is_space(text[first])) ++first;
    if (first == n) return starts;
    starts.push_back(first);
    for (std::size_t i = first; i < n;) {
        if (!is_sentence_end(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && is_sentence_end(text[j])) ++j;
        while (j < n && is_closing(text[j])) ++j;
        std::size_t k = j;
        while (k < n && nt::is_space(text[k])) ++k;
        // White space must follow the marks, so the point in "3.14" starts nothing; something must
        // also follow the white space, so the last mark of the text adds no start at its end.
        if (k > j && k < n) starts.push_back(k);
        i = std::max(k, i + 1);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

std::string sentence_text_at_position(NavTextView text, std::size_t position) {
    // Keeps substr within range: a position past the end gives an empty sentence instead of an
    // exception.
    position = std::min(position, text.size());
    // Without any end mark from the position on, the sentence runs to the end of the text.
    std::size_t end = text.size();
    for (std::size_t i = position; i < text.size(); ++i) {
        if (!is_sentence_end(text[i])) continue;
        std::size_t j = i;
        while (j < text.size() && is_sentence_end(text[j])) ++j;
        while (j < text.size() && is_closing(text[j])) ++j;
        end = j;
        break;
    }
    // Collapsing comes before the cut, so runs of spaces and line breaks do not use up the limit.
    nt::Text sentence = nt::collapse(text.substr(position, end - position));
    if (sentence.size() > SENTENCE_TEXT_LIMIT) sentence.resize(SENTENCE_TEXT_LIMIT);
    return nt::to_utf8(sentence);
}

// Imported headings are put in the list before those found in the text, and the removal of
// duplicates relies on that order: the first of two equal headings is kept.
std::vector<HeadingItem> heading_positions(NavTextView text,
                                           const std::vector<ImportedHeading>& imported) {
    std::vector<HeadingItem> items;
    for (const auto& heading : imported) {
        const std::string title = nt::to_utf8(nt::strip(nt::from_utf8(heading.title)));
        if (title.empty()) continue;
        // Imported values may lie outside the text, so they are pulled into range: position -3
        // becomes 0, one past the end becomes the length, and level 9 becomes 6.
        const long long length = static_cast<long long>(text.size());
        items.push_back({static_cast<std::size_t>(std::clamp(heading.position, 0LL, length)),
                         std::clamp(heading.level, 1, 6), title});
    }
    const bool merge = !items.empty();
    // One pass over the text: each line's first non-blank character and whether it
    // holds a '<' decide which test it needs.
    const std::size_t n = text.size();
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start;
        bool angle = false;
        for (; end < n; ++end) {
            // Ordered for speed: ordinary letters fall between '<' and 0x85 and pass without a
            // call. This relies on is_line_break accepting nothing from 0x1F to 0x84; a break
            // added in that range would be missed here.
            const char32_t c = text[end];
            if (c > U'<') {
                if (c >= 0x85 && nt::is_line_break(c)) break;
            } else if (c == U'<') {
                angle = true;
            } else if (c <= 0x1E && nt::is_line_break(c)) {
                break;
            }
        }
        // Always beyond the current line's break, with CR LF taken as one, so the loop moves
        // forward even over empty lines.
        std::size_t next = end < n ? end + 1 : n;
        if (end < n && text[end] == U'\r' && next < n && text[next] == U'\n') ++next;
        std::size_t first = start;
        while (first < end && nt::is_space(text[first])) ++first;
        if (first < end && (text[first] == U'#' || angle)) {
            const nt::TextView trimmed = nt::strip(text.substr(first, end - first));
            // text[first] is not white space, so trimmed has a first character to read. A '#' line
            // that fails as Markdown, such as "#<h2>A</h2>", still goes to the HTML test.
            auto item = trimmed[0] == U'#' ? markdown_heading(trimmed) : std::nullopt;
            if (!item && angle) item = html_heading(trimmed);
            if (item) {
                // A heading with no title of its own is named by its whole line, so the lists and
                // the spoken message have something to give.
                if (item->title.empty()) item->title = nt::to_utf8(trimmed);
                // The line's start, not its first visible character: an indented "  # A" on a line
                // starting at 10 is placed at 10.
                item->position = start;
                items.push_back(std::move(*item));
            }
        }
        start = next;
    }
    // Lines give one heading each at distinct, rising positions: only imported
    // headings can repeat or come out of order.
    if (!merge) return items;
    // Same position, same level and same title apart from case make a duplicate. An imported
    // "Intro" at 0 and a line "# INTRO" at 0, both level 1, leave only the imported one with its
    // spelling.
    std::set<std::tuple<std::size_t, int, std::string>> seen;
    std::vector<HeadingItem> unique;
    unique.reserve(items.size());
    for (auto& item : items)
        if (seen.emplace(item.position, item.level, folded(item.title)).second)
            unique.push_back(std::move(item));
    // Navigation needs rising positions. The stable sort keeps imported headings ahead of found
    // ones at the same position.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    return unique;
}

// Searches the UTF-8 form three times: Markdown links, HTML anchors, then bare web and mail
// addresses. The first two record the byte spans they cover, so the third does not report an
// address inside them again. Byte offsets become code-point positions only when a link is stored.
std::vector<LinkItem> link_positions(NavTextView text) {
    static const base::Regex markdown(R"(\[([^\]\n]+)\]\(\s*([^) \t\r\n]+)(?:\s+"[^"]*")?\s*\))");
    static const base::Regex plain(
        R"re((?:https?://|www\.)[^\s<>)"']+|[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})re",
        {.caseless = true});
    const std::string utf8 = nt::to_utf8(text);
    std::vector<LinkItem> links;
    std::vector<std::pair<std::size_t, std::size_t>> taken;  // byte spans
    {
        OffsetCounter offsets(utf8);
        for (const auto& m : markdown.find_all(utf8)) {
            // Recorded before the checks below, so an address inside a link that is dropped for
            // its empty label does not come back as a bare one.
            taken.emplace_back(m.start, m.end);
            std::string label = collapse_utf8(m.group(utf8, 1));
            std::string destination = base::python_strip(m.group(utf8, 2));
            if (label.empty() || destination.empty()) continue;
            links.push_back({offsets.at(m.start), std::move(label), std::move(destination)});
        }
    }
    if (utf8.find('<') != std::string::npos) {
        // Each pass begins again at the top of the text, so each has its own counter and asks in
        // rising order.
        OffsetCounter offsets(utf8);
        // A scan: a pattern rescans to the end for each unclosed anchor.
        for_each_html_link(
            utf8,
            [&](std::string_view target, std::string_view content, size_t start, size_t end) {
                taken.emplace_back(start, end);
                std::string destination = base::python_strip(base::html_unescape(target));
                if (destination.empty()) return;
                // An anchor with no visible text, for example one around an image only, is
                // labelled with its destination on the next line.
                std::string label = collapse_utf8(base::html_unescape(without_tags(content)));
                if (label.empty()) label = destination;
                links.push_back({offsets.at(start), std::move(label), std::move(destination)});
            },
            true);
    }
    std::sort(taken.begin(), taken.end());
    {
        OffsetCounter offsets(utf8);
        for (const auto& m : plain.find_all(utf8)) {
            // Only spans that start at or before the match can hold it. Pairing its start with the
            // largest size_t puts the bound after every span with that same start.
            const auto inside = std::upper_bound(taken.begin(), taken.end(),
                                                 std::make_pair(m.start, std::size_t(-1)));
            bool skipped = false;
            for (auto it = taken.begin(); it != inside; ++it)
                if (m.start >= it->first && m.start < it->second) skipped = true;
            if (skipped) continue;
            std::string value(m.text(utf8));
            while (!value.empty() &&
                   std::string_view(".,;:").find(value.back()) != std::string_view::npos)
                value.pop_back();
            if (value.empty()) continue;
            links.push_back({offsets.at(m.start), value, value});
        }
    }
    // Of links that share position, label and destination apart from case, the first is kept, in
    // the order Markdown, anchor, bare address.
    std::set<std::tuple<std::size_t, std::string, std::string>> seen;
    std::vector<LinkItem> unique;
    unique.reserve(links.size());
    for (auto& link : links)
        if (seen.emplace(link.position, folded(link.label), folded(link.destination)).second)
            unique.push_back(std::move(link));
    std::stable_sort(unique.begin(), unique.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    return unique;
}

// Gives an index into positions, not a position. Both comparisons are strict, so a caret already
// on a target leaves it: with 0, 5, 12 and the caret at 5, forward gives index 2 and backward
// index 0. Direction 0 finds nothing.
std::optional<std::size_t> quick_navigation_target(
    std::size_t text_length, const std::vector<std::optional<long long>>& positions,
    long long current, int direction) {
    const long long length = static_cast<long long>(text_length);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!positions[i]) continue;
        const long long position = std::clamp(*positions[i], 0LL, length);
        // The first hit in list order ends the search, while backward the last hit is kept. Both
        // are the nearest target only if the caller's positions rise.
        if (direction > 0 && position > current) return i;
        if (direction < 0 && position < current) found = i;
    }
    return found;
}

std::optional<std::size_t> quick_navigation_target(std::size_t text_length,
                                                   const std::vector<std::size_t>& positions,
                                                   long long current, int direction) {
    // Every element gets a number, so nothing is skipped and the index found is valid for the
    // caller's own list too.
    std::vector<std::optional<long long>> numbers(positions.begin(), positions.end());
    return quick_navigation_target(text_length, numbers, current, direction);
}

bool quick_navigation_should_swallow_key(const NavigationKey& key) {
    // Shift is not looked at, so capitals count as well. A key that gives no character has unicode
    // 0 and fails the lower bound.
    return !key.control && !key.alt && key.unicode >= 32 && key.unicode < 0x110000;
}

// Looks at the key code alone and ignores modifiers; quick_navigation_action has already turned
// away Control and Alt. On the keypad, code 327 is 324 + 3 and gives level 3.
std::optional<int> quick_navigation_heading_level_from_key(const NavigationKey& key) {
    if (key.key_code >= '1' && key.key_code <= '6') return key.key_code - '0';
    if (key.key_code >= navigation_keys::NUMPAD0 + 1 &&
        key.key_code <= navigation_keys::NUMPAD0 + 6)
        return key.key_code - navigation_keys::NUMPAD0;
    return std::nullopt;
}

// The order of the tests matters: modifiers, page keys, letters, digits, and only then the
// catch-all for printable keys, which would otherwise take the letters and digits too.
QuickNavigationAction quick_navigation_action(const NavigationKey& key) {
    using E = QuickNavigationElement;
    if (key.control || key.alt) return {};
    const int direction = key.shift ? -1 : 1;
    // With Shift these two are no page keys and fall through. Shift+Space is then swallowed if it
    // carries character 32.
    if (key.key_code == navigation_keys::SPACE && !key.shift) return {E::page, 1, {}};
    if (key.key_code == navigation_keys::BACK && !key.shift) return {E::page, -1, {}};
    int letter = key.key_code;
    // Brings lower-case codes to the capitals of the switch: 'p' is 112, less 32 is 80, 'P'.
    if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
    switch (letter) {
        case 'P':
            return {E::paragraph, direction, {}};
        case 'S':
            return {E::sentence, direction, {}};
        case 'H':
            return {E::heading, direction, {}};
        case 'B':
            return {E::bookmark, direction, {}};
        case 'N':
            return {E::document_note, direction, {}};
        case 'M':
            return {E::misspelling, direction, {}};
        case 'T':
            return {E::table, direction, {}};
        default:
            break;
    }
    if (const auto level = quick_navigation_heading_level_from_key(key))
        return {E::heading, direction, level};
    // Printable keys without a meaning here are still taken, so that they do not type into the
    // document. The rest, such as arrows without a character, go back to the editor.
    if (quick_navigation_should_swallow_key(key)) return {E::swallowed, 1, {}};
    return {};
}

NavigationOutcome quick_navigate_paragraph(NavTextView text, std::size_t caret, int direction) {
    const auto starts = paragraph_positions(text);
    const auto target = quick_navigation_target(text.size(), starts, caret, direction);
    // No further paragraph gives the empty outcome: the caret stays and nothing is said.
    if (!target) return {};
    const std::size_t start = starts[*target];
    // Only the paragraph's first line is spoken, so the scan stops at the first line break.
    std::size_t end = start;
    while (end < text.size() && !nt::is_line_break(text[end])) ++end;
    return {start, nt::to_utf8(nt::strip(text.substr(start, end - start))), true};
}

NavigationOutcome quick_navigate_sentence(NavTextView text, std::size_t caret, int direction) {
    const auto starts = sentence_positions(text);
    // A text without sentences is announced, whereas running out of them in one direction is
    // silent.
    if (starts.empty()) return {std::nullopt, "No sentences"};
    const auto target = quick_navigation_target(text.size(), starts, caret, direction);
    if (!target) return {};
    return {starts[*target], sentence_text_at_position(text, starts[*target])};
}

NavigationOutcome quick_navigate_heading(NavTextView text, const std::vector<HeadingItem>& headings,
                                         std::size_t caret, int direction,
                                         std::optional<int> level) {
    // candidates and positions are filled in the same order, so the index found in one is valid in
    // the other. The pointers refer to the caller's headings, which must live through the call.
    std::vector<const HeadingItem*> candidates;
    for (const auto& heading : headings)
        if (!level || heading.level == *level) candidates.push_back(&heading);
    if (candidates.empty())
        return {std::nullopt, level ? "No heading " + std::to_string(*level) : "No headings"};
    std::vector<std::size_t> positions;
    positions.reserve(candidates.size());
    for (const auto* heading : candidates) positions.push_back(heading->position);
    const auto target = quick_navigation_target(text.size(), positions, caret, direction);
    if (!target) return {};
    const HeadingItem& heading = *candidates[*target];
    // The search compared clamped positions, so the result is clamped alike; a heading past the
    // end puts the caret at the end.
    return {std::min(heading.position, text.size()),
            "Heading " + std::to_string(heading.level) + ", " + heading.title};
}

std::string bookmark_arrival_text(const std::string& name) {
    return "Bookmark " + (name.empty() ? std::string("Bookmark") : name);
}

NavigationOutcome quick_navigate_mark(MarkKind kind, std::size_t text_length,
                                      const std::vector<MarkTarget>& marks, std::size_t caret,
                                      int direction, std::optional<std::size_t>* reached) {
    const bool bookmark = kind == MarkKind::bookmark;
    // Cleared before anything else, so each return without a hit leaves it empty and an index from
    // an earlier call cannot be taken for a new one.
    if (reached) reached->reset();
    if (marks.empty())
        return {std::nullopt, bookmark ? "No bookmarks" : "No Quilmo Document Notes"};
    std::vector<std::optional<long long>> positions;
    positions.reserve(marks.size());
    for (const auto& mark : marks) positions.push_back(mark.position);
    const auto target = quick_navigation_target(text_length, positions, caret, direction);
    if (!target) {
        if (bookmark)
            return {std::nullopt,
                    direction > 0 ? "No more bookmarks available" : "No prior bookmarks available"};
        return {std::nullopt,
                direction > 0 ? "No more notes available" : "No prior notes available"};
    }
    if (reached) *reached = *target;
    // Reading the optional is sound, because the search never picks a mark without a position. The
    // stored value is still unclamped, so the clamp is repeated.
    const auto position = static_cast<std::size_t>(
        std::clamp(*marks[*target].position, 0LL, static_cast<long long>(text_length)));
    return {position, marks[*target].spoken, !bookmark};
}

std::optional<NavigationOutcome> adjacent_paragraph_target(NavTextView text, std::size_t caret,
                                                           int direction) {
    const auto starts = paragraph_editor_positions(text);
    const auto target = quick_navigation_target(text.size(), starts, caret, direction);
    // Unlike quick_navigate_paragraph, this returns nothing instead of an empty outcome, and so
    // tells the caller that the key was not used.
    if (!target) return std::nullopt;
    const std::size_t start = starts[*target];
    std::size_t end = start;
    while (end < text.size() && !nt::is_line_break(text[end])) ++end;
    std::string line = nt::to_utf8(nt::strip(text.substr(start, end - start)));
    return NavigationOutcome{start, line.empty() ? "blank line" : line, true};
}

std::string quick_navigation_state_text(bool on) {
    return on ? "Quick Navigation on" : "Quick Navigation off";
}

bool should_report_quick_navigation_after_activation(bool mode_on, bool focus_in_editor,
                                                     double now_seconds,
                                                     double last_report_seconds) {
    return mode_on && focus_in_editor && now_seconds - last_report_seconds >= 1.0;
}

std::vector<std::string> heading_list_entries(const std::vector<HeadingItem>& headings) {
    std::vector<std::string> entries;
    for (const auto& h : headings) entries.push_back(h.title + ": " + std::to_string(h.level));
    return entries;
}

std::vector<std::string> link_list_entries(const std::vector<LinkItem>& links) {
    std::vector<std::string> entries;
    for (const auto& link : links)
        entries.push_back(link.label == link.destination ? link.label
                                                         : link.label + ": " + link.destination);
    return entries;
}

}  // namespace quilmo::word

namespace quilmo::word {

std::optional<std::size_t> typed_search_row(const std::vector<std::string>& rows,
                                            std::optional<std::size_t> selected,
                                            const std::string& typed) {
    if (rows.empty() || typed.empty()) return std::nullopt;
    // Counted in characters, not bytes: "é" is two bytes of UTF-8 but still a single typed letter.
    const bool single = nt::from_utf8(typed).size() == 1;
    const std::size_t count = rows.size();
    // With three rows and row 2 selected, one letter starts at (2 + 1) % 3 = 0. The selected row
    // is tried last, so it is found again when it is the only match. A selection out of range
    // starts from the top.
    const std::size_t first = single && selected && *selected < count ? (*selected + 1) % count : 0;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t row = (first + step) % count;
        std::size_t lead = 0;
        const nt::Text wide = nt::from_utf8(rows[row]);
        while (lead < wide.size() && nt::is_space(wide[lead])) ++lead;
        // Only the row is folded here; typed text with capitals would match nothing. rfind with
        // position 0 tests the beginning alone and does not search the row.
        if (base::casefold(nt::to_utf8(wide.substr(lead))).rfind(typed, 0) == 0) return row;
    }
    return std::nullopt;
}

}  // namespace quilmo::word
