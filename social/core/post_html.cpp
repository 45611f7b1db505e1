/*
 * Turns the HTML of posts into plain text for speech and display, cuts quoted posts out of it or
 * recovers their text, and picks out a post's pictures and playable audio. read_html walks the
 * markup once and hands tags and text to a handler; html_to_text supplies one that gathers words,
 * then decodes, filters and tidies what it gathered. The quote functions work earlier, on raw
 * HTML: they collect byte spans in order, without overlap, and put a blank in place of each. Spans
 * are offsets into the string they were found in, so each cutting pass must search the text left
 * by the pass before it. The media functions read the post's JSON and treat missing or wrongly
 * typed members as empty.
 */
#include "social/core/post_html.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/html.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/constants.h"
#include "social/core/post_text.h"

namespace quilmo::social {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The vertical tab is not in this set, so inside a tag it stays part of a name or an unquoted
// value.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII only and free of the locale: bytes from 0x80 up pass unchanged, so UTF-8 sequences stay
// whole.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// `word` must be given in lower case, since only the text is folded. A position too near the end,
// or past it, gives false, so callers may pass one they have just advanced without checking it.
bool iequals_at(std::string_view text, size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

// One start tag from `<` at `at`; returns the index after its `>`, or npos when
// the document ends inside it.
size_t parse_start_tag(std::string_view html, size_t at, std::string& name,
                       std::vector<HtmlAttribute>& attributes, bool& self_closing) {
    size_t i = at + 1;
    const size_t name_start = i;
    // A NUL also ends the name; the attribute loop below then takes it as the start of an
    // attribute.
    while (i < html.size() && !is_html_space(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '\0')
        ++i;
    name = base::to_lower_ascii(html.substr(name_start, i - name_start));
    attributes.clear();
    self_closing = false;
    for (;;) {
        while (i < html.size() && (is_html_space(html[i]) || html[i] == '/')) {
            // The slash counts only when ">" follows at once; with a blank between them the tag is
            // an ordinary start tag.
            if (html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>') self_closing = true;
            ++i;
        }
        if (i >= html.size()) return std::string_view::npos;
        if (html[i] == '>') return i + 1;
        self_closing = false;
        const size_t attr_start = i;
        ++i;  // the first character may be "="
        while (i < html.size() && !is_html_space(html[i]) && html[i] != '/' && html[i] != '=' &&
               html[i] != '>')
            ++i;
        HtmlAttribute attribute{base::to_lower_ascii(html.substr(attr_start, i - attr_start)), ""};
        // `j` looks ahead over blanks for "=" while `i` stays at the end of the name. Without "=",
        // the attribute keeps an empty value and the next round goes on from those blanks.
        size_t j = i;
        while (j < html.size() && is_html_space(html[j])) ++j;
        if (j < html.size() && html[j] == '=') {
            ++j;
            while (j < html.size() && is_html_space(html[j])) ++j;
            if (j >= html.size()) return std::string_view::npos;
            if (html[j] == '"' || html[j] == '\'') {
                // A ">" inside quotes does not end the tag. A quote that is never closed returns
                // npos, and read_html then keeps the whole rest of the document as text.
                const size_t close = html.find(html[j], j + 1);
                if (close == std::string_view::npos) return std::string_view::npos;
                attribute.value = base::html_unescape(html.substr(j + 1, close - j - 1));
                i = close + 1;
            } else {
                // An unquoted value runs to white space or ">", slashes included: href=a/b/
                // directly before ">" gives "a/b/" and does not make the tag self-closing.
                size_t end = j;
                while (end < html.size() && !is_html_space(html[end]) && html[end] != '>') ++end;
                attribute.value = base::html_unescape(html.substr(j, end - j));
                i = end;
            }
        }
        attributes.push_back(std::move(attribute));
    }
}

// Gathers the words and marks where blocks part, writing more breaks than needed and leaving the
// surplus to tidy_multiline or collapse_spaces. Two paragraphs "a" and "b" give "a", four line
// breaks and "b" in the multi-line form, which tidying cuts to one empty line between them.
struct TextCollector final : HtmlHandler {
    bool multiline = false;
    std::string out;
    // Kept as the text grows, so that each block tag costs nothing however
    // many came before it.
    bool blank = true;
    // Inside script or style: code, never words.
    bool in_code = false;

    static bool is_block(std::string_view name) {
        return name == "p" || name == "li" || name == "div";
    }
    static bool is_code(std::string_view name) { return name == "script" || name == "style"; }
    void start_tag(std::string_view name, const std::vector<HtmlAttribute>&) override {
        // For a self-closing script tag read_html reports the end tag right after the start tag,
        // so the flag is cleared again before any text arrives.
        if (is_code(name)) in_code = true;
        if (!multiline) {
            // A list item adds nothing here; in the one-line form the blank comes from its end
            // tag.
            if (name == "p" || name == "br" || name == "div") out += ' ';
        } else if (name == "br") {
            out += '\n';
        } else if (is_block(name) && !blank) {
            out += "\n\n";
        }
    }
    void end_tag(std::string_view name) override {
        if (is_code(name)) in_code = false;
        // This break is written even when no word has been gathered yet; the trimming at the end
        // takes it off.
        if (is_block(name)) out += multiline ? "\n\n" : " ";
    }
    void text(std::string_view text) override {
        if (in_code) return;
        // The scan stops at the first character that is not white space, and after that later text
        // is never looked at again for this.
        if (blank)
            for (size_t i = 0; i < text.size() && blank;)
                blank = base::is_python_space(base::next_code_point(text, i));
        out.append(text);
    }
};

// What a screen reader must not be handed: C0 and C1 controls (white space
// aside, which the forms turn into blanks and line breaks) and the marks that
// reorder text on a Braille display.
bool is_unspeakable(char32_t c) {
    // Tabs and line breaks fall into the first range as well, so the caller has to let them
    // through before asking.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string without_unspeakable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // next_code_point moves `i` past one character, so the bytes from `at` to `i` are copied as
    // they came and nothing is encoded anew.
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = base::next_code_point(text, i);
        // The order of the tests matters: ordinary white space and speakable characters are kept,
        // separators become a blank, and the rest vanishes. "a", U+0085, "b" gives "a b", while
        // "a", U+200E, "b" gives "ab".
        if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || !is_unspeakable(c))
            out.append(text.substr(at, i - at));
        else if (base::is_python_space(c))
            out += ' ';  // separators and NEL part words as a blank does
    }
    return out;
}

// The multi-line form's tidying of line breaks and blanks.
std::string tidy_multiline(std::string_view text) {
    // The pair has to be replaced before the lone carriage return; the other way round, each CRLF
    // would turn into two line breaks.
    std::string lf = base::replace_all(base::replace_all(text, "\r\n", "\n"), "\r", "\n");
    std::string out;
    out.reserve(lf.size());
    // A run of blanks is only remembered until the next character is known: before a letter it
    // becomes one blank, before a line break or the end it is lost.
    bool pending_blank = false;
    // Going byte by byte is enough, because no byte of a multi-byte UTF-8 character equals one of
    // the ASCII characters tested here.
    for (char c : lf) {
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            pending_blank = true;
            continue;
        }
        if (c == '\n') {
            pending_blank = false;  // blanks before a line break go
            const size_t n = out.size();
            // Two line breaks in a row, which is one empty line, are the most that is kept; a
            // third and later ones are dropped.
            if (n >= 2 && out[n - 1] == '\n' && out[n - 2] == '\n') continue;
            out += '\n';
            continue;
        }
        // Blanks after a line break go too.
        if (pending_blank && !out.empty() && out.back() != '\n') out += ' ';
        pending_blank = false;
        out += c;
    }
    // The line breaks become CRLF last, since the loop above counts single "\n" characters.
    return base::replace_all(base::python_strip(out), "\n", "\r\n");
}

// ---- inline-quote markup, found by linear scans ----
// A post of any size from any server is read here, so no rule may go back over
// the rest of the text for each place it fails: the closing tags each rule
// waits for are indexed once, and every start looks its end up.

// White space as the rules mean it (blanks, tabs, line breaks, Unicode spaces).
size_t space_length_at(std::string_view s, size_t at) {
    // Zero means both "no white space here" and "end of text", which is what lets skip_spaces stop
    // without a bounds check of its own.
    if (at >= s.size()) return 0;
    size_t next = at;
    const char32_t c = base::next_code_point(s, next);
    // Python counts U+001C to U+001F as white space; the rules here do not, so they are taken out.
    return base::is_python_space(c) && !(c >= 0x1C && c <= 0x1F) ? next - at : 0;
}

size_t skip_spaces(std::string_view s, size_t at) {
    while (const size_t n = space_length_at(s, at)) at += n;
    return at;
}

// `at` must lie inside the text and on the first byte of a character. Beyond ASCII, whatever is
// not white space counts as a word character, so an emoji does as well as an accented letter.
bool is_word_at(std::string_view s, size_t at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) return is_ascii_alpha(char(c)) || (c >= '0' && c <= '9') || c == '_';
    return space_length_at(s, at) == 0;
}

// A word boundary before `at` for a word character at `at`.
bool word_starts_at(std::string_view s, size_t at) {
    if (at == 0) return true;
    // UTF-8 continuation bytes begin with the bits 10; stepping back over them reaches the first
    // byte of the previous character, which is_word_at needs.
    size_t before = at - 1;
    while (before > 0 && (static_cast<unsigned char>(s[before]) & 0xC0) == 0x80) --before;
    return !is_word_at(s, before);
}

bool word_ends_at(std::string_view s, size_t at) { return at >= s.size() || !is_word_at(s, at); }

// A half-open range of byte offsets: `end` is the first byte after it, so the length is `end`
// minus `start`.
struct Span {
    size_t start = 0;
    size_t end = 0;
};

// The first span starting at or after `from`, in a list ordered by start.
const Span* first_from(const std::vector<Span>& spans, size_t from) {
    // The binary search relies on the lists being filled by one scan from left to right. The
    // pointer returned leads into the caller's vector and holds only while that is unchanged.
    const auto it = std::lower_bound(spans.begin(), spans.end(), from,
                                     [](const Span& span, size_t at) { return span.start < at; });
    return it == spans.end() ? nullptr : &*it;
}

// A class attribute that can mark an inline quote: where its name begins,
// and the first ">" after its value (the end of the start tag holding it).
struct ClassMark {
    size_t at = 0;
    size_t tag_end = 0;
};

// How strictly a class value is read. The strict rule serves the first pass of
// strip_inline_quote_text, over paragraphs; the loose one serves its second pass and
// inline_quote_fallback_text. "quote-inlined" satisfies the loose rule but not the strict one.
enum class MarkRule {
    WholeWordDoubleQuoted,  // class="... quote-inline ..."
    AnyQuoted,              // class="...quote-inline..." or with single quotes
};

// The first ">" at or after a position, for positions that never go back: one
// search serves every start before that ">".
class NextTagEnd {
  public:
    explicit NextTagEnd(std::string_view s) : s_(s) {}
    size_t from(size_t at) {
        // The known ">" stays right while it is not behind `at`, and npos stays right for good.
        // With one found at 40 from position 10, calls for 15 and 40 reuse it and a call for 41
        // searches again.
        if (!searched_ || (known_ != std::string_view::npos && known_ < at)) {
            known_ = s_.find('>', at);
            searched_ = true;
        }
        return known_;
    }

  private:
    std::string_view s_;
    size_t known_ = std::string_view::npos;
    bool searched_ = false;
};

// Looks for class attributes anywhere in the text, without checking that they sit in a tag;
// mark_in_tag does that later. The marks come out in ascending order, which its binary search
// needs.
std::vector<ClassMark> class_marks(std::string_view s, MarkRule rule) {
    std::vector<ClassMark> marks;
    NextTagEnd tag_end(s);
    for (size_t at = 0; at + 5 <= s.size(); ++at) {
        if (lower(s[at]) != 'c' || !iequals_at(s, at, "class") || !word_starts_at(s, at)) continue;
        size_t i = skip_spaces(s, at + 5);
        if (i >= s.size() || s[i] != '=') continue;
        i = skip_spaces(s, i + 1);
        if (i >= s.size()) break;
        const char quote = s[i];
        if (quote != '"' && (rule == MarkRule::WholeWordDoubleQuoted || quote != '\'')) continue;
        // Under the loose rule the value ends at the first quote of either kind, and the next test
        // drops it if that is not the kind that opened it. So a double-quoted value with an
        // apostrophe before its end gives no mark.
        const size_t close =
            rule == MarkRule::AnyQuoted ? s.find_first_of("\"'", i + 1) : s.find('"', i + 1);
        if (close == std::string_view::npos) break;  // no later value closes either
        if (s[close] != quote) continue;
        bool marked = false;
        // 12 is the length of "quote-inline"; the bound keeps the whole word inside the value.
        for (size_t v = i + 1; !marked && v + 12 <= close; ++v)
            marked =
                iequals_at(s, v, "quote-inline") &&
                (rule == MarkRule::AnyQuoted || (word_starts_at(s, v) && word_ends_at(s, v + 12)));
        if (!marked) continue;
        // Searching from behind the closing quote keeps a ">" inside the value from being taken
        // for the end of the tag.
        const size_t gt = tag_end.from(close + 1);
        if (gt == std::string_view::npos) break;  // no start tag ends after it
        marks.push_back({at, gt});
        // The scan goes on behind the value, so nothing inside it can become a second mark and the
        // positions given to `tag_end` only rise.
        at = close;
    }
    return marks;
}

// The last mark between a tag's name (ending at `after`) and the first ">"
// after it (`limit`), as a greedy match takes it.
const ClassMark* mark_in_tag(const std::vector<ClassMark>& marks, size_t after, size_t limit) {
    // This finds the first mark at or beyond `limit`; the one before it is the last that can lie
    // in the tag. If even that does not come after the name, the tag holds none.
    auto it = std::lower_bound(marks.begin(), marks.end(), limit,
                               [](const ClassMark& mark, size_t at) { return mark.at < at; });
    if (it == marks.begin()) return nullptr;
    --it;
    return it->at > after ? &*it : nullptr;
}

// Every "</name>" (blanks allowed before ">"), by lower-case name.
std::map<std::string, std::vector<Span>, std::less<>> closing_tags(std::string_view s) {
    std::map<std::string, std::vector<Span>, std::less<>> closes;
    // Each list is filled in text order, so it is sorted by start as first_from requires. Names
    // are ASCII letters followed by letters or digits; a closing tag with anything but white space
    // after that is not recorded.
    for (size_t at = 0; (at = s.find("</", at)) != std::string_view::npos; at += 2) {
        size_t i = at + 2;
        if (i >= s.size() || !is_ascii_alpha(s[i])) continue;
        while (i < s.size() && (is_ascii_alpha(s[i]) || (s[i] >= '0' && s[i] <= '9'))) ++i;
        const size_t name_end = i;
        i = skip_spaces(s, i);
        if (i < s.size() && s[i] == '>')
            closes[base::to_lower_ascii(s.substr(at + 2, name_end - at - 2))].push_back(
                {at, i + 1});
    }
    return closes;
}

// Every "</a>" followed by optional blanks and "</p>": spans from the "</a>" to
// the end of the "</p>".
std::vector<Span> link_paragraph_ends(std::string_view s) {
    std::vector<Span> ends;
    for (size_t at = 0; (at = s.find("</", at)) != std::string_view::npos; at += 2) {
        if (!iequals_at(s, at, "</a>")) continue;
        const size_t i = skip_spaces(s, at + 4);
        // The span starts at the link's closing tag because first_from searches by start, yet ends
        // behind the paragraph's. With "</a>" at 10, one blank and "</p>" at 15, it is {10, 19}.
        if (iequals_at(s, i, "</p>")) ends.push_back({at, i + 4});
    }
    return ends;
}

// An element marked as a quote: the whole element and its inner part.
struct QuoteElement {
    Span whole;
    Span inner;
};

// The elements whose start tag holds a mark, each up to the first closing tag
// of its name, left to right, none overlapping. With `paragraphs_only`, only
// "p" elements, closed by "</p>" written exactly.
std::vector<QuoteElement> marked_elements(std::string_view s, MarkRule rule, bool paragraphs_only) {
    std::vector<QuoteElement> found;
    const auto marks = class_marks(s, rule);
    // Without a mark no element can qualify, so the closing tags need not be indexed at all.
    if (marks.empty()) return found;
    auto closes = closing_tags(s);
    if (paragraphs_only) {
        std::vector<Span> exact;
        // Four characters are just enough for "</p>", in either letter case, so the length alone
        // rules out blanks before the ">".
        for (const Span& close : closes["p"])
            if (close.end - close.start == 4) exact.push_back(close);
        // Replacing the whole map also limits the loop below to "p" elements, as other names no
        // longer have a list.
        closes = {{"p", std::move(exact)}};
    }
    NextTagEnd tag_end(s);
    for (size_t at = 0; (at = s.find('<', at)) != std::string_view::npos;) {
        size_t name_end = at + 1;
        if (name_end < s.size() && is_ascii_alpha(s[name_end]))
            while (name_end < s.size() &&
                   (is_ascii_alpha(s[name_end]) || (s[name_end] >= '0' && s[name_end] <= '9')))
                ++name_end;
        // When no letter follows "<", `name_end` is still `at + 1` and the place is passed over.
        // The word test refuses a name that runs on, such as "p_x", which would otherwise pass as
        // "p".
        const auto list =
            name_end > at + 1 && word_ends_at(s, name_end)
                ? closes.find(base::to_lower_ascii(s.substr(at + 1, name_end - at - 1)))
                : closes.end();
        if (list == closes.end()) {
            ++at;
            continue;
        }
        const size_t limit = tag_end.from(name_end);
        // If no ">" is left after this name, no later tag can end either.
        if (limit == std::string_view::npos) break;
        const ClassMark* mark = mark_in_tag(marks, name_end, limit);
        // The content starts after the mark's own tag end, not after `limit`, because `limit` may
        // be a ">" inside an attribute value.
        const Span* close = mark ? first_from(list->second, mark->tag_end + 1) : nullptr;
        if (!close) {
            ++at;
            continue;
        }
        // For a "p" at 0 whose only attribute is class="quote-inline" and whose text is Hi, the
        // mark is {3, 23}, the whole element {0, 30} and the inner part {24, 26}.
        found.push_back({{at, close->end}, {mark->tag_end + 1, close->start}});
        // Going on behind the element keeps the spans ordered and apart, as replaced_by_blanks
        // needs.
        at = close->end;
    }
    return found;
}

std::vector<Span> wholes(const std::vector<QuoteElement>& elements) {
    std::vector<Span> out;
    for (const auto& element : elements) out.push_back(element.whole);
    return out;
}

// "<p>", optional blanks, "RE:", optional blanks and the start of an "a" tag;
// returns the end of that tag, or npos.
size_t re_link_start(std::string_view s, size_t at) {
    size_t i = skip_spaces(s, at);
    if (!iequals_at(s, i, "re:")) return std::string_view::npos;
    i = skip_spaces(s, i + 3);
    // The word test keeps names that merely begin with "a", such as abbr, from passing as a link.
    if (!(iequals_at(s, i, "<a") && word_ends_at(s, i + 2))) return std::string_view::npos;
    // The result is the position of the ">" itself, so callers add 1 to reach the link's content.
    return s.find('>', i + 2);
}

std::vector<Span> re_paragraphs(std::string_view s) {
    std::vector<Span> found;
    const auto ends = link_paragraph_ends(s);
    if (ends.empty()) return found;
    for (size_t at = 0; (at = s.find('<', at)) != std::string_view::npos;) {
        // Only a paragraph tag without attributes or blanks qualifies, in either letter case.
        if (!iequals_at(s, at, "<p>")) {
            ++at;
            continue;
        }
        const size_t tag_end = re_link_start(s, at + 3);
        // Takes the first place after the link's start where a link and a paragraph close
        // together; whatever stands between goes with the span.
        const Span* end =
            tag_end != std::string_view::npos ? first_from(ends, tag_end + 1) : nullptr;
        if (!end) {
            ++at;
            continue;
        }
        found.push_back({at, end->end});
        at = end->end;
    }
    return found;
}

// One "<br>", "<br/>" or "<br />" at `at`; returns its end, or npos.
size_t break_tag_end(std::string_view s, size_t at) {
    if (!iequals_at(s, at, "<br")) return std::string_view::npos;
    size_t i = skip_spaces(s, at + 3);
    // One slash is allowed and must touch the ">"; a break tag with attributes is not recognised.
    if (i < s.size() && s[i] == '/') ++i;
    return i < s.size() && s[i] == '>' ? i + 1 : std::string_view::npos;
}

// Line breaks, "RE:" and a link that ends the text.
std::vector<Span> re_break_tail(std::string_view s) {
    // The text must end with "</a>" and blanks; that "</a>" is the one the link closes on.
    size_t end = s.size();
    // Steps back over trailing white space one character at a time, finding each character's first
    // byte before testing it, since some Unicode spaces take several bytes.
    while (end > 0) {
        size_t before = end - 1;
        while (before > 0 && (static_cast<unsigned char>(s[before]) & 0xC0) == 0x80) --before;
        if (!space_length_at(s, before)) break;
        end = before;
    }
    if (end < 4 || !iequals_at(s, end - 4, "</a>")) return {};
    const size_t last_close = end - 4;
    for (size_t at = 0; (at = s.find('<', at)) != std::string_view::npos && at < last_close;) {
        const size_t first = at;
        size_t chain = break_tag_end(s, at);
        if (chain == std::string_view::npos) {
            ++at;
            continue;
        }
        // Follows further breaks, with or without white space between them, so that `chain` ends
        // behind the last one and the span covers them all.
        for (size_t next;
             (next = break_tag_end(s, skip_spaces(s, chain))) != std::string_view::npos;)
            chain = next;
        const size_t tag_end = re_link_start(s, chain);
        // The link's start tag must end before the last closing tag. The span then runs to the
        // very end of the text, trailing blanks included.
        if (tag_end != std::string_view::npos && tag_end < last_close) return {{first, s.size()}};
        // A later break of the same chain would lead to the same place that has just failed, so
        // the whole chain is skipped.
        at = chain;
    }
    return {};
}

// The spans must be in order and must not overlap. The blank keeps the words on both sides apart,
// and as no span is empty the result is never longer than the input.
std::string replaced_by_blanks(std::string_view s, const std::vector<Span>& spans) {
    if (spans.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t from = 0;
    for (const Span& span : spans) {
        out.append(s.substr(from, span.start - from));
        out += ' ';
        from = span.end;
    }
    out.append(s.substr(from));
    return out;
}

// Meant for a match against the whole text: inline_quote_fallback_text uses it to tell a bare
// address from words that contain one. It is built on first use and then kept.
const base::Regex& web_address_only() {
    static const base::Regex r(R"(https?://\S+)", {true});
    return r;
}

// Returns copies, so the result does not depend on `status` staying alive. An index into it counts
// only attachments of this type, not places in media_attachments.
std::vector<nlohmann::ordered_json> attachments_of_type(const StatusRecord& status,
                                                        const char* type) {
    std::vector<nlohmann::ordered_json> out;
    if (!status.is_object()) return out;
    const auto it = status.find("media_attachments");
    if (it == status.end() || !it->is_array()) return out;
    for (const auto& attachment : *it)
        if (attachment.is_object() && text_member(attachment, "type") == type)
            out.push_back(attachment);
    return out;
}

// The extension of a path's last segment from its last dot; "" for none or a
// segment that only begins with a dot.
std::string last_segment_extension(std::string_view path) {
    // Decoding comes before the split, so an encoded slash parts segments too: "a%2Fb.MP3" gives
    // ".mp3".
    const std::string decoded = base::percent_decode(path);
    std::string_view segment = decoded;
    if (const auto slash = segment.rfind('/'); slash != std::string_view::npos)
        segment.remove_prefix(slash + 1);
    const auto dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    return base::to_lower_ascii(segment.substr(dot));
}

std::string first_address(const nlohmann::ordered_json& attachment) {
    for (const char* key : {"url", "remote_url", "preview_url"}) {
        // An address of nothing but white space counts as missing, and the next key is tried.
        std::string address = base::python_strip(text_member(attachment, key));
        if (!address.empty()) return address;
    }
    return "";
}

}  // namespace

// Gives "" alike for a value that is no object and for a member that is missing, null or not a
// string, so callers cannot tell these from an empty text.
std::string text_member(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void read_html(std::string_view html, HtmlHandler& handler) {
    std::string pending;  // text whose references are decoded when it ends
    // Has to run before each tag event, so that the handler gets text and tags in document order;
    // it never reports empty text.
    auto flush = [&] {
        if (pending.empty()) return;
        handler.text(base::html_unescape(pending));
        pending.clear();
    };
    std::string name;
    std::vector<HtmlAttribute> attributes;
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            pending.append(html.substr(i));
            break;
        }
        pending.append(html.substr(i, lt - i));
        i = lt;
        const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
        if (is_ascii_alpha(next)) {
            bool self_closing = false;
            const size_t end = parse_start_tag(html, lt, name, attributes, self_closing);
            if (end == std::string_view::npos) {
                pending.append(html.substr(lt));  // a tag cut off by the end is text
                break;
            }
            flush();
            handler.start_tag(name, attributes);
            // A self-closing tag reports its start and its end at once, and a script or style
            // written so has no raw text to skip.
            if (self_closing) {
                handler.end_tag(name);
            } else if (name == "script" || name == "style") {
                // Raw text up to the element's end tag.
                size_t close = end;
                while ((close = html.find("</", close)) != std::string_view::npos &&
                       !iequals_at(html, close + 2, name))
                    close += 2;
                // Without an end tag the rest of the document belongs to the script or style, and
                // no end tag is reported.
                const size_t stop = close == std::string_view::npos ? html.size() : close;
                // Raw text goes to the handler undecoded; `pending` was flushed before the start
                // tag, so the order holds.
                if (stop > end) handler.text(html.substr(end, stop - end));
                // The end tag itself is left for the next round, which reports it in the usual
                // way.
                i = stop;
                continue;
            }
            i = end;
        } else if (next == '/') {
            const size_t gt = html.find('>', lt + 2);
            if (gt == std::string_view::npos) {
                pending.append(html.substr(lt));
                break;
            }
            flush();
            // A closing tag whose name does not begin with a letter is dropped without an event.
            if (lt + 2 < html.size() && is_ascii_alpha(html[lt + 2])) {
                size_t e = lt + 2;
                while (e < gt && !is_html_space(html[e]) && html[e] != '/') ++e;
                handler.end_tag(base::to_lower_ascii(html.substr(lt + 2, e - lt - 2)));
            }
            i = gt + 1;
        } else if (next == '!' || next == '?') {
            size_t end;
            // A comment may contain ">" and ends only at "-->"; other declarations end at the
            // first ">". Either one cut off by the end of the document is kept as text.
            if (html.substr(lt, 4) == "<!--") {
                end = html.find("-->", lt + 4);
                end = end == std::string_view::npos ? end : end + 3;
            } else {
                end = html.find('>', lt + 2);
                end = end == std::string_view::npos ? end : end + 1;
            }
            if (end == std::string_view::npos) {
                pending.append(html.substr(lt));
                break;
            }
            flush();
            i = end;
        } else {
            // A "<" that opens no tag is text, as in "1 < 2". It joins the pending run, so the
            // words around it arrive as one piece.
            pending += '<';
            i = lt + 1;
        }
    }
    flush();
}

std::string collapse_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // ASCII takes the short way: here `i` moves only if the byte is white space, and otherwise
        // further down. For other characters next_code_point has already moved it.
        const bool space = byte < 0x80 ? (base::is_python_space(byte) && (++i, true))
                                       : base::is_python_space(base::next_code_point(text, i));
        if (space) {
            // White space is remembered only once something has been written, and written only
            // before the next word, so neither end keeps any: " a \n b " gives "a b".
            pending = !out.empty();
            continue;
        }
        if (byte < 0x80) ++i;
        if (pending) out += ' ';
        pending = false;
        out.append(text.substr(at, i - at));
    }
    return out;
}

std::string html_to_text(std::string_view html, bool multiline) {
    if (html.empty()) return "";
    TextCollector collector;
    collector.multiline = multiline;
    collector.out.reserve(html.size());
    read_html(html, collector);
    // Each run of text was decoded once while reading; this second pass catches text that was
    // escaped twice, so "&amp;amp;" ends as "&". Tags are no longer looked for by then. Filtering
    // comes after decoding, so that a control character written as a numeric reference goes too.
    const std::string decoded = without_unspeakable(base::html_unescape(collector.out));
    return multiline ? tidy_multiline(decoded) : collapse_spaces(decoded);
}

// For text that is not HTML: tags and references stay as they are written, while filtering and
// tidying match html_to_text.
std::string plain_post_text(std::string_view text, bool multiline) {
    const std::string kept = without_unspeakable(text);
    return multiline ? tidy_multiline(kept) : collapse_spaces(kept);
}

// Unlike plain_post_text, leaves blanks and line breaks as they are.
std::string speakable_text(std::string_view text) { return without_unspeakable(text); }

bool has_plain_text_content(const StatusRecord& status) {
    if (!status.is_object()) return false;
    const auto id = status.find("id");
    if (id == status.end() || !id->is_string()) return false;
    const std::string& text = id->get_ref<const std::string&>();
    return text.starts_with("at://") || text.starts_with("bsky-message:");
}

// Four passes cut the markup, the strict paragraph rule before the loose one for any element, then
// the "RE:" forms that carry no class. Two patterns then cut what such a reference leaves as plain
// text at the end.
std::string strip_inline_quote_text(std::string_view html, bool multiline) {
    std::string cleaned = replaced_by_blanks(
        html, wholes(marked_elements(html, MarkRule::WholeWordDoubleQuoted, true)));
    cleaned =
        replaced_by_blanks(cleaned, wholes(marked_elements(cleaned, MarkRule::AnyQuoted, false)));
    cleaned = replaced_by_blanks(cleaned, re_paragraphs(cleaned));
    cleaned = replaced_by_blanks(cleaned, re_break_tail(cleaned));
    std::string text = html_to_text(cleaned, multiline);
    // White space is required before "RE:", and html_to_text returns trimmed text, so a post made
    // of nothing but the reference keeps it.
    static const base::Regex address_tail(R"(\s+RE:\s*https?://\S+\s*$)");
    static const base::Regex quoting_tail(R"(\s+RE:\s*Quoting.*$)", {false, false, true});
    text = address_tail.replace(text, "");
    text = quoting_tail.replace(text, "");
    return base::python_strip(text);
}

// The first candidate with real words wins; "" means that there was none. The "RE:" paragraphs are
// tried only when the text has no marked element at all.
std::string inline_quote_fallback_text(std::string_view html) {
    std::vector<std::string_view> candidates;
    for (const auto& element : marked_elements(html, MarkRule::AnyQuoted, false))
        candidates.push_back(
            html.substr(element.inner.start, element.inner.end - element.inner.start));
    if (candidates.empty())
        for (const Span& paragraph : re_paragraphs(html))
            candidates.push_back(html.substr(paragraph.start, paragraph.end - paragraph.start));
    static const base::Regex leading_re(R"(^RE:\s*)");
    for (const auto candidate : candidates) {
        std::string text =
            base::python_strip(leading_re.replace(html_to_text(candidate, false), ""));
        // A quote that is empty or only an address says nothing useful, so the next candidate gets
        // its turn.
        if (text.empty() || web_address_only().full_match(text)) continue;
        // 8 is the length of "quoting ", so "Quoting someone" becomes "Quoted post by someone".
        if (base::istarts_with(text, "quoting "))
            return "Quoted post by " + base::python_strip(text.substr(8));
        return text;
    }
    return "";
}

// Goes by the file name's ending alone, in either letter case, and gives "" for an unknown one. It
// expects a path without a query: "a.png?x=1" has the extension ".png?x=1" and finds nothing.
std::string media_type_for_path(std::string_view path) {
    static const std::pair<const char*, const char*> types[] = {
        {".png", "image/png"},        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},      {".jpe", "image/jpeg"},
        {".gif", "image/gif"},        {".webp", "image/webp"},
        {".bmp", "image/bmp"},        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},      {".ico", "image/vnd.microsoft.icon"},
        {".svg", "image/svg+xml"},    {".heic", "image/heic"},
        {".avif", "image/avif"},      {".mp3", "audio/mpeg"},
        {".m4a", "audio/mp4"},        {".aac", "audio/aac"},
        {".wav", "audio/x-wav"},      {".ogg", "audio/ogg"},
        {".oga", "audio/ogg"},        {".opus", "audio/opus"},
        {".flac", "audio/flac"},      {".mp4", "video/mp4"},
        {".m4v", "video/mp4"},        {".mov", "video/quicktime"},
        {".webm", "video/webm"},      {".txt", "text/plain"},
        {".json", "application/json"}};
    std::string_view name = path;
    // Both slashes part folders, so Windows paths work as well as web paths.
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    const std::string extension = base::to_lower_ascii(name.substr(dot));
    for (const auto& [ext, type] : types)
        if (extension == ext) return type;
    return "";
}

bool is_image_path(std::string_view path) {
    // Searching backwards from position 0 tests only the beginning; the empty type of an unknown
    // file gives false.
    return media_type_for_path(path).rfind("image/", 0) == 0;
}

std::vector<nlohmann::ordered_json> status_image_attachments(const StatusRecord& status) {
    return attachments_of_type(status, "image");
}

std::vector<nlohmann::ordered_json> status_audio_attachments(const StatusRecord& status) {
    return attachments_of_type(status, "audio");
}

std::string status_image_text(const StatusRecord& status, bool multiline) {
    const auto images = status_image_attachments(status);
    if (images.empty()) return "";
    std::vector<std::string> entries;
    for (size_t n = 0; n < images.size(); ++n) {
        std::string description = base::python_strip(text_member(images[n], "description"));
        if (description.empty()) description = base::python_strip(text_member(images[n], "alt"));
        if (description.empty()) continue;
        // The number counts all pictures, also those without a description: with three pictures
        // and only the second described, the single entry begins "Image 2 description".
        const std::string label = images.size() == 1
                                      ? std::string("Image description")
                                      : "Image " + std::to_string(n + 1) + " description";
        // The description is put on one line even in the multi-line form, where each entry has a
        // line of its own.
        entries.push_back(label + ": " + collapse_spaces(without_unspeakable(description)));
    }
    if (entries.empty()) return "Image attached";
    return base::join(entries, multiline ? "\r\n" : " ");
}

std::string append_status_extra(std::string_view body, std::string_view extra, bool multiline) {
    const std::string trimmed_extra = base::python_strip(extra);
    if (trimmed_extra.empty()) return base::python_strip(body);
    // With an empty body the separator would lead the text; the outer trimming removes it.
    return base::python_strip(std::string(body) + (multiline ? "\r\n\r\n" : " ") + trimmed_extra);
}

bool is_likely_audio_url(std::string_view url) {
    const base::UrlParts parts = base::split_url(url);
    if ((parts.scheme != "http" && parts.scheme != "https") || parts.hostname().empty())
        return false;
    // Only the path's last segment counts, so a host name that ends like an audio file is not
    // enough.
    return audio_url_extensions().count(last_segment_extension(parts.path)) > 0;
}

bool is_possible_stream_url(std::string_view url) {
    const base::UrlParts parts = base::split_url(url);
    const std::string host = parts.hostname();
    if ((parts.scheme != "http" && parts.scheme != "https") || host.empty()) return false;
    if (is_likely_audio_url(url)) return true;
    std::string_view path = parts.path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // A port written in the address together with a path is taken as a sign of a stream server; a
    // port followed by slashes alone is left to the words below.
    if (parts.port() && !path.empty()) return true;
    const std::string haystack = base::to_lower_ascii(host + "/" + parts.path);
    // The words are found anywhere in the host or path, also inside longer words. This is a loose
    // guess, and extract_playable_media turns to it only when nothing surer was found.
    for (const char* word : {"stream", "live", "listen", "radio", "audio"})
        if (haystack.find(word) != std::string::npos) return true;
    return false;
}

// `position` counts from 1 and is used only when neither a description nor a file name is found.
std::string media_attachment_label(const nlohmann::ordered_json& attachment, int position) {
    std::string description = base::python_strip(text_member(attachment, "description"));
    if (!description.empty()) return description;
    for (const char* key : {"url", "remote_url", "preview_url"}) {
        const std::string address = base::python_strip(text_member(attachment, key));
        if (address.empty()) continue;
        // Decoding first gives a readable name: a path ending in "My%20Song.mp3" is labelled "My
        // Song.mp3".
        const std::string path = base::percent_decode(base::split_url(address).path);
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!name.empty()) return name;
        // Only the first address present is asked for a name; if its path ends in a slash, the
        // numbered label is used.
        break;
    }
    return "Audio attachment " + std::to_string(position);
}

std::vector<Link> extract_playable_media(const StatusRecord& status) {
    std::vector<Link> items;
    const auto audio = status_audio_attachments(status);
    for (size_t n = 0; n < audio.size(); ++n) {
        const std::string address = first_address(audio[n]);
        // An attachment without an address is left out but still counts, so the labels after it
        // keep their numbers.
        if (!address.empty())
            items.emplace_back(media_attachment_label(audio[n], int(n) + 1), address);
    }
    const auto links = extract_external_links(status);
    for (const auto& link : links)
        if (is_likely_audio_url(link.second)) items.push_back(link);
    // Links that merely look like streams are added only when neither an attachment nor an audio
    // link was found.
    if (items.empty())
        for (const auto& link : links)
            if (is_possible_stream_url(link.second)) items.push_back(link);
    std::vector<Link> unique;
    for (auto& item : items)
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const Link& kept) { return kept.second == item.second; }))
            unique.push_back(std::move(item));
    return unique;
}

}  // namespace quilmo::social
