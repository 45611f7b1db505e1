/*
 * Moves a fixed set of text tags between audio files and a plain string map, using TagLib.
 * read_audio_tags and write_audio_tags pick a reader or writer by file extension, and FLAC and Ogg
 * then share read_comments and write_comments because both carry Xiph comments. Readers start from
 * blank_audio_tags, so a returned map holds each key of AUDIO_TAG_KEYS; writers fetch values
 * through value_of and remove a field whose value is blank. Tag failures found here leave as
 * TagError, whereas audio_file_duration_ms logs exceptions and returns no value. No state is kept
 * between calls: each one opens the file anew.
 */
#include "mediacentre/engine/audio_tags.h"

#include <fstream>
#include <functional>
#include <memory>

#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/id3_chapters.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

// The per-format tables below repeat these keys, and the MP3 and MP4 code handles some of them by
// hand. A key added only here would read as blank and would not be written.
const std::vector<std::string> AUDIO_TAG_KEYS = {"title",        "artist", "album", "album_artist",
                                                 "track_number", "genre",  "date",  "comment"};
// Entries are compared with the case-folded extension, so they must be lower case with the dot.
// The branches in read_audio_tags and write_audio_tags do not consult this set; a new type has to
// be added there as well.
const ExtensionSet EDITABLE_TAG_EXTENSIONS = {".mp3", ".m4a", ".mp4", ".flac", ".ogg", ".opus"};

namespace {

// The encoding must be given: TagLib takes a std::string as Latin-1 by default, which would turn
// each non-ASCII character into several wrong ones.
TagLib::String to_taglib(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}
// The true argument asks for UTF-8. Trimming makes a field that holds only white space read as
// empty.
std::string from_taglib(const TagLib::String& text) { return base::trim(text.to8Bit(true)); }

// A missing key and a blank value give the same empty result, which writers take as a removal. A
// map holding only a title therefore clears the other tags of the file, so callers pass the full
// set.
std::string value_of(const AudioTags& tags, const std::string& key) {
    const auto it = tags.find(key);
    return it == tags.end() ? std::string() : clean_tag_value(it->second);
}

std::string file_label(const fs::path& path) { return path.filename().string(); }

[[noreturn]] void fail_open(const fs::path& path) {
    throw TagError("Could not open the tags of " + file_label(path) +
                   ": the file is missing, damaged or not of the type its name says.");
}

// The save comes in as a callback because the MP3 save needs arguments that the other formats do
// not have. The read-only test runs first so that this case gets its own message instead of the
// general one.
template <typename File>
void save_or_fail(File& file, const fs::path& path, const std::function<bool()>& save) {
    if (file.readOnly())
        throw TagError("Could not save the tags of " + file_label(path) +
                       ": the file is read-only.");
    if (!save()) throw TagError("Could not save the tags of " + file_label(path) + ".");
}

// ---- MP3 ----------------------------------------------------------------------

const std::vector<std::pair<const char*, const char*>> MP3_TEXT_FRAMES = {
    {"title", "TIT2"},        {"artist", "TPE1"}, {"album", "TALB"}, {"album_artist", "TPE2"},
    {"track_number", "TRCK"}, {"genre", "TCON"},  {"date", "TDRC"}};

// Takes the first string of the first frame with this ID. A TPE1 frame holding "A" and "B" reads
// as "A", and writing that map back leaves only "A" in the file.
std::string first_text(const TagLib::ID3v2::Tag& tag, const char* id) {
    const auto& frames = tag.frameListMap();
    const auto it = frames.find(id);
    // front() on an empty list is undefined, so an ID that is present without frames is treated
    // like an absent one.
    if (it == frames.end() || it->second.isEmpty()) return {};
    const auto* frame = it->second.front();
    if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
        const auto fields = text->fieldList();
        return fields.isEmpty() ? std::string() : from_taglib(fields.front());
    }
    return from_taglib(frame->toString());
}

// ---- Vorbis comments ----------------------------------------------------------

// The written name first, then the names also read (and removed on writing).
const std::vector<std::pair<const char*, std::vector<const char*>>> COMMENT_NAMES = {
    {"title", {"title"}},
    {"artist", {"artist"}},
    {"album", {"album"}},
    {"album_artist", {"albumartist", "album_artist"}},
    {"track_number", {"tracknumber", "track_number"}},
    {"genre", {"genre"}},
    {"date", {"date", "year"}},
    {"comment", {"comment", "description"}}};

// For each key the first name with a non-blank value wins. With DATE blank and YEAR set to 1999,
// the date becomes "1999".
AudioTags read_comments(const TagLib::Ogg::XiphComment& comment) {
    AudioTags tags = blank_audio_tags();
    // Field names are kept upper case by the library, so lookups ignore case.
    const auto& fields = comment.fieldListMap();
    for (const auto& [key, names] : COMMENT_NAMES) {
        for (const char* name : names) {
            const auto it = fields.find(TagLib::String(name).upper());
            if (it == fields.end() || it->second.isEmpty()) continue;
            const std::string value = from_taglib(it->second.front());
            if (value.empty()) continue;
            tags[key] = value;
            break;
        }
    }
    return tags;
}

// Removes every name of a key before adding the written one. If YEAR=1999 stayed behind, clearing
// the date would seem to fail, because read_comments would find the old year again. Fields with
// names outside COMMENT_NAMES are left alone.
void write_comments(TagLib::Ogg::XiphComment& comment, const AudioTags& tags) {
    for (const auto& [key, names] : COMMENT_NAMES) {
        for (const char* name : names) comment.removeFields(TagLib::String(name).upper());
        const std::string value = value_of(tags, key);
        if (!value.empty())
            comment.addField(TagLib::String(names.front()).upper(), to_taglib(value), true);
    }
}

enum class OggKind { Unknown, Vorbis, Opus, Flac, Speex };

// An .ogg name does not tell which codec is inside, and TagLib has a separate file class for each,
// so the codec is found from the identification header near the start of the file.
OggKind sniff_ogg(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(512, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Cuts the buffer to what was really read. A file that cannot be opened leaves it empty and so
    // ends as Unknown.
    head.resize(static_cast<size_t>(in.gcount()));
    // rfind with position 0 tests only the start of the text.
    if (head.rfind("OggS", 0) != 0) return OggKind::Unknown;
    if (head.find("OpusHead") != std::string::npos) return OggKind::Opus;
    if (head.find("\x01vorbis") != std::string::npos) return OggKind::Vorbis;
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape.
    if (head.find("\x7f"
                  "FLAC") != std::string::npos)
        return OggKind::Flac;
    if (head.find("Speex   ") != std::string::npos) return OggKind::Speex;
    return OggKind::Unknown;
}

// Returns null both for an unrecognised codec and for a file TagLib finds invalid. Tag work leaves
// `properties` false, since it does not need the stream's length; audio_file_duration_ms passes
// true.
std::unique_ptr<TagLib::File> open_ogg(const fs::path& path, bool properties = false) {
    std::unique_ptr<TagLib::File> file;
    switch (sniff_ogg(path)) {
        case OggKind::Vorbis:
            file = std::make_unique<TagLib::Ogg::Vorbis::File>(path.c_str(), properties);
            break;
        case OggKind::Opus:
            file = std::make_unique<TagLib::Ogg::Opus::File>(path.c_str(), properties);
            break;
        case OggKind::Flac:
            file = std::make_unique<TagLib::Ogg::FLAC::File>(path.c_str(), properties);
            break;
        case OggKind::Speex:
            file = std::make_unique<TagLib::Ogg::Speex::File>(path.c_str(), properties);
            break;
        case OggKind::Unknown:
            return nullptr;
    }
    if (!file->isValid()) return nullptr;
    return file;
}

// The comment belongs to `file`, so the pointer must not be used after the file object is gone.
// The result is null when the tag is of another kind.
TagLib::Ogg::XiphComment* ogg_comment(TagLib::File& file) {
    return dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag());
}

void log_tag_step(const char* what, const fs::path& path) {
    shell::write_diagnostic(std::string("Tag ") + what + ": file=" + path.string() +
                            "; type=" + casefolded_extension(path));
}

}  // namespace

AudioTags blank_audio_tags() {
    AudioTags tags;
    for (const auto& key : AUDIO_TAG_KEYS) tags[key] = "";
    return tags;
}

bool is_editable_tag_file(const fs::path& path) {
    return EDITABLE_TAG_EXTENSIONS.contains(casefolded_extension(path));
}

std::string clean_tag_value(std::optional<std::string_view> value) {
    return value ? base::trim(*value) : std::string();
}

std::string display_title_from_tags(const AudioTags& tags,
                                    const std::optional<fs::path>& fallback) {
    const std::string title = value_of(tags, "title");
    std::string artist = value_of(tags, "artist");
    if (artist.empty()) artist = value_of(tags, "album_artist");
    if (!artist.empty() && !title.empty()) return artist + " - " + title;
    if (!artist.empty()) return artist;
    if (!title.empty()) return title;
    if (fallback) {
        // Stored paths may come from Windows with backslashes.
        const std::string text = base::replace_all(fallback->string(), "\\", "/");
        // On a system where the backslash is an ordinary character, D:\Music\Song.v2.mp3 would
        // count as one long name. After the replacement the result is "Song.v2", as stem() drops
        // only the last extension.
        return fs::path(text).stem().string();
    }
    return {};
}

// Accepts a number, or two numbers around a slash with optional spaces: " 3 / 12 " gives (3, 12)
// and "7" gives (7, 0). "3/", "-1" and "3/12b" throw.
std::optional<std::pair<unsigned, unsigned>> parse_track_number(std::string_view text) {
    const std::string value = base::trim(text);
    if (value.empty()) return std::nullopt;
    // Moves `i` past the digits it reads, so the caller goes on from the first character after
    // them.
    auto number = [&](size_t& i) -> std::optional<unsigned> {
        const size_t start = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
        // At most nine digits keep the value at 999999999 or below, which fits both unsigned and
        // the int that write_m4a_tags casts it to, and keeps stoul from throwing its own
        // out-of-range error.
        if (i == start || i - start > 9) return std::nullopt;
        return static_cast<unsigned>(std::stoul(value.substr(start, i - start)));
    };
    auto skip_space = [&](size_t& i) {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    };
    size_t i = 0;
    const auto track = number(i);
    if (!track) throw TagError(TRACK_NUMBER_MESSAGE);
    skip_space(i);
    if (i == value.size()) return std::pair{*track, 0u};
    if (value[i] != '/') throw TagError(TRACK_NUMBER_MESSAGE);
    ++i;
    skip_space(i);
    const auto total = number(i);
    if (!total || i != value.size()) throw TagError(TRACK_NUMBER_MESSAGE);
    return std::pair{*track, *total};
}

AudioTags read_audio_tags(const fs::path& path) {
    // A failure throws past the second log call, so a "read requested" entry without "read
    // succeeded" marks a failed read. Saving logs in the same way.
    log_tag_step("read requested", path);
    const std::string ext = casefolded_extension(path);
    AudioTags tags;
    if (ext == ".mp3")
        tags = read_mp3_tags(path);
    else if (ext == ".m4a" || ext == ".mp4")
        tags = read_m4a_tags(path);
    else if (ext == ".flac")
        tags = read_flac_tags(path);
    else if (ext == ".ogg" || ext == ".opus")
        tags = read_vorbis_comment_tags(path);
    else
        throw TagError(TAG_EDITING_FILE_MESSAGE);
    log_tag_step("read succeeded", path);
    return tags;
}

void write_audio_tags(const fs::path& path, const AudioTags& tags) {
    write_audio_tags(path, tags, casefolded_extension(path));
}

void write_audio_tags(const fs::path& path, const AudioTags& tags, std::string_view extension) {
    log_tag_step("save requested", path);
    // std::filesystem takes a bare ".mp3" as a name without an extension, so a stem is put in
    // front. `extension` needs its dot: "mp3" would become "xmp3" and end in the TagError below.
    const std::string ext = casefolded_extension(fs::path("x" + std::string(extension)));
    if (ext == ".mp3")
        write_mp3_tags(path, tags);
    else if (ext == ".m4a" || ext == ".mp4")
        write_m4a_tags(path, tags);
    else if (ext == ".flac")
        write_flac_tags(path, tags);
    else if (ext == ".ogg" || ext == ".opus")
        write_vorbis_comment_tags(path, tags);
    else
        throw TagError(TAG_EDITING_FILE_MESSAGE);
    log_tag_step("save succeeded", path);
}

AudioTags read_mp3_tags(const fs::path& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) fail_open(path);
    // The tag library opens any file as MP3 and passes over a cut-off tag, which would be
    // shown as a file without tags.
    if (file.firstFrameOffset() < 0)
        throw TagError("Could not read the tags of " + file_label(path) +
                       ": the file holds no MP3 audio.");
    if (file.hasID3v2Tag() && id3_tag_cut_off(path))
        throw TagError("Could not read the tags of " + file_label(path) +
                       ": its tag is damaged, cut off inside one of its fields.");
    AudioTags tags = blank_audio_tags();
    // Only ID3v2 is read, so a file with nothing but an ID3v1 or APE tag gives blank values.
    if (!file.hasID3v2Tag()) return tags;
    const auto& tag = *file.ID3v2Tag();
    for (const auto& [key, id] : MP3_TEXT_FRAMES) tags[key] = first_text(tag, id);
    // The tag library reads "(13)Pop Punk" as the genre number 13 and the text
    // apart; the genre is the text as stored.
    if (auto stored = read_id3_text_as_stored(path, "TCON"); stored && !tags["genre"].empty())
        tags["genre"] = *stored;
    // Covers a tag that gives the year only in the older TYER frame.
    if (tags["date"].empty()) tags["date"] = first_text(tag, "TYER");
    // Takes the first comment frame whatever its language or description. write_mp3_tags removes
    // all COMM frames and puts back at most one.
    const auto& comments = tag.frameListMap()["COMM"];
    if (!comments.isEmpty()) tags["comment"] = from_taglib(comments.front()->toString());
    return tags;
}

void write_mp3_tags(const fs::path& path, const AudioTags& tags) {
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) fail_open(path);
    // The true argument creates the tag when the file has none, so the pointer can be used without
    // a null check.
    auto* tag = file.ID3v2Tag(true);
    for (const auto& [key, id] : MP3_TEXT_FRAMES) {
        tag->removeFrames(id);
        const std::string value = value_of(tags, key);
        if (value.empty()) continue;
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(to_taglib(value));
        // addFrame hands the frame over to the tag, which deletes it; it must not be deleted here.
        tag->addFrame(frame);
    }
    // The ID3v2.3 forms of the date go too, so a cleared date leaves none behind.
    for (const char* id : {"TYER", "TDAT", "TIME"}) tag->removeFrames(id);
    tag->removeFrames("COMM");
    if (const std::string comment = value_of(tags, "comment"); !comment.empty()) {
        auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
        frame->setLanguage("eng");
        frame->setDescription("");
        frame->setText(to_taglib(comment));
        tag->addFrame(frame);
    }
    save_or_fail(file, path, [&] {
        // Writes the ID3v2 tag as version 2.3. StripNone keeps other tags in the file, and
        // DoNotDuplicate stops TagLib from copying values between ID3v1 and ID3v2.
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                         TagLib::File::DoNotDuplicate);
    });
}

namespace {
const std::vector<std::pair<const char*, const char*>> MP4_TEXT_ATOMS = {
    {"title", "\251nam"}, {"artist", "\251ART"}, {"album", "\251alb"}, {"album_artist", "aART"}};
const std::vector<std::pair<const char*, const char*>> MP4_LATER_ATOMS = {
    {"genre", "\251gen"}, {"date", "\251day"}, {"comment", "\251cmt"}};

std::string mp4_text(const TagLib::MP4::Tag& tag, const char* atom) {
    if (!tag.contains(atom)) return {};
    const auto list = tag.item(atom).toStringList();
    return list.isEmpty() ? std::string() : from_taglib(list.front());
}

void set_mp4_text(TagLib::MP4::Tag& tag, const char* atom, const std::string& value) {
    if (value.empty())
        tag.removeItem(atom);
    else
        tag.setItem(atom, TagLib::MP4::Item(TagLib::StringList(to_taglib(value))));
}
}  // namespace

AudioTags read_m4a_tags(const fs::path& path) {
    TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid()) fail_open(path);
    AudioTags tags = blank_audio_tags();
    const auto* tag = file.tag();
    if (!tag) return tags;
    for (const auto& [key, atom] : MP4_TEXT_ATOMS) tags[key] = mp4_text(*tag, atom);
    for (const auto& [key, atom] : MP4_LATER_ATOMS) tags[key] = mp4_text(*tag, atom);
    if (tag->contains("trkn")) {
        const auto item = tag->item("trkn");
        if (item.isValid()) {
            const auto pair = item.toIntPair();
            // The pair (3, 12) becomes "3/12", (3, 0) becomes "3", and (0, 0) counts as no track
            // number. These forms are ones parse_track_number accepts again on writing.
            if (pair.first > 0 || pair.second > 0)
                tags["track_number"] = pair.second != 0 ? std::to_string(pair.first) + "/" +
                                                              std::to_string(pair.second)
                                                        : std::to_string(pair.first);
        }
    }
    return tags;
}

void write_m4a_tags(const fs::path& path, const AudioTags& tags) {
    // Checked before the file is touched, so a bad number changes nothing.
    const auto track = parse_track_number(value_of(tags, "track_number"));
    TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid()) fail_open(path);
    auto* tag = file.tag();
    if (!tag) fail_open(path);
    for (const auto& [key, atom] : MP4_TEXT_ATOMS) set_mp4_text(*tag, atom, value_of(tags, key));
    if (track)
        tag->setItem("trkn", TagLib::MP4::Item(static_cast<int>(track->first),
                                               static_cast<int>(track->second)));
    else
        tag->removeItem("trkn");
    for (const auto& [key, atom] : MP4_LATER_ATOMS) set_mp4_text(*tag, atom, value_of(tags, key));
    save_or_fail(file, path, [&] { return file.save(); });
}

AudioTags read_flac_tags(const fs::path& path) {
    TagLib::FLAC::File file(path.c_str(), false);
    if (!file.isValid()) fail_open(path);
    // As with MP3, tags held only in another format inside the file are not read.
    if (!file.hasXiphComment()) return blank_audio_tags();
    return read_comments(*file.xiphComment());
}

void write_flac_tags(const fs::path& path, const AudioTags& tags) {
    TagLib::FLAC::File file(path.c_str(), false);
    if (!file.isValid()) fail_open(path);
    // The true argument creates the comment block when the file has none.
    write_comments(*file.xiphComment(true), tags);
    save_or_fail(file, path, [&] { return file.save(); });
}

AudioTags read_vorbis_comment_tags(const fs::path& path) {
    // open_ogg gives null for a missing file as well as for an unknown codec. Testing first makes
    // a missing file an error, while an unrecognised one reads as blank tags.
    if (!fs::exists(path)) fail_open(path);
    const auto file = open_ogg(path);
    if (!file) return blank_audio_tags();
    const auto* comment = ogg_comment(*file);
    if (!comment) return blank_audio_tags();
    return read_comments(*comment);
}

void write_vorbis_comment_tags(const fs::path& path, const AudioTags& tags) {
    const auto file = open_ogg(path);
    if (!file) throw TagError(OGG_OPEN_MESSAGE);
    // Every Ogg codec the library opens carries a comment header; none means no tags here.
    auto* comment = ogg_comment(*file);
    if (!comment) throw TagError(OGG_NO_TAGS_MESSAGE);
    write_comments(*comment, tags);
    save_or_fail(*file, path, [&] { return file->save(); });
}

std::optional<long long> audio_file_duration_ms(const fs::path& path) {
    try {
        // TagLib reports a file it cannot open by an invalid object, not by an exception. This
        // probe throws instead, so the catch below logs the reason.
        std::ifstream probe(path, std::ios::binary);
        if (!probe) throw std::runtime_error("The file could not be opened: " + path.string());
        probe.close();
        std::unique_ptr<TagLib::File> ogg =
            sniff_ogg(path) != OggKind::Unknown ? open_ogg(path, true) : nullptr;
        // FileRef serves the files that are not Ogg, and also an Ogg file that open_ogg rejected.
        // `properties` points into `ogg` or `ref`, so both must live until the length has been
        // read.
        TagLib::FileRef ref = ogg ? TagLib::FileRef() : TagLib::FileRef(path.c_str(), true);
        const TagLib::AudioProperties* properties =
            ogg ? ogg->audioProperties() : (ref.isNull() ? nullptr : ref.audioProperties());
        if (!properties) return std::nullopt;
        const int length = properties->lengthInMilliseconds();
        // A length of zero means TagLib could not work it out, so it is reported as unknown and
        // not as an empty recording.
        if (length <= 0) return std::nullopt;
        return static_cast<long long>(length);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not read audio duration before auto-resume: file=" +
                                path.string() + "; error=" + shell::describe_error(error));
        return std::nullopt;
    }
}

// The setting is stored as a label, not a number, and is looked up by exact match in
// AUTO_RESUME_LENGTHS. A missing, empty or non-string value uses the default label.
long long auto_resume_minimum_length_ms(const UserData& settings) {
    std::string label = "5 minutes";
    if (settings.is_object() && settings.contains("auto_resume_minimum_length")) {
        const auto& value = settings["auto_resume_minimum_length"];
        if (value.is_string() && !value.get<std::string>().empty())
            label = value.get<std::string>();
    }
    for (const auto& [name, ms] : AUTO_RESUME_LENGTHS)
        if (name == label) return ms;
    // Reached when the label is not in the table; 5 x 60 x 1000 ms matches the default label.
    return 300000;
}

}  // namespace quilmo::media
