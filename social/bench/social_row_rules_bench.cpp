// The local filter rule and the nickname rule over the display texts of 2,000
// generated statuses: 10 local filters beside `grep -i -F -f` with the filters'
// texts, and 20 nicknames beside GNU sed with one s/.../.../Ig per nickname,
// each peer over the same texts in a file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "base/text.h"
#include "social/core/local_filter_rules.h"
#include "social/core/nickname_rules.h"
#include "social/core/post_text.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace quilmo::social;

namespace {

constexpr int STATUS_COUNT = 2000;
// Used for our loop and, inside peer_time, for grep and sed, so each median comes from the same
// number of rounds.
const int ROUNDS = quilmo::bench::sized(9, 2);

// The words are plain UTF-8, two of them with letters outside ASCII. "Ümit" starts with a capital
// while the filter has "ümit", so finding it needs case folding beyond ASCII.
std::string words(std::mt19937& random, int count) {
    static const char* const pool[] = {"tea",     "radio",   "the",   "river", "café",
                                       "quiet",   "news",    "and",   "blind", "garden",
                                       "braille", "today",   "party", "walk",  "Ümit",
                                       "concert", "weather", "train", "book",  "sunday"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        // The 20 is the length of the pool and must follow it.
        out += pool[random() % 20];
    }
    return out;
}

// Holds only the fields these two rules and the display text are given here. Every fifth post is a
// reply, to one of the accounts 0 to 6, and the authors are 0 to 59.
ordered_json status(int n, std::mt19937& random) {
    ordered_json post = {
        {"id", std::to_string(7000 + n)},
        {"content", "<p>" + words(random, 18) + "</p><p>" + words(random, 10) + "</p>"},
        {"in_reply_to_id", n % 5 == 0 ? ordered_json(std::to_string(n)) : ordered_json()},
        {"in_reply_to_account_id",
         n % 5 == 0 ? ordered_json(std::to_string(n % 7)) : ordered_json()},
        {"media_attachments", ordered_json::array()},
        {"account",
         {{"id", std::to_string(n % 60)},
          {"acct", "user" + std::to_string(n % 60)},
          {"display_name", "Person " + std::to_string(n % 60)}}}};
    // Every sixth post gets an image, so posts with and without media both occur.
    if (n % 6 == 0) post["media_attachments"].push_back({{"type", "image"}});
    return post;
}

long long micros_since(std::chrono::steady_clock::time_point start) {
    // The clock is read at the call, so anything done between the work and this call would be
    // counted too.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Median microseconds of `command` run ROUNDS times; -1 when it fails.
long long peer_time(const std::string& command) {
    // Each round is a whole run of the command, including the start of the shell and the program.
    std::vector<long long> times;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        // The value from system() is a wait status, not the exit code: an exit with 1 arrives as
        // 256 and WEXITSTATUS gets the 1 back. grep reports a real error with 2.
        if (rc != 0 && WEXITSTATUS(rc) > 1) return -1;  // grep's 1 is "nothing found"
        times.push_back(micros_since(start));
    }
    return quilmo::bench::median(times);
}

}  // namespace

int main() {
    std::mt19937 random(20260305);
    std::vector<ordered_json> posts;
    std::vector<std::string> texts;
    // Converting the posts to display text is done once here, outside the timing. Both sides then
    // work on the same finished texts.
    for (int n = 0; n < STATUS_COUNT; ++n) {
        posts.push_back(status(n, random));
        texts.push_back(display_post_text(posts.back(), false, true));
    }

    // A few phrases that some posts hold, a few that none do, and one kind alone.
    const char* const filter_words[] = {
        "concert weather", "ümit sunday",         "xylophone", "person 13 ", "walk the river",
        "zebra",           "braille book garden", "opera",     "café café",  ""};
    // The filters have one-letter names from a to j. The first nine look for a text and have no
    // categories. The last has an empty text and only the category "threads".
    ordered_json filters = ordered_json::array();
    for (int i = 0; i < 10; ++i)
        filters.push_back(
            {{"id", std::to_string(i)},
             {"name", std::string(1, char('a' + i))},
             {"enabled", true},
             {"contains_text", filter_words[i]},
             {"categories", i == 9 ? ordered_json{{"threads", true}} : ordered_json::object()},
             {"action", "hide"}});
    // Some originals begin others, such as "Person 1" and "Person 10", and the substitutes contain
    // their originals. The rules therefore meet overlapping matches and text that would match
    // again.
    ordered_json nicknames = ordered_json::array();
    const char* const originals[] = {"Person 1",  "Person 2", "Person 3", "Person 10", "Person 11",
                                     "Person 12", "user1",    "user2",    "user30",    "user4",
                                     "tea",       "radio",    "garden",   "braille",   "news",
                                     "train",     "book",     "river",    "quiet",     "today"};
    for (const char* original : originals)
        nicknames.push_back(
            {{"original", original}, {"substitute", std::string("Nick ").append(original)}});

    // The lines the peers read: each status's author name, handle and text.
    std::vector<std::string> lines;
    // The name comes first, then the handle, so post 13 gives "Person 13 user13 ..." and the
    // filter "person 13 " finds it. The space at that filter's end keeps it from matching a longer
    // number.
    for (size_t i = 0; i < posts.size(); ++i) {
        const auto& account = posts[i]["account"];
        lines.push_back(account.value("display_name", "") + " " + account.value("acct", "") + " " +
                        texts[i]);
    }

    std::vector<long long> filter_times;
    std::vector<long long> nickname_times;
    int hidden = 0;
    size_t characters = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        // Set back in every round, so the printed count is that of one round and not the sum of
        // all.
        hidden = 0;
        // Building the set is inside the timing because grep also has to read and prepare its
        // patterns in every run.
        const LocalFilterSet set(filters);
        // Lowering each line is timed as well, since grep -i does its own case folding. The "3" is
        // an id that occurs here both among the authors and among the accounts replied to.
        for (size_t i = 0; i < posts.size(); ++i)
            hidden += set.matches_post(posts[i], local_filter_lower(lines[i]), "3");
        filter_times.push_back(micros_since(start));
        // The clock starts afresh, so the nickname time holds none of the filter work. The rules
        // are built inside it, as sed reads its script in every run.
        start = std::chrono::steady_clock::now();
        characters = 0;
        const NicknameRules rules(nicknames);
        // Adding up the sizes makes use of every result, so the work can't be dropped as unused,
        // and gives a figure to compare between runs.
        for (const auto& line : lines) characters += rules.apply(line).size();
        nickname_times.push_back(micros_since(start));
    }

    const fs::path folder = fs::temp_directory_path() / "quilmo-social-row-rules-bench";
    // The streams live in the block below and close at its end. grep and sed must not start before
    // that, or they could read incomplete files.
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "texts.txt", std::ios::binary);
        for (const auto& line : lines) out << line << "\n";
        std::ofstream patterns(folder / "patterns.txt", std::ios::binary);
        // The empty text is left out because an empty pattern makes grep match every line. The
        // filter with only a category thus has no counterpart on grep's side.
        for (const char* word : filter_words)
            if (*word) patterns << word << "\n";
        std::ofstream script(folder / "nicknames.sed", std::ios::binary);
        for (const char* original : originals)
            script << "s/" << original << "/Nick " << original << "/Ig\n";
    }
    // Single quotes keep the shell from splitting a temporary path that contains spaces.
    const std::string texts_file = "'" + (folder / "texts.txt").string() + "'";
    const long long grep_us = peer_time("grep -i -F -f '" + (folder / "patterns.txt").string() +
                                        "' " + texts_file + " > /dev/null");
    const long long sed_us = peer_time("sed -f '" + (folder / "nicknames.sed").string() + "' " +
                                       texts_file + " > /dev/null");
    // Removed before the results are checked, so the folder is gone after a failure too.
    fs::remove_all(folder);
    // -1 is peer_time's mark for failure. Dividing by it would print a negative ratio.
    if (grep_us < 0 || sed_us < 0) {
        std::fprintf(stderr, "grep or sed failed\n");
        return 1;
    }

    // The medians are in microseconds and everything printed below is in milliseconds, hence the
    // division by 1000.0 on both sides.
    const double filters_ms = quilmo::bench::median(filter_times) / 1000.0;
    const double nicknames_ms = quilmo::bench::median(nickname_times) / 1000.0;
    std::printf("10 local filters over %d statuses:  %.2f ms (%d hidden)\n", STATUS_COUNT,
                filters_ms, hidden);
    std::printf("grep -i -F -f on the same texts:     %.2f ms\n", grep_us / 1000.0);
    std::printf("ratio: %.2fx (goal <= 1.0x)\n", filters_ms / (grep_us / 1000.0));
    std::printf("20 nicknames over %d statuses:      %.2f ms (%zu characters)\n", STATUS_COUNT,
                nicknames_ms, characters);
    std::printf("sed with one s///Ig per nickname:    %.2f ms\n", sed_us / 1000.0);
    std::printf("ratio: %.2fx (goal <= 1.0x)\n", nicknames_ms / (sed_us / 1000.0));
    // A goal of 1.0 means our side may take as long as the peer but no longer.
    quilmo::bench::result("10 local filters", filters_ms, "ms", "grep -i -F -f", grep_us / 1000.0,
                          quilmo::bench::Goal::Ratio, 1.0);
    quilmo::bench::result("20 nicknames", nicknames_ms, "ms", "sed", sed_us / 1000.0,
                          quilmo::bench::Goal::Ratio, 1.0);
    return 0;
}
