// A generated RSS feed of 2,000 items and about 10 MB read into episodes, beside
// `xmllint --noout` on the same file (libxml2's bare parse, the floor).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "mediacentre/engine/podcast_feeds.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

const int ITEMS = bench::sized(2000, 200);
const std::size_t TARGET_BYTES = bench::sized<std::size_t>(10 * 1024 * 1024, 1024 * 1024);
const int RUNS = bench::sized(5, 2);

// Each item carries the forms feeds use: an enclosure or a media:content, HTML
// show notes with entities, the three itunes:duration forms and a date.
std::string make_feed() {
    const std::string paragraph =
        "<p>Today we talk about the week&#8217;s news &amp; weather, with <a "
        "href=\"https://example.org/notes\">links</a> and a guest.</p>\n";
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
        "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
        "xmlns:media=\"http://search.yahoo.com/mrss/\">\n<channel>\n<title>Bench Cast</title>\n";
    const std::size_t per_item = TARGET_BYTES / ITEMS;
    const char* const durations[] = {"1:02:03", "45:10", "3600"};
    for (int i = 0; i < ITEMS; ++i) {
        std::string item = "<item>\n<title>Episode " + std::to_string(ITEMS - i) +
                           ": a title &amp; more</title>\n<pubDate>Mon, 0" +
                           std::to_string(1 + i % 9) +
                           " Jan 2024 10:00:00 +0000</pubDate>\n<itunes:duration>" +
                           durations[i % 3] + "</itunes:duration>\n";
        const std::string audio = "https://cdn.example.org/audio/episode-" + std::to_string(i);
        if (i % 4 == 3)
            item += "<media:content url=\"" + audio + ".m4a\" type=\"audio/mp4\"/>\n";
        else
            item += "<enclosure url=\"" + audio + ".mp3\" length=\"1234\" type=\"audio/mpeg\"/>\n";
        item += "<description>Short notes for episode " + std::to_string(i) +
                ".</description>\n<content:encoded><![CDATA[";
        while (item.size() + paragraph.size() + 40 < per_item) item += paragraph;
        item += "]]></content:encoded>\n</item>\n";
        feed += item;
    }
    return feed + "</channel>\n</rss>\n";
}

}  // namespace

int main() {
    const fs::path file =
        fs::temp_directory_path() / ("quilmo-feed-bench-" + std::to_string(::getpid()) + ".xml");
    const std::string feed = make_feed();
    base::atomic_write_file(file, feed);

    double ours = 1e30;
    std::size_t episodes = 0;
    const media::PodcastFeed subscribed{"Bench Cast", "https://example.org/feed.xml", ""};
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        const std::string body = base::read_file_bytes(file);
        episodes = media::parse_podcast_episodes(body, subscribed).second.size();
        ours = std::min(ours, bench::seconds_since(start));
    }

    double lint = 1e30;
    int lint_exit = 0;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        lint_exit = platform::run_and_capture({"xmllint", "--noout", file.string()},
                                              std::chrono::seconds(120))
                        .exit_code;
        lint = std::min(lint, bench::seconds_since(start));
    }

    std::printf("feed of %d items, %.1f MB\n", ITEMS, feed.size() / 1e6);
    std::printf("parse into episodes: %zu episodes in %.3f s (best of %d)\n", episodes, ours, RUNS);
    std::printf("xmllint --noout: exit %d in %.3f s (best of %d)\n", lint_exit, lint, RUNS);
    std::printf("ratio (ours / xmllint): %.2f (goal <= 1.5)\n", ours / lint);
    fs::remove(file);
    if (episodes != size_t(ITEMS) || lint_exit != 0) {
        bench::unmeasured("feed parse", "a side failed");
        return 1;
    }
    bench::result("feed parse", ours, "s", "xmllint --noout", lint, bench::Goal::Ratio, 1.5);
    return 0;
}
