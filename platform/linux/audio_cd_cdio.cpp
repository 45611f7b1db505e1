// Audio CDs on libcdio and its cd-paranoia: the same calls open a drive and a
// disc image; a cue sheet, read here by its own lines, stands in for a drive
// wherever one is named.
#include <quilmo/platform/audio_cd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

namespace quilmo::platform {

namespace fs = std::filesystem;

namespace {

// The cap counts bytes before conversion: 160 Latin-1 bytes above 0x7F grow to 320 bytes of UTF-8
// in as_cd_text.
constexpr std::size_t MAX_CD_TEXT = 160;
constexpr int CHANNELS = 2;
constexpr int SAMPLE_RATE = 44100;
constexpr int BITS = 16;

// libcdio writes its warnings to stderr; a program has nowhere to show them.
void quiet_libcdio() {
    // The log handler is one setting for the whole process, so it is installed once, however many
    // threads open discs.
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler([](cdio_log_level_t, const char*) {}); });
}

// unique_ptr calls this for a non-null handle only, so a failed open needs no cleanup of its own.
struct CdioCloser {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using Cdio = std::unique_ptr<CdIo_t, CdioCloser>;

// DRIVER_UNKNOWN lets libcdio pick the driver by probing the name, which is why one call serves
// drives and images. The result is null on failure, and callers must test it.
Cdio open_disc(const std::string& device) {
    quiet_libcdio();
    return Cdio(cdio_open(device.c_str(), DRIVER_UNKNOWN));
}

// A non-empty QUILMO_CD_DEVICES replaces the drive search entirely; unset or empty, it leaves the
// search to libcdio. Names are returned without checking that they open.
std::vector<std::string> devices_to_look_in() {
    std::vector<std::string> devices;
    if (const char* listed = std::getenv("QUILMO_CD_DEVICES"); listed && *listed) {
        std::string rest = listed;
        for (std::size_t at = 0; at <= rest.size();) {
            // With no colon left, find gives npos and min turns it into the text's length, so the
            // last entry needs no special case. "/dev/sr0::a.cue" gives two names: the empty piece
            // at 9 has end == at and is passed over.
            const std::size_t end = std::min(rest.find(':', at), rest.size());
            if (end > at) devices.push_back(rest.substr(at, end - at));
            at = end + 1;
        }
        return devices;
    }
    quiet_libcdio();
    // The list ends with a null pointer and belongs to libcdio, so the names are copied before it
    // is freed.
    if (char** found = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** device = found; *device; ++device) devices.emplace_back(*device);
        cdio_free_device_list(found);
    }
    return devices;
}

// Judges by structure: the lead byte says how many continuation bytes follow, and each of those
// must begin with the bits 10. A Latin-1 0xE9 before a space announces two continuation bytes,
// meets 0x20 and fails, which sends the text to the Latin-1 conversion.
bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80           ? 0
                          : (c >> 5) == 0x6  ? 1
                          : (c >> 4) == 0xE  ? 2
                          : (c >> 3) == 0x1E ? 3
                                             : -1;
        // Keeps the loop below inside the text: the last continuation byte, at i + extra, must
        // exist. A sequence cut off by the end counts as not UTF-8.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// CD-Text is Latin-1 on most discs; what is not UTF-8 already is read as that.
std::string as_cd_text(std::string raw) {
    if (raw.size() > MAX_CD_TEXT) raw.resize(MAX_CD_TEXT);
    if (!valid_utf8(raw)) {
        std::string converted;
        for (const unsigned char c : raw) {
            if (c < 0x80) {
                converted += static_cast<char>(c);
            } else {
                // Latin-1 values are also the Unicode code points, so two bytes are enough for any
                // of them: 0xE9 becomes 0xC3 0xA9.
                converted += static_cast<char>(0xC0 | (c >> 6));
                converted += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        raw = std::move(converted);
    }
    const auto first = raw.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = raw.find_last_not_of(" \t\r\n");
    return raw.substr(first, last - first + 1);
}

// Track 0 stands for the disc itself. A disc without CD-Text, or a field that is not set, gives an
// empty string, so callers need no null checks.
std::string cd_text(cdtext_t* text, cdtext_field_t field, track_t track) {
    if (!text) return {};
    const char* value = cdtext_get_const(text, field, track);
    if (!value) return {};
    return as_cd_text(std::string(value, strnlen(value, MAX_CD_TEXT)));
}

// A cue sheet is read by its own FILE lines: libcdio's image driver opens the BIN
// named after the cue, one file only, whatever the sheet names.
constexpr std::uintmax_t MAX_CUE_BYTES = 1 << 20;

// The defaults describe an unusable track: without a file or a start, the sector count stays 0,
// and both listing and ripping refuse such a track.
struct CueTrack {
    int number = 0;
    bool audio = false;
    fs::path file;     // empty when the sheet's FILE cannot be read as raw CD audio
    long start = -1;   // INDEX 01, in sectors from the file's start
    long sectors = 0;  // to the next track in the same file, else to the file's end
    std::string title, performer;
};

struct CueSheet {
    std::string title, performer;
    std::vector<CueTrack> tracks;
};

// Looks at the name alone, in any letter case, so "DISC.CUE" counts. Listing and ripping both
// choose their reader by this test and must keep agreeing on it.
bool is_cue_sheet(const std::string& device) {
    if (device.size() < 4) return false;
    std::string end = device.substr(device.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".cue";
}

// The next word of `line` from `at`: a quoted text whole, else up to a blank.
std::string cue_word(const std::string& line, std::size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // `at` is moved past each word, so repeated calls walk along the line. Past the end they give
    // empty words, and a missing field looks the same as an empty one.
    if (at >= line.size()) return {};
    if (line[at] == '"') {
        const std::size_t end = line.find('"', at + 1);
        // A quote that is never closed takes the rest of the line.
        const std::size_t stop = end == std::string::npos ? line.size() : end;
        std::string word = line.substr(at + 1, stop - at - 1);
        at = end == std::string::npos ? line.size() : end + 1;
        return word;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    std::string word = line.substr(at, end - at);
    at = end;
    return word;
}

// "mm:ss:ff" in sectors; -1 when it is not that.
long cue_time(const std::string& text) {
    long parts[3] = {0, 0, 0};
    int part = 0;
    bool digit = false;
    for (const char c : text) {
        // A colon counts only after a digit and at most twice, so "1::2" and "1:2:3:4" both fall
        // through to -1.
        if (c == ':' && digit && part < 2) {
            ++part;
            digit = false;
        } else if (c >= '0' && c <= '9' && parts[part] < 100000) {
            // The guard on this branch lets a part reach 999999 at most; one more digit makes the
            // whole text invalid.
            parts[part] = parts[part] * 10 + (c - '0');
            digit = true;
        } else {
            return -1;
        }
    }
    // There are 75 sectors to a second, so the last part stops at 74. "02:30:15" gives (2 * 60 +
    // 30) * 75 + 15 = 11265.
    if (part != 2 || !digit || parts[1] >= 60 || parts[2] >= 75) return -1;
    return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

// A FILE of the sheet, in the sheet's own folder or below it; empty for any other
// (a sheet is outside input: it does not get to read files elsewhere).
fs::path cue_file(const fs::path& cue, const std::string& name) {
    const fs::path named(name);
    if (name.empty() || named.is_absolute()) return {};
    // Whole path parts are compared, so "a..b.bin" is accepted while "x/../y.bin" is refused.
    for (const auto& part : named)
        if (part == "..") return {};
    return cue.parent_path() / named;
}

std::optional<CueSheet> read_cue_sheet(const fs::path& cue) {
    std::error_code ec;
    // The size is asked before anything is read, so a huge file with a cue's name is turned away
    // unread; a missing file ends here too.
    const auto size = fs::file_size(cue, ec);
    if (ec || size > MAX_CUE_BYTES) return std::nullopt;
    std::ifstream in(cue, std::ios::binary);
    if (!in) return std::nullopt;
    CueSheet sheet;
    // Carries the latest FILE over to the TRACK lines below it. An unsupported FILE clears it, so
    // that its tracks are not tied to the BIN named before.
    fs::path file;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened as binary, so lines that end in CR LF still carry the CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t at = 0;
        std::string keyword = cue_word(line, at);
        for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keyword == "FILE") {
            const std::string name = cue_word(line, at);
            std::string type = cue_word(line, at);
            for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Raw little-endian CD audio only; a WAVE or MP3 file is not sectors.
            file = type == "BINARY" ? cue_file(cue, name) : fs::path();
        } else if (keyword == "TRACK") {
            // Reading stops at the track limit of a CD; the tracks gathered so far are kept and
            // still get their lengths.
            if (sheet.tracks.size() >= CDIO_CD_MAX_TRACKS) break;
            CueTrack track;
            const std::string number = cue_word(line, at);
            // This number, not the position in the list, is what a rip request is matched against.
            // Text that is no number gives 0.
            track.number = std::atoi(number.c_str());
            std::string type = cue_word(line, at);
            for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            track.audio = type == "AUDIO";
            track.file = file;
            sheet.tracks.push_back(std::move(track));
        } else if (keyword == "INDEX" && !sheet.tracks.empty()) {
            // Only INDEX 01 sets the start. An INDEX 00 is passed over, so when tracks share a
            // file, the gap it marks counts towards the end of the track before.
            if (std::atoi(cue_word(line, at).c_str()) == 1)
                sheet.tracks.back().start = cue_time(cue_word(line, at));
        } else if (keyword == "TITLE" || keyword == "PERFORMER") {
            std::string value = as_cd_text(cue_word(line, at));
            // The same keyword means the disc before the first TRACK line and the latest track
            // after it.
            auto& field = sheet.tracks.empty()
                              ? (keyword == "TITLE" ? sheet.title : sheet.performer)
                              : (keyword == "TITLE" ? sheet.tracks.back().title
                                                    : sheet.tracks.back().performer);
            field = std::move(value);
        }
    }
    // Lengths need a second pass, as a track ends where the next one starts. With starts 0 and
    // 11265 in one file of 47040000 bytes (20000 sectors), the tracks get 11265 and 8735 sectors.
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        CueTrack& track = sheet.tracks[i];
        if (track.file.empty() || track.start < 0) continue;
        long end = -1;
        if (i + 1 < sheet.tracks.size() && sheet.tracks[i + 1].file == track.file)
            end = sheet.tracks[i + 1].start;
        else if (const auto bytes = fs::file_size(track.file, ec); !ec)
            end = static_cast<long>(bytes / CDIO_CD_FRAMESIZE_RAW);
        // A next start that is missing or not later, or a file whose size cannot be read, leaves 0
        // and thereby drops the track.
        track.sectors = end > track.start ? end - track.start : 0;
    }
    return sheet;
}

// Gives nothing when no track can be ripped, so a sheet with only data tracks or unsupported files
// is not listed as a disc.
std::optional<AudioCd> cue_sheet_disc(const std::string& device) {
    const auto sheet = read_cue_sheet(device);
    if (!sheet) return std::nullopt;
    AudioCd disc;
    disc.device = device;
    disc.title = sheet->title;
    disc.performer = sheet->performer;
    for (const auto& track : sheet->tracks)
        if (track.audio && track.sectors > 0)
            disc.tracks.push_back({track.number, track.title, track.performer, track.sectors});
    if (disc.tracks.empty()) return std::nullopt;
    return disc;
}

// Shifting out one byte at a time makes the result independent of the machine's byte order: 44100
// (0xAC44) in four bytes is 44 AC 00 00.
void put_le(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Writes the 44 bytes before the samples. The sizes are fixed here, so the caller must then write
// exactly data_bytes. The RIFF size leaves out its own first 8 bytes, hence 36 + data_bytes.
void write_wav_header(std::ofstream& out, std::uint32_t data_bytes) {
    out.write("RIFF", 4);
    put_le(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, CHANNELS, 2);
    put_le(out, SAMPLE_RATE, 4);
    // Bytes per second: 44100 * 2 * 16 / 8 = 176400. The next field is the size of one stereo
    // frame, 4 bytes.
    put_le(out, SAMPLE_RATE * CHANNELS * BITS / 8, 4);
    put_le(out, CHANNELS * BITS / 8, 2);
    put_le(out, BITS, 2);
    out.write("data", 4);
    put_le(out, data_bytes, 4);
}

// The paranoia reader works through the drive and so is freed first. The drive is closed without
// freeing the CdIo_t, which a Cdio still owns and would otherwise free a second time. Null members
// are skipped, so setup may fail at any step.
struct Paranoia {
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    ~Paranoia() {
        if (paranoia) cdio_paranoia_free(paranoia);
        if (drive) cdio_cddap_close_no_free_cdio(drive);
    }
};

// Deletes the partial file on every way out, exceptions included, until keep is set. Declare it
// before the output stream: the stream is then destroyed, and closed, first.
struct PartFile {
    fs::path path;
    bool keep = false;
    ~PartFile() {
        std::error_code ec;
        if (!keep) fs::remove(path, ec);
    }
};

}  // namespace

// A device that cannot be opened or holds no audio tracks is skipped, so one bad name does not
// hide the other discs.
std::vector<AudioCd> audio_cds() {
    std::vector<AudioCd> discs;
    for (const auto& device : devices_to_look_in()) {
        if (is_cue_sheet(device)) {
            if (auto disc = cue_sheet_disc(device)) discs.push_back(std::move(*disc));
            continue;
        }
        const Cdio cdio = open_disc(device);
        if (!cdio) continue;
        const track_t first = cdio_get_first_track_num(cdio.get());
        const track_t count = cdio_get_num_tracks(cdio.get());
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) continue;
        cdtext_t* text = cdio_get_cdtext(cdio.get());
        AudioCd disc;
        disc.device = device;
        disc.title = cd_text(text, CDTEXT_FIELD_TITLE, 0);
        disc.performer = cd_text(text, CDTEXT_FIELD_PERFORMER, 0);
        // `count` is a number of tracks, not the last track: a disc starting at 3 with 4 tracks
        // runs from 3 to 6. The int counter avoids wrapping the narrow track_t.
        for (int number = first; number < first + count && number <= CDIO_CD_MAX_TRACKS; ++number) {
            const auto track = static_cast<track_t>(number);
            if (cdio_get_track_format(cdio.get(), track) != TRACK_FORMAT_AUDIO) continue;
            const lsn_t start = cdio_get_track_lsn(cdio.get(), track);
            const lsn_t last = cdio_get_track_last_lsn(cdio.get(), track);
            if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start) continue;
            // The last sector belongs to the track, hence the + 1: sectors 0 to 11264 make 11265.
            disc.tracks.push_back({number, cd_text(text, CDTEXT_FIELD_TITLE, track),
                                   cd_text(text, CDTEXT_FIELD_PERFORMER, track),
                                   static_cast<long>(last - start + 1)});
        }
        if (!disc.tracks.empty()) discs.push_back(std::move(disc));
    }
    return discs;
}

namespace {

void rip_cue_sheet_track(const std::string& device, int number, const fs::path& destination,
                         const std::atomic<bool>* stop) {
    const auto sheet = read_cue_sheet(device);
    if (!sheet)
        throw AudioCdError(
            "The audio CD could not be opened. Check that it is still in the drive.");
    const std::string which = "Track " + std::to_string(number);
    // The sheet has just been read again, so the number is looked up in its present content. If
    // two tracks share a number, the first is taken.
    const auto track = std::find_if(sheet->tracks.begin(), sheet->tracks.end(),
                                    [number](const CueTrack& t) { return t.number == number; });
    if (track == sheet->tracks.end() || !track->audio || track->sectors <= 0)
        throw AudioCdError(which + " is not an audio track of this CD.");
    std::ifstream in(track->file, std::ios::binary);
    // Sectors become bytes here: 11265 * 2352 = 26495280. A file that did not open is already in a
    // failed state and stays so, which lets the one test below cover both.
    in.seekg(static_cast<std::streamoff>(track->start) * CDIO_CD_FRAMESIZE_RAW);
    if (!in) throw AudioCdError(which + " could not be read from the CD.");

    const auto sectors = static_cast<std::uint32_t>(track->sectors);
    // The ".part" file lies beside the destination, so the final rename stays in one folder and a
    // stopped or failed rip never shows up under the destination's name.
    PartFile part{fs::path(destination.string() + ".part")};
    std::ofstream out(part.path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw AudioCdError("The ripped track could not be written to " +
                           destination.parent_path().string() + ".");
    write_wav_header(out, sectors * CDIO_CD_FRAMESIZE_RAW);
    char sector[CDIO_CD_FRAMESIZE_RAW];
    for (std::uint32_t i = 0; i < sectors; ++i) {
        if (stop && stop->load()) throw AudioCdError("Reading the CD was stopped.");
        // A file that ends early is an error, not padded, because the header has already promised
        // the full length.
        if (!in.read(sector, sizeof sector))
            throw AudioCdError(which + " could not be read from the CD.");
        if constexpr (std::endian::native == std::endian::big)
            for (int k = 0; k < CDIO_CD_FRAMESIZE_RAW; k += 2) std::swap(sector[k], sector[k + 1]);
        out.write(sector, sizeof sector);
    }
    // Closing flushes the last bytes, so a full disk may show only now. The stream is therefore
    // tested after it, and the rename happens only if all was written.
    out.close();
    std::error_code ec;
    if (out) fs::rename(part.path, destination, ec);
    if (!out || ec)
        throw AudioCdError("The ripped track could not be written to " +
                           destination.parent_path().string() + ".");
    part.keep = true;
}

}  // namespace

void rip_audio_cd_track(const std::string& device, int number, const fs::path& destination,
                        const std::atomic<bool>* stop) {
    if (is_cue_sheet(device)) return rip_cue_sheet_track(device, number, destination, stop);
    const Cdio cdio = open_disc(device);
    if (!cdio)
        throw AudioCdError(
            "The audio CD could not be opened. Check that it is still in the drive.");
    // Declared after cdio so that it is destroyed first, while the handle the drive borrows is
    // still open.
    Paranoia reader;
    reader.drive = cdio_cddap_identify_cdio(cdio.get(), CDDA_MESSAGE_FORGETIT, nullptr);
    // libcdio hands CD-DA over little-endian from drives and images alike; left to
    // guess from the samples, paranoia swaps the bytes of some audio.
    if (reader.drive) reader.drive->bigendianp = 0;
    if (!reader.drive || cdio_cddap_open(reader.drive) != 0)
        throw AudioCdError("The audio CD could not be read. Check that it is still in the drive.");
    const std::string which = "Track " + std::to_string(number);
    // The range is checked on the int, before the cast: 257 narrowed to track_t would pass for
    // track 1.
    if (number < 1 || number > cdio_cddap_tracks(reader.drive) ||
        !cdio_cddap_track_audiop(reader.drive, static_cast<track_t>(number)))
        throw AudioCdError(which + " is not an audio track of this CD.");
    const lsn_t first = cdio_cddap_track_firstsector(reader.drive, static_cast<track_t>(number));
    const lsn_t last = cdio_cddap_track_lastsector(reader.drive, static_cast<track_t>(number));
    if (first < 0 || last < first) throw AudioCdError(which + " could not be read from the CD.");

    reader.paranoia = cdio_paranoia_init(reader.drive);
    if (!reader.paranoia) throw AudioCdError(which + " could not be read from the CD.");
    // The full mode includes never skipping; the XOR takes that bit out, so a damaged spot is
    // given up after some retries and cannot hold the rip forever.
    cdio_paranoia_modeset(reader.paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    cdio_paranoia_seek(reader.paranoia, first, SEEK_SET);

    const auto sectors = static_cast<std::uint32_t>(last - first + 1);
    PartFile part{fs::path(destination.string() + ".part")};
    std::ofstream out(part.path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw AudioCdError("The ripped track could not be written to " +
                           destination.parent_path().string() + ".");
    write_wav_header(out, sectors * CDIO_CD_FRAMESIZE_RAW);
    for (std::uint32_t i = 0; i < sectors; ++i) {
        if (stop && stop->load()) throw AudioCdError("Reading the CD was stopped.");
        // The buffer belongs to paranoia and is reused by later reads, so it is written out at
        // once and not freed. Each call gives one sector and moves on to the next.
        int16_t* samples = cdio_paranoia_read(reader.paranoia, nullptr);
        if (!samples) throw AudioCdError(which + " could not be read from the CD.");
        // Paranoia gives samples in the machine's own byte order, while the WAV data must be
        // little-endian.
        if constexpr (std::endian::native == std::endian::big)
            for (int k = 0; k < CDIO_CD_FRAMESIZE_RAW / 2; ++k)
                samples[k] =
                    static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(samples[k])));
        out.write(reinterpret_cast<const char*>(samples), CDIO_CD_FRAMESIZE_RAW);
    }
    out.close();
    if (!out)
        throw AudioCdError("The ripped track could not be written to " +
                           destination.parent_path().string() + ".");
    std::error_code ec;
    fs::rename(part.path, destination, ec);
    if (ec)
        throw AudioCdError("The ripped track could not be written to " +
                           destination.parent_path().string() + ".");
    part.keep = true;
}

}  // namespace quilmo::platform
