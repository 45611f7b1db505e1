/*
 * These tests cover the lists kept on disk: radio stations, podcast feeds and playlists. A
 * loopback server supplies the station directory and the recommended podcasts, and the tests
 * change its status and bodies between loads. Stations come from the download, then from the
 * cached copy, then from the shipped file. Feeds and playlists are filtered on loading, and a file
 * that cannot be read is set aside under a new name. The import tests merge outside lists into the
 * saved feeds and check what happens to duplicates and empty lists.
 */
#include "base/tests/test_paths.h"
#include "mediacentre/engine/station_files.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace quilmo::media::testing;

class StationFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fresh_folder("lists");
        // The applications folder starts out empty, so the shipped station list exists only where
        // a test puts one.
        apps_ = fresh_folder("apps");
        ::setenv("QUILMO_APPS_DIR", apps_.c_str(), 1);
        update_data_paths(folder_ / "data");
        auto& s = server_.server();
        s.Get("/quilmo/MediaCentre/radio_stations.json",
              [this](const httplib::Request& req, httplib::Response& res) {
                  // The status and body are read when a request arrives, so a test can change them
                  // between two loads.
                  agent_ = req.get_header_value("User-Agent");
                  res.status = directory_status_;
                  res.set_content(directory_, "application/json");
              });
        s.Get("/quilmo/MediaCentre/podcast.ini",
              [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(recommended_, "text/plain");
              });
        server_.start();
        point_services_at(server_.base());
    }
    void TearDown() override { ::unsetenv("QUILMO_APPS_DIR"); }

    fs::path cache() const { return folder_ / "data" / "radio_stations.json"; }
    // Turns the outcome of a load into text that can be compared; "(none)" stands for a load that
    // did not throw.
    std::string load_error() {
        try {
            load_station_json();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(none)";
    }

    fs::path folder_, apps_;
    LoopbackServer server_;
    std::string agent_;
    int directory_status_ = 200;
    std::string directory_ =
        "\xEF\xBB\xBF[{\"name\":\" Caf\xc3\xa9 FM "
        "\",\"category\":\"Talk\",\"stream_url\":\"https://c/1\","
        "\"extra\":1},{\"name\":\"B\",\"category\":\"jazz\",\"stream_url\":\"HTTP://b\"},"
        "{\"name\":\"Z\",\"category\":\"jazz\",\"stream_url\":\"http://z\"},"
        "{\"name\":\"a\",\"category\":\"Jazz\",\"stream_url\":\"http://a1\"},"
        "{\"name\":\"a\",\"category\":\"Jazz\",\"stream_url\":\"http://a2\"},"
        "{\"name\":\"R\",\"category\":\"Talk\",\"stream_url\":\"rtsp://r\"},7,"
        "{\"name\":\"\",\"category\":\"Talk\",\"stream_url\":\"http://e\"}]";
    std::string recommended_ = "[Podcasts]\nOne=https://one/feed\nTwo = https://two/feed \n";
};

TEST_F(StationFilesTest, DownloadedDirectoryIsCachedAndFiltered) {
    const auto stations = load_stations();
    EXPECT_EQ(agent_, "Quilmo Media Centre/0.1");
    // Stations are ordered by category and then by name, both without regard to case. "Jazz" and
    // "jazz" therefore form one group, with "a" before "Z" and all of it before "Talk". Two
    // stations may share a name if their addresses differ.
    ASSERT_EQ(stations.size(), 4u);
    EXPECT_EQ(stations[0].stream_url, "http://a1");
    EXPECT_EQ(stations[1].stream_url, "http://a2");
    EXPECT_EQ(stations[2].name, "Z");
    EXPECT_EQ(stations[3], (Station{"Caf\xc3\xa9 FM", "Talk", "https://c/1", "Quilmo", false}));
    // The cache holds the downloaded list and not the filtered one: the name keeps its outer
    // spaces and the unknown key survives. The rfind from position 0 tests how the text starts,
    // which also shows that the byte order mark is gone.
    const std::string cached = read_bytes(cache());
    EXPECT_EQ(
        cached.rfind("[\n  {\n    \"name\": \" Caf\xc3\xa9 FM \",\n    \"category\": \"Talk\",", 0),
        0u)
        << cached;
    EXPECT_NE(cached.find("\"extra\": 1"), std::string::npos);
    EXPECT_NE(cached.back(), '\n');
}

TEST_F(StationFilesTest, FallsBackToCacheThenShippedFile) {
    write_bytes(station_file(), R"([{"name":"Shipped","category":"S","stream_url":"http://s"}])");
    directory_status_ = 500;
    EXPECT_EQ(load_station_json()[0]["name"], "Shipped");
    EXPECT_FALSE(fs::exists(cache()));  // nothing downloaded, nothing cached

    // A reply with status 200 is not enough. It must also be a list, or else the cached copy is
    // used and left as it was.
    write_bytes(cache(), R"([{"name":"Cached","category":"C","stream_url":"http://c"}])");
    directory_status_ = 200;
    directory_ = R"({"not":"a list"})";
    EXPECT_EQ(load_station_json()[0]["name"], "Cached");
    EXPECT_EQ(read_bytes(cache()), R"([{"name":"Cached","category":"C","stream_url":"http://c"}])");

    write_bytes(cache(), "{ damaged");
    EXPECT_EQ(load_station_json()[0]["name"],
              "Shipped");  // a damaged cache does not hide the shipped list
    // This parses but is not a list, and it is reported with the same words as a missing file.
    // Text that does not parse gives a different message.
    write_bytes(station_file(), "{}");
    EXPECT_EQ(load_error(), "Station file not found: " + station_file().string());
    write_bytes(station_file(), "[ broken");
    EXPECT_NE(load_error(), "Station file not found: " + station_file().string());
}

TEST_F(StationFilesTest, OfflineFirstStartReadsTheShippedList) {
    // The program's Data folder as the build lays it out beside the programs.
    fs::create_directory_symlink(quilmo::testing::bin_dir(), apps_ / "QuilmoMediaCentre");
    // The server fails and the fresh data folder has no cache, which leaves the shipped list as
    // the one source.
    directory_status_ = 500;
    const json shipped = load_station_json();
    ASSERT_TRUE(shipped.is_array());
    EXPECT_EQ(shipped.size(), 10u);
    EXPECT_EQ(shipped[0]["category"], "Public Community and Speech");
    EXPECT_TRUE(load_stations().empty());  // categories only: no station of its own
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(StationFilesTest, PodcastAndPlaylistFilesRoundTrip) {
    // Saving sorts by title without regard to ASCII case, so "Alpha" comes before "zeta". The
    // accented title comes last because its first UTF-8 byte, 0xC3, is greater than "z".
    EXPECT_TRUE(save_podcast_feeds({{"zeta", "https://z/feed", ""},
                                    {"\xc3\x89lan", "https://e/feed", "2024"},
                                    {"Alpha", "http://a", ""}}));
    EXPECT_EQ(read_bytes(folder_ / "data" / "podcasts.json"),
              "[\n  {\n    \"title\": \"Alpha\",\n    \"url\": \"http://a\",\n    \"last_seen\": "
              "\"\"\n  },\n"
              "  {\n    \"title\": \"zeta\",\n    \"url\": \"https://z/feed\",\n    \"last_seen\": "
              "\"\"\n  },\n"
              "  {\n    \"title\": \"\xc3\x89lan\",\n    \"url\": \"https://e/feed\",\n    "
              "\"last_seen\": \"2024\"\n  }\n]\n");
    EXPECT_EQ(load_podcast_feeds().size(), 3u);

    const fs::path podcasts = folder_ / "data" / "podcasts.json";
    // The byte order mark is skipped and a missing last_seen becomes an empty text. The blank
    // title, the ftp address and the bare number are dropped, which leaves one feed.
    write_bytes(podcasts,
                "\xEF\xBB\xBF[{\"title\":\"T\",\"url\":\"https://t\"},{\"title\":\" "
                "\",\"url\":\"https://x\"},"
                "{\"title\":\"F\",\"url\":\"ftp://f\"},3]");
    EXPECT_EQ(load_podcast_feeds(), (std::vector<PodcastFeed>{{"T", "https://t", ""}}));
    write_bytes(podcasts, "{}");
    EXPECT_TRUE(load_podcast_feeds().empty());
    EXPECT_TRUE(save_podcast_feeds(load_podcast_feeds()));
    EXPECT_EQ(read_bytes(podcasts), "[]\n");

    const fs::path playlists = folder_ / "data" / "playlists.json";
    // Names are trimmed, so " Jazz " and "Jazz" meet and the later one wins with "b". Paths are
    // trimmed as well and empty ones dropped, while an empty name or a value that is not a list
    // removes the whole entry.
    write_bytes(playlists,
                "\xEF\xBB\xBF{\" Jazz \":[\"a\"],\"rock\":[\" /r.mp3 "
                "\",\"\"],\"Jazz\":[\"b\"],\"\":[\"x\"],\"Bad\":1}");
    const Playlists loaded = load_playlists();
    EXPECT_EQ(loaded, (Playlists{{"Jazz", {"b"}}, {"rock", {"/r.mp3"}}}));
    // A playlist without any paths is still saved, as an empty list.
    EXPECT_TRUE(save_playlists({{"b", {"2"}}, {"A", {}}}));
    EXPECT_EQ(read_bytes(playlists), "{\n  \"A\": [],\n  \"b\": [\n    \"2\"\n  ]\n}\n");
    write_bytes(playlists, "[]");
    EXPECT_TRUE(load_playlists().empty());
}

TEST_F(StationFilesTest, ListFilesThatCannotBeUsedAreSetAsideBeforeTheNextSave) {
    // This is valid JSON, but nested 100,000 levels deep. A reader that recursed once per level
    // could run out of stack, so it has to be refused like a damaged file.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The cases cover the wrong outer type, a trailing comma, which JSON forbids, and excessive
    // nesting.
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"podcasts.json", R"({"title": "Walks", "url": "https://w/feed"})"},
        {"podcasts.json", R"([{"title": "Walks", "url": "https://w/feed"},])"},
        {"podcasts.json", deep},
        {"playlists.json", R"([["Walks", ["/a.mp3"]]])"},
        {"playlists.json", R"({"Walks": ["/a.mp3"],})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.bytes.substr(0, 40));
        // Clears what the previous case set aside, so that the count of kept files below belongs
        // to this case alone.
        fs::remove_all(folder_ / "data");
        const fs::path file = folder_ / "data" / c.file;
        write_bytes(file, c.bytes);
        std::string notice;
        const bool podcasts = std::string(c.file) == "podcasts.json";
        const std::size_t loaded =
            podcasts ? load_podcast_feeds(&notice).size() : load_playlists(&notice).size();
        EXPECT_EQ(loaded, 0u);
        // The part of the name after ".unreadable-" varies, so the kept file is found by its
        // prefix.
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(folder_ / "data"))
            if (entry.path().filename().string().rfind(std::string(c.file) + ".unreadable-", 0) ==
                0)
                kept.push_back(entry.path());
        // An ASSERT is needed because kept[0] is used from here on.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(notice, std::string(c.file) + " could not be read. It was kept as " +
                              kept[0].filename().string() + ".");
        // The next save writes a new file beside the kept one.
        EXPECT_TRUE(podcasts ? save_podcast_feeds({{"New", "https://n/feed", ""}})
                             : save_playlists({{"New", {}}}));
        // The kept copy must still hold the user's original bytes after the save.
        EXPECT_EQ(read_bytes(kept[0]), c.bytes);
        EXPECT_EQ(podcasts ? load_podcast_feeds(&notice).size() : load_playlists(&notice).size(),
                  1u);
        // The string still held the earlier message before this load, so a successful load must
        // clear it.
        EXPECT_EQ(notice, "");
    }
}

TEST_F(StationFilesTest, PodcastIniRulesAndImports) {
    const auto parsed = parse_podcast_ini_text(
        "[Podcasts]\nMy show=ftp://x\n=https://a\nOther=https://a/feed\nShow=https://A/feed\nno "
        "equals\n"
        "Show = https://b/feed \nUrl=https://c/feed?a=b\n");
    EXPECT_EQ(parsed, (std::vector<PodcastFeed>{{"Other", "https://a/feed", ""},
                                                {"Show", "https://b/feed", ""},
                                                {"Url", "https://c/feed?a=b", ""}}));

    // Feeds already subscribed come first and keep their title and last_seen. Addresses are
    // compared without case, both against those feeds and among the new ones, so "One" matches
    // "Mine" and "Dup" matches "New".
    const auto merged = merge_podcast_feed_lists(
        {{"Mine", "https://One/Feed", "seen"}},
        {{"One", "https://one/feed", ""}, {"New", "https://n", ""}, {"Dup", "https://N", ""}});
    EXPECT_EQ(merged, (std::vector<PodcastFeed>{{"Mine", "https://One/Feed", "seen"},
                                                {"New", "https://n", ""}}));

    const fs::path ini = platform::map_windows_path(QUILMO_PODCAST_INI);
    fs::remove(ini);
    try {
        import_quilmo_podcast_ini();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Podcast file not found: " + ini.string());
    }
    // The file has no section header and contains a byte that is not valid UTF-8, and both of its
    // feeds must still be imported.
    write_bytes(ini, "\xEF\xBB\xBFOne=https://one/feed\nBad\xff=https://bad/feed\n");
    EXPECT_EQ(import_quilmo_podcast_ini().size(), 2u);
    EXPECT_EQ(load_podcast_feeds()[1].title, "One");

    // Already subscribed: all are returned, the file keeps the same feeds.
    EXPECT_EQ(import_recommended_podcast_ini().size(), 2u);
    EXPECT_EQ(import_recommended_podcast_ini().size(), 2u);
    // "One" was there already, so the recommended list adds just "Two" to the two imported feeds,
    // and importing it again adds nothing.
    EXPECT_EQ(load_podcast_feeds().size(), 3u);
    const std::string before = read_bytes(folder_ / "data" / "podcasts.json");
    // No line here has an "=", so no feeds are found. The import must then throw and leave the
    // saved file byte for byte as it was.
    recommended_ = "[Podcasts]\nnothing here\n";
    try {
        import_recommended_podcast_ini();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No podcast feeds were found in the recommended podcast list.");
    }
    EXPECT_EQ(read_bytes(folder_ / "data" / "podcasts.json"), before);
}

}  // namespace
}  // namespace quilmo::media
