/*
 * Builds the list of labels and values for one media file by reading its tags and audio properties
 * with TagLib. The extension is checked before the file is opened, and an unsuitable or unreadable
 * file gives an empty list. Values pass through the formatting functions, whose empty result means
 * "nothing to show", and the add helper drops those. The order of the add calls is therefore the
 * order of the rows.
 */
#include "filemanager/media_details.h"

#include <cctype>

#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/tpropertymap.h>

#include "filemanager/constants.h"
#include "filemanager/formatting.h"

namespace quilmo::filemanager {

namespace {

// An empty list stays Kind::Nothing. Otherwise each string is converted to UTF-8, and several
// values, such as two artists, are later joined with ", ".
PropertyValue text_value(const TagLib::StringList& list) {
    PropertyValue v;
    if (list.isEmpty()) return v;
    v.kind = PropertyValue::Kind::List;
    for (const auto& s : list) v.list.push_back(s.to8Bit(true));
    return v;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> media_properties_for_path(
    const std::filesystem::path& path) {
    std::vector<std::pair<std::string, std::string>> details;
    if (!QUILMO_MEDIA_PLAY_EXTENSIONS.count(lower_extension(path))) return details;
    TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
    if (file.isNull()) return details;
    const TagLib::PropertyMap tags = file.file()->properties();
    auto add = [&](const char* label, const std::string& value) {
        if (!value.empty()) details.emplace_back(label, value);
    };
    auto tag = [&](const char* key) {
        const auto it = tags.find(key);
        return it == tags.end() ? std::string()
                                : clean_shell_property_value(text_value(it->second));
    };
    add("Title", tag("TITLE"));
    add("Artist", tag("ARTIST"));
    add("Album", tag("ALBUM"));
    add("Album artist", tag("ALBUMARTIST"));
    add("Genre", tag("GENRE"));
    // The shell shows the year alone, and the track without its total ("3/12").
    const std::string date = tag("DATE");
    // "2024-03-07" becomes "2024", while a longer text that starts with no digit is kept whole.
    // The cast is needed because isdigit is undefined for negative char values.
    add("Year", date.size() > 4 && std::isdigit(static_cast<unsigned char>(date[0]))
                    ? date.substr(0, 4)
                    : date);
    const std::string track = tag("TRACKNUMBER");
    // Without a slash find returns npos, and substr then keeps the whole text.
    add("Track number", track.substr(0, track.find('/')));
    if (const auto* audio = file.audioProperties()) {
        // The shell gives the length in 100 ns units and the bit rate in bits per second.
        add("Length",
            format_duration_100ns(static_cast<double>(audio->lengthInMilliseconds()) * 10000.0));
        PropertyValue rate;
        rate.kind = PropertyValue::Kind::Integer;
        long long kbps = audio->bitrate();
        // An MP3's rate is its frames' rate (the average would count the tag's bytes too).
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file())) {
            // The offset is negative when no frame is found. The average then stands, as it does
            // when the header is invalid or gives no rate.
            const long first = mpeg->firstFrameOffset();
            if (first >= 0) {
                const TagLib::MPEG::Header header(mpeg, first, false);
                if (header.isValid() && header.bitrate() > 0) kbps = header.bitrate();
            }
        }
        // TagLib counts in kilobits per second and format_bitrate expects bits, so 128 goes in as
        // 128000. A rate of 0 gives empty text and no row.
        rate.integer = kbps * 1000;
        add("Bit rate", format_bitrate(rate));
    }
    return details;
}

}  // namespace quilmo::filemanager
