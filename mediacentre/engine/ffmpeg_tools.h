// The ffmpeg toolbox: finding ffmpeg, the recording and conversion profiles, the
// command lines for each job, bitrate detection, the save/append/delete edits of
// a time range, conversion, and free names for new files and folders.
// ffmpeg always runs as a hidden child from an argument vector. Local files are
// given to it as absolute "file:" paths, so no name is read as an option or a
// protocol; network inputs may use only web protocols; outputs never overwrite.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

/// An ffmpeg job that failed; what() is the readable message.
struct FfmpegError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// The job's output could not be written for want of room on its disk.
struct FfmpegDiskFull : FfmpegError {
    using FfmpegError::FfmpegError;
};
/// The job was stopped through its stop flag; ffmpeg has ended.
struct FfmpegStopped : FfmpegError {
    using FfmpegError::FfmpegError;
};

// The recording profiles are RECORDING_FORMATS of the settings (user_data.h).
extern const std::vector<std::string> AUDIO_CONVERSION_FORMATS;  // "WAV" ... "OGG Vorbis 192K"
extern const std::vector<int> STANDARD_BITRATES_KBPS;

inline constexpr const char* FFMPEG_EDIT_MISSING_MESSAGE =
    "FFmpeg was not found, so audio editing cannot start.";
inline constexpr const char* FFMPEG_CONVERSION_MISSING_MESSAGE =
    "FFmpeg was not found, so audio conversion cannot start.";
inline constexpr const char* APPEND_FORMAT_MESSAGE =
    "The selected audio and append target must use the same file format.";
inline constexpr const char* NETWORK_PROTOCOL_WHITELIST = "http,https,tcp,tls,crypto";
/// Why a station's address is not recorded: only web streams are.
inline constexpr const char* STREAM_ADDRESS_REFUSED =
    "The stream URL must begin with http or https.";

/// ffmpeg/ffmpeg or ffmpeg beside the program, else ffmpeg on PATH.
std::optional<std::filesystem::path> find_ffmpeg_executable();

/// The standard bitrate nearest to `value` (lower on a tie); `fallback` for a
/// value that is no number or not above 0.
int nearest_standard_bitrate_kbps(std::string_view value, int fallback = 192);
int nearest_standard_bitrate_kbps(double value, int fallback = 192);

/// The bitrate ffmpeg reports for a file, or none (10 s limit).
std::optional<int> ffmpeg_audio_bitrate_kbps(const std::filesystem::path& path);
/// The tag library's bitrate of the file, else ffmpeg's.
std::optional<int> audio_bitrate_kbps(const std::filesystem::path& path);

/// Text usable as one part of a file name; `fallback` when nothing is left.
std::string clean_filename_component(std::string_view value, std::string_view fallback = "Unknown");
/// `<folder>/<filename>` (".mp3" added without extension), else "<stem> 2" ... "<stem> 999",
/// else "<stem> <HH-MM-SS>" with a counter added while that is taken too. The stem is cut at
/// a character boundary so that every candidate, and the write road's partial name made from
/// it, fits in a 255-byte file name; a failure to
/// look at a candidate other than "not found" throws std::runtime_error.
std::filesystem::path next_available_path(const std::filesystem::path& folder,
                                          std::string_view filename);
std::filesystem::path next_available_folder(const std::filesystem::path& folder,
                                            std::string_view name);
/// `name` cut at a character boundary as next_available_folder cuts it.
std::string fitted_folder_name(std::string_view name);
/// "<stem> part <N><ext>" beside `path`, numbered on like next_available_path.
std::filesystem::path next_recording_part_path(const std::filesystem::path& path, int part_number);

std::string recording_extension(std::string_view profile);
int recording_bitrate(std::string_view profile);
std::string conversion_extension(std::string_view profile);

/// The arguments that name an input: the whitelist and "-i" and the address for a
/// network address, else "-i" and the local file as an absolute "file:" path.
std::vector<std::string> ffmpeg_input_args(std::string_view path_or_url);
/// A local output file as an absolute "file:" path.
std::string ffmpeg_output_arg(const std::filesystem::path& path);

// Command lines: the arguments after ffmpeg's own path.
/// Throws std::invalid_argument (STREAM_ADDRESS_REFUSED) for a station address that is
/// not an http or https address.
std::vector<std::string> ffmpeg_recording_args(const Station& station,
                                               const std::filesystem::path& destination,
                                               std::string_view profile);
std::vector<std::string> ffmpeg_pcm_recording_args(std::string_view sample_format, int sample_rate,
                                                   int channels,
                                                   const std::filesystem::path& destination,
                                                   std::string_view profile);
std::vector<std::string> ffmpeg_conversion_args(const std::filesystem::path& source,
                                                const std::filesystem::path& destination,
                                                std::string_view profile);
/// Codec options for an edit's destination, the bitrate detected from `reference` where one is
/// used.
std::vector<std::string> audio_edit_codec_args(
    const std::filesystem::path& destination,
    const std::optional<std::filesystem::path>& reference = std::nullopt);

/// Runs one edit (arguments after ffmpeg's path). Throws FfmpegError with ffmpeg's error text.
void run_ffmpeg_audio_edit(const std::vector<std::string>& args, std::string_view action_name);

void ffmpeg_save_audio_segment(const std::filesystem::path& source,
                               const std::filesystem::path& destination, long long start_ms,
                               long long end_ms);
void ffmpeg_append_audio_segment_to_file(const std::filesystem::path& source,
                                         const std::filesystem::path& target, long long start_ms,
                                         long long end_ms);
void ffmpeg_delete_audio_segment(const std::filesystem::path& source,
                                 const std::filesystem::path& destination, long long start_ms,
                                 long long end_ms, long long total_ms = 0);
/// Converts `source` under a name of its own beside `destination`, which it takes
/// only when whole (after `before_placing` has run on that file, as tags are written);
/// on any failure or a stop nothing is left. An existing `destination` is never
/// replaced. A set `stop` ends ffmpeg and throws FfmpegStopped.
void convert_audio_file(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    std::string_view profile, const std::atomic<bool>* stop = nullptr,
    const std::function<void(const std::filesystem::path& partial)>& before_placing = {});

/// The journal kind of an Audio Converter run: each destination is recorded before
/// its partial file exists, so the next start knows what a kill left half made.
inline constexpr const char* CONVERSION_JOURNAL_KIND = "audio-conversion";
/// The journal kind of a selection appended to a file: the target and its stamp.
inline constexpr const char* APPEND_JOURNAL_KIND = "audio-append";
/// What tells a target changed since an append began (size and modification time).
nlohmann::ordered_json append_target_stamp(const std::filesystem::path& target);
/// Ends the conversions and appends a killed run left in `data_folder`'s journal:
/// their partial files go, whole files stay. One sentence for each, to be said.
std::vector<std::string> end_interrupted_audio_work(const std::filesystem::path& data_folder);

}  // namespace quilmo::media
