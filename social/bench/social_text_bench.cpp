// display_post_text (multi-line, with quotes and links) over 2,000 generated
// Mastodon statuses, beside Debian's html2text converting the same contents in
// one file; then single hostile posts of 280 KB and a quote chain 2,000 deep.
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
#include "social/core/post_text.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr int STATUS_COUNT = 2000;
constexpr int ROUNDS = 7;

// Two entries hold HTML entities, so converting them takes decoding as well as copying.
const char* const WORDS[] = {"morning", "radio",       "the",     "garden",  "listen",
                             "and",     "caf&eacute;", "quiet",   "river",   "news",
                             "&amp;",   "today",       "of",      "letters", "station",
                             "blind",   "a",           "braille", "screen",  "reader"};

// Takes the generator by reference, so each call carries on its sequence and successive sentences
// differ. The plain remainder is used on the raw output, whose values the standard fixes for a
// given seed, unlike those of the library's distributions.
std::string sentence(std::mt19937& random, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += ' ';
        out += WORDS[random() % std::size(WORDS)];
    }
    return out;
}

// Builds one status whose extra parts depend on the remainders of n, so the mix is the same in
// each run. Status 0 has the mention, quote, image and card together, as does each multiple of 60;
// status 7 has none of them, only the two paragraphs with a link and a hashtag.
ordered_json make_status(int n, std::mt19937& random) {
    std::string content = "<p>";
    if (n % 3 == 0)
        content +=
            "<span class=\"h-card\"><a href=\"https://host.test/@ann\" class=\"u-url "
            "mention\">@<span>ann</span></a></span> ";
    content += sentence(random, 12) + ". " + sentence(random, 9) + "!</p><p>";
    content += "<a href=\"https://news.test/story/" + std::to_string(n) +
               "\" rel=\"nofollow noopener\" target=\"_blank\"><span class=\"invisible\">https://"
               "</span><span class=\"ellipsis\">news.test/story/</span></a> " +
               sentence(random, 8) + "<br>" + sentence(random, 6) +
               " <a href=\"https://host.test/tags/radio\" class=\"mention hashtag\">#<span>radio"
               "</span></a></p>";
    ordered_json status = {{"id", std::to_string(n)},
                           {"url", "https://host.test/@me/" + std::to_string(n)},
                           {"content", content},
                           {"account", {{"acct", "me"}, {"url", "https://host.test/@me"}}}};
    // A quoting status carries its quote twice: as the "RE:" paragraph inside the content and as a
    // structured record. The content is assigned again because the object above already took its
    // own copy of the string.
    if (n % 4 == 0) {
        status["content"] = content +
                            "<p class=\"quote-inline\">RE: <a href=\"https://host.test/"
                            "@bea/9\">https://host.test/@bea/9</a></p>";
        status["quote"] = {{"state", "accepted"},
                           {"quoted_status",
                            {{"content", "<p>" + sentence(random, 10) + "</p>"},
                             {"account", {{"display_name", "Bea"}}}}}};
    }
    if (n % 5 == 0)
        status["media_attachments"] =
            ordered_json::array({{{"type", "image"}, {"description", sentence(random, 7)}}});
    // The card's address is on another host than the story link in the content, so it is a
    // separate link to find.
    if (n % 6 == 0)
        status["card"] = {{"url", "https://card.test/" + std::to_string(n)}, {"title", "A card"}};
    return status;
}

}  // namespace

int main() {
    // The fixed seed gives repeated runs of one build the same posts, which keeps their timings
    // comparable.
    std::mt19937 random(20260305);
    std::vector<ordered_json> statuses;
    for (int n = 0; n < STATUS_COUNT; ++n) statuses.push_back(make_status(n, random));

    std::vector<long long> ours;
    size_t characters = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // Reset for each round, so the figure printed at the end belongs to one pass over the
        // statuses and not to all seven.
        characters = 0;
        for (const auto& status : statuses) {
            // Both results feed the printed total, so the work being timed is really used.
            characters += quilmo::social::display_post_text(status, false, true).size();
            characters += quilmo::social::extract_external_links(status).size();
        }
        ours.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
    }

    const fs::path file = fs::temp_directory_path() / "quilmo-social-text-bench.html";
    {
        // The inner block closes the stream, which writes out its buffer before html2text opens
        // the file.
        std::ofstream out(file, std::ios::binary);
        out << "<html><body>\n";
        // Only the content member is written. The quoted posts, image descriptions and cards reach
        // display_post_text but not html2text.
        for (const auto& status : statuses) out << status["content"].get<std::string>() << "\n";
        out << "</body></html>\n";
    }
    const std::string command = "html2text -utf8 -nobs '" + file.string() + "' > /dev/null";
    std::vector<long long> peer;
    // One process converts all the statuses in a round, so the cost of starting the shell and
    // html2text is paid once per round and not once per post.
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

    // The samples are whole microseconds; a median of 12,340 becomes 12.34 ms.
    const double our_ms = quilmo::bench::median(ours) / 1000.0;
    const double peer_ms = quilmo::bench::median(peer) / 1000.0;
    std::printf("display_post_text + links, %d statuses: %.2f ms (%zu characters)\n", STATUS_COUNT,
                our_ms, characters);
    std::printf("html2text on the same contents:       %.2f ms\n", peer_ms);
    std::printf("ratio: %.2fx (goal <= 1.0x)\n", our_ms / peer_ms);
    quilmo::bench::result("post text", our_ms, "ms", "html2text", peer_ms,
                          quilmo::bench::Goal::Ratio, 1.0);

    // Appends whole pieces until the text holds at least 286,720 bytes, so it can run over by less
    // than one piece: the 25-byte quote paragraph stops at 286,725. The piece must not be empty,
    // or the loop would not end.
    const auto repeat = [](const std::string& piece) {
        std::string out;
        while (out.size() < 280 * 1024) out += piece;
        return out;
    };
    // The chain grows from the inside out. Each step wraps the value so far as the quoted post of
    // a new one, so the last wrapper is the outermost. Moving the old value avoids copying the
    // whole chain at each level.
    ordered_json chain = {{"content", "<p>deepest</p>"}};
    for (int level = 0; level < 2000; ++level)
        chain = {{"content", "<p>level</p>"},
                 {"account", {{"display_name", "L"}}},
                 {"quote", {{"state", "accepted"}, {"quoted_status", std::move(chain)}}}};
    // The three posts with quote markup have a pending quote and no quoted_status, so the markup
    // in the content is the only quoted text they hold.
    const std::pair<const char*, ordered_json> hostile[] = {
        {"280 KB of <p></p>", {{"content", repeat("<p></p>")}}},
        {"280 KB of unclosed quote elements",
         {{"content", repeat("<span class=\"quote-inline\">x")},
          {"quote", {{"state", "pending"}}}}},
        {"280 KB of unclosed quote paragraphs",
         {{"content", repeat("<p class=\"quote-inline\">x")}, {"quote", {{"state", "pending"}}}}},
        {"280 KB of breaks before RE: links",
         {{"content", repeat("<br><br> RE: <a href=\"https://q/1\">x")},
          {"quote", {{"state", "pending"}}}}},
        {"quotes 2,000 deep", chain},
    };
    // Each post is timed alone and judged against a fixed limit, since no html2text run is made
    // for these. That is why the result has an empty peer name and a peer time of 0.
    for (const auto& [name, status] : hostile) {
        std::vector<long long> times;
        for (int round = 0; round < ROUNDS; ++round) {
            const auto start = std::chrono::steady_clock::now();
            characters = quilmo::social::display_post_text(status, false, true).size();
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
        }
        std::printf("%-38s %.2f ms (goal < 50 ms)\n", name, quilmo::bench::median(times) / 1000.0);
        quilmo::bench::result(name, quilmo::bench::median(times) / 1000.0, "ms", "", 0,
                              quilmo::bench::Goal::Figure, 50);
    }
    return 0;
}
