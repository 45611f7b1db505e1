// Reading and writing a generated media-centre settings file of nearly the largest
// size a program reads (many media keys, bookmarks, seen episodes, non-ASCII text,
// floats and an integer beyond 64 bits) beside /usr/bin/python3's json.load and
// json.dump of the same file. Each read is a fresh process's first, through the
// reader programs take (read_json_file, its bound and all), as a program's start
// reads its settings; python's too. Each side's figure is the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "base/json.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

namespace {

// A little under the bound (the generator's estimate runs a little short of the file).
const size_t TARGET_BYTES =
    quilmo::bench::sized<size_t>(quilmo::base::DATA_FILE_MAX_BYTES / 100 * 95, 5u * 1024 * 1024);
// Counts the read processes, our writes and the Python processes, and is also written into the
// Python script as its number of dumps.
const int RUNS = quilmo::bench::sized(3, 1);
// Has to give the same bytes as json.dump with indent=2, ensure_ascii=False and a closing newline,
// because main compares the two outputs. A change here needs the same change in the script in
// python_once.
const quilmo::base::JsonWriteOptions SETTINGS_FORM{2, false, false, true};

// The track number is n itself, so no two keys are equal, which append_member depends on. With n =
// 1000 the key names artist 23, album 46 and track 1000.
std::string media_key(std::mt19937& random, int n) {
    // The escapes give UTF-8 sequences of two and three bytes, so the keys are not plain ASCII
    // throughout.
    static const char* const WORDS[] = {"live",           "caf\xc3\xa9", "session",
                                        "m\xc3\xbcnchen", "radio",       "\xe6\x9d\xb1\xe4\xba\xac",
                                        "night",          "jazz"};
    return "/home/listener/music/" + std::string(WORDS[random() % 8]) + " artist " +
           std::to_string(n % 977) + "/album " + std::to_string(n % 53) + "/track " +
           std::to_string(n) + " - " + WORDS[random() % 8] + ".mp3";
}

// Appends a member whose key is known to be new (ordered_json's own insert looks
// every earlier key up first).
void append_member(ordered_json& object, std::string key, ordered_json value) {
    // Going through the underlying vector keeps each append constant in time; a lookup per insert
    // would make generating this many keys quadratic. Nothing here stops a repeated key from being
    // stored twice. get_ref throws unless the value is already an object, so the sections are
    // created with ordered_json::object() first.
    static_cast<ordered_json::object_t::Container&>(object.get_ref<ordered_json::object_t&>())
        .emplace_back(std::move(key), std::move(value));
}

// Builds the document until the estimated size reaches TARGET_BYTES. The fixed seed keeps the
// random values from changing between runs, so figures of the same build can be compared.
ordered_json generate_settings() {
    std::mt19937 random(20240501);
    // The list becomes an object because every entry is a pair led by a string. 0.1 + 0.2 is
    // 0.30000000000000004, a float that is only written correctly with all its digits.
    ordered_json s = {{"settings_version", 8},
                      {"player", "Quilmo Media Player"},
                      {"volume", 80},
                      {"playback_speed", "1.25"},
                      {"detailed_diagnostics", false},
                      {"recent_station", nullptr},
                      {"equalizer_gain", 0.1 + 0.2},
                      {"unknown_counter", 0}};
    // Thirty digits, where an unsigned 64-bit integer ends at twenty. Assigning to the key that is
    // already there keeps its place in the order.
    s["unknown_counter"] = quilmo::base::big_integer_json("123456789012345678901234567890");
    ordered_json& positions = s["media_positions"] = ordered_json::object();
    ordered_json& bookmarks = s["media_bookmarks"] = ordered_json::object();
    ordered_json& seen = s["seen_episodes"] = ordered_json::object();
    ordered_json& speeds = s["media_speed_overrides"] = ordered_json::object();
    size_t estimate = 0;
    // Every n adds a position, every 4th bookmarks, every 10th a speed and every 40th a feed. At n
    // = 0 all four apply, so even a small file has each section filled.
    for (int n = 0; estimate < TARGET_BYTES; ++n) {
        const std::string key = media_key(random, n);
        append_member(positions, key, random() % 7200000);
        // The 20 stands for what surrounds the key: indent, quotes, colon, comma, newline and a
        // number of up to seven digits. Only the loop's end depends on the estimate, so it may be
        // rough.
        estimate += key.size() + 20;
        if (n % 4 == 0) {
            // Each bookmark is a list of three pairs and so becomes an object. Its volume is in
            // tenths, from 0.0 to 199.9, which puts many floats in the file.
            ordered_json marks = ordered_json::array();
            for (int b = 0; b < 3; ++b)
                marks.push_back(
                    {{"name", "Bookmark " + std::to_string(b + 1) + " \xe2\x80\x94 chorus"},
                     {"time", random() % 7200000},
                     {"volume", (random() % 2000) / 10.0}});
            append_member(bookmarks, key, std::move(marks));
            estimate += key.size() + 3 * 110;
        }
        if (n % 10 == 0) {
            append_member(speeds, key, "1.5");
            estimate += key.size() + 14;
        }
        if (n % 40 == 0) {
            const std::string feed = "https://feeds.example.org/show" + std::to_string(n) + ".xml";
            ordered_json episodes = ordered_json::array();
            // The quotes and the backslash at the end of each address must be escaped when written
            // and unescaped when read.
            for (int e = 0; e < 20; ++e)
                episodes.push_back(feed + "/episode-" + std::to_string(e) + ".mp3?token=\"q\"\\");
            append_member(seen, feed, std::move(episodes));
            estimate += feed.size() + 20 * 80;
        }
    }
    return s;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the shortest time, since other load on the machine can only lengthen a run. All runs share
// this process, unlike the reads, and 1e300 gives way to the first one.
template <typename Work>
double best_of(Work work) {
    double best = 1e300;
    for (int i = 0; i < RUNS; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// Python's load (a fresh process's first) and dump times of the same file.
bool python_once(const fs::path& input, const fs::path& output, double& load, double& dump) {
    // Loads once, as only a process's first read counts, then dumps repeatedly. Each dump's clock
    // stops after the with block, so closing the file is included, as it is for the load.
    const std::string script =
        "import json, sys, time\n"
        "src, dst = sys.argv[1], sys.argv[2]\n"
        "load = dump = 1e300\n"
        "t = time.perf_counter()\n"
        "with open(src, encoding='utf-8') as f:\n"
        "    data = json.load(f)\n"
        "load = time.perf_counter() - t\n"
        "for _ in range(" +
        std::to_string(RUNS) +
        "):\n"
        "    t = time.perf_counter()\n"
        "    with open(dst, 'w', encoding='utf-8') as f:\n"
        "        json.dump(data, f, indent=2, ensure_ascii=False)\n"
        "        f.write('\\n')\n"
        "    dump = min(dump, time.perf_counter() - t)\n"
        "print(load, dump)\n";
    const fs::path script_file = input.parent_path() / "python_side.py";
    if (FILE* f = std::fopen(script_file.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    } else {
        return false;
    }
    // The quotes keep a blank in the temporary folder's path from splitting an argument.
    const std::string command = "/usr/bin/python3 '" + script_file.string() + "' '" +
                                input.string() + "' '" + output.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    const int read = std::fscanf(pipe, "%lf %lf", &load, &dump);
    // pclose stands first so that the child is waited for even when its two numbers could not be
    // read.
    return pclose(pipe) == 0 && read == 2;
}

// Best of `RUNS` python processes for each.
bool python_times(const fs::path& input, const fs::path& output, double& load, double& dump) {
    // Both are set to a huge value first, so after a false return they may hold no real time;
    // callers must look at the result before using them.
    load = dump = 1e300;
    for (int i = 0; i < RUNS; ++i) {
        double one_load = 0, one_dump = 0;
        if (!python_once(input, output, one_load, one_dump)) return false;
        load = std::min(load, one_load);
        dump = std::min(dump, one_dump);
    }
    return true;
}

// A fresh process's read of `file` through read_json_file, in seconds; negative on failure.
double cold_read(const std::string& self, const fs::path& file) {
    // Starts this same program in its --read role. The child times itself, so starting the process
    // and the shell is not counted.
    const std::string command = "'" + self + "' --read '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    // A child that fails prints nothing on standard output and exits with 1; either sign makes the
    // result negative.
    return pclose(pipe) == 0 ? seconds : -1;
}

}  // namespace

// Plays two roles. With --read it is the child of cold_read: it reads one file and prints the
// seconds alone. Otherwise it generates the file, times both sides, compares their output and
// reports the rows, returning 1 when no valid comparison came about.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") {
        const Clock::time_point start = Clock::now();
        try {
            // The result is a temporary that ends with this condition, so freeing the document
            // falls within the measured time.
            if (!quilmo::base::read_json_file(argv[2])) return 1;
        } catch (const std::exception& e) {
            // Goes to standard error because the parent scans standard output for the number.
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::printf("%.6f\n", seconds_since(start));
        return 0;
    }
    // The process id keeps two benchmarks running at once out of each other's files.
    const fs::path folder =
        fs::temp_directory_path() / ("quilmo-json-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "settings.json";
    quilmo::base::write_json_file(file, generate_settings(), SETTINGS_FORM);
    const double megabytes = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);

    // argv[0] may be relative or a bare name found through PATH; the link gives the full path for
    // the child's command.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    double ours_read = 1e300;
    // A failed read sets ours_read to -1, which also ends the loop, so a later success cannot hide
    // it.
    for (int i = 0; i < RUNS && ours_read >= 0; ++i) {
        const double seconds = cold_read(self, file);
        ours_read = seconds < 0 ? -1 : std::min(ours_read, seconds);
    }
    if (ours_read < 0) {
        std::printf("read_json_file refused the %.1f MB file\n", megabytes);
        fs::remove_all(folder);
        quilmo::bench::unmeasured("settings.json", "the reader refused the file");
        return 1;
    }
    // Writes what the reader understood rather than the generated value, as Python dumps what it
    // loaded. The byte comparison therefore covers reading as well as writing.
    ordered_json data = *quilmo::base::read_json_file(file);
    const fs::path ours_out = folder / "ours.json";
    const double ours_write =
        best_of([&] { quilmo::base::write_json_file(ours_out, data, SETTINGS_FORM); });

    double python_read = 0, python_write = 0;
    const fs::path python_out = folder / "python.json";
    const bool python_ok = python_times(file, python_out, python_read, python_write);
    // python_ok is tested first because file_size throws when python.json was never written; the
    // sizes then spare cmp a needless run.
    const bool same_bytes =
        python_ok && fs::file_size(ours_out) == fs::file_size(python_out) &&
        std::system(("cmp -s '" + ours_out.string() + "' '" + python_out.string() + "'").c_str()) ==
            0;

    std::printf("settings.json of %.1f MB, best of %d runs\n", megabytes, RUNS);
    std::printf("read:  ours %.3f s", ours_read);
    // Below 1 means ours is faster: 0.2 s against 0.5 s prints 0.40x.
    if (python_ok)
        std::printf(", python json.load %.3f s, ratio %.2fx", python_read, ours_read / python_read);
    std::printf("\nwrite: ours %.3f s", ours_write);
    if (python_ok)
        std::printf(", python json.dump %.3f s, ratio %.2fx", python_write,
                    ours_write / python_write);
    std::printf("\n");
    if (python_ok)
        std::printf("written bytes identical to python's: %s\n", same_bytes ? "yes" : "no");
    else
        std::printf("python3 could not be run\n");
    // Comes after the comparison, which still needs both outputs, and before the returns below.
    fs::remove_all(folder);
    // Times of writers that produce different text are not comparable, so neither row is reported
    // then.
    if (!python_ok || !same_bytes) {
        quilmo::bench::unmeasured("settings.json", python_ok
                                                       ? "the written bytes differ from python's"
                                                       : "python3 could not be run");
        return 1;
    }
    // A target of 0.5 asks for at most half of Python's time: 0.3 s against 0.8 s is 0.375 and
    // meets it.
    quilmo::bench::result("settings.json read", ours_read, "s", "python3 json.load", python_read,
                          quilmo::bench::Goal::Ratio, 0.5);
    quilmo::bench::result("settings.json written", ours_write, "s", "python3 json.dump",
                          python_write, quilmo::bench::Goal::Ratio, 0.5);
    return 0;
}
