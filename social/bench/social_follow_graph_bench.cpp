// Both follow-graph differences of 2,000 followed and 2,000 following generated
// accounts (half of them in both lists, some same-named on other servers),
// beside `sort` and `comm` on the same lists of qualified names in files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "social/commands/follow_graph.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace quilmo::social;

namespace {

// The length of each list. The ranges in main are derived from it, so the overlap stays at half
// when it changes.
constexpr int ACCOUNT_COUNT = 2000;
const int ROUNDS = quilmo::bench::sized(9, 2);

// The first entry is the home server and must be the same name that person() compares with and
// main passes to the difference.
const char* const SERVERS[] = {"home.social", "mastodon.example", "fosstodon.example",
                               "chaos.example"};

// Person n: local on the home server for a third, elsewhere for the rest.
ordered_json person(int n) {
    // The remainder picks the server: 1000 falls on home.social and 1001 on mastodon.example. The
    // number is also part of the name, so two different people never share one.
    const std::string server = SERVERS[n % 4];
    const std::string name = "user" + std::to_string(n);
    const bool local = server == "home.social";
    return {{"id", std::to_string(100000 + n)},
            {"username", name},
            {"acct", local ? name : name + "@" + server},
            {"display_name", "Person " + std::to_string(n)},
            {"url", "https://" + server + "/@" + name}};
}

// Whole microseconds on the steady clock, which doesn't jump when the system time is set.
long long micros_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace

int main() {
    // Following: people 0..1999; followers: people 1000..2999, so half meet.
    std::vector<ordered_json> following;
    // By construction 0..999 are only in the first list and 2000..2999 only in the second, so
    // 1,000 should be kept each way. The printed counts let one check that.
    std::vector<ordered_json> followers;
    for (int n = 0; n < ACCOUNT_COUNT; ++n) following.push_back(person(n));
    for (int n = ACCOUNT_COUNT / 2; n < ACCOUNT_COUNT * 3 / 2; ++n) followers.push_back(person(n));

    const FollowGraphServer server{"home.social", false};
    std::vector<long long> times;
    size_t only_following = 0;
    size_t only_followers = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // The two calls differ only in the order of the lists, like comm -23 and comm -13 below.
        only_following = follow_graph_difference(following, followers, server).size();
        only_followers = follow_graph_difference(followers, following, server).size();
        times.push_back(micros_since(start));
    }

    const fs::path folder = fs::temp_directory_path() / "quilmo-social-follow-graph-bench";
    fs::create_directories(folder);
    // The stream closes when the lambda returns, so each file is complete before `sort` opens it.
    const auto write = [](const fs::path& file, const std::vector<ordered_json>& accounts) {
        std::ofstream out(file, std::ios::binary);
        for (const auto& account : accounts) {
            const std::string url = account["url"];
            const std::string host = url.substr(8, url.find('/', 8) - 8);
            // Local names get their server too, so equal lines mean the same person in both files.
            out << account["username"].get<std::string>() << "@" << host << "\n";
        }
    };
    write(folder / "following.txt", following);
    write(folder / "followers.txt", followers);
    // Holds the opening quote and the folder. Each file name added to it brings the closing quote.
    const std::string f = "'" + folder.string() + "/";
    // comm needs sorted input, so sorting is part of the peer's work and is repeated in every
    // round. The && chain makes a failure in any step the result of the whole command.
    const std::string command = "sort " + f + "following.txt' > " + f + "a' && sort " + f +
                                "followers.txt' > " + f + "b' && comm -23 " + f + "a' " + f +
                                "b' > /dev/null && comm -13 " + f + "a' " + f + "b' > /dev/null";
    std::vector<long long> peer_times;
    for (int round = 0; round < ROUNDS; ++round) {
        // The peer's time includes starting the shell and the four programs and reading the files.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "sort or comm failed\n");
            fs::remove_all(folder);
            return 1;
        }
        peer_times.push_back(micros_since(start));
    }
    // The command has run for the last time, so the lists and their sorted copies can go.
    fs::remove_all(folder);

    const double ours_ms = quilmo::bench::median(times) / 1000.0;
    const double peer_ms = quilmo::bench::median(peer_times) / 1000.0;
    std::printf("both differences of %d and %d accounts: %.2f ms (%zu and %zu kept)\n",
                ACCOUNT_COUNT, ACCOUNT_COUNT, ours_ms, only_following, only_followers);
    std::printf("sort and comm on the same name lists:   %.2f ms\n", peer_ms);
    std::printf("ratio: %.2fx (goal <= 0.5x)\n", ours_ms / peer_ms);
    // Both times are in milliseconds, as the ratio needs them in one unit.
    quilmo::bench::result("follow differences", ours_ms, "ms", "sort and comm", peer_ms,
                          quilmo::bench::Goal::Ratio, 0.5);
    return 0;
}
