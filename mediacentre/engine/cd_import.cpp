/*
 * Finds audio CDs through the iTunes automation object and imports chosen tracks from them into an
 * album folder. Detection walks the sources and playlists to CdDrive records, whose one-based
 * indexes later lead back to the same disc. For each track the import opens the application anew,
 * compares the disc with the record, has iTunes rip the track, compares the disc again, and then
 * converts and tags the file. A journal is written ahead of the files it names, and
 * end_interrupted_cd_imports reads it after a kill to clear the leavings. Failures of one track
 * are collected, while a changed disc, a lost application or a stop ends the whole import.
 */
#include "mediacentre/engine/cd_import.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>
#include <thread>

#include <quilmo/platform/automation.h>
#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/audio_tags.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/recording.h"
#include "mediacentre/engine/user_data.h"
#include "shell/diagnostics.h"
#include "shell/operation_journal.h"

namespace fs = std::filesystem;
using quilmo::platform::AutomationObject;
using quilmo::platform::AutomationValue;

namespace quilmo::media {

const std::vector<std::string_view>& CD_IMPORT_METHOD_CHOICES = CD_IMPORT_METHODS;
const std::vector<std::string> CD_IMPORT_FORMATS = {
    "MP3 128K", "MP3 192K", "MP3 320K", "WAV", "FLAC", "M4A AAC 192K", "OGG Vorbis 192K"};
// Looked up with a casefolded extension, so an entry added here must be in lower case to match at
// all.
const ExtensionSet CD_IMPORT_SOURCE_EXTENSIONS = {".aif", ".aiff", ".aac", ".m4a", ".mp3",
                                                  ".mp4", ".wav",  ".wma", ".flac"};

namespace {

using std::chrono::seconds;

constexpr seconds POLL_INTERVAL{1};
constexpr seconds WAITING_LOG_INTERVAL{20};
// How far back a walk looks for files that were there before a rip: one day. It must reach further
// back than NEW_FILES_MARGIN, or a file could pass as new without having been listed as earlier.
constexpr seconds EARLIER_FILES_WINDOW{86400};
constexpr seconds NEW_FILES_MARGIN{5};
constexpr seconds CHANGE_TIME_TOLERANCE{2};

// System time is for comparing with the times of files, steady time for measuring the timeout,
// which a change of the computer's clock must not shorten or lengthen. Waiting goes through the
// clock too, so another ImportClock can run the polling loop without real delays.
class RealImportClock final : public ImportClock {
  public:
    std::chrono::system_clock::time_point now() override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point steady_now() override {
        return std::chrono::steady_clock::now();
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

// An unreadable Kind counts as no kind at all.
long long kind_of(AutomationObject& object) {
    try {
        return object.get("Kind").to_integer();
    } catch (const std::exception&) {
        return 0;
    }
}

std::shared_ptr<AutomationObject> collection_of(AutomationObject& object, std::string_view name) {
    return object.get(name).to_object();
}

// Pads to two digits and does not cut longer numbers: 3 gives "03" and 100 gives "100".
std::string two_digits(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

using EnabledStates = std::vector<std::pair<std::shared_ptr<AutomationObject>, bool>>;

// Only the track being ripped stays enabled, so iTunes converts that one alone.
EnabledStates set_itunes_cd_track_enabled_states(AutomationObject& tracks, int position) {
    EnabledStates states;
    const long long count = platform::automation_count(tracks);
    // Automation collections count from 1, and position is such an index too, so the two compare
    // directly.
    for (long long i = 1; i <= count; ++i) {
        std::shared_ptr<AutomationObject> track;
        try {
            track = platform::automation_item(tracks, i);
        } catch (const std::exception&) {
            continue;
        }
        // A track whose state cannot be read is taken as enabled, and so is left enabled by the
        // restore.
        bool earlier = true;
        try {
            earlier = track->get("Enabled").to_bool();
        } catch (const std::exception&) {
        }
        // Remembered before the change is tried, so a track whose change failed halfway is
        // restored as well.
        states.emplace_back(track, earlier);
        try {
            track->put("Enabled", i == position);
        } catch (const std::exception&) {
        }
    }
    return states;
}

void restore_itunes_cd_track_enabled_states(const EnabledStates& states) {
    for (const auto& [track, earlier] : states) {
        try {
            track->put("Enabled", earlier);
        } catch (const std::exception&) {
        }
    }
}

// Puts the states back on every way out of the rip: a found file, a timeout or an exception. It
// holds only a reference, so the states must be declared before it and outlive it. Errors of
// single tracks are swallowed in the restore, since a destructor must not throw while another
// exception is on its way.
struct EnabledStatesRestorer {
    const EnabledStates& states;
    ~EnabledStatesRestorer() { restore_itunes_cd_track_enabled_states(states); }
};

// Gives the first converted track whose file exists and was not there before the rip. A track that
// cannot be read is passed over, so one bad entry does not hide a good one behind it.
std::optional<fs::path> located_in_status(AutomationObject& status,
                                          const std::set<std::string>& earlier) {
    for (const auto& track : itunes_operation_tracks(status)) {
        try {
            if (auto location = itunes_file_location(*track);
                location && !earlier.contains(platform::path_key(*location)))
                return location;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// The folder this system's own disc reader rips into: under the temporary folder,
// named "quilmo-cd-rip-<letters>". Only such a folder is ever removed; iTunes' own
// library is not ours.
bool is_own_rip_folder(const fs::path& folder) {
    // A path that ends in a slash has an empty last part, so "/tmp/" is turned into "/tmp" before
    // the comparison. Without this a temporary folder given with a slash would never equal the
    // parent of a rip folder.
    const auto normal = [](const fs::path& path) {
        fs::path plain = path.lexically_normal();
        return plain.has_filename() ? plain : plain.parent_path();
    };
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec || normal(folder).parent_path() != normal(temporary)) return false;
    const std::string name = folder.filename().string();
    // The prefix is 14 characters long, so at least one more must follow: "quilmo-cd-rip-aB3xYz"
    // passes and the bare prefix does not. Callers delete the folder with all it holds on the
    // strength of this test, so loosening it widens what can be deleted.
    return name.rfind("quilmo-cd-rip-", 0) == 0 && name.size() > 14 &&
           name.find_first_of("/.") == std::string::npos;
}

// A rip folder of our own, made before the rip so that the journal knows it first.
fs::path make_own_rip_folder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "quilmo-cd-rip-XXXXXX").string();
    // mkdtemp makes the folder and writes its letters over the six X characters in place, which is
    // why the pattern is a changeable string and is itself the path returned. The new folder is
    // open to its owner alone.
    if (ec || !::mkdtemp(pattern.data()))
        throw CdImportError("There is no room to read the audio CD into.");
    return pattern;
}

// An album folder left empty is the import's own (the import made it, or one before
// left it so): it goes. One that holds anything is never touched.
void remove_empty_album_folder(const fs::path& folder) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to an empty folder is left alone. fs::remove
    // deletes only an empty folder, so a file that arrives after the check keeps the folder in
    // place.
    if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec)
        fs::remove(folder, ec);
}

std::set<std::string> path_keys(const std::vector<fs::path>& paths) {
    std::set<std::string> keys;
    for (const auto& path : paths) keys.insert(platform::path_key(path));
    return keys;
}

}  // namespace

ImportClock& real_import_clock() {
    // Made on the first call and shared from then on. It holds no state, so sharing it between
    // imports does no harm.
    static RealImportClock clock;
    return clock;
}

// Null settings, a missing or non-text entry and a blank one all lead to the default folder inside
// Music. Quotes around a path are taken off before the variables in it are expanded, and the blank
// test comes last, so a value that expands to nothing also falls back to the default.
fs::path cd_import_default_folder(const nlohmann::ordered_json* settings) {
    if (settings && settings->is_object()) {
        if (auto it = settings->find("cd_import_folder");
            it != settings->end() && it->is_string()) {
            std::string value = base::trim(it->get<std::string>());
            while (!value.empty() && value.front() == '"') value.erase(0, 1);
            while (!value.empty() && value.back() == '"') value.pop_back();
            value = base::expand_environment_variables(value, /*percent_only=*/true);
            if (!base::trim(value).empty()) return fs::path(value);
        }
    }
    return platform::known_folder(platform::KnownFolder::Music) /
           std::string(CD_IMPORT_DEFAULT_FOLDER_NAME);
}

// Whatever the reason the object could not be made, the caller gets a CdImportError with one fixed
// sentence. Each call asks for the object again, which the import relies on to notice a disc
// changed between tracks.
std::shared_ptr<AutomationObject> itunes_application() {
    try {
        return platform::create_automation_object(ITUNES_PROG_ID);
    } catch (const std::exception&) {
        throw CdImportError(ITUNES_NOT_AVAILABLE_MESSAGE);
    }
}

namespace {

// Hands each CD playlist on as it is found, so a failure later in the walk
// leaves what came before it usable.
void walk_audio_cd_sources(AutomationObject& itunes,
                           const std::function<void(const ITunesCdSource&)>& found) {
    // The loop positions are handed on as source_index and playlist_index and used later to reach
    // the same playlist again. They start at 1, which leaves 0 and below to mean that no source is
    // known.
    const auto sources = collection_of(itunes, "Sources");
    const long long source_count = platform::automation_count(*sources);
    for (long long s = 1; s <= source_count; ++s) {
        const auto source = platform::automation_item(*sources, s);
        if (kind_of(*source) != ITUNES_AUDIO_CD_SOURCE_KIND) continue;
        const auto playlists = collection_of(*source, "Playlists");
        const long long playlist_count = platform::automation_count(*playlists);
        for (long long p = 1; p <= playlist_count; ++p) {
            const auto playlist = platform::automation_item(*playlists, p);
            if (kind_of(*playlist) == ITUNES_AUDIO_CD_PLAYLIST_KIND)
                found({static_cast<int>(s), source, static_cast<int>(p), playlist});
        }
    }
}

}  // namespace

// Null opens the application here. Unlike detect_drives, a failure during the walk is thrown to
// the caller, and the sources found up to then are lost with it.
std::vector<ITunesCdSource> itunes_audio_cd_sources(std::shared_ptr<AutomationObject> itunes) {
    if (!itunes) itunes = itunes_application();
    std::vector<ITunesCdSource> found;
    walk_audio_cd_sources(*itunes, [&found](const ITunesCdSource& cd) { found.push_back(cd); });
    return found;
}

// An unreadable property and a blank one are the same to the callers: both give the fallback, and
// neither throws.
std::string itunes_track_text(AutomationObject& track, std::string_view name,
                              std::string_view fallback) {
    try {
        std::string text = base::trim(track.get(name).to_text());
        if (!text.empty()) return text;
    } catch (const std::exception&) {
    }
    return std::string(fallback);
}

// Tries TrackNumber first and Index second, taking the first value from 1 to a million, so the
// narrowing to int cannot overflow. A TrackNumber of 0 therefore moves on to Index, and when both
// fail the caller's position is used.
int itunes_track_number(AutomationObject& track, int position) {
    for (const char* name : {"TrackNumber", "Index"}) {
        try {
            const long long number = track.get(name).to_integer();
            if (number > 0 && number <= 1'000'000) return static_cast<int>(number);
        } catch (const std::exception&) {
        }
    }
    return position;
}

// The location counts only once a regular file is there, so a path told ahead of its file is
// treated as not yet known and the polling goes on.
std::optional<fs::path> itunes_file_location(AutomationObject& track) {
    const std::string location = itunes_track_text(track, "Location");
    std::error_code ec;
    if (location.empty() || !fs::is_regular_file(location, ec)) return std::nullopt;
    return fs::path(location);
}

// The first property that can be read to its end decides, even when its list is empty. A failure
// partway drops the items gathered so far and tries the other name, so the caller never gets half
// a list.
std::vector<std::shared_ptr<AutomationObject>> itunes_operation_tracks(AutomationObject& status) {
    for (const char* name : {"Tracks", "ConvertedTracks"}) {
        try {
            const auto tracks = collection_of(status, name);
            std::vector<std::shared_ptr<AutomationObject>> items;
            const long long count = platform::automation_count(*tracks);
            for (long long i = 1; i <= count; ++i)
                items.push_back(platform::automation_item(*tracks, i));
            return items;
        } catch (const std::exception&) {
        }
    }
    return {};
}

// When neither property can be read the answer is that nothing runs. The rip loop then judges a
// new file only by whether it has stopped changing.
bool itunes_operation_in_progress(AutomationObject& status) {
    for (const char* name : {"InProgress", "Converting"}) {
        try {
            return status.get(name).to_bool();
        } catch (const std::exception&) {
        }
    }
    return false;
}

std::string cd_text_as_meant(std::string_view text) {
    std::string meant = base::sanitize_utf8(text);
    // Each character a byte, some above ASCII, and those bytes UTF-8: a reader took
    // UTF-8 for Latin-1, as disc readers do with cue sheets written today.
    std::string bytes;
    // Worked example: an e with an acute accent is C3 A9 in UTF-8, and read as Latin-1 it becomes
    // two characters, U+00C3 and U+00A9. Put back as bytes they are valid UTF-8 and give the one
    // letter again. A correct lone U+00E9 gives the byte E9, which is not valid UTF-8, so that
    // text stays as it was. Plain ASCII never sets high and needs no change.
    bool high = false;
    for (std::size_t i = 0; i < meant.size();) {
        const char32_t c = base::next_code_point(meant, i);
        // One character beyond a byte shows the text was not read as Latin-1. Clearing high also
        // keeps the bytes gathered so far, which are only part of the text, from replacing it.
        if (c > 0xFF) {
            high = false;
            break;
        }
        high = high || c >= 0x80;
        bytes.push_back(static_cast<char>(c));
    }
    if (high && base::is_valid_utf8(bytes)) meant = std::move(bytes);
    // Control characters (C0, DEL, C1) are never spoken or written raw.
    std::string clean;
    for (std::size_t i = 0; i < meant.size();) {
        const std::size_t start = i;
        const char32_t c = base::next_code_point(meant, i);
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        if (control || c == ' ') {
            // Runs of spaces and control characters become one space, and nothing is added while
            // the text is still empty, so leading ones vanish. A text of only such characters
            // comes out empty, which callers must expect.
            if (!clean.empty() && clean.back() != ' ') clean.push_back(' ');
            continue;
        }
        clean.append(meant, start, i - start);
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    return clean;
}

// Position is the one-based place in the playlist and is kept as itunes_track_index, which the rip
// uses to find the track again. The number may differ from it, as it comes from the track's own
// properties. The fallbacks are applied after the text is cleaned, so a title of only control
// characters also becomes "Track 4" at position 4. An unreadable Duration leaves the default
// length.
CdTrack itunes_cd_track_info(AutomationObject& track, int position, std::string_view album_fallback,
                             std::string_view artist_fallback) {
    const auto text = [&track](std::string_view name, std::string_view fallback = "") {
        std::string meant = cd_text_as_meant(itunes_track_text(track, name));
        return meant.empty() ? std::string(fallback) : meant;
    };
    CdTrack info;
    info.number = itunes_track_number(track, position);
    info.title = text("Name", "Track " + std::to_string(position));
    info.artist = text("Artist", artist_fallback);
    info.album = text("Album", album_fallback);
    info.album_artist = text("AlbumArtist");
    info.itunes_track_index = position;
    try {
        info.seconds = track.get("Duration").to_integer();
    } catch (const std::exception&) {
    }
    return info;
}

// Nothing returned means no difference was seen. The stored indexes are followed to the playlist
// again and its kind, track count and lengths are compared with the drive's record. Titles are not
// compared, so two discs with the same count and matching lengths pass as one.
std::optional<std::string> cd_disc_difference(AutomationObject& itunes, const CdDrive& drive) {
    // A drive of no known source has nothing to compare; the rip says so.
    if (drive.source_index <= 0 || drive.playlist_index <= 0) return std::nullopt;
    std::shared_ptr<AutomationObject> tracks;
    try {
        const auto source =
            platform::automation_item(*collection_of(itunes, "Sources"), drive.source_index);
        const auto playlist =
            platform::automation_item(*collection_of(*source, "Playlists"), drive.playlist_index);
        if (kind_of(*source) != ITUNES_AUDIO_CD_SOURCE_KIND ||
            kind_of(*playlist) != ITUNES_AUDIO_CD_PLAYLIST_KIND)
            return CD_DISC_MISSING_MESSAGE;
        tracks = collection_of(*playlist, "Tracks");
    } catch (const std::exception&) {
        // The two try blocks tell two cases apart: here the playlist cannot be reached, so the
        // disc is called missing, while a failure once its tracks are in hand is called a change.
        return CD_DISC_MISSING_MESSAGE;
    }
    try {
        const long long count = platform::automation_count(*tracks);
        if (count != static_cast<long long>(drive.tracks.size())) return CD_DISC_CHANGED_MESSAGE;
        for (long long i = 1; i <= count; ++i) {
            const long long listed = drive.tracks[static_cast<std::size_t>(i - 1)].seconds;
            // A negative length stands for one that was not known at detection, so there is
            // nothing to compare. With a listed 200 seconds, 199 to 201 pass and 202 is another
            // disc.
            if (listed < 0) continue;
            const CdTrack now =
                itunes_cd_track_info(*platform::automation_item(*tracks, i), static_cast<int>(i));
            // A second either way: lengths are whole seconds, rounded by the reader.
            if (now.seconds >= 0 && std::abs(now.seconds - listed) > 1)
                return CD_DISC_CHANGED_MESSAGE;
        }
    } catch (const std::exception&) {
        return CD_DISC_CHANGED_MESSAGE;
    }
    return std::nullopt;
}

namespace {

// Keeps the first-seen order and leaves blanks out. Values are compared after trimming but with
// their case, so "Abba" and "ABBA" are two.
std::vector<std::string> distinct_values(const std::vector<CdTrack>& tracks,
                                         std::string CdTrack::*field) {
    std::vector<std::string> values;
    for (const auto& track : tracks) {
        std::string value = base::trim(track.*field);
        if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(std::move(value));
    }
    return values;
}

}  // namespace

// A single album artist across the tracks wins. None, or several that disagree, hands the question
// to the track artists: two different ones give "Various Artists", one gives its name, and none
// gives "Unknown Artist".
std::string cd_album_artist_from_tracks(const std::vector<CdTrack>& tracks) {
    const auto album_artists = distinct_values(tracks, &CdTrack::album_artist);
    if (album_artists.size() == 1) return album_artists.front();
    const auto artists = distinct_values(tracks, &CdTrack::artist);
    if (artists.size() > 1) return "Various Artists";
    if (artists.size() == 1) return artists.front();
    return "Unknown Artist";
}

// Tracks that name different albums give an empty text rather than a guess at one of them. Tracks
// with no album do not count as a disagreement.
std::string cd_album_from_tracks(const std::vector<CdTrack>& tracks) {
    const auto albums = distinct_values(tracks, &CdTrack::album);
    return albums.size() == 1 ? albums.front() : std::string();
}

// An existing folder of the same name is used again, so a second import of an album lands beside
// the first. The last existence check does not follow links, so a link to nothing also counts as
// being in the way, where creating the folder would fail.
fs::path cd_import_final_folder(const fs::path& parent, std::string_view artist,
                                std::string_view album) {
    const std::string name =
        fitted_folder_name(clean_filename_component(artist, "Unknown Artist") + " - " +
                           clean_filename_component(album, "Unknown Album"));
    const fs::path folder = parent / name;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder;
    // A file in the way: the next free name, which the import creates.
    if (fs::exists(fs::symlink_status(folder, ec))) return next_available_folder(parent, name);
    fs::create_directories(folder, ec);
    if (ec) {
        shell::write_diagnostic("CD import folder not made: folder=" + folder.string() +
                                "; error=" + ec.message());
        throw CdImportError("The album folder could not be made in " + parent.string() + ".");
    }
    return folder;
}

// Discs sometimes carry the artist inside the title. With the artist "Anna" and the title "ANNA -
// Song" the title is given alone, as the casefolded comparison finds the artist there already;
// with "Song" the result is "Anna - Song".
std::string cd_track_spoken_name(const CdTrack& track, int fallback_number) {
    std::string title = base::trim(track.title);
    if (title.empty()) title = "Track " + std::to_string(fallback_number);
    const std::string artist = base::trim(track.artist);
    if (!artist.empty() && casefold(title).rfind(casefold(artist + " - "), 0) != 0)
        return artist + " - " + title;
    return title;
}

// Lists audio files changed since the given time, oldest first, so a caller that wants the newest
// takes the last. Given roots replace the usual ones altogether. Each root is walked with its
// subfolders.
std::vector<fs::path> audio_library_candidates(std::chrono::system_clock::time_point since,
                                               const std::vector<fs::path>& given_roots) {
    std::vector<fs::path> roots = given_roots;
    if (roots.empty()) {
        const fs::path music = platform::known_folder(platform::KnownFolder::Music);
        // Music, the data folder, and the default recording folder (Music again).
        roots = {music, data_paths().user_data_dir, music};
    }
    // Two sets with two tasks: walked skips a root listed twice, as Music is above, and seen skips
    // a file met again because one root lies inside another.
    std::set<std::string> walked;
    std::set<std::string> seen;
    std::vector<std::pair<std::chrono::system_clock::time_point, fs::path>> found;
    for (const auto& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec) || !walked.insert(platform::path_key(root)).second)
            continue;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            ec);
        // An error in moving on ends the walk of this root only. The files already found are kept
        // and the next root is still tried.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code entry_ec;
            if (!it->is_regular_file(entry_ec)) continue;
            if (!CD_IMPORT_SOURCE_EXTENSIONS.contains(casefolded_extension(it->path()))) continue;
            const auto written = it->last_write_time(entry_ec);
            if (entry_ec) continue;
            const auto changed = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(written));
            // Some file systems store times coarsely, so a file may seem up to 2 seconds older
            // than it is. A file stamped 1 second before since is still taken, one stamped 3
            // seconds before is not.
            if (changed + CHANGE_TIME_TOLERANCE < since) continue;
            if (!seen.insert(platform::path_key(it->path())).second) continue;
            found.emplace_back(changed, it->path());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return casefold(a.second.string()) < casefold(b.second.string());
    });
    std::vector<fs::path> paths;
    for (auto& [changed, path] : found) paths.push_back(std::move(path));
    return paths;
}

// The file may still have its partial name while it is tagged, so its type is read from named, the
// name it is to have; an empty named means that path has its real name already. A failure is only
// logged, so a track without tags still counts as imported.
void write_cd_tags(const fs::path& path, const CdTrack& track, const fs::path& named) {
    const fs::path& type = named.empty() ? path : named;
    if (!is_editable_tag_file(type)) return;
    try {
        AudioTags tags = blank_audio_tags();
        tags["title"] = track.title;
        tags["artist"] = track.artist;
        tags["album"] = track.album;
        tags["album_artist"] =
            base::trim(track.album_artist).empty() ? track.artist : track.album_artist;
        tags["track_number"] = std::to_string(track.number);
        write_audio_tags(path, tags, casefolded_extension(type));
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not write imported CD tags: file=" + path.string() +
                                "; error=" + shell::describe_error(error));
    }
}

// Rips one track and returns the path of the file iTunes made, or throws CdImportError when the
// time runs out. With search given, its roots and its earlier files are used as they are; with
// null, the library is walked here before the rip begins. That walk must come before
// ConvertTrack2, or the new file could be listed among the earlier ones and never be accepted.
fs::path itunes_import_track(AutomationObject& itunes, const CdDrive& drive, int position,
                             const RipSearch* search, int timeout_seconds, ImportClock& clock) {
    if (drive.source_index <= 0 || drive.playlist_index <= 0)
        throw CdImportError(ITUNES_NO_SOURCE_MESSAGE);
    const auto source =
        platform::automation_item(*collection_of(itunes, "Sources"), drive.source_index);
    const auto playlist =
        platform::automation_item(*collection_of(*source, "Playlists"), drive.playlist_index);
    const auto tracks = collection_of(*playlist, "Tracks");
    const auto track = platform::automation_item(*tracks, position);

    const auto started = clock.now();
    const auto steady_start = clock.steady_now();
    // Files already there are never taken for this track.
    const std::set<std::string> walked =
        search ? std::set<std::string>{}
               : path_keys(audio_library_candidates(started - EARLIER_FILES_WINDOW));
    const std::set<std::string>& earlier = search ? search->earlier : walked;
    const std::vector<fs::path> roots = search ? search->roots : std::vector<fs::path>{};

    const EnabledStates states = set_itunes_cd_track_enabled_states(*tracks, position);
    const EnabledStatesRestorer restorer{states};

    const AutomationValue returned = itunes.call("ConvertTrack2", {AutomationValue(track)});
    // A call that returns no object leaves this null. The loop then depends on
    // ConvertOperationStatus and on the files found on disk.
    const auto status =
        returned.type() == AutomationValue::Type::Object ? returned.to_object() : nullptr;
    const auto sleep = [&clock](std::chrono::milliseconds duration) { clock.sleep_for(duration); };

    const seconds timeout{timeout_seconds};
    seconds next_log = WAITING_LOG_INTERVAL;
    // Each round tries the surest sign first: the status of this conversion, then the
    // application's current status, and last a new file on disk. The first two name the track's
    // file themselves, while the third only infers it from time and place.
    while (clock.steady_now() - steady_start < timeout) {
        if (status)
            if (auto found = located_in_status(*status, earlier)) return *found;
        std::shared_ptr<AutomationObject> current;
        try {
            current = itunes.get("ConvertOperationStatus").to_object();
        } catch (const std::exception&) {
        }
        if (current)
            if (auto found = located_in_status(*current, earlier)) return *found;

        std::vector<fs::path> fresh;
        // The margin and the tolerance add up: for a rip begun at 12:00:00, files stamped from
        // 11:59:53 on are looked at. The earlier set then drops those known from before the rip.
        for (auto& path : audio_library_candidates(started - NEW_FILES_MARGIN, roots))
            if (!earlier.contains(platform::path_key(path))) fresh.push_back(std::move(path));
        const bool running = (status && itunes_operation_in_progress(*status)) ||
                             (current && itunes_operation_in_progress(*current));
        // The list is sorted by time, so back() is the newest file. A file is not taken while a
        // conversion is reported as running, since it may still be growing, and its stability is
        // checked after that.
        if (!fresh.empty() && !running &&
            wait_for_stable_file(fresh.back(), 3, std::chrono::milliseconds(750), sleep))
            return fresh.back();

        const auto elapsed = std::chrono::duration_cast<seconds>(clock.steady_now() - steady_start);
        // A round can last longer than the interval, so next_log jumps past the time reached: at
        // 47 seconds with 20 due, one message is written and the next is due at 60.
        if (elapsed >= next_log) {
            shell::write_diagnostic(
                "Waiting for iTunes CD import: track=" + std::to_string(position) +
                "; elapsed=" + std::to_string(elapsed.count()) + "s");
            while (next_log <= elapsed) next_log += WAITING_LOG_INTERVAL;
        }
        clock.sleep_for(POLL_INTERVAL);
    }
    throw CdImportError(ITUNES_TIMEOUT_MESSAGE);
}

// By default the disc is what detection already recorded; the drive is not read again.
CdDisc CDImportBackend::read_disc(const CdDrive& drive) { return CdDisc{drive.tracks}; }

// Does not throw for a missing iTunes or a failed walk: the reason is logged and the drives
// completed before the failure are returned, which may be none.
std::vector<CdDrive> ITunesCDImportBackend::detect_drives() {
    std::vector<CdDrive> drives;
    try {
        walk_audio_cd_sources(*itunes_application(), [&](const ITunesCdSource& cd) {
            CdDrive drive;
            drive.backend = key;
            drive.backend_name = name;
            drive.source_index = cd.source_index;
            drive.playlist_index = cd.playlist_index;
            drive.drive = cd_text_as_meant(itunes_track_text(
                *cd.source, "Name", itunes_track_text(*cd.playlist, "Name", "Audio CD")));
            // The name can be empty even with its fallbacks, because cleaning comes after them and
            // may remove every character.
            if (drive.drive.empty()) drive.drive = "Audio CD";
            const auto tracks = collection_of(*cd.playlist, "Tracks");
            const long long count = platform::automation_count(*tracks);
            std::string album_fallback;
            for (long long i = 1; i <= count; ++i) {
                CdTrack info = itunes_cd_track_info(*platform::automation_item(*tracks, i),
                                                    static_cast<int>(i), album_fallback);
                // The first album name met fills in for later tracks that have none. Tracks ahead
                // of it keep their empty album, as the list is read only once.
                if (album_fallback.empty()) album_fallback = info.album;
                drive.tracks.push_back(std::move(info));
            }
            drive.track_count = static_cast<int>(count);
            drives.push_back(std::move(drive));
        });
        shell::write_diagnostic("CD backend iTunes detected " + std::to_string(drives.size()) +
                                " drive(s).");
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not inspect iTunes CD source. " +
                                shell::describe_error(error));
    }
    return drives;
}

// Imports the selected tracks in order into destination. Success on some tracks and failure on
// others is a normal return with both lists filled. It throws CdDiscChanged when the disc is not
// the one recorded, CdImportStopped when stopped, and CdImportError when nothing could be
// imported.
CdImportResult ITunesCDImportBackend::import_album(
    const CdDrive& drive, const std::vector<std::pair<int, CdTrack>>& selected,
    const fs::path& destination, std::string_view profile, const CdImportProgress& progress,
    ImportClock& clock) {
    if (drive.backend != "itunes") throw CdImportError(ITUNES_NOT_A_CD_MESSAGE);
    std::error_code made;
    fs::create_directories(destination, made);
    if (made) {
        shell::write_diagnostic("CD import folder not made: folder=" + destination.string() +
                                "; error=" + made.message());
        throw CdImportError("The album folder " + destination.string() + " could not be made.");
    }
    const auto report = [&progress](const std::string& message) {
        if (progress) progress(message);
    };

    // Set when the import is cancelled or the window that started it closes.
    const std::atomic<bool>* stop = platform::automation_stop_flag();
    // Without a flag to watch, the import cannot be stopped. The flag is looked at between steps,
    // and it is also handed to the conversion.
    const auto stopped = [stop] { return stop && stop->load(); };
    const int count = static_cast<int>(selected.size());
    nlohmann::ordered_json detail{{"count", count},
                                  {"album_folder", destination.string()},
                                  {"tracks", nlohmann::ordered_json::array()}};
    std::optional<shell::OperationJournal> journal;
    try {
        // An import that cannot be recorded does not begin, because after a kill nothing would
        // tell the next start which files to clear.
        journal.emplace(data_paths().user_data_dir, CD_IMPORT_JOURNAL_KIND, detail);
    } catch (const std::exception& error) {
        throw CdImportError(error.what());
    }
    CdImportResult result;
    const auto end_journal = [&] {
        // Run once on each way out after the journal exists. The folder goes only when no track
        // was saved in it, and before the journal is finished, so a kill between the two still
        // leaves a record of it.
        if (result.imported.empty()) remove_empty_album_folder(destination);
        journal->finish();
    };
    // Nothing of another disc is saved under this one's titles.
    const auto check_disc = [&](AutomationObject& itunes) {
        if (const auto changed = cd_disc_difference(itunes, drive)) {
            shell::write_diagnostic("CD import stopped, the disc changed: " + *changed);
            // The journal is ended before the throw because nothing further out does it. The
            // tracks already imported travel with the exception, so the caller can still tell of
            // them.
            end_journal();
            throw CdDiscChanged(*changed, result.imported);
        }
    };
    // When iTunes keeps the rips in its own library, the files already there are
    // walked once for the import, not before each track.
    std::optional<std::set<std::string>> library_earlier;
    for (int output = 1; output <= count; ++output) {
        if (stopped()) break;
        // Read anew for each track, so a disc changed in the drive is seen.
        std::shared_ptr<AutomationObject> itunes;
        try {
            itunes = itunes_application();
        } catch (const std::exception&) {
            // Losing the application ends the import for all the remaining tracks, so the journal
            // is closed here before the error goes on.
            end_journal();
            throw;
        }
        check_disc(*itunes);
        const CdTrack& track = selected[output - 1].second;
        // Position is the track's place on the disc and output its place in the selection. They
        // differ when only some tracks are chosen: with tracks 2 and 5 selected, the second has
        // output 2 and position 5.
        const int position = track.itunes_track_index > 0 ? track.itunes_track_index : output;
        const std::string filename =
            two_digits(track.number > 0 ? track.number : output) + " - " +
            clean_filename_component(track.artist, "Unknown Artist") + " - " +
            clean_filename_component(track.title, "Track " + std::to_string(output)) +
            conversion_extension(profile);
        const std::string spoken = cd_track_spoken_name(track, output);
        try {
            const fs::path target = next_available_path(destination, filename);
            report("Importing track " + std::to_string(output) + " of " + std::to_string(count) +
                   ", " + spoken + ".");
            shell::write_diagnostic(
                "iTunes CD import track start: track=" + std::to_string(position) +
                "; destination=" + target.string() + "; profile=" + std::string(profile));
            // Our own reader rips into a folder made and recorded first, so a kill
            // during the rip leaves nothing the next start does not know of; iTunes
            // itself takes no folder and keeps its rips in its library.
            const fs::path rip_folder = make_own_rip_folder();
            detail["rip_folder"] = rip_folder.string();
            journal->update(detail);
            RipSearch search;
            try {
                itunes->put("RipFolder", rip_folder.string());
                search.roots = {rip_folder};  // made empty just now
            } catch (const platform::AutomationError&) {
                // The application does not take a RipFolder, so the empty folder is removed and
                // the rip will be looked for in the library. The files there now must be known
                // first, or an old one could be taken for this track.
                std::error_code ec;
                fs::remove_all(rip_folder, ec);
                detail.erase("rip_folder");
                if (!library_earlier)
                    library_earlier =
                        path_keys(audio_library_candidates(clock.now() - EARLIER_FILES_WINDOW));
                search.earlier = *library_earlier;
            }
            const fs::path ripped = itunes_import_track(*itunes, drive, position, &search,
                                                        ITUNES_IMPORT_TIMEOUT_SECONDS, clock);
            // The next track's search uses the same set, so this rip must be in it or it could be
            // taken for the next track's file too.
            if (library_earlier) library_earlier->insert(platform::path_key(ripped));
            if (stopped()) break;
            // The disc may have changed under the rip.
            check_disc(*itunes_application());
            // Recorded before the track's partial file exists, so a kill leaves no
            // partial the next start does not know of.
            detail["tracks"].push_back(target.string());
            // The file's own folder is recorded if it passes as a rip folder. A rip in the iTunes
            // library fails the test, so the library is never written down as a folder to delete.
            if (is_own_rip_folder(ripped.parent_path()))
                detail["rip_folder"] = ripped.parent_path().string();
            journal->update(detail);
            try {
                // The tags are written to the partial file through the callback, with target
                // giving the type by its extension.
                convert_audio_file(ripped, target, profile, stop, [&](const fs::path& partial) {
                    write_cd_tags(partial, track, target);
                });
            } catch (const FfmpegStopped&) {
                break;
            } catch (const FfmpegError& error) {
                // ffmpeg's own text goes to the log; the user gets a sentence.
                shell::write_diagnostic("CD track conversion failed: track=" +
                                        std::to_string(position) + "; error=" + error.what());
                // The text is compared, not the address of it. This message already is a sentence
                // for the user, so it is passed on unchanged; like the two below, it is caught by
                // the outer handler and stored as this track's failure.
                if (error.what() == std::string_view(FFMPEG_CONVERSION_MISSING_MESSAGE)) throw;
                if (dynamic_cast<const FfmpegDiskFull*>(&error))
                    throw CdImportError("The disk is full, so the track could not be saved.");
                throw CdImportError("The track could not be converted to " + std::string(profile) +
                                    ".");
            }
            shell::write_diagnostic("iTunes CD import track complete: track=" +
                                    std::to_string(position) + "; file=" + target.string());
            result.imported.push_back(target);
            report(spoken + " complete.");
        } catch (const CdDiscChanged&) {
            throw;
        } catch (const std::exception& error) {
            // A rip ended by the stop is no failure of the track.
            if (stopped()) break;
            result.failures.emplace_back(track, error.what());
            shell::write_diagnostic(
                "iTunes CD import track failed: track=" + std::to_string(position) +
                "; error=" + shell::describe_error(error));
        }
    }
    // Must come before the list of imported tracks is moved into CdImportStopped, because it looks
    // at that list to decide whether the album folder may go.
    end_journal();
    if (stopped()) throw CdImportStopped(std::move(result.imported));
    // When every attempt failed, the first failure speaks for them all. An empty selection has no
    // failures and returns an empty result.
    if (result.imported.empty() && !result.failures.empty())
        throw CdImportError(ITUNES_NOTHING_IMPORTED_PREFIX + result.failures.front().second);
    return result;
}

std::string cd_import_partly_done_message(std::size_t imported, std::size_t count) {
    return std::to_string(imported) + " of " + std::to_string(count) +
           " tracks were imported; the rest were removed.";
}

// Works through the journals an ended process left: partial outputs go, whole tracks are counted
// and kept, and one sentence for each import is returned for the user.
std::vector<std::string> end_interrupted_cd_imports(const fs::path& data_folder) {
    std::vector<std::string> told;
    for (const auto& op : shell::pending_operations(data_folder, CD_IMPORT_JOURNAL_KIND)) {
        try {
            std::size_t imported = 0;
            const auto& tracks = op.detail.value("tracks", nlohmann::ordered_json::array());
            for (const auto& entry : tracks) {
                if (!entry.is_string()) continue;
                const fs::path target = entry.get<std::string>();
                shell::remove_partial_outputs(target);
                std::error_code ec;
                // A name is recorded only while it is free, so a file there is the track made
                // whole.
                if (fs::is_regular_file(target, ec)) ++imported;
            }
            // The path comes from a file on disk, so it is tested again before everything under it
            // is deleted.
            if (const auto rips = op.detail.find("rip_folder");
                rips != op.detail.end() && rips->is_string() &&
                is_own_rip_folder(rips->get<std::string>())) {
                std::error_code ec;
                fs::remove_all(rips->get<std::string>(), ec);
            }
            if (const auto album = op.detail.find("album_folder");
                imported == 0 && album != op.detail.end() && album->is_string())
                remove_empty_album_folder(album->get<std::string>());
            const int count = op.detail.value("count", 0);
            // A negative count in the journal is raised to 0, as the conversion to an unsigned
            // size would make it enormous.
            told.push_back(cd_import_partly_done_message(
                imported, static_cast<std::size_t>(std::max<int>(count, 0))));
            shell::write_diagnostic("Interrupted CD import ended: journal=" + op.file.string() +
                                    "; tracks imported=" + std::to_string(imported));
        } catch (const std::exception& error) {
            shell::write_diagnostic("Could not end an interrupted CD import: journal=" +
                                    op.file.string() + "; error=" + shell::describe_error(error));
        }
        // Removed even when the clearing failed, so a journal that cannot be handled is not met
        // again at every start.
        shell::remove_pending(op);
    }
    return told;
}

// The method makes no difference here, nor does the drive in the function below: both give the
// iTunes backend, and the caller owns it.
std::unique_ptr<CDImportBackend> cd_import_backend_for_method(std::string_view) {
    return std::make_unique<ITunesCDImportBackend>();
}

std::unique_ptr<CDImportBackend> cd_import_backend_for_drive(const CdDrive&) {
    return std::make_unique<ITunesCDImportBackend>();
}

std::vector<CdDrive> detect_audio_cd_drives(std::string_view method) {
    // A method that is not among the choices, such as one from an old setting, is replaced by the
    // iTunes method instead of being refused.
    const bool offered = std::find(CD_IMPORT_METHOD_CHOICES.begin(), CD_IMPORT_METHOD_CHOICES.end(),
                                   method) != CD_IMPORT_METHOD_CHOICES.end();
    const auto backend = cd_import_backend_for_method(offered ? method : CD_IMPORT_METHOD_ITUNES);
    shell::write_diagnostic("CD import refresh: selected backend=" + backend->name);
    return backend->detect_drives();
}

}  // namespace quilmo::media
