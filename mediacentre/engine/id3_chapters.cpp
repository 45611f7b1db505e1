#include "mediacentre/engine/id3_chapters.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

namespace {

std::uint32_t big_endian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (unsigned char c : bytes.substr(0, 4)) value = (value << 8) | c;
    return value;
}

bool is_frame_id(std::string_view id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool has_top_bit(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

std::uint64_t read_size(std::string_view bytes, bool syncsafe) {
    return syncsafe ? syncsafe_to_int(bytes) : big_endian(bytes);
}

// The sizes a frame header at `pos` may mean: version 4 sizes are syncsafe, but
// some writers (ffmpeg's CHAP frames among them) store plain sizes there, and some
// leave top bits set in a syncsafe size, so a version 4 size is read both ways
// (the likelier first: syncsafe unless a top bit is set) and the walk takes the one
// that lands on the next frame or the padding; other versions are plain.
std::vector<std::uint64_t> size_readings(std::string_view data, size_t pos, int major_version) {
    const std::string_view bytes = data.substr(pos + 4, 4);
    const std::uint64_t plain = big_endian(bytes);
    if (major_version != 4) return {plain};
    const std::uint64_t safe = syncsafe_to_int(bytes);
    if (safe == plain) return {safe};
    return has_top_bit(bytes) ? std::vector<std::uint64_t>{plain, safe}
                              : std::vector<std::uint64_t>{safe, plain};
}

// For each offset of `data`, whether the frames from there walk cleanly: each has
// a frame identifier and ends inside the data, up to its end or the padding.
// Filled from the end, so the whole is linear in the tag's size.
std::vector<bool> clean_walks(std::string_view data, int major_version) {
    std::vector<bool> clean(data.size() + 1, true);
    // Zeros are padding only when nothing else follows them; zeros inside a frame's
    // data (where a wrong reading of a size may land) are not the end of the frames.
    bool zeros_to_end = true;
    for (size_t pos = data.size(); pos-- > 0;) {
        zeros_to_end = zeros_to_end && data[pos] == '\0';
        if (data.size() < pos + 10) continue;
        const std::string_view id = data.substr(pos, 4);
        if (id == std::string_view("\0\0\0\0", 4)) {
            clean[pos] = zeros_to_end;
            continue;
        }
        bool ok = false;
        if (is_frame_id(id))
            for (std::uint64_t size : size_readings(data, pos, major_version))
                ok = ok || (size <= data.size() - pos - 10 &&
                            clean[pos + 10 + static_cast<size_t>(size)]);
        clean[pos] = ok;
    }
    return clean;
}

/// Calls `on_frame(id, body, format flags)` for each frame of `data`; stops when it
/// returns false. Each size is read the way that lets the walk go on to the end of
/// the frames, so every frame is read (or, in a damaged tag, those before the damage).
template <typename OnFrame>
void walk_frames(std::string_view data, int major_version, OnFrame on_frame) {
    const std::vector<bool> clean = clean_walks(data, major_version);
    size_t pos = 0;
    while (data.size() >= pos + 10) {
        const std::string_view id = data.substr(pos, 4);
        if (id == std::string_view("\0\0\0\0", 4)) return;
        const std::vector<std::uint64_t> readings = size_readings(data, pos, major_version);
        std::uint64_t size = readings.front();
        for (std::uint64_t reading : readings) {
            if (reading <= data.size() - pos - 10 &&
                clean[pos + 10 + static_cast<size_t>(reading)]) {
                size = reading;
                break;
            }
        }
        const size_t body_start = pos + 10;
        const size_t body_size =
            static_cast<size_t>(std::min<std::uint64_t>(size, data.size() - body_start));
        const auto format = static_cast<unsigned char>(data[pos + 9]);
        if (!on_frame(id, data.substr(body_start, body_size), format)) return;
        if (size > data.size()) return;
        pos = body_start + static_cast<size_t>(size);
    }
}

std::string utf16_bytes_to_utf8(std::string_view bytes, bool little_endian) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b)));
    }
    std::string out = base::utf16_to_utf8(units);
    if (bytes.size() % 2 != 0) base::append_utf8(out, 0xFFFD);
    return out;
}

}  // namespace

std::uint64_t syncsafe_to_int(std::string_view bytes) {
    std::uint64_t value = 0;
    for (unsigned char c : bytes) value = (value << 7) | (c & 0x7F);
    return value;
}

std::string decode_text_frame(std::string_view body) {
    if (body.empty()) return {};
    const std::string_view text = body.substr(1);
    std::string decoded;
    switch (body[0]) {
        case 0:
            decoded = base::latin1_to_utf8(text);
            break;
        case 1:
            if (text.size() >= 2 && text.substr(0, 2) == "\xFE\xFF")
                decoded = utf16_bytes_to_utf8(text.substr(2), false);
            else if (text.size() >= 2 && text.substr(0, 2) == "\xFF\xFE")
                decoded = utf16_bytes_to_utf8(text.substr(2), true);
            else
                decoded = utf16_bytes_to_utf8(text, true);
            break;
        case 2:
            decoded = utf16_bytes_to_utf8(text, false);
            break;
        case 3:
            decoded = base::sanitize_utf8(text);
            break;
        default:
            return {};
    }
    const size_t first = decoded.find_first_not_of('\0');
    if (first == std::string::npos) return {};
    decoded = decoded.substr(first, decoded.find_last_not_of('\0') - first + 1);
    return base::trim(decoded);
}

std::optional<Chapter> parse_chap_frame(std::string_view body, int major_version) {
    const size_t zero = body.find('\0');
    if (zero == std::string_view::npos) return std::nullopt;
    if (body.size() < zero + 1 + 16) return std::nullopt;
    Chapter chapter;
    chapter.element_id = base::latin1_to_utf8(body.substr(0, zero));
    chapter.start_ms = big_endian(body.substr(zero + 1, 4));
    std::string title;
    walk_frames(body.substr(zero + 17), major_version,
                [&](std::string_view id, std::string_view frame, unsigned char) {
                    if (id != "TIT2") return true;
                    title = decode_text_frame(frame);
                    return false;
                });
    chapter.title = !title.empty()                ? title
                    : !chapter.element_id.empty() ? chapter.element_id
                                                  : "Chapter";
    chapter.quilmo_created = chapter.element_id.rfind(OWN_CHAPTER_PREFIX, 0) == 0;
    return chapter;
}

namespace {

// The ID3v2 tag at the start of a file: its major version, header flags and the
// frame bytes after any extended header; no value without a tag.
struct Id3Tag {
    int major = 0;
    unsigned char flags = 0;
    std::string data;
    size_t frames_at = 0;  // an offset, not a view: a short tag's bytes move with it
    std::string_view frames() const { return std::string_view(data).substr(frames_at); }
};

std::optional<Id3Tag> read_id3_tag(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not read " + path.string() + ".");
    std::string header(10, '\0');
    in.read(header.data(), 10);
    if (in.gcount() < 10 || header.rfind("ID3", 0) != 0) return std::nullopt;
    Id3Tag tag;
    tag.major = static_cast<unsigned char>(header[3]);
    tag.flags = static_cast<unsigned char>(header[5]);
    // The header's size is syncsafe, but writers store it plainly too, and leave top
    // bits set in a syncsafe one: both readings are taken (the likelier first) and the
    // one whose frames walk cleanly to its end wins, as for the frames' own sizes.
    const std::string_view size_bytes = std::string_view(header).substr(6, 4);
    const bool plain_first = has_top_bit(size_bytes);
    const std::uint64_t readings[2] = {read_size(size_bytes, !plain_first),
                                       read_size(size_bytes, plain_first)};
    // The header may declare far more than the file holds: read no more than that.
    const std::uint64_t file_size = fs::file_size(path, ec);
    const std::uint64_t size = ec ? 0
                                  : std::min<std::uint64_t>(std::max(readings[0], readings[1]),
                                                            file_size > 10 ? file_size - 10 : 0);
    tag.data.resize(static_cast<size_t>(size));
    in.read(tag.data.data(), static_cast<std::streamsize>(size));
    if (in.bad()) throw std::runtime_error("Could not read " + path.string() + ".");
    tag.data.resize(static_cast<size_t>(in.gcount()));
    const auto clamped = [&](std::uint64_t reading) {
        return static_cast<size_t>(std::min<std::uint64_t>(reading, tag.data.size()));
    };
    size_t chosen = clamped(readings[0]);
    if (readings[0] != readings[1]) {
        // An extended header is skipped the same way below; here only the walk matters.
        for (const std::uint64_t reading : readings) {
            const std::string_view frames = std::string_view(tag.data).substr(0, clamped(reading));
            if (clean_walks(frames, tag.major).front()) {
                chosen = frames.size();
                break;
            }
        }
    }
    tag.data.resize(chosen);

    // An extended header sits between the header and the first frame when flagged;
    // read as frames it would derail the walk.
    if ((tag.flags & 0x40) != 0 && (tag.major == 3 || tag.major == 4)) {
        const std::string_view frames = tag.frames();
        if (frames.size() < 4) return std::nullopt;
        const std::uint64_t extended =
            tag.major == 4 ? syncsafe_to_int(frames.substr(0, 4)) : 4ull + big_endian(frames);
        if (extended > frames.size()) return std::nullopt;
        tag.frames_at = static_cast<size_t>(extended);
    }
    return tag;
}

}  // namespace

std::vector<Chapter> parse_id3_chapters(const fs::path& path) {
    const std::optional<Id3Tag> tag = read_id3_tag(path);
    if (!tag) return {};
    std::vector<Chapter> chapters;
    walk_frames(tag->frames(), tag->major,
                [&](std::string_view id, std::string_view body, unsigned char) {
                    if (id == "CHAP")
                        if (auto chapter = parse_chap_frame(body, tag->major))
                            chapters.push_back(std::move(*chapter));
                    return true;
                });
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start_ms < b.start_ms; });
    return chapters;
}

bool id3_tag_cut_off(const fs::path& path) {
    const std::optional<Id3Tag> tag = read_id3_tag(path);
    if (!tag) return false;
    const std::string_view frames = tag->frames();
    bool cut = false;
    walk_frames(frames, tag->major, [&](std::string_view id, std::string_view, unsigned char) {
        // Anything but a frame identifier is padding, however it is filled.
        if (!is_frame_id(id)) return false;
        const size_t at = static_cast<size_t>(id.data() - frames.data());
        const auto readings = size_readings(frames, at, tag->major);
        cut = *std::min_element(readings.begin(), readings.end()) > frames.size() - at - 10;
        return !cut;
    });
    return cut;
}

std::optional<std::string> read_id3_text_as_stored(const fs::path& path,
                                                   std::string_view frame_id) {
    const std::optional<Id3Tag> tag = read_id3_tag(path);
    // A tag unsynchronised as a whole is left to the tag library.
    if (!tag || (tag->major != 3 && tag->major != 4) || (tag->flags & 0x80) != 0)
        return std::nullopt;
    std::optional<std::string> text;
    walk_frames(tag->frames(), tag->major,
                [&](std::string_view id, std::string_view body, unsigned char format) {
                    if (id != frame_id) return true;
                    // Compressed, encrypted, grouped or unsynchronised frames are left to the tag
                    // library.
                    const unsigned char coded = tag->major == 4 ? 0x0F : 0xE0;
                    if ((format & coded) == 0) {
                        std::string decoded = decode_text_frame(body);
                        text = base::trim(
                            decoded.substr(0, decoded.find('\0')));  // the first of its values
                    }
                    return false;
                });
    return text;
}

fs::path mp3_chapter_backup_path(const fs::path& path) {
    fs::path backup = path;
    backup += ".bak";
    return backup;
}

std::string safe_chapter_element_id(int position, std::string_view title, long long start_ms) {
    std::string base;
    bool in_run = false;
    for (size_t i = 0; i < title.size();) {
        const size_t start = i;
        const char32_t cp = base::next_code_point(title, i);
        const bool allowed =
            cp < 128 && (std::isalnum(static_cast<int>(cp)) || cp == '_' || cp == '-');
        if (allowed) {
            base.append(title.substr(start, i - start));
            in_run = false;
        } else if (!in_run) {
            base.push_back('_');
            in_run = true;
        }
    }
    const size_t first = base.find_first_not_of('_');
    base = first == std::string::npos ? ""
                                      : base.substr(first, base.find_last_not_of('_') - first + 1);
    base = base.substr(0, 40);
    if (base.empty()) base = "chapter";
    char number[16];
    std::snprintf(number, sizeof number, "%03d", position);
    return std::string(OWN_CHAPTER_PREFIX) + number + "_" +
           std::to_string(std::max(0LL, start_ms)) + "_" + base;
}

namespace chapter_writes {

std::string frame_size_bytes(std::size_t size, int major_version) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        const int bits = major_version == 4 ? 7 : 8;
        out[static_cast<size_t>(i)] = static_cast<char>(size & ((1u << bits) - 1));
        size >>= bits;
    }
    return out;
}

std::string render_frame(std::string_view id, std::string_view body, int major_version) {
    return std::string(id) + frame_size_bytes(body.size(), major_version) + std::string(2, '\0') +
           std::string(body);
}

std::string big_endian_bytes(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 8)
        out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    return out;
}

// UTF-16 with a byte-order mark, which both tag versions read.
std::string title_frame(const std::string& text, int major_version) {
    std::string body = "\x01\xFF\xFE";
    for (char16_t unit : base::utf8_to_utf16(text)) {
        body.push_back(static_cast<char>(unit & 0xFF));
        body.push_back(static_cast<char>(unit >> 8));
    }
    return render_frame("TIT2", body, major_version);
}

// A frame of the tag in version 2.3 form. Its body keeps its bytes; only a version 4
// header (and those of the frames a chapter or table of contents embeds) is written
// again with a plain size and the flags moved to their version 3 places. None for
// version 4 frames whose format flags change the body (compression, encryption,
// unsynchronisation, a data length): those go through the tag library.
std::optional<std::string> frame_as_v3(std::string_view id, std::string_view body, int major) {
    const char* header = id.data();
    if (major == 3) return std::string(header, 10 + body.size());
    const auto status = static_cast<unsigned char>(header[8]);
    const auto format = static_cast<unsigned char>(header[9]);
    if ((format & 0x0F) != 0) return std::nullopt;
    std::string out(id);
    out += frame_size_bytes(0, 3);  // filled in below
    out += static_cast<char>((status & 0x70) << 1);
    out += static_cast<char>((format & 0x40) >> 1);
    size_t embedded_at = body.size();
    if (id == "CHAP" || id == "CTOC") {
        const size_t zero = body.find('\0');
        if (zero != std::string_view::npos) {
            if (id == "CHAP") {
                embedded_at = std::min(body.size(), zero + 17);
            } else if (zero + 2 < body.size()) {
                size_t at = zero + 3;
                for (int n = static_cast<unsigned char>(body[zero + 2]); n > 0 && at < body.size();
                     --n) {
                    const size_t end = body.find('\0', at);
                    at = end == std::string_view::npos ? body.size() : end + 1;
                }
                embedded_at = at;
            }
        }
    }
    std::string converted(body.substr(0, embedded_at));
    bool ok = true;
    walk_frames(body.substr(embedded_at), major,
                [&](std::string_view sub_id, std::string_view sub_body, unsigned char) {
                    const auto sub = frame_as_v3(sub_id, sub_body, major);
                    if (!sub) return ok = false;
                    converted += *sub;
                    return true;
                });
    if (!ok) return std::nullopt;
    out.replace(4, 4, frame_size_bytes(converted.size(), 3));
    return out + converted;
}

std::string own_frames(const std::vector<Chapter>& chapters, int major_version) {
    std::string out;
    std::string children;
    for (const Chapter& chapter : chapters) {
        std::string body = chapter.element_id + '\0';
        body += big_endian_bytes(static_cast<std::uint32_t>(chapter.start_ms));
        body += std::string(12, '\xFF');  // end time and both offsets not given
        body += title_frame(chapter.title, major_version);
        out += render_frame("CHAP", body, major_version);
        children += chapter.element_id + '\0';
    }
    if (chapters.empty()) return out;
    std::string toc = std::string(OWN_TOC_ELEMENT_ID) + '\0';
    toc += '\x03';  // top level, ordered
    toc += static_cast<char>(chapters.size() > 255 ? 255 : chapters.size());
    toc += children;
    toc += title_frame("Chapters", major_version);
    return out + render_frame("CTOC", toc, major_version);
}

}  // namespace chapter_writes

namespace {

bool own_frame(std::string_view id, std::string_view body) {
    const std::string_view element = body.substr(0, body.find('\0'));
    if (id == "CHAP") return element.rfind(OWN_CHAPTER_PREFIX, 0) == 0;
    return id == "CTOC" && element == OWN_TOC_ELEMENT_ID;
}

// Writes the own chapters into the tag by hand: every other frame keeps its bytes and
// the tag its version. False for tags left to the tag library.
bool rewrite_own_chapter_frames(const fs::path& path, const std::vector<Chapter>& chapters) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not open " + path.filename().string() + ".");
    std::string header(10, '\0');
    in.read(header.data(), 10);
    const bool tagged = in.gcount() == 10 && header.rfind("ID3", 0) == 0;
    std::uint64_t tag_end = 0;
    std::string kept_frames;
    if (tagged) {
        const auto tag = read_id3_tag(path);
        // Tags of version 2.2 and tags unsynchronised as a whole go through the tag library.
        if (!tag || (tag->major != 3 && tag->major != 4) || (tag->flags & 0x80) != 0) return false;
        // The tag's size as its reader chose it (never past the file), so the audio
        // after a tag whose size bytes could be read two ways is kept.
        tag_end = 10 + tag->data.size() + (tag->major == 4 && (tag->flags & 0x10) != 0 ? 10 : 0);
        const std::uint64_t file_size = fs::file_size(path);
        if (tag_end > file_size) tag_end = 10 + tag->data.size();
        bool convertible = true;
        walk_frames(tag->frames(), tag->major,
                    [&](std::string_view id, std::string_view body, unsigned char) {
                        if (own_frame(id, body)) return true;
                        const auto frame = chapter_writes::frame_as_v3(id, body, tag->major);
                        if (!frame) return convertible = false;
                        kept_frames += *frame;
                        return true;
                    });
        if (!convertible) return false;
    }
    const std::string frames = kept_frames + chapter_writes::own_frames(chapters, 3);
    constexpr std::size_t PADDING = 1024;
    // Saved as version 2.3, whose plain sizes every reader takes the same way.
    std::string tag = "ID3";
    tag += '\x03';
    tag += std::string(2, '\0');  // revision; no flags: the extended header and footer go
    std::uint64_t size = frames.size() + PADDING;
    std::string syncsafe(4, '\0');
    for (int i = 3; i >= 0; --i, size >>= 7) syncsafe[static_cast<size_t>(i)] = size & 0x7F;
    tag += syncsafe + frames + std::string(PADDING, '\0');

    // The audio after the tag is copied as it is into a file beside, which then replaces it.
    fs::path temporary = path;
    temporary += ".chapters-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Could not write chapters beside " + path.filename().string() +
                                     ".");
        out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
        in.clear();
        in.seekg(static_cast<std::streamoff>(tag_end));
        std::string buffer(1 << 20, '\0');
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            out.write(buffer.data(), in.gcount());
        }
        out.flush();
        if (in.bad() || !out) {
            out.close();
            std::error_code ec;
            fs::remove(temporary, ec);
            throw std::runtime_error("Could not save the chapters of " + path.filename().string() +
                                     ".");
        }
    }
    std::error_code ec;
    fs::permissions(temporary, fs::status(path).permissions(), ec);
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw std::runtime_error("Could not save the chapters of " + path.filename().string() +
                                 ".");
    }
    return true;
}

}  // namespace

namespace chapter_writes {

// One writer at a time per file: two rewrites of one tag at once would leave the
// file, or its one backup, half written.
std::shared_ptr<std::mutex> file_lock(const fs::path& path) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::error_code ec;
    fs::path key = fs::weakly_canonical(path, ec);
    if (ec) key = fs::absolute(path, ec);
    const std::lock_guard hold(guard);
    std::weak_ptr<std::mutex>& slot = locks[key.string()];
    std::shared_ptr<std::mutex> lock = slot.lock();
    if (!lock) slot = lock = std::make_shared<std::mutex>();
    return lock;
}

}  // namespace chapter_writes

std::pair<std::vector<Chapter>, fs::path> write_mp3_chapters(const fs::path& path,
                                                             const std::vector<Chapter>& chapters) {
    if (casefolded_extension(path) != ".mp3")
        throw std::runtime_error("Embedded chapter writing is only available for MP3 files.");
    const std::shared_ptr<std::mutex> file_lock = chapter_writes::file_lock(path);
    const std::lock_guard writing(*file_lock);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw std::runtime_error("The MP3 file was not found.");

    const fs::path backup = mp3_chapter_backup_path(path);
    if (!fs::exists(backup, ec)) base::copy_file_keeping_times(path, backup);

    std::vector<Chapter> sorted = chapters;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start_ms < b.start_ms; });
    std::vector<Chapter> kept;
    std::set<long long> starts;
    std::set<std::string> ids;
    for (const auto& given : sorted) {
        const long long start = std::max(0LL, given.start_ms);
        if (!starts.insert(start).second) continue;  // the first chapter at a start wins
        Chapter chapter;
        chapter.start_ms = start;
        chapter.title = base::trim(given.title);
        const int position = static_cast<int>(kept.size()) + 1;
        if (chapter.title.empty()) chapter.title = "Chapter " + std::to_string(position);
        const std::string id = base::trim(given.element_id);
        chapter.element_id =
            id.rfind(OWN_CHAPTER_PREFIX, 0) == 0 && id != OWN_TOC_ELEMENT_ID && !ids.contains(id)
                ? id
                : safe_chapter_element_id(position, chapter.title, start);
        ids.insert(chapter.element_id);
        chapter.quilmo_created = true;
        kept.push_back(std::move(chapter));
    }

    if (rewrite_own_chapter_frames(path, kept)) {
        shell::write_diagnostic("MP3 chapters written: file=" + path.string() + "; count=" +
                                std::to_string(kept.size()) + "; backup=" + backup.string());
        return {kept, backup};
    }

    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid())
        throw std::runtime_error("Could not open " + path.filename().string() +
                                 " to write chapters.");
    auto* tag = file.ID3v2Tag(true);
    const TagLib::ID3v2::FrameList old_chapters = tag->frameList("CHAP");
    for (auto* frame : old_chapters) {
        const auto* chap = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frame);
        if (chap && chap->elementID().startsWith(OWN_CHAPTER_PREFIX)) tag->removeFrame(frame, true);
    }
    const TagLib::ID3v2::FrameList old_tocs = tag->frameList("CTOC");
    for (auto* frame : old_tocs) {
        const auto* toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(frame);
        if (toc && toc->elementID() == TagLib::ByteVector(OWN_TOC_ELEMENT_ID))
            tag->removeFrame(frame, true);
    }

    // Embedded frames are stored as UTF-16, which ID3v2.3 allows.
    auto title_frame = [](const std::string& text) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF16);
        frame->setText(TagLib::String(text, TagLib::String::UTF8));
        return frame;
    };
    constexpr unsigned NOT_GIVEN = 0xFFFFFFFFu;
    TagLib::ByteVectorList children;
    for (const auto& chapter : kept) {
        TagLib::ID3v2::FrameList embedded;
        embedded.append(title_frame(chapter.title));
        const TagLib::ByteVector id(chapter.element_id.data(),
                                    static_cast<unsigned>(chapter.element_id.size()));
        tag->addFrame(new TagLib::ID3v2::ChapterFrame(id, static_cast<unsigned>(chapter.start_ms),
                                                      NOT_GIVEN, NOT_GIVEN, NOT_GIVEN, embedded));
        children.append(id);
    }
    if (!kept.empty()) {
        TagLib::ID3v2::FrameList embedded;
        embedded.append(title_frame("Chapters"));
        auto* toc = new TagLib::ID3v2::TableOfContentsFrame(TagLib::ByteVector(OWN_TOC_ELEMENT_ID),
                                                            children, embedded);
        toc->setIsTopLevel(true);
        toc->setIsOrdered(true);
        tag->addFrame(toc);
    }
    if (file.readOnly())
        throw std::runtime_error("Could not write chapters: " + path.filename().string() +
                                 " is read-only.");
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate))
        throw std::runtime_error("Could not save the chapters of " + path.filename().string() +
                                 ".");

    shell::write_diagnostic("MP3 chapters written: file=" + path.string() + "; count=" +
                            std::to_string(kept.size()) + "; backup=" + backup.string());
    return {kept, backup};
}

}  // namespace quilmo::media
