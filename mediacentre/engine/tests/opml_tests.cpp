/*
 * Checks that podcast feeds survive being written as OPML and read back, that the importer copes
 * with foreign OPML, and that submitting a stream fails unless the server confirms it. The OPML
 * tests write files into a fresh folder and pass their paths to the parser, comparing whole feed
 * lists so that order counts too. The submission test runs a loopback server whose handler shares
 * local variables with the test body, which lets the test change the reply between calls and
 * inspect the query that arrived.
 */
#include "mediacentre/engine/opml.h"

#include <gtest/gtest.h>

#include "mediacentre/engine/stream_submission.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/engine/web_xml.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

// Turns the parser's exception into text so a test can compare the exact message; "(none)" means
// the parse did not throw.
std::string import_error(const fs::path& path) {
    try {
        parse_opml_feeds(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(Opml, ExportThenImportRoundTrips) {
    // Deliberately out of title order, and the first feed holds the characters that need escaping
    // inside an XML attribute: ampersand, both quotes and angle brackets.
    const std::vector<PodcastFeed> feeds = {{"zebra & \"co\" <x>", "https://z/feed?a=1&b='2'", ""},
                                            {"\xc3\x89"
                                             "cole",
                                             "http://e/feed", ""},
                                            {"apple", "https://a/feed", ""}};
    const std::string opml = build_opml(feeds);
    EXPECT_EQ(opml.substr(0, opml.find("  <body>")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
              "    <title>Quilmo Media Centre Podcasts</title>\n  </head>\n");
    EXPECT_NE(opml.find("    <outline text=\"apple\" title=\"apple\" type=\"rss\" "
                        "xmlUrl=\"https://a/feed\" />\n"),
              std::string::npos);
    EXPECT_NE(opml.find("text=\"zebra &amp; &quot;co&quot; &lt;x&gt;\""), std::string::npos);
    EXPECT_NE(opml.find("xmlUrl=\"https://z/feed?a=1&amp;b=&#x27;2&#x27;\""), std::string::npos);
    EXPECT_NE(build_opml({{"Rock & Roll's Best", "https://r/feed", ""}})
                  .find("text=\"Rock &amp; Roll&#x27;s Best\""),
              std::string::npos);
    // The closing tags with their indent and newlines are exactly 18 bytes: 10 for the body line
    // and 8 for the opml line.
    EXPECT_EQ(opml.substr(opml.size() - 18), "  </body>\n</opml>\n");

    const fs::path file = fresh_folder("opml") / "export.opml";
    write_bytes(file, opml);
    // The accented capital starts with byte 0xC3 in UTF-8, so it sorts after "zebra".
    EXPECT_EQ(parse_opml_feeds(file),
              (std::vector<PodcastFeed>{feeds[2], feeds[0], feeds[1]}));  // casefolded title order
}

TEST(Opml, ImportWalksCategoriesAndSkipsNonFeeds) {
    const fs::path folder = fresh_folder("opml-in");
    // Byte 0xE9 is an accented e in the declared ISO-8859-1 and must come back as the UTF-8 pair
    // C3 A9. The first feed also has a lower-case attribute name and spaces around its address.
    write_bytes(folder / "in.opml",
                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<opml version=\"1.1\"><body>"
                "<outline text=\"News\"><outline text=\"Caf\xe9\" xmlurl=\" https://c/feed \"/>"
                "<outline title=\"\" text=\"\" xmlUrl=\"https://bare/feed\"/></outline>"
                "<outline text=\"ftp\" xmlUrl=\"ftp://x\"/><outline title=\"Again\" "
                "xmlUrl=\"https://c/feed\"/>"
                "</body></opml>");
    // Results keep document order, a feed with blank titles takes its address as title, the ftp
    // entry is dropped, and the repeated address stays as a second feed.
    EXPECT_EQ(parse_opml_feeds(folder / "in.opml"),
              (std::vector<PodcastFeed>{{"Caf\xc3\xa9", "https://c/feed", ""},
                                        {"https://bare/feed", "https://bare/feed", ""},
                                        {"Again", "https://c/feed", ""}}));
    write_bytes(folder / "none.opml", "<opml><body><outline text=\"x\"/></body></opml>");
    EXPECT_EQ(import_error(folder / "none.opml"), "No podcast feeds were found in the OPML file.");
    write_bytes(folder / "bad.opml", "<opml><body>");
    EXPECT_THROW(parse_opml_feeds(folder / "bad.opml"), XmlParseError);
    write_bytes(folder / "xxe.opml",
                "<!DOCTYPE opml [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><opml><body>"
                "<outline title=\"T&x;\" xmlUrl=\"https://t/feed\"/></body></opml>");
    // Two outcomes pass: the parser rejects the document, or it returns the feed with at most one
    // byte after the "T", so the entity did not pull in the file's text.
    try {
        const auto feeds = parse_opml_feeds(folder / "xxe.opml");
        EXPECT_EQ(feeds.size(), 1u);
        EXPECT_LT(feeds[0].title.size(), 3u);
    } catch (const XmlParseError&) {
    }
    // A DTD's default attribute is not in the document: it names no feed and no title.
    write_bytes(
        folder / "dtd.opml",
        "<!DOCTYPE opml [<!ATTLIST outline xmlUrl CDATA \"https://invented/feed\" "
        "title CDATA \"Invented\">]><opml><body><outline text=\"Own\" xmlUrl=\"https://own/feed\"/>"
        "<outline text=\"Category\"/></body></opml>");
    // Applying the declared defaults would turn the "Category" outline into a second feed.
    EXPECT_EQ(parse_opml_feeds(folder / "dtd.opml"),
              (std::vector<PodcastFeed>{{"Own", "https://own/feed", ""}}));
}

TEST(StreamSubmission, NeedsTheServersConfirmation) {
    LoopbackServer server;
    httplib::Params sent;
    std::string answer = "Result: Success";
    server.server().Get("/quilmo/MediaCentre/CustomStream.php",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            sent = req.params;
                            res.set_content(answer, "text/plain");
                        });
    server.start();
    // Must come before the first submission, so that the request reaches the handler above.
    point_services_at(server.base());
    EXPECT_EQ(submit_custom_stream("My Radio", "https://s/live?a=1", "None"), "Result: Success");
    EXPECT_EQ(sent.find("name")->second, "My Radio");
    EXPECT_EQ(sent.find("url")->second, "https://s/live?a=1");
    // The category "None" travels as an empty value, while "Jazz" below is sent as it is.
    EXPECT_EQ(sent.find("category")->second, "");
    answer = "saved?";
    try {
        submit_custom_stream("a", "https://b", "Jazz");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The server did not confirm that the stream was saved.");
    }
    // The request did reach the server; the exception came from judging its reply.
    EXPECT_EQ(sent.find("category")->second, "Jazz");
}

}  // namespace
}  // namespace quilmo::media
