// QuilmoWindowBookmarks' store and matching: ten numbered slots of remembered
// top-level windows in WindowBookmarks.json, the comparison forms of titles, the
// scores by which an open window is taken for a bookmark, and the focus test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::window_bookmarks {

inline constexpr const char* PROGRAM_TITLE = "Quilmo Window Bookmarks";
inline constexpr const char* BOOKMARKS_FILE_NAME = "WindowBookmarks.json";

struct WindowBookmark {
    std::string title;
    std::string process_name;
    std::int64_t process_id = 0;
    std::string class_name;
    std::uint64_t hwnd = 0;
    double saved_at = 0;

    nlohmann::ordered_json to_json() const;
    static WindowBookmark from_json(const nlohmann::ordered_json& value);
};

/// The slots in the file's order ("1" to "10").
using BookmarkSlots = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

/// The suite's data root, where the bookmarks and the reports lie.
std::filesystem::path data_folder();
std::filesystem::path bookmarks_file();

/// The bookmarks; none for a missing file, and none for a damaged one, which is
/// set aside first (`notice` gets the sentence about it).
BookmarkSlots load_bookmarks(std::string* notice = nullptr);
/// Writes them whole; false (with `reason`) when the file could not be written.
bool save_bookmarks(const BookmarkSlots& slots, std::string* reason = nullptr);
/// Puts `value` under `slot`: in its place when the slot is there, else last.
void set_slot(BookmarkSlots& slots, const std::string& slot, nlohmann::ordered_json value);
/// Whether the text is a slot: "1" to "10" exactly.
bool is_slot(const std::string& text);

/// The image name of a process from the process list, read once per run; empty
/// when it has none.
std::string get_process_name(std::int64_t pid);

std::string normalize_title(const std::string& text);
std::set<std::string> title_words(const std::string& text);
int title_score(const std::string& saved, const std::string& candidate);
int window_score(const WindowBookmark& bookmark, const WindowBookmark& candidate);
/// A title score with the bonuses for a matching process and class.
int combine_window_score(int title_score, bool process_matches, bool class_matches);
bool window_matches_search(const WindowBookmark& window, const std::string& text);

/// The candidate (from `candidates`, front to back) a bookmark is taken for.
/// `present` is the bookmark's own handle's window now, when it still is one.
std::optional<WindowBookmark> best_match(const WindowBookmark& bookmark,
                                         const std::optional<WindowBookmark>& present,
                                         const std::vector<WindowBookmark>& candidates);
/// Whether the foreground window `now` counts as `target`.
bool counts_as_target(const std::optional<WindowBookmark>& now, const WindowBookmark& target);

// The desktop's windows.
std::optional<WindowBookmark> foreground_window();
/// Visible windows with a title, front to back.
std::vector<WindowBookmark> enum_windows();
std::optional<WindowBookmark> bookmark_from_hwnd(std::uint64_t handle);
std::optional<WindowBookmark> find_matching_window(const WindowBookmark& bookmark);
bool focus_matches_target(const WindowBookmark& target);

}  // namespace quilmo::window_bookmarks
