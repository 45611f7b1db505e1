/*
 * Finds tags, elements, headings and links in HTML by scanning forward from one '<' to the next,
 * without building a tree. A candidate that lacks its '>' or its closing tag is left as ordinary
 * text, and after a match the scan goes on behind it. To keep long or broken input from being
 * searched again for each candidate, the '>' lookups are remembered in NextFound, levels without a
 * closing are flagged, and links use sorted lists of positions. Offsets are bytes, and the views
 * handed to callbacks or returned point into the caller's text, which must outlive them.
 */
#include "word/engine/html_scan.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/text.h"

namespace quilmo::word {

namespace {

constexpr size_t NONE = std::string_view::npos;

// The cast comes first because std::tolower is undefined for negative values, which bytes above
// 0x7F have where char is signed.
char lower_ascii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The code point at `i` as one short subject, for the Unicode classes of PCRE2.
std::string_view code_point_at(std::string_view s, size_t i) {
    size_t end = i;
    base::next_code_point(s, end);
    const std::string_view piece = s.substr(i, end - i);
    // A broken sequence gives an empty view, which both callers treat as neither word nor white
    // space; matching in UTF mode needs a valid subject.
    return base::is_valid_utf8(piece) ? piece : std::string_view();
}

// PCRE2's \w with Unicode properties; false at the end.
bool word_at(std::string_view s, size_t i) {
    if (i >= s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i]);
    // ASCII is decided without the regex, which keeps the usual case cheap; the regex is compiled
    // once, when the first other character arrives.
    if (c < 0x80) return std::isalnum(c) || c == '_';
    static const base::Regex word(R"(^\w)");
    const std::string_view piece = code_point_at(s, i);
    return !piece.empty() && word.search(piece).has_value();
}

// PCRE2's \s with Unicode properties: the length of the white space at `i`, or 0.
size_t space_at(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    const char c = s[i];
    // The range from tab to CR also takes in line feed, vertical tab and form feed. A length is
    // returned so that callers can step over the character: a no-break space takes two bytes.
    if (static_cast<unsigned char>(c) < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
    static const base::Regex space(R"(^\s)");
    const std::string_view piece = code_point_at(s, i);
    return !piece.empty() && space.search(piece) ? piece.size() : 0;
}

// Whether `lowered` (lower-case ASCII) stands at `i`, letter case ignored.
bool stands_at(std::string_view s, size_t i, std::string_view lowered) {
    if (i + lowered.size() > s.size()) return false;
    for (size_t k = 0; k < lowered.size(); ++k)
        if (lower_ascii(s[i + k]) != lowered[k]) return false;
    return true;
}

// The end of `</name\s*>` at `i` (name lower-case ASCII), or NONE.
size_t closing_end_at(std::string_view s, size_t i, std::string_view name) {
    if (!stands_at(s, i, "</") || !stands_at(s, i + 2, name)) return NONE;
    // White space is allowed only between the name and the '>': `</a >` at 0 ends at 5. For the
    // name "a", `</abbr>` fails, because 'b' is neither white space nor '>'.
    size_t k = i + 2 + name.size();
    while (const size_t n = space_at(s, k)) k += n;
    return k < s.size() && s[k] == '>' ? k + 1 : NONE;
}

// The first position at or after `from` where `find` finds something, remembered:
// asked again from a later place that the answer has not passed, it answers at once.
class NextFound {
  public:
    explicit NextFound(std::function<size_t(size_t)> find) : find_(std::move(find)) {}
    size_t operator()(size_t from) {
        // Valid only while `from` does not go back. With 40 found, any later question up to 40
        // gets 40, and 41 starts a new search. NONE is kept for good, since a shorter rest cannot
        // hold what the longer one lacked.
        if (!known_ || (found_ != NONE && found_ < from)) {
            found_ = find_(from);
            known_ = true;
        }
        return found_;
    }

  private:
    std::function<size_t(size_t)> find_;
    size_t found_ = NONE;
    bool known_ = false;
};

bool heading_opens_at(std::string_view s, size_t p) {
    // The digit must end the name: `<h1>` and `<h1 id=x>` pass, `<h12>` and `<h1x>` do not.
    // word_at answers false at the end of the text, so the read behind the digit needs no test of
    // its own.
    return p + 2 < s.size() && s[p] == '<' && lower_ascii(s[p + 1]) == 'h' && s[p + 2] >= '1' &&
           s[p + 2] <= '6' && !word_at(s, p + 3);
}

// The first `</hN\s*>` (any level for 0) at or after `from`: its start and end.
std::pair<size_t, size_t> heading_closing(std::string_view s, size_t from, char level) {
    for (size_t c = s.find("</", from); c != NONE; c = s.find("</", c + 1)) {
        if (c + 3 >= s.size() || lower_ascii(s[c + 2]) != 'h') continue;
        const char digit = s[c + 3];
        // The level is the digit as a character ('2', not 2), so that 0 is free to mean any level.
        if (digit < '1' || digit > '6' || (level && digit != level)) continue;
        if (const size_t end = closing_end_at(s, c, std::string(1, 'h') + digit); end != NONE)
            return {c, end};
    }
    return {NONE, NONE};
}

}  // namespace

std::string replace_html_tags(std::string_view html, std::string_view with) {
    std::string out;
    size_t copied = 0;
    // The search goes on behind the last tag, so a '<' inside a tag starts no new one: `<a<b>` is
    // replaced once. With a blank as replacement, `a<b>c` becomes `a c`.
    for (size_t p = html.find('<'); p != NONE; p = html.find('<', copied)) {
        const size_t gt = html.find('>', p + 1);
        if (gt == NONE) break;  // no later '<' is closed either
        out.append(html.substr(copied, p - copied));
        out.append(with);
        copied = gt + 1;
    }
    out.append(html.substr(copied));
    return out;
}

// Takes out each element with its content, up to the first closing tag after its opening: for
// "script", `a<script x>b</script>c` becomes `ac`. Nesting is not counted, and the closing tag
// must have no white space before its '>'.
std::string remove_html_elements(std::string_view html, std::string_view name) {
    const std::string tag = base::to_lower_ascii(name);
    const std::string closing = "</" + tag + ">";
    NextFound next_gt([html](size_t from) { return html.find('>', from); });
    NextFound next_closing([&](size_t from) {
        for (size_t c = html.find('<', from); c != NONE; c = html.find('<', c + 1))
            if (stands_at(html, c, closing)) return c;
        return NONE;
    });
    std::string out;
    size_t copied = 0;
    for (size_t p = html.find('<'); p != NONE; p = html.find('<', p + 1)) {
        if (p < copied) continue;
        // The name must end here, so removing "style" leaves `<styles>` alone.
        if (!stands_at(html, p + 1, tag) || word_at(html, p + 1 + tag.size())) continue;
        // A later opening's tag ends and closes no earlier than this one's: when
        // this one finds nothing, none will.
        const size_t gt = next_gt(p + 1 + tag.size());
        if (gt == NONE) break;
        const size_t c = next_closing(gt + 1);
        if (c == NONE) break;
        out.append(html.substr(copied, p - copied));
        copied = c + closing.size();
        // The loop's step adds one, so the next search starts exactly at the first byte after the
        // closing tag. The other scans below resume in the same way.
        p = copied - 1;
    }
    out.append(html.substr(copied));
    return out;
}

bool html_has_closed_heading(std::string_view html) {
    for (size_t p = html.find('<'); p != NONE; p = html.find('<', p + 1)) {
        if (!heading_opens_at(html, p)) continue;
        const size_t gt = html.find('>', p + 3);
        // The first opening settles the answer: a later one would only search a shorter rest. Any
        // level closes it here, so `<h1>x</h2>` counts.
        return gt != NONE && heading_closing(html, gt + 1, 0).first != NONE;
    }
    return false;
}

// The callback gets the level and the raw markup between the tags, and its result stands in place
// of the whole element. A heading is closed only by its own level.
std::string replace_html_headings(
    std::string_view html, const std::function<std::string(int, std::string_view)>& replace) {
    NextFound next_gt([html](size_t from) { return html.find('>', from); });
    // Indexed by level, 1 to 6; slot 0 is unused.
    bool unclosed[7] = {};  // a level whose closing no later opening can find
    std::string out;
    size_t copied = 0;
    for (size_t p = html.find('<'); p != NONE; p = html.find('<', p + 1)) {
        if (p < copied || !heading_opens_at(html, p)) continue;
        const size_t gt = next_gt(p + 3);
        if (gt == NONE) break;
        const char digit = html[p + 2];
        const int level = digit - '0';
        if (unclosed[level]) continue;
        const auto [c, end] = heading_closing(html, gt + 1, digit);
        if (c == NONE) {
            // Only this level is given up: in `<h1>a<h2>b</h2>` the first heading stays as text
            // and the second is still replaced. The flag saves searching to the end again for each
            // further opening of the level.
            unclosed[level] = true;
            continue;
        }
        out.append(html.substr(copied, p - copied));
        out += replace(level, html.substr(gt + 1, c - gt - 1));
        copied = end;
        p = end - 1;
    }
    out.append(html.substr(copied));
    return out;
}

// Works in three steps: collect positions, list the usable href= places with everything that
// follows from them, then pair each opening with the first of these inside its tag. With `spaced`,
// white space may stand around the '=' and href must not continue a word.
void for_each_html_link(std::string_view html, const HtmlLinkTaker& take, bool spaced) {
    // Every place of the characters the pattern turns on, so that each question
    // is a binary search.
    std::vector<size_t> gts, quotes[2];
    std::vector<std::pair<size_t, size_t>> closings;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '>') gts.push_back(i);
        if (html[i] == '"') quotes[0].push_back(i);
        if (html[i] == '\'') quotes[1].push_back(i);
        // Closings are added in rising order, as the other lists are, which the binary searches
        // rely on.
        if (html[i] == '<')
            if (const size_t end = closing_end_at(html, i, "a"); end != NONE)
                closings.emplace_back(i, end);
    }
    auto first_at_or_after = [](const std::vector<size_t>& list, size_t from) {
        const auto it = std::lower_bound(list.begin(), list.end(), from);
        return it == list.end() ? NONE : *it;
    };
    // An href= with its quote matches or not whatever opening holds it: the link to
    // the next same quote, the tag to the next '>', the content to the next closing
    // (a longer link moves both later, so it cannot help).
    struct Link {
        size_t at, link_start, link_end, tag_end, closing, end;
    };
    std::vector<Link> links;
    for (size_t h = 0; h + 4 < html.size(); ++h) {
        if (lower_ascii(html[h]) != 'h' || !stands_at(html, h, "href")) continue;
        if (spaced && h > 0) {
            size_t before = h - 1;
            // Steps back over continuation bytes to the start of the character before, so that a
            // non-ASCII letter is judged whole. `xhref` is refused, while `data-href` passes
            // because '-' is no word character.
            while (before > 0 && (static_cast<unsigned char>(html[before]) & 0xC0) == 0x80)
                --before;
            if (word_at(html, before)) continue;
        }
        size_t k = h + 4;
        if (spaced)
            while (const size_t n = space_at(html, k)) k += n;
        if (k >= html.size() || html[k] != '=') continue;
        ++k;
        if (spaced)
            while (const size_t n = space_at(html, k)) k += n;
        if (k >= html.size() || (html[k] != '"' && html[k] != '\'')) continue;
        // The search starts right behind the opening quote, so an empty link is found as well,
        // with equal start and end.
        const size_t link_end = first_at_or_after(quotes[html[k] == '"' ? 0 : 1], k + 1);
        if (link_end == NONE) continue;
        // The tag's end is looked for behind the closing quote, so a '>' within the link does not
        // cut it short.
        const size_t tag_end = first_at_or_after(gts, link_end + 1);
        if (tag_end == NONE) continue;
        // An end is never 0, so the pair sorts before any closing that starts at the same place,
        // and one directly behind the tag is found too.
        const auto closing = std::lower_bound(closings.begin(), closings.end(),
                                              std::pair<size_t, size_t>{tag_end + 1, 0});
        if (closing == closings.end()) continue;
        // For `<a href="u">t</a>` this holds 3, 9, 10, 11, 13 and 17, from which the callback gets
        // "u", "t", 0 and 17.
        links.push_back({h, k + 1, link_end, tag_end, closing->first, closing->second});
    }
    for (size_t p = html.find('<'); p != NONE; p = html.find('<', p + 1)) {
        if (p + 1 >= html.size() || lower_ascii(html[p + 1]) != 'a' || word_at(html, p + 2))
            continue;
        const size_t gt = first_at_or_after(gts, p + 2);
        if (gt == NONE) break;
        const auto link = std::lower_bound(links.begin(), links.end(), p + 2,
                                           [](const Link& l, size_t at) { return l.at < at; });
        // The href has to begin before the first '>' after the opening. Unusable ones were never
        // listed, so a later href in the same tag can still serve.
        if (link == links.end() || link->at >= gt) continue;
        take(html.substr(link->link_start, link->link_end - link->link_start),
             html.substr(link->tag_end + 1, link->closing - link->tag_end - 1), p, link->end);
        p = link->end - 1;
    }
}

// Looser at the opening than replace_html_headings, as anything may follow the digit, but stricter
// at the end: `</h2 >` does not close. For `<h2 id="x">T</h2>` the callback gets level 2, `
// id="x"`, "T" and the element's start and end.
void for_each_html_heading(std::string_view html,
                           const std::function<void(const HtmlHeadingElement&)>& take) {
    NextFound next_gt([html](size_t from) { return html.find('>', from); });
    bool unclosed[7] = {};
    for (size_t p = html.find('<'); p != NONE; p = html.find('<', p + 1)) {
        if (p + 2 >= html.size() || lower_ascii(html[p + 1]) != 'h' || html[p + 2] < '1' ||
            html[p + 2] > '6')
            continue;
        const size_t gt = next_gt(p + 3);
        if (gt == NONE) break;
        const char digit = html[p + 2];
        if (unclosed[digit - '0']) continue;
        const std::string closing = std::string("</h") + digit + ">";
        size_t c = gt + 1;
        while ((c = html.find("</", c)) != NONE && !stands_at(html, c, closing)) ++c;
        if (c == NONE) {
            unclosed[digit - '0'] = true;
            continue;
        }
        take({digit - '0', html.substr(p + 3, gt - p - 3), html.substr(gt + 1, c - gt - 1), p,
              c + closing.size()});
        p = c + closing.size() - 1;
    }
}

// Here the digit must be followed by '>' or white space, so `<h1/>` is no heading. The first
// heading closed by its own level within the line is returned with its raw content; openings
// without a closing are passed over.
std::optional<std::pair<int, std::string_view>> first_html_heading_of_line(std::string_view line) {
    bool unclosed[7] = {};
    NextFound next_gt([line](size_t from) { return line.find('>', from); });
    for (size_t p = line.find('<'); p != NONE; p = line.find('<', p + 1)) {
        if (p + 3 >= line.size() || lower_ascii(line[p + 1]) != 'h' || line[p + 2] < '1' ||
            line[p + 2] > '6' || (line[p + 3] != '>' && !space_at(line, p + 3)))
            continue;
        const size_t gt = next_gt(p + 3);
        if (gt == NONE) break;
        const char digit = line[p + 2];
        if (unclosed[digit - '0']) continue;
        const auto [c, end] = heading_closing(line, gt + 1, digit);
        if (c == NONE) {
            unclosed[digit - '0'] = true;
            continue;
        }
        return std::pair<int, std::string_view>{digit - '0', line.substr(gt + 1, c - gt - 1)};
    }
    return std::nullopt;
}

}  // namespace quilmo::word
