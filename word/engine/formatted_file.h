// The Quilmo formatted file: the bold, italic, underline, face, size, indent and
// alignment of a plain-text document, kept as JSON in the data folder and found
// again by the document's path and the hash of its text.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "word/engine/style_source.h"

namespace quilmo::word {

inline constexpr const char* QUILMO_FORMAT_FOLDER_NAME = "Formatted Files";
inline constexpr const char* QUILMO_FORMAT_SUFFIX = ".quilmoformat";
inline constexpr const char* FORMATTED_FILE_SAVE_FAILED =
    "Quilmo formatted file could not be saved";

/// <data folder>/Formatted Files/<document key>.quilmoformat
std::filesystem::path quilmo_format_file_path(const std::filesystem::path& document,
                                              const std::filesystem::path& data_folder);
/// The document's own path with .quilmoformat appended.
std::filesystem::path legacy_quilmo_format_file_path(const std::filesystem::path& document);
/// Primary, then legacy (once when they are the same).
std::vector<std::filesystem::path> quilmo_format_file_paths_for_read(
    const std::filesystem::path& document, const std::filesystem::path& data_folder);
/// Whether the suffix is one of the source-text types.
bool quilmo_format_file_allowed(const std::filesystem::path& document);
/// SHA-256 hex of the UTF-8 text.
std::string quilmo_text_hash(std::string_view text);

/// The formatted-file object of the LF text as the source reads it.
nlohmann::ordered_json collect_quilmo_format_data(const std::filesystem::path& document,
                                                  std::string_view text, StyleSource& source);
/// Its bytes: two-space indentation, non-ASCII escaped, CR LF.
std::string quilmo_format_bytes(const nlohmann::ordered_json& data);

/// The object of the first readable location whose text_sha256 is the text's;
/// null when there is none.
nlohmann::ordered_json read_quilmo_format_data(const std::vector<std::filesystem::path>& locations,
                                               std::string_view text);

/// Applies the ranges of a list (each {start, end, style}) clamped to the text's
/// length, in order; false at the first that cannot be used (those before stay).
using ApplyStyle = std::function<void(long start, long end, const nlohmann::ordered_json& style)>;
bool apply_style_ranges(const nlohmann::ordered_json& ranges, long text_length,
                        const ApplyStyle& apply);

/// Code points of UTF-8 text.
long text_length_in_characters(std::string_view text);

}  // namespace quilmo::word
