// Where QuilmoCuts keeps its data: the default folder (the environment variable,
// the portable layout or the suite's folder), the pointer to a moved folder, and
// moving the data there and back, all on the shell's data-location road.
#pragma once

#include <filesystem>
#include <string>

#include "shell/variant.h"

namespace quilmo::cuts {

inline constexpr const char* POINTER_FILE = "data_location.json";
inline constexpr const char* DATA_DIR_ENV = "QUILMOCUTS_DATA_DIR";

class DataLocation {
  public:
    /// The folder in force as the record's pointer names it, else the default.
    explicit DataLocation(const shell::DataLocationVariant& v);

    const std::filesystem::path& default_data_dir() const { return default_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path pointer_file() const;

    /// The folder in force afterwards. Throws std::runtime_error on failure, and
    /// shell::DataLocationError for an empty or relative location or a move into
    /// the data folder itself.
    std::filesystem::path change_data_location(const std::string& selected);
    std::filesystem::path restore_default_data_location();

  private:
    shell::DataLocationVariant variant_;
    std::filesystem::path default_;
    std::filesystem::path folder_;
};

/// The chosen folder itself when it is named QuilmoCuts, <it>/QuilmoCuts when it
/// is named QuilmoData, else <it>/QuilmoData/QuilmoCuts.
std::filesystem::path resolve_quilmo_data_folder(const std::string& selected);

}  // namespace quilmo::cuts
