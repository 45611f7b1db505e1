// Sharing a user's stream address with the maker's station list.
#pragma once

#include <string>

namespace quilmo::media {

inline constexpr const char* CUSTOM_STREAM_SUBMIT_PATH = "/quilmo/MediaCentre/CustomStream.php";

/// The server's answer; throws "The server did not confirm that the stream was saved."
/// unless it says SUCCESS (any case). Network failures reach the caller.
std::string submit_custom_stream(const std::string& name, const std::string& url,
                                 const std::string& category);

}  // namespace quilmo::media
