// A program's entry in the desktop's autostart folder (the Windows Startup
// shortcut's counterpart): `<name>.desktop` starting the program with its
// arguments, written atomically and checked by the desktop's rules.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilmo::shell {

struct StartupEntryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
std::filesystem::path startup_folder();
std::filesystem::path startup_entry_path(const std::string& name);

/// Replaces the entry (and removes the older launchers named in `legacy_files`);
/// throws StartupEntryError with the cause.
std::filesystem::path write_startup_entry(const std::string& name,
                                          const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& legacy_files = {});
/// Removes the entry and the older launchers; throws StartupEntryError.
void remove_startup_entry(const std::string& name,
                          const std::vector<std::string>& legacy_files = {});

}  // namespace quilmo::shell
