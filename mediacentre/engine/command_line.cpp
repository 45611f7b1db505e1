/*
 * Reads start-up switches from an argument list into stations, files, folders and task names, and
 * converts the single-instance command and its station to JSON. set_startup_arguments must run
 * before readers are called without a list, because their default argument is the stored list,
 * which is empty until then. Flags go through has_switch, and single file or folder values through
 * first_value followed by a check on disk. The last functions turn typed or bare addresses into
 * locations and display names.
 */
#include "mediacentre/engine/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/audio_tags.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/user_data.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;
namespace {

// The list is created on first use, so it exists even if another file's static initialiser asks
// for it. Callers get a reference, and a later set_startup_arguments changes what they see through
// it.
Arguments& arguments_slot() {
    static Arguments arguments;
    return arguments;
}

// Matches whole arguments with exact case, anywhere in the list, including a word that stands as
// the value of another switch.
bool has_switch(const Arguments& args, std::initializer_list<std::string_view> names) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
        return std::find(names.begin(), names.end(), arg) != names.end();
    });
}

/// The argument after the first of `names` that has one; a switch that ends the
/// line is skipped. Gives which switch matched too.
std::optional<std::pair<std::string, std::string>> first_value(
    const Arguments& args, std::initializer_list<std::string_view> names) {
    // Written as i + 1 < size so that an empty list ends the loop at once; size - 1 would wrap
    // round to a huge number.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (std::find(names.begin(), names.end(), args[i]) != names.end())
            return std::pair{args[i], args[i + 1]};
    }
    return std::nullopt;
}

// With an error_code the filesystem calls report failure as false instead of throwing, which lets
// the readers treat an unreadable path as absent.
bool exists(const fs::path& path, bool folder) {
    std::error_code ec;
    return folder ? fs::is_directory(path, ec)
                  : fs::exists(path, ec) && !fs::is_directory(path, ec);
}

// The extension is casefolded before the lookup, so the sets must hold casefolded entries.
bool is_file_of(const std::string& path, const ExtensionSet& extensions) {
    return !path.empty() && exists(path, false) && extensions.count(casefolded_extension(path)) > 0;
}

std::optional<std::string> file_value(const Arguments& args, std::string_view name,
                                      const ExtensionSet& extensions) {
    // The first switch with a value decides. If that value is unsuitable the answer is none, even
    // when the same switch appears again with a good file.
    auto found = first_value(args, {name});
    if (!found || !is_file_of(found->second, extensions)) return std::nullopt;
    return found->second;
}

std::string trimmed_member(const nlohmann::ordered_json& object, std::string_view key) {
    return base::trim(base::json_string(object, key));
}

// Tests only for an empty value, so callers trim first to make a blank text take the fallback as
// well.
std::string or_default(std::string value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : value;
}

std::optional<Station> most_recent_station() {
    const UserData data = load_user_data();
    // Points into data, which therefore has to outlive the reads below.
    const nlohmann::ordered_json* recent = nullptr;
    // An object under recent_radio_station wins outright: if it turns out to have no stream_url,
    // recent_station is not tried.
    if (auto it = data.find("recent_radio_station"); it != data.end() && it->is_object()) {
        recent = &*it;
    } else if (auto old = data.find("recent_station"); old != data.end() && old->is_object()) {
        // This record can also describe a file or podcast, so its source is checked before it is
        // accepted. A missing source reads as "Most Recent" and passes.
        const std::string source = or_default(trimmed_member(*old, "source"), "Most Recent");
        if (source != "Audio File" && source != "Podcast") recent = &*old;
    }
    if (!recent) return std::nullopt;
    Station station;
    station.name = or_default(trimmed_member(*recent, "name"), "Most recent station");
    station.stream_url = trimmed_member(*recent, "stream_url");
    station.source = or_default(trimmed_member(*recent, "source"), "Most Recent");
    station.category = or_default(trimmed_member(*recent, "category"), "Most Recent");
    // Repeats the source check because a recent_radio_station record has not been through it yet.
    if (station.stream_url.empty() || station.source == "Audio File" || station.source == "Podcast")
        return std::nullopt;
    return station;
}

// Decodes %XX pairs to raw bytes and copies malformed ones unchanged. "a%20b" becomes "a b" (2 *
// 16 + 0 = 32), while "100%" and "%zz" stay as they are.
std::string percent_decoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Only text is lowered, so prefix must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           base::to_lower_ascii(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

void set_startup_arguments(Arguments arguments) { arguments_slot() = std::move(arguments); }
const Arguments& startup_arguments() { return arguments_slot(); }

nlohmann::ordered_json command_data_to_json(const StationCommandData& data) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = data.name;
    out["category"] = data.category;
    out["stream_url"] = data.stream_url;
    out["source"] = data.source;
    return out;
}

// ordered_json keeps insertion order, so the order of these statements is the order of the members
// in the output. Unset optional members are left out rather than written as null; the action and
// both times are written for every command.
nlohmann::ordered_json command_to_json(const SingleInstanceCommand& command) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["action"] = command.action;
    if (command.paths) out["paths"] = *command.paths;
    if (command.path) out["path"] = *command.path;
    if (command.station) out["station"] = command_data_to_json(*command.station);
    if (command.task) out["task"] = *command.task;
    if (command.force_focus) out["force_focus"] = *command.force_focus;
    if (command.player_only) out["player_only"] = *command.player_only;
    out["created_at_ms"] = command.created_at_ms;
    out["process_start_ms"] = command.process_start_ms;
    return out;
}

// Asking for the most recent station settles the result: when none is stored the answer is none,
// and a --play-url beside it is ignored.
std::optional<Station> get_startup_station(const Arguments& args) {
    if (has_switch(args, {"--play-most-recent"})) return most_recent_station();
    std::string url, name, category;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string* target = args[i] == "--play-url"           ? &url
                              : args[i] == "--station-name"     ? &name
                              : args[i] == "--station-category" ? &category
                                                                : nullptr;
        // Stepping over the value keeps it from being read as a switch itself. When a switch is
        // repeated the last value wins, unlike in first_value, where the first one does.
        if (target && i + 1 < args.size()) *target = args[++i];
    }
    Station station;
    station.stream_url = base::trim(url);
    if (station.stream_url.empty()) return std::nullopt;
    station.name = or_default(base::trim(name), "Preset station");
    station.category = or_default(base::trim(category), "Preset");
    station.source = "Preset";
    return station;
}

// Tells only that the switch is present; get_startup_station can still give none when its address
// is missing or blank.
bool has_startup_play_url(const Arguments& args) { return has_switch(args, {"--play-url"}); }

bool startup_force_focus_requested(const Arguments& args) {
    return has_switch(args, {"--show-main-window", "--full", "--full-mode"});
}

// A request for the main window beats the playing switches, so "--play-url" together with "--full"
// answers false.
bool startup_player_only_requested(const Arguments& args) {
    if (startup_force_focus_requested(args)) return false;
    return has_switch(args, {"--player-only", "--play-most-recent", "--play-files", "--play-folder",
                             "--play-url"});
}

bool startup_play_files_requested(const Arguments& args) {
    return has_switch(args, {"--play-files"});
}

bool startup_audio_converter_requested(const Arguments& args) {
    return has_switch(args, {"--audio-converter", "--converter"});
}

std::optional<std::string> get_startup_audio_file(const Arguments& args) {
    return file_value(args, "--open-file", OPENABLE_MEDIA_EXTENSIONS);
}

std::optional<std::string> get_startup_queue_file(const Arguments& args) {
    return file_value(args, "--queue-file", PLAYABLE_MEDIA_EXTENSIONS);
}

std::optional<std::string> get_startup_tag_file(const Arguments& args) {
    return file_value(args, "--edit-tags", EDITABLE_TAG_EXTENSIONS);
}

std::optional<std::string> get_startup_play_folder(const Arguments& args) {
    auto found = first_value(args, {"--play-folder"});
    if (!found || found->second.empty() || !exists(found->second, true)) return std::nullopt;
    return found->second;
}

std::optional<std::string> get_startup_convert_file(const Arguments& args) {
    // Whichever of the two switches comes first with a value decides the kind of check, so a
    // folder after --convert-file is refused and --convert-folder is not tried afterwards.
    auto found = first_value(args, {"--convert-file", "--convert-folder"});
    if (!found || found->second.empty()) return std::nullopt;
    const bool good = found->first == "--convert-file"
                          ? is_file_of(found->second, CONVERTIBLE_AUDIO_EXTENSIONS)
                          : exists(found->second, true);
    if (!good) return std::nullopt;
    return found->second;
}

// Takes every argument after the switch, since the list of files has no end marker. Later switches
// drop out because they do not name existing playable files.
std::vector<std::string> get_startup_play_files(const Arguments& args) {
    auto start = std::find(args.begin(), args.end(), "--play-files");
    if (start == args.end()) return {};
    std::vector<std::string> files;
    for (auto it = start + 1; it != args.end(); ++it) {
        const std::string trimmed = base::trim(*it);
        if (trimmed == "%*" || trimmed == "%1") continue;  // placeholders the shell left unexpanded
        if (is_file_of(*it, PLAYABLE_MEDIA_EXTENSIONS)) files.push_back(*it);
    }
    // Reached only when --play-files was given but left no usable file, so a start without the
    // switch does not consult the Explorer selection.
    if (files.empty()) files = get_explorer_selection_media_paths(PLAYABLE_MEDIA_EXTENSIONS);
    return files;
}

// Reduces spelling variants to one key before comparing: " Sound_Control " becomes "sound-control"
// and gives "Sound Control". With CD import hidden its words count as unknown, so callers need no
// separate check.
std::optional<std::string> normalise_startup_task(std::string_view word, bool cd_import_visible) {
    std::string key = base::to_lower_ascii(base::trim(word));
    std::replace(key.begin(), key.end(), '_', '-');
    if (key == "radio") return "Radio";
    if (key == "podcast" || key == "podcasts") return "Podcasts";
    if (key == "audio" || key == "playlists" || key == "audio-and-playlists" ||
        key == "audio-player")
        return "Audio and Playlists";
    if (key == "sound" || key == "sound-control" || key == "soundcontrol" ||
        key == "audio-control" || key == "audio-controls")
        return "Sound Control";
    if (cd_import_visible && (key == "cd" || key == "cd-import" || key == "cdimport" ||
                              key == "import-cd" || key == "audio-cd"))
        return "CD Import";
    return std::nullopt;
}

std::optional<std::string> get_startup_task(const Arguments& args, bool cd_import_visible) {
    // The order of these tests decides, not the order on the command line: "--podcasts --radio"
    // gives "Radio". They also come before any --task or --view.
    if (has_switch(args, {"--radio"})) return "Radio";
    if (has_switch(args, {"--podcasts", "--podcast"})) return "Podcasts";
    if (has_switch(args, {"--audio", "--playlists"})) return "Audio and Playlists";
    if (has_switch(args, {"--sound", "--sound-control"})) return "Sound Control";
    if (cd_import_visible && has_switch(args, {"--cd", "--cd-import"})) return "CD Import";
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--task" && args[i] != "--view") continue;
        // An unknown word does not end the search: "--task other --view radio" still gives
        // "Radio".
        if (auto task = normalise_startup_task(args[i + 1], cd_import_visible)) return task;
        ++i;  // the unknown word goes with its switch
    }
    return std::nullopt;
}

// Carries just the four text members; title_resolved does not travel with the station.
StationCommandData station_to_command_data(const Station& station) {
    return {station.name, station.category, station.stream_url, station.source};
}

// Fills blank members with defaults. A missing source becomes "Preset", which is_radio_station
// then accepts as radio.
std::optional<Station> station_from_command_data(const nlohmann::ordered_json& data) {
    if (!data.is_object()) return std::nullopt;
    Station station;
    station.stream_url = trimmed_member(data, "stream_url");
    if (station.stream_url.empty()) return std::nullopt;
    station.name = or_default(trimmed_member(data, "name"), "Station");
    station.category = or_default(trimmed_member(data, "category"), "Radio");
    station.source = or_default(trimmed_member(data, "source"), "Preset");
    return station;
}

// Works by exclusion: a source other than the two named here counts as radio, and no station gives
// false.
bool is_radio_station(const std::optional<Station>& station) {
    return station && station->source != "Audio File" && station->source != "Podcast";
}

// Takes the address apart in order: scheme, query and fragment, host, then last path segment.
// "//Host:8000/rock%20fm.mp3" gives "rock fm", while "//Host:8000/live" gives "host" because
// "live" says nothing about the station.
std::string name_from_stream_url(std::string_view address) {
    std::string_view rest = address;
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        const std::string_view scheme = rest.substr(0, colon);
        const bool valid_scheme =
            !scheme.empty() &&
            std::all_of(scheme.begin(), scheme.end(),
                        [](char c) {
                            // The cast matters: passing a negative char to isalnum is undefined,
                            // and bytes outside ASCII can be negative.
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                                   c == '-' || c == '.';
                        }) &&
            std::isalpha(static_cast<unsigned char>(scheme[0]));
        if (valid_scheme) rest.remove_prefix(colon + 1);
    }
    // Cut before the path is split, so a slash inside the query cannot be mistaken for a path
    // separator.
    if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos)
        rest = rest.substr(0, cut);
    std::string host;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find('/');
        std::string_view netloc = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        // User details go before the port is sought; otherwise the colon in "user:word@host" would
        // leave "user" as the host. The last "@" is used because earlier ones may belong to the
        // user details.
        if (auto at = netloc.rfind('@'); at != std::string_view::npos) netloc.remove_prefix(at + 1);
        // A bracketed IPv6 host contains colons itself, so it is taken up to the bracket rather
        // than the first colon: "[::1]:8000" gives "::1".
        if (!netloc.empty() && netloc.front() == '[') {
            const std::size_t close = netloc.find(']');
            netloc =
                close == std::string_view::npos ? netloc.substr(1) : netloc.substr(1, close - 1);
        } else if (auto port = netloc.find(':'); port != std::string_view::npos) {
            netloc = netloc.substr(0, port);
        }
        host = base::to_lower_ascii(netloc);
    }
    // Trailing slashes are dropped so that "/rock/" yields "rock" instead of an empty segment.
    std::string_view path = rest;
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // The split comes before decoding, so an encoded slash (%2F) stays part of the name.
    const std::size_t slash = path.rfind('/');
    std::string segment =
        percent_decoded(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // Without its last extension; a leading dot alone is not one.
    const std::size_t first_real = segment.find_first_not_of('.');
    // "rock.fm.mp3" becomes "rock.fm". In ".mp3" the last dot is at 0 and the first other
    // character at 1, so the name stays whole.
    if (const std::size_t dot = segment.rfind('.');
        dot != std::string::npos && first_real != std::string::npos && dot > first_real)
        segment.erase(dot);
    segment = base::trim(segment);
    const std::string lowered = base::to_lower_ascii(segment);
    if (!segment.empty() && lowered != "stream" && lowered != "live") return segment;
    if (!host.empty()) return host;
    return "Stream";
}

std::string clean_typed_media_location(std::string_view text) {
    std::string value = base::trim(text);
    // The length test keeps a lone quote character from being paired with itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = base::trim(std::string_view(value).substr(1, value.size() - 2));
    // Web addresses leave here, before the variable and "~" steps that are meant for paths.
    if (starts_with_ignoring_case(value, "http://") || starts_with_ignoring_case(value, "https://"))
        return value;
    value = base::expand_environment_variables(value);
    // Only a "~" that stands alone or before a separator means the home folder; "~name" is kept.
    // Without a usable HOME the "~" stays too.
    if (!value.empty() && value.front() == '~' &&
        (value.size() == 1 || value[1] == '/' || value[1] == '\\')) {
        if (const char* home = std::getenv("HOME"); home && *home)
            value = std::string(home) + value.substr(1);
    }
    return value;
}

Station station_with_resolved_audio_title(const Station& station) {
    if (station.source != "Audio File" || station.title_resolved) return station;
    const std::string title = windows_shell_media_title(station.stream_url);
    // These stations come back with title_resolved unchanged, so a later call looks the title up
    // again. The flag is set only when a different title was found.
    if (title.empty() || title == station.name) return station;
    shell::write_diagnostic("Resolved local audio station title: path=" + station.stream_url +
                            "; title=" + title);
    Station resolved = station;
    resolved.name = title;
    resolved.title_resolved = true;
    return resolved;
}

}  // namespace quilmo::media
