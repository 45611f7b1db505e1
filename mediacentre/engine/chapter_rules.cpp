/*
 * Formats chapter labels, finds the chapter before, at or after a playback time, and builds edited
 * lists of Quilmo's own chapters. Nothing is kept between calls: the functions read the caller's
 * list and return an index or a new list. The searches scan in list order, so they need chapters
 * sorted by ascending start. Renaming and removing begin with own_chapters, which drops chapters
 * not marked quilmo_created; adding does so too unless the list is only suggested.
 */
#include "mediacentre/engine/chapter_rules.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "mediacentre/engine/time_texts.h"

namespace quilmo::media {

namespace fs = std::filesystem;

std::string chapter_list_label(int index, const Chapter& chapter) {
    const std::string number = std::to_string(index + 1);
    std::string title = base::trim(chapter.title);
    if (title.empty() || base::casefold(title) == "chapter") title = "Chapter " + number;
    std::string label = number + ". " + title + ", " + format_milliseconds(chapter.start_ms);
    if (chapter.quilmo_created) label += ", Quilmo chapter";
    return label;
}

// A chapter starting within the next second counts as reached. With starts 0, 60000 and 120000,
// time 59500 gives index 2, because 60000 is not above 60500.
int next_chapter_index(const std::vector<Chapter>& chapters, long long time_ms) {
    if (chapters.empty()) return -1;
    for (std::size_t i = 0; i < chapters.size(); ++i)
        if (chapters[i].start_ms > time_ms + CHAPTER_MOVE_SLACK_MS) return static_cast<int>(i);
    return static_cast<int>(chapters.size()) - 1;
}

int previous_chapter_index(const std::vector<Chapter>& chapters, long long time_ms) {
    if (chapters.empty()) return -1;
    // With starts 0 and 60000, time 60500 gives bound 59500 and index 0, while time 62000 gives
    // bound 61000 and index 1. Near the beginning the bound is 0, no start lies below it, and the
    // fallback is index 0.
    const long long bound = std::max(0LL, time_ms - CHAPTER_MOVE_SLACK_MS);
    for (std::size_t i = chapters.size(); i-- > 0;)
        if (chapters[i].start_ms < bound) return static_cast<int>(i);
    return 0;
}

int chapter_index_for_time(const std::vector<Chapter>& chapters, long long time_ms) {
    if (chapters.empty()) return -1;
    for (std::size_t i = chapters.size(); i-- > 0;)
        if (chapters[i].start_ms <= time_ms + CHAPTER_MOVE_SLACK_MS) return static_cast<int>(i);
    return 0;
}

std::optional<fs::path> mp3_chapter_write_path(const std::string& location) {
    if (location.empty()) return std::nullopt;
    const fs::path path(location);
    // The error_code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || base::casefold(path.extension().string()) != ".mp3")
        return std::nullopt;
    return path;
}

std::vector<Chapter> own_chapters(const std::vector<Chapter>& chapters) {
    std::vector<Chapter> out;
    for (const Chapter& chapter : chapters)
        if (chapter.quilmo_created) out.push_back(chapter);
    return out;
}

std::vector<Chapter> own_chapters_renamed(const std::vector<Chapter>& chapters,
                                          const std::string& element_id, const std::string& title) {
    std::vector<Chapter> out = own_chapters(chapters);
    for (Chapter& chapter : out)
        if (chapter.element_id == element_id) chapter.title = title;
    return out;
}

std::vector<Chapter> own_chapters_without(const std::vector<Chapter>& chapters,
                                          const std::string& element_id) {
    std::vector<Chapter> out = own_chapters(chapters);
    std::erase_if(out, [&](const Chapter& chapter) { return chapter.element_id == element_id; });
    return out;
}

std::vector<Chapter> own_chapters_with_added(const std::vector<Chapter>& chapters, bool suggested,
                                             const std::string& title, long long position_ms) {
    std::vector<Chapter> out = suggested ? std::vector<Chapter>{} : own_chapters(chapters);
    // The limit itself counts: a new chapter at 10500 removes one at 10000 but keeps one at 9999.
    std::erase_if(out, [&](const Chapter& chapter) {
        return std::llabs(chapter.start_ms - position_ms) <= CHAPTER_REPLACE_DISTANCE_MS;
    });
    // Appended whatever its time, so the result need not be in start order.
    out.push_back({title, std::max(0LL, position_ms), "", true});
    return out;
}

std::vector<Chapter> suggested_as_own_chapters(const std::vector<Chapter>& chapters) {
    std::vector<Chapter> out;
    for (const Chapter& chapter : chapters)
        out.push_back({chapter.title, chapter.start_ms, "", true});
    return out;
}

}  // namespace quilmo::media
