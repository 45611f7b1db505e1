/*
 * Turns Windows-1252 bytes into UTF-8 through a table of 256 entries built at the first call. A
 * first pass over the input adds up the output size and rejects undefined bytes; the second can
 * then fill a string of exactly that length without checking again.
 */
#include "base/cp1252.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace quilmo::base {

namespace {

// Each byte's UTF-8 form: up to three bytes and their count; 0 marks the
// undefined bytes.
struct Encoded {
    char bytes[3];
    unsigned char size;
};

std::array<Encoded, 256> make_table() {
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::array<Encoded, 256> table{};
    for (int b = 0; b < 256; ++b) {
        // Outside 0x80 to 0x9F a byte is its own code point: 0xE9 is U+00E9, two bytes in UTF-8,
        // while 0x80 becomes U+20AC, three bytes.
        const char16_t cp = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b);
        // Byte 0 is a real character; any other zero comes from a gap in the list above and keeps
        // size 0.
        if (cp == 0 && b != 0) continue;
        std::string utf8;
        append_utf8(utf8, cp);
        for (size_t i = 0; i < utf8.size(); ++i) table[b].bytes[i] = utf8[i];
        table[b].size = static_cast<unsigned char>(utf8.size());
    }
    return table;
}

}  // namespace

std::optional<std::string> decode_cp1252(std::string_view bytes) {
    static const std::array<Encoded, 256> table = make_table();
    // The exact size first: the text is written once, without growing.
    size_t size = 0;
    for (unsigned char b : bytes) {
        const unsigned char n = table[b].size;
        if (n == 0) return std::nullopt;
        size += n;
    }
    std::string out(size, '\0');
    char* write = out.data();
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII go over eight bytes at a time.
        const char* run = p;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // A top bit set in any of the eight bytes means non-ASCII. The loop below finds which
            // one, and also takes tails shorter than eight.
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
        std::memcpy(write, run, static_cast<size_t>(p - run));
        write += p - run;
        if (p == end) break;
        const Encoded& e = table[static_cast<unsigned char>(*p++)];
        for (unsigned char i = 0; i < e.size; ++i) *write++ = e.bytes[i];
    }
    return out;
}

}  // namespace quilmo::base
