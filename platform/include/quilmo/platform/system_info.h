#pragma once
// What the machine says about itself: files below /proc, /sys and /etc read
// through one root that tests move onto a fake tree, and the host's identity
// (name, user, kernel).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

/// Where system files are read from: "/" unless a test set another root.
std::filesystem::path system_files_root();
/// Tests: read /proc, /sys and /etc below `root` instead; an empty path restores "/".
void set_system_files_root_for_testing(const std::filesystem::path& root);

/// A system file's path below the root ("/proc/cpuinfo" -> <root>/proc/cpuinfo).
std::filesystem::path system_file_path(std::string_view absolute_path);
/// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_system_file(std::string_view absolute_path);
/// The names in a system folder, in natural order ("thermal_zone2" before
/// "thermal_zone10"); empty when it cannot be listed.
std::vector<std::string> list_system_folder(std::string_view absolute_path);

/// The kernel's own name of itself (uname).
struct KernelIdentity {
    std::string name;     ///< "Linux"
    std::string release;  ///< "6.1.0-18-amd64"
    std::string version;  ///< "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
    std::string machine;  ///< "x86_64"
};
KernelIdentity kernel_identity();

/// The machine's host name; empty when it cannot be told.
std::string host_name();
/// The name of the user we run as: $USER, else the password database's entry.
std::string user_name();

/// When the root file system was made (its root folder's birth time), in seconds
/// since 1970; nothing when the file system does not keep it.
std::optional<std::int64_t> system_install_time();

}  // namespace quilmo::platform
