// RTF read by a small parser of our own that keeps the text and drops fonts,
// colours, styles, pictures, fields, headers and footers; the office suite reads
// what the parser finds no text in.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::word {

/// `stop` set (a cancelled opening) ends the office suite's reading early.
std::string read_rtf_document(const std::filesystem::path& path,
                              const std::atomic<bool>* stop = nullptr);
std::string rtf_text_from_raw(std::string_view raw);
std::string clean_rtf_extracted_text(std::string_view text);
/// Two hex digits as one Windows-1252 character; U+FFFD for an undefined byte; a
/// space for digits that are not hexadecimal.
std::string decode_rtf_hex_escape(std::string_view value);
/// The character of a decimal code (65536 added to a negative one).
std::optional<std::string> decode_rtf_unicode_value(std::string_view value);

}  // namespace quilmo::word
