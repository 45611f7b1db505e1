/*
 * Works out playlist moves, spoken texts and resume points from plain values, leaving it to the
 * caller to show, speak or save the outcome. A move never alters the playlist passed in: the
 * caller gets a complete new order or a refusal. The position functions are a pair:
 * store_folder_position writes records under "folder_playback_positions", and folder_resume_point
 * reads the same "path", "index" and "position" fields back. Reading tolerates missing or mistyped
 * entries, so a damaged record means starting at the beginning and not an error.
 */
#include "mediacentre/mainwindow/playlist_rules.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "base/text.h"
#include "mediacentre/engine/media_folders.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// Takes 12 and also 12.0, but not 12.5: the fraction is lost in the cast, so the comparison fails.
// Text, null and a missing key give no value, which lets each caller choose its own default.
std::optional<long long> whole_number(const UserData& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    if (found->is_number_integer()) return found->get<long long>();
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (value == static_cast<double>(static_cast<long long>(value)))
            return static_cast<long long>(value);
    }
    return std::nullopt;
}

}  // namespace

// Marks are paths, not rows, so a path that occurs twice in the playlist moves with both its
// entries. The marks are copied because a lone mark may have to be disregarded.
MoveOutcome move_playlist_tracks(const std::vector<std::string>& playlist,
                                 const std::set<std::string>& marked_in, int selected,
                                 int direction) {
    MoveOutcome outcome;
    const int length = static_cast<int>(playlist.size());
    std::set<std::string> marked = marked_in;
    // In [a, b, c] with only a marked and row 2 selected, the mark is dropped and c moves. Two or
    // more marks win over the selection.
    if (marked.size() == 1 && selected >= 0 && selected < length &&
        *marked.begin() != playlist[static_cast<std::size_t>(selected)])
        marked.clear();

    if (!marked.empty()) {
        std::vector<int> positions;
        std::vector<std::string> block, rest;
        // Splits the playlist in two while keeping the order within each part, so scattered marks
        // are gathered into one block without changing places among themselves.
        for (int i = 0; i < length; ++i) {
            const std::string& path = playlist[static_cast<std::size_t>(i)];
            if (marked.count(path)) {
                positions.push_back(i);
                block.push_back(path);
            } else {
                rest.push_back(path);
            }
        }
        // The marks name tracks that are no longer in the list, so the caller is told to drop them
        // as well as what to say.
        if (positions.empty()) {
            outcome.clear_marks = true;
            outcome.refusal = "No tracks selected.";
            return outcome;
        }
        // Counts places in rest, not in the playlist. Everything before the first marked track is
        // unmarked, so both share the same numbering up to there. With b and c marked in [a, b, c,
        // d], rest is [a, d]: up gives 0 and [b, c, a, d], down gives 2 and [a, d, b, c].
        int insert_at = 0;
        if (direction < 0) {
            if (positions.front() == 0) {
                outcome.refusal = "Already at the top.";
                return outcome;
            }
            insert_at = positions.front() - 1;
        } else {
            // The last marked track decides: if it is at the bottom, the whole block stays, even
            // when other marked tracks still have room below them.
            if (positions.back() == length - 1) {
                outcome.refusal = "Already at the bottom.";
                return outcome;
            }
            insert_at = std::min(positions.front() + 1, static_cast<int>(rest.size()));
        }
        TrackMove move;
        move.order.assign(rest.begin(), rest.begin() + insert_at);
        move.order.insert(move.order.end(), block.begin(), block.end());
        move.order.insert(move.order.end(), rest.begin() + insert_at, rest.end());
        // The block begins at this row, so the selection lands on its first track.
        move.selection = insert_at;
        move.message = "Moved " + std::to_string(block.size()) + " tracks " +
                       (direction < 0 ? "up." : "down.");
        outcome.move = std::move(move);
        return outcome;
    }

    // Row 0 moved up gives -1, and row 2 of three moved down gives 3. Both are refused before
    // anything is copied.
    const int target = selected + direction;
    if (target < 0) {
        outcome.refusal = "Already at the top.";
        return outcome;
    }
    if (target >= length) {
        outcome.refusal = "Already at the bottom.";
        return outcome;
    }
    TrackMove move;
    move.order = playlist;
    std::swap(move.order[static_cast<std::size_t>(selected)],
              move.order[static_cast<std::size_t>(target)]);
    move.selection = target;
    // The names come from the untouched playlist, since the two rows have already changed places
    // in move.order. Moving b.mp3 up over a.mp3 says "Moved b.mp3 above a.mp3."
    move.message = "Moved " + file_name(playlist[static_cast<std::size_t>(selected)]) +
                   (direction < 0 ? " above " : " below ") +
                   file_name(playlist[static_cast<std::size_t>(target)]) + ".";
    outcome.move = std::move(move);
    return outcome;
}

std::string mark_toggle_text(const std::string& name, bool selected, std::size_t count) {
    return name + (selected ? " selected, " : " unselected, ") + std::to_string(count) +
           (count == 1 ? " track selected." : " tracks selected.");
}

// The count covers all names although the listing stops at ten: twelve marks give "12 tracks
// selected: ", ten names and ", and more."
std::string marks_report_text(const std::vector<std::string>& names) {
    if (names.empty()) return "No tracks selected.";
    std::string listed;
    for (std::size_t i = 0; i < names.size() && i < 10; ++i) listed += (i ? ", " : "") + names[i];
    if (names.size() > 10) listed += ", and more";
    return std::to_string(names.size()) +
           (names.size() == 1 ? " track selected: " : " tracks selected: ") + listed + ".";
}

// Returns just the extensions joined with commas, without a sentence around them.
std::string supported_extensions_list() {
    std::string list;
    for (const auto& extension : PLAYABLE_MEDIA_EXTENSIONS)
        list += (list.empty() ? "" : ", ") + extension;
    return list;
}

// Without a usable record the result is track 0 at position 0. That includes an empty track list,
// where no index can be in range.
ResumePoint folder_resume_point(const UserData& data, const std::string& key,
                                const std::vector<std::string>& tracks) {
    ResumePoint point{0, 0};
    const auto positions = data.find("folder_playback_positions");
    if (positions == data.end() || !positions->is_object()) return point;
    const auto found = positions->find(key);
    if (found == positions->end() || !found->is_object()) return point;
    const UserData& record = *found;
    std::optional<int> index;
    // The path is tried before the index, because files added to or removed from the folder shift
    // the numbers. contains() must come first: operator[] on a const object must not be used with
    // a missing key.
    if (record.contains("path") && record["path"].is_string()) {
        const std::string wanted = exact_path_key(record["path"].get<std::string>());
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (exact_path_key(tracks[i]) == wanted) {
                index = static_cast<int>(i);
                break;
            }
    }
    if (!index) {
        // Reached when the stored path matches no track. An index outside the list also discards
        // the stored position, which would mean nothing in the first track.
        const long long stored = whole_number(record, "index").value_or(0);
        if (stored < 0 || stored >= static_cast<long long>(tracks.size())) return point;
        index = static_cast<int>(stored);
    }
    point.index = *index;
    point.position = std::max(0LL, whole_number(record, "position").value_or(0));
    return point;
}

void store_folder_position(UserData& data, const std::string& key, const std::string& folder,
                           const std::string& path, int index, long long position,
                           const std::string& book_title, const std::string& updated) {
    UserData& positions = data["folder_playback_positions"];
    // operator[] above creates a missing entry as null, so this line serves the first record ever
    // stored as well as an entry of the wrong type.
    if (!positions.is_object()) positions = UserData::object();
    // The rewritten folder goes last, so the limit drops the folders left longest.
    positions.erase(key);
    positions[key] = {{"folder", folder},         {"path", path},
                      {"index", index},           {"position", std::max(0LL, position)},
                      {"book_title", book_title}, {"updated", updated}};
    while (positions.size() > FOLDER_PLAYBACK_POSITION_LIMIT) positions.erase(positions.begin());
}

std::string local_iso_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The text takes 19 characters and a terminator, so it fits. It carries no offset from UTC.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// An empty name counts as missing at each stage, so a blank heading still gives way to the shown
// name and then to the file name. Index 0 with neither gives "1. track.mp3" for books/track.mp3.
std::string playback_sequence_label(const std::string& path, int index,
                                    const std::map<std::string, std::string>& headings,
                                    const std::map<std::string, std::string>& shown_names) {
    std::string name;
    if (auto found = headings.find(path); found != headings.end()) name = found->second;
    if (name.empty())
        if (auto found = shown_names.find(path); found != shown_names.end()) name = found->second;
    if (name.empty()) name = file_name(path);
    return std::to_string(index + 1) + ". " + name;
}

}  // namespace quilmo::media
