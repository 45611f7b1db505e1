// Loading and saving a 2,000-item Home cache of generated Mastodon statuses
// through the timeline cache, beside python3's json.load and json.dump(indent=2)
// of the same file; the two written files must be the same bytes. Then the start
// over a 5,000-post Home cache: from the program's process start to its first
// post read by the stand-in screen reader, as the user hears it (the bench runs
// itself inside the virtual desktop when there is none).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <thread>

#include <nlohmann/json.hpp>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "base/file_lock.h"
#include "social/core/accounts.h"
#include "social/core/storage.h"
#include "social/timeline/settings_file.h"
#include "social/timeline/timeline_cache.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace quilmo::social;

namespace {

// The cache keeps at most the newest 2,000 items when saving, so this is the largest count that
// still comes back whole. With more, the size check after loading in main would fail.
constexpr int STATUS_COUNT = 2000;
// Both sides of the comparison run this many rounds: our loop uses the value directly, and it is
// pasted into the python3 script as its range().
const int ROUNDS = quilmo::bench::sized(7, 2);
// The key of the one account in the settings of main. The cache service returns it as the active
// account and main asks for the file path with it, so all three must agree.
const std::string KEY = "https://host.test|1";

const char* const WORDS[] = {"morning", "radio", "the",  "garden", "listen", "and",   "caf\xc3\xa9",
                             "quiet",   "river", "news", "today",  "of",     "blind", "braille"};

// Draws one number from `random` per word, so the text depends on everything drawn before it. A
// call added earlier in the generation changes all later posts.
std::string sentence(std::mt19937& random, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += ' ';
        // The 14 is the length of WORDS and must follow it when words are added or removed. Taking
        // the remainder of the raw engine output avoids the standard distributions, whose results
        // differ between libraries.
        out += WORDS[random() % 14];
    }
    return out;
}

// Builds one status from its number and the shared engine. The ordered JSON type keeps the keys as
// written here, as python3's dict does, and without that the two files would differ in key order.
// The nulls, booleans, empty arrays and nested objects make both writers go through each kind of
// value.
ordered_json make_status(int n, std::mt19937& random) {
    // Ids rise with n and have 18 digits, as strings: n = 5 gives "110000000000000005".
    const std::string id = std::to_string(110000000000000000LL + n);
    ordered_json account = {
        {"id", std::to_string(1000 + n % 50)},
        {"username", "user" + std::to_string(n % 50)},
        {"acct", "user" + std::to_string(n % 50) + "@host.test"},
        {"display_name", sentence(random, 2)},
        {"locked", false},
        {"bot", false},
        {"created_at", "2024-01-01T00:00:00.000Z"},
        {"note", "<p>" + sentence(random, 8) + "</p>"},
        {"url", "https://host.test/@user" + std::to_string(n % 50)},
        {"avatar", "https://host.test/avatars/" + std::to_string(n % 50) + ".png"},
        {"followers_count", int(random() % 5000)},
        {"following_count", int(random() % 500)},
        {"statuses_count", int(random() % 90000)}};
    // The minute is 10 + n % 50, which stays within 10 to 59 and so needs no zero padding: n = 49
    // gives 09:59 and n = 50 gives 09:10 again. Every seventh status is a reply and every ninth
    // has a content warning.
    ordered_json status = {
        {"id", id},
        {"created_at", "2026-03-05T09:" + std::to_string(10 + n % 50) + ":00.000Z"},
        {"in_reply_to_id", n % 7 == 0 ? ordered_json(std::to_string(n - 1)) : ordered_json()},
        {"in_reply_to_account_id", nullptr},
        {"sensitive", false},
        {"spoiler_text", n % 9 == 0 ? "food" : ""},
        {"visibility", "public"},
        {"language", "en"},
        {"uri", "https://host.test/users/u/statuses/" + id},
        {"url", "https://host.test/@u/" + id},
        {"replies_count", int(random() % 20)},
        {"reblogs_count", int(random() % 40)},
        {"favourites_count", int(random() % 90)},
        {"favourited", n % 3 == 0},
        {"reblogged", false},
        {"content", "<p>" + sentence(random, 14) + " <a href=\"https://news.test/" + id +
                        "\">news.test/" + id + "</a></p><p>" + sentence(random, 9) + "</p>"},
        {"reblog", nullptr},
        {"application", {{"name", "Web"}, {"website", nullptr}}},
        {"account", account},
        {"media_attachments", ordered_json::array()},
        {"mentions", ordered_json::array()},
        {"tags",
         ordered_json::array({{{"name", "radio"}, {"url", "https://host.test/tags/radio"}}})},
        {"emojis", ordered_json::array()},
        {"card", nullptr},
        {"poll", nullptr}};
    // One status in five carries an image. Its id is the status id with the character 1 appended,
    // and the aspect of 1.5 puts a fraction into the file, which both writers must print alike.
    if (n % 5 == 0)
        status["media_attachments"] =
            ordered_json::array({{{"id", id + "1"},
                                  {"type", "image"},
                                  {"url", "https://host.test/m/" + id + ".jpg"},
                                  {"description", sentence(random, 7)},
                                  {"meta", {{"width", 1200}, {"height", 800}, {"aspect", 1.5}}}}});
    // The caller may still change the status before it is stored, as plant_start_folder does.
    return status;
}

// More than a save keeps, so plant_start_folder can't get such a file from the cache alone and
// puts the items in by hand.
constexpr int START_POSTS = 5000;
const int START_RUNS = quilmo::bench::sized(5, 1);
// The limit for one start, not for all of them together. time_starts prints its count as seconds,
// so the unit here and that message belong together.
constexpr auto GIVE_UP = std::chrono::seconds(60);
// The text put into the newest planted post and then searched for in the log. None of it can come
// from sentence(), whose words are all in WORDS, so a match means that very post was read.
const std::string FIRST_WORDS = "Opening words of the newest post";

// The stand-in logs with CLOCK_MONOTONIC milliseconds.
long long now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds become milliseconds and the rest is cut, not rounded: 12 s and 345,678,901 ns give
    // 12345.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The size of the log now, which is where the next reading will be appended. A log that can't be
// opened counts as empty and gives 0, so a file created later is read from its start.
std::streamoff log_end(const std::string& log) {
    std::ifstream in(log, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

// The time of the first reading by process `pid` after `from` that holds `part`.
std::optional<long long> heard_at(const std::string& log, std::streamoff from, int pid,
                                  const std::string& part) {
    // The log is opened again for each look and read from the same offset. A line that was only
    // half written at one look is therefore seen whole at the next.
    std::ifstream in(log, std::ios::binary);
    in.seekg(from);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a line that is not valid JSON yields a discarded value. That is not
        // an object, so the test below passes over it instead of ending the bench.
        const auto value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_object() || value.value("kind", "") != "read" ||
            value.value("pid", 0LL) != pid)
            continue;
        // Returns the time stamped on the log line, not the time of this look, so the pauses
        // between looks add nothing to the measured start.
        if (value.value("text", "").find(part) != std::string::npos) return value.value("t", 0LL);
    }
    // Nothing yet, which is the normal answer while the program is still starting. The caller
    // looks again until its time is up.
    return std::nullopt;
}

// A data folder with one Mastodon account whose server is gone and a Home cache
// of START_POSTS statuses, the newest first; returns the cache file's size.
std::uintmax_t plant_start_folder(const fs::path& data) {
    using namespace quilmo::social;
    // An output file stream does not create folders, so this has to come before the two settings
    // files are written.
    fs::create_directories(data / "Settings");
    const Account account{
        "http://127.0.0.1:9", "client", "secret", "token", "carol", "1001", "mastodon"};
    // The key derived from the account names the active account in the settings, selects the
    // settings block and locates the cache file. Deriving it once keeps those three the same.
    const std::string key = account_key(account);
    std::ofstream(data / "Settings" / "accounts.json")
        << ordered_json::array({{{"instance", account.instance},
                                 {"client_id", account.client_id},
                                 {"client_secret", account.client_secret},
                                 {"access_token", account.access_token},
                                 {"display_name", account.display_name},
                                 {"account_id", account.account_id},
                                 {"platform", account.platform}}})
               .dump(2);
    // These settings go to disk for the program and also serve the cache object below through a
    // reference, so they must outlive that cache.
    ordered_json settings = {{"active_account", key}, {"focus_posts_on_startup", true}};
    std::ofstream(data / "Settings" / "settings.json") << settings.dump(2);
    const std::vector<std::string> order = {"Home"};
    TimelineCache cache(
        data, TimelineCache::Services{nullptr,
                                      nullptr,
                                      [&]() -> ordered_json& { return settings; },
                                      [&] { return key; },
                                      [&] { return order; },
                                      [&](const std::string& k) -> ordered_json& {
                                          return account_settings_block(settings, k);
                                      },
                                      [](const std::string&) { return std::vector<std::string>{}; },
                                      {}});
    // Saving keeps the newest 2,000: the file is written whole with all 5,000, as
    // an earlier version left it, in the saved file's own form.
    std::mt19937 random(20261217);
    // Only the first ten items go through the cache. They are enough for it to create the file
    // with its own surrounding fields, and the full list replaces them afterwards.
    TimelineItems items;
    ordered_json all = ordered_json::array();
    // Counts down because the newest post comes first in the list: n = 5000 is added first and has
    // the highest id, n = 1 is added last.
    for (int n = START_POSTS; n > 0; --n) {
        ordered_json status = make_status(n, random);
        if (n == START_POSTS) status["content"] = "<p>" + FIRST_WORDS + "</p>";
        // Leaner records, about the size a server's Home gives.
        for (const char* name : {"note", "url", "avatar", "created_at"})
            status["account"].erase(name);
        // Removing the fields comes after make_status has drawn its random words, so the leaner
        // records don't shift the text of the posts that follow.
        for (const char* name : {"uri", "application", "tags", "media_attachments"})
            status.erase(name);
        all.push_back(status);
        // The item is made from the status after its fields were changed and removed, so it
        // matches the record stored in the full list.
        if (items.size() < 10) items.push_back(make_item(status));
    }
    // Must run before the file is parsed below, as this call is what creates it.
    cache.save_persistent_timeline_cache("Home", items);
    const fs::path file = cache.persistent_cache_path(key, "Home");
    ordered_json saved = ordered_json::parse(std::ifstream(file));
    // Replaces just the items and leaves the other fields as the cache wrote them. The list is
    // moved, so `all` must not be used after this.
    saved["items"] = std::move(all);
    // The temporary stream closes at the end of this statement. Only then is the text fully on
    // disk, which the size taken on the next line relies on.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << saved.dump(2);
    return fs::file_size(file);
}

// One start of the built program: ms from its spawn to the first post read, or
// nothing.
std::optional<long long> time_start() {
    using namespace quilmo;
    // Needs the variable to be set, since a string can't be made from a null pointer. main only
    // comes this far when it is.
    const std::string log = std::getenv("QUILMO_SCREEN_READER_LOG");
    // Taken before the program starts, so readings left by earlier runs lie before this offset and
    // are not counted.
    const std::streamoff from = log_end(log);
    const fs::path program =
        platform::executable_path().parent_path().parent_path() / "bin" / "QuilmoSocial";
    // The child gets a process group of its own and ends with the bench, so an interrupted run
    // leaves no window holding the activation port.
    platform::SpawnOptions options;
    options.new_process_group = true;
    options.end_with_parent = true;
    // Read just before the child is created, so the cost of the spawn itself is part of the
    // result.
    const long long spawned = now_ms();
    platform::ChildProcess child({program.string()}, options);
    std::optional<long long> heard;
    const auto end = std::chrono::steady_clock::now() + GIVE_UP;
    // Stops at the first reading, when the program ends by itself, or when GIVE_UP has passed, so
    // a crash at startup doesn't cost the full minute.
    while (!heard && child.running() && std::chrono::steady_clock::now() < end) {
        heard = heard_at(log, from, child.pid(), FIRST_WORDS);
        if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Comes before the result is looked at, so the program is ended whether or not the post was
    // heard.
    child.terminate();
    if (!heard) return std::nullopt;
    return *heard - spawned;
}

// Runs START_RUNS starts over one planted folder and returns the exit code for main. The first
// start that isn't heard ends the series with 1, and no result is recorded then.
int time_starts() {
    const fs::path root =
        fs::temp_directory_path() / ("quilmo-social-start-bench-" + std::to_string(::getpid()));
    // The process id in the name keeps two running benches apart, but ids are used again, so a
    // folder left by an older process is cleared first.
    fs::remove_all(root);
    // The window's secrets and settings stay in the bench's own home.
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    ::setenv("QUILMO_DATA_ROOT", (root / "data").c_str(), 1);
    // Lies under the folder that QUILMO_DATA_ROOT was set to above. The two paths have to change
    // together.
    const fs::path data = root / "data" / "QuilmoSocial";
    const std::uintmax_t size = plant_start_folder(data);
    // The program takes the one activation port: tests that listen there take turns.
    quilmo::base::FileLock port("/tmp/quilmo-49731.lock");
    // Filled while the lock is held. The lock lasts until this function returns, so it covers all
    // the starts.
    std::vector<long long> times;
    for (int run = 0; run < START_RUNS; ++run) {
        const auto t = time_start();
        if (!t) {
            std::fprintf(stderr, "the stand-in did not read the first post within %llds\n",
                         static_cast<long long>(GIVE_UP.count()));
            return 1;
        }
        times.push_back(*t);
    }
    fs::remove_all(root);
    // Sorting puts the fastest start first and the slowest last, which the printed range reads
    // with front() and back().
    std::sort(times.begin(), times.end());
    std::printf(
        "start over a %d-post Home cache (%ju bytes), process start to first post heard: median "
        "%.3f s (%.3f to %.3f, %d starts; goal <= 0.6 s)\n",
        START_POSTS, uintmax_t(size), quilmo::bench::median(times) / 1000.0, times.front() / 1000.0,
        times.back() / 1000.0, START_RUNS);
    // There is no peer for this figure, so its name is empty and its time 0. The goal is an
    // absolute one in the result's own unit: 0.6 s, not a ratio.
    quilmo::bench::result("start over a 5,000-post cache to the first post heard",
                          quilmo::bench::median(times) / 1000.0, "s", "", 0,
                          quilmo::bench::Goal::Figure, 0.6);
    return 0;
}

}  // namespace

int main(int, char** argv) {
    // Without a log to read, the bench starts itself again inside the desktop and passes on that
    // run's exit code. The measurements below then happen in the inner run only.
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return quilmo::bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    // The folder name is fixed, so whatever an earlier run left there is removed before the first
    // save.
    const fs::path folder = fs::temp_directory_path() / "quilmo-social-cache-bench";
    fs::remove_all(folder);
    ordered_json settings = {{"accounts", {{KEY, {{"timeline_order", {"Home"}}}}}}};
    const std::vector<std::string> order = {"Home"};
    // Each call gives a new cache object over the same folder, so a round can't profit from
    // anything an earlier object holds in memory. The services refer to the locals above, which
    // must outlive every cache made here.
    const auto make_cache = [&] {
        return std::make_unique<TimelineCache>(
            folder,
            TimelineCache::Services{nullptr,
                                    nullptr,
                                    [&]() -> ordered_json& { return settings; },
                                    [] { return KEY; },
                                    [&] { return order; },
                                    [&](const std::string& key) -> ordered_json& {
                                        return account_settings_block(settings, key);
                                    },
                                    [](const std::string&) { return std::vector<std::string>{}; },
                                    {}});
    };

    std::mt19937 random(20260305);
    TimelineItems items;
    // The items are generated once, outside the timing. The fixed seed gives every run of the
    // program the same 2,000.
    for (int n = 0; n < STATUS_COUNT; ++n) items.push_back(make_item(make_status(n, random)));
    // Writes the file that the first round loads. Later rounds load what the round before them
    // saved.
    make_cache()->save_persistent_timeline_cache("Home", items);
    const fs::path file = make_cache()->persistent_cache_path(KEY, "Home");

    std::vector<long long> ours;
    for (int round = 0; round < ROUNDS; ++round) {
        // Made before the clock starts, so constructing the cache is not counted.
        auto cache = make_cache();
        const auto start = std::chrono::steady_clock::now();
        const auto loaded = cache->load_persistent_timeline_cache("Home");
        cache->save_persistent_timeline_cache("Home", *loaded);
        ours.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
        // Checked after the time is taken, so it costs the result nothing. A short load would make
        // our side look faster than it is.
        if (loaded->size() != size_t(STATUS_COUNT)) {
            std::fprintf(stderr, "the cache read %zu items\n", loaded->size());
            return 1;
        }
    }

    // python3 on the same file, timed inside one process so its start is not counted.
    const fs::path python_out = folder / "python.json";
    const fs::path timings = folder / "python-times.txt";
    // The script stands in double quotes for the shell and so uses only single quotes inside. The
    // doubled backslashes leave \r\n for python3 to interpret, which makes it end lines with CR
    // LF. It reads our last saved file, writes its own copy, and leaves its times in microseconds,
    // the same unit as ours.
    const std::string command =
        "python3 -c \"import json,sys,time\n"
        "times=[]\n"
        "for _ in range(" +
        std::to_string(ROUNDS) +
        "):\n"
        "    t=time.perf_counter()\n"
        "    d=json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "    json.dump(d, open(sys.argv[2], 'w', newline='\\r\\n'), indent=2)\n"
        "    times.append(int((time.perf_counter()-t)*1e6))\n"
        "open(sys.argv[3],'w').write(' '.join(map(str,times)))\" '" +
        file.string() + "' '" + python_out.string() + "' '" + timings.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "python3 failed\n");
        return 1;
    }
    std::vector<long long> peer;
    {
        std::ifstream in(timings);
        // The times are separated by spaces, and the loop ends at the first thing that isn't a
        // number, normally the end of the file.
        for (long long t; in >> t;) peer.push_back(t);
    }
    // Reads in binary so that line ends and escapes are compared exactly as they were written.
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The comparison and the size both need the files, so they come before the folder is removed.
    const bool identical = bytes(file) == bytes(python_out);
    const auto size = fs::file_size(file);
    fs::remove_all(folder);

    // Microseconds to milliseconds, divided as a double to keep the fraction: 41,250 becomes
    // 41.25.
    const double our_ms = quilmo::bench::median(ours) / 1000.0;
    const double peer_ms = quilmo::bench::median(peer) / 1000.0;
    std::printf("timeline cache load + save, %d statuses (%ju bytes): %.2f ms\n", STATUS_COUNT,
                uintmax_t(size), our_ms);
    std::printf("python3 json.load + json.dump(indent=2):               %.2f ms\n", peer_ms);
    std::printf("bytes identical: %s\n", identical ? "yes" : "no");
    std::printf("ratio: %.2fx (goal <= 0.5x)\n", our_ms / peer_ms);
    // A time for different output would compare unequal work, so none is recorded. The bench ends
    // here with 1 and the start is not measured.
    if (!identical) {
        quilmo::bench::unmeasured("timeline cache load and save",
                                  "the bytes differ from python3's");
        return 1;
    }
    // The goal is a ratio of the two times: 20 ms beside 50 ms is 0.4 and meets 0.5.
    quilmo::bench::result("timeline cache load and save", our_ms, "ms", "python3 json", peer_ms,
                          quilmo::bench::Goal::Ratio, 0.5);
    // Comes last because it redirects HOME and the data folders for this whole process.
    return time_starts();
}
