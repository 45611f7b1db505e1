/*
 * Starts programs and opens files, lists the applications a menu would show, and asks the system
 * to restart or shut down. shell_execute sorts a target into desktop entry, executable, file or
 * URI, or bare program name; what is run directly goes through run_argv, which reports a SHELL_
 * code instead of throwing when the child cannot be started. The menu functions share one walk
 * that joins the package list with each package's desktop entries. Power actions pass through a
 * replaceable backend that uses the same run_argv.
 */
#include <quilmo/platform/launching.h>
#include <quilmo/platform/packages.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/shell_links.h>

#include <unistd.h>
#include <cctype>
#include <fstream>
#include <set>

#include "backend_slot.h"
#include "base/text.h"
#include "shell_open_gio.h"

namespace fs = std::filesystem;

namespace quilmo::platform {
namespace {

// A program named without a folder, found on PATH; empty when it is nowhere.
fs::path find_on_path(const std::string& name) {
    // A name with a slash is returned unchecked; run_argv makes its own tests for existence and
    // permission.
    if (name.find('/') != std::string::npos) return name;
    for (const auto& dir : base::split(base::env("PATH"), ':')) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        // The execute bit on a folder means it may be entered, so access alone would accept a
        // folder of that name.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Resolves the program first, so a missing file and one without execute permission give different
// codes before anything is spawned. SHELL_STARTED says only that the child was started: it is
// detached and its exit status is not collected.
int run_argv(std::vector<std::string> argv, const fs::path& working_folder) {
    if (argv.empty()) return SHELL_NO_ASSOCIATION;
    const fs::path program = find_on_path(argv.front());
    std::error_code ec;
    if (program.empty() || !fs::exists(program, ec)) return SHELL_FILE_NOT_FOUND;
    if (fs::is_directory(program, ec) || ::access(program.c_str(), X_OK) != 0)
        return SHELL_ACCESS_DENIED;
    argv.front() = program.string();
    SpawnOptions options;
    // A working folder that does not exist is left out and the program still starts.
    if (!working_folder.empty() && fs::is_directory(working_folder, ec))
        options.working_folder = working_folder;
    options.new_process_group = true;
    try {
        ChildProcess child(argv, options);
        child.detach();
    } catch (const std::exception&) {
        return SHELL_FILE_NOT_FOUND;
    }
    return SHELL_STARTED;
}

class LinuxPower final : public PowerBackend {
  public:
    bool available() override {
        return !base::env("QUILMO_POWER_LOG").empty() || !find_on_path("systemctl").empty();
    }
    bool run(PowerAction action) override {
        const std::string log = base::env("QUILMO_POWER_LOG");
        const char* word = action == PowerAction::Restart ? "restart" : "shutdown";
        // With QUILMO_POWER_LOG set, the action is appended to that file as one word and systemctl
        // is not run; this is also why available() accepts the variable alone.
        if (!log.empty()) {
            std::ofstream out(log, std::ios::app);
            out << word << "\n";
            return bool(out);
        }
        return run_argv({"systemctl", action == PowerAction::Restart ? "reboot" : "poweroff"},
                        {}) == SHELL_STARTED;
    }
};

detail::BackendSlot<PowerBackend>& power_slot() {
    // A local static is built on first use, so callers do not depend on the order in which globals
    // are initialised. The + turns the lambda into a plain function pointer.
    static detail::BackendSlot<PowerBackend> instance(
        +[]() -> std::shared_ptr<PowerBackend> { return std::make_shared<LinuxPower>(); });
    return instance;
}

}  // namespace

// The order of the tests decides the outcome. Desktop entries come before executables, because an
// entry may carry the execute bit and would otherwise be run as a program itself. A bare name is
// looked for on PATH only when no such file exists in the current folder.
int shell_execute(const std::string& target, const std::vector<std::string>& arguments,
                  const fs::path& working_folder) {
    if (target.empty()) return SHELL_FILE_NOT_FOUND;
    std::error_code ec;
    const fs::path path(target);
    if (base::iends_with(target, ".desktop") && fs::is_regular_file(path, ec)) {
        auto entry = read_desktop_entry(path);
        if (!entry || entry->argv.empty()) return SHELL_NO_ASSOCIATION;
        std::vector<std::string> argv = entry->argv;
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // A working folder given by the caller wins over the one in the desktop entry.
        return run_argv(argv, working_folder.empty() ? entry->working_folder : working_folder);
    }
    if (fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0) {
        // The absolute form matters: a plain "tool" in the current folder has no slash, so
        // run_argv would search PATH for it and could start a different program.
        std::vector<std::string> argv{fs::absolute(path).string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_argv(argv, working_folder);
    }
    // Folders, files without the execute bit and URIs are handed to the desktop; the arguments are
    // not passed on.
    if (fs::exists(path, ec) || has_uri_scheme(target))
        return open_with_shell(target) ? SHELL_STARTED : SHELL_NO_ASSOCIATION;
    // A bare program name, as a shell would find it.
    if (target.find('/') == std::string::npos && !find_on_path(target).empty()) {
        std::vector<std::string> argv{target};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_argv(argv, working_folder);
    }
    return SHELL_FILE_NOT_FOUND;
}

std::vector<std::string> split_windows_arguments(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    bool in_word = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            size_t n = 0;
            while (i < text.size() && text[i] == '\\') ++n, ++i;
            if (i < text.size() && text[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2) {
                    current += '"';
                } else {
                    quoted = !quoted;
                }
            } else {
                current.append(n, '\\');
                // The count stopped one past the last backslash, so step back for the loop's own
                // ++i. In the quote case i stands on the quote, which is used up.
                --i;
            }
            in_word = true;
        } else if (c == '"') {
            // A doubled quote inside quotes is a literal quote.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            // Setting in_word here, not only on ordinary characters, lets "" produce an empty
            // argument.
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            current.clear();
            in_word = false;
        } else {
            current += c;
            in_word = true;
        }
    }
    if (in_word) out.push_back(std::move(current));
    return out;
}

namespace {

// Each installed package once (a package of several architectures is one), with
// the entries a menu shows, in the database's order.
template <class Visit>
void for_each_start_app(Visit visit, std::string_view only_package = {}) {
    const auto packages = installed_packages();
    if (packages.empty()) return;
    const auto entries = package_application_entries(only_package);
    std::set<std::string> seen;
    for (const auto& package : packages) {
        if (!only_package.empty() && package.name != only_package) continue;
        // Several architectures of one package appear as separate records with the same name; the
        // first one decides which list is used.
        if (!seen.insert(package.name).second) continue;
        // A file list may be named with or without the architecture. The qualified name is tried
        // first, and the break below stops after the first list found, so no entry is visited
        // twice.
        for (const std::string& list : {package.name + ":" + package.architecture, package.name}) {
            auto files = entries.find(list);
            if (files == entries.end()) continue;
            for (const auto& file : files->second) {
                auto entry = read_desktop_entry(file);
                if (!entry || entry->type != "Application" || entry->hidden || entry->no_display ||
                    entry->argv.empty())
                    continue;
                const std::string name = base::trim(base::sanitize_utf8(entry->name));
                // The identifier is the package name, '!' and the file name without its extension:
                // package editor with org.example.Editor.desktop gives editor!org.example.Editor.
                // A visitor that returns false ends the whole walk.
                if (!name.empty() &&
                    !visit(StartApp{name, package.name + "!" + file.stem().string()}, file))
                    return;
            }
            break;
        }
    }
}

}  // namespace

std::vector<StartApp> start_apps() {
    std::vector<StartApp> apps;
    for_each_start_app([&apps](StartApp app, const fs::path&) {
        apps.push_back(std::move(app));
        return true;
    });
    return apps;
}

std::optional<fs::path> start_app_entry(std::string_view app_id) {
    std::optional<fs::path> found;
    // An identifier is only ever compared, never made into a path.
    const std::string_view package = app_id.substr(0, app_id.find('!'));
    // Both cases must stop here: an empty package would mean no filter to for_each_start_app, and
    // equal sizes mean the identifier has no '!'.
    if (package.empty() || package.size() == app_id.size()) return found;
    for_each_start_app(
        [&](const StartApp& app, const fs::path& file) {
            if (app.app_id == app_id) found = file;
            // Returning false once a match is found ends the walk at the first one.
            return !found;
        },
        package);
    return found;
}

bool power_actions_available() { return power_slot().get()->available(); }
bool run_power_action(PowerAction action) { return power_slot().get()->run(action); }
void set_power_for_testing(std::shared_ptr<PowerBackend> backend) {
    power_slot().set(std::move(backend));
}

}  // namespace quilmo::platform
