/*
 * Opens cuts and tells whether their targets exist. Launcher::open picks a route by kind: web
 * addresses, plain files and, by default, folders go to the desktop's handlers, while a file
 * target written as a command line starts as a child process. parse_file_launch_command tells a
 * command line from a path for both the existence tests and open_file, so they agree on what a
 * target means. start_detached reports failure as a number, and the open methods turn a final
 * failure into LaunchError.
 */
#include "cuts/launch.h"

#include <set>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/ms_command_line.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::cuts {

namespace {

constexpr const char* INSTALLED_FILE_MANAGER =
    R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoFileManager\QuilmoFileManager)";
constexpr const char* FILE_MANAGER_COMMAND = "qfm";

std::string parent_of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// Tests the group and other write bits: mode 0755 gives false, 0775 true, and a folder with 1777
// false through the sticky bit. A status that cannot be read counts as writable, so the caller
// leaves that copy out.
bool writable_by_others(const fs::path& path) {
    std::error_code ec;
    const fs::perms p = fs::status(path, ec).permissions();
    if (ec) return true;
    // Others cannot replace what lies in a sticky folder such as /tmp.
    if (fs::is_directory(path, ec) && (p & fs::perms::sticky_bit) != fs::perms::none) return false;
    return (p & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
}

// The program as ShellExecute would find it: a path as written, else on PATH.
bool program_found(const std::string& application) {
    if (application.find('/') != std::string::npos) return is_regular_file(application);
    for (const std::string& folder : base::split(base::env("PATH"), ':')) {
        // Joining an empty PATH entry with the name would test it in the current folder, so such
        // entries are passed over.
        if (folder.empty()) continue;
        std::error_code ec;
        const fs::path candidate = fs::path(folder) / application;
        if (fs::is_regular_file(candidate, ec)) return true;
    }
    return false;
}

// Starts a detached child; 0, or the shell's error number.
int start_detached(const std::vector<std::string>& argv, const std::string& folder) {
    // Tested before the start so that a missing program gets the file-not-found number; a standard
    // exception from the start itself becomes access denied, whatever its cause.
    if (argv.empty() || !program_found(argv[0])) return platform::SHELL_ERROR_FILE_NOT_FOUND;
    try {
        platform::SpawnOptions options;
        if (is_folder(folder)) options.working_folder = folder;
        options.new_process_group = true;
        platform::ChildProcess child(argv, options);
        child.detach();
        return 0;
    } catch (const std::exception&) {
        return platform::SHELL_ERROR_ACCESS_DENIED;
    }
}

bool is_http_address(const std::string& target) {
    const std::string t = base::trim(target);
    return base::istarts_with(t, "http://") || base::istarts_with(t, "https://");
}

}  // namespace

std::vector<std::string> windows_command_line_to_args(std::string_view text) {
    return base::command_line_to_argv(base::trim(text));
}

// Looks for a file name at the end of the line, trying longer tails first, so names with spaces
// need no quotes. With editor /n My Notes.txt the pieces are editor, /n, My and Notes.txt; k = 1
// tests "/n My Notes.txt" and k = 2 tests "My Notes.txt". If that file exists, editor is the
// application and the parameters are /n and the file.
std::optional<FileLaunchCommand> parse_file_launch_command(std::string_view target) {
    const std::string trimmed = base::trim(target);
    if (trimmed.empty()) return std::nullopt;
    // An existing path wins before any splitting; otherwise a plain path with spaces could be read
    // as a program and its arguments.
    if (path_exists(clean_typed_path(trimmed))) return std::nullopt;
    const std::vector<std::string> pieces = windows_command_line_to_args(trimmed);
    if (pieces.size() < 2) return std::nullopt;
    for (size_t k = 1; k < pieces.size(); ++k) {
        std::vector<std::string> tail(pieces.begin() + static_cast<long>(k), pieces.end());
        const std::string candidate = clean_typed_path(base::join(tail, " "));
        if (!is_regular_file(candidate)) continue;
        std::vector<std::string> parameters(pieces.begin() + 1,
                                            pieces.begin() + static_cast<long>(k));
        parameters.push_back(candidate);
        return FileLaunchCommand{pieces[0], base::list2cmdline(parameters), parent_of(candidate),
                                 candidate};
    }
    return std::nullopt;
}

// For a command line this answers for the file alone; whether the program can be found is first
// tested when it is started.
bool file_cut_target_exists(std::string_view target) {
    return path_exists(clean_typed_path(target)) || parse_file_launch_command(target).has_value();
}

std::string file_cut_target_path(std::string_view target) {
    const std::string cleaned = clean_typed_path(target);
    if (path_exists(cleaned)) return cleaned;
    if (auto command = parse_file_launch_command(target)) return command->file_path;
    return cleaned;
}

bool target_exists(const CutItem& cut) {
    if (cut.kind == KIND_WEB) return true;
    if (cut.kind == KIND_FILE) return file_cut_target_exists(cut.target);
    return path_exists(clean_typed_path(cut.target));
}

Launcher::Launcher(fs::path program_folder, Announce announce)
    : program_folder_(std::move(program_folder)), announce_(std::move(announce)) {}

void Launcher::open(const CutItem& cut, const std::string& folder_method) {
    if (cut.kind == KIND_WEB)
        open_web(cut);
    else if (cut.kind == KIND_FOLDER)
        open_folder(cut, folder_method);
    else
        open_file(cut);
}

void Launcher::open_web(const CutItem& cut) {
    const int code = platform::shell_open(base::trim(cut.target));
    if (code == 0) return;
    // The second route of web addresses; its failure is a failure too.
    if (is_http_address(cut.target) && platform::open_with_shell(base::trim(cut.target))) return;
    throw LaunchError("The desktop could not open " + cut.name + ". Error " + std::to_string(code) +
                      ".");
}

void Launcher::open_file(const CutItem& cut) {
    if (const auto command = parse_file_launch_command(cut.target)) {
        std::vector<std::string> argv = {command->application};
        // The parameter line is split behind a dummy first word because Windows rules parse the
        // program name differently from later arguments; begin() + 1 then drops the x. So /n "My
        // Notes.txt" comes back as two arguments.
        std::vector<std::string> parameters =
            base::command_line_to_argv("x " + command->parameters);
        argv.insert(argv.end(), parameters.begin() + 1, parameters.end());
        const int code = start_detached(argv, command->working_dir);
        if (code == 0) return;
        throw LaunchError("The desktop could not open " + cut.name + " with " +
                          command->application + ".\nTarget: " + command->file_path +
                          "\nCommand: " + base::trim(cut.target) + "\nError " +
                          std::to_string(code) + ".");
    }
    const std::string path = clean_typed_path(cut.target);
    const int code = platform::shell_open(path);
    if (code == 0) return;
    throw LaunchError("The desktop could not open " + cut.name + ".\nTarget: " + path + "\nError " +
                      std::to_string(code) + ".");
}

void Launcher::open_folder(const CutItem& cut, const std::string& folder_method) {
    const std::string folder = clean_typed_path(cut.target);
    if (folder_method == FOLDER_METHOD_FILE_MANAGER) {
        if (launch_quilmo_file_manager(folder)) return;
        // An empty std::function throws when called, hence the test. Either way the folder then
        // opens through the desktop, so a missing file manager is not an error in itself.
        if (announce_) announce_(FILE_MANAGER_NOT_FOUND);
    }
    const int code = platform::shell_open(folder);
    if (code != 0)
        throw LaunchError("The file manager could not open " + cut.name + ". Error " +
                          std::to_string(code) + ".");
}

std::vector<fs::path> Launcher::quilmo_file_manager_candidates() const {
    std::vector<fs::path> listed = {platform::map_windows_path(INSTALLED_FILE_MANAGER)};
    if (!program_folder_.empty()) {
        const fs::path package =
            fs::path("QuilmoFileManager") / "Package" / "QuilmoFileManager" / "QuilmoFileManager";
        listed.push_back(program_folder_ / "QuilmoApps" / package);
        listed.push_back(program_folder_ / package);
    }
    std::vector<fs::path> out;
    std::set<std::string> seen;
    for (const fs::path& candidate : listed) {
        if (!is_regular_file(candidate.string()) || !seen.insert(candidate.string()).second)
            continue;
        bool safe = !writable_by_others(candidate);
        // The folders above the copy are tested too, as whoever can write one could replace what
        // lies below it. The walk ends after program_folder_ or the root; the root is its own
        // parent, so without that break the loop would not end.
        for (fs::path folder = candidate.parent_path(); safe && !folder.empty();
             folder = folder.parent_path()) {
            safe = !writable_by_others(folder);
            if (folder == program_folder_ || folder == folder.root_path()) break;
        }
        if (safe) out.push_back(candidate);
    }
    return out;
}

bool Launcher::launch_quilmo_file_manager(const std::string& folder) {
    // The first copy that starts ends the search. The fallback command has no slash, so
    // program_found looks for it on PATH.
    for (const fs::path& candidate : quilmo_file_manager_candidates())
        if (start_detached({candidate.string(), folder}, candidate.parent_path().string()) == 0)
            return true;
    return start_detached({FILE_MANAGER_COMMAND, folder}, "") == 0;
}

}  // namespace quilmo::cuts
