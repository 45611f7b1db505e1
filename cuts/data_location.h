// Where QuilmoCuts keeps its data: the default folder (the environment variable,
// the portable layout or the suite's folder), the pointer to a moved folder, and
// moving the data there and back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quilmo::cuts {

inline constexpr const char* POINTER_FILE = "data_location.json";
inline constexpr const char* DATA_DIR_ENV = "QUILMOCUTS_DATA_DIR";

class DataLocation {
  public:
    /// `program_folder` decides the portable layout.
    explicit DataLocation(const std::filesystem::path& program_folder);

    const std::filesystem::path& default_data_dir() const { return default_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path pointer_file() const { return default_ / POINTER_FILE; }

    std::optional<std::filesystem::path> read_location_pointer() const;
    void save_location_pointer(const std::filesystem::path& folder) const;
    void clear_location_pointer() const;

    /// The folder in force afterwards; throws std::runtime_error on failure.
    std::filesystem::path change_data_location(const std::string& selected);
    std::filesystem::path restore_default_data_location();

  private:
    std::filesystem::path default_;
    std::filesystem::path folder_;
};

/// The chosen folder itself when it is named QuilmoCuts, <it>/QuilmoCuts when it
/// is named QuilmoData, else <it>/QuilmoData/QuilmoCuts.
std::filesystem::path resolve_quilmo_data_folder(const std::string& selected);
/// "<file>.<%Y%m%d-%H%M%S>.bak" beside the file.
std::filesystem::path backup_path(const std::filesystem::path& path);
/// Copies the folder's files and sub-folders (never a pointer file), keeping their
/// times; an existing file is left alone, or with `overwrite` backed up and replaced.
void copy_data_folder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      bool overwrite);

}  // namespace quilmo::cuts
