// Saving podcast episodes and the listening cache: where copies go, the
// download itself (with a player-like second try after a 403), and pruning.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

inline constexpr int PODCAST_LISTENING_CACHE_DAYS = 7;

/// Downloads through "<destination>.part", replacing the destination only when
/// the whole body arrived. Throws the last HTTP failure or the first other one.
std::filesystem::path download_episode(const PodcastEpisode& episode,
                                       const std::filesystem::path& destination);

std::filesystem::path podcast_download_base_folder(const UserData& settings);
std::string podcast_title_for_episode(const PodcastFeed* feed, const PodcastEpisode& episode);
/// A free path for a saved copy; creates nothing.
std::filesystem::path podcast_keep_download_destination(const UserData& settings,
                                                        const PodcastFeed* feed,
                                                        const PodcastEpisode& episode,
                                                        std::string_view prefix = {});
/// The one cache path of an episode; creates nothing.
std::filesystem::path podcast_cache_destination(const PodcastEpisode& episode);
int cleanup_podcast_listening_cache(int age_days = PODCAST_LISTENING_CACHE_DAYS);
int clear_podcast_listening_cache();

}  // namespace quilmo::media
