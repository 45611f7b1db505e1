// Captured audio turned into 16-bit PCM for a WAV file: the capture formats the
// recorders meet (32-bit float and 8-, 16-, 24- and 32-bit PCM), by one rule each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilmo::platform {
struct NativeAudioFormat;
}

namespace quilmo::shell {

inline constexpr const char* SUBFORMAT_PCM = "{00000001-0000-0010-8000-00AA00389B71}";
inline constexpr const char* SUBFORMAT_IEEE_FLOAT = "{00000003-0000-0010-8000-00AA00389B71}";

/// A capture's mix format as Windows describes one.
struct MixFormat {
    int channels = 2;
    int sample_rate = 48000;
    int bits_per_sample = 16;
    int block_align = 4;
    int format_tag = 1;  // 1 PCM, 3 IEEE float, 7 mu-law, 65534 extensible
    std::string sub_format;
    bool is_float() const;
    bool is_pcm() const;
    int bytes_per_sample() const;
};

/// The mix format of what an endpoint runs.
MixFormat mix_format_of(const platform::NativeAudioFormat& native);

/// Interleaved little-endian signed 16-bit samples; nullopt for a format other than
/// 32-bit float and 8-, 16-, 24- and 32-bit PCM.
std::optional<std::string> convert_to_pcm16(std::string_view bytes, const MixFormat& format);

/// A standard PCM WAV file of 16-bit samples.
std::string pcm16_wav_bytes(std::string_view samples, int channels, int sample_rate);

}  // namespace quilmo::shell
