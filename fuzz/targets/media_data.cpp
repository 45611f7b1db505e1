// The media centre's own data files, read as at start: the settings with their
// bookmarks, notes and recording schedules; the podcast and playlist lists; the
// podcast.ini imports; the data-location pointer. The first byte picks the file.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/targets/data_folder.h"
#include "mediacentre/engine/audio_notes.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/saved_positions.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/schedule_rules.h"

namespace {

using quilmo::fuzz::DataFolder;
namespace media = quilmo::media;

const DataFolder& folder() {
    static const DataFolder f;
    return f;
}

void read_settings_through(const media::UserData& data) {
    if (const auto notes = data.find("media_notes"); notes != data.end() && notes->is_object())
        for (const auto& [key, value] : notes->items()) {
            (void)value;
            (void)media::read_audio_notes(*notes, {key});
        }
    if (const auto marks = data.find("media_bookmarks"); marks != data.end() && marks->is_object())
        for (const auto& [key, value] : marks->items()) {
            (void)value;
            (void)media::read_bookmarks(data, {key});
        }
    if (const auto list = data.find("recording_schedules"); list != data.end() && list->is_array())
        for (const auto& schedule : *list) {
            (void)media::schedule_start(schedule);
            (void)media::schedule_duration(schedule);
            (void)media::schedule_display_name(schedule);
            (void)media::schedule_station_from_item(schedule);
            (void)media::schedule_repeat(schedule);
        }
}

void read_one(unsigned choice, std::string_view bytes) {
    // The private root first: data_paths() keeps the folder it finds at its first call,
    // which would otherwise be the real home's.
    (void)folder();
    const media::DataPaths paths = media::data_paths();
    switch (choice) {
        case 0:
            DataFolder::plant(paths.user_data_file, bytes);
            read_settings_through(media::load_user_data());
            break;
        case 1:
            DataFolder::plant(paths.podcast_data_file, bytes);
            (void)media::load_podcast_feeds();
            break;
        case 2:
            DataFolder::plant(paths.playlist_data_file, bytes);
            (void)media::load_playlists();
            break;
        case 3:
            (void)media::parse_podcast_ini_text(bytes);
            break;
        default:
            DataFolder::plant(media::data_location_pointer_file(), bytes);
            DataFolder::plant(paths.user_data_file, "{}");
            (void)media::load_user_data();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned choice = quilmo::fuzz::pick(data, size, 5);
    try {
        read_one(choice, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    folder().clear();
    return 0;
}
