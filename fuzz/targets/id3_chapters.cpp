// An MP3 file's ID3v2 tag: its chapters, and one chapter frame's body alone.
#include <cstdint>
#include <string_view>

#include "fuzz/targets/memory_file.h"
#include "mediacentre/engine/id3_chapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quilmo::fuzz::MemoryFile file(data, size);
    try {
        (void)quilmo::media::parse_id3_chapters(file.path());
    } catch (const std::exception&) {
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int version : {3, 4}) {
        try {
            (void)quilmo::media::parse_chap_frame(bytes, version);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
