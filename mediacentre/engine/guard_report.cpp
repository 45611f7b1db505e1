/*
 * Builds a plain-text snapshot of the process, its data folders and the watched programs, and
 * appends it to a log file. The writing functions pass the context, reason and optional details to
 * the formatter, which queries the folders and the process list afresh on each call and returns
 * the whole block as one string. That string reaches the log in a single append, and a failure on
 * the way becomes a diagnostic message.
 */
#include "mediacentre/engine/guard_report.h"

#include <chrono>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <quilmo/platform/paths.h>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/process_list.h"
#include "shell/diagnostics.h"
#include "shell/variant.h"

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;

std::string yes_no(bool v) { return v ? "yes" : "no"; }

// Detail values as text; texts unquoted.
std::string detail_text(const json& v) {
    // Serialising a string would wrap it in quotes, so its content is returned directly; numbers,
    // booleans and nested values go through the serialiser.
    if (v.is_string()) return v.get<std::string>();
    return base::to_python_json(v, {.indent = -1, .ensure_ascii = false});
}

// Ignores ASCII case, so a process listed as "NVDA.exe" matches "nvda.exe"; an empty list gives
// false.
bool holds(const std::vector<ProcessMatch>& list, std::string_view name) {
    for (const auto& p : list)
        if (base::iequals_ascii(p.name, name)) return true;
    return false;
}

}  // namespace

const std::vector<std::string>& guard_report_watched_processes() {
    // The formatter looks up the three screen readers by these same names, so dropping one here
    // would make its "_running" line read "no" even while it runs.
    static const std::vector<std::string> names = {"jfw.exe",        "nvda.exe",       "narrator.exe",
                                                   "fsSynth32.exe", "fsSynth64.exe", "mpv.exe"};
    return names;
}

std::string format_jaws_guard_report(std::string_view context, std::string_view reason, const json& details) {
    const DataPaths paths = data_paths();
    // One enumeration feeds both the yes/no lines and the list at the end, so the two cannot
    // disagree within a block.
    const std::vector<ProcessMatch> watched = enumerate_processes_by_name(guard_report_watched_processes());

    std::string out = "\n";
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    line("[" + shell::local_time_stamp(std::chrono::system_clock::now()) + "] " + std::string(context));
    line("reason=" + (reason.empty() ? std::string("none") : std::string(reason)));
    line("app_pid=" + std::to_string(::getpid()));
    line("frozen=yes");  // always the built executable, never an interpreted script
    line("executable=" + platform::executable_path().string());
    line("active_data_folder=" + paths.user_data_dir.string());
    line("default_data_folder=" + default_user_data_dir().string());
    line("jfw_running=" + yes_no(holds(watched, "jfw.exe")));
    line("nvda_running=" + yes_no(holds(watched, "nvda.exe")));
    line("narrator_running=" + yes_no(holds(watched, "narrator.exe")));
    // Null, a bare scalar such as 5, and an empty object or list all leave out the whole section,
    // heading included.
    if (details.is_structured() && !details.empty()) {
        line("details:");
        if (details.is_object())
            for (const auto& [key, value] : details.items()) line("- " + key + "=" + detail_text(value));
        else
            for (const auto& item : details) line("- " + detail_text(item));
    }
    if (watched.empty()) {
        line("watched_processes=none");
    } else {
        line("watched_processes:");
        for (const auto& p : watched) {
            line("- name=" + p.name + "; pid=" + std::to_string(p.pid) + "; parent_pid=" +
                 std::to_string(p.parent_pid) + "; threads=" + std::to_string(p.threads) +
                 "; path=" + (p.path.empty() ? std::string("unknown") : p.path));
            if (p.windows.empty()) line("  windows=none");
            for (const auto& title : p.windows) line("  window=" + title);
        }
    }
    return out;
}

void write_jaws_guard_report(std::string_view context, std::string_view reason) {
    // A default-constructed json is null, so the block gets no details section.
    write_jaws_guard_report(context, reason, json());
}

void write_jaws_guard_report(std::string_view context, std::string_view reason, const json& details) {
    // Formatting is inside the try as well, so an error while gathering folders or processes is
    // logged the same way as a failed append, which is turned into an exception to reach the same
    // handler.
    try {
        const std::string block = format_jaws_guard_report(context, reason, details);
        const auto file = data_paths().jaws_guard_diagnostic_file;
        // A block every 30 seconds adds up: the report rotates like the other logs.
        if (!shell::append_to_log(file, block, shell::media_centre_variant().diagnostics.rotation))
            throw std::runtime_error("could not append to " + file.string());
    } catch (const std::exception& e) {
        shell::write_diagnostic("Could not write JAWS guard report. " + shell::describe_error(e), true);
    }
}

}  // namespace quilmo::media
