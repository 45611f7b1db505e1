// A timeline as a plain-text file: its name, a rule of "=", one numbered line
// per item with the eight column texts named, "No items." when none had text.
// UTF-8 without a byte-order mark, CR LF line ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"
#include "social/timeline/row_text.h"

namespace quilmo::social {

inline constexpr const char* EXPORT_TIMELINE_TITLE = "Export timeline";
inline constexpr const char* EXPORT_FILE_FILTER = "Text files (*.txt)|*.txt";
inline constexpr const char* ALL_TIMELINES_EXPORT_NAME = "QuilmoSocial All Timelines";

/// "<column>: <text>" for each non-empty column in the fixed order, joined by ", ";
/// "" for an item without a post record.
std::string export_item_text(const RowContext& context, const nlohmann::ordered_json& item);
/// One timeline's block, CR LF line ends, no line end after the last line.
std::string timeline_export_text(const RowContext& context, const std::string& name,
                                 const nlohmann::ordered_json& items);
/// The blocks separated by one empty line, the whole trimmed.
std::string join_timeline_exports(const std::vector<std::string>& blocks);
/// "QuilmoSocial <timeline name>": the default name of one timeline's export.
std::string timeline_export_name(const std::string& timeline);
/// The file name offered: the default name with each run of <>:"/\|?* made one
/// space, trimmed ("QuilmoSocial" when empty), then " YYYY-mm-dd HHMM.txt" in
/// local time.
std::string export_file_name(
    std::string_view default_name,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
/// Writes the text as it stands; the failure's reason for "Could not export timeline. ".
shell::SaveResult write_export_file(const std::filesystem::path& file, const std::string& text);

}  // namespace quilmo::social
