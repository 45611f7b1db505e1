// The rows of 2,000 generated Mastodon timeline items (boosts, every
// notification type, polls, content warnings, audio) through the display
// window, the local filters and the chosen columns, beside Debian's html2text
// converting the same 2,000 contents in one file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "social/core/local_filter_rules.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace quilmo::social;

namespace {

// The display window in main is asked for the same number, so no item should fall outside it.
// Change both together.
constexpr int ITEM_COUNT = 2000;
// Our rows and html2text are both timed over this many rounds.
const int ROUNDS = quilmo::bench::sized(7, 2);
// Picked by n % 7 in generate(), so the list must keep seven entries or that remainder has to
// change with it.
const char* const TYPES[] = {"mention", "favourite", "reblog", "follow",
                             "poll",    "status",    "update"};

// One word is written with an HTML entity, so both sides have to decode it on top of removing
// tags.
std::string words(std::mt19937& random, int count) {
    static const char* const pool[] = {"tea",  "radio", "the",   "river",  "caf&eacute;", "quiet",
                                       "news", "and",   "blind", "garden", "braille",     "today"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        // The 12 is the length of the pool.
        out += pool[random() % 12];
    }
    return out;
}

// The remainders use different divisors so that the features mix: direct posts every 11th, content
// warnings every 9th, audio every 13th, polls every 10th. Post 90, for example, has both a warning
// and a poll.
ordered_json status(int n, std::mt19937& random) {
    ordered_json post = {
        {"id", std::to_string(5000 + n)},
        {"created_at", "2026-03-05T09:" + std::to_string(10 + n % 50) + ":00.000Z"},
        {"visibility", n % 11 == 0 ? "direct" : "public"},
        {"spoiler_text", n % 9 == 0 ? "food" : ""},
        {"content", "<p>" + words(random, 16) + " <a href=\"https://l.test/" + std::to_string(n) +
                        "\">l.test/" + std::to_string(n) + "</a></p><p>" + words(random, 8) +
                        "</p>"},
        {"application", {{"name", "Web"}}},
        {"account",
         {{"id", std::to_string(n % 40)},
          {"acct", "user" + std::to_string(n % 40)},
          {"display_name", "User " + std::to_string(n % 40)}}},
        {"favourites_count", int(random() % 30)},
        {"reblogs_count", int(random() % 5)},
        {"replies_count", int(random() % 3)},
        {"media_attachments", ordered_json::array()}};
    if (n % 13 == 0)
        post["media_attachments"].push_back({{"type", "audio"}, {"url", "https://l.test/a.mp3"}});
    // The votes of the two options, 4 and 3, add up to the total of 7, so shares worked out from
    // them are consistent.
    if (n % 10 == 0)
        post["poll"] = {
            {"votes_count", 7},
            {"options",
             {{{"title", "Tea"}, {"votes_count", 4}}, {{"title", "Coffee"}, {"votes_count", 3}}}}};
    return post;
}

// Of every four items one is a boost, one a notification and two are plain posts, which gives 500,
// 500 and 1,000.
TimelineItems generate(std::mt19937& random) {
    TimelineItems items;
    for (int n = 0; n < ITEM_COUNT; ++n) {
        ordered_json post = status(n, random);
        if (n % 4 == 1) {
            // The offset gives the boost an id of its own: item 1 has post 5001 inside boost
            // 105001. The ids of the plain posts end at 6999, so none of them clash.
            ordered_json boost = status(n + 100000, random);
            boost["reblog"] = post;
            items.push_back(make_item(boost));
        } else if (n % 4 == 2) {
            // n takes every fourth number here, and 4 and 7 share no divisor, so all seven types
            // come up: 2, 6, 10, 14, 18, 22, 26 give the entries 2, 6, 3, 0, 4, 1, 5.
            const std::string type = TYPES[n % 7];
            // The letter n in front, as in "n2", keeps the notification ids apart from the purely
            // numeric post ids.
            ordered_json notification = {{"id", std::to_string(n).insert(0, "n")},
                                         {"type", type},
                                         {"created_at", post["created_at"]},
                                         {"account", post["account"]}};
            // A follow is about an account and has no post, so the row code also has to cope with
            // a notification without a status.
            if (type != "follow") notification["status"] = post;
            items.push_back(make_item(notification));
        } else {
            items.push_back(make_item(post));
        }
    }
    return items;
}

}  // namespace

int main() {
    std::mt19937 random(20260305);
    // Generated once and only read afterwards, so all rounds see the same items.
    const TimelineItems items = generate(random);
    // Two filters, one by text and one by category only, and one nickname. Setting NO_NICKS in the
    // environment to any value, even an empty one, leaves the nickname out, which shows how much
    // of the time it costs.
    ordered_json block = {
        {"local_filters",
         {{{"name", "a"}, {"enabled", true}, {"contains_text", "spoilers ahead"}},
          {{"name", "b"},
           {"enabled", true},
           {"contains_text", ""},
           {"categories", {{"threads", true}}}}}},
        {"nicknames", getenv("NO_NICKS")
                          ? ordered_json::array()
                          : ordered_json{{{"original", "User 1"}, {"substitute", "Ann"}}}}};
    const ordered_json settings = ordered_json::object();
    // The chosen columns are worked out once, before the timing starts.
    const std::vector<int> columns = selected_post_column_indices(block);

    std::vector<long long> ours;
    size_t characters = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // Reset in each round so that the printed total is the text of one pass.
        characters = 0;
        // The context and the window are rebuilt inside the timing, so a round covers the whole
        // way from stored items to finished rows.
        const RowContext context = row_context(settings, block);
        const TimelineItems window = display_window(items, {}, 2000);
        // Holds the identities of the rows shown so far in this round. It must start empty each
        // time, or the second round would skip everything.
        std::set<std::string> taken;
        for (const auto& item : window) {
            // Only notifications are wrapped; posts are shown as they are.
            ordered_json wrapper;
            const ordered_json* row = item.get();
            // The generated posts have no "type" key, so its presence is enough to tell a
            // notification.
            if (item->contains("type")) {
                const auto post = item->find("status");
                // A follow has no status, so the notification itself takes that place and the row
                // code still finds an object with an account there.
                wrapper = {{"status", post != item->end() && post->is_object() ? *post : *item},
                           {"notification", *item}};
                // Points into `wrapper`, which is declared in the loop body and so lives as long
                // as this row is used.
                row = &wrapper;
            }
            // Filters come before the duplicate check, so a hidden row does not enter the set and
            // can't suppress a later one with the same identity.
            if (is_hidden_by_local_filters(block["local_filters"], *row, "7")) continue;
            // insert() reports false in `second` when the identity was already there, and the
            // later of the two rows is dropped.
            if (!taken.insert(timeline_item_identity(*row)).second) continue;
            // Using the length of each text keeps the work from being dropped as unused.
            characters += single_row_text(context, *row, columns).size();
        }
        ours.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
    }

    const fs::path file = fs::temp_directory_path() / "quilmo-social-rows-bench.html";
    {
        std::ofstream out(file, std::ios::binary);
        out << "<html><body>\n";
        // Takes the post inside a notification or a boost, otherwise the item itself. A follow has
        // no content and adds an empty line.
        for (const auto& item : items) {
            const ordered_json& post = item->contains("status")   ? (*item)["status"]
                                       : item->contains("reblog") ? (*item)["reblog"]
                                                                  : *item;
            out << post.value("content", "") << "\n";
        }
        out << "</body></html>\n";
    }
    // One process converts the whole file in each round, so its start is counted once per round
    // and not once per item. Its output is thrown away; only the time is compared.
    const std::string command = "html2text -utf8 -nobs '" + file.string() + "' > /dev/null";
    std::vector<long long> peer;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "html2text failed (apt install html2text)\n");
            return 1;
        }
        peer.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
    }
    fs::remove(file);

    // The median is less moved by a single slow round than the mean would be.
    const double our_ms = quilmo::bench::median(ours) / 1000.0;
    const double peer_ms = quilmo::bench::median(peer) / 1000.0;
    std::printf("rows of %d items (window, filters, columns): %.2f ms (%zu characters)\n",
                ITEM_COUNT, our_ms, characters);
    std::printf("html2text on the same contents:            %.2f ms\n", peer_ms);
    std::printf("ratio: %.2fx (goal < 1.0x)\n", our_ms / peer_ms);
    // The two sides do different work on the same contents: ours also filters, removes duplicates
    // and fills the columns, and the goal still asks for no more time than html2text takes.
    quilmo::bench::result("post rows", our_ms, "ms", "html2text", peer_ms,
                          quilmo::bench::Goal::Ratio, 1.0);
    return 0;
}
