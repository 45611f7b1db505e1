// The media centre's start-up switches and the command a second start hands to
// the running instance. Every reader takes the argument list (the program's own
// arguments without its name) and never fails: a value naming a missing file or
// one of the wrong kind counts as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/shortcut_actions.h"

namespace quilmo::media {

using Arguments = std::vector<std::string>;

/// The program's arguments as main() got them, without the program name.
void set_startup_arguments(Arguments arguments);
const Arguments& startup_arguments();

/// A station as plain data in commands and settings.
struct StationCommandData {
    std::string name{};
    std::string category{};
    std::string stream_url{};
    std::string source{};
    bool operator==(const StationCommandData&) const = default;
};

/// What a second start asks the running instance to do. Optional members are
/// written only for the actions that carry them.
struct SingleInstanceCommand {
    std::string action{};
    std::optional<std::vector<std::string>> paths{};
    std::optional<std::string> path{};
    std::optional<StationCommandData> station{};
    std::optional<std::string> task{};
    std::optional<bool> force_focus{};
    std::optional<bool> player_only{};
    long long created_at_ms = 0;
    long long process_start_ms = 0;
    bool operator==(const SingleInstanceCommand&) const = default;
};

/// The command as one JSON object, members in their fixed order.
nlohmann::ordered_json command_to_json(const SingleInstanceCommand& command);
nlohmann::ordered_json command_data_to_json(const StationCommandData& data);

std::optional<Station> get_startup_station(const Arguments& args = startup_arguments());
bool has_startup_play_url(const Arguments& args = startup_arguments());
bool startup_player_only_requested(const Arguments& args = startup_arguments());
bool startup_play_files_requested(const Arguments& args = startup_arguments());
bool startup_force_focus_requested(const Arguments& args = startup_arguments());
bool startup_audio_converter_requested(const Arguments& args = startup_arguments());
std::optional<std::string> get_startup_audio_file(const Arguments& args = startup_arguments());
std::optional<std::string> get_startup_queue_file(const Arguments& args = startup_arguments());
std::vector<std::string> get_startup_play_files(const Arguments& args = startup_arguments());
std::optional<std::string> get_startup_play_folder(const Arguments& args = startup_arguments());
std::optional<std::string> get_startup_convert_file(const Arguments& args = startup_arguments());
std::optional<std::string> get_startup_tag_file(const Arguments& args = startup_arguments());
std::optional<std::string> get_startup_task(const Arguments& args = startup_arguments(),
                                            bool cd_import_visible = CD_IMPORT_TASK_VISIBLE);
/// A task word ("sound_control", " Radio ") to its task name.
std::optional<std::string> normalise_startup_task(std::string_view word,
                                                  bool cd_import_visible = CD_IMPORT_TASK_VISIBLE);

StationCommandData station_to_command_data(const Station& station);
/// None for anything but an object with a non-empty stream_url.
std::optional<Station> station_from_command_data(const nlohmann::ordered_json& data);
bool is_radio_station(const std::optional<Station>& station);
/// The display name of a bare stream address: its file name, else its host, else "Stream".
std::string name_from_stream_url(std::string_view address);
/// A typed path or address without surrounding quotes; paths get variables and "~" expanded.
std::string clean_typed_media_location(std::string_view text);
/// A local-file station named by its file's tag title (once).
Station station_with_resolved_audio_title(const Station& station);

}  // namespace quilmo::media
