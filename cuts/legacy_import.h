// The import of earlier cuts: file and folder cuts from the add-on's
// QuilmoCuts.ini files and web cuts from Internet shortcut (.url) favourites.
// An import only adds cuts whose kind and target are new.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cuts/cut_item.h"

namespace quilmo::base {
class IniFile;
}

namespace quilmo::cuts {

struct LegacySources {
    std::vector<std::filesystem::path> cut_files;        // tried in order
    std::vector<std::filesystem::path> favourites_dirs;  // searched in order
};

/// The first "Import Requirements" folder in `program_folder` or above it.
std::optional<std::filesystem::path> legacy_import_requirements_dir(
    const std::filesystem::path& program_folder);
/// The earlier files at their fixed places and in the Import Requirements folder.
LegacySources legacy_sources(const std::filesystem::path& program_folder);

/// The file read by the earlier scripts' rules; nothing when any rule is broken.
std::optional<base::IniFile> read_ini_file(const std::filesystem::path& path);
/// (kind, name) of a line of section FolderQuilmoCuts or QuilmoCuts.
std::pair<std::string, std::string> legacy_kind_and_name_from_ini_option(const std::string& section,
                                                                         const std::string& option);
std::vector<CutItem> legacy_file_and_folder_items(const std::vector<std::filesystem::path>& files);
std::string url_from_shortcut(const std::filesystem::path& path);
std::vector<CutItem> legacy_web_items(const std::vector<std::filesystem::path>& folders);
std::vector<CutItem> legacy_quilmocuts_items(const LegacySources& sources);

/// (kind, target) case-folded; the target trimmed (web) or in normal path form.
std::pair<std::string, std::string> import_duplicate_key(const CutItem& cut);
/// Appends the candidates whose key is new to `items`; (added, skipped).
std::pair<size_t, size_t> add_new_candidates(std::vector<CutItem>& items,
                                             const std::vector<CutItem>& candidates);

}  // namespace quilmo::cuts
