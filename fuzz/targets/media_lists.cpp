// Lists and books from outside that the media centre opens: M3U and PLS
// playlists, OPML podcast lists, a DAISY book's ncc.html and SMIL files, and a
// cue sheet read as a disc image. The first byte picks the reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/targets/data_folder.h"
#include "mediacentre/engine/daisy_books.h"
#include "mediacentre/engine/opml.h"
#include "mediacentre/engine/playlist_files.h"
#include "quilmo/platform/audio_cd.h"

namespace {

using quilmo::fuzz::DataFolder;
namespace media = quilmo::media;

// The root is made on first use and kept until the process ends, so successive inputs plant under
// the same folder.
const DataFolder& folder() {
    static const DataFolder f;
    return f;
}

void read_one(unsigned choice, std::string_view bytes) {
    const std::filesystem::path dir = folder().root() / "book";
    switch (choice) {
        case 0:
            DataFolder::plant(dir / "list.m3u", bytes);
            (void)media::read_local_m3u_playlist(dir / "list.m3u");
            break;
        case 1:
            DataFolder::plant(dir / "list.pls", bytes);
            (void)media::read_local_pls_playlist(dir / "list.pls");
            break;
        case 2:
            DataFolder::plant(dir / "feeds.opml", bytes);
            (void)media::parse_opml_feeds(dir / "feeds.opml");
            break;
        case 3:
            DataFolder::plant(dir / "ncc.html", bytes);
            (void)media::daisy_book_title(dir);
            break;
        case 4:
            // One input serves both names: the headings reader is given the folder, while the
            // second reader is given s1.smil by path.
            DataFolder::plant(dir / "master.smil", bytes);
            DataFolder::plant(dir / "s1.smil", bytes);
            (void)media::daisy_audio_headings(dir);
            (void)media::first_audio_src_from_smil(dir / "s1.smil");
            break;
        default: {
            DataFolder::plant(dir / "disc.cue", bytes);
            // The image has a fixed size, 2352 * 8 = 18816 zero bytes, so only the cue sheet
            // varies with the input. Both files must be in place before audio_cds() runs.
            DataFolder::plant(dir / "disc.bin", std::string(2352 * 8, '\0'));
            ::setenv("QUILMO_CD_DEVICES", (dir / "disc.cue").c_str(), 1);
            (void)quilmo::platform::audio_cds();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The choice is taken in a statement of its own, before the view is built from data and size.
    // Any value above 4 lands on the cue sheet.
    const unsigned choice = quilmo::fuzz::pick(data, size, 6);
    try {
        read_one(choice, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    // A caught exception still reaches this line, so a rejected input is cleared up like an
    // accepted one.
    folder().clear();
    return 0;
}
