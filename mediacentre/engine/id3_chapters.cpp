#include "mediacentre/engine/id3_chapters.h"

#include <algorithm>
#include <fstream>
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

// Where a frame of that size would end: the end of the data, padding or a frame id.
bool plausible_frame_end(std::string_view data, std::uint64_t end) {
    if (end == data.size()) return true;
    if (end + 4 > data.size()) return false;
    const std::string_view id = data.substr(static_cast<size_t>(end), 4);
    if (id == std::string_view("\0\0\0\0", 4)) return true;
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Version 4 sizes are syncsafe, but some writers (ffmpeg's CHAP frames among them)
// store plain sizes there; a plain size is taken when the syncsafe one cannot be
// right (a byte with its top bit set) or leads nowhere while the plain one fits.
std::uint64_t frame_size(std::string_view data, size_t pos, int major_version) {
    const std::string_view bytes = data.substr(pos + 4, 4);
    const std::uint64_t plain = big_endian(bytes);
    if (major_version != 4) return plain;
    const std::uint64_t safe = syncsafe_to_int(bytes);
    if (safe == plain) return safe;
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }))
        return plain;
    if (!plausible_frame_end(data, pos + 10 + safe) && plausible_frame_end(data, pos + 10 + plain)) return plain;
    return safe;
}

/// Calls `on_frame(id, body)` for each frame of `data`; stops when it returns false.
template <typename OnFrame>
void walk_frames(std::string_view data, int major_version, OnFrame on_frame) {
    size_t pos = 0;
    while (data.size() >= pos + 10) {
        const std::string_view id = data.substr(pos, 4);
        if (id == std::string_view("\0\0\0\0", 4)) return;
        const std::uint64_t size = frame_size(data, pos, major_version);
        const size_t body_start = pos + 10;
        const size_t body_size = static_cast<size_t>(std::min<std::uint64_t>(size, data.size() - body_start));
        if (!on_frame(id, data.substr(body_start, body_size))) return;
        if (size > data.size()) return;
        pos = body_start + static_cast<size_t>(size);
    }
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) base::append_utf8(out, c);
    return out;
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
        case 0: decoded = latin1_to_utf8(text); break;
        case 1:
            if (text.size() >= 2 && text.substr(0, 2) == "\xFE\xFF") decoded = utf16_bytes_to_utf8(text.substr(2), false);
            else if (text.size() >= 2 && text.substr(0, 2) == "\xFF\xFE") decoded = utf16_bytes_to_utf8(text.substr(2), true);
            else decoded = utf16_bytes_to_utf8(text, true);
            break;
        case 2: decoded = utf16_bytes_to_utf8(text, false); break;
        case 3: decoded = base::sanitize_utf8(text); break;
        default: return {};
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
    chapter.element_id = latin1_to_utf8(body.substr(0, zero));
    chapter.start_ms = big_endian(body.substr(zero + 1, 4));
    std::string title;
    walk_frames(body.substr(zero + 17), major_version, [&](std::string_view id, std::string_view frame) {
        if (id != "TIT2") return true;
        title = decode_text_frame(frame);
        return false;
    });
    chapter.title = !title.empty() ? title : !chapter.element_id.empty() ? chapter.element_id : "Chapter";
    chapter.quilmo_created = chapter.element_id.rfind(OWN_CHAPTER_PREFIX, 0) == 0;
    return chapter;
}

std::vector<Chapter> parse_id3_chapters(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not read " + path.string() + ".");
    std::string header(10, '\0');
    in.read(header.data(), 10);
    if (in.gcount() < 10 || header.rfind("ID3", 0) != 0) return {};
    const int major = static_cast<unsigned char>(header[3]);
    const auto flags = static_cast<unsigned char>(header[5]);
    const std::uint64_t tag_size = syncsafe_to_int(std::string_view(header).substr(6, 4));
    std::string data(static_cast<size_t>(tag_size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(tag_size));
    if (in.bad()) throw std::runtime_error("Could not read " + path.string() + ".");
    data.resize(static_cast<size_t>(in.gcount()));

    // An extended header sits between the header and the first frame when flagged;
    // read as frames it would derail the walk.
    std::string_view frames(data);
    if ((flags & 0x40) != 0 && (major == 3 || major == 4)) {
        if (frames.size() < 4) return {};
        const std::uint64_t size = major == 4 ? syncsafe_to_int(frames.substr(0, 4)) : 4ull + big_endian(frames);
        if (size > frames.size()) return {};
        frames.remove_prefix(static_cast<size_t>(size));
    }

    std::vector<Chapter> chapters;
    walk_frames(frames, major, [&](std::string_view id, std::string_view body) {
        if (id == "CHAP")
            if (auto chapter = parse_chap_frame(body, major)) chapters.push_back(std::move(*chapter));
        return true;
    });
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start_ms < b.start_ms; });
    return chapters;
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
        const bool allowed = cp < 128 && (std::isalnum(static_cast<int>(cp)) || cp == '_' || cp == '-');
        if (allowed) {
            base.append(title.substr(start, i - start));
            in_run = false;
        } else if (!in_run) {
            base.push_back('_');
            in_run = true;
        }
    }
    const size_t first = base.find_first_not_of('_');
    base = first == std::string::npos ? "" : base.substr(first, base.find_last_not_of('_') - first + 1);
    base = base.substr(0, 40);
    if (base.empty()) base = "chapter";
    char number[16];
    std::snprintf(number, sizeof number, "%03d", position);
    return std::string(OWN_CHAPTER_PREFIX) + number + "_" + std::to_string(std::max(0LL, start_ms)) + "_" + base;
}

std::pair<std::vector<Chapter>, fs::path> write_mp3_chapters(const fs::path& path,
                                                             const std::vector<Chapter>& chapters) {
    if (casefolded_extension(path) != ".mp3")
        throw std::runtime_error("Embedded chapter writing is only available for MP3 files.");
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
        chapter.element_id = id.rfind(OWN_CHAPTER_PREFIX, 0) == 0 && id != OWN_TOC_ELEMENT_ID && !ids.contains(id)
                                 ? id
                                 : safe_chapter_element_id(position, chapter.title, start);
        ids.insert(chapter.element_id);
        chapter.quilmo_created = true;
        kept.push_back(std::move(chapter));
    }

    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) throw std::runtime_error("Could not open " + path.filename().string() + " to write chapters.");
    auto* tag = file.ID3v2Tag(true);
    const TagLib::ID3v2::FrameList old_chapters = tag->frameList("CHAP");
    for (auto* frame : old_chapters) {
        const auto* chap = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frame);
        if (chap && chap->elementID().startsWith(OWN_CHAPTER_PREFIX)) tag->removeFrame(frame, true);
    }
    const TagLib::ID3v2::FrameList old_tocs = tag->frameList("CTOC");
    for (auto* frame : old_tocs) {
        const auto* toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(frame);
        if (toc && toc->elementID() == TagLib::ByteVector(OWN_TOC_ELEMENT_ID)) tag->removeFrame(frame, true);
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
        const TagLib::ByteVector id(chapter.element_id.data(), static_cast<unsigned>(chapter.element_id.size()));
        tag->addFrame(new TagLib::ID3v2::ChapterFrame(id, static_cast<unsigned>(chapter.start_ms), NOT_GIVEN,
                                                      NOT_GIVEN, NOT_GIVEN, embedded));
        children.append(id);
    }
    if (!kept.empty()) {
        TagLib::ID3v2::FrameList embedded;
        embedded.append(title_frame("Chapters"));
        auto* toc = new TagLib::ID3v2::TableOfContentsFrame(TagLib::ByteVector(OWN_TOC_ELEMENT_ID), children, embedded);
        toc->setIsTopLevel(true);
        toc->setIsOrdered(true);
        tag->addFrame(toc);
    }
    if (file.readOnly()) throw std::runtime_error("Could not write chapters: " + path.filename().string() + " is read-only.");
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate))
        throw std::runtime_error("Could not save the chapters of " + path.filename().string() + ".");

    shell::write_diagnostic("MP3 chapters written: file=" + path.string() + "; count=" + std::to_string(kept.size()) +
                            "; backup=" + backup.string());
    return {kept, backup};
}

}  // namespace quilmo::media
