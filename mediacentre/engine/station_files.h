// The three lists kept in files: the station directory (downloaded from the
// maker's server, cached, with the shipped copy as the last fall-back), the
// subscribed podcast feeds and the named playlists; and the podcast.ini imports.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mediacentre/engine/media_records.h"
#include "shell/data_files.h"

namespace quilmo::media {

inline constexpr const char* REMOTE_STATION_PATH = "/quilmo/MediaCentre/radio_stations.json";
inline constexpr const char* RECOMMENDED_PODCASTS_PATH = "/quilmo/MediaCentre/podcast.ini";
inline constexpr const char* QUILMO_PODCAST_INI = "C:\\quilmodata\\JAWSFiles\\podcast.ini";

/// Data\radio_stations.json in the program's own folder.
std::filesystem::path station_file();
/// Full addresses on the maker's server.
std::string remote_station_url();
std::string recommended_podcasts_url();

/// Playlist names to entries, in the order of the casefolded names.
using Playlists = std::vector<std::pair<std::string, std::vector<std::string>>>;

/// The station directory: downloaded (and cached), else the cache, else the shipped
/// copy. A cache that cannot be used is set aside; `notice` gets its sentence.
nlohmann::ordered_json load_station_json(std::string* notice = nullptr);
std::vector<Station> load_stations(std::string* notice = nullptr);

/// The feeds of podcasts.json (a list). A file that cannot be used is set aside first;
/// `notice`, when given, gets the sentence to say about it ("" when there is none).
std::vector<PodcastFeed> load_podcast_feeds(std::string* notice = nullptr);
shell::SaveResult save_podcast_feeds(const std::vector<PodcastFeed>& feeds);
/// The playlists of playlists.json (an object), as the feeds are read.
Playlists load_playlists(std::string* notice = nullptr);
shell::SaveResult save_playlists(const Playlists& playlists);

std::vector<PodcastFeed> parse_podcast_ini_text(std::string_view text);
std::vector<PodcastFeed> merge_podcast_feed_lists(const std::vector<PodcastFeed>& existing,
                                                  const std::vector<PodcastFeed>& added);
std::vector<PodcastFeed> import_quilmo_podcast_ini();
std::vector<PodcastFeed> import_recommended_podcast_ini();

}  // namespace quilmo::media
