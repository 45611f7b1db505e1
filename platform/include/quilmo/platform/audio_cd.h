#pragma once
// Audio CDs through libcdio: the discs in the machine's drives, their tracks with
// the disc's CD-Text, and one track read with cd-paranoia into a WAV file. The
// drives looked in are those libcdio finds, or the devices and disc images (a cue
// sheet, say) that $QUILMO_CD_DEVICES lists, separated by colons.
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilmo::platform {

/// A failed read of a disc; what() is a sentence for the user.
struct AudioCdError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AudioCdTrack {
    int number = 0;         ///< the disc's own track number
    std::string title;      ///< CD-Text, else empty
    std::string performer;  ///< CD-Text, else empty
    long sectors = 0;       ///< length in CD sectors of 1/75 s
};

struct AudioCd {
    std::string device;                ///< what to open it by again
    std::string title;                 ///< the disc's CD-Text title, else empty
    std::string performer;             ///< the disc's CD-Text performer, else empty
    std::vector<AudioCdTrack> tracks;  ///< the audio tracks, in disc order
};

/// Every disc with at least one audio track, drive by drive. Drives without a
/// disc or that cannot be opened are left out.
std::vector<AudioCd> audio_cds();

/// Reads audio track `number` of the disc in `device` with cd-paranoia into a
/// 16-bit stereo 44.1 kHz WAV file at `destination`. Stops soon after `stop` is
/// set. Throws AudioCdError; no partial file is left behind.
void rip_audio_cd_track(const std::string& device, int number,
                        const std::filesystem::path& destination,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace quilmo::platform
