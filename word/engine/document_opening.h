// Every document QuilmoWord opens becomes plain text with LF line ends: the
// dispatch by suffix (RTF also by content), the readers of source text, XML and
// presentations, the line tidy-up most readers end with, and the HTML page of
// Export as HTML.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

extern const std::vector<std::string> PLAIN_TEXT_EXTENSIONS;
extern const std::vector<std::string> SOURCE_TEXT_EXTENSIONS;
extern const std::vector<std::string> BRAILLE_ASCII_EXTENSIONS;
/// The 31 suffixes, sorted.
extern const std::vector<std::string> OPENABLE_DOCUMENT_EXTENSIONS;
extern const char* const OPENABLE_DOCUMENT_PATTERN;
/// A whole line "Page N" or "Slide N", white space after it allowed (PCRE2).
extern const char* const PAGE_MARKER_PATTERN;

inline constexpr const char* UNSUPPORTED_TYPE_MESSAGE = "This file type is not supported yet.";

/// Asks the user for a document's password (document type "PDF" or "Word
/// Document"); nothing on Cancel. Readers on a worker thread get one that asks on
/// the UI thread and waits.
using PasswordPrompt =
    std::function<std::optional<std::string>(const std::filesystem::path&, const std::string&)>;

/// The document's text; `braille_mode` "print" or "cells" for Braille files.
/// `stop` set (a cancelled opening) ends an office-suite reading early.
/// Throws std::runtime_error with the message for the user.
std::string extract_document_text(const std::filesystem::path& path,
                                  const std::string& braille_mode = "print",
                                  const PasswordPrompt& ask_password = {},
                                  const std::atomic<bool>* stop = nullptr);
/// Whether opening goes to a worker thread: not source text, or RTF by content.
bool document_open_needs_processing(const std::filesystem::path& path);
/// The suffix casefolded and trimmed; "" without one.
std::string document_suffix(const std::filesystem::path& path);
/// Whether the file's first 64 bytes, after ASCII white space, begin "{\rtf".
bool looks_like_rtf_document(const std::filesystem::path& path);

std::string read_plain_document(const std::filesystem::path& path);
std::string xml_text_from_bytes(std::string_view data);
std::string read_xml_document(const std::filesystem::path& path);
std::string read_powerpoint_document(const std::filesystem::path& path);

/// normalize_basic_text, lines split at runs of three or more white-space
/// characters, spaces squeezed, no blank line first or twice, trimmed.
std::string collapse_and_split_lines(std::string_view text);

/// A complete UTF-8 HTML page showing the text with its line breaks.
std::string text_to_html_document(std::string_view text);

/// Word automation's stand-in: the office suite's text of the file, tidied.
/// Throws std::runtime_error ("Word automation is not available." without it,
/// "The Word document could not be read." for a failure or text that is not text).
std::string read_word_via_com(const std::filesystem::path& path,
                              const std::atomic<bool>* stop = nullptr);

/// Whether decoded text reads as text: not one in twenty of its visible characters
/// is private-use, a replacement mark, a control or a noncharacter, as in bytes
/// that were never text read as UTF-16.
bool reads_as_text(std::string_view text);

}  // namespace quilmo::word
