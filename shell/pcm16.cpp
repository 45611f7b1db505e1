/*
 * Turns captured audio of several sample formats into 16-bit little-endian PCM and wraps such
 * samples as a WAV file in memory. mix_format_of translates the platform's format into a
 * MixFormat, whose tag and width choose the branch in convert_to_pcm16. The bytes that come out
 * can go straight to pcm16_wav_bytes, with the same channel count and sample rate, since
 * conversion neither mixes channels nor resamples.
 */
#include "shell/pcm16.h"

#include <quilmo/platform/audio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quilmo::shell {

bool MixFormat::is_float() const {
    // With tag 65534 the sub_format decides; otherwise the tag alone does.
    return format_tag == 3 || (format_tag == 65534 && sub_format == SUBFORMAT_IEEE_FLOAT);
}
bool MixFormat::is_pcm() const {
    return format_tag == 1 || (format_tag == 65534 && sub_format == SUBFORMAT_PCM);
}
// Never below 1, because convert_to_pcm16 divides by it.
int MixFormat::bytes_per_sample() const { return std::max(1, bits_per_sample / 8); }

MixFormat mix_format_of(const platform::NativeAudioFormat& native) {
    MixFormat f;
    f.channels = native.channels;
    f.sample_rate = native.sample_rate;
    switch (native.sample) {
        case platform::SampleFormat::U8:
            f.bits_per_sample = 8;
            break;
        case platform::SampleFormat::S16LE:
            f.bits_per_sample = 16;
            break;
        case platform::SampleFormat::S24LE:
            f.bits_per_sample = 24;
            break;
        case platform::SampleFormat::S32LE:
            f.bits_per_sample = 32;
            break;
        case platform::SampleFormat::Float32LE:
            f.bits_per_sample = 32;
            f.format_tag = 3;
            break;
        case platform::SampleFormat::Other:
            // mu-law and the like: eight bits that are no linear PCM.
            f.bits_per_sample = 8;
            // This tag satisfies neither is_float nor is_pcm, so convert_to_pcm16 refuses the
            // format.
            f.format_tag = 7;
            break;
    }
    // Bytes in one frame of all channels: stereo at 24 bits gives 2 * 3 = 6.
    f.block_align = f.channels * f.bytes_per_sample();
    return f;
}

namespace {

inline void put(char*& out, int value) {
    const auto v =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
    *out++ = static_cast<char>(v & 0xFF);
    *out++ = static_cast<char>(v >> 8);
}

}  // namespace

// Empty input gives an empty string, so nullopt means only an unsupported format. 16-bit PCM is
// passed through as it is.
std::optional<std::string> convert_to_pcm16(std::string_view bytes, const MixFormat& format) {
    if (bytes.empty()) return std::string();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t width = static_cast<std::size_t>(format.bytes_per_sample());
    if (format.is_pcm() && width == 2) return std::string(bytes);
    const bool supported =
        (format.is_float() && width == 4) || (format.is_pcm() && width >= 1 && width <= 4);
    if (!supported) return std::nullopt;
    // A trailing partial sample is dropped: 10 bytes at 24 bits give 3 samples, so 6 bytes out.
    const std::size_t count = bytes.size() / width;
    std::string out(count * 2, '\0');
    char* o = out.data();
    if (format.is_float()) {
        for (std::size_t i = 0; i < count; ++i) {
            float sample;
            std::memcpy(&sample, p + i * 4, 4);  // little-endian here
            const double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
            // The cast cuts towards zero: 0.5 becomes 16383, and -1.0 becomes -32767.
            put(o, static_cast<int>(clamped * 32767.0));
        }
    } else if (width == 1) {
        // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (std::size_t i = 0; i < count; ++i) put(o, (static_cast<int>(p[i]) - 128) * 256);
    } else if (width == 3) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* s = p + i * 3;
            // The three bytes fill the top of the word so that shifting back down extends the
            // sign: 00 00 80 gives -8388608, which put receives as -32768.
            const std::int32_t v =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 |
                                          static_cast<std::uint32_t>(s[1]) << 16 |
                                          static_cast<std::uint32_t>(s[2]) << 24) >>
                8;
            put(o, v >> 8);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t v;
            std::memcpy(&v, p + i * 4, 4);
            // Width 4 is all that is left here; the upper half is kept, so 0x12345678 becomes
            // 0x1234.
            put(o, v >> 16);
        }
    }
    return out;
}

std::string pcm16_wav_bytes(std::string_view samples, int channels, int sample_rate) {
    std::string h;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](std::uint16_t v) {
        h += static_cast<char>(v & 0xFF);
        h += static_cast<char>(v >> 8);
    };
    const auto data = static_cast<std::uint32_t>(samples.size());
    h += "RIFF";
    // The size leaves out the first 8 bytes of the 44-byte header: 4 bytes of samples give 40 in a
    // file of 48.
    u32(36 + data);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(sample_rate));
    // Bytes per second: 48000 Hz in stereo gives 192000.
    u32(static_cast<std::uint32_t>(sample_rate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    h += "data";
    u32(data);
    h.append(samples);
    return h;
}

}  // namespace quilmo::shell
