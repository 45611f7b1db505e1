/*
 * Finds the status file's path, encodes a message into its bytes and replaces the file with them.
 * The encoding is separate from the writing, so the bytes can be had without touching the disk.
 */
#include "shell/braille_status.h"

#include <cstdlib>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/text.h"

namespace quilmo::shell {

std::filesystem::path braille_status_file(const SpeechVariant& v) {
    // A variable set to an empty string counts as unset.
    if (const char* over = std::getenv("QUILMO_BRAILLE_STATUS_FILE"); over && *over) return over;
    return platform::map_windows_path(v.braille_status_file_windows);
}

std::string braille_status_bytes(std::string_view message) {
    const std::string_view trimmed = base::trim_view(message);
    std::string crlf;
    crlf.reserve(trimmed.size() + 8);
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == '\r') {
            // Skips the LF of a CR LF pair, which would otherwise give a second break: "a\r\n\nb"
            // holds two breaks, not three.
            if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
            crlf += "\r\n";
        } else if (c == '\n') {
            crlf += "\r\n";
        } else {
            crlf += c;
        }
    }
    return base::utf16le_with_bom(base::utf8_to_utf16(crlf));
}

void write_braille_status_file(const std::filesystem::path& file, std::string_view message) {
    std::filesystem::create_directories(file.parent_path());
    base::atomic_write_file(file, braille_status_bytes(message));
}

}  // namespace quilmo::shell
