/*
 * Puts the display texts of the records together from their fields on each call, so nothing has to
 * be refreshed when a field changes. Track texts fall back on the file name cut from the path; the
 * other records join their fields into one line.
 */
#include "mediacentre/engine/media_records.h"

#include "mediacentre/engine/time_texts.h"

namespace quilmo::media {
namespace {

// Stored playlists may hold Windows paths, so both separators count.
std::string file_name_of(const std::string& path) {
    // Without a separator the whole text is the name; a path that ends in one gives an empty name.
    auto sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

std::string PodcastEpisode::display_name() const {
    std::string out = title;
    auto add = [&out](const std::string& part) { out += ", " + part; };
    if (!pub_date.empty()) add(pub_date);
    if (duration_ms > 0) add("length " + format_spoken_milliseconds(duration_ms));
    // The test for 100 comes first: 100 or more reads "played", 40 reads "40 percent played", and
    // zero or less adds nothing.
    if (progress_percent >= 100)
        add("played");
    else if (progress_percent > 0)
        add(std::to_string(progress_percent) + " percent played");
    return out;
}

std::string PodcastSearchResult::display_name() const {
    return artist.empty() ? title : title + ", " + artist;
}

std::string AudioTrack::title() const {
    std::string name = file_name_of(path);
    // Only the last extension goes: "song.live.mp3" gives "song.live", while ".hidden" stays
    // whole.
    auto dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || name.find_first_not_of('.') > dot) return name;
    return name.substr(0, dot);
}

std::string AudioTrack::display_name() const {
    return display_override.empty() ? file_name_of(path) : display_override;
}

std::string AudioOutputDevice::display_name() const {
    return is_default ? name + " default" : name;
}

std::string AudioSessionInfo::display_name() const {
    return name + ", " + std::to_string(volume) + " percent, " + (muted ? "muted" : "not muted");
}

}  // namespace quilmo::media
