// A 50 MiB document uploaded to the loopback OpenAI peer as multipart by the client
// FileQuestions uses, beside `curl -F purpose=user_data -F file=@doc` of the same
// file to the same peer; the best of three runs each.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "cloudtools/file_questions_client.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

int main() {
    // The process ID in the name keeps two benches running at once out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("quilmo-fq-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int megabytes = bench::sized(50, 5);
    const fs::path doc = dir / "report.pdf";
    {
        std::ofstream out(doc, std::ios::binary);
        std::mt19937_64 random(3);
        // One block of 1 MiB is refilled and written again and again, so making the file never
        // holds more than that block in memory.
        std::string block(1 << 20, '\0');
        for (int i = 0; i < megabytes; ++i) {
            // The cast keeps the low 8 bits of each 64-bit draw, one draw a byte.
            for (auto& c : block) c = static_cast<char>(random());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const std::string key = "sk-bench-key";
    testing::OpenAIPeer peer(key);
    ::setenv("QUILMO_SERVICE_CA_FILE", testing::peer_certificate().cert_file.c_str(), 1);
    double ours = 1e30, curl = 1e30;
    bool curl_ran = true;
    for (int run = 0; run < bench::sized(3, 1); ++run) {
        auto start = Clock::now();
        // Returns only once the service's answer has been read and gave a file ID, so the time
        // covers the whole exchange and not just the sending.
        cloudtools::file_questions::OpenAIClient(key, peer.url()).upload_file(doc);
        ours = std::min(ours, bench::seconds_since(start));
        start = Clock::now();
        // The form has the same two parts in the same order as the client's own body, `purpose`
        // first and then the file, and curl gets the certificate file that the environment
        // variable names for the client.
        const auto r = platform::run_and_capture(
            {"curl", "-s", "-o", "/dev/null", "--cacert", testing::peer_certificate().cert_file,
             "-H", "Authorization: Bearer " + key, "-F", "purpose=user_data", "-F",
             "file=@" + doc.string(), peer.url() + "/v1/files"},
            std::chrono::minutes(5));
        // Taken before the exit code is looked at, so a failed run may set the minimum; `curl_ran`
        // then keeps that figure out of the results.
        curl = std::min(curl, bench::seconds_since(start));
        if (r.exit_code != 0) {
            std::fprintf(stderr, "curl failed: %s\n", r.stderr_text.c_str());
            curl_ran = false;
        }
    }
    const auto uploads = peer.uploads();
    std::printf(
        "%d MiB multipart upload: ours %.3f s, curl -F %.3f s, ratio %.2f (goal 1.2 or below); %zu "
        "uploads "
        "of %llu bytes\n",
        megabytes, ours, curl, ours / curl, uploads.size(),
        static_cast<unsigned long long>(uploads.empty() ? 0 : uploads.back().bytes));
    fs::remove_all(dir);
    if (!curl_ran) {
        bench::unmeasured("multipart upload", "curl failed");
        return 1;
    }
    // The goal is on the ratio of the two times: 0.60 s against curl's 0.50 s is 1.20, just at the
    // limit.
    bench::result("multipart upload", ours, "s", "curl -F", curl, bench::Goal::Ratio, 1.2);
    return 0;
}
