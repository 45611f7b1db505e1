// Reading Markdown files and the one conversion call: read, parse, write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {

/// A failure the user sees: its message is readable as it stands.
struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr const char* NO_CONTENT_MESSAGE =
    "The Markdown file does not contain any convertible content.";
inline constexpr const char* UNKNOWN_FORMAT_MESSAGE = "Unknown output format.";

/// Bytes as text: UTF-8 (byte-order mark dropped), else Windows-1252, else UTF-8 with
/// every invalid sequence replaced by U+FFFD.
std::string decode_markdown_bytes(std::string_view bytes);

/// The text of a Markdown file; throws ConversionError with the system's reason.
std::string read_markdown_file(const std::filesystem::path& path);

/// Replaces the file at `path` with `bytes` through a temporary file in its folder;
/// throws ConversionError with the system's reason.
void write_output_file(const std::filesystem::path& path, std::string_view bytes);

/// The parser and the two writers a conversion runs with.
struct MarkdownConverter {
    std::vector<MarkdownBlock> (*parse)(std::string_view text);
    std::string (*to_html)(const std::vector<MarkdownBlock>& blocks, std::string_view title);
    void (*write_docx)(const std::vector<MarkdownBlock>& blocks, const std::filesystem::path& path);
};

/// The engine's own parser and writers.
const MarkdownConverter& engine_converter();

/// Converts one Markdown file to "html" or "docx"; returns the number of blocks.
std::size_t convert_markdown(const std::filesystem::path& input_path,
                             const std::filesystem::path& output_path,
                             std::string_view output_format,
                             const MarkdownConverter& converter = engine_converter());

}  // namespace quilmo::format_shifter
