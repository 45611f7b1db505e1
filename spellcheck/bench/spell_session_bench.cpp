// One review pass over 100,000 words of English with about 2% misspellings, from the
// session's making (its dictionary loaded) to the last next-issue, beside `hunspell -l`
// on the same text with the same dictionary, its loading too.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "shell/spell_session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int WORD_COUNT = quilmo::bench::sized(100000, 10000);
// Of 100,000 words about 2,000 are expected to be altered.
constexpr double MISSPELLING_SHARE = 0.02;
const char* const LANGUAGE = "en_GB";
// A path without an extension: hunspell adds .aff and .dic itself.
const char* const HUNSPELL_DICTIONARY = "/usr/share/hunspell/en_GB";

// Besides common words it holds British spellings, capitalised names, contractions and ordinals,
// so apostrophes and digits are met as well as plain letters. All of it is ASCII, which lets
// misspell() edit single bytes.
const char* const VOCABULARY[] = {
    "the",     "of",      "and",       "to",        "in",        "is",        "was",
    "that",    "for",     "it",        "with",      "as",        "his",       "on",
    "be",      "at",      "by",        "had",       "not",       "are",       "but",
    "from",    "or",      "have",      "an",        "they",      "which",     "one",
    "you",     "were",    "her",       "all",       "she",       "there",     "would",
    "their",   "we",      "him",       "been",      "has",       "when",      "who",
    "will",    "more",    "no",        "if",        "out",       "so",        "said",
    "what",    "up",      "its",       "about",     "into",      "than",      "them",
    "can",     "only",    "other",     "new",       "some",      "could",     "time",
    "these",   "two",     "may",       "then",      "do",        "first",     "any",
    "my",      "now",     "such",      "like",      "our",       "over",      "man",
    "me",      "even",    "most",      "made",      "after",     "also",      "did",
    "many",    "before",  "must",      "through",   "back",      "years",     "where",
    "much",    "your",    "way",       "well",      "down",      "should",    "because",
    "each",    "just",    "those",     "people",    "how",       "too",       "little",
    "state",   "good",    "very",      "make",      "world",     "still",     "own",
    "see",     "men",     "work",      "long",      "get",       "here",      "between",
    "both",    "life",    "being",     "under",     "never",     "day",       "same",
    "another", "know",    "while",     "last",      "might",     "us",        "great",
    "old",     "year",    "off",       "come",      "since",     "against",   "go",
    "came",    "right",   "used",      "take",      "three",     "colour",    "neighbour",
    "garden",  "morning", "evening",   "window",    "letter",    "harbour",   "village",
    "station", "journey", "question",  "answer",    "kitchen",   "river",     "mountain",
    "weather", "country", "history",   "library",   "teacher",   "children",  "family",
    "Tuesday", "London",  "England",   "December",  "Saturday",  "organise",  "realise",
    "centre",  "theatre", "programme", "travelled", "favourite", "behaviour", "grey",
    "cheque",  "don't",   "isn't",     "they'll",   "we're",     "it's",      "can't",
    "1st",     "22nd",    "3rd",       "4th"};

// Alters one place inside the word. For "garden" with at = 2, the three cases give "gadren"
// (swap), "gaqrden" (insertion) and "gazden" (replacement).
std::string misspell(const std::string& word, std::mt19937& random) {
    std::string out = word;
    // Words too short to have an inner letter, or with a digit or apostrophe in second place, get
    // a tail instead: "of" becomes "ofxq" and "22nd" becomes "22ndxq".
    if (out.size() < 3 || !std::isalpha(static_cast<unsigned char>(out[1]))) return out + "xq";
    // Runs from 1 to size - 2, so the first letter stays and at + 1 is a valid index. A
    // three-letter word leaves only 1.
    size_t at = 1 + random() % (out.size() - 2);
    switch (random() % 3) {
        case 0:
            std::swap(out[at], out[at + 1]);
            break;
        case 1:
            out.insert(at, 1, 'q');
            break;
        default:
            out.erase(at, 1);
            out.insert(out.begin() + at, 'z');
            break;
    }
    return out;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the command, returning its wall time and the number of output lines.
std::pair<double, long> run_timed(const std::string& command) {
    Clock::time_point start = Clock::now();
    FILE* pipe = popen(quilmo::bench::bounded(command).c_str(), "r");
    // A time of -1 marks a run that failed; main tests for a negative time before it divides by
    // it.
    if (!pipe) return {-1, 0};
    long lines = 0;
    char buffer[4096];
    // Reading to the end keeps the command from blocking on a full pipe. A line longer than the
    // buffer comes in pieces and is counted once, at its newline.
    while (fgets(buffer, sizeof buffer, pipe))
        if (std::strchr(buffer, '\n')) ++lines;
    // pclose waits for the command to end, so the clock is read only after its exit.
    int status = pclose(pipe);
    double elapsed = seconds_since(start);
    if (status != 0) return {-1, lines};
    return {elapsed, lines};
}

}  // namespace

// Builds the text, times the session, then times hunspell on empty input and on the text. Returns
// 1 when the folder or the session cannot be made or hunspell gives no figure.
int main() {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the six X's.
    char pattern[] = "/tmp/spell-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    fs::path root = pattern;
    // Enchant's user word lists and the locale stay out of the figure.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("LANG", "en_GB.UTF-8", 1);
    fs::path words_file = root / "personal_words.txt";

    // The fixed seed repeats the same text from run to run. Another standard library may give
    // another text, since the standard fixes the numbers of mt19937 but not those of the
    // distribution.
    std::mt19937 random(20261215);
    std::string text;
    int planted = 0;
    const size_t vocabulary_size = sizeof VOCABULARY / sizeof VOCABULARY[0];
    for (int i = 0; i < WORD_COUNT; ++i) {
        std::string word = VOCABULARY[random() % vocabulary_size];
        if (std::uniform_real_distribution<double>(0, 1)(random) < MISSPELLING_SHARE) {
            word = misspell(word, random);
            ++planted;
        }
        text += word;
        // Counting from 0, words 4 and 9 are followed by a comma and word 11 ends its sentence and
        // line. At 59 both rules match and the full stop wins.
        text += (i % 12 == 11) ? ".\n" : (i % 5 == 4 ? ", " : " ");
    }
    fs::path text_file = root / "text.txt";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // hunspell reads it.
    std::ofstream(text_file, std::ios::binary) << text;

    long issues = 0;
    double session_seconds = 0;
    try {
        // Started before the session is made, so that loading the dictionary counts here as it
        // does in hunspell's whole run.
        Clock::time_point start = Clock::now();
        quilmo::shell::SpellSession session(text, LANGUAGE, words_file);
        while (session.find_next()) ++issues;
        session_seconds = seconds_since(start);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spell session: %s\n", e.what());
        fs::remove_all(root);
        return 1;
    }

    std::string hunspell = "hunspell -l -i UTF-8 -d " + std::string(HUNSPELL_DICTIONARY);
    // With nothing to check, this run's time stands for start-up and dictionary loading; its line
    // count is not used.
    auto [load_seconds, ignored] = run_timed(hunspell + " < /dev/null");
    auto [hunspell_seconds, hunspell_lines] = run_timed(hunspell + " < " + text_file.string());
    fs::remove_all(root);

    std::printf("text: %d words, %d planted misspellings, %s\n", WORD_COUNT, planted, LANGUAGE);
    std::printf("spell session (made, then first to last next issue): %.3f s, %ld issues\n",
                session_seconds, issues);
    if (hunspell_seconds < 0 || load_seconds < 0) {
        std::printf("hunspell -l: not available (install the hunspell package)\n");
        quilmo::bench::unmeasured("spell session", "hunspell could not be run");
        return 1;
    }
    // Kept above zero because it is a divisor below and noise can make the loading run the slower
    // one. A run of 0.80 s with 0.30 s of loading leaves 0.50 s of checking.
    double hunspell_checking = std::max(hunspell_seconds - load_seconds, 1e-6);
    std::printf(
        "hunspell -l: %.3f s in all, %.3f s of it loading the dictionary, %ld words listed\n",
        hunspell_seconds, load_seconds, hunspell_lines);
    // With those figures a session of 0.40 s gives 0.50 against the whole run and 0.80 against
    // checking alone.
    std::printf("ratio session / hunspell in all: %.2f (session / hunspell checking alone: %.2f)\n",
                session_seconds / hunspell_seconds, session_seconds / hunspell_checking);
    quilmo::bench::result("spell session", session_seconds * 1000, "ms", "hunspell -l",
                          hunspell_seconds * 1000, quilmo::bench::Goal::Ratio, 0.5);
    return 0;
}
