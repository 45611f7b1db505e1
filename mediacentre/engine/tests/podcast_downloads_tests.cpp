/*
 * Checks episode downloads, the choice of destination paths and the upkeep of the listening cache.
 * Each test gets a fresh folder with its own data path and a loopback server whose routes accept,
 * refuse or break off a download. The handlers record the request headers in fixture members,
 * which the tests read after the download call has returned. Destination and cache tests work on
 * the file system alone, creating files to make names taken or entries old.
 */
#include "mediacentre/engine/podcast_downloads.h"

#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

// SetUp runs before each test, so the recorded headers start empty. Routes are registered before
// the server starts, and the services are pointed at it last, once it is running.
class PodcastDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fresh_folder("downloads");
        update_data_paths(folder_ / "data");
        auto& s = server_.server();
        s.Get("/picky.mp3", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the refusal below, so agents_ counts attempts and not just
            // successes.
            agents_.push_back(req.get_header_value("User-Agent"));
            referer_ = req.has_header("Referer") ? req.get_header_value("Referer") : "(none)";
            accept_ = req.get_header_value("Accept");
            if (req.get_header_value("User-Agent") != PLAYER_LIKE_USER_AGENT) {
                res.status = 403;
                res.set_content("go away", "text/plain");
                return;
            }
            res.set_content("AUDIO", "audio/mpeg");
        });
        s.Get("/gone.mp3", [this](const httplib::Request& req, httplib::Response& res) {
            agents_.push_back(req.get_header_value("User-Agent"));
            res.status = 404;
        });
        s.Get("/denied.mp3", [this](const httplib::Request& req, httplib::Response& res) {
            agents_.push_back(req.get_header_value("User-Agent"));
            res.status = 403;
        });
        s.Get("/broken.mp3", [](const httplib::Request&, httplib::Response& res) {
            // Announces 100000 bytes but delivers 5000: the second call has a non-zero offset and
            // returns false, which ends the transfer early.
            res.set_content_provider(100000, "audio/mpeg",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             return false;  // the connection drops mid-body
                                         sink.write(std::string(5000, 'p').data(), 5000);
                                         return true;
                                     });
        });
        server_.start();
        point_services_at(server_.base());
    }

    // Counts direct entries without descending, so a leftover partial file beside an episode would
    // show up as a second one.
    size_t entries(const fs::path& dir) {
        size_t n = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    fs::path folder_;
    LoopbackServer server_;
    std::vector<std::string> agents_;
    std::string referer_, accept_;
};

TEST_F(PodcastDownloadTest, RefusedAgentIsRetriedAsAPlayer) {
    PodcastEpisode e;
    e.audio_url = server_.url("/picky.mp3");
    e.page_url = "https://show/page";
    // Neither "new" nor "sub" exists yet, so the download has to create them.
    const fs::path dest = folder_ / "new" / "sub" / "ep.mp3";
    EXPECT_EQ(download_episode(e, dest), dest);
    EXPECT_EQ(read_bytes(dest), "AUDIO");
    // The first attempt gets 403 with the normal agent, and the second succeeds with the
    // player-like one.
    EXPECT_EQ(agents_, (std::vector<std::string>{HTTP_USER_AGENT, PLAYER_LIKE_USER_AGENT}));
    EXPECT_EQ(referer_, "https://show/page");
    EXPECT_EQ(accept_, "audio/*, video/*, application/octet-stream, */*");
    EXPECT_EQ(entries(dest.parent_path()), 1u);

    // Without a page address no Referer header may be sent at all, and an existing file is
    // replaced.
    e.page_url.clear();
    write_bytes(dest, "old");
    download_episode(e, dest);
    EXPECT_EQ(referer_, "(none)");
    EXPECT_EQ(read_bytes(dest), "AUDIO");
}

TEST_F(PodcastDownloadTest, FailuresLeaveNoPartAndNoChange) {
    const fs::path dest = folder_ / "keep" / "ep.mp3";
    write_bytes(dest, "previous");
    PodcastEpisode e;
    e.audio_url = server_.url("/gone.mp3");
    try {
        download_episode(e, dest);
        ADD_FAILURE();
    } catch (const HttpStatusError& err) {
        EXPECT_EQ(err.status, 404);
    }
    EXPECT_EQ(agents_.size(), 1u);  // tried once

    e.audio_url = server_.url("/denied.mp3");
    try {
        download_episode(e, dest);
        ADD_FAILURE();
    } catch (const HttpStatusError& err) {
        EXPECT_EQ(err.status, 403);
    }
    // One request for the 404 above plus two for this one: a 403 is tried again with the other
    // agent, and the second refusal is what reaches the caller.
    EXPECT_EQ(agents_.size(), 3u);

    e.audio_url = server_.url("/broken.mp3");
    EXPECT_THROW(download_episode(e, dest), base::HttpError);
    // The broken transfer had already delivered 5000 bytes, yet the earlier file is untouched and
    // nothing lies beside it.
    EXPECT_EQ(read_bytes(dest), "previous");
    EXPECT_EQ(entries(dest.parent_path()), 1u);
}

TEST_F(PodcastDownloadTest, SavedAndCachedPlaces) {
    UserData settings = nlohmann::ordered_json::object();
    EXPECT_EQ(podcast_download_base_folder(settings), folder_ / "data" / "Downloads");
    // A blank setting counts as unset.
    settings["podcast_download_folder"] = "  ";
    EXPECT_EQ(podcast_download_base_folder(settings), folder_ / "data" / "Downloads");
    ::setenv("USERPROFILE", (folder_ / "profile").c_str(), 1);
    // Spaces and quotes around the value are stripped, the variable is expanded and the backslash
    // becomes a path separator.
    settings["podcast_download_folder"] = " \"%USERPROFILE%\\Podcasts\" ";
    EXPECT_EQ(podcast_download_base_folder(settings), folder_ / "profile" / "Podcasts");
    ::unsetenv("USERPROFILE");
    // An undefined variable stays in the path as written, while the single quotes still go.
    settings["podcast_download_folder"] = "'${NO_SUCH_VAR_X}/a'";
    EXPECT_EQ(podcast_download_base_folder(settings), fs::path("${NO_SUCH_VAR_X}/a"));
    settings["podcast_download_folder"] = (folder_ / "saved").string();

    PodcastEpisode e;
    e.title = "Episode 1";
    e.audio_url = "https://h/file.mp3?x=1";
    const PodcastFeed feed{" My Show ", "https://feed", ""};
    const fs::path first = podcast_keep_download_destination(settings, &feed, e);
    // The feed title is trimmed, and the extension comes from the address without its query.
    EXPECT_EQ(first, folder_ / "saved" / "My Show" / "Episode 1.mp3");
    write_bytes(first, "x");
    EXPECT_EQ(podcast_keep_download_destination(settings, &feed, e),
              folder_ / "saved" / "My Show" / "Episode 1 2.mp3");
    // Neither title may act as a parent folder: the show "../.." becomes ".._", and the episode
    // ".." falls back to a stock name that keeps the prefix. With no feed given, the show name
    // comes from the episode.
    e.title = "..";
    e.podcast_title = "../..";
    EXPECT_EQ(podcast_keep_download_destination(settings, nullptr, e, "03 - "),
              folder_ / "saved" / ".._" / "03 - podcast_episode.mp3");
    EXPECT_EQ(podcast_title_for_episode(nullptr, PodcastEpisode{}), "Podcasts");

    // Titles of 300 CJK or astral characters: every free name fits a file name,
    // the partial download's name too, and a taken name numbers on.
    for (const char* character : {"\xe6\x9d\xb1", "\xf0\x9f\x8e\xb5"}) {
        PodcastEpisode wide;
        for (int i = 0; i < 300; ++i) wide.title += character;
        wide.audio_url = "https://h/a.mp3";
        const fs::path taken = podcast_keep_download_destination(settings, &feed, wide, "001 - ");
        // The titles take 900 or 1200 bytes in UTF-8, while a file name may have 255. With 5 bytes
        // for ".part", the name itself must stay within 250.
        EXPECT_LE(taken.filename().string().size() + std::string(".part").size(), 255u);
        write_bytes(taken, "x");
        write_bytes(fs::path(taken.string() + ".part"), "x");
        const fs::path next = podcast_keep_download_destination(settings, &feed, wide, "001 - ");
        // The stem is not cut again to fit the number, so the first name must already have left
        // room for " 2".
        EXPECT_EQ(next.stem().string(), taken.stem().string() + " 2");
    }

    PodcastEpisode cached;
    cached.title = "Ep";
    cached.audio_url = "https://h/a.bin";
    // The unfamiliar .bin extension becomes .mp3, whereas .m4a below is kept. The folder name
    // depends on the address, so episodes with the same title from different addresses stay apart.
    const fs::path c1 = podcast_cache_destination(cached);
    // sha256("https://h/a.bin")[:16]
    EXPECT_EQ(c1, folder_ / "data" / "PodcastCache" / "80855e183414c730" / "Ep.mp3");
    cached.audio_url = "https://h/a.m4a";
    EXPECT_EQ(podcast_cache_destination(cached).filename(), "Ep.m4a");
    // Asking twice gives the same path, which lets a later call find the cached file.
    EXPECT_EQ(podcast_cache_destination(cached), podcast_cache_destination(cached));
}

TEST_F(PodcastDownloadTest, CachePruningAndClearing) {
    // The cache folder does not exist yet; both calls must report 0 and not throw.
    EXPECT_EQ(cleanup_podcast_listening_cache(), 0);
    EXPECT_EQ(clear_podcast_listening_cache(), 0);
    const fs::path cache = folder_ / "data" / "PodcastCache";
    write_bytes(cache / "old" / "a.mp3", "x");
    write_bytes(cache / "new" / "b.mp3", "x");
    write_bytes(cache / "deep" / "inner" / "c.mp3", "x");
    const auto now = fs::file_time_type::clock::now();
    // Ages are set after writing, since writing makes a file new. Eight days is past the age limit
    // and six is within it.
    fs::last_write_time(cache / "old" / "a.mp3", now - std::chrono::hours(24 * 8));
    fs::last_write_time(cache / "deep" / "inner" / "c.mp3", now - std::chrono::hours(24 * 8));
    fs::last_write_time(cache / "new" / "b.mp3", now - std::chrono::hours(24 * 6));
    // The result counts files, not folders: a.mp3 and c.mp3. Folders left empty go as well,
    // including the nested pair.
    EXPECT_EQ(cleanup_podcast_listening_cache(), 2);
    EXPECT_FALSE(fs::exists(cache / "old"));
    EXPECT_FALSE(fs::exists(cache / "deep"));
    EXPECT_TRUE(fs::exists(cache / "new" / "b.mp3"));
    // Clearing ignores age, so it takes the six-day-old file too and then removes the cache folder
    // itself.
    EXPECT_EQ(clear_podcast_listening_cache(), 1);
    EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
}  // namespace quilmo::media
