// A post's HTML as a server sends it, made text on one line and on many.
#include <cstdint>
#include <string_view>

#include "social/core/post_html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    for (bool multiline : {false, true}) {
        try {
            (void)quilmo::social::html_to_text(html, multiline);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
