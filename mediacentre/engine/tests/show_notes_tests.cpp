#include "mediacentre/engine/show_notes.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace quilmo::media {
namespace {

TEST(ShowNotes, PlainNotesAreLinkedAndEscaped) {
    EXPECT_TRUE(looks_like_html("a <b>bold</b>"));
    EXPECT_TRUE(looks_like_html("x </p y>"));
    EXPECT_FALSE(looks_like_html("1 < 2 and 3 > 2"));
    EXPECT_FALSE(looks_like_html("<3 you"));
    EXPECT_EQ(linkify_plain_text("See https://a.b/c?d=1&e=\"2\", then <x>\r\nnext\rlast"),
              "See <a href=\"https://a.b/c?d=1&amp;e=&quot;2&quot;,\">https://a.b/c?d=1&amp;e=&quot;2&quot;,</a> then "
              "&lt;x&gt;<br>\nnext<br>\nlast");
    EXPECT_EQ(linkify_plain_text("HTTP://not.linked 'q'"), "HTTP://not.linked &#x27;q&#x27;");
}

TEST(ShowNotes, PageLayoutAndPolicy) {
    PodcastEpisode e;
    e.title = "A & B";
    e.podcast_title = "Show";
    e.pub_date = "04 March 2024";
    e.description = " Plain https://x.y ";
    const std::string page = build_show_notes_html(e);
    EXPECT_EQ(page,
              "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src http: https:; "
              "style-src 'unsafe-inline'\">\n<title>A &amp; B show notes</title>\n"
              "<style>body { font-family: Arial, sans-serif; font-size: 18px; line-height: 1.5; max-width: 900px; "
              "margin: 2em auto; padding: 0 1em; }</style>\n</head>\n<body>\n<h1>A &amp; B</h1>\n<p>Show</p>\n"
              "<p>04 March 2024</p>\n<main>\n<p>Plain <a href=\"https://x.y\">https://x.y</a></p>\n</main>\n</body>\n"
              "</html>\n");
    const std::string empty = build_show_notes_html(PodcastEpisode{});
    EXPECT_NE(empty.find("<title>Podcast episode show notes</title>"), std::string::npos);
    EXPECT_NE(empty.find("<p>Podcast</p>\n\n<main>\n<p>No show notes available.</p>\n</main>"), std::string::npos);
}

TEST(ShowNotes, HostileMarkupKeepsOnlyTheAllowList) {
    PodcastEpisode e;
    e.description = "ignored";
    e.html_description =
        "<p onclick=\"x()\" style=\"color:red\">Hi <b>there</b><script>alert(1)</script></p>"
        "<iframe src=\"https://evil\"></iframe><object data=\"x\">obj</object><embed src=\"y\">"
        "<svg onload=\"alert(2)\"><a href=\"https://svg\">s</a></svg>"
        "<meta http-equiv=\"refresh\" content=\"0;url=https://evil\">"
        "<a href=\"javascript&#58;alert(3)\">bad</a> <a href=\" JaVa\tScRiPt:alert(4)\">bad2</a>"
        "<a href=\"https://ok/?a=1&amp;b=2\" onmouseover=\"z\" target=\"_top\">good</a>"
        "<img src=\"data:image/png;base64,AAA\" onerror=\"e()\"><img src=\"https://img/x.png\" alt=\"pic\">"
        "<ul><li>one</li></ul><div class=\"c\">kept text</div><style>body{}</style>"
        "<a href=\"mailto:me@x.y\">mail</a><h2>Head</h2><blockquote>q</blockquote>";
    const std::string page = build_show_notes_html(e);
    const std::string body = page.substr(page.find("<main>\n") + 7, page.find("\n</main>") - page.find("<main>\n") - 7);
    EXPECT_EQ(body,
              "<p>Hi <b>there</b></p><a>bad</a> <a>bad2</a>"
              "<a href=\"https://ok/?a=1&amp;b=2\" rel=\"noopener noreferrer\">good</a>"
              "<img src=\"https://img/x.png\" alt=\"pic\"><ul><li>one</li></ul>kept text"
              "<a href=\"mailto:me@x.y\" rel=\"noopener noreferrer\">mail</a><h2>Head</h2><blockquote>q</blockquote>");
    for (const char* bad : {"script", "onload", "onclick", "iframe", "refresh", "javascript", "data:", "evil"})
        EXPECT_EQ(base::to_lower_ascii(body).find(bad), std::string::npos) << bad;
}

}  // namespace
}  // namespace quilmo::media
