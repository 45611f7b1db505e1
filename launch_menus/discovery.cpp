/*
 * Gathers the programs a menu can offer, starts them, and writes or removes launchers for them.
 * Desktop entries come from the start menu folders and packaged apps from the platform; both
 * become items whose target is a plain string, either a path or a prefixed app id. Launching and
 * shortcut writing look at that string again to choose a route, so the prefix must survive
 * wherever an item is stored. Launch failures come back as a LaunchResult with a message, while
 * failures in writing shortcuts are thrown.
 */
#include "launch_menus/discovery.h"

#include <quilmo/platform/launching.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_links.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "base/text.h"
#include "launch_menus/main_menu_file.h"
#include "launch_menus/menu_shell.h"

namespace fs = std::filesystem;

namespace quilmo::launch_menus {

using start_menu::MenuItem;

namespace {

const char* const WINDOWS_APP_PREFIX = "shell:AppsFolder\\";

// The .desktop files of one folder tree, in path order; unreadable sub-folders skipped.
std::vector<fs::path> entry_files(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that does not exist is normal here and gives an empty list.
    if (!fs::is_directory(root, ec)) return files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return files;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw fs::filesystem_error("Could not read the Start Menu", root, ec);
        if (it->is_regular_file(ec) && base::iends_with(it->path().string(), ".desktop"))
            files.push_back(it->path());
    }
    // Directory iteration has no set order; sorting makes the result repeatable, which matters
    // where the first match wins.
    std::sort(files.begin(), files.end());
    return files;
}

// The entry's menu name, or nothing for an entry a menu does not show.
std::optional<std::string> visible_name(const fs::path& file) {
    auto entry = platform::read_desktop_entry(file);
    if (!entry || entry->type != "Application" || entry->hidden || entry->no_display ||
        entry->argv.empty())
        return std::nullopt;
    // A name in another encoding would show as an empty row: its bad bytes replaced.
    std::string name = base::trim(base::sanitize_utf8(entry->name));
    // A name made only of spaces is empty after the trim and is left out as well.
    if (name.empty()) return std::nullopt;
    return name;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. It is
// case-sensitive.
bool is_windows_app(const std::string& target) { return target.rfind(WINDOWS_APP_PREFIX, 0) == 0; }

// A Windows App is a packaged application entry here.
std::optional<fs::path> windows_app_entry(const std::string& target) {
    if (!is_windows_app(target)) return std::nullopt;
    // Only what follows the prefix is passed on: "shell:AppsFolder\Editor" asks for "Editor".
    return platform::start_app_entry(
        std::string_view(target).substr(std::strlen(WINDOWS_APP_PREFIX)));
}

// Follows the ShellExecute convention: 33 and above means started, 32 and below is an error code.
LaunchResult result_of(int code) {
    if (code > 32) return {true, ""};
    return {false, error_code_message(code)};
}

// The first hit wins: the names in the order given in a sibling folder, then the built program,
// then the mapped installation path. The error_code form of is_regular_file makes an unreadable
// place count as a miss, so the search goes on.
std::optional<fs::path> find_tool(const std::string& folder, std::vector<std::string> names,
                                  const std::string& program) {
    const fs::path sibling = application_root().parent_path() / folder;
    std::error_code ec;
    for (const auto& name : names)
        if (fs::is_regular_file(sibling / name, ec)) return sibling / name;
    // Built programs have no .exe, and all of them share one folder here.
    const fs::path built = platform::program_install_folder(program) / program;
    if (fs::is_regular_file(built, ec)) return built;
    const fs::path installed = platform::map_windows_path(
        "C:\\Program Files\\QuilmoData\\QuilmoApps\\" + program + "\\" + program + ".exe");
    if (fs::is_regular_file(installed, ec)) return installed;
    return std::nullopt;
}

// The tool runs with its own folder as the working folder. If none was found, the caller's message
// is returned and nothing is started.
LaunchResult launch_tool(const std::optional<fs::path>& tool, const char* missing) {
    if (!tool) return {false, missing};
    return result_of(platform::shell_execute(tool->string(), {}, tool->parent_path()));
}

// Makes the folder if needed, so that a shortcut can be written at once; a failure to make it is
// thrown.
fs::path remembered_folder(platform::KnownFolder which) {
    fs::path folder = platform::known_folder(which);
    fs::create_directories(folder);
    return folder;
}

// The path depends on the item's name alone, not its target. Two items whose names clean to the
// same file name therefore share one shortcut, and existence checks and removal find it for
// either.
fs::path shortcut_path(const fs::path& folder, const MenuItem& item) {
    return platform::shell_link_path(folder, safe_shortcut_filename(item.name) + ".lnk");
}

// A launcher that starts the item as the menu would: a desktop entry's own command,
// otherwise the target itself.
fs::path write_shortcut(const fs::path& path, const MenuItem& item) {
    platform::ShellLink link;
    link.name = item.name;
    link.description = item.name;
    std::string target = item.target;
    // Must come before the .desktop test below: the app id is first turned into its entry's path,
    // which then takes the desktop entry branch.
    if (is_windows_app(target)) {
        auto entry = windows_app_entry(target);
        if (!entry) throw std::runtime_error("The app " + item.name + " is no longer installed.");
        target = entry->string();
    }
    if (base::iends_with(target, ".desktop")) {
        auto entry = platform::read_desktop_entry(target);
        if (!entry || entry->argv.empty())
            throw std::runtime_error("The entry " + target + " has no command.");
        // The first word of the command is the program and the rest are its arguments, kept as
        // separate strings so that spaces inside one need no quoting.
        link.target = entry->argv.front();
        link.arguments.assign(entry->argv.begin() + 1, entry->argv.end());
        link.working_folder = entry->working_folder;
        link.icon = entry->icon;
    } else {
        link.target = item.target;
        std::error_code ec;
        const fs::path parent = fs::path(item.target).parent_path();
        // A bare command such as "editor" has an empty parent, which is no directory, so the
        // working folder stays unset.
        if (fs::is_directory(parent, ec)) link.working_folder = parent;
    }
    platform::write_shell_link(path, link);
    return path;
}

}  // namespace

std::vector<fs::path> start_menu_dirs() {
    std::vector<fs::path> dirs;
    std::string data_dirs = base::env("XDG_DATA_DIRS");
    // These are the defaults the XDG base directory specification gives for an unset or empty
    // variable. Empty parts, as in "/a::/b", are skipped below.
    if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
    for (const auto& dir : base::split(data_dirs, ':'))
        if (!dir.empty()) dirs.push_back(fs::path(dir) / "applications");
    // The user's own folder comes last, so in a first-match search the shared folders win.
    dirs.push_back(platform::known_folder(platform::KnownFolder::StartMenu));
    return dirs;
}

// For "Editor - Shortcut.lnk" the stem has 17 characters and the suffix 11, compared without
// regard to case, so the first 6 remain: "Editor".
std::string clean_shortcut_name(const fs::path& path) {
    std::string name = path.stem().string();
    const std::string suffix = " - shortcut";
    if (name.size() >= suffix.size() &&
        base::iequals_ascii(std::string_view(name).substr(name.size() - suffix.size()), suffix))
        name = base::trim(name.substr(0, name.size() - suffix.size()));
    return name;
}

std::vector<MenuItem> enumerate_start_menu_items() {
    std::vector<MenuItem> items;
    std::set<std::string> taken_paths, taken_keys;
    std::vector<std::string> names;
    for (const auto& dir : start_menu_dirs())
        for (const auto& file : entry_files(dir)) {
            // Skips a file already met, as when two listed folders are the same. The comparison
            // ignores ASCII case, so paths differing only in case count as one.
            if (!taken_paths.insert(base::to_lower_ascii(file.string())).second) continue;
            auto name = visible_name(file);
            if (!name) continue;
            items.push_back({*name, file.string(), start_menu::SOURCE_START_MENU});
            // Keys are recorded here but not tested: entries from different files both stay, even
            // with equal keys. The test below applies to packaged apps only.
            taken_keys.insert(items.back().key());
            names.push_back(base::casefold(*name));
        }
    // Apps are gathered after the entries because they give way to them, first by folded name and
    // then by key.
    for (auto& app : enumerate_windows_app_items(names))
        if (taken_keys.insert(app.key()).second) items.push_back(std::move(app));
    std::vector<std::pair<std::string, MenuItem>> folded;
    // The folded name is worked out once per item rather than in every comparison. It is also
    // ready before the item is moved from, since std::move itself moves nothing until the pair is
    // built.
    for (auto& item : items) folded.emplace_back(base::casefold(item.name), std::move(item));
    // The stable sort keeps items with equal folded names in the order they were found.
    std::stable_sort(folded.begin(), folded.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    items.clear();
    for (auto& [_, item] : folded) items.push_back(std::move(item));
    return items;
}

std::vector<MenuItem> enumerate_windows_app_items(const std::vector<std::string>& existing_names) {
    std::vector<MenuItem> items;
    std::set<std::string> names(existing_names.begin(), existing_names.end());
    std::set<std::string> ids;
    for (const auto& app : platform::start_apps()) {
        const std::string name = base::trim(app.name), id = base::trim(app.app_id);
        // Only the names passed in are compared; an accepted app's name is not added. Two apps of
        // the same name with different ids therefore both appear.
        if (name.empty() || id.empty() || names.count(base::casefold(name))) continue;
        if (!ids.insert(base::casefold(id)).second) continue;
        items.push_back({name, WINDOWS_APP_PREFIX + id, start_menu::SOURCE_WINDOWS_APP});
    }
    return items;
}

// Unlike the item list, this one is not sorted by name: it keeps folder order, then path order,
// and find_start_menu_target relies on that to choose its first match.
std::vector<std::pair<std::string, std::string>> enumerate_start_menu_shortcuts() {
    std::vector<std::pair<std::string, std::string>> shortcuts;
    std::set<std::string> taken;
    for (const auto& dir : start_menu_dirs())
        for (const auto& file : entry_files(dir)) {
            if (!taken.insert(base::to_lower_ascii(file.string())).second) continue;
            if (auto name = visible_name(file)) shortcuts.emplace_back(*name, file.string());
        }
    return shortcuts;
}

// The order of the given names carries no preference: the first shortcut found that bears any of
// them is returned. An empty string means no match, or that the listing threw.
std::string find_start_menu_target(const std::vector<std::string>& names) {
    std::set<std::string> wanted;
    for (const auto& name : names) wanted.insert(base::casefold(name));
    try {
        for (const auto& [name, path] : enumerate_start_menu_shortcuts())
            if (wanted.count(base::casefold(name))) return path;
    } catch (...) {
    }
    return {};
}

std::string error_code_message(int code) {
    switch (code) {
        case platform::SHELL_FILE_NOT_FOUND:
            return "It was not found.";
        case platform::SHELL_ACCESS_DENIED:
            return "It is not allowed to run.";
        case platform::SHELL_NO_ASSOCIATION:
            return "Nothing on this computer opens it.";
        default:
            return "It could not be started (error " + std::to_string(code) + ").";
    }
}

LaunchResult launch_path(const std::string& target) {
    if (auto entry = windows_app_entry(target)) return result_of(platform::shell_execute(*entry));
    // Reached only when the app has no entry; without this line the prefixed id would go to the
    // shell as if it were a path.
    if (is_windows_app(target)) return result_of(platform::SHELL_FILE_NOT_FOUND);
    return result_of(platform::shell_execute(target));
}

LaunchResult launch_path(const std::string& target, const std::string& args) {
    // Packaged apps are started without arguments; args is dropped for them.
    if (is_windows_app(target)) return launch_path(target);
    if (main_menu::is_power_target(target)) {
        // Only the start of the trimmed text counts, in either case: " /R /t 0" restarts and "/s"
        // shuts down, while "/l" or empty text is answered with an error and no power action.
        const std::string lowered = base::to_lower_ascii(base::trim(args));
        const bool restart = lowered.rfind("/r", 0) == 0;
        if (!restart && lowered.rfind("/s", 0) != 0)
            return result_of(platform::SHELL_NO_ASSOCIATION);
        // The yes or no answer is turned into a shell code so that result_of can word it like
        // other launches.
        return result_of(platform::run_power_action(restart ? platform::PowerAction::Restart
                                                            : platform::PowerAction::Shutdown)
                             ? platform::SHELL_STARTED
                             : platform::SHELL_ACCESS_DENIED);
    }
    // The argument text is split by Windows rules, so quoted parts follow that convention and not
    // a Unix shell's.
    return result_of(platform::shell_execute(target, platform::split_windows_arguments(args)));
}

fs::path application_root() { return platform::executable_path().parent_path(); }

std::optional<fs::path> find_app_remover_launcher() {
    return find_tool("QuilmoAppRemover",
                     {"QuilmoAppRemover.exe", "Launch Portable Quilmo App Remover.cmd"},
                     "QuilmoAppRemover");
}

std::optional<fs::path> find_startup_manager_launcher() {
    return find_tool("QuilmoStartupManager",
                     {"QuilmoStartupManager.exe", "Launch Portable Quilmo Startup Manager.cmd",
                      "Launch Quilmo Startup Manager.cmd"},
                     "QuilmoStartupManager");
}

LaunchResult launch_app_remover() {
    return launch_tool(find_app_remover_launcher(),
                       "The Uninstall Programs tool could not be found.");
}

LaunchResult launch_startup_manager() {
    return launch_tool(find_startup_manager_launcher(),
                       "The Startup Programs tool could not be found.");
}

std::string safe_shortcut_filename(const std::string& name) {
    // "A/B: C..." becomes "A_B_ C...", and then "A_B_ C" once the final dots are dropped. Bytes of
    // 0x80 and above, as in UTF-8 names, are kept because the control test compares them as
    // unsigned.
    std::string out = name;
    // Control characters are no more allowed in a Windows file name; a NUL would
    // cut the path short.
    for (char& c : out)
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
    out = base::trim(out);
    while (!out.empty() && out.back() == '.') out.pop_back();
    // A name such as "..." has nothing left by now, so a fixed word keeps the file name from being
    // empty.
    return out.empty() ? "Application" : out;
}

fs::path desktop_folder() {
    // Looked up once and then kept for the life of the process. If making the folder throws, the
    // static stays unset and the next call tries again.
    static const fs::path folder = remembered_folder(platform::KnownFolder::Desktop);
    return folder;
}

fs::path startup_folder() {
    static const fs::path folder = remembered_folder(platform::KnownFolder::Startup);
    return folder;
}

fs::path desktop_shortcut_path_for_item(const MenuItem& item) {
    return shortcut_path(desktop_folder(), item);
}
fs::path startup_shortcut_path_for_item(const MenuItem& item) {
    return shortcut_path(startup_folder(), item);
}
bool desktop_shortcut_exists(const MenuItem& item) {
    std::error_code ec;
    // With the error_code form, a path that cannot be checked is reported as having no shortcut.
    return fs::exists(desktop_shortcut_path_for_item(item), ec);
}
bool startup_shortcut_exists(const MenuItem& item) {
    std::error_code ec;
    return fs::exists(startup_shortcut_path_for_item(item), ec);
}
fs::path create_desktop_shortcut(const MenuItem& item) {
    return write_shortcut(desktop_shortcut_path_for_item(item), item);
}
fs::path create_startup_shortcut(const MenuItem& item) {
    return write_shortcut(startup_shortcut_path_for_item(item), item);
}
fs::path remove_desktop_shortcut(const MenuItem& item) {
    const fs::path path = desktop_shortcut_path_for_item(item);
    // Removing a shortcut that is already gone is no error, and the path is returned either way;
    // other failures throw.
    fs::remove(path);
    return path;
}

fs::path main_menu_startup_shortcut_path() {
    // The fixed file name is what lets the check, the creation and the removal agree on one
    // launcher. Changing it would leave earlier launchers unnoticed.
    return platform::shell_link_path(startup_folder(), "Quilmo Main Menu.lnk");
}

bool main_menu_starts_automatically() {
    std::error_code ec;
    return fs::exists(main_menu_startup_shortcut_path(), ec);
}

fs::path create_main_menu_startup_shortcut() {
    const fs::path path = main_menu_startup_shortcut_path();
    platform::ShellLink link;
    // The launcher points at whichever program is running now, so this has to be called from the
    // Main Menu's own process. The path is stored as it is at this moment.
    link.target = platform::executable_path();
    link.working_folder = link.target.parent_path();
    link.name = MAIN_MENU_TITLE;
    link.description = MAIN_MENU_TITLE;
    platform::write_shell_link(path, link);
    return path;
}

fs::path remove_main_menu_startup_shortcut() {
    const fs::path path = main_menu_startup_shortcut_path();
    fs::remove(path);
    return path;
}

}  // namespace quilmo::launch_menus
