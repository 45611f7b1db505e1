// A 50 MiB upload to the loopback AssemblyAI peer over TLS by the client the tools
// use, beside `curl -X POST -T` of the same file to the same peer; the best of three
// runs each, and how much the client grew this process's resident memory.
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
#include "cloudtools/assemblyai_client.h"
#include "tests/peers/assemblyai/assemblyai_peer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* KEY = "0123456789abcdef0123456789abcdef";

// Looks for the line that starts with "VmRSS:" and reads the number after it; std::stol skips the
// leading blanks and stops at the unit, so "VmRSS:   20480 kB" gives 20480. Gives 0 when there is
// no such line.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("quilmo-upload-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int megabytes = bench::sized(50, 5);
    const fs::path file = dir / "talk.wav";
    {
        // The inner scope closes the stream, so the whole file is flushed before an upload opens
        // it.
        std::ofstream out(file, std::ios::binary);
        // The fixed seed gives the same bytes in each run of the program.
        std::mt19937_64 random(1);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < megabytes; ++i) {
            for (auto& c : block) c = static_cast<char>(random());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    testing::AssemblyAIPeer peer(KEY);
    ::setenv("QUILMO_SERVICE_CA_FILE", testing::peer_certificate().cert_file.c_str(), 1);

    // Start values far above a real upload time, so that the first run's time replaces them in
    // std::min.
    double ours = 1e30, curl = 1e30;
    long growth = 0;
    bool curl_ran = true;
    for (int run = 0; run < bench::sized(3, 1); ++run) {
        const long before = resident_kib();
        auto start = Clock::now();
        // The client is a temporary built inside the timed span: its construction and destruction
        // count towards the time, and it is gone before the memory is read again.
        cloudtools::AssemblyAIClient(KEY, cloudtools::transcribe_client_variant(), peer.url())
            .upload_file(file);
        ours = std::min(ours, bench::seconds_since(start));
        // Keeps the largest growth of the runs, not the last: 20480 KiB before and 22528 after
        // gives 2048, printed as 2.0 MiB. A run that ends with less memory leaves the figure as it
        // was.
        growth = std::max(growth, resident_kib() - before);

        start = Clock::now();
        const auto r = platform::run_and_capture(
            {"curl", "-s", "-o", "/dev/null", "--cacert", testing::peer_certificate().cert_file,
             "-X", "POST", "-H", std::string("authorization: ") + KEY, "-H",
             "content-type: application/octet-stream", "-T", file.string(),
             peer.url() + "/v2/upload"},
            std::chrono::minutes(5));
        curl = std::min(curl, bench::seconds_since(start));
        if (r.exit_code != 0) {
            std::fprintf(stderr, "curl failed: %s\n", r.stderr_text.c_str());
            // One failed run is enough to drop the comparison, because its short time may already
            // be the minimum kept in `curl`.
            curl_ran = false;
        }
    }
    // The peer serves both clients, so the count covers the uploads of both, and the size printed
    // is that of the last one.
    const auto uploads = peer.uploads();
    std::printf(
        "%d MiB upload: ours %.3f s, curl -X POST -T %.3f s, ratio %.2f (goal 1.2 or below); "
        "resident "
        "memory grew %.1f MiB (goal under 4); %zu uploads of %llu bytes\n",
        megabytes, ours, curl, ours / curl, growth / 1024.0, uploads.size(),
        static_cast<unsigned long long>(uploads.empty() ? 0 : uploads.back().bytes));
    // Comes before the curl check so that both ways out of main remove the file.
    fs::remove_all(dir);
    if (!curl_ran) {
        bench::unmeasured("upload", "curl failed");
        return 1;
    }
    bench::result("upload", ours, "s", "curl -X POST -T", curl, bench::Goal::Ratio, 1.2);
    bench::result("resident memory growth in an upload", growth / 1024.0, "MiB", "", 0,
                  bench::Goal::Figure, 4);
    return 0;
}
