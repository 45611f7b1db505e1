#pragma once
// Shortcuts (Startup entry, desktop and preset launchers) as freedesktop
// .desktop files: Exec= quoted per the Desktop Entry rules, so arguments from
// outside (stream addresses, file names) stay single arguments.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

struct ShellLink {
    std::filesystem::path target;        ///< the program (absolute path or name on PATH)
    std::vector<std::string> arguments;  ///< passed one by one, never through a shell
    std::filesystem::path working_folder;
    std::string name;         ///< Name=; the file's stem when empty
    std::string description;  ///< Comment=
    std::filesystem::path icon;
};

/// `<folder>/<name>.desktop` for a Windows shortcut name such as "Preset1.lnk"
/// or "Quilmo Media Centre" (a .lnk or .url extension is replaced).
std::filesystem::path shell_link_path(const std::filesystem::path& folder, std::string_view name);

/// Writes (or replaces) the launcher atomically, mode 0755 as desktops require to
/// trust it. Throws std::runtime_error naming the file.
void write_shell_link(const std::filesystem::path& path, const ShellLink& link);

/// Reads a launcher back; nullopt when missing or not a launcher.
std::optional<ShellLink> read_shell_link(const std::filesystem::path& path);

/// The Exec= value (before key-file escaping) for a program and its arguments.
std::string desktop_exec_command(const std::vector<std::string>& argv);
/// What an entry's own field codes stand for: %i (the icon), %c (the name in the
/// user's language) and %k (the entry's file).
struct DesktopExecFields {
    std::string icon;
    std::string name;
    std::string entry_file;
};

/// Splits an Exec= value (after key-file unescaping) back into argv; %i, %c and %k
/// take `fields`, the file and address codes such as %f are dropped, %% reads as %
/// and a lone % stays itself. nullopt when the quoting is broken.
std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view exec,
                                                           const DesktopExecFields& fields = {});

/// A freedesktop application entry as a launch menu reads it.
struct DesktopEntry {
    std::string type;        ///< Type= ("Application", "Link", ...)
    std::string name;        ///< Name= in the user's language, else Name=
    std::string plain_name;  ///< Name= itself
    std::string comment;
    std::vector<std::string> argv;  ///< Exec= split by the Desktop Entry rules; empty without
    std::filesystem::path working_folder;
    std::filesystem::path icon;
    bool hidden = false;      ///< Hidden=true: the entry counts as deleted
    bool no_display = false;  ///< NoDisplay=true: not to be shown in menus
};

/// Reads the [Desktop Entry] group of a file; nullopt when it cannot be read.
/// `locale` is a POSIX locale name ("de_DE.UTF-8@euro"); empty takes LC_ALL,
/// LC_MESSAGES or LANG.
std::optional<DesktopEntry> read_desktop_entry(const std::filesystem::path& path,
                                               std::string_view locale = {});

}  // namespace quilmo::platform
