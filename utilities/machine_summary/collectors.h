// The machine report's material: section commands run by argv with a time limit,
// and what /proc, /sys, /etc, dpkg and the autostart folders say about the
// machine. No collector fails: a missing tool, a time limit or an unreadable file
// becomes text in the report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::machine_summary {

/// One row of a report table: its values by column name.
using Record = std::map<std::string, std::string>;
/// Named values in their order (a summary record, a list-form item).
using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr int DEFAULT_COMMAND_TIMEOUT = 90;

/// The command's trimmed output, then "Errors:" and its trimmed error output when
/// there is any; "No output returned." when both are empty; "Timed out after <n>
/// seconds." at the limit; "Could not run command: <reason>" when it cannot start.
std::string run_command(const std::vector<std::string>& arguments,
                        int timeout_seconds = DEFAULT_COMMAND_TIMEOUT);

/// "<pre>", the escaped text, "</pre>".
std::string pre_block(std::string_view text);
/// "<n> bytes" below 1024, else one decimal and KB, MB, GB or TB.
std::string format_bytes(std::uint64_t value);

/// Rows under their column names, padded to the widest cell, with a rule of
/// hyphens under the names; trailing blanks removed.
std::string format_table(const std::vector<std::string>& columns,
                         const std::vector<std::vector<std::string>>& rows);
/// Each record as "Name : value" lines with the names padded, records apart by
/// an empty line.
std::string format_list(const std::vector<Fields>& items);

/// Installed packages as dpkg records them ("Name", "Version", "Publisher",
/// "Install date", "Install location", "Scope"), sorted by name ignoring case.
std::vector<Record> collect_installed_apps();
/// Mounted drives ("Drive", "Total", "Used", "Free"), by mount point.
std::vector<Record> collect_drive_info();
/// Thermal zones, fans and temperature probes from sysfs.
std::string collect_temperature_info();
/// Batteries and power supplies from sysfs, and the separate battery report when
/// a tool for it exists.
std::string collect_battery_info(const std::filesystem::path& report_dir, const std::string& stamp);
/// Programs started at sign-in from the autostart folders, in the table form.
std::string collect_startup_commands();
/// The firmware's own record (BIOS) and the computer's (maker, model) from DMI.
std::string collect_bios();
std::string collect_computer_system();
/// The memory figures the kernel keeps.
std::string collect_memory_chips();
/// Package installations and upgrades from dpkg's log.
std::string collect_hotfixes();
/// DirectX diagnostics: empty text, as this system has no such tool.
std::string collect_dxdiag();

/// Fields of an os-release file (KEY=value, quotes removed).
std::map<std::string, std::string> parse_os_release(std::string_view text);

}  // namespace quilmo::machine_summary
