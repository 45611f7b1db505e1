// The suite's Braille status file: the last status message, which a screen-reader
// script puts on the braille display.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/variant.h"

namespace quilmo::shell {

/// $QUILMO_BRAILLE_STATUS_FILE, else the variant's file mapped to this machine.
std::filesystem::path braille_status_file(const SpeechVariant& v);

/// The file's bytes for a message: trimmed, line breaks as CR LF, UTF-16LE with a
/// byte-order mark, no final line break.
std::string braille_status_bytes(std::string_view message);

/// Replaces the file with the message, creating its folder; throws on failure.
void write_braille_status_file(const std::filesystem::path& file, std::string_view message);

}  // namespace quilmo::shell
