// The player's chapter list without a window: labels, the chapter to move to,
// the chapter playing now, and the list written back to an MP3 after an edit.
// Transcript chapters use the same records (not `quilmo_created`, no identity).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

/// Chapters nearer than this to a new one are replaced by it.
inline constexpr long long CHAPTER_REPLACE_DISTANCE_MS = 500;
/// Previous within this much of a chapter's start goes to the one before it.
inline constexpr long long CHAPTER_MOVE_SLACK_MS = 1000;

/// "<n>. <title>, <m:ss>", with ", Quilmo chapter" for one of ours; a blank title or
/// "chapter" in any case reads "Chapter <n>".
std::string chapter_list_label(int index, const Chapter& chapter);

/// The chapter after `time_ms` (more than a second ahead), else the last; -1 without chapters.
int next_chapter_index(const std::vector<Chapter>& chapters, long long time_ms);
/// The chapter that started more than a second before `time_ms`, else the first.
int previous_chapter_index(const std::vector<Chapter>& chapters, long long time_ms);
/// The last chapter starting at most a second after `time_ms`, else 0; -1 without chapters.
int chapter_index_for_time(const std::vector<Chapter>& chapters, long long time_ms);

/// `stream_url` as a path when it names an existing regular file ending ".mp3" in any case.
std::optional<std::filesystem::path> mp3_chapter_write_path(const std::string& location);

/// Our own chapters, in order: the only ones an edit passes to the writer.
std::vector<Chapter> own_chapters(const std::vector<Chapter>& chapters);
/// Our chapters with the one of `element_id` retitled.
std::vector<Chapter> own_chapters_renamed(const std::vector<Chapter>& chapters,
                                          const std::string& element_id, const std::string& title);
/// Our chapters without the one of `element_id`.
std::vector<Chapter> own_chapters_without(const std::vector<Chapter>& chapters,
                                          const std::string& element_id);
/// Our chapters (none while `chapters` are suggested) without those within half a second
/// of `position_ms`, plus the new one.
std::vector<Chapter> own_chapters_with_added(const std::vector<Chapter>& chapters, bool suggested,
                                             const std::string& title, long long position_ms);
/// Suggested chapters as new chapters of ours, the writer giving their identities.
std::vector<Chapter> suggested_as_own_chapters(const std::vector<Chapter>& chapters);

}  // namespace quilmo::media
