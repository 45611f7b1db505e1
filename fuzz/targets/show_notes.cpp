// Show notes' HTML made plain.
#include <cstdint>
#include <string_view>

#include "mediacentre/engine/podcast_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A std::exception here counts as a normal end; anything else thrown goes on to the caller.
    try {
        (void)quilmo::media::strip_html(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    return 0;
}
