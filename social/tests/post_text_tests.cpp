// Post HTML to text, display text, quotes, links, recipients and playable media.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/tests/test_support.h"
#include "social/core/post_html.h"
#include "social/core/post_text.h"

using namespace quilmo::social;
using nlohmann::ordered_json;

namespace {

ordered_json status_with(const std::string& content) {
    return ordered_json{{"id", "1"},
                        {"url", "https://host/@me/1"},
                        {"uri", "https://host/users/me/statuses/1"},
                        {"content", content},
                        {"account", {{"acct", "me"}, {"url", "https://host/@me"}}}};
}

TEST(SocialPostHtml, BothFormsPlaceTheirSeparatorsAtTheTagsAsWritten) {
    const std::string html = "<p>one<br>two</p><p>three</p>";
    EXPECT_EQ(html_to_text(html), "one two three");
    // A <br> gives one CRLF and a paragraph end gives two, while the one-line form turns either
    // into a single blank. The separator due after the last paragraph is trimmed away.
    EXPECT_EQ(html_to_text(html, true), "one\r\ntwo\r\n\r\nthree");
    // Tags are matched without regard to case, and a "<" that opens no tag, as in "<3", stays
    // text. Comments and processing instructions vanish without a separator, so b and c join as
    // "bc". Line feeds between the div and the paragraph add nothing to the separator. A no-break
    // space becomes a plain blank in the one-line form but is kept in the multi-line form, which
    // is why that row differs by its bytes C2 A0.
    const struct {
        const char* html;
        const char* one_line;
        const char* multi_line;
    } cases[] = {
        // References decoded twice: the literal "&lt;" shown in a post is "<".
        {"<p>a &amp;lt; b</p>", "a < b", "a < b"},
        {"<ul><li>x</li><li>y</li></ul>", "x y", "x\r\n\r\ny"},
        {"<div>  lead</div>\n\n\n<p>tail  end </p>", "lead tail end", "lead\r\n\r\ntail end"},
        {"<P CLASS=x>up<BR/>case</P>", "up case", "up\r\ncase"},
        {"a<!-- note --><br />b<?pi x?>c", "a bc", "a\r\nbc"},
        {"x < y and <3", "x < y and <3", "x < y and <3"},
        {"<p>caf&eacute;\u00a0bar</p>", "caf\xC3\xA9 bar",
         "caf\xC3\xA9\xC2\xA0"
         "bar"},
        {"", "", ""},
        // An element left open is not closed for it: no separator appears.
        {"<p>open<span>in", "openin", "openin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_to_text(c.html), c.one_line) << c.html;
        EXPECT_EQ(html_to_text(c.html, true), c.multi_line) << c.html;
    }
}

TEST(SocialPostHtml, InlineQuotesAreStrippedAndNamedByTheFallback) {
    // The result is plain text, not HTML. An element marked quote-inline is cut out alone, even
    // when the class is one of several, so the " end" after the span survives. A "RE: Quoting"
    // found in unmarked text has no such boundary, so everything from it onwards goes, including
    // "and more". Breaks in front of a removed quote go with it.
    const struct {
        const char* html;
        const char* stripped;
    } cases[] = {
        {"<p>Mine</p><p>RE: <a href=\"https://q/1\">https://q/1</a></p>", "Mine"},
        {"<p>Mine</p><br><br/> RE: <a href=\"https://q/1\">q</a> ", "Mine"},
        {"<p>Mine RE: https://q/1 </p>", "Mine"},
        {"<p>Mine</p><p class=\"quote-inline\">RE: Quoting x</p>", "Mine"},
        {"<p>Mine <span class='a quote-inline'>RE: <b>x</b></span> end</p>", "Mine end"},
        {"<p>Mine RE: Quoting Alice and more</p>", "Mine"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_inline_quote_text(c.html), c.stripped) << c.html;

    // The leading break and "RE:" are dropped, "Quoting" becomes "Quoted post by", and the double
    // blank before the name collapses.
    EXPECT_EQ(inline_quote_fallback_text(
                  "<p>Hi</p><span class=\"quote-inline\"><br>RE: Quoting  Alice Smith</span>"),
              "Quoted post by Alice Smith");
    // A quote that is just a link names nobody, so there is no fallback text. Marked text without
    // "Quoting" is returned as it stands after "RE:".
    EXPECT_EQ(inline_quote_fallback_text("<p>RE: <a href=\"https://q/1\">https://q/1</a></p>"), "");
    EXPECT_EQ(inline_quote_fallback_text("<p class=\"quote-inline\">RE: a note</p>"), "a note");
    EXPECT_EQ(inline_quote_fallback_text("<p>plain</p>"), "");
}

// What any server can send: the work grows with the text, never with its square.
TEST(SocialPostHtml, HostileMarkupIsReadInTimeThatGrowsWithItsLength) {
    // Appends whole pieces until the length is reached, so no tag is cut in half and the result
    // may run over by less than one piece. The piece must not be empty, or the loop would never
    // end.
    const auto repeat = [](const std::string& piece, size_t bytes) {
        std::string out;
        while (out.size() < bytes) out += piece;
        return out;
    };
    // 286,720 bytes, which is 40,960 copies of "<p></p>". At that count, work that rescans the
    // rest of the text for each tag shows up plainly in the time taken.
    const size_t size = 280 * 1024;
    const struct {
        const char* name;
        std::string content;
        // Gives the status a quote of its own, so that building the text has a real quote to tell
        // as well as the inline markup to deal with.
        bool pending_quote;
    } cases[] = {
        {"empty paragraphs", repeat("<p></p>", size), false},
        {"empty list items and breaks", repeat("<li></li><br>", size), false},
        {"unclosed quote elements", "<p>Mine</p>" + repeat("<span class=\"quote-inline\">x", size),
         true},
        {"unclosed quote paragraphs", "<p>Mine</p>" + repeat("<p class=\"quote-inline\">x", size),
         true},
        {"quote elements of many names",
         [&] {
             // The names run q0, q1, q2 and so on and none is closed, so a failed search for one
             // closing tag says nothing about the next. This catches code that remembers failed
             // searches by tag name but still scans the whole text for each new name.
             std::string out = "<p>Mine</p>";
             for (int n = 0; out.size() < size; ++n)
                 out += "<q" + std::to_string(n) + " class=\"quote-inline\">x";
             return out;
         }(),
         true},
        {"RE: links never closed", repeat("<p>RE: <a href=\"https://q/1\">x</a> ", size), true},
        {"breaks before RE: links", repeat("<br><br> RE: <a href=\"https://q/1\">x", size), true},
    };
    for (const auto& c : cases) {
        ordered_json status = status_with(c.content);
        if (c.pending_quote) status["quote"] = {{"state", "pending"}};
        // The steady clock can't jump when the system time is set. One limit covers both forms
        // together, and building the status is left out of the measurement.
        const auto start = std::chrono::steady_clock::now();
        const std::string one_line = display_post_text(status);
        const std::string lines = display_post_text(status, false, true);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(400) * quilmo::base::testing::timeout_scale())
            << c.name;
        // Guards against text being told more than once. The multi-line form gets the wider bound
        // because a separator there can take four bytes, where the one-line form uses a single
        // blank.
        EXPECT_LT(one_line.size(), c.content.size()) << c.name;
        EXPECT_LT(lines.size(), c.content.size() * 2) << c.name;
    }

    // Quotes inside quotes 2,000 deep: each level is read once, and only the
    // nearest levels are told.
    ordered_json chain = status_with("<p>level 2000</p>");
    // Builds from the inside out: level 2000 is wrapped by 1999, then 1998, until chain holds
    // level 1. Moving chain into the wrapper matters, since copying it at each turn would make the
    // setup itself grow with the square of the depth. It is assigned again straight afterwards, so
    // it is never read while moved from.
    for (int level = 1999; level >= 1; --level) {
        ordered_json outer = status_with("<p>level " + std::to_string(level) + "</p>");
        outer["account"] = {{"display_name", "L" + std::to_string(level)}};
        outer["quote"] = {{"state", "accepted"}, {"quoted_status", std::move(chain)}};
        chain = std::move(outer);
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string told = format_status_body(chain);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(400) * quilmo::base::testing::timeout_scale());
    // A reverse search from position 0 can match only at the start, so this is a prefix test. The
    // outermost author, L1, doesn't appear, because only quoted posts are introduced by name.
    EXPECT_EQ(told.rfind("level 1 Quoted post by L2: level 2 Quoted post by", 0), 0u) << told;
    EXPECT_EQ(told.find("level 2000"), std::string::npos);
    // One level such as "level 1 Quoted post by L2: " takes 27 characters, so telling the whole
    // chain would need over 54,000.
    EXPECT_LT(told.size(), 4000u);
}

// Text a screen reader must not act on: what a script says, a bell, and marks
// that turn the text around on a Braille display. Layout marks of real
// writing (joiners in emoji) stay.
TEST(SocialPostHtml, ScriptsControlsAndDirectionOverridesAreNeverSpokenOrBrailled) {
    // A script or style element goes together with its contents and leaves no separator, and one
    // left open takes the rest of the text with it. A bell is removed whether written raw or as a
    // reference. Of an escape sequence only the control character goes, so "[2J" remains as
    // ordinary text. U+0085 counts as white space and becomes a blank, while U+009B just
    // disappears. The soft hyphen and the joiner between emoji must survive.
    const struct {
        const char* html;
        const char* one_line;
        const char* multi_line;
    } cases[] = {
        {"<p>Hi<script>alert(1)</script> there</p>", "Hi there", "Hi there"},
        {"<p>a<style>p{}</style>b</p><script>x", "ab", "ab"},
        {"<p>\u202eevil\u202c and \u2066iso\u2069</p>", "evil and iso", "evil and iso"},
        {"<p>ring\x07 bell&#7;\x1b[2J</p>", "ring bell[2J", "ring bell[2J"},
        {"<p>\u200fmark\u200e \u061c\u00adsoft</p>", "mark \u00adsoft", "mark \u00adsoft"},
        {"<p>C1\u0085next\u009b</p>", "C1 next", "C1 next"},
        {"<p>family \U0001F468\u200d\U0001F469</p>", "family \U0001F468\u200d\U0001F469",
         "family \U0001F468\u200d\U0001F469"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_to_text(c.html), c.one_line) << c.html;
        EXPECT_EQ(html_to_text(c.html, true), c.multi_line) << c.html;
    }
    auto status = status_with("<p>Look</p>");
    // Image descriptions come from the server as plain text and don't pass through as HTML, yet
    // they need the same characters removed.
    status["media_attachments"] =
        ordered_json::array({{{"type", "image"}, {"description", "a \u202ecat\x07"}}});
    EXPECT_EQ(display_post_text(status), "Look Image description: a cat");
}

TEST(SocialPostHtml, ImageWordsAndExtras) {
    auto status = status_with("<p>Look</p>");
    status["media_attachments"] =
        ordered_json::array({{{"type", "image"}, {"description", nullptr}},
                             {{"type", "video"}},
                             {{"type", "image"}, {"description", "  A  cat\non a mat "}}});
    // Numbers count images alone: the video is skipped, and the image with a null description
    // still takes number 1 although it adds no words. A post with a single image gets no number,
    // as the "alt" case below shows.
    EXPECT_EQ(status_image_text(status), "Image 2 description: A cat on a mat");
    EXPECT_EQ(display_post_text(status), "Look Image 2 description: A cat on a mat");
    status["media_attachments"][2]["description"] = "";
    // With no description left on either image, the text just says that something is attached,
    // without a count.
    EXPECT_EQ(status_image_text(status), "Image attached");
    status["media_attachments"] = ordered_json::array({{{"type", "image"}, {"alt", "Alt one"}}});
    EXPECT_EQ(status_image_text(status, true), "Image description: Alt one");
    // A value of the wrong type reads as no attachments instead of raising an error.
    status["media_attachments"] = "not a list";
    EXPECT_EQ(status_image_text(status), "");
    // The ends of the result are trimmed, but the body's own trailing blank stays in front of the
    // separator. An extra made of blanks adds no separator at all.
    EXPECT_EQ(append_status_extra(" body ", " extra ", true), "body \r\n\r\nextra");
    EXPECT_EQ(append_status_extra(" body ", "  "), "body");
    EXPECT_TRUE(is_image_path("/x/Photo.JPEG"));
    EXPECT_FALSE(is_image_path("/x/song.mp3"));
}

TEST(SocialPostText, QuotedPostsAndPendingQuotes) {
    auto quoted = status_with("<p>Quoted words</p>");
    quoted["account"] = {{"display_name", "Bea"}, {"acct", "bea"}};
    // The paragraph marked quote-inline repeats what the quote field holds. It has to be stripped
    // before the quoted post is appended, or Bea's post would be announced twice.
    auto status = status_with("<p>Mine</p><p class=\"quote-inline\">RE: Quoting Bea</p>");
    status["quote"] = {{"state", "accepted"}, {"quoted_status", quoted}};
    EXPECT_EQ(display_post_text(status), "Mine Quoted post by Bea: Quoted words");
    EXPECT_EQ(display_post_text(status, false, true),
              "Mine\r\n\r\nQuoted post by Bea\r\nQuoted words");

    auto pending = status_with("<p>Mine</p>");
    // The state is compared without regard to case but told as written, hence "Pending" with its
    // capital. With no quoted post to show, the state stands in its place, and an empty state
    // leaves the bare words "Quoted post".
    pending["quote"] = {{"state", "Pending"}, {"quoted_status", nullptr}};
    EXPECT_TRUE(quote_is_pending(pending));
    EXPECT_EQ(display_post_text(pending), "Mine Quoted post Pending");
    pending["quote"] = {{"state", "deleted"}};
    EXPECT_FALSE(quote_is_pending(pending));
    EXPECT_EQ(display_post_text(pending), "Mine Quoted post deleted");
    pending["quote"] = {{"state", ""}};
    EXPECT_EQ(display_post_text(pending), "Mine Quoted post");

    // Here the quoted post sits directly on the status, with no quote object around it. An account
    // without any name is told as "Unknown".
    auto old_form = status_with("<p>Mine</p>");
    old_form["quoted_status"] = status_with("<p>Older</p>");
    old_form["quoted_status"]["account"] = ordered_json::object();
    EXPECT_EQ(display_post_text(old_form), "Mine Quoted post by Unknown: Older");
}

TEST(SocialPostText, MentionsSentencesAndSpeechSafety) {
    // Condensing needs at least two leading mentions and some text after them. In "@a @b @c" the
    // last mention serves as that text, leaving "@a and one more. @c"; in "@a @b" this leaves one
    // leading mention, so nothing changes. A string that holds a line break is also returned as it
    // is.
    const std::pair<const char*, const char*> condensed[] = {
        {"@a @b @c Hello there", "@a and 2 more. Hello there"},
        {"  @a @b   Hello", "@a and one more. Hello"},
        {"@a @b @c", "@a and one more. @c"},
        {"@a @b", "@a @b"},
        {"@a Hello", "@a Hello"},
        {"@a @b Hello\nsecond line", "@a @b Hello\nsecond line"},
    };
    for (const auto& [in, out] : condensed) EXPECT_EQ(condense_leading_mentions(in), out) << in;
    auto status = status_with("<p>@a @b @c Hi</p><p>Second</p>");
    // Although condense_leading_mentions leaves strings with line breaks alone, the multi-line
    // display text still gets its leading mentions condensed.
    EXPECT_EQ(display_post_text(status, true, true), "@a and 2 more. Hi\r\n\r\nSecond");

    const std::string long_text = "word " + std::string(395, 'x');
    // 70 letters and 40 times " wordy" make 310 characters, and " end of a " brings that to 320.
    // The first full stop is character 345, so the sentence is too long and must be cut. The blank
    // before "a" is at index 317, which gives 317 characters plus the dots.
    std::string sentence(70, 'a');
    for (int i = 0; i < 40; ++i) sentence += " wordy";
    sentence += " end of a very long first sentence. Next.";
    const std::string first = first_sentence_text(sentence);
    EXPECT_LE(first.size(), 323u);
    EXPECT_EQ(first.substr(first.size() - 3), "...");
    // The first 320 characters end in a blank; the cut falls at the blank before.
    EXPECT_EQ(first, sentence.substr(0, 317) + "...");
    EXPECT_EQ(first_sentence_text("Wow!  Second one. Third."), "Wow!");
    // A closing quotation mark after the full stop still belongs to the sentence.
    EXPECT_EQ(first_sentence_text("He said \"stop.\" Then left."), "He said \"stop.\"");
    EXPECT_EQ(first_sentence_text("  "), "");
    // A limit of 0 means no limit: the 400 characters come back whole.
    EXPECT_EQ(first_sentence_text(long_text, 0), long_text);

    // A word that matches is spelled out with blanks between its characters, keeping its case,
    // while its neighbours stay whole. Near misses such as "Wednesday", "she's" and "juarx" pin
    // how narrow the patterns are; a wider pattern would start spelling out ordinary words.
    const std::pair<const char*, const char*> unsafe[] = {
        {"x'’re here", "x ' ’ r e here"},
        {"she's h'll've", "she's h ' l l ' v e"},
        {"unCosp noncosp", "u n C o s p n o n c o s p"},
        {"Wednesday Thesday", "Wednesday T h e s d a y"},
        {"Nie tzsche", "Nie t z s c h e"},
        {"at 10:30th", "at 1 0 : 3 0 t h"},
        {"caesur juaros juarx", "c a e s u r j u a r o s juarx"},
        {"safe words", "safe words"},
    };
    for (const auto& [in, out] : unsafe) EXPECT_EQ(speech_safe_display_text(in), out) << in;
}

TEST(SocialPostText, WebAddressesAndNonAscii) {
    EXPECT_EQ(remove_web_addresses_from_text("Read this: https://x.test/a?b=1 now."),
              "Read this: now.");
    // The blank before the comma closes up once the address is gone, and four line breaks in a row
    // shrink to two, which is one empty line.
    EXPECT_EQ(remove_web_addresses_from_text("See www.x.test , ok\r\n\r\n\r\n\r\n end "),
              "See, ok\r\n\r\nend");
    // Characters go whole, two bytes for the accented letter and four for the emoji, and the blank
    // that stood between them stays.
    EXPECT_EQ(remove_non_ascii_text("caf\xC3\xA9 \xF0\x9F\x98\x80!"), "caf !");
}

TEST(SocialPostText, LinksLeaveOutTheOwnPostAndPeopleAndEndWithTheCard) {
    // Left out are the post's own address, the link whose text is a mention, the anchor without an
    // address, Carl and the repeated address. A link with no text is labelled with its address.
    auto status = status_with(
        "<p><a href=\"https://host/@me/1\">self</a> <a href=\"https://x.test/A/\">Article</a> "
        "<a href=\"https://other.test/@bob\">@<span>bob</span></a> "
        "<a href=\"https://host/tags/cats\">#cats</a> <a>no href</a> "
        "<a href=\"https://m.test/users/carl\">Carl</a> <a href=\"https://e.test/x\"></a> "
        "<a href=\"https://x.test/A/\">again</a></p>");
    // Carl's link looks like any other by its text. It is recognised by matching this address,
    // which differs in the case of the host and in its final slash, so both sides must be
    // normalised before comparing.
    status["mentions"] = ordered_json::array({{{"url", "https://M.test/users/carl/"}}});
    status["card"] = {{"url", "https://card.test/c"}, {"title", "The card"}};
    const std::vector<Link> expected = {{"Article", "https://x.test/A/"},
                                        {"#cats", "https://host/tags/cats"},
                                        {"https://e.test/x", "https://e.test/x"},
                                        {"The card", "https://card.test/c"}};
    EXPECT_EQ(extract_external_links(status), expected);
    // Hashtag links move behind the others, even behind the card, and the rest keep their order.
    const std::vector<Link> ordered = {expected[0], expected[2], expected[3], expected[1]};
    EXPECT_EQ(prioritise_post_links(expected), ordered);
    // Scheme and host are lowered but the path keeps its case, %20 is decoded, and the final
    // slash, parameters, query and fragment are dropped. The result is for comparing; links handed
    // back keep their address as written.
    EXPECT_EQ(comparable_link_url(" HTTPS://X.Test/A%20B/;p?q#f "), "https://x.test/A B");
    EXPECT_EQ(comparable_link_url("x.test/a"), "https://x.test/a");

    // Links of the quoted post follow the outer post's own. The shared address is listed once,
    // under the outer label "mine" and not "m".
    auto quoting = status_with("<p><a href=\"https://mine.test/\">mine</a></p>");
    quoting["quote"] = {{"quoted_status", status_with("<p><a href=\"https://q.test/\">q</a> "
                                                      "<a href=\"https://mine.test/\">m</a></p>")}};
    EXPECT_EQ(extract_external_links(quoting),
              (std::vector<Link>{{"mine", "https://mine.test/"}, {"q", "https://q.test/"}}));
}

TEST(SocialPostText, UserNamesAndRecipients) {
    // A handle anywhere at the end of the entry wins over the display name before it, and loses
    // its leading @ but keeps its host. Without a handle the entry is returned unchanged.
    const std::pair<const char*, const char*> names[] = {
        {"  @alice ", "alice"},
        {"Alice Smith: @alice@host.test", "alice@host.test"},
        {"bob.b-c@example.social", "bob.b-c@example.social"},
        {"Reply to Carl @carl@h.example  ", "carl@h.example"},
        {"just words", "just words"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(username_from_entry(in), out) << in;
    // Recipients end up with exactly one @ whether they came with none or two.
    EXPECT_EQ(normalise_reply_recipients("@a b   @@c "), "@a @b @c");
    EXPECT_EQ(combine_reply_recipients("a @b", "  hello "), "@a @b hello");
    EXPECT_EQ(combine_reply_recipients(" ", " hello "), "hello");
    EXPECT_EQ(combine_reply_recipients("@a", ""), "@a");
}

TEST(SocialPlayableMedia, AudioAddressesStreamsAndAttachments) {
    // Rows that are audio also count as streams. The extension is read from the decoded path,
    // ignoring case and query, and needs a name before it, so "/.mp3" fails. Port 8000 makes a
    // stream only with a path behind it, and a port that is no number rules the address out.
    const struct {
        const char* url;
        bool audio;
        bool stream;
    } cases[] = {
        {"https://x.test/Show/EP1.MP3?token=1", true, true},
        {"http://x.test:8000/stream", false, true},
        {"http://x.test:8000/", false, false},
        {"http://x.test:port/mount", false, false},
        {"https://live.example/", false, true},
        {"https://x.test/listen-here", false, true},
        {"https://x.test/articles/news", false, false},
        {"ftp://x.test/a.mp3", false, false},
        {"https:///a.mp3", false, false},
        {"https://x.test/.mp3", false, false},
        {"https://x.test/a%2Eogg", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_likely_audio_url(c.url), c.audio) << c.url;
        EXPECT_EQ(is_possible_stream_url(c.url), c.stream) << c.url;
    }

    auto status = status_with(
        "<p><a href=\"http://radio.test:8000/live\">Live</a> "
        "<a href=\"https://x.test/ep.mp3\">Episode</a> <a "
        "href=\"https://x.test/ep.mp3\">dup</a></p>");
    status["media_attachments"] = ordered_json::array(
        {{{"type", "audio"}, {"url", " https://files.test/a/My%20Song.ogg "}},
         {{"type", "audio"}, {"url", ""}, {"remote_url", ""}},
         {{"type", "audio"}, {"url", "https://files.test/b"}, {"description", " Talk "}}});
    // Attachments come before links from the text, and the repeated episode is listed once. The
    // radio link is missing because a possible stream is offered only when nothing surer was
    // found, as stream_only shows below. A label is the trimmed description or else the decoded
    // file name, while the address keeps its %20.
    EXPECT_EQ(extract_playable_media(status),
              (std::vector<Link>{{"My Song.ogg", "https://files.test/a/My%20Song.ogg"},
                                 {"Talk", "https://files.test/b"},
                                 {"Episode", "https://x.test/ep.mp3"}}));
    // The path ends in a slash, so there is no file name to use and the label falls back to the
    // number passed in.
    EXPECT_EQ(media_attachment_label({{"url", "https://f.test/dir/"}}, 3), "Audio attachment 3");

    auto stream_only = status_with("<p><a href=\"http://radio.test:8000/live\">Live</a></p>");
    EXPECT_EQ(extract_playable_media(stream_only),
              (std::vector<Link>{{"Live", "http://radio.test:8000/live"}}));
}

}  // namespace
