// CD import through iTunes' automation server: iTunes rips one track at a time
// into its own library; the ripped file is found (from iTunes' operation status,
// else as the newest new audio file in the watched folders), converted with
// ffmpeg into the chosen folder and format, named and tagged. Also the album and
// folder naming rules. Everything that waits runs on an ImportClock so tests can
// play out the time-outs at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mediacentre/engine/media_folders.h"

namespace quilmo::platform {
class AutomationObject;
}

namespace quilmo::media {

/// One CD track as iTunes shows it; the CD Import task may edit the texts.
struct CdTrack {
    int number = 0;
    std::string title;
    std::string artist;
    std::string album;
    std::string album_artist;
    int itunes_track_index = 0;  ///< 1-based position in iTunes' CD playlist
    long long seconds = -1;      ///< the track's length as read, -1 when not known
    bool operator==(const CdTrack&) const = default;
};

/// One audio CD that iTunes shows.
struct CdDrive {
    std::string backend = "itunes";
    std::string backend_name = "iTunes";
    int source_index = 0;    ///< 1-based, among iTunes' sources
    int playlist_index = 0;  ///< 1-based, among that source's playlists
    std::string drive;       ///< display name
    int track_count = 0;
    std::vector<CdTrack> tracks;
};

struct CdDisc {
    std::vector<CdTrack> tracks;
};

struct CdImportResult {
    std::vector<std::filesystem::path> imported;
    std::vector<std::pair<CdTrack, std::string>> failures;
};

/// A failed import or rip; what() is the readable message.
struct CdImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// An import ended by its stop flag: the tracks made whole stay, nothing else does.
struct CdImportStopped : CdImportError {
    CdImportStopped(std::vector<std::filesystem::path> imported)
        : CdImportError("The CD import was stopped."), imported(std::move(imported)) {}
    std::vector<std::filesystem::path> imported;
};

/// The disc in the drive is not the one Read disc listed (or is gone): nothing of it
/// is saved; the tracks imported before it changed stay.
struct CdDiscChanged : CdImportError {
    CdDiscChanged(const std::string& message, std::vector<std::filesystem::path> imported)
        : CdImportError(message), imported(std::move(imported)) {}
    std::vector<std::filesystem::path> imported;
};

constexpr int ITUNES_AUDIO_CD_SOURCE_KIND = 3;
constexpr int ITUNES_AUDIO_CD_PLAYLIST_KIND = 3;
constexpr std::string_view CD_IMPORT_METHOD_ITUNES = "iTunes";
/// The methods offered; the settings' CD_IMPORT_METHODS (LEGACY_CD_IMPORT_METHODS there too).
extern const std::vector<std::string_view>& CD_IMPORT_METHOD_CHOICES;
extern const std::vector<std::string> CD_IMPORT_FORMATS;
extern const ExtensionSet CD_IMPORT_SOURCE_EXTENSIONS;
constexpr std::string_view CD_IMPORT_DEFAULT_FOLDER_NAME = "Quilmo CD Imports";
constexpr std::string_view ITUNES_PROG_ID = "iTunes.Application";
constexpr int ITUNES_IMPORT_TIMEOUT_SECONDS = 900;

// The discs are read here by this system's own reader (drives and the disc images
// listed for it), so the words name no other program.
inline constexpr const char* ITUNES_NOT_AVAILABLE_MESSAGE =
    "Audio CDs cannot be read on this computer.";
inline constexpr const char* ITUNES_NOT_A_CD_MESSAGE =
    "This drive did not show an audio CD. Press Refresh, then Read disc again.";
inline constexpr const char* ITUNES_NO_SOURCE_MESSAGE =
    "The disc in this drive or its image could not be read.";
inline constexpr const char* ITUNES_TIMEOUT_MESSAGE =
    "The track was not read from the disc before the timeout.";
inline constexpr const char* ITUNES_NOTHING_IMPORTED_PREFIX = "No tracks could be imported. ";
// What the CD Import task says around these.
inline constexpr const char* NO_ITUNES_CD_FOUND_MESSAGE =
    "No audio CD was found in the drives or the listed disc images. Put a disc in, then press "
    "Refresh.";
inline constexpr const char* CD_IMPORT_FAILED_PREFIX = "Could not import the CD. ";
inline constexpr const char* CD_IMPORT_RUNNING_MESSAGE = "CD import is already running.";
inline constexpr const char* CD_DISC_CHANGED_MESSAGE =
    "The disc in the drive is not the one that was read. Put that disc back, or press Read disc "
    "to import this one.";
inline constexpr const char* CD_DISC_MISSING_MESSAGE =
    "There is no disc in the drive. Put the disc back, then import again.";

/// Why the disc iTunes shows at the drive's source is not the one listed in `drive`
/// (track count and lengths), or nothing when it is.
std::optional<std::string> cd_disc_difference(platform::AutomationObject& itunes,
                                              const CdDrive& drive);

/// The wall clock (for file change times), a steady clock (for elapsed time) and
/// sleeping, as the rip's polling uses them.
class ImportClock {
  public:
    virtual ~ImportClock() = default;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual std::chrono::steady_clock::time_point steady_now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

/// The real clocks and std::this_thread::sleep_for.
ImportClock& real_import_clock();

using CdImportProgress = std::function<void(const std::string& message)>;

/// The settings' "cd_import_folder" when it is not empty after trimming (quotes
/// removed, %NAME% expanded), else Music/"Quilmo CD Imports".
std::filesystem::path cd_import_default_folder(const nlohmann::ordered_json* settings = nullptr);

/// Connects to iTunes; CdImportError(ITUNES_NOT_AVAILABLE_MESSAGE) on any failure.
std::shared_ptr<platform::AutomationObject> itunes_application();

struct ITunesCdSource {
    int source_index = 0;
    std::shared_ptr<platform::AutomationObject> source;
    int playlist_index = 0;
    std::shared_ptr<platform::AutomationObject> playlist;
};

/// Every CD playlist of every audio CD source; connects when `itunes` is null.
/// Errors of the walk reach the caller.
std::vector<ITunesCdSource> itunes_audio_cd_sources(
    std::shared_ptr<platform::AutomationObject> itunes = nullptr);

/// A property as trimmed text; `fallback` when it is empty or cannot be read.
std::string itunes_track_text(platform::AutomationObject& track, std::string_view name,
                              std::string_view fallback = "");
/// TrackNumber, else Index, the first that is a whole number above 0; else `position`.
int itunes_track_number(platform::AutomationObject& track, int position);
/// The track's Location when it names an existing file.
std::optional<std::filesystem::path> itunes_file_location(platform::AutomationObject& track);
/// The operation status's Tracks, else ConvertedTracks; empty when neither can be read.
std::vector<std::shared_ptr<platform::AutomationObject>> itunes_operation_tracks(
    platform::AutomationObject& status);
/// InProgress, else Converting; false when neither can say.
bool itunes_operation_in_progress(platform::AutomationObject& status);

/// CD-Text as the disc meant it: UTF-8 read as Latin-1 is taken back as UTF-8, and
/// control characters become spaces (runs of spaces one, none at the ends).
std::string cd_text_as_meant(std::string_view text);

CdTrack itunes_cd_track_info(platform::AutomationObject& track, int position,
                             std::string_view album_fallback = "",
                             std::string_view artist_fallback = "");

std::string cd_album_artist_from_tracks(const std::vector<CdTrack>& tracks);
std::string cd_album_from_tracks(const std::vector<CdTrack>& tracks);
/// "<artist> - <album>" under `parent`: an existing folder is used again, a name
/// taken by a file gets the next free numbered name (created later), otherwise
/// the folder is created.
std::filesystem::path cd_import_final_folder(const std::filesystem::path& parent,
                                             std::string_view artist, std::string_view album);
std::string cd_track_spoken_name(const CdTrack& track, int fallback_number);

/// Audio files (CD_IMPORT_SOURCE_EXTENSIONS) under `roots` (Music and the data folder
/// when none are given) whose change time plus 2 s is not before `since`, each once,
/// by change time then path.
std::vector<std::filesystem::path> audio_library_candidates(
    std::chrono::system_clock::time_point since,
    const std::vector<std::filesystem::path>& roots = {});

/// Where a track's rip is looked for when the status does not name it: `roots` (the
/// library when empty), less the files in `earlier` (path keys) that were there before.
struct RipSearch {
    std::vector<std::filesystem::path> roots;
    std::set<std::string> earlier;
};

/// Tags the imported file from the track (files that take tags only); failures are logged.
/// `named`, when given, is the name whose extension says the file's type (for a file
/// still under its partial name).
void write_cd_tags(const std::filesystem::path& path, const CdTrack& track,
                   const std::filesystem::path& named = {});

/// The journal kind of an import: each track is made under a partial name and
/// placed when whole, so a kill leaves partials that the next start removes.
inline constexpr const char* CD_IMPORT_JOURNAL_KIND = "cd-import";
/// "<n> of <count> tracks were imported; the rest were removed."
std::string cd_import_partly_done_message(std::size_t imported, std::size_t count);
/// Ends the imports a killed run left in `data_folder`'s journal: partial tracks
/// and rips are removed, whole tracks stay. One sentence for each. Never throws.
std::vector<std::string> end_interrupted_cd_imports(const std::filesystem::path& data_folder);

/// Rips one track of the drive's CD playlist and returns the file iTunes made.
/// Only this track is Enabled while it rips; every flag is put back afterwards.
/// Without `search` the library is walked for the files already there.
std::filesystem::path itunes_import_track(platform::AutomationObject& itunes, const CdDrive& drive,
                                          int position, const RipSearch* search = nullptr,
                                          int timeout_seconds = ITUNES_IMPORT_TIMEOUT_SECONDS,
                                          ImportClock& clock = real_import_clock());

/// The base of CD import back-ends. A back-end keeps no state.
class CDImportBackend {
  public:
    CDImportBackend(std::string name, std::string key)
        : name(std::move(name)), key(std::move(key)) {}
    virtual ~CDImportBackend() = default;

    virtual std::vector<CdDrive> detect_drives() = 0;
    /// The drive's tracks as read at detection.
    virtual CdDisc read_disc(const CdDrive& drive);
    /// Imports the selected (list position, track) pairs into `destination`,
    /// track after track; single failures are returned, and only when every
    /// track failed does it throw CdImportError. The thread's automation stop
    /// flag ends it early with CdImportStopped.
    virtual CdImportResult import_album(const CdDrive& drive,
                                        const std::vector<std::pair<int, CdTrack>>& selected,
                                        const std::filesystem::path& destination,
                                        std::string_view profile,
                                        const CdImportProgress& progress = {},
                                        ImportClock& clock = real_import_clock()) = 0;

    const std::string name;  ///< display name
    const std::string key;
};

class ITunesCDImportBackend : public CDImportBackend {
  public:
    ITunesCDImportBackend() : CDImportBackend("iTunes", "itunes") {}
    /// Never throws: a failure is logged and ends the walk with the drives found so far.
    std::vector<CdDrive> detect_drives() override;
    CdImportResult import_album(const CdDrive& drive,
                                const std::vector<std::pair<int, CdTrack>>& selected,
                                const std::filesystem::path& destination, std::string_view profile,
                                const CdImportProgress& progress = {},
                                ImportClock& clock = real_import_clock()) override;
};

std::unique_ptr<CDImportBackend> cd_import_backend_for_method(std::string_view method);
std::unique_ptr<CDImportBackend> cd_import_backend_for_drive(const CdDrive& drive);

/// The drives of the method's back-end (an unknown method means iTunes).
std::vector<CdDrive> detect_audio_cd_drives(std::string_view method = CD_IMPORT_METHOD_ITUNES);

}  // namespace quilmo::media
