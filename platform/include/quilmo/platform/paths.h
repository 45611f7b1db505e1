#pragma once
// Where things live: the suite's data root, program install folders, the user's
// known folders, the runtime folder, drives, the locale name, and file identity.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

/// Per-user folder for sockets and lock files: $XDG_RUNTIME_DIR, else
/// /tmp/quilmo-<uid> (created 0700; refused if another user owns it).
std::filesystem::path runtime_folder();

/// The user's private cache folder: $XDG_CACHE_HOME/quilmo, else ~/.cache/quilmo,
/// made 0700 when missing; throws std::runtime_error when it cannot be made or
/// another user owns it.
std::filesystem::path user_cache_folder();

/// The suite's data root: $QUILMO_DATA_ROOT, default $HOME/QuilmoData.
std::filesystem::path data_root();

/// The folder holding the programs' install folders: $QUILMO_APPS_DIR, else the
/// parent of the running executable's folder (build/bin -> build).
std::filesystem::path apps_dir();

/// A program's install folder: apps_dir()/<name>, or the running executable's own
/// folder when that is where the build put every program (build/bin).
std::filesystem::path program_install_folder(std::string_view name);

/// Maps the Windows paths programs name to this machine:
/// `C:\QuilmoData\...` (any case) -> data_root()/...,
/// `C:\Program Files\QuilmoData\QuilmoApps\<P>\...` -> apps_dir()/<P>/...,
/// other `C:\Program Files\QuilmoData\...` -> beside apps_dir() (its parent),
/// the JAWS 2026 English SOUNDS folder -> the stand-in screen reader's sounds
/// ($QUILMO_JAWS_SOUNDS_DIR, else $XDG_DATA_HOME/quilmo-screenreader/SOUNDS),
/// `C:\Windows\Media` -> /usr/share/sounds/alsa.
/// Backslashes become separators; anything else comes back unchanged otherwise.
std::filesystem::path map_windows_path(std::string_view windows_path);

enum class KnownFolder {
    Desktop,
    Documents,
    Music,
    Downloads,
    Pictures,
    Videos,
    Startup,       // ~/.config/autostart
    StartMenu,     // ~/.local/share/applications
    AppData,       // $XDG_CONFIG_HOME or ~/.config
    LocalAppData,  // $XDG_DATA_HOME or ~/.local/share
    ProgramFiles,  // apps_dir()
    Home,
    Temp,
    AllUsersStartup,  // the first of $XDG_CONFIG_DIRS /autostart, else /etc/xdg/autostart
};

/// A known folder; XDG user folders come from user-dirs.dirs, else $HOME/<English name>.
std::filesystem::path known_folder(KnownFolder folder);

/// Mount points of real (block-device or network) file systems, from /proc/mounts.
std::vector<std::filesystem::path> drive_list();

/// The user's locale as a BCP 47 name from LC_ALL, LC_MESSAGES or LANG:
/// "en_GB.UTF-8" -> "en-GB"; "C", "POSIX" or nothing -> "" (no region known).
std::string user_locale_name();

/// Absolute, lexically normalised, symlinks resolved where the path exists.
/// Exact: never case-folded (Linux names differing in case are different files).
std::string path_key(const std::filesystem::path& path);

/// Whether two paths name the same file by path_key().
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

/// The running executable (/proc/self/exe).
std::filesystem::path executable_path();

}  // namespace quilmo::platform
