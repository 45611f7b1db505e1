// Podcast feeds of four shapes read into episodes as the podcast refresh reads them
// (fetch_podcast_episodes from a loopback server, bounds and all, in a fresh process each
// time), beside `xmllint --noout` on the same file (libxml2's bare parse); and the peak memory
// the read takes beside the feed's size. Best time and highest peak of the runs; xmllint's
// whole process against the read itself (the reading process's start loads the libraries a
// running program already has), both told.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/podcast_feeds.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = bench::sized(5, 2);
// scripts/bench measures the rows against its table of goals; these are the same, for a run
// of its own.
constexpr double TIME_GOAL = 1.0;    // ours / xmllint
constexpr double MEMORY_GOAL = 3.0;  // peak memory of the read / the feed's size

struct Shape {
    const char* name;
    int items;
    std::size_t bytes;
    enum Notes { Plain, Escaped, Cdata, Short } notes;
};

// Each item carries the forms feeds use: an enclosure or a media:content, the three
// itunes:duration forms, a date, and its notes in the shape's form.
std::string make_feed(const Shape& shape) {
    const std::string plain =
        "Today we talk about the week's news and weather, with links and a guest. ";
    const std::string escaped =
        "&lt;p&gt;Today we talk about the week&amp;#8217;s news &amp;amp; weather, with &lt;a "
        "href=&quot;https://example.org/notes&quot;&gt;links&lt;/a&gt; and a guest.&lt;/p&gt;\n";
    const std::string html =
        "<p>Today we talk about the week&#8217;s news &amp; weather, with <a "
        "href=\"https://example.org/notes\">links</a> and a guest.</p>\n";
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
        "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
        "xmlns:media=\"http://search.yahoo.com/mrss/\">\n<channel>\n<title>Bench Cast</title>\n";
    feed.reserve(shape.bytes + 4096);
    const std::size_t per_item = shape.bytes / std::size_t(shape.items);
    const char* const durations[] = {"1:02:03", "45:10", "3600"};
    for (int i = 0; i < shape.items; ++i) {
        std::string item = "<item>\n<title>Episode " + std::to_string(shape.items - i) +
                           ": a title &amp; more</title>\n<link>https://example.org/episodes/" +
                           std::to_string(i) + "</link>\n<pubDate>Mon, 0" +
                           std::to_string(1 + i % 9) +
                           " Jan 2024 10:00:00 +0000</pubDate>\n<itunes:duration>" +
                           durations[i % 3] + "</itunes:duration>\n";
        const std::string audio = "https://cdn.example.org/audio/episode-" + std::to_string(i);
        if (i % 4 == 3)
            item += "<media:content url=\"" + audio + ".m4a\" type=\"audio/mp4\"/>\n";
        else
            item += "<enclosure url=\"" + audio + ".mp3\" length=\"1234\" type=\"audio/mpeg\"/>\n";
        const std::string& piece = shape.notes == Shape::Escaped ? escaped
                                   : shape.notes == Shape::Cdata ? html
                                                                 : plain;
        const char* open =
            shape.notes == Shape::Cdata ? "<content:encoded><![CDATA[" : "<description>";
        const char* close =
            shape.notes == Shape::Cdata ? "]]></content:encoded>\n" : "</description>\n";
        if (shape.notes == Shape::Cdata)
            item +=
                "<description>Short notes for episode " + std::to_string(i) + ".</description>\n";
        item += open;
        do item += piece;
        while (item.size() + piece.size() + 40 < per_item);
        item += close;
        item += "</item>\n";
        feed += item;
    }
    return feed + "</channel>\n</rss>\n";
}

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    int exit_code = -1;
    std::string output;
};

// Starts `args` as a fresh process and waits for it, giving back what it wrote.
Run spawn_and_wait(const std::vector<std::string>& args) {
    Run run;
    platform::SpawnOptions options;
    options.stdout_mode = platform::StdioMode::Pipe;
    const auto start = Clock::now();
    try {
        platform::ChildProcess child(args, options);
        run.output = child.read_all_stdout();
        run.exit_code = child.wait().value_or(-1);
    } catch (const std::exception&) {
        return run;
    }
    run.seconds = bench::seconds_since(start);
    return run;
}

// A child's peak memory counts the memory of the process that started it (Linux keeps the
// high-water mark across fork and exec), so each side is started by a small fresh process of
// ours, `--measure`, which times it and reads its peak (its only child's).
int measure(char** command) {
    std::vector<std::string> args;
    for (; *command; ++command) args.emplace_back(*command);
    const Run run = spawn_and_wait(args);
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%.6f %ld %d\n%s", run.seconds, long(usage.ru_maxrss), run.exit_code,
                run.output.c_str());
    return 0;
}

// A figure of /proc/self/status in KiB; 0 when missing.
long status_kb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// The peak resident memory starts again from what the process holds now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Best time and highest peak of `RUNS` runs; the exit code and output of the last.
Run best_of(const std::string& self, std::vector<std::string> args) {
    args.insert(args.begin(), {self, "--measure"});
    Run best;
    best.seconds = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const Run told = spawn_and_wait(args);
        Run run;
        long peak_kb = 0;
        const std::size_t line = told.output.find('\n');
        if (told.exit_code != 0 || line == std::string::npos ||
            std::sscanf(told.output.c_str(), "%lf %ld %d", &run.seconds, &peak_kb,
                        &run.exit_code) != 3)
            return best;
        best.seconds = std::min(best.seconds, run.seconds);
        best.peak_mb = std::max(best.peak_mb, double(peak_kb) * 1024 / 1e6);
        best.exit_code = run.exit_code;
        best.output = told.output.substr(line + 1);
        if (run.exit_code != 0) break;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0) return measure(argv + 2);
    // The reading process: the podcast refresh's own call, bounds and all, timed from the call
    // to its answer (the process's own start-up is no part of a refresh), with the peak of the
    // memory it took above what the started process held. The HTTP library is opened on a
    // program's first request, once; one request for a missing feed opens it first, as a
    // running program has, so the time is the refresh's and not the program's first request.
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) {
        try {
            try {
                media::fetch_podcast_episodes(media::PodcastFeed{"Bench Cast", argv[3], ""});
            } catch (const std::exception&) {
            }
            const long before_kb = status_kb("VmRSS:");
            reset_peak();
            const auto start = Clock::now();
            const auto episodes =
                media::fetch_podcast_episodes(media::PodcastFeed{"Bench Cast", argv[2], ""});
            const double seconds = bench::seconds_since(start);
            std::printf("%zu %.6f %ld\n", episodes.second.size(), seconds,
                        status_kb("VmHWM:") - before_kb);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    const Shape shapes[] = {
        {"plain notes", bench::sized(2000, 200), bench::sized<std::size_t>(10'000'000, 1'000'000),
         Shape::Plain},
        {"entity-escaped notes", bench::sized(2000, 200),
         bench::sized<std::size_t>(10'000'000, 1'000'000), Shape::Escaped},
        {"CDATA notes", bench::sized(2000, 200), bench::sized<std::size_t>(10'000'000, 1'000'000),
         Shape::Cdata},
        {"50,000 items", bench::sized(50000, 5000),
         bench::sized<std::size_t>(25'000'000, 2'500'000), Shape::Short},
    };
    const fs::path folder =
        fs::temp_directory_path() / ("quilmo-feed-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    std::vector<std::string> bodies;
    httplib::Server server;
    for (const Shape& shape : shapes) bodies.push_back(make_feed(shape));
    server.Get(R"(/feed/(\d+)\.xml)", [&](const httplib::Request& req, httplib::Response& res) {
        const std::size_t which = std::stoul(req.matches[1]);
        if (which >= bodies.size()) {
            res.status = 404;
            return;
        }
        res.set_content(bodies[which], "application/rss+xml");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    // Bound already: a request made before the loop starts waits in the backlog.
    std::thread serving([&] { server.listen_after_bind(); });

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    int failures = 0;
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        const Shape& shape = shapes[i];
        const std::string& body = bodies[i];
        const fs::path file = folder / ("feed-" + std::to_string(i) + ".xml");
        base::atomic_write_file(file, body);
        const std::string url =
            "http://127.0.0.1:" + std::to_string(port) + "/feed/" + std::to_string(i) + ".xml";
        const std::string missing = "http://127.0.0.1:" + std::to_string(port) + "/feed/" +
                                    std::to_string(bodies.size()) + ".xml";
        const double feed_mb = double(body.size()) / 1e6;

        // Each run of ours is told by the reading process itself and by the one that started it.
        const Run process = best_of(self, {self, "--read", url, missing});
        const Run lint = best_of(self, {"xmllint", "--noout", file.string()});
        double read_s = 1e30, read_peak_mb = 0;
        std::size_t episodes = 0;
        for (int run = 0; run < RUNS && process.exit_code == 0; ++run) {
            const Run told = spawn_and_wait({self, "--read", url, missing});
            double seconds = 0;
            long growth_kb = 0;
            if (told.exit_code != 0 || std::sscanf(told.output.c_str(), "%zu %lf %ld", &episodes,
                                                   &seconds, &growth_kb) != 3) {
                episodes = 0;
                break;
            }
            read_s = std::min(read_s, seconds);
            read_peak_mb = std::max(read_peak_mb, double(growth_kb) * 1024 / 1e6);
        }
        const std::string label = "feed parse, " + std::string(shape.name);
        std::printf("%s: %d items, %.1f MB\n", shape.name, shape.items, feed_mb);
        std::printf(
            "  the refresh's read: %zu episodes in %.3f s, %.1f MB at its peak (best time, "
            "highest peak of %d); the whole process %.3f s, peak %.1f MB\n",
            episodes, read_s, read_peak_mb, RUNS, process.seconds, process.peak_mb);
        std::printf("  xmllint --noout: exit %d in %.3f s (best of %d), peak %.1f MB\n",
                    lint.exit_code, lint.seconds, RUNS, lint.peak_mb);
        if (process.exit_code != 0 || lint.exit_code != 0 || episodes != std::size_t(shape.items)) {
            bench::unmeasured(label, process.exit_code != 0 || lint.exit_code != 0
                                         ? "a side failed"
                                         : "the episodes read were not the feed's items");
            ++failures;
            continue;
        }
        std::printf(
            "  ratio (ours / xmllint): %.2f (goal <= %g); memory %.2f x the feed (goal "
            "<= %g)\n",
            read_s / lint.seconds, TIME_GOAL, read_peak_mb / feed_mb, MEMORY_GOAL);
        bench::result(label, read_s, "s", "xmllint --noout", lint.seconds, bench::Goal::Ratio,
                      TIME_GOAL);
        bench::result("feed memory, " + std::string(shape.name), read_peak_mb, "MB",
                      "the feed's size", feed_mb, bench::Goal::Ratio, MEMORY_GOAL);
    }
    server.stop();
    serving.join();
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
