// Loading and saving a 2,000-item Home cache of generated Mastodon statuses
// through the timeline cache, beside python3's json.load and json.dump(indent=2)
// of the same file; the two written files must be the same bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "social/core/storage.h"
#include "social/timeline/settings_file.h"
#include "social/timeline/timeline_cache.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace quilmo::social;

namespace {

constexpr int STATUS_COUNT = 2000;
constexpr int ROUNDS = 7;
const std::string KEY = "https://host.test|1";

const char* const WORDS[] = {"morning", "radio", "the",  "garden", "listen", "and",   "caf\xc3\xa9",
                             "quiet",   "river", "news", "today",  "of",     "blind", "braille"};

std::string sentence(std::mt19937& random, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += ' ';
        out += WORDS[random() % 14];
    }
    return out;
}

ordered_json make_status(int n, std::mt19937& random) {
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
    if (n % 5 == 0)
        status["media_attachments"] =
            ordered_json::array({{{"id", id + "1"},
                                  {"type", "image"},
                                  {"url", "https://host.test/m/" + id + ".jpg"},
                                  {"description", sentence(random, 7)},
                                  {"meta", {{"width", 1200}, {"height", 800}, {"aspect", 1.5}}}}});
    return status;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "quilmo-social-cache-bench";
    fs::remove_all(folder);
    ordered_json settings = {{"accounts", {{KEY, {{"timeline_order", {"Home"}}}}}}};
    const std::vector<std::string> order = {"Home"};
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
    for (int n = 0; n < STATUS_COUNT; ++n) items.push_back(make_item(make_status(n, random)));
    make_cache()->save_persistent_timeline_cache("Home", items);
    const fs::path file = make_cache()->persistent_cache_path(KEY, "Home");

    std::vector<long long> ours;
    for (int round = 0; round < ROUNDS; ++round) {
        auto cache = make_cache();
        const auto start = std::chrono::steady_clock::now();
        const auto loaded = cache->load_persistent_timeline_cache("Home");
        cache->save_persistent_timeline_cache("Home", *loaded);
        ours.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
        if (loaded->size() != size_t(STATUS_COUNT)) {
            std::fprintf(stderr, "the cache read %zu items\n", loaded->size());
            return 1;
        }
    }

    // python3 on the same file, timed inside one process so its start is not counted.
    const fs::path python_out = folder / "python.json";
    const fs::path timings = folder / "python-times.txt";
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
        for (long long t; in >> t;) peer.push_back(t);
    }
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const bool identical = bytes(file) == bytes(python_out);
    const auto size = fs::file_size(file);
    fs::remove_all(folder);

    const double our_ms = quilmo::bench::median(ours) / 1000.0;
    const double peer_ms = quilmo::bench::median(peer) / 1000.0;
    std::printf("timeline cache load + save, %d statuses (%ju bytes): %.2f ms\n", STATUS_COUNT,
                uintmax_t(size), our_ms);
    std::printf("python3 json.load + json.dump(indent=2):               %.2f ms\n", peer_ms);
    std::printf("bytes identical: %s\n", identical ? "yes" : "no");
    std::printf("ratio: %.2fx (goal <= 0.5x)\n", our_ms / peer_ms);
    return identical ? 0 : 1;
}
