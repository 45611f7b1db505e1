// The media details of an audio or video file for the Properties window.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::filemanager {

/// (label, value) of Title, Artist, Album, Album artist, Genre, Year, Track number,
/// Length and Bit rate that have a value, in that order; empty for files that are
/// not media or cannot be read.
std::vector<std::pair<std::string, std::string>> media_properties_for_path(
    const std::filesystem::path& path);

}  // namespace quilmo::filemanager
