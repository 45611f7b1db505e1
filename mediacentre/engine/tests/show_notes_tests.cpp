/*
 * These tests check how a podcast episode's notes become an HTML page. build_show_notes_html
 * chooses between two routes: plain text goes through linkify_plain_text, while markup is reduced
 * to an allow list of tags and attributes. The later tests call sanitize_show_notes_html directly
 * and feed it input that is deep, misnested, oversized or cut off. They check the exact text that
 * is kept as well as limits on time, nesting and output size.
 */
#include "mediacentre/engine/show_notes.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"

namespace quilmo::media {
namespace {

TEST(ShowNotes, PlainNotesAreLinkedAndEscaped) {
    EXPECT_TRUE(looks_like_html("a <b>bold</b>"));
    // A closing tag with stray words in it still counts as markup, whereas a "<" followed by a
    // space or a digit does not.
    EXPECT_TRUE(looks_like_html("x </p y>"));
    EXPECT_FALSE(looks_like_html("1 < 2 and 3 > 2"));
    EXPECT_FALSE(looks_like_html("<3 you"));
    // The link runs up to the next whitespace, so the quotes and the comma stay part of the
    // address. Escaping applies to the href and to the visible text alike, and both "\r\n" and a
    // lone "\r" turn into one "<br>" with a newline.
    EXPECT_EQ(linkify_plain_text("See https://a.b/c?d=1&e=\"2\", then <x>\r\nnext\rlast"),
              "See <a "
              "href=\"https://a.b/c?d=1&amp;e=&quot;2&quot;,\">https://a.b/"
              "c?d=1&amp;e=&quot;2&quot;,</a> then "
              "&lt;x&gt;<br>\nnext<br>\nlast");
    EXPECT_EQ(linkify_plain_text("HTTP://not.linked 'q'"), "HTTP://not.linked &#x27;q&#x27;");
}

TEST(ShowNotes, PageLayoutAndPolicy) {
    PodcastEpisode e;
    e.title = "A & B";
    e.podcast_title = "Show";
    e.pub_date = "04 March 2024";
    // The outer spaces are trimmed before the text is wrapped in a paragraph, and with no
    // html_description set this text is what the page shows.
    e.description = " Plain https://x.y ";
    const std::string page = build_show_notes_html(e);
    EXPECT_EQ(page,
              "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
              "http: https:; "
              "style-src 'unsafe-inline'\">\n<title>A &amp; B show notes</title>\n"
              "<style>body { font-family: Arial, sans-serif; font-size: 18px; line-height: 1.5; "
              "max-width: 900px; "
              "margin: 2em auto; padding: 0 1em; }</style>\n</head>\n<body>\n<h1>A &amp; "
              "B</h1>\n<p>Show</p>\n"
              "<p>04 March 2024</p>\n<main>\n<p>Plain <a "
              "href=\"https://x.y\">https://x.y</a></p>\n</main>\n</body>\n"
              "</html>\n");
    // With no fields set, the title and the podcast name fall back to fixed words. The date
    // paragraph disappears but leaves its empty line, hence the "\n\n" before <main> below.
    const std::string empty = build_show_notes_html(PodcastEpisode{});
    EXPECT_NE(empty.find("<title>Podcast episode show notes</title>"), std::string::npos);
    EXPECT_NE(empty.find("<p>Podcast</p>\n\n<main>\n<p>No show notes available.</p>\n</main>"),
              std::string::npos);
}

TEST(ShowNotes, HostileMarkupKeepsOnlyTheAllowList) {
    PodcastEpisode e;
    // Once html_description has content it wins, so this word must not turn up in the body.
    e.description = "ignored";
    // The two bad links hide their scheme, one with an encoded colon and the other with mixed case
    // and a tab inside the word. Both must lose the href but keep their text. Scripts, styles,
    // frames, objects and svg go together with their content, and the image with a data address
    // goes completely.
    e.html_description =
        "<p onclick=\"x()\" style=\"color:red\">Hi <b>there</b><script>alert(1)</script></p>"
        "<iframe src=\"https://evil\"></iframe><object data=\"x\">obj</object><embed src=\"y\">"
        "<svg onload=\"alert(2)\"><a href=\"https://svg\">s</a></svg>"
        "<meta http-equiv=\"refresh\" content=\"0;url=https://evil\">"
        "<a href=\"javascript&#58;alert(3)\">bad</a> <a href=\" JaVa\tScRiPt:alert(4)\">bad2</a>"
        "<a href=\"https://ok/?a=1&amp;b=2\" onmouseover=\"z\" target=\"_top\">good</a>"
        "<img src=\"data:image/png;base64,AAA\" onerror=\"e()\"><img src=\"https://img/x.png\" "
        "alt=\"pic\">"
        "<ul><li>one</li></ul><div class=\"c\">kept text</div><style>body{}</style>"
        "<a href=\"mailto:me@x.y\">mail</a><h2>Head</h2><blockquote>q</blockquote>";
    const std::string page = build_show_notes_html(e);
    // The slice starts after "<main>\n", which is 7 characters long, and its length is the
    // distance to "\n</main>" less those 7.
    const std::string body =
        page.substr(page.find("<main>\n") + 7, page.find("\n</main>") - page.find("<main>\n") - 7);
    EXPECT_EQ(body,
              "<p>Hi <b>there</b></p><a>bad</a> <a>bad2</a>"
              "<a href=\"https://ok/?a=1&amp;b=2\" rel=\"noopener noreferrer\">good</a>"
              "<img src=\"https://img/x.png\" alt=\"pic\"><ul><li>one</li></ul><div>kept text</div>"
              "<a href=\"mailto:me@x.y\" rel=\"noopener "
              "noreferrer\">mail</a><h2>Head</h2><blockquote>q</blockquote>");
    // The body is lower-cased first, so a remnant in mixed case would be found too.
    for (const char* bad :
         {"script", "onload", "onclick", "iframe", "refresh", "javascript", "data:", "evil"})
        EXPECT_EQ(base::to_lower_ascii(body).find(bad), std::string::npos) << bad;
}

size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches would count
    // separately; the tags counted here cannot overlap.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The deepest nesting of the cleaned markup (it is written well nested).
size_t depth_of(const std::string& html) {
    // An opening tag adds a level and a closing tag takes one away, so "<div><p>x</p></div>" gives
    // 2. The check at the end is an EXPECT because an ASSERT does not compile in a function that
    // returns a value.
    size_t depth = 0, deepest = 0;
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        // These two have no closing tag and would leave the level one too high.
        if (html.compare(at, 4, "<br>") == 0 || html.compare(at, 4, "<img") == 0) continue;
        if (html[at + 1] == '/')
            --depth;
        else
            deepest = std::max(deepest, ++depth);
    }
    EXPECT_EQ(depth, 0u) << "not well nested";
    return deepest;
}

TEST(ShowNotes, DeepOrHugeNotesAreCleanedWithinBounds) {
    // Three shapes strain a parser differently: plain nesting, bold closed across an open block,
    // and bold left open. HTML parsers reopen unclosed formatting in later paragraphs, so 300 open
    // <b> elements over 2000 paragraphs could grow to 600,000. The differing ids matter, because
    // the HTML standard keeps at most three identical ones open.
    std::string deep, misnested, reopened;
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    deep += "deep text";
    for (int i = 0; i < 50000; ++i) misnested += "<b><div></b>";
    for (int i = 0; i < 300; ++i) reopened += "<p><b id=\"" + std::to_string(i) + "\">x</p>";
    for (int i = 0; i < 2000; ++i) reopened += "<p>y</p>";
    for (const std::string& notes : {deep, misnested, reopened}) {
        const auto start = std::chrono::steady_clock::now();
        const std::string cleaned = sanitize_show_notes_html(notes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_LE(depth_of(cleaned), 2 * MAX_NOTES_DEPTH);
        // The size limit may be overrun a little: the test grants 64 bytes per level of
        // MAX_NOTES_DEPTH, which leaves room for closing elements that are still open.
        EXPECT_LE(cleaned.size(), MAX_NOTES_OUTPUT_BYTES + 64 * MAX_NOTES_DEPTH);
    }
    // Flattening the nesting must not lose the text at its bottom, and the <div> tags that remain
    // must still pair up.
    const std::string cleaned = sanitize_show_notes_html(deep);
    EXPECT_NE(cleaned.find("deep text"), std::string::npos);
    EXPECT_EQ(count(cleaned, "<div>"), count(cleaned, "</div>"));
    // Past the size limit the notes are cut; what is kept is still cleaned.
    std::string huge = "<p>start</p>";
    while (huge.size() < 2 * MAX_NOTES_BYTES) huge += "<p>more text <b>here</b></p>";
    // The input is at least twice MAX_NOTES_BYTES long, so the last paragraph lies well beyond the
    // cut.
    const std::string cut = sanitize_show_notes_html(huge + "<p>the end</p>");
    EXPECT_NE(cut.find("start"), std::string::npos);
    EXPECT_EQ(cut.find("the end"), std::string::npos);
}

TEST(ShowNotes, ScriptsAndTagsEndWhereTheParserEndsThem) {
    std::string deep;
    // Five levels more than the bound make sure that whatever follows is handled past the depth
    // limit.
    for (size_t i = 0; i < MAX_NOTES_DEPTH + 5; ++i) deep += "<div>";
    // Removing the <div> tags lets a deep case be compared by what is left. Other tags stay
    // visible, so the plain "Text" expected in the last case also shows that a <p> past the bound
    // loses its tag but keeps its words.
    const auto text_of = [](std::string html) {
        for (const char* tag : {"<div>", "</div>"}) html = base::replace_all(html, tag, "");
        return html;
    };
    // A script in a comment that writes a script: its first "</script>" ends only the
    // inner one, within the depth bound and past it.
    const std::string wrapped =
        "<script><!-- document.write('<script>x</script>'); --></script>After nesting";
    const struct {
        std::string notes, cleaned;
    } cases[] = {
        {"<p>Before</p>" + wrapped, "<p>Before</p>After nesting"},
        {deep + wrapped, "After nesting"},
        // A tag the notes end inside is dropped, not read with what follows it.
        {"<b>Text <img src=https://x/y.png alt=pic words after", "<b>Text </b>"},
        {deep + "<p>Text</p><img alt=\"secret words\" src=\"https://x/y.png\"", "Text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(sanitize_show_notes_html(c.notes)), c.cleaned) << c.notes.substr(0, 80);
}

TEST(ShowNotes, BlocksAndCellsKeepTheirTextsApart) {
    // A dropped block such as <section> leaves a newline before and after its text. These add up
    // when blocks nest: <dl> around <dt> and <dd> gives two newlines at either end. <span> is
    // inline and leaves nothing, and <hr> leaves one newline. The <tbody> in the table case is
    // added by HTML parsing rules.
    const std::pair<const char*, const char*> cases[] = {
        {"<td>A</td><td>B</td>", "A\n\nB\n"},
        {"<table><tr><th>H</th></tr><tr><td>A</td><td>B</td></tr></table>",
         "<table><tbody><tr><th>H</th></tr><tr><td>A</td><td>B</td></tr></tbody></table>"},
        {"<section>One</section><section>Two</section>", "\nOne\n\nTwo\n"},
        {"<dl><dt>Term</dt><dd>Meaning</dd></dl>", "\n\nTerm\n\nMeaning\n\n"},
        {"Line<hr>Next", "Line\nNext"},
        {"<div>A</div><div>B</div>", "<div>A</div><div>B</div>"},
        {"<pre>x  = 1</pre><p><code>y()</code></p>", "<pre>x  = 1</pre><p><code>y()</code></p>"},
        {"<span>in</span><span>line</span>", "inline"},
    };
    for (const auto& [notes, cleaned] : cases)
        EXPECT_EQ(sanitize_show_notes_html(notes), cleaned) << notes;
}

}  // namespace
}  // namespace quilmo::media
