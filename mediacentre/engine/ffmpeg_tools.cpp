/*
 * Finds the ffmpeg program, builds the argument lists for recording, converting and editing audio,
 * runs it and turns its failures into exceptions. Argument builders share helpers that spell
 * inputs, outputs and codecs, so paths and addresses are written the same way for every command.
 * Conversions and appends write to a partial file beside the destination and place it under the
 * final name only after ffmpeg has succeeded; the other edits write straight to a destination that
 * must not exist yet. Naming helpers pick free file and folder names that leave room for the
 * partial name. Journal entries left by interrupted conversions and appends are ended here too, by
 * removing partial files and composing a message for the user.
 */
#include "mediacentre/engine/ffmpeg_tools.h"

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include <quilmo/platform/processes.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include "base/http.h"
#include "base/regex.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "shell/diagnostics.h"
#include "shell/operation_journal.h"

namespace quilmo::media {
namespace fs = std::filesystem;

// Each name has to match a name in conversion_profiles() exactly: an entry without a match raises
// no error but is converted as MP3 128K.
const std::vector<std::string> AUDIO_CONVERSION_FORMATS = {
    "WAV", "MP3 128K", "MP3 192K", "MP3 320K", "FLAC", "M4A AAC 192K", "OGG Vorbis 192K"};
// Kept in ascending order. nearest_standard_bitrate_kbps replaces its best match only for a
// strictly smaller distance, so the order makes the lower rate win a tie.
const std::vector<int> STANDARD_BITRATES_KBPS = {32,  40,  48,  56,  64,  80,  96,
                                                 112, 128, 160, 192, 224, 256, 320};

namespace {

// One row of the conversion table: the name the caller passes, the extension of the finished file,
// ffmpeg's container name for -f, and the codec arguments that go before the output.
struct ConversionProfile {
    const char* name;
    const char* extension;
    const char* muxer;  // named, as the partial output's name tells ffmpeg nothing
    // Passed on as separate arguments, so an option and its value are two elements.
    std::vector<std::string> codec;
};

const std::vector<ConversionProfile>& conversion_profiles() {
    // Built once, on the first call, and then shared; conversion_profile hands out references into
    // this table, which stay valid because the vector is never changed.
    static const std::vector<ConversionProfile> profiles = {
        {"WAV", ".wav", "wav", {"-c:a", "pcm_s16le", "-ar", "44100"}},
        {"MP3 128K", ".mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"MP3 192K", ".mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"MP3 320K", ".mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "320k"}},
        {"FLAC", ".flac", "flac", {"-c:a", "flac"}},
        {"M4A AAC 192K", ".m4a", "ipod", {"-c:a", "aac", "-b:a", "192k"}},
        {"OGG Vorbis 192K", ".ogg", "ogg", {"-c:a", "libvorbis", "-b:a", "192k"}},
    };
    return profiles;
}

const ConversionProfile& conversion_profile(std::string_view name) {
    for (const auto& profile : conversion_profiles())
        if (name == profile.name) return profile;
    // An unknown name falls back by position, so the second row of the table must remain the MP3
    // 128K one.
    return conversion_profiles()[1];  // MP3 128K
}

// A profile other than WAV is encoded as MP3, with recording_bitrate supplying the rate. This has
// to agree with recording_extension, which names the file .wav or .mp3 by the same test.
std::vector<std::string> recording_codec_args(std::string_view profile) {
    if (profile == "WAV") return {"-c:a", "pcm_s16le", "-ar", "44100"};
    return {"-c:a", "libmp3lame", "-b:a", std::to_string(recording_bitrate(profile)) + "k"};
}

// Milliseconds as the decimal seconds ffmpeg takes for -ss, -t and -to: 1500 becomes "1.500".
std::string seconds_text(long long ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Whether nothing (file, folder or link) is at `path`; any failure other than
// "not found" (a name too long, a folder that cannot be read) is an error, never
// a name in use.
bool is_free(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // name in use.
    const fs::file_status status = fs::symlink_status(path, ec);
    // Tested before the error code, because a missing path can set that code as well and would
    // then be reported as a failure.
    if (status.type() == fs::file_type::not_found) return true;
    if (ec)
        throw std::runtime_error("Could not use the name " + path.string() + ": " + ec.message() +
                                 ".");
    return false;
}

// Names longer than this many bytes cannot be created.
constexpr size_t MAX_FILE_NAME_BYTES = 255;

// The longest start of `stem`, cut at a character boundary, that leaves room
// for `reserved` more bytes in one file name.
std::string fitted_stem(const std::string& stem, size_t reserved) {
    // Lengths are counted in bytes, not characters. With 21 bytes reserved, a stem of up to 234
    // bytes is returned whole.
    if (stem.size() + reserved <= MAX_FILE_NAME_BYTES) return stem;
    // A reservation that fills the whole name gives 0, since the unsigned subtraction would
    // otherwise wrap. stem[cut] is the first byte dropped; while it is a UTF-8 continuation byte
    // the cut moves left, so a multi-byte character is dropped whole instead of being split.
    size_t cut = reserved >= MAX_FILE_NAME_BYTES ? 0 : MAX_FILE_NAME_BYTES - reserved;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    return stem.substr(0, cut);
}

// Local time with hyphens, as the text becomes part of a file name. The result is eight
// characters, which first_free counts as nine with the space before it.
std::string clock_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H-%M-%S", &local);
    return text;
}

// The write road makes a file under ".<name>.part-XXXXXX" before it is placed.
constexpr size_t PARTIAL_NAME_EXTRA = 13;

// `<base><ext>` numbered " 2" to " 999", then by the clock; the clock name gets a
// counter too, so even the last fallback never names an existing file. The base
// is cut so that every candidate, and the partial name made from it, fits in one
// file name.
fs::path first_free(const fs::path& folder, const std::string& base, const std::string& ext) {
    // For ".mp3" this reserves 4 + 4 + 13 = 21 bytes. One stem serves the plain name and the
    // numbered ones, so the base does not change length between candidates.
    const std::string stem =
        fitted_stem(base, ext.size() + std::string(" 999").size() + PARTIAL_NAME_EXTRA);
    // Only looks and creates nothing: the name is free at this moment, and another program can
    // still take it before the caller writes.
    if (is_free(folder / (stem + ext))) return folder / (stem + ext);
    // Numbering starts at 2 because the plain name counts as the first. With "Song.mp3" and "Song
    // 2.mp3" taken, the result is "Song 3.mp3".
    for (int n = 2; n <= 999; ++n) {
        fs::path candidate = folder / (stem + " " + std::to_string(n) + ext);
        if (is_free(candidate)) return candidate;
    }
    // Room for " HH-MM-SS" and a counter of up to ten digits.
    const std::string timed =
        fitted_stem(base, ext.size() + 9 + 11 + PARTIAL_NAME_EXTRA) + " " + clock_text();
    // Reached when the plain name and 2 to 999 are all taken. The clock is read once, so the loop
    // varies only the counter after it.
    fs::path candidate = folder / (timed + ext);
    for (long long n = 2; !is_free(candidate); ++n)
        candidate = folder / (timed + " " + std::to_string(n) + ext);
    return candidate;
}

// Accepts a scheme before "://" that starts with a letter and goes on with letters, digits, '+',
// '-' or '.'. Only the form is judged, not whether ffmpeg supports the scheme. A path such as
// "/music/a.mp3" has no "://" and is treated as a local file.
bool is_network_address(std::string_view text) {
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// For the diagnostic log only. Nothing is quoted, so a path with spaces cannot be told apart from
// several arguments; the real run gets the list itself.
std::string joined_command(const fs::path& ffmpeg, const std::vector<std::string>& args) {
    return ffmpeg.string() + " " + base::join(args, " ");
}

/// Runs ffmpeg with null stdin/stdout, captures stderr; the exit code and stderr.
/// ffmpeg ends with the program, and at once when `stop` is set (FfmpegStopped).
std::pair<int, std::string> run_ffmpeg(const fs::path& ffmpeg, const std::vector<std::string>& args,
                                       const std::atomic<bool>* stop = nullptr) {
    // The first element is the program's own path, as argv expects; the arguments stay separate,
    // so spaces in a file name need no quoting.
    std::vector<std::string> argv{ffmpeg.string()};
    append(argv, args);
    platform::SpawnOptions options;
    options.stderr_mode = platform::StdioMode::Pipe;
    options.end_with_parent = true;
    platform::ChildProcess child(argv, options);
    std::string error;
    while (true) {
        // Checked before every read, with each read given 50 ms, so a stop is noticed even while
        // ffmpeg prints nothing.
        if (stop && stop->load()) {
            // Its output is thrown away: nothing is gained by letting it finish a frame.
            child.terminate(std::chrono::milliseconds(0));
            throw FfmpegStopped("The conversion was stopped.");
        }
        // The error output is drained while ffmpeg runs. Waiting for the exit first could hang, as
        // ffmpeg blocks once the pipe is full.
        const auto more =
            child.read_some(platform::ChildStream::Stderr, std::chrono::milliseconds(50));
        if (!more) break;
        error += *more;
    }
    // A missing exit code becomes -1, which output_failed counts as a failure.
    const int code = child.wait().value_or(-1);
    return {code, error};
}

// Matches the system's English message in ffmpeg's output, as the exit code does not tell a full
// disk from other failures.
bool says_disk_full(std::string_view text) {
    return text.find("No space left on device") != std::string_view::npos;
}

// ffmpeg 5 reports a write that failed at the end ("Error writing trailer ...") and
// still exits with 0, leaving a cut-off file that looks whole.
bool output_failed(int code, std::string_view error) {
    return code != 0 || says_disk_full(error) ||
           error.find("Error writing trailer") != std::string_view::npos ||
           error.find("Error closing file") != std::string_view::npos;
}

// The extension comes back case-folded, so ".MP3" and ".mp3" compare equal in the codec and muxer
// choices.
std::string ext_of(const fs::path& path) { return casefolded_extension(path); }

}  // namespace

// Looks first in an "ffmpeg" folder beside the program, then for a file beside the program, then
// through PATH in its order. A copy next to the program therefore wins over an installed one. The
// search is repeated on every call, so an ffmpeg added while the program runs is found.
std::optional<fs::path> find_ffmpeg_executable() {
    auto executable = [](const fs::path& path) {
        std::error_code ec;
        // The regular-file test is needed because a folder that may be entered also passes the
        // X_OK check.
        return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
    };
    std::error_code ec;
    const fs::path program_folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // If the link could not be read, the folder is empty and both candidates would be looked up
    // relative to the current folder.
    if (!ec) {
        for (const fs::path& candidate :
             {program_folder / "ffmpeg" / "ffmpeg", program_folder / "ffmpeg"})
            if (executable(candidate)) return candidate;
    }
    const char* search = std::getenv("PATH");
    for (const auto& folder : base::split(search ? search : "", ':')) {
        // An empty PATH entry would make the candidate a bare "ffmpeg" in the current folder, so
        // it is passed over.
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / "ffmpeg";
        if (executable(candidate)) return candidate;
    }
    return std::nullopt;
}

// Rounds first, then takes the closest listed rate: 130 gives 128, and 1000 gives the top rate,
// 320. A value halfway between two takes the lower, so 120 gives 112. Infinity, NaN and anything
// that rounds to zero or less give the fallback, which is returned as passed and not matched to
// the list.
int nearest_standard_bitrate_kbps(double value, int fallback) {
    if (!std::isfinite(value)) return fallback;
    const double rounded = std::nearbyint(value);  // halves to the even neighbour
    if (rounded <= 0) return fallback;
    int best = STANDARD_BITRATES_KBPS.front();
    for (int standard : STANDARD_BITRATES_KBPS)
        if (std::fabs(standard - rounded) < std::fabs(best - rounded)) best = standard;
    return best;
}

int nearest_standard_bitrate_kbps(std::string_view value, int fallback) {
    const std::string text = base::trim(value);
    if (text.empty()) return fallback;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: "192" is accepted, "192k" gives the fallback.
    if (end != text.c_str() + text.size()) return fallback;
    return nearest_standard_bitrate_kbps(number, fallback);
}

// Asks ffmpeg to open the file without naming an output and reads the rate from the description it
// prints. The result is empty when ffmpeg is absent, the probe fails or no rate is printed.
std::optional<int> ffmpeg_audio_bitrate_kbps(const fs::path& path) {
    const auto ffmpeg = find_ffmpeg_executable();
    if (!ffmpeg) return std::nullopt;
    std::vector<std::string> argv{ffmpeg->string(), "-hide_banner"};
    append(argv, ffmpeg_input_args(path.string()));
    platform::SpawnOptions options;
    options.end_with_parent = true;
    const auto result = platform::run_and_capture(argv, std::chrono::seconds(10), options);
    // With no output named, ffmpeg prints the description and exits with an error code, so an
    // ordinary non-zero code is expected here. Only -1 and the timeout count as a failed probe.
    if (result.exit_code == -1 || result.timed_out) {
        shell::write_diagnostic(
            "Could not probe audio edit bitrate with FFmpeg: path=" + path.string() +
            "; error=" + (result.timed_out ? "timed out after 10 seconds" : result.error));
        return std::nullopt;
    }
    const std::string text = result.stdout_text + "\n" + result.stderr_text;
    // FFmpeg echoes the file's own tags, so its output is read as outside text.
    static const base::Regex bitrate(R"(bitrate:\s*(\d+)\s*kb/s)", {.caseless = true});
    // Used only if the overall rate is missing. "Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s"
    // gives 128: the lazy match moves past the earlier commas until digits are followed by kb/s.
    static const base::Regex audio(R"(Audio:[^\n]*?,\s*(\d+)\s*kb/s)", {.caseless = true});
    std::string digits;
    for (const auto* pattern : {&bitrate, &audio}) {
        const auto found = pattern->find_all(text);
        // The last match in the text is taken; the loop ends at the first pattern that gives
        // digits.
        if (!found.empty()) digits = std::string(found.back().group(text, 1));
        if (!digits.empty()) break;
    }
    if (digits.empty()) return std::nullopt;
    return nearest_standard_bitrate_kbps(digits);
}

// Reads the rate with TagLib in this process and starts ffmpeg only when TagLib gives none. An
// exception from the tag reading is logged and leads to the same second attempt. Both ways return
// a rate matched to the standard list.
std::optional<int> audio_bitrate_kbps(const fs::path& path) {
    std::optional<int> found;
    try {
        TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
        // The library reports kbit/s already.
        if (!file.isNull() && file.audioProperties() && file.audioProperties()->bitrate() > 0)
            found = nearest_standard_bitrate_kbps(
                static_cast<double>(file.audioProperties()->bitrate()));
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not read audio edit bitrate from tags: path=" +
                                path.string() + "; error=" + shell::describe_error(error));
    }
    if (!found) found = ffmpeg_audio_bitrate_kbps(path);
    if (found)
        shell::write_diagnostic("Detected audio edit bitrate: path=" + path.string() +
                                "; bitrate=" + std::to_string(*found) + "k");
    return found;
}

// Makes one file or folder name out of free text: "AC/DC: Live?" becomes "AC DC Live". The
// fallback is returned as given, without cleaning. Length is not limited here; first_free and
// fitted_folder_name see to that.
std::string clean_filename_component(std::string_view value, std::string_view fallback) {
    auto collapse = [](std::string_view text) {
        std::string out;
        bool space = false;
        for (char c : base::trim(text)) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                space = true;
                continue;
            }
            // A run of white space is written as one space, and only when another character
            // follows it, so none is left at either end.
            if (space && !out.empty()) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
        return out;
    };
    std::string text = collapse(value);
    if (text.empty()) return std::string(fallback);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 ||
            std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = ' ';
    // Collapsed a second time because the replaced characters may have left double spaces or
    // spaces at the ends.
    text = collapse(text);
    // Dots and spaces are stripped from both ends, so a name such as ".." cannot come out; text
    // made of nothing else gives the fallback.
    const size_t first = text.find_first_not_of(" .");
    if (first == std::string::npos) return std::string(fallback);
    text = text.substr(first, text.find_last_not_of(" .") - first + 1);
    return text;
}

// Keeps the extension apart so that a number goes before it: "Song.flac" becomes "Song 2.flac". A
// name without an extension gets .mp3.
fs::path next_available_path(const fs::path& folder, std::string_view filename) {
    fs::path name{std::string(filename)};
    std::string ext = name.extension().string();
    const std::string stem = ext.empty() ? name.string() : name.stem().string();
    if (ext.empty()) ext = ".mp3";
    return first_free(folder, stem, ext);
}

std::string fitted_folder_name(std::string_view name) {
    // Reserves the same 17 bytes as first_free does for an empty extension, so a name fitted here
    // is not cut again there.
    return fitted_stem(std::string(name), std::string(" 999").size() + PARTIAL_NAME_EXTRA);
}

fs::path next_available_folder(const fs::path& folder, std::string_view name) {
    // The empty extension makes first_free put the number at the very end, as in "Imported CD 2".
    // The folder is not created.
    return first_free(folder, clean_filename_component(name, "Imported CD"), "");
}

// Names a further part beside the first file with the same extension: "Show.mp3" with part 2 gives
// "Show part 2.mp3", numbered again by first_free if that is taken.
fs::path next_recording_part_path(const fs::path& path, int part_number) {
    const std::string base = path.stem().string() + " part " + std::to_string(part_number);
    return first_free(path.parent_path(), base, path.extension().string());
}

std::string recording_extension(std::string_view profile) {
    return profile == "WAV" ? ".wav" : ".mp3";
}

// WAV and unknown profiles also give 128; recording_codec_args handles WAV before it asks for a
// rate.
int recording_bitrate(std::string_view profile) {
    if (profile == "MP3 96K") return 96;
    if (profile == "MP3 192K") return 192;
    if (profile == "MP3 320K") return 320;
    return 128;
}

std::string conversion_extension(std::string_view profile) {
    return conversion_profile(profile).extension;
}

// The options must directly precede their own -i, since ffmpeg applies them to the next input. A
// network address is limited to the whitelisted protocols; anything else is passed as a local
// file.
std::vector<std::string> ffmpeg_input_args(std::string_view path_or_url) {
    if (is_network_address(path_or_url))
        return {"-protocol_whitelist", NETWORK_PROTOCOL_WHITELIST, "-i", std::string(path_or_url)};
    return {"-i", ffmpeg_output_arg(fs::path(std::string(path_or_url)))};
}

// The "file:" prefix and the absolute path keep ffmpeg from reading a name that starts with '-' as
// an option or one with a colon as a protocol. The path is normalised as text only, so links are
// not resolved. Also used for local inputs.
std::string ffmpeg_output_arg(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return "file:" + absolute.lexically_normal().string();
}

std::vector<std::string> ffmpeg_recording_args(const Station& station, const fs::path& destination,
                                               std::string_view profile) {
    // A station's address is a web stream and nothing else: an option string, a local file
    // or ffmpeg's file:, concat: and pipe: inputs never reach it.
    if (!base::is_web_address_any_case(station.stream_url))
        throw std::invalid_argument(STREAM_ADDRESS_REFUSED);
    // ffmpeg knows its protocols by their lower-case names.
    std::string url = station.stream_url;
    // Only the part before the colon is lowered, as the rest of the address can be case-sensitive:
    // "HTTP:" becomes "http:". The web address check above has passed, so a colon is present.
    const size_t scheme_end = url.find(':');
    for (size_t i = 0; i < scheme_end; ++i)
        url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    std::vector<std::string> args{"-n", "-protocol_whitelist", NETWORK_PROTOCOL_WHITELIST, "-i",
                                  url};
    args.push_back("-vn");
    append(args, recording_codec_args(profile));
    args.push_back(ffmpeg_output_arg(destination));
    return args;
}

std::vector<std::string> ffmpeg_pcm_recording_args(std::string_view sample_format, int sample_rate,
                                                   int channels, const fs::path& destination,
                                                   std::string_view profile) {
    // Raw samples carry no header, so the format, rate and channel count must stand before -i to
    // describe the input. The samples arrive on ffmpeg's standard input, and -n makes it refuse an
    // existing destination.
    std::vector<std::string> args{"-hide_banner", "-loglevel",
                                  "error",        "-n",
                                  "-f",           std::string(sample_format),
                                  "-ar",          std::to_string(sample_rate),
                                  "-ac",          std::to_string(channels),
                                  "-i",           "pipe:0",
                                  "-vn"};
    append(args, recording_codec_args(profile));
    args.push_back(ffmpeg_output_arg(destination));
    return args;
}

// Names no muxer, so ffmpeg chooses the container by the destination's extension, which should
// come from conversion_extension for the same profile. Tags are carried over, and -vn leaves out
// cover pictures and video.
std::vector<std::string> ffmpeg_conversion_args(const fs::path& source, const fs::path& destination,
                                                std::string_view profile) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-n"};
    append(args, ffmpeg_input_args(source.string()));
    append(args, {"-map_metadata", "0", "-vn"});
    append(args, conversion_profile(profile).codec);
    args.push_back(ffmpeg_output_arg(destination));
    return args;
}

// Picks the codec by the destination's extension, with MP3 for any not listed. Lossy kinds take
// the bitrate of the reference file, so an edit stays near the quality of its source; without a
// reference or a detectable rate they use 192k, or 128k for Opus.
std::vector<std::string> audio_edit_codec_args(const fs::path& destination,
                                               const std::optional<fs::path>& reference) {
    const std::string ext = ext_of(destination);
    if (ext == ".wav") return {"-c:a", "pcm_s16le", "-ar", "44100"};
    if (ext == ".flac") return {"-c:a", "flac"};
    const char* codec = "libmp3lame";
    int fallback = 192;
    if (ext == ".m4a" || ext == ".mp4" || ext == ".m4b" || ext == ".aac")
        codec = "aac";
    else if (ext == ".ogg")
        codec = "libvorbis";
    else if (ext == ".opus")
        codec = "libopus", fallback = 128;
    else if (ext == ".wma")
        codec = "wmav2";
    // Comes after the WAV and FLAC returns because reading the rate may start ffmpeg, and those
    // two do not need it.
    const std::optional<int> detected = reference ? audio_bitrate_kbps(*reference) : std::nullopt;
    return {"-c:a", codec, "-b:a", std::to_string(detected.value_or(fallback)) + "k"};
}

// Runs one edit to its end and cannot be stopped from outside, as no stop flag is passed. A failed
// start and a failed run both reach the caller as FfmpegError with readable text.
void run_ffmpeg_audio_edit(const std::vector<std::string>& args, std::string_view action_name) {
    const auto ffmpeg = find_ffmpeg_executable();
    if (!ffmpeg) throw FfmpegError(FFMPEG_EDIT_MISSING_MESSAGE);
    const std::string action(action_name);
    shell::write_diagnostic("Starting audio edit " + action + ": " + joined_command(*ffmpeg, args));
    // Stays empty on success and is the only sign of failure below, which is why a failed run
    // without error output is given a text of its own.
    std::string message;
    try {
        const auto [code, error] = run_ffmpeg(*ffmpeg, args);
        if (output_failed(code, error)) {
            message = base::trim(error);
            if (message.empty()) message = "FFmpeg could not complete " + action + ".";
        }
    } catch (const std::exception& error) {
        message = error.what();
    }
    if (!message.empty()) {
        shell::write_diagnostic("Audio edit failed: action=" + action + "; error=" + message);
        throw FfmpegError(message);
    }
    shell::write_diagnostic("Audio edit complete: action=" + action);
}

// Writes the chosen stretch to a new file; -n makes ffmpeg refuse an existing destination. For
// 1500 to 4000 ms the arguments are -ss 1.500 before the input, which seeks in the source, and -t
// 2.500 after it, which limits the output.
void ffmpeg_save_audio_segment(const fs::path& source, const fs::path& destination,
                               long long start_ms, long long end_ms) {
    const long long start = std::max(0LL, start_ms);
    // An end at or before the start gives one millisecond rather than a zero or negative length.
    const long long duration = std::max(1LL, end_ms - start_ms);
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error",
                                  "-n",           "-ss",       seconds_text(start)};
    append(args, ffmpeg_input_args(source.string()));
    append(args, {"-t", seconds_text(duration), "-map_metadata", "0", "-vn"});
    append(args, audio_edit_codec_args(destination, source));
    args.push_back(ffmpeg_output_arg(destination));
    run_ffmpeg_audio_edit(args, "save selected audio");
}

namespace {
// Joins the audio of two inputs, the first one first. Each stream's timestamps are reset to begin
// at zero, which concat expects of its segments; the result is labelled [outa] for the -map
// option.
const char* const JOIN_GRAPH =
    "[0:a]asetpts=PTS-STARTPTS[a0];[1:a]asetpts=PTS-STARTPTS[a1];[a0][a1]concat=n=2:v=0:a=1[outa]";

// The muxer of an edit's output shaped like `like`, for a partial name whose
// extension tells ffmpeg nothing; nullptr for a kind the edits do not make.
const char* edit_muxer(const fs::path& like) {
    const std::string ext = ext_of(like);
    if (ext == ".wav") return "wav";
    if (ext == ".flac") return "flac";
    if (ext == ".mp3") return "mp3";
    if (ext == ".m4a" || ext == ".m4b") return "ipod";
    if (ext == ".mp4") return "mp4";
    if (ext == ".aac") return "adts";
    if (ext == ".ogg") return "ogg";
    if (ext == ".opus") return "opus";
    if (ext == ".wma") return "asf";
    return nullptr;
}
}  // namespace

// Works in two runs: the stretch is cut from the source into a partial file of the target's kind,
// then the target and that piece are joined into a second partial file, which replaces the target.
// The target is encoded anew for the join, not extended in place.
void ffmpeg_append_audio_segment_to_file(const fs::path& source, const fs::path& target,
                                         long long start_ms, long long end_ms) {
    // Checked before any folder or file is made, so a refusal leaves the disk as it was.
    if (ext_of(source) != ext_of(target)) throw FfmpegError(APPEND_FORMAT_MESSAGE);
    const char* muxer = edit_muxer(target);
    if (!muxer) throw FfmpegError("FFmpeg could not complete append selected audio.");
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    // Both steps write under the road's own names beside the target, which is
    // replaced only by the whole joined file.
    fs::path segment;
    fs::path combined;
    // A path stays empty until its partial file has been made, so a failure between the two
    // removes just the first. The error_code form is used so that a failed removal does not
    // replace the exception being passed on.
    auto clean_up = [&] {
        std::error_code ec;
        if (!segment.empty()) fs::remove(segment, ec);
        if (!combined.empty()) fs::remove(combined, ec);
    };
    try {
        try {
            segment = shell::partial_output_path(target);
            combined = shell::partial_output_path(target);
        } catch (const std::exception& error) {
            throw FfmpegError(error.what());
        }
        const long long start = std::max(0LL, start_ms);
        const long long duration = std::max(1LL, end_ms - start_ms);
        // Uses -y where the other edits use -n, because the partial file already exists and ffmpeg
        // would refuse to write to it.
        std::vector<std::string> cut{"-hide_banner", "-loglevel", "error",
                                     "-y",           "-ss",       seconds_text(start)};
        append(cut, ffmpeg_input_args(source.string()));
        append(cut, {"-t", seconds_text(duration), "-map_metadata", "0", "-vn"});
        append(cut, audio_edit_codec_args(target, source));
        append(cut, {"-f", muxer, ffmpeg_output_arg(segment)});
        run_ffmpeg_audio_edit(cut, "save selected audio");
        std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
        // The target must be the first input and the piece the second, as the join graph puts
        // input 0 before input 1.
        append(args, ffmpeg_input_args(target.string()));
        append(args, ffmpeg_input_args(segment.string()));
        append(args,
               {"-filter_complex", JOIN_GRAPH, "-map", "[outa]", "-map_metadata", "0", "-vn"});
        // The target is its own reference, so the joined file keeps the target's bitrate rather
        // than the source's.
        append(args, audio_edit_codec_args(target, target));
        append(args, {"-f", muxer, ffmpeg_output_arg(combined)});
        run_ffmpeg_audio_edit(args, "append selected audio");
        std::error_code ec;
        // The piece is no longer needed once joined; a failure to remove it does not stop the
        // target from being replaced.
        fs::remove(segment, ec);
        try {
            shell::place_output(combined, target);
        } catch (const std::exception& error) {
            throw FfmpegError(error.what());
        }
    } catch (...) {
        clean_up();
        throw;
    }
}

// Writes what remains of the source to a new destination and leaves the source alone. A cut from
// the start keeps the tail, a cut that reaches the end keeps the head, and a cut in the middle
// opens the source twice and joins both sides. Removing 10000 to 20000 ms of a 60000 ms file joins
// 0 to 10 s with 20 to 60 s.
void ffmpeg_delete_audio_segment(const fs::path& source, const fs::path& destination,
                                 long long start_ms, long long end_ms, long long total_ms) {
    const std::string start = seconds_text(std::max(0LL, start_ms));
    const std::string end = seconds_text(std::max(0LL, end_ms));
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-n"};
    if (start_ms <= 0) {
        // Placed before the input, -ss starts reading at the end of the removed stretch.
        append(args, {"-ss", end});
        append(args, ffmpeg_input_args(source.string()));
    } else if (total_ms > 0 && end_ms >= total_ms - 250) {
        append(args, ffmpeg_input_args(source.string()));
        append(args, {"-to", start});
    } else {
        // Here -to precedes the first input and ends its reading at the start of the cut; -ss then
        // belongs to the second input only.
        append(args, {"-to", start});
        append(args, ffmpeg_input_args(source.string()));
        append(args, {"-ss", end});
        append(args, ffmpeg_input_args(source.string()));
        append(args, {"-filter_complex", JOIN_GRAPH, "-map", "[outa]"});
    }
    append(args, {"-map_metadata", "0", "-vn"});
    append(args, audio_edit_codec_args(destination, source));
    args.push_back(ffmpeg_output_arg(destination));
    run_ffmpeg_audio_edit(args, "delete selected audio");
}

// Converts into a partial file beside the destination and gives it the final name last, so an
// unfinished conversion is not left under that name. The destination must be free beforehand. A
// full disk is reported as FfmpegDiskFull, apart from other failures.
void convert_audio_file(const fs::path& source, const fs::path& destination,
                        std::string_view profile, const std::atomic<bool>* stop,
                        const std::function<void(const fs::path& partial)>& before_placing) {
    const auto ffmpeg = find_ffmpeg_executable();
    if (!ffmpeg) throw FfmpegError(FFMPEG_CONVERSION_MISSING_MESSAGE);
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
    if (!is_free(destination))
        throw FfmpegError("The file " + destination.filename().string() + " already exists.");
    fs::path partial;
    try {
        partial = shell::partial_output_path(destination);
    } catch (const std::exception& error) {
        throw FfmpegError(error.what());
    }
    // The partial file exists (empty) and is ours to overwrite; its name has no extension
    // ffmpeg could read the format from.
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
    append(args, ffmpeg_input_args(source.string()));
    append(args, {"-map_metadata", "0", "-vn"});
    const ConversionProfile& chosen = conversion_profile(profile);
    append(args, chosen.codec);
    append(args, {"-f", chosen.muxer, ffmpeg_output_arg(partial)});
    shell::write_diagnostic("Starting audio conversion: " + joined_command(*ffmpeg, args));
    try {
        std::string message;
        bool full = false;
        try {
            const auto [code, error] = run_ffmpeg(*ffmpeg, args, stop);
            if (output_failed(code, error)) {
                full = says_disk_full(error);
                message = base::trim(error);
                if (message.empty()) message = "FFmpeg could not convert this file.";
            }
        } catch (const FfmpegError&) {
            // Passed on unchanged to keep its exact type; the handler below would reduce it to a
            // message.
            throw;
        } catch (const std::exception& error) {
            message = error.what();
        }
        if (full) throw FfmpegDiskFull(message);
        if (!message.empty()) throw FfmpegError(message);
        // Called with the finished file while it still has its partial name. If the callback
        // throws, the partial file is removed and the destination is not made.
        if (before_placing) before_placing(partial);
        try {
            shell::place_output(partial, destination);
        } catch (const std::exception& error) {
            throw FfmpegError(error.what());
        }
    } catch (...) {
        // Failures of the run, the callback and the placing all come through here, so the partial
        // file is removed in each case before the original exception goes on.
        std::error_code ec;
        fs::remove(partial, ec);
        throw;
    }
}

namespace {

// Removes the partial files of every recorded destination and counts the destinations that exist.
// With a count of 5, two files present and one partial file removed, the message says 2 of 5 files
// were converted and the unfinished file was removed.
std::string ended_conversion(const shell::PendingOperation& op) {
    std::size_t converted = 0;
    std::size_t removed = 0;
    const auto files = op.detail.value("files", nlohmann::ordered_json::array());
    for (const auto& entry : files) {
        if (!entry.is_string()) continue;
        const fs::path destination = entry.get<std::string>();
        removed += shell::remove_partial_outputs(destination);
        std::error_code ec;
        // A destination is recorded only while its name is free: a file there now
        // is the conversion made whole.
        if (fs::is_regular_file(destination, ec)) ++converted;
    }
    // The planned total comes from the journal's own count, not from the length of its file list;
    // a negative number is shown as 0.
    const int count = std::max(op.detail.value("count", 0), 0);
    shell::write_diagnostic("Interrupted audio conversion ended: journal=" + op.file.string() +
                            "; converted=" + std::to_string(converted) +
                            "; partial files removed=" + std::to_string(removed));
    return "The audio conversion was stopped: " + std::to_string(converted) + " of " +
           std::to_string(count) + " files were converted" +
           (removed > 0 ? ", and the unfinished file was removed." : ".");
}

// Tells whether the append had already replaced its target. An empty message means the entry names
// no target, and the caller then reports nothing.
std::string ended_append(const shell::PendingOperation& op) {
    const fs::path target = op.detail.value("target", std::string());
    if (target.empty()) return {};
    const std::size_t removed = shell::remove_partial_outputs(target);
    shell::write_diagnostic("Interrupted audio append ended: journal=" + op.file.string() +
                            "; partial files removed=" + std::to_string(removed));
    const std::string name = target.filename().string();
    // The target is changed only by placing the joined file, so a size and time equal to the
    // recorded ones mean that step was not reached.
    if (append_target_stamp(target) == op.detail.value("stamp", nlohmann::ordered_json()))
        return "Appending to " + name + " was stopped; " + name + " is as it was.";
    return "Selected audio was appended to " + name + ".";
}

}  // namespace

// Size and modification time, for comparison with the stamp kept in an append's journal entry; to
// be of use there it must be taken before the append begins. The time is a raw clock count, meant
// for equality and not for display. A file that cannot be read gives JSON null.
nlohmann::ordered_json append_target_stamp(const fs::path& target) {
    std::error_code ec;
    const auto size = fs::file_size(target, ec);
    if (ec) return nullptr;
    const auto modified = fs::last_write_time(target, ec);
    if (ec) return nullptr;
    return {{"size", size}, {"modified", modified.time_since_epoch().count()}};
}

// Ends what an earlier run left behind and returns the messages to show, conversions first. It
// removes partial files of the recorded destinations, so it must not run while such work is still
// going on.
std::vector<std::string> end_interrupted_audio_work(const fs::path& data_folder) {
    std::vector<std::string> told;
    for (const auto& op : shell::pending_operations(data_folder, CONVERSION_JOURNAL_KIND)) {
        told.push_back(ended_conversion(op));
        // Removed only after the clean-up, so an exception on the way leaves the entry to be
        // handled another time.
        shell::remove_pending(op);
    }
    for (const auto& op : shell::pending_operations(data_folder, APPEND_JOURNAL_KIND)) {
        if (std::string message = ended_append(op); !message.empty())
            told.push_back(std::move(message));
        // Also removed when there was no message, or an entry without a target would come back on
        // every call.
        shell::remove_pending(op);
    }
    return told;
}

}  // namespace quilmo::media
