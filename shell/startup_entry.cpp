/*
 * Puts a program's launcher into the autostart folder and takes it out again. Writing begins with
 * the same deletion that removal uses, then creates the folder and saves a link built from the
 * program, its arguments and its name.
 */
#include "shell/startup_entry.h"

#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_links.h>

namespace quilmo::shell {

namespace fs = std::filesystem;

namespace {

// A file that does not exist is no error, since fs::remove then leaves ec clear. The first real
// failure throws, with the files before it already deleted.
void remove_files(const std::string& name, const std::vector<std::string>& legacy_files) {
    std::vector<fs::path> files = {startup_entry_path(name)};
    for (const auto& legacy : legacy_files) files.push_back(startup_folder() / legacy);
    for (const auto& file : files) {
        std::error_code ec;
        fs::remove(file, ec);
        if (ec) throw StartupEntryError(file.string() + ": " + ec.message());
    }
}

}  // namespace

fs::path startup_folder() { return platform::known_folder(platform::KnownFolder::Startup); }

fs::path startup_entry_path(const std::string& name) {
    return platform::shell_link_path(startup_folder(), name);
}

fs::path write_startup_entry(const std::string& name, const fs::path& program,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& legacy_files) {
    try {
        // Comes before the write, so an older launcher that cannot be deleted stops the new entry
        // instead of starting the program beside it.
        remove_files(name, legacy_files);
        std::error_code ec;
        fs::create_directories(startup_folder(), ec);
        if (ec) throw StartupEntryError(startup_folder().string() + ": " + ec.message());
        platform::ShellLink link;
        link.target = program;
        link.arguments = arguments;
        link.working_folder = program.parent_path();
        link.name = name;
        const fs::path path = startup_entry_path(name);
        platform::write_shell_link(path, link);
        return path;
    } catch (const StartupEntryError&) {
        // Has to precede the std::exception handler, which matches this type too.
        throw;
    } catch (const std::exception& error) {
        throw StartupEntryError(error.what());
    }
}

void remove_startup_entry(const std::string& name, const std::vector<std::string>& legacy_files) {
    remove_files(name, legacy_files);
}

}  // namespace quilmo::shell
