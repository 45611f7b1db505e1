/*
 * Turns two unlike sources, registry keys and package records, into one InstalledApp shape that a
 * caller can list, filter and act on. enumerate_installed_apps drives the reading: it joins the
 * desktop and package lists, drops repeats by InstalledApp::key() and sorts what is left by name.
 * Fields a source does not supply stay empty or zero, and later steps read them as unknown. The
 * remaining functions take one finished record and start its uninstaller, log the action or ask
 * for an explanation. No state is kept in memory between calls; what lasts is the JSON log that
 * append_log rewrites.
 */
#include "utilities/quilmo_app_remover/installed_apps.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <quilmo/platform/launching.h>
#include <quilmo/platform/packages.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/shell_links.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "shell/diagnostics.h"
#include "utilities/quilmo_startup_manager/explanation/explanation.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::app_remover {

namespace {

// Built by count and character, because a string made from the literal "\0" would stop at the zero
// and be empty.
const std::string NUL(1, '\0');

constexpr const char* APP_INSTRUCTION =
    "You explain apps installed on a Debian GNU/Linux computer (Debian packages and other "
    "installed programs) for blind computer users in plain, concise language. "
    "Say what the app is likely for, whether it is commonly safe to remove, and when the user "
    "should leave it installed. Do not tell the user to uninstall security, accessibility, "
    "driver, or system components unless that is clearly safe. If you are uncertain, say that "
    "you cannot identify the app with confidence.";
constexpr const char* APP_LEAD_IN = "Explain this installed app in no more than 140 words:";

// Reads one value as text whatever its type. A missing value becomes an empty string and a DWORD
// becomes its decimal digits, so a number stored either way can go through parse_int.
std::string text_value(platform::RegistryRoot root, platform::RegistryView view,
                       const std::string& key, const char* name) {
    auto value = platform::registry_get_value(root, view, key, name);
    if (!value) return "";
    if (value->type == platform::RegistryType::DWord) return std::to_string(value->dword);
    return value->data;
}

}  // namespace

// Identity for removing repeats. The separator keeps neighbouring fields apart: without it "ab" +
// "c" and "a" + "bc" would give the same key. Case is folded, and version, publisher and location
// do not count, so records that differ only there are one app.
std::string InstalledApp::key() const {
    return base::casefold(source + NUL + name + NUL + uninstall_command + NUL + package_full_name);
}

std::string InstalledApp::list_label() const { return name + ", " + source; }

// Protection is tested first and overrides a command that is present. A desktop record needs just
// one of its two commands, the same fallback that launch_desktop_uninstaller uses.
bool InstalledApp::can_uninstall() const {
    if (is_protected) return false;
    if (uninstall_kind == "desktop")
        return !uninstall_command.empty() || !quiet_uninstall_command.empty();
    return false;  // packages are never removed from here
}

std::string format_install_date(const std::string& value) {
    const std::string text = base::trim(value);
    // "20240131" is cut into "31", "01" and "2024" and gives "31/01/2024". Only length and digits
    // are tested, not whether the day and month exist.
    if (text.size() == 8 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return text.substr(6, 2) + "/" + text.substr(4, 2) + "/" + text.substr(0, 4);
    return text;
}

std::int64_t parse_int(const std::string& value) {
    const std::string text = base::trim(value);
    if (text.empty()) return 0;
    try {
        size_t used = 0;
        const long long n = std::stoll(text, &used, 10);
        // stoll stops at the first character it cannot use, so the count of characters read is
        // compared with the length: "12 MB" reads 2 of 5 and gives 0. Text without a leading
        // number, or a number out of range, throws and also gives 0.
        return used == text.size() ? n : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Each subkey is one candidate. It becomes a record only if it has a display name, is not marked
// as a system component or an update, and has a command to run.
std::vector<InstalledApp> enumerate_uninstall_registry_view(platform::RegistryRoot root,
                                                            platform::RegistryView view,
                                                            const std::string& source_label) {
    std::vector<InstalledApp> apps;
    for (const auto& sub : platform::registry_subkey_names(root, view, UNINSTALL_KEY)) {
        std::string key = UNINSTALL_KEY;
        key += '\\';
        key += sub;
        // Reads from the subkey of this pass; key is captured by reference and must outlive the
        // calls.
        auto read = [&](const char* name) { return text_value(root, view, key, name); };
        const std::string name = base::trim(read("DisplayName"));
        if (name.empty()) continue;
        // A missing value reads as "" and parses to 0, so only an explicit non-zero number hides
        // the entry.
        if (parse_int(read("SystemComponent")) != 0) continue;
        const std::string release = base::to_lower_ascii(base::trim(read("ReleaseType")));
        if (release == "update rollup" || release == "security update" || release == "hotfix")
            continue;
        InstalledApp app;
        app.uninstall_command = base::trim(read("UninstallString"));
        app.quiet_uninstall_command = base::trim(read("QuietUninstallString"));
        // Tested after trimming, so a command of blanks counts as none. A desktop record from here
        // therefore has at least one command.
        if (app.uninstall_command.empty() && app.quiet_uninstall_command.empty()) continue;
        app.name = name;
        app.source = source_label;
        app.uninstall_kind = "desktop";
        app.publisher = base::trim(read("Publisher"));
        app.version = base::trim(read("DisplayVersion"));
        app.location = base::trim(read("InstallLocation"));
        app.install_date = format_install_date(read("InstallDate"));
        // Zero also stands for a size that is missing or unreadable; the details text shows it as
        // not available.
        app.size_kb = parse_int(read("EstimatedSize"));
        apps.push_back(std::move(app));
    }
    return apps;
}

std::vector<InstalledApp> enumerate_desktop_apps() {
    std::vector<InstalledApp> apps;
    // The same program may turn up in more than one of these places. Repeats are left in here and
    // removed by enumerate_installed_apps, which keeps the first, so this order decides which
    // record survives.
    const std::pair<platform::RegistryRoot, platform::RegistryView> places[] = {
        {platform::RegistryRoot::CurrentUser, platform::RegistryView::Default},
        {platform::RegistryRoot::LocalMachine, platform::RegistryView::Default},
        {platform::RegistryRoot::LocalMachine, platform::RegistryView::Bits32},
    };
    for (const auto& [root, view] : places)
        for (auto& app : enumerate_uninstall_registry_view(root, view, DESKTOP_SOURCE))
            apps.push_back(std::move(app));
    return apps;
}

// Works in two passes: the first maps package names to a readable application name, the second
// makes one record for each distinct package name and looks that name up.
std::vector<InstalledApp> enumerate_packages() {
    std::vector<InstalledApp> apps;
    const auto packages = platform::installed_packages();
    if (packages.empty()) return apps;
    const auto entries = platform::package_files_in("/usr/share/applications", ".desktop");
    std::map<std::string, std::string> entry_names;  // by package name, without :arch
    for (const auto& [list_name, files] : entries) {
        // "foo:amd64" is cut to "foo". Without a colon find gives npos and substr keeps the whole
        // name.
        const std::string bare = list_name.substr(0, list_name.find(':'));
        if (entry_names.count(bare)) continue;
        // Sorted by path so that the entry chosen does not depend on the order in which the files
        // were listed.
        std::vector<fs::path> sorted = files;
        std::sort(sorted.begin(), sorted.end());
        for (const auto& file : sorted) {
            auto entry = platform::read_desktop_entry(file);
            // Entries that are unreadable, hidden or not applications cannot name the package; the
            // search goes on to the next file. If none qualifies, the package gets no map entry.
            if (!entry || entry->hidden || entry->no_display || entry->type != "Application")
                continue;
            const std::string name = base::trim(entry->name);
            if (name.empty()) continue;
            entry_names[bare] = name;
            break;
        }
    }
    std::set<std::string> seen;
    for (const auto& package : packages) {
        if (!seen.insert(package.name).second) continue;  // one row for all architectures
        InstalledApp app;
        auto named = entry_names.find(package.name);
        app.name = named == entry_names.end() ? package.name : named->second;
        app.source = PACKAGE_SOURCE;
        app.uninstall_kind = "package";
        app.package_full_name = package.name;
        app.publisher = base::trim(package.maintainer);
        app.version = package.version;
        app.size_kb = std::int64_t(package.installed_size_kb);
        app.is_protected = package.essential || package.priority == "required";
        // Protected packages count as advanced even when a desktop entry names them, so the window
        // leaves them out until advanced items are shown.
        app.advanced = app.is_protected || named == entry_names.end();
        apps.push_back(std::move(app));
    }
    return apps;
}

// Desktop programs go in before packages. That order settles which repeat is kept and, through the
// stable sort, which of two equal names comes first.
std::vector<InstalledApp> enumerate_installed_apps() {
    std::vector<InstalledApp> all = enumerate_desktop_apps();
    for (auto& app : enumerate_packages()) all.push_back(std::move(app));
    std::vector<InstalledApp> apps;
    std::set<std::string> keys;
    for (auto& app : all)
        if (keys.insert(app.key()).second) apps.push_back(std::move(app));
    // Names are folded once, not at each comparison, and the sort moves indices instead of whole
    // records. For "b", "A" the folded names are "b", "a", the order becomes 1, 0 and the result
    // is "A", "b".
    std::vector<std::string> folded;
    std::vector<size_t> order(apps.size());
    for (size_t i = 0; i < apps.size(); ++i) {
        folded.push_back(base::casefold(apps[i].name));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return folded[a] < folded[b]; });
    std::vector<InstalledApp> sorted;
    sorted.reserve(apps.size());
    // Each index occurs once in order, so no record is moved from twice.
    for (size_t i : order) sorted.push_back(std::move(apps[i]));
    return sorted;
}

// The ordinary command is preferred and the quiet one is used only when the other is empty.
// Success means that the process was started, not that the uninstall finished or worked.
std::pair<bool, std::string> launch_desktop_uninstaller(const InstalledApp& item) {
    const std::string command =
        !item.uninstall_command.empty() ? item.uninstall_command : item.quiet_uninstall_command;
    if (command.empty()) return {false, "The uninstall command could not be understood."};
    // The command line runs as the registry gives it, split by the Windows rules
    // and started by argv: no shell sees it.
    const std::vector<std::string> argv = platform::split_windows_arguments(command);
    if (argv.empty()) return {false, "The uninstall command could not be understood."};
    try {
        platform::SpawnOptions options;
        std::error_code ec;
        // The error_code form does not throw: if the current folder cannot be read, the path is
        // left empty and the start still goes ahead.
        options.working_folder = fs::current_path(ec);
        platform::ChildProcess child(argv, options);
        child.detach();
        return {true, ""};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

bool open_shell_target(const std::string&) { return false; }

// A non-empty environment value is used as the folder as it stands; only the built-in
// Windows-style path goes through the mapping.
fs::path log_file() {
    const std::string chosen = base::env(LOG_FOLDER_VARIABLE);
    const fs::path folder =
        chosen.empty() ? platform::map_windows_path(LOG_FOLDER) : fs::path(chosen);
    return folder / LOG_FILE_NAME;
}

// Reads the whole log, adds one entry and writes it all back. Failures end in a diagnostic or a
// quiet return, so a caller that has already started an uninstaller can carry on.
void append_log(const InstalledApp& item, const std::string& action) {
    try {
        const fs::path file = log_file();
        fs::create_directories(file.parent_path());
        // A log that cannot be used is set aside by the read, never written over.
        shell::DataFileRead read = shell::read_json_data_file(
            file, shell::JsonReadOptions(shell::JsonShape::Array, base::BomPolicy::Skip));
        if (!read.writable()) return;
        ordered_json entries = read.read() ? read.value : ordered_json::array();
        ordered_json entry;
        entry["time"] =
            shell::local_time_text(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M:%S");
        entry["action"] = action;
        entry["name"] = item.name;
        entry["source"] = item.source;
        entry["package"] = item.package_full_name;
        entries.push_back(entry);
        ordered_json kept = ordered_json::array();
        // Drops the oldest entries from the front: with 101 entries skip is 1 and indices 1 to 100
        // are kept. The comparison comes first because the unsigned subtraction would wrap for a
        // shorter log.
        const size_t skip = entries.size() > LOG_ENTRIES ? entries.size() - LOG_ENTRIES : 0;
        for (size_t i = skip; i < entries.size(); ++i) kept.push_back(entries[i]);
        base::JsonWriteOptions options;
        options.indent = 2;
        options.ensure_ascii = true;
        shell::SaveResult saved = shell::write_json_data_file(file, kept, options);
        if (!saved)
            shell::write_diagnostic("app remover: the log was not written: " + saved.reason());
    } catch (const std::exception& e) {
        shell::write_diagnostic(std::string("app remover: the log was not written: ") + e.what());
    }
}

// Sends the descriptive fields but neither uninstall command. The location goes through
// redact_private_paths first. Exceptions are left to the caller.
std::string explain_installed_app(const InstalledApp& item) {
    startup_manager::ExplanationQuery query{APP_INSTRUCTION, APP_LEAD_IN, ordered_json::object()};
    auto& d = query.details;
    d["name"] = item.name;
    d["source"] = item.source;
    d["publisher"] = item.publisher;
    d["version"] = item.version;
    d["install_date"] = item.install_date;
    d["location"] = startup_manager::redact_private_paths(item.location);
    d["uninstall_kind"] = item.uninstall_kind;
    d["can_uninstall"] = item.can_uninstall();
    d["protected"] = item.is_protected;
    d["advanced"] = item.advanced;
    d["package_full_name"] = item.package_full_name;
    return startup_manager::request_explanation(query);
}

}  // namespace quilmo::app_remover
