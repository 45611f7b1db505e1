// The audio task's rules without windows: moving tracks (one, or the marked ones
// as a block), the spoken texts of the marks, the folder books' position records
// and their resume point, and the labels of the play sequence.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// A move that happened: the playlist's new order, the row to select and what to say.
struct TrackMove {
    std::vector<std::string> order;
    int selection = 0;
    std::string message;
};

/// Either a move, or the refusal to speak. `clear_marks` when the marks named no entry.
struct MoveOutcome {
    std::optional<TrackMove> move;
    std::string refusal;
    bool clear_marks = false;
};

/// Moves the selected entry, or the block of marked paths, one place up (-1) or
/// down (+1). One mark on another entry than the selected one is ignored.
MoveOutcome move_playlist_tracks(const std::vector<std::string>& playlist,
                                 const std::set<std::string>& marked, int selected, int direction);

/// "<name> selected, 1 track selected." and the like, after a mark changed.
std::string mark_toggle_text(const std::string& name, bool selected, std::size_t count);
/// The report of the marks: the first ten names, then ", and more".
std::string marks_report_text(const std::vector<std::string>& names);
/// "No playable media files were added. Supported extensions include ...".
std::string supported_extensions_list();

/// Where a folder book starts: a track index and a position (none: no resume).
struct ResumePoint {
    int index = 0;
    std::optional<long long> position;
};

/// The start of the book with `key` over its sorted tracks, from the stored record.
ResumePoint folder_resume_point(const UserData& data, const std::string& key,
                                const std::vector<std::string>& tracks);

/// Stores a book's record under `key`. A rewritten record becomes the most recent,
/// and the least recently written ones go beyond the limit of records.
void store_folder_position(UserData& data, const std::string& key, const std::string& folder,
                           const std::string& path, int index, long long position,
                           const std::string& book_title, const std::string& updated);

/// The local time now as "YYYY-MM-DDTHH:MM:SS".
std::string local_iso_time_now();

/// "<n>. <name>" with the first of: the book's heading, a shown track's name, the file name.
std::string playback_sequence_label(const std::string& path, int index,
                                    const std::map<std::string, std::string>& headings,
                                    const std::map<std::string, std::string>& shown_names);

}  // namespace quilmo::media
