// The data folder (default, or the one a pointer file names), the path text
// every typed path goes through, and the two JSON routines for every JSON file
// the program keeps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"

namespace quilmo::social {

// ---- path text ----
/// Trimmed, quotes stripped from each end (double, then single), %VAR% and a
/// leading ~ expanded.
std::filesystem::path clean_typed_path(std::string_view value);
/// The path as files are told apart here: absolute and exact (never case-folded).
std::string normalized_path_text(const std::filesystem::path& path);
bool same_path(const std::filesystem::path& left, const std::filesystem::path& right);
/// One safe file or folder name: runs of other than [A-Za-z0-9_.-] become "_",
/// dots and underscores trimmed from both ends, "default" when nothing is left.
std::string safe_cache_name(std::string_view value);

// ---- data location ----
/// ...\QuilmoData\QuilmoSocial for a folder the user picked.
std::filesystem::path resolve_custom_data_folder(const std::filesystem::path& selected_folder);
/// The pointer's folder, else the default folder; it need not exist.
std::filesystem::path read_data_folder();
/// Writes the pointer, or deletes it for no folder or the default one.
void save_data_folder_pointer(const std::filesystem::path& data_folder);
/// read_data_folder(), created (0700) with its Cache and Settings folders.
std::filesystem::path ensure_data_folder();
/// Why the typed data location cannot take the data now in `current`, as the
/// sentence the user reads: empty, not a full path, a file, inside the current
/// folder or holding it. Nothing when it can, or when it names `current`.
std::optional<std::string> data_location_refusal(const std::filesystem::path& current,
                                                 std::string_view typed);
/// Merges the data into a new folder; every file it overwrites, at any depth,
/// is first copied aside as <name>.backup-<unix seconds>. A destination inside
/// the source is not copied into itself. Failures are thrown.
void copy_data_contents(const std::filesystem::path& source,
                        const std::filesystem::path& destination);

// ---- JSON ----
/// The file's JSON value, whatever its type; `fallback` for a missing file, a
/// read error, a byte-order mark, text that is not UTF-8 or not JSON. A file
/// that is there but unusable is set aside first (the kit's read road).
nlohmann::ordered_json load_json(const std::filesystem::path& path,
                                 const nlohmann::ordered_json& fallback);
/// The same read with its outcome, for callers that tell the user of a file set
/// aside (shell::set_aside_notice) or need a shape.
shell::DataFileRead read_json(const std::filesystem::path& path,
                              shell::JsonShape shape = shell::JsonShape::Any);
/// The JSON text of save_json's files: two-space indentation, \u escapes for
/// everything outside ASCII, CR LF line ends, no final line end.
std::string json_file_text(const nlohmann::ordered_json& data);
/// Writes json_file_text to <name>.tmp-<32 hex digits> in the same folder (made
/// with its parents) and renames it over the target. Failures are thrown.
void save_json(const std::filesystem::path& path, const nlohmann::ordered_json& data);
/// save_json on the kit's save road: the failure is logged and handed back.
shell::SaveResult save_json_file(const std::filesystem::path& path,
                                 const nlohmann::ordered_json& data);

}  // namespace quilmo::social
