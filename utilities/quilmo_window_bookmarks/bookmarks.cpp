/*
 * Turns open desktop windows into bookmark records, keeps those records as slots in a JSON file,
 * and picks the open window that best fits a stored one. Loading and saving pass raw JSON values,
 * which become records only through from_json. Matching goes from normalised titles to a title
 * score, then adds process and class evidence, and best_match applies the limits. The scoring
 * functions take plain records and ask nothing of the desktop, while find_matching_window and
 * focus_matches_target feed them live windows. The one state kept between calls is the table of
 * process names.
 */
#include "utilities/quilmo_window_bookmarks/bookmarks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include "base/json.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "utilities/quilmo_window_bookmarks/sequence_matcher.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::window_bookmarks {

namespace {

// Tolerates files edited by hand: a missing or null value becomes empty text, and a value that is
// no string becomes its JSON text, so the number 5 reads as "5".
std::string text_of(const ordered_json& value, const char* key) {
    if (!value.is_object() || !value.contains(key) || value[key].is_null()) return "";
    const auto& v = value[key];
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Digits inside a JSON string do not count as a number and give 0. For hwnd that zero means no
// known handle, which find_matching_window tests.
template <typename T>
T number_of(const ordered_json& value, const char* key) {
    if (!value.is_object() || !value.contains(key) || !value[key].is_number()) return T(0);
    return value[key].get<T>();
}

// Walks whole code points, so white space outside ASCII splits too. Runs of space, and space at
// either end, yield no empty words.
std::vector<std::string> python_split(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t cp = base::next_code_point(text, i);
        if (base::is_python_space(cp)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word
            // is gathered.
            word.clear();
        } else {
            word.append(text, start, i - start);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Counts characters and not bytes, so that an accented letter of two bytes still has length 1 for
// the short word test.
size_t code_point_count(const std::string& text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n) base::next_code_point(text, i);
    return n;
}

// An empty needle is found in any text; title_score and window_matches_search both inherit this.
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The title is stripped here, so a title of spaces alone becomes empty and the callers can drop
// it. saved_at stays 0, and foreground_window sets it.
WindowBookmark record_of(const platform::TopLevelWindow& w) {
    WindowBookmark b;
    b.title = base::python_strip(w.title);
    b.process_id = w.pid;
    b.process_name = get_process_name(w.pid);
    b.class_name = w.window_class;
    b.hwnd = w.handle;
    return b;
}

}  // namespace

ordered_json WindowBookmark::to_json() const {
    ordered_json o;
    o["title"] = title;
    o["process_name"] = process_name;
    o["process_id"] = process_id;
    o["class_name"] = class_name;
    o["hwnd"] = hwnd;
    o["saved_at"] = saved_at;
    return o;
}

WindowBookmark WindowBookmark::from_json(const ordered_json& value) {
    WindowBookmark b;
    b.title = text_of(value, "title");
    b.process_name = text_of(value, "process_name");
    b.process_id = number_of<std::int64_t>(value, "process_id");
    b.class_name = text_of(value, "class_name");
    b.hwnd = number_of<std::uint64_t>(value, "hwnd");
    b.saved_at = number_of<double>(value, "saved_at");
    return b;
}

fs::path data_folder() { return platform::map_windows_path("C:\\QuilmoData"); }
fs::path bookmarks_file() { return data_folder() / BOOKMARKS_FILE_NAME; }

// The values are kept as they were read, unchecked. An entry of unexpected shape or with
// additional keys therefore survives a later save of another slot.
BookmarkSlots load_bookmarks(std::string* notice) {
    BookmarkSlots slots;
    shell::DataFileRead read = shell::read_json_data_file(
        bookmarks_file(), shell::JsonReadOptions(shell::JsonShape::Object));
    if (notice) *notice = shell::set_aside_notice(read);
    if (!read.read()) return slots;
    for (const auto& [key, value] : read.value.items()) slots.emplace_back(key, value);
    return slots;
}

bool save_bookmarks(const BookmarkSlots& slots, std::string* reason) {
    ordered_json object = ordered_json::object();
    for (const auto& [slot, value] : slots) object[slot] = value;
    std::error_code ec;
    // A failure to create the folder is not reported here; the result of the write below decides
    // what the caller is told.
    fs::create_directories(data_folder(), ec);
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    shell::SaveResult saved = shell::write_json_data_file(bookmarks_file(), object, options);
    if (!saved && reason) *reason = saved.reason();
    return saved.ok();
}

void set_slot(BookmarkSlots& slots, const std::string& slot, ordered_json value) {
    for (auto& [key, existing] : slots)
        if (key == slot) {
            existing = std::move(value);
            return;
        }
    slots.emplace_back(slot, std::move(value));
}

bool is_slot(const std::string& text) {
    // The whole text must match, so "01", "11" and " 1" are no slots. list_slots relies on this
    // before it turns a key into a number.
    static const std::set<std::string> slots{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    return slots.count(text) > 0;
}

std::string get_process_name(std::int64_t pid) {
    // One listing per run, at the first lookup.
    static const std::map<std::int64_t, std::string> names = [] {
        std::map<std::int64_t, std::string> table;
        // If the listing throws, the table stays empty for the rest of the run, names come back
        // empty, and window_score then gives no process bonus. A process started after the listing
        // has no name either.
        try {
            for (const auto& p : platform::list_processes()) table[p.pid] = p.exe_name;
        } catch (const std::exception&) {
        }
        return table;
    }();
    auto it = names.find(pid);
    return it == names.end() ? "" : it->second;
}

// Brings en and em dashes to a hyphen, folds case and reduces white space to single spaces, so
// "Notes –  Draft" and "notes - draft" compare equal.
std::string normalize_title(const std::string& text) {
    std::string dashes = base::replace_all(text, "\xe2\x80\x93", "-");
    dashes = base::replace_all(dashes, "\xe2\x80\x94", "-");
    return base::join(python_split(base::casefold(dashes)), " ");
}

// The words of a title already normalised.
static std::set<std::string> words_of_normalized(std::string spaced) {
    // The listed marks are all ASCII, so replacing single bytes cannot damage a UTF-8 sequence of
    // several bytes.
    for (char& c : spaced)
        if (std::string_view("-_()[]{}:;,.!").find(c) != std::string_view::npos) c = ' ';
    std::set<std::string> words;
    // Words of one character are dropped because they would match by chance: "a-b report" leaves
    // only "report".
    for (auto& word : python_split(spaced))
        if (code_point_count(word) > 1) words.insert(std::move(word));
    return words;
}

std::set<std::string> title_words(const std::string& text) {
    return words_of_normalized(normalize_title(text));
}

// Scores from 100 downward: equal, saved title inside the candidate's, the reverse, then likeness.
// The order of arguments matters, both for containment and for the share of words.
int title_score(const std::string& saved, const std::string& candidate) {
    const std::string a = normalize_title(saved), b = normalize_title(candidate);
    if (a == b) return 100;
    // Saved "notes" against "notes - editor" gives 85. An empty saved title would also get 85
    // against any other title, which is why goto_slot turns blank titles away first.
    if (contains(b, a)) return 85;
    if (contains(a, b)) return 75;
    int score = int(std::floor(70.0 * similarity_ratio(a, b)));
    const auto saved_words = words_of_normalized(a), candidate_words = words_of_normalized(b);
    if (!saved_words.empty() && !candidate_words.empty()) {
        size_t shared = 0;
        for (const auto& w : saved_words) shared += candidate_words.count(w);
        // The share is of the saved words, so additional words in the candidate cost nothing.
        // Three of four shared gives 0.75 and a score of 60; the same words in another order give
        // 80, enough for best_match without any bonus.
        const double overlap = double(shared) / double(saved_words.size());
        score = std::max(score, int(std::floor(80.0 * overlap)));
    }
    return score;
}

// Bonuses come first, then the floors test the raised score. Process alone with a title score of
// 20 makes 40 and is lifted to 80, while 19 makes 39 and stays there. Class alone needs a title
// score of 45. Both together give at least 90 whatever the title, and 100 can grow to 130.
int combine_window_score(int score, bool process, bool klass) {
    if (process) score += 20;
    if (klass) score += 10;
    if (process && klass)
        score = std::max(score, 90);
    else if (process && score >= 40)
        score = std::max(score, 80);
    else if (klass && score >= 55)
        score = std::max(score, 80);
    return score;
}

// Process names compare without regard to case, class names exactly. An empty saved name earns no
// bonus, as two unknown names would otherwise count as a match.
int window_score(const WindowBookmark& bookmark, const WindowBookmark& candidate) {
    const int score = title_score(bookmark.title, candidate.title);
    const bool process =
        !bookmark.process_name.empty() &&
        base::casefold(bookmark.process_name) == base::casefold(candidate.process_name);
    const bool klass = !bookmark.class_name.empty() && bookmark.class_name == candidate.class_name;
    return combine_window_score(score, process, klass);
}

// Empty text matches any window, since an empty needle is found everywhere.
bool window_matches_search(const WindowBookmark& window, const std::string& text) {
    const std::string needle = normalize_title(text);
    return contains(normalize_title(window.title), needle) ||
           contains(normalize_title(window.process_name), needle) ||
           contains(normalize_title(window.class_name), needle);
}

std::optional<WindowBookmark> best_match(const WindowBookmark& bookmark,
                                         const std::optional<WindowBookmark>& present,
                                         const std::vector<WindowBookmark>& candidates) {
    // A handle can be reused by another window, so it is trusted only while the title still fits.
    // The limit of 75 admits a title that has shrunk to a part of the saved one, which the limit
    // of 80 below would refuse without a bonus.
    if (present && !base::python_strip(present->title).empty() &&
        title_score(bookmark.title, base::python_strip(present->title)) >= 75)
        return present;
    std::optional<WindowBookmark> best;
    int best_score = -1;
    for (const auto& candidate : candidates) {
        const int score = window_score(bookmark, candidate);
        // Only a strictly higher score replaces the best, so among equals the first candidate wins
        // and the order of the list matters.
        if (score > best_score) {
            best_score = score;
            best = candidate;
        }
    }
    // This also covers an empty list, where the score is still -1.
    if (best_score < 80) return std::nullopt;
    return best;
}

// Looser than comparing handles: a window of the same process needs a title score of 45, and one
// of the same program and class passes with any title. Empty process names are excluded, or two
// unknown programs would count as one.
bool counts_as_target(const std::optional<WindowBookmark>& now, const WindowBookmark& target) {
    if (!now) return false;
    if (now->hwnd == target.hwnd) return true;
    if (now->process_id == target.process_id && title_score(target.title, now->title) >= 45)
        return true;
    return !now->process_name.empty() && !target.process_name.empty() &&
           base::casefold(now->process_name) == base::casefold(target.process_name) &&
           now->class_name == target.class_name;
}

// Gives nothing for a zero handle, a handle that is no window, or a window with a blank title.
std::optional<WindowBookmark> bookmark_from_hwnd(std::uint64_t handle) {
    if (handle == 0 || !platform::is_window(handle)) return std::nullopt;
    platform::TopLevelWindow w;
    w.handle = handle;
    w.title = platform::window_title(handle);
    w.window_class = platform::window_class(handle);
    w.pid = platform::window_pid(handle);
    WindowBookmark b = record_of(w);
    if (b.title.empty()) return std::nullopt;
    return b;
}

std::optional<WindowBookmark> foreground_window() {
    auto b = bookmark_from_hwnd(platform::foreground_window());
    if (!b) return std::nullopt;
    b->saved_at =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return b;
}

std::vector<WindowBookmark> enum_windows() {
    std::vector<WindowBookmark> windows;
    auto listed = platform::top_level_windows();
    std::reverse(listed.begin(), listed.end());  // the newest first
    for (const auto& w : listed) {
        WindowBookmark b = record_of(w);
        if (!b.title.empty()) windows.push_back(std::move(b));
    }
    return windows;
}

// One listing serves both as the search for the old handle and as the candidates. A window that
// has closed or lost its title is not in it, so the search falls back to scores alone.
std::optional<WindowBookmark> find_matching_window(const WindowBookmark& bookmark) {
    std::optional<WindowBookmark> present;
    if (bookmark.hwnd != 0) {
        const auto windows = enum_windows();
        for (const auto& w : windows)
            if (w.hwnd == bookmark.hwnd) present = w;
        return best_match(bookmark, present, windows);
    }
    return best_match(bookmark, std::nullopt, enum_windows());
}

bool focus_matches_target(const WindowBookmark& target) {
    return counts_as_target(bookmark_from_hwnd(platform::foreground_window()), target);
}

}  // namespace quilmo::window_bookmarks
