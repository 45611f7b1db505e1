/*
 * Turns a post record into the words to show or speak, and picks out the links worth opening.
 * format_status_body walks from the post down its nested quotes and joins their texts;
 * display_post_text then condenses leading mentions and spells unsafe tokens apart, in that order.
 * The link side reads HTML anchors or facets, drops the post's own address and profile links, and
 * compares addresses in the form comparable_link_url gives. Both sides step through quotes with
 * quoted_status_in, which points into the record, and both stop at the same depth.
 */
#include "social/core/post_text.h"

#include <algorithm>

#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace quilmo::social {

namespace {

// Quotes inside quotes are told this many levels deep; a real post has one or two.
constexpr int QUOTE_DEPTH_LIMIT = 64;

// A token must have a word boundary at both ends, so "tzsche" with letters directly before it is
// left alone. "12:30th" matches and ends up as "1 2 : 3 0 t h". The pattern is built on the first
// call and shared from then on.
const base::Regex& unsafe_token_rule() {
    static const base::Regex r(
        R"(\b(?:[hsjxz]['’](?:s|d|hs|js|ll|xs|zs)?['’](?:re|ve))"
        R"(|(?:un|re|non)cosp|\p{L}+hes(?:day|way)|tzsche|\d+:\d+(?:st|nd|rd|th))"
        R"(|caesur|juar[aeou]s)\b)",
        {true});
    return r;
}

// An address runs until white space, an angle bracket or a straight quote mark, so a comma or full
// stop written right after it counts as part of it.
const base::Regex& web_address_rule() {
    static const base::Regex r(R"(\b(?:https?://|www\.)[^\s<>'"]+)", {true});
    return r;
}

// Links of an HTML text: (collected text, href) at each closing a.
struct LinkCollector final : HtmlHandler {
    std::vector<Link> links;
    // True from an a with an href to its closing tag; text outside that stretch is not collected.
    bool open = false;
    std::string href;
    std::string text_so_far;
    void start_tag(std::string_view name, const std::vector<HtmlAttribute>& attributes) override {
        if (name != "a") return;
        // The reader implies no closing tags, so a second a can come while the first is still
        // open. The first is then dropped with its words, and an a without an href leaves the
        // collector closed.
        open = false;
        text_so_far.clear();
        for (const auto& attribute : attributes)
            if (attribute.name == "href") {
                open = true;
                href = attribute.value;
            }
    }
    void end_tag(std::string_view name) override {
        if (name != "a" || !open) return;
        std::string text = collapse_spaces(text_so_far);
        // A link without words, such as one around an image, is named by its address.
        links.emplace_back(text.empty() ? href : text, href);
        open = false;
    }
    void text(std::string_view text) override {
        if (open) text_so_far.append(text);
    }
};

// The links of a plain-text post are its link facets: the bytes they cover are
// the words, the facet's address the link.
std::vector<Link> facet_links(const StatusRecord& status) {
    std::vector<Link> links;
    const auto facets = status.find("_facets");
    if (facets == status.end() || !facets->is_array()) return links;
    const std::string content = text_member(status, "content");
    for (const auto& facet : *facets) {
        if (!facet.is_object() || !facet.contains("features") || !facet["features"].is_array())
            continue;
        for (const auto& feature : facet["features"]) {
            if (!feature.is_object() ||
                text_member(feature, "$type") != "app.bsky.richtext.facet#link")
                continue;
            const std::string uri = text_member(feature, "uri");
            // Links with other schemes are left out.
            if (!base::istarts_with(uri, "http://") && !base::istarts_with(uri, "https://"))
                continue;
            std::string words;
            if (const auto index = facet.find("index");
                index != facet.end() && index->is_object()) {
                const auto start = index->find("byteStart");
                const auto end = index->find("byteEnd");
                // A missing, negative or fractional offset fails here, and the link is then named
                // by its address instead of being lost.
                if (start != index->end() && end != index->end() && start->is_number_unsigned() &&
                    end->is_number_unsigned()) {
                    const size_t from = start->get<size_t>();
                    const size_t to = end->get<size_t>();
                    // Offsets count UTF-8 bytes, the end excluded: in "see café now" 4 to 9 gives
                    // "café", since é takes two bytes. The test from < to also keeps the
                    // subtraction from wrapping. An offset may fall inside a character, so the
                    // piece goes through sanitize_utf8 first.
                    if (from < to && to <= content.size())
                        words =
                            plain_post_text(base::sanitize_utf8(content.substr(from, to - from)));
                }
            }
            links.emplace_back(words.empty() ? uri : words, uri);
        }
    }
    return links;
}

// Decoding comes first, so "/%40user/" gives "@user" just as "/@user/" does. A path of nothing but
// slashes gives "".
std::string path_without_slashes(const base::UrlParts& parts) {
    std::string path = base::percent_decode(parts.path);
    const auto first = path.find_first_not_of('/');
    if (first == std::string::npos) return "";
    return path.substr(first, path.find_last_not_of('/') - first + 1);
}

// Moves links out of the first list, so the caller must not read it afterwards, and the two lists
// must not be the same one. URLs are compared exactly as written; on a repeat the words already in
// `into` win.
void keep_first_of_each_url(std::vector<Link>& links, std::vector<Link>& into) {
    for (auto& link : links)
        if (std::none_of(into.begin(), into.end(),
                         [&](const Link& kept) { return kept.second == link.second; }))
            into.push_back(std::move(link));
}

// Falls back from display_name to acct to "Unknown", so the words "Quoted post by" are followed by
// something.
std::string account_name(const StatusRecord& status) {
    const auto it = status.find("account");
    if (it == status.end() || !it->is_object()) return "Unknown";
    std::string name = text_member(*it, "display_name");
    if (name.empty()) name = text_member(*it, "acct");
    return name.empty() ? "Unknown" : name;
}

// Splits by code point and copies the bytes of each one unchanged, so a multi-byte character such
// as ’ stays whole. next_code_point moves i on, which is why the loop has no step of its own.
std::string join_code_points(std::string_view token) {
    std::string out;
    for (size_t i = 0; i < token.size();) {
        const size_t at = i;
        base::next_code_point(token, i);
        if (!out.empty()) out += ' ';
        out.append(token.substr(at, i - at));
    }
    return out;
}

// Length limits are meant in characters, and size() would count "é" as two.
size_t code_points(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) base::next_code_point(text, i);
    return count;
}

// The cut falls between code points, so no character is halved. A shorter text comes back whole.
std::string first_code_points(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) base::next_code_point(text, i);
    return std::string(text.substr(0, i));
}

// Returns a reference in both cases: into `status`, or to one shared empty object. Callers can
// test empty() without a null check, but must not keep the reference longer than the record.
const nlohmann::ordered_json& quote_object(const StatusRecord& status) {
    static const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    if (!status.is_object()) return empty;
    const auto it = status.find("quote");
    return it != status.end() && it->is_object() ? *it : empty;
}

// The quoted status inside `status`, where it lies: copying it would copy every
// level beneath it too.
const StatusRecord* quoted_status_in(const StatusRecord& status) {
    if (!status.is_object()) return nullptr;
    const auto& quote = quote_object(status);
    auto quoted = quote.find("quoted_status");
    // A quoted_status inside the quote object goes first. If it is missing, null or {}, the one
    // directly on the status is tried; a value of another type, such as a string, stops the search
    // and gives null below.
    const bool usable =
        quoted != quote.end() && !quoted->is_null() && !(quoted->is_object() && quoted->empty());
    if (!usable) {
        quoted = status.find("quoted_status");
        if (quoted == status.end()) return nullptr;
    }
    if (!quoted->is_object() || quoted->empty()) return nullptr;
    // The pointer is valid as long as the caller's record lives and is not changed.
    return &*quoted;
}

}  // namespace

std::optional<StatusRecord> quoted_status_from(const StatusRecord& status) {
    const StatusRecord* quoted = quoted_status_in(status);
    if (!quoted) return std::nullopt;
    // This is a full copy with the levels beneath it, so it may outlive `status`.
    return *quoted;
}

// True for a quote object with the state "pending" in any ASCII case, and only while no quoted
// status has come with it.
bool quote_is_pending(const StatusRecord& status) {
    const auto& quote = quote_object(status);
    return !quote.empty() && !quoted_status_in(status) &&
           base::to_lower_ascii(text_member(quote, "state")) == "pending";
}

std::string format_status_body(const StatusRecord& status, bool multiline) {
    // Each level is read once, outermost first, and joined on as nesting would
    // join it: a level's text is trimmed, so it starts without blanks.
    std::string out;
    bool level_start = true;
    const auto add = [&](std::string_view text) {
        // Blanks are skipped until the level's first visible character, even across several calls.
        // With an empty body the lead-in " Quoted post by ..." therefore loses its own leading
        // blank.
        if (level_start) {
            size_t i = 0;
            // i stays at the start of the character just read while next moves past it, so the
            // first visible character is kept.
            for (size_t next = 0; i < text.size(); i = next)
                if (!base::is_python_space(base::next_code_point(text, next))) break;
            text.remove_prefix(i);
            level_start = text.empty();
        }
        out.append(text);
    };
    const StatusRecord* level = &status;
    for (int depth = 0; level; ++depth) {
        const auto& quote = quote_object(*level);
        const bool has_quote = !quote.empty();
        const StatusRecord* quoted = quoted_status_in(*level);
        const std::string content = text_member(*level, "content");
        // Plain text must not go through the HTML functions, which would read "<b>" as a tag. When
        // a quote is at hand, the inline quote in the HTML is taken out, since the quote is told
        // separately below.
        std::string body = has_plain_text_content(*level) ? plain_post_text(content, multiline)
                           : (has_quote || quoted) ? strip_inline_quote_text(content, multiline)
                                                   : html_to_text(content, multiline);
        body = append_status_extra(body, status_image_text(*level, multiline), multiline);
        // Past the bound a quote is told as one not delivered.
        if (depth + 1 >= QUOTE_DEPTH_LIMIT) quoted = nullptr;
        if (quoted) {
            add(body);
            add(multiline ? "\r\n\r\nQuoted post by " + account_name(*quoted) + "\r\n"
                          : " Quoted post by " + account_name(*quoted) + ": ");
            // The quoted text starts a new level, so its leading blanks are dropped after the
            // lead-in, which already ends in a blank or line end.
            level_start = true;
        } else if (has_quote) {
            // The quote is known but its post is not. The words come from the inline quote in the
            // HTML if it has any, else from the state: "Quoted post pending", or plain "Quoted
            // post" without one.
            std::string detail = inline_quote_fallback_text(content);
            if (detail.empty()) {
                const std::string state = base::python_strip(text_member(quote, "state"));
                detail = state.empty() ? "Quoted post" : "Quoted post " + state;
            }
            add(base::python_strip(body + (multiline ? "\r\n\r\n" : " ") + detail));
        } else {
            add(body);
        }
        level = quoted;
    }
    // An innermost post without text would otherwise leave the blank or line end of its lead-in
    // behind.
    return base::python_rstrip(out);
}

std::string condense_leading_mentions(std::string_view text) {
    // Two or more mentions are needed, each followed by white space. In "@a @b @c" the last has
    // none after the trim, so it becomes the rest: "@a and one more. @c".
    static const base::Regex leading(R"(^((?:@\S+\s+){2,})(.*)$)");
    static const base::Regex mention(R"(@\S+)");
    const std::string trimmed = base::python_strip(text);
    const auto m = leading.search(trimmed);
    // Without a match the text goes back untrimmed, exactly as it came.
    if (!m) return std::string(text);
    // These matches were found in group 1, so their text has to be read from `head`, not from
    // `trimmed`. For "@a @b @c hi" there are three, which gives "@a and 2 more. hi".
    const auto mentions = mention.find_all(m->group(trimmed, 1));
    const std::string_view head = m->group(trimmed, 1);
    const size_t more = mentions.size() - 1;
    const std::string rest = base::python_strip(m->group(trimmed, 2));
    return base::python_strip(
        std::string(mentions[0].text(head)) + " and " +
        (more == 1 ? std::string("one more") : std::to_string(more) + " more") + ". " + rest);
}

std::string first_sentence_text(std::string_view text, int most_characters) {
    std::string collapsed = collapse_spaces(text);
    if (collapsed.empty()) return "";
    // White space must follow the mark and any closing quotes or brackets, so "3.5" does not end a
    // sentence. Without a match the whole collapsed text counts as one sentence.
    static const base::Regex sentence_end(R"([.!?]["')\]”’]*\s)");
    if (const auto m = sentence_end.search(collapsed))
        collapsed = base::python_strip(collapsed.substr(0, m->end));
    // Zero or a negative limit means no limit. The test for a positive number comes first, as the
    // cast would turn -1 into a huge size.
    if (most_characters > 0 && code_points(collapsed) > size_t(most_characters)) {
        std::string cut =
            base::python_rstrip(first_code_points(collapsed, size_t(most_characters)));
        // Goes back to the last blank so that no partial word is left: "one two three" with a
        // limit of 9 is cut to "one two t" and gives "one two...". A single long word is cut where
        // the limit falls. The dots come on top of the limit.
        if (const auto blank = cut.rfind(' '); blank != std::string::npos)
            cut = base::python_rstrip(cut.substr(0, blank));
        return cut + "...";
    }
    return collapsed;
}

std::string speech_safe_display_text(std::string_view text) {
    return unsafe_token_rule().replace(
        text, [&](const base::Regex::Match& m) { return join_code_points(m.text(text)); });
}

// Removing an address leaves gaps, which the later steps close. Blanks around line ends must go
// before line ends are counted, because a blank between two of them would split the run. Three or
// more line ends become two, that is one empty line.
std::string remove_web_addresses_from_text(std::string_view text) {
    static const base::Regex before_punctuation(R"([ \t]+([,.;:!?]))");
    static const base::Regex blank_runs(R"([ \t]{2,})");
    static const base::Regex around_line_ends(R"([ \t]*\r\n[ \t]*)");
    static const base::Regex many_line_ends(R"((?:\r\n){3,})");
    std::string out = web_address_rule().replace(text, "");
    out = before_punctuation.replace(
        out, [&](const base::Regex::Match& m) { return std::string(m.group(out, 1)); });
    out = blank_runs.replace(out, " ");
    out = around_line_ends.replace(out, "\r\n");
    out = many_line_ends.replace(out, "\r\n\r\n");
    return base::python_strip(out);
}

std::string display_post_text(const StatusRecord& status, bool condense_mentions, bool multiline) {
    std::string body = format_status_body(status, multiline);
    if (condense_mentions) {
        if (!multiline) {
            body = condense_leading_mentions(body);
        } else {
            // In the multi-line form only the part before the first empty line is condensed. What
            // follows, quoted posts included, is put back unchanged.
            const auto split = body.find("\r\n\r\n");
            body = split == std::string::npos
                       ? condense_leading_mentions(body)
                       : condense_leading_mentions(body.substr(0, split)) + body.substr(split);
        }
    }
    // Spelling apart comes last: blanks inside a mention such as "@tzsche" would keep
    // condense_leading_mentions from seeing it as one.
    return speech_safe_display_text(body);
}

std::string remove_non_ascii_text(std::string_view text) {
    std::string out;
    // Bytes from 0x80 up make up every multi-byte UTF-8 character, so such characters go whole:
    // "café" gives "caf". The cast matters where char is signed.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    return out;
}

// A key for comparing, not an address to open. The host is lowered and closing slashes go, so host
// "Example.ORG" with path "/@user/" matches "example.org" with "/@user"; the path keeps its case.
// A missing scheme counts as https, and blank input gives "", which callers keep out of their
// sets.
std::string comparable_link_url(std::string_view url) {
    const std::string trimmed = base::python_strip(url);
    if (trimmed.empty()) return "";
    const base::UrlParts parts = base::split_url(trimmed);
    std::string path = base::percent_decode(parts.path);
    // Parameters (";...") of the last segment go with the query.
    if (const auto semicolon =
            path.find(';', path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
        semicolon != std::string::npos)
        path.resize(semicolon);
    while (!path.empty() && path.back() == '/') path.pop_back();
    const std::string scheme = parts.scheme.empty() ? "https" : parts.scheme;
    return scheme + "://" + base::to_lower_ascii(parts.netloc) + path;
}

// The pages of the author and of the mentioned accounts, as comparable keys; look them up with
// comparable_link_url, not with the raw address.
std::set<std::string> mastodon_profile_urls_from_status(const StatusRecord& status) {
    std::set<std::string> urls;
    if (!status.is_object()) return urls;
    auto add = [&](const nlohmann::ordered_json& object) {
        const std::string url = comparable_link_url(text_member(object, "url"));
        if (!url.empty()) urls.insert(url);
    };
    if (const auto it = status.find("account"); it != status.end()) add(*it);
    if (const auto it = status.find("mentions"); it != status.end() && it->is_array())
        for (const auto& mention : *it) add(mention);
    return urls;
}

bool is_likely_profile_link(std::string_view text, std::string_view url,
                            const std::set<std::string>& profile_urls) {
    // A known profile address is enough, whatever the words say. Otherwise the words must start
    // with "@" and the path must be one part starting with "@": "/@user" is a profile,
    // "/@user/123" is not.
    if (profile_urls.count(comparable_link_url(url))) return true;
    if (collapse_spaces(text).rfind('@', 0) != 0) return false;
    const base::UrlParts parts = base::split_url(url);
    if (parts.hostname().empty()) return false;
    const std::string path = path_without_slashes(parts);
    return !path.empty() && path[0] == '@' && path.find('/') == std::string::npos;
}

bool is_likely_hashtag_link(std::string_view text, std::string_view url) {
    // Words starting with "#" decide it without a look at the address. Otherwise the path needs
    // something after the tag folder: "/tags/cats" counts, but "/tags/" is trimmed to "tags" and
    // does not.
    if (collapse_spaces(text).rfind('#', 0) == 0) return true;
    const base::UrlParts parts = base::split_url(url);
    if (parts.hostname().empty()) return false;
    const std::string path = base::to_lower_unicode(path_without_slashes(parts));
    return path.rfind("tags/", 0) == 0 || path.rfind("tag/", 0) == 0 ||
           path.rfind("hashtag/", 0) == 0;
}

// Moves hashtag links behind the others; within both groups the order stays.
std::vector<Link> prioritise_post_links(const std::vector<Link>& links) {
    std::vector<Link> ordinary;
    std::vector<Link> hashtags;
    for (const auto& link : links)
        (is_likely_hashtag_link(link.first, link.second) ? hashtags : ordinary).push_back(link);
    ordinary.insert(ordinary.end(), hashtags.begin(), hashtags.end());
    return ordinary;
}

std::vector<Link> extract_external_links_from_single_status(const StatusRecord& status) {
    if (!status.is_object()) return {};
    std::set<std::string> excluded;
    // Links back to the post itself are not worth offering, whether they use its url or its uri.
    for (const char* key : {"url", "uri"}) {
        const std::string url = comparable_link_url(text_member(status, key));
        if (!url.empty()) excluded.insert(url);
    }
    const auto profiles = mastodon_profile_urls_from_status(status);
    LinkCollector collector;
    if (has_plain_text_content(status))
        collector.links = facet_links(status);
    else
        read_html(text_member(status, "content"), collector);
    std::vector<Link> found;
    for (auto& link : collector.links) {
        if (link.second.empty() || excluded.count(comparable_link_url(link.second)) ||
            is_likely_profile_link(link.first, link.second, profiles))
            continue;
        found.push_back(std::move(link));
    }
    // The card comes after the links of the text, so when both have the same URL the words from
    // the text win over the card's title.
    if (const auto card = status.find("card"); card != status.end() && card->is_object()) {
        const std::string url = text_member(*card, "url");
        if (!url.empty() && !excluded.count(comparable_link_url(url))) {
            const std::string title = text_member(*card, "title");
            found.emplace_back(title.empty() ? url : title, url);
        }
    }
    std::vector<Link> unique;
    keep_first_of_each_url(found, unique);
    return unique;
}

std::vector<Link> extract_external_links(const StatusRecord& status) {
    std::vector<Link> all;
    const StatusRecord* current = &status;
    // The same 64 levels that format_status_body reads. Outer posts come first, so their words win
    // for a repeated URL.
    for (int depth = 0; current && depth < QUOTE_DEPTH_LIMIT; ++depth) {
        auto links = extract_external_links_from_single_status(*current);
        keep_first_of_each_url(links, all);
        current = quoted_status_in(*current);
    }
    return all;
}

// Takes the part after the first colon, then tries the forms in turn: "Reply to: @user" and "Some
// Name @user" both give "user", and a bare name comes back as it is. Text that fits no form is
// returned trimmed.
std::string username_from_entry(std::string_view entry) {
    std::string text = base::python_strip(entry);
    if (const auto colon = text.find(':'); colon != std::string::npos)
        text = base::python_strip(text.substr(colon + 1));
    if (!text.empty() && text[0] == '@') return base::python_strip(text.substr(1));
    static const base::Regex whole(
        R"([A-Za-z0-9_][A-Za-z0-9_.\-]*(?:@[A-Za-z0-9.\-]*\.[A-Za-z]{2,})?)");
    if (whole.full_match(text)) return text;
    static const base::Regex trailing(
        R"((?:^|\s)@([A-Za-z0-9_][A-Za-z0-9_.\-]*(?:@[A-Za-z0-9.\-]*\.[A-Za-z]{2,})?)\s*$)");
    if (const auto m = trailing.search(text)) return std::string(m->group(text, 1));
    return text;
}

std::string normalise_reply_recipients(std::string_view recipients) {
    std::vector<std::string> names;
    std::string piece;
    auto finish = [&] {
        // Leading "@" signs are stripped before one is put back, so "@@a b" gives "@a @b". An
        // empty piece or a lone "@" adds no name; duplicates stay.
        const auto first = piece.find_first_not_of('@');
        if (first != std::string::npos) names.push_back("@" + piece.substr(first));
        piece.clear();
    };
    for (size_t i = 0; i < recipients.size();) {
        const size_t at = i;
        if (base::is_python_space(base::next_code_point(recipients, i)))
            finish();
        else
            piece.append(recipients.substr(at, i - at));
    }
    // The last name has no white space after it, so it is closed here.
    finish();
    return base::join(names, " ");
}

std::string combine_reply_recipients(std::string_view recipients, std::string_view text) {
    const std::string names = normalise_reply_recipients(recipients);
    const std::string body = base::python_strip(text);
    // The blank is added only between two non-empty parts; otherwise the one that has text is
    // returned, or "".
    if (!names.empty() && !body.empty()) return names + " " + body;
    return names.empty() ? body : names;
}

}  // namespace quilmo::social
