/*
 * Runs the station searches and the playlist resolver against a loopback server that plays the
 * station list, both online directories and the tune-in hosts. SetUp registers the routes, starts
 * the server and points the engine's web addresses at it, so a search in a test ends in one of the
 * stub handlers. The directory handlers note the raw request target in targets_ and answer from
 * member texts, which a test may replace between calls. Results are checked both ways: what was
 * asked on the wire, and which stations came back, in what order.
 */
#include "mediacentre/engine/station_search.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"

namespace quilmo::media {
namespace {

using namespace quilmo::media::testing;

// The directory handlers capture this and read the reply members when a request arrives, so a test
// that assigns radio_browser_ or shoutcast_ changes the next answer without registering the route
// again.
class StationSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        update_data_paths(fresh_folder("search"));
        auto& s = server_.server();
        s.Get("/quilmo/MediaCentre/radio_stations.json",
              [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(
                      R"([{"name":"Jazz Local","category":"Jazz","stream_url":"https://X/Stream"},
                                {"name":"Talk","category":"News","stream_url":"https://talk"}])",
                      "application/json");
              });
        s.Get(R"(/json/stations/byname/(.*))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  // The target is kept as it was sent, before percent-decoding; the decoded path
                  // would hide whether a slash or a dot had been escaped.
                  targets_.push_back(req.target);
                  res.set_content(radio_browser_, "application/json");
              });
        s.Get(R"(/legacy/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            targets_.push_back(req.target);
            // The five genre elements test the clean-up: " Rock" trims to a second Rock, and an
            // empty or absent name gives nothing, which leaves two genres.
            if (req.matches[1] == "genrelist")
                res.set_content(
                    "<genrelist><genre name=\"Rock\"/><genre name=\" Rock\"/><genre name=\"\"/>"
                    "<genre name=\"ambient\"/><genre/></genrelist>",
                    "text/xml");
            else
                res.set_content(shoutcast_, "text/xml");
        });
        s.Get("/tune/x.pls", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[playlist]\nNumberOfEntries=1\nFile1=http://s/1\n", "audio/x-scpls");
        });
        s.Get("/tune/empty.M3U", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("#EXTM3U\n", "audio/x-mpegurl");
        });
        s.Get("/tune/endless.pls", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'x'), "audio/mpeg");
        });
        s.Get("/tune/long.pls", [](const httplib::Request&, httplib::Response& res) {
            std::string body = "[playlist]\n";
            while (body.size() < 262000) body += "; padding line\n";
            body += "File1=http://s/within\n";  // still inside the first 262144 bytes
            while (body.size() < 300000) body += "; more padding\n";
            res.set_content(body + "File2=http://s/beyond\n", "audio/x-scpls");
        });
        server_.start();
        point_services_at(server_.base());
    }

    // Starts from the settings in force and changes one field, so the rest of them stay as SetUp
    // left them.
    void set_key(const std::string& key) {
        WebServiceSettings s = web_service_settings();
        s.shoutcast_api_key = key;
        set_web_service_settings(s);
    }

    LoopbackServer server_;
    std::vector<std::string> targets_;
    // Each record stands for one rule: Dup repeats a local stream in other letter case, Swing has
    // only the unresolved address, Bare has no tags, Hop supplies a hyphenated first tag, and the
    // last two fall out for want of a name or of an http address.
    std::string radio_browser_ = R"([
        {"name":"Dup","url_resolved":"https://x/stream","url":"","tags":"jazz"},
        {"name":" Swing ","url_resolved":"","url":"https://x/swing","tags":" jazz, swing"},
        {"name":"Bare","url_resolved":"http://bare","tags":""},
        {"name":"Hop","url":"http://hop","tags":"hip-hop,80s"},
        {"name":"","url":"http://noname"},
        {"name":"Ftp","url":"ftp://f"}])";
    std::string shoutcast_ =
        "<stationlist><tunein base=\"/sbin/tunein-station.pls\" "
        "base-m3u=\"/sbin/tunein-station.m3u\"/>"
        "<station name=\" Rock One \" id=\"12 3\"/><station name=\"No id\"/>"
        "<station name=\"Jazz Local\" id=\"9\"/></stationlist>";
};

TEST_F(StationSearchTest, CombinedSearchKeepsEachStreamOnce) {
    auto stations = search_online_directories("jazz");
    ASSERT_EQ(stations.size(), 4u);  // no SHOUTcast key: that source is left out
    EXPECT_EQ(stations[0], (Station{"Jazz Local", "Jazz", "https://X/Stream", "Quilmo"}));
    EXPECT_EQ(stations[1], (Station{"Swing", "Jazz", "https://x/swing", "Radio Browser"}));
    EXPECT_EQ(stations[2], (Station{"Bare", "Online Directory", "http://bare", "Radio Browser"}));
    EXPECT_EQ(stations[3].category, "Hip-Hop");
    EXPECT_EQ(targets_.back(), "/json/stations/byname/jazz?hidebroken=true&limit=50");

    set_key("KEY1234567890abc");
    // No local station matches this text, so Dup stays and Radio Browser gives four stations.
    // SHOUTcast adds the two that have an id, hence six. In its query a space becomes a plus sign
    // and the ampersand %26.
    stations = search_online_directories("rock & roll");
    EXPECT_EQ(targets_.back(), "/legacy/stationsearch?k=KEY1234567890abc&search=rock+%26+roll");
    ASSERT_EQ(stations.size(), 6u);
    EXPECT_EQ(stations[0].name, "Dup");  // no local match to win over it this time
    EXPECT_EQ(stations[4],
              (Station{"Rock One", "Shoutcast",
                       "http://tunein.test/sbin/tunein-station.m3u?id=12%203", "Shoutcast"}));
    EXPECT_EQ(stations[5].name, "Jazz Local");
    EXPECT_EQ(search_local_stations("  "), std::vector<Station>{});
    // The local search also looks at the category and ignores case: NEWS finds Talk through its
    // category News.
    EXPECT_EQ(search_local_stations("NEWS").size(), 1u);
}

// The typed text has to remain a single path segment. A lone "." or ".." is escaped because an
// address parser would take it as a step in the path; in "../stats" escaping the slash is enough,
// so the dots stay. A space becomes %20 here, not a plus sign.
TEST_F(StationSearchTest, RadioBrowserQueryCannotLeaveItsPath) {
    const std::pair<const char*, const char*> cases[] = {{"a/b", "a%2Fb"},
                                                         {"..", "%2E%2E"},
                                                         {".", "%2E"},
                                                         {"../stats", "..%2Fstats"},
                                                         {"caf\xc3\xa9 fm", "caf%C3%A9%20fm"},
                                                         {"a.b-c_d~", "a.b-c_d~"}};
    for (const auto& [query, path] : cases)
        EXPECT_EQ(radio_browser_query_path(query), path) << query;
    search_radio_browser("../../x");
    EXPECT_EQ(targets_.back(), "/json/stations/byname/..%2F..%2Fx?hidebroken=true&limit=50");

    // A JSON object in place of the list counts as no stations, while a byte that is not UTF-8
    // makes the parse throw.
    radio_browser_ = R"({"error":"x"})";
    EXPECT_TRUE(search_radio_browser("x").empty());
    radio_browser_ = "[{\"name\":\"\xff\"}]";
    EXPECT_ANY_THROW(search_radio_browser("x"));
}

TEST_F(StationSearchTest, ShoutcastNeedsAKeyAndGivesGenres) {
    const size_t sent = targets_.size();
    // The plus sign turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one list.
    for (auto call : {+[] { search_shoutcast("x"); }, +[] { get_shoutcast_categories(); },
                      +[] { search_shoutcast_category("Rock"); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), NO_SHOUTCAST_KEY_MESSAGE);
        }
    }
    // The count is unchanged, so the missing key was noticed before a request went out.
    EXPECT_EQ(targets_.size(), sent);

    set_key("k");
    // The order ignores case: by byte value Rock would come before ambient.
    EXPECT_EQ(get_shoutcast_categories(), (std::vector<std::string>{"ambient", "Rock"}));
    const auto genre = search_shoutcast_category("Classic Rock");
    EXPECT_EQ(targets_.back(), "/legacy/genresearch?k=k&genre=Classic+Rock");
    ASSERT_EQ(genre.size(), 2u);
    // A genre search files its stations under the genre asked for, where a text search files them
    // under Shoutcast.
    EXPECT_EQ(genre[0].category, "Classic Rock");
    // Station links are built from base-m3u. With only base present there is no link to give, so
    // the station is left out even though it has an id.
    shoutcast_ =
        "<stationlist><tunein base=\"/x.pls\"/><station name=\"A\" id=\"1\"/></stationlist>";
    EXPECT_TRUE(search_shoutcast("a").empty());
}

TEST_F(StationSearchTest, TuneInPlaylistsResolveToTheirFirstStream) {
    EXPECT_EQ(extract_first_stream_url("[playlist]\nNumberOfEntries=1\nFile1=http://s/1\n"),
              "http://s/1");
    EXPECT_EQ(extract_first_stream_url("#EXTM3U\n#EXTINF:-1,Radio\nHTTP://S/2\n"), "HTTP://S/2");
    EXPECT_EQ(extract_first_stream_url("; c\nTitle1=x\n\nnothing"), std::nullopt);
    // A Title line is passed over even when it holds an address. The File key may be in lower
    // case, have blanks round the equals sign and carry a number other than 1.
    EXPECT_EQ(extract_first_stream_url("Title1=http://t\nfile2 = https://f/2"), "https://f/2");

    EXPECT_EQ(resolve_playlist_stream_url(" " + server_.url("/tune/x.pls") + " "), "http://s/1");
    // The server knows only the lower-case path, so this request fails. The exception is the proof
    // that the ending is compared without regard to case; an address not taken for a playlist
    // would have come back unchanged.
    const std::string upper = server_.url("/tune/x.PLS");
    EXPECT_THROW(resolve_playlist_stream_url(upper),
                 HttpStatusError);  // fetched: it counts as a playlist
    // A playlist without a stream gives back its own address, and so does an endless body that
    // never forms a usable line.
    EXPECT_EQ(resolve_playlist_stream_url(server_.url("/tune/empty.M3U")),
              server_.url("/tune/empty.M3U"));
    EXPECT_EQ(resolve_playlist_stream_url(server_.url("/tune/endless.pls")),
              server_.url("/tune/endless.pls"));
    EXPECT_EQ(resolve_playlist_stream_url(server_.url("/tune/long.pls")), "http://s/within");
    EXPECT_EQ(resolve_playlist_stream_url("https://plain/stream.mp3"), "https://plain/stream.mp3");
    EXPECT_EQ(resolve_playlist_stream_url(" rtsp://x "), "rtsp://x");
    // A letter that follows a digit or a hyphen starts a new word, hence 80S, and letters beyond
    // ASCII are raised too.
    EXPECT_EQ(title_case("80s"), "80S");
    EXPECT_EQ(title_case("hip-hop \xc3\xa9t\xc3\xa9"), "Hip-Hop \xc3\x89t\xc3\xa9");
}

}  // namespace
}  // namespace quilmo::media
