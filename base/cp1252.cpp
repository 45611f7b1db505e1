#include "base/cp1252.h"

#include "base/text.h"

namespace quilmo::base {

std::optional<std::string> decode_cp1252(std::string_view bytes) {
    // 0x80..0x9F; 0 marks the undefined bytes.
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80 || b >= 0xA0) {
            append_utf8(out, b);
            continue;
        }
        const char16_t cp = high[b - 0x80];
        if (cp == 0) return std::nullopt;
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace quilmo::base
