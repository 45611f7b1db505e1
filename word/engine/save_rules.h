// Which documents Save writes in place, the name and folder Save As offers, and
// the suffix the chosen file type gives a typed name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::word {

/// The source-text types and .docx.
extern const std::vector<std::string> WRITABLE_EXTENSIONS;
bool is_writable_document(const std::filesystem::path& path);

inline constexpr const char* SAVE_FAILED_MESSAGE = "The document could not be saved.";
inline constexpr const char* SAVE_FAILED_SPOKEN = "Document could not be saved";
inline constexpr const char* SAVING_WORD_DOCUMENT = "Saving Word document";
inline constexpr const char* SAVING_WORD_STILL_WORKING = "Saving Word document is still working";
inline constexpr const char* SAVE_DOCUMENT_DIALOG = "Save document dialog";
inline constexpr int SAVE_PROGRESS_INTERVAL_MS = 20000;

/// The typed path after OK in the standard dialog with the filter at `filter_index`
/// (the save formats, then All files): a missing or other suffix becomes the
/// format's; with All files it stays as typed.
std::filesystem::path path_for_save_filter(const std::filesystem::path& path, int filter_index);

/// The name Save As offers.
std::string save_as_default_filename(const std::optional<std::filesystem::path>& path,
                                     std::string_view suggested_filename,
                                     const nlohmann::ordered_json& settings, std::string_view text);
/// The folder Save As starts in ("" for none).
std::string save_dialog_default_dir(const std::optional<std::filesystem::path>& path,
                                    const nlohmann::ordered_json& settings);
/// The save format index of the name's suffix, else of the default save format.
int save_dialog_default_filter_index(std::string_view default_filename,
                                     const nlohmann::ordered_json& settings);
/// The first non-empty line as a file name: forbidden characters as spaces, white
/// space collapsed, outer spaces and dots gone, at most 80 characters.
std::string first_line_file_name(std::string_view text);

}  // namespace quilmo::word
