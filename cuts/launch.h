// Launching a cut: command-line file targets, the existence tests and the four
// ways a cut opens (a web address, a file, a file with its program, a folder).
// Everything starts by argument vector or through the desktop's default
// handlers; nothing passes through a shell.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cuts/cut_item.h"

namespace quilmo::cuts {

/// A file target written as a command line: the program, its parameter line (the
/// pieces before the file and the file, joined by the C runtime's rules), the
/// file's folder and the file.
struct FileLaunchCommand {
    std::string application;
    std::string parameters;
    std::string working_dir;
    std::string file_path;
};

/// The trimmed text split as the Windows shell splits a command line.
std::vector<std::string> windows_command_line_to_args(std::string_view text);
/// The command a file target holds, or nothing for a plain path or when no tail
/// of it names an existing file (the longest tail that does wins).
std::optional<FileLaunchCommand> parse_file_launch_command(std::string_view target);
bool file_cut_target_exists(std::string_view target);
/// The cleaned path when it exists, else the command's file, else the cleaned path.
std::string file_cut_target_path(std::string_view target);
/// A web cut always exists; a file cut by file_cut_target_exists; a folder cut
/// when its cleaned path exists.
bool target_exists(const CutItem& cut);

inline constexpr const char* FOLDER_METHOD_EXPLORER = "explorer";
inline constexpr const char* FOLDER_METHOD_FILE_MANAGER = "quilmo_file_manager";
inline constexpr const char* FILE_MANAGER_NOT_FOUND =
    "Quilmo File Manager was not found. Opening in the desktop's file manager.";

/// A launch that failed, with the text the user is shown.
struct LaunchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Launcher {
  public:
    using Announce = std::function<void(const std::string&)>;
    /// `program_folder` is the folder of the running program (its own tree is
    /// searched for QuilmoFileManager); `announce` speaks a notice.
    Launcher(std::filesystem::path program_folder, Announce announce);

    /// Opens by kind; throws LaunchError.
    void open(const CutItem& cut, const std::string& folder_method);
    void open_web(const CutItem& cut);
    void open_file(const CutItem& cut);
    void open_folder(const CutItem& cut, const std::string& folder_method);

    /// QuilmoFileManager on the folder: an installed or own-tree copy, else qfm
    /// from PATH; false when none started.
    bool launch_quilmo_file_manager(const std::string& folder);
    /// The existing copies that may be started, in order: under the install root,
    /// then in the program's own tree; a file or folder others can write is skipped.
    std::vector<std::filesystem::path> quilmo_file_manager_candidates() const;

  private:
    std::filesystem::path program_folder_;
    Announce announce_;
};

}  // namespace quilmo::cuts
