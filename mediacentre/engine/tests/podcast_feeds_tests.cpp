/*
 * Feeds written in the tests are read into episodes, previews and search results, first from
 * strings and then over HTTP from a loopback server. The plain tests hand text straight to the
 * parser. The online tests use a fixture whose request handlers read its members when a request
 * comes in, so a test sets the reply first and fetches afterwards. The search parameters come back
 * the same way, through a member the handler fills. One feed generator serves both groups.
 */
#include "mediacentre/engine/podcast_feeds.h"

#include <chrono>

#include <gtest/gtest.h>

#include "mediacentre/engine/podcast_search.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/engine/web_xml.h"

namespace quilmo::media {
namespace {

using namespace quilmo::media::testing;

// The declaration says ISO-8859-1, in which byte 0xFF is a letter, yet the tests expect U+FFFD for
// it: the reader takes the bytes as UTF-8 whatever is declared. The channel is left open, so each
// user must add its items and the closing tags.
const std::string RSS_OPEN =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
    "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
    "xmlns:media=\"http://search.yahoo.com/mrss/\">"
    "<channel><title> Big Show </title><description>All about it</description>\n";

// Five kinds of item in turn: media:content standing in for an empty enclosure;
// an ftp enclosure (skipped, not replaced); all three notes elements; no audio
// (skipped); a title with a byte that is not UTF-8.
std::string generated_feed(int items) {
    std::string feed = RSS_OPEN;
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        // 23:30 at -0800 is already 5 March in UTC, so this date shows whether the feed's own day
        // is kept.
        feed += "<item><link>https://show/" + n +
                "</link><pubDate>Mon, 04 Mar 2024 23:30:00 -0800</pubDate>";
        // Remainders 0, 2 and 4 give an episode, 1 and 3 give none: 5000 items make 3000 episodes.
        switch (i % 5) {
            case 0:
                // The enclosure's address is a single space, which counts as empty once trimmed.
                // The address in media:content has spaces round it and must come out without them.
                feed += "<title>Episode " + n +
                        " &amp; friends</title><enclosure url=\" \"/>"
                        "<media:content url=\" https://cdn/" +
                        n +
                        ".mp3 \" type=\"audio/mpeg\"/>"
                        "<itunes:duration>1:02:03</itunes:duration><description>Plain " +
                        n + "</description>";
                break;
            case 1:
                // The media:content address would do for an episode, so a title starting with
                // "Ftp" in the result means the reader fell back for more than an empty enclosure.
                feed += "<title>Ftp " + n + "</title><enclosure url=\"ftp://x/" + n +
                        ".mp3\"/>"
                        "<media:content url=\"https://cdn/" +
                        n + ".mp3\"/>";
                break;
            case 2:
                // The three notes elements hold different words, so the result shows which one was
                // taken.
                feed += "<title>Notes " + n + "</title><enclosure url=\"https://cdn/" + n +
                        ".m4a\" length=\"1\"/>"
                        "<content:encoded><![CDATA[<p>Rich <b>" +
                        n +
                        "</b></p><p>Second</p>]]></content:encoded>"
                        "<description>Short</description><itunes:summary>Summary</itunes:summary>"
                        "<itunes:duration>90</itunes:duration>";
                break;
            case 3:
                feed += "<title>No audio " + n + "</title><description>Nothing</description>";
                break;
            default:
                // The space after \xff also ends the hex escape; a letter b right behind it would
                // be read as another hex digit.
                feed += "<title>Broken \xff byte " + n + "</title><enclosure url=\"http://cdn/" +
                        n +
                        ".mp3\"/>"
                        "<itunes:summary>Only summary</itunes:summary>";
        }
        feed += "</item>\n";
    }
    return feed + "</channel></rss>\n";
}

TEST(PodcastFeedReader, FiveThousandItemFeedGivesTheRightEpisodes) {
    const std::string body = generated_feed(5000);
    const auto start = std::chrono::steady_clock::now();
    // The channel has a title of its own, so "Subscribed" must not appear in the result.
    const auto [title, episodes] =
        parse_podcast_episodes(body, PodcastFeed{"Subscribed", "https://feed", ""});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(title, "Big Show");
    // Three of every five items, as counted above. The assertion stops the test before the indexes
    // below could run past a shorter list.
    ASSERT_EQ(episodes.size(), 3000u);

    const PodcastEpisode& first = episodes[0];
    EXPECT_EQ(first.title, "Episode 0 & friends");
    EXPECT_EQ(first.audio_url, "https://cdn/0.mp3");
    EXPECT_EQ(first.pub_date, "04 March 2024");
    EXPECT_EQ(first.description, "Plain 0");
    // Notes without markup serve as both the plain and the HTML text.
    EXPECT_EQ(first.html_description, "Plain 0");
    EXPECT_EQ(first.podcast_title, "Big Show");
    EXPECT_EQ(first.page_url, "https://show/0");
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds, held in milliseconds.
    EXPECT_EQ(first.duration_ms, 3723000);
    EXPECT_FALSE(first.is_new);

    const PodcastEpisode& rich = episodes[1];
    EXPECT_EQ(rich.title, "Notes 2");
    EXPECT_EQ(rich.audio_url, "https://cdn/2.m4a");
    // The HTML text keeps its markup, while the plain text below turns the end of a paragraph into
    // a blank line. content:encoded wins over the description and the summary.
    EXPECT_EQ(rich.html_description, "<p>Rich <b>2</b></p><p>Second</p>");
    EXPECT_EQ(rich.description, "Rich 2\n\nSecond");
    EXPECT_EQ(rich.duration_ms, 90000);

    const PodcastEpisode& broken = episodes[2];
    // EF BF BD is U+FFFD in UTF-8; the rest of the title survives the bad byte.
    EXPECT_EQ(broken.title, "Broken \xef\xbf\xbd byte 4");
    EXPECT_EQ(broken.description, "Only summary");
    // No duration element reads as zero.
    EXPECT_EQ(broken.duration_ms, 0);

    // 4999 leaves remainder 4, so the very last item is an episode and a feed cut short would show
    // here.
    EXPECT_EQ(episodes.back().title, "Broken \xef\xbf\xbd byte 4999");
    // With start position 0, rfind looks at the beginning of the title and nowhere else.
    for (const auto& e : episodes) EXPECT_EQ(e.title.rfind("Ftp", 0), std::string::npos);
}

TEST(PodcastFeedReader, QueryMatchesTitleOrPlainNotes) {
    const std::string body =
        RSS_OPEN +
        "<item><title>Daily News</title><enclosure url=\"https://a/1.mp3\"/></item>"
        "<item><title>Other</title><enclosure url=\"https://a/2.mp3\"/>"
        "<description>&lt;span class=\"news\"&gt;sport&lt;/span&gt;</description></item>"
        "<item><title>Third</title><enclosure url=\"https://a/3.mp3\"/>"
        "<description>The NEWS today</description></item>"
        "<item><title></title><enclosure url=\"https://a/4.mp3\"/></item></channel></rss>";
    // The query is trimmed and matched without regard to case. The second item has "news" in an
    // attribute of its escaped markup, which is gone from the plain notes, so it does not match;
    // "NEWS" in the third does.
    const auto [title, found] = parse_podcast_episodes(body, {}, "  news ");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].title, "Daily News");
    EXPECT_EQ(found[1].title, "Third");
    EXPECT_EQ(parse_podcast_episodes(body, {}).second.back().title, "Unknown episode");

    const std::string untitled =
        "<rss><channel><item><enclosure url=\"https://a/1.mp3\"/></item></channel></rss>";
    // With no channel title the subscription's own title steps in, both for the feed and for its
    // episodes.
    EXPECT_EQ(parse_podcast_episodes(untitled, PodcastFeed{"Mine", "u", ""}).first, "Mine");
    EXPECT_EQ(
        parse_podcast_episodes(untitled, PodcastFeed{"Mine", "u", ""}).second[0].podcast_title,
        "Mine");
}

TEST(PodcastFeedReader, OnlyRssWithAPlainChannel) {
    for (const char* feed : {
             "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title></feed>",
             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
             "xmlns=\"http://purl.org/rss/1.0/\"><channel><title>R</title></channel></rdf:RDF>",
         }) {
        try {
            parse_podcast_episodes(feed, {});
            ADD_FAILURE() << feed;
        } catch (const std::runtime_error& e) {
            // Both feeds are well-formed XML, so the text is compared to tell a refusal of the
            // format from another runtime_error.
            EXPECT_STREQ(e.what(), NOT_RSS_MESSAGE);
        }
        EXPECT_THROW(parse_podcast_preview(feed), std::runtime_error);
    }
    // Text that is cut off or is no XML fails as a parse error, before the kind of feed matters.
    EXPECT_THROW(parse_podcast_episodes("<rss><channel>", {}), XmlParseError);
    EXPECT_THROW(parse_podcast_episodes("not xml at all", {}), XmlParseError);
}

TEST(PodcastFeedReader, EntitiesAndDtdsAreNeverExpandedOrFetched) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">";
    std::string prev = "a";
    // Each entity names the one before it ten times. "a" is 10 letters, b0 is 100, and b8, reached
    // after nine rounds, would be ten billion.
    for (int i = 0; i < 9; ++i) {
        const std::string name = "b" + std::to_string(i);
        laughs += "<!ENTITY " + name + " \"" + std::string() + "&" + prev + ";&" + prev + ";&" +
                  prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev +
                  ";&" + prev + ";&" + prev + ";\">";
        prev = name;
    }
    // The xxe entity points to a local file. The item's title must come out as plain "X", with
    // nothing of that file behind it.
    laughs += "<!ENTITY xxe SYSTEM \"file:///etc/hostname\">]>\n<rss><channel><title>T&" + prev +
              ";</title><item><title>X&xxe;</title><enclosure "
              "url=\"https://a/1.mp3\"/></item></channel></rss>";
    const auto start = std::chrono::steady_clock::now();
    try {
        const auto [title, episodes] = parse_podcast_episodes(laughs, {});
        // The bound accepts the reference kept as text or dropped, but not its expansion.
        EXPECT_LT(title.size(), 100u);
        ASSERT_EQ(episodes.size(), 1u);
        EXPECT_EQ(episodes[0].title, "X");
    } catch (const XmlParseError&) {
        // Refusing the document is as good as not expanding it.
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_THROW(parse_outside_xml(std::string(MAX_OUTSIDE_XML_BYTES + 1, ' ')), XmlParseError);
}

// A default that the document's DTD declares for `url` invents no episode; a date
// that cannot be read is kept as it is and the rest of the feed still reads.
TEST(PodcastFeedReader, OddItemsInventNothingAndFailNothing) {
    const std::string feed =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ATTLIST enclosure url CDATA "
        "\"https://invented/x.mp3\">"
        "<!ATTLIST content url CDATA \"https://invented/y.mp3\">]>\n"
        "<rss xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>T</title>"
        "<item><title>No audio</title><enclosure type=\"audio/mpeg\"/><media:content "
        "type=\"audio/mpeg\"/></item>"
        "<item><title>Odd</title><pubDate>Mon, 04 Mar 2024 99999999999999999999:30:00 "
        "+0000</pubDate>"
        "<enclosure url=\"https://own/1.mp3\"/></item>"
        "<item><title>Fine</title><pubDate>Tue, 05 Mar 2024 10:00:00 GMT</pubDate>"
        "<enclosure url=\"https://own/2.mp3\"/></item></channel></rss>";
    const auto [title, episodes] = parse_podcast_episodes(feed, {});
    // Three items, two episodes: with the declared defaults applied, the first item would gain an
    // address and make a third.
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0].audio_url, "https://own/1.mp3");
    // The hour has too many digits for an integer, so the text comes back whole instead of raising
    // an error.
    EXPECT_EQ(episodes[0].pub_date, "Mon, 04 Mar 2024 99999999999999999999:30:00 +0000");
    EXPECT_EQ(episodes[1].pub_date, "05 March 2024");
}

// Gives each test a loopback server of its own. GoogleTest builds a new fixture for each test, so
// a reply changed in one does not reach the next.
class PodcastOnline : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server_.server();
        s.Get("/feed.xml", [](const httplib::Request& req, httplib::Response& res) {
            // The body is sent with the 403 as well, so a wrong User-Agent shows itself through
            // the status, not through missing text.
            if (req.get_header_value("User-Agent") != HTTP_USER_AGENT) res.status = 403;
            res.set_content(
                RSS_OPEN +
                    "<item><title>One</title><description>&lt;b&gt;Bold&lt;/b&gt;</description></"
                    "item>"
                    "<item><title>Two</title><itunes:summary>Sum</itunes:summary></item>"
                    "<item/><item/><item/><item><title>Six</title></item></channel></rss>",
                "application/rss+xml");
        });
        s.Get("/pieces.xml", [this](const httplib::Request&, httplib::Response& res) {
            // The provider goes on running after this handler has returned, so it shares ownership
            // of a copy instead of pointing at the member.
            auto body = std::make_shared<std::string>(pieces_body_);
            res.set_chunked_content_provider(
                "application/rss+xml", [body](std::size_t offset, httplib::DataSink& sink) {
                    // A byte at a time, so sequences, references and tags are cut everywhere
                    // (long bodies in short odd pieces).
                    const std::size_t piece = body->size() < 65536 ? 1 : 4093;
                    // The offset is the number of bytes already sent. The last piece is cut to
                    // what remains, and done() ends the reply once nothing is left.
                    if (offset < body->size())
                        sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                    else
                        sink.done();
                    return true;
                });
        });
        // This channel has no title and no description, and the itunes prefix is declared on the
        // element that uses it.
        s.Get("/bare.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<rss><channel><itunes:summary "
                "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
                "S</itunes:summary></channel></rss>",
                "text/xml");
        });
        s.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
            // The parameters are already decoded here, so a test can compare them with the words
            // it searched for.
            query_ = req.params;
            res.set_content(search_reply_, "text/javascript; charset=utf-8");
        });
        // The routes are in place before the server starts, and the services get its address
        // afterwards, so that the iTunes search reaches the /search route above.
        server_.start();
        point_services_at(server_.base());
    }
    LoopbackServer server_;
    httplib::Params query_;
    std::string pieces_body_;
    // Two of the four results are usable: the second has no feed address and the third an empty
    // name. The first falls back from an empty description to the short one, the last to its
    // censored name.
    std::string search_reply_ = R"({"resultCount":4,"results":[
        {"collectionName":" Show A ","feedUrl":"https://a/feed","artistName":"Ann","description":"",
         "shortDescription":"<i>Short</i> one"},
        {"collectionName":"No feed","artistName":"B"},
        {"collectionName":"","feedUrl":"https://c/feed"},
        {"collectionName":"Show D","feedUrl":"http://d/feed","collectionCensoredName":"Show D censored"}]})";
};

TEST_F(PodcastOnline, PreviewAndEpisodesOverTheWire) {
    const PodcastPreview preview = fetch_podcast_preview(server_.url("/feed.xml"));
    EXPECT_EQ(preview.title, "Big Show");
    EXPECT_EQ(preview.description, "All about it");
    // The feed has six items, with "Six" in last place; a preview stops after five. Items without
    // audio count here.
    ASSERT_EQ(preview.episodes.size(), 5u);
    // The escaped tags are decoded first and then stripped, which leaves "Bold".
    EXPECT_EQ(preview.episodes[0], (std::pair<std::string, std::string>{"One", "Bold"}));
    EXPECT_EQ(preview.episodes[1], (std::pair<std::string, std::string>{"Two", "Sum"}));
    EXPECT_EQ(preview.episodes[2], (std::pair<std::string, std::string>{"Unknown episode", ""}));

    const PodcastPreview bare = fetch_podcast_preview(server_.url("/bare.xml"));
    EXPECT_EQ(bare.title, "Unknown Podcast");
    EXPECT_EQ(bare.description, "S");
    // The same feed gives a preview but no episodes, as none of its items has an enclosure.
    EXPECT_TRUE(
        fetch_podcast_episodes(PodcastFeed{"x", server_.url("/feed.xml"), ""}).second.empty());
    // No route answers this path, so the failure is reported as an HTTP status and not as bad XML.
    EXPECT_THROW(fetch_podcast_preview(server_.url("/missing")), HttpStatusError);
    EXPECT_THROW(fetch_podcast_episodes(PodcastFeed{"x", server_.url("/missing"), ""}),
                 HttpStatusError);
}

// A feed is read as it arrives: where the pieces end changes nothing, and each text is the
// element's own.
TEST_F(PodcastOnline, AFeedInPiecesReadsAsItsWholeBody) {
    // Two-byte characters make 400000 bytes here, and the escaped text below has 7 bytes a round,
    // 420000 in all. Both are long enough for the 4093-byte pieces. As 4093 is odd, the cuts in a
    // run of two-byte characters fall by turns between two characters and inside one.
    std::string many_e_acute, escaped_e_acutes, unescaped_e_acutes;
    for (int i = 0; i < 200000; ++i) many_e_acute += "\xC3\xA9";
    for (int i = 0; i < 60000; ++i) {
        escaped_e_acutes += "\xC3\xA9&amp;";
        unescaped_e_acutes += "\xC3\xA9&";
    }
    auto titled = [](const std::string& title) {
        return "<rss><channel><title>" + title +
               "</title><item><enclosure url=\"https://a/1.mp3\"/></item></channel></rss>";
    };
    const struct {
        std::string feed;
        // A sequence cut short becomes one U+FFFD, not one for each byte: E2 82 before a space
        // gives a single mark. A leading byte order mark is skipped. "Own <b>bold</b> tail" gives
        // "Own", the text before the first child, and a second title element changes nothing.
        std::string title;
        // The address of the first episode. In the case with two enclosures in one item the first
        // is empty and the second is not tried, so the next item's 3.mp3 comes first. Both &amp;
        // and &#38; in an address are read as "&".
        std::string audio;
    } cases[] = {
        {titled("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA7"),
         "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA7", "https://a/1.mp3"},
        {titled("x\xE2\x82 y\xF0\x9F z\xC3"), "x\xEF\xBF\xBD y\xEF\xBF\xBD z\xEF\xBF\xBD",
         "https://a/1.mp3"},
        {"\xEF\xBB\xBF<rss><channel><title>Marked</title><item><enclosure "
         "url=\"https://a/1.mp3?x=1&amp;y=2&#38;z\"/></item></channel></rss>",
         "Marked", "https://a/1.mp3?x=1&y=2&z"},
        {"<rss><channel><title>Own <b>bold</b> tail</title><title>Second</title><item><enclosure "
         "url=\"\"/><enclosure url=\"https://a/2.mp3\"/></item><item><enclosure "
         "url=\"https://a/3.mp3\"/></item></channel><channel><item><enclosure "
         "url=\"https://a/4.mp3\"/></item></channel></rss>",
         "Own", "https://a/3.mp3"},
        {generated_feed(400), "Big Show", "https://cdn/0.mp3"},
        // Long enough that the reader's own pieces end inside a character: CDATA, text, and
        // text of references (which libxml2 is handed otherwise).
        {titled("<![CDATA[" + many_e_acute + "]]>"), many_e_acute, "https://a/1.mp3"},
        {titled("a" + many_e_acute), "a" + many_e_acute, "https://a/1.mp3"},
        {titled(escaped_e_acutes), unescaped_e_acutes, "https://a/1.mp3"},
    };
    // The same feed record goes to both readers, so a title taken from it would be equal on both
    // sides.
    const PodcastFeed pieces{"x", server_.url("/pieces.xml"), ""};
    for (const auto& c : cases) {
        // The whole body is checked against the written values first and then serves as the
        // measure for the fetched one.
        const auto whole = parse_podcast_episodes(c.feed, pieces);
        EXPECT_EQ(whole.first, c.title);
        ASSERT_FALSE(whole.second.empty()) << c.title;
        EXPECT_EQ(whole.second[0].audio_url, c.audio);
        // This must come before the fetch, since the handler copies the member when the request
        // arrives.
        pieces_body_ = c.feed;
        EXPECT_EQ(fetch_podcast_episodes(pieces), whole) << c.title;
    }
}

TEST_F(PodcastOnline, ItunesSearchSendsTheKeysAndKeepsUsableResults) {
    // Unless it is encoded, the "&" would end the term and start a new parameter.
    const auto results = search_itunes_podcasts("rock & roll");
    EXPECT_EQ(query_.find("term")->second, "rock & roll");
    EXPECT_EQ(query_.find("media")->second, "podcast");
    EXPECT_EQ(query_.find("entity")->second, "podcast");
    EXPECT_EQ(query_.find("limit")->second, "50");
    ASSERT_EQ(results.size(), 2u);
    // The name loses its outer spaces and the short description its tags.
    EXPECT_EQ(results[0], (PodcastSearchResult{"Show A", "https://a/feed", "Ann", "Short one"}));
    EXPECT_EQ(results[1].description, "Show D censored");

    // A reply without a results list means nothing was found and is no error.
    search_reply_ = R"({"resultCount":0})";
    EXPECT_TRUE(search_itunes_podcasts("x").empty());
    // A raw 0xFF byte is not UTF-8, and the HTML further down is not JSON. Both throw, so a broken
    // reply cannot be taken for an empty search.
    search_reply_ = "{\"results\":[{\"collectionName\":\"\xff\"}]}";
    EXPECT_ANY_THROW(search_itunes_podcasts("x"));
    search_reply_ = "<html>";
    EXPECT_ANY_THROW(search_itunes_podcasts("x"));
}

}  // namespace
}  // namespace quilmo::media
