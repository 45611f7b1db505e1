// QuilmoDiary's start: its switches and command word, the data file (with an
// older one beside the program moved in once), an empty data file where none
// is, the instance port and the start-up entry.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/data_files.h"

namespace quilmo::diary {

struct StartupSwitches {
    bool startup_hidden = false;
    /// `restore`, `new_appointment` or `new_task`.
    std::string command_word = "restore";
};

StartupSwitches read_switches(const std::vector<std::string>& arguments);

/// The running program, absolute with links resolved.
std::filesystem::path app_entry_path();

/// The data file in the configured folder; in the default folder with none yet,
/// an older `quilmo_diary_data.json` or `quilmo_diary_advanced_data.json` in the
/// program folder is moved in (and used where it lies when the move fails).
std::filesystem::path resolve_data_file(const std::filesystem::path& program_folder);

/// Writes an empty diary where there is no file; an existing one is left alone.
[[nodiscard]] shell::SaveResult ensure_data_file(const std::filesystem::path& path);

std::uint16_t instance_server_port(const std::filesystem::path& program_path);

inline constexpr const char* STARTUP_ENTRY_NAME = "QuilmoDiary";
/// The older batch launcher, removed whenever the entry is written or removed.
inline constexpr const char* LEGACY_STARTUP_LAUNCHER = "QuilmoDiary Startup.cmd";

/// Throws shell::StartupEntryError.
std::filesystem::path create_startup_launcher(const std::filesystem::path& program_path);
void remove_startup_launcher();

}  // namespace quilmo::diary
