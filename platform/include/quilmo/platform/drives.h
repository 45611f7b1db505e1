#pragma once
// The machine's drives as a file manager lists them: the mount points of real
// file systems (the root always among them) with their kind, and the eject
// request a removable one answers.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::platform {

/// Numbered as the Windows drive-type codes the programs' tables use.
enum class DriveKind {
    Unknown = 0,
    Unavailable = 1,
    Removable = 2,
    Local = 3,
    Network = 4,
    Optical = 5,
    Ram = 6,
};

struct Drive {
    std::filesystem::path root;  // the mount point
    DriveKind kind = DriveKind::Unknown;
    std::string device;       // the mounted device ("/dev/sdb1"), or the source
    std::string file_system;  // "ext4", "vfat", "nfs4", ...
};

/// Mount points of block-device and network file systems, and the root; sorted by
/// their text, each once.
std::vector<Drive> drives();

/// The drive holding `path` (the longest mount point it lies below); nothing when
/// none does.
std::optional<Drive> drive_of(const std::filesystem::path& path);

/// Asks the desktop to eject the drive mounted at `root`: true when an eject was
/// started, false when the drive cannot be ejected. Throws std::runtime_error with
/// the reason ("The drive could not be found", ...).
bool eject_drive(const std::filesystem::path& root);

/// Tests: read the mount table from `mountinfo` (the /proc/self/mountinfo form) and
/// removable flags below `sys_block` instead of the system's; empty paths restore.
void set_drive_sources_for_testing(const std::filesystem::path& mountinfo,
                                   const std::filesystem::path& sys_block);

}  // namespace quilmo::platform
