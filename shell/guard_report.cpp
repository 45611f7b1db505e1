/*
 * Builds plain-text blocks about this process, its data folders and the watched screen-reader
 * processes, and appends them to the log file the variant names. Formatting and writing are kept
 * apart: the writer takes the formatter as a callback, so a std::exception from either half ends
 * as a diagnostic instead of reaching the caller. The public writers gather the processes anew for
 * each block. The startup check takes one snapshot, writes a begin block, runs the guard on that
 * snapshot and then writes a passed or blocked block listing the same processes.
 */
#include "shell/guard_report.h"

#include <unistd.h>

#include <chrono>
#include <functional>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "shell/data_location.h"
#include "shell/diagnostics.h"
#include "shell/jaws_guard.h"
#include "shell/process_list.h"
#include "shell/program_context.h"

namespace quilmo::shell {
namespace {

using json = nlohmann::ordered_json;

std::string yes_no(bool v) { return v ? "yes" : "no"; }

// Detail values as text; texts unquoted.
std::string detail_text(const json& v) {
    // Serialising a string would put quotes round it, so it is returned as it stands: the text
    // idle prints as idle, and the number 12 as 12.
    if (v.is_string()) return v.get<std::string>();
    return base::to_python_json(v, {.indent = -1, .ensure_ascii = false});
}

// The data folder the program runs on; before the start has set one, the
// folder the record's pointer names.
std::filesystem::path active_data_folder(const ShellVariant& v) {
    std::filesystem::path folder = program_data_folder();
    return folder.empty() ? read_location(v.data_location).folder : folder;
}

// ASCII case is ignored, so JFW.EXE matches jfw.exe.
bool holds(const std::vector<ProcessMatch>& list, std::string_view name) {
    for (const auto& p : list)
        if (base::iequals_ascii(p.name, name)) return true;
    return false;
}

}  // namespace

static std::string format_report_block(const ShellVariant& v, std::string_view context,
                                       std::string_view reason, const json& details,
                                       const std::vector<ProcessMatch>& watched);
static void write_report_block(const ShellVariant& v, const std::function<std::string()>& format);

// Gathers the watched processes on each call; check_startup_guard skips this step and hands
// format_report_block a list it already has.
std::string format_jaws_guard_report(const ShellVariant& v, std::string_view context,
                                     std::string_view reason, const json& details) {
    return format_report_block(v, context, reason, details,
                               enumerate_processes_by_name(v.guard.report.watched_processes));
}

static std::string format_report_block(const ShellVariant& v, std::string_view context,
                                       std::string_view reason, const json& details,
                                       const std::vector<ProcessMatch>& watched) {
    // The block opens with a line feed and its last line ends with one, so two blocks in a row
    // have an empty line between them.
    std::string out = "\n";
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    line("[" + local_time_stamp(std::chrono::system_clock::now()) + "] " + std::string(context));
    line("reason=" + (reason.empty() ? std::string("none") : std::string(reason)));
    line("app_pid=" + std::to_string(::getpid()));
    line("frozen=yes");  // always the built executable, never an interpreted script
    line("executable=" + platform::executable_path().string());
    line("active_data_folder=" + active_data_folder(v).string());
    line("default_data_folder=" + default_data_folder(v.data_location).string());
    // These three answers come from the watched list, not from a new look at the system. If the
    // list holds only nvda.exe, the lines say no, yes, no.
    line("jfw_running=" + yes_no(holds(watched, "jfw.exe")));
    line("nvda_running=" + yes_no(holds(watched, "nvda.exe")));
    line("narrator_running=" + yes_no(holds(watched, "narrator.exe")));
    // Null, a bare string or number, and an empty object or list all leave this section out. An
    // object with tries set to 2 gives "details:" and then "- tries=2"; a list holding 2 gives "-
    // 2".
    if (details.is_structured() && !details.empty()) {
        line("details:");
        if (details.is_object())
            for (const auto& [key, value] : details.items())
                line("- " + key + "=" + detail_text(value));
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
            // Window lines are indented under their process, and a process without windows still
            // gets one, so each entry takes at least two lines.
            if (p.windows.empty()) line("  windows=none");
            for (const auto& title : p.windows) line("  window=" + title);
        }
    }
    return out;
}

void write_jaws_guard_report(const ShellVariant& v, std::string_view context,
                             std::string_view reason) {
    // Null details are not structured, so the block gets no details section.
    write_jaws_guard_report(v, context, reason, json());
}

void write_jaws_guard_report(const ShellVariant& v, std::string_view context,
                             std::string_view reason, const json& details) {
    // Tested before any formatting, so a record without a report file does not pay for gathering
    // the processes.
    if (v.guard.report.file.empty()) return;
    write_report_block(v, [&] { return format_jaws_guard_report(v, context, reason, details); });
}

static void write_report_block(const ShellVariant& v, const std::function<std::string()>& format) {
    // The callback runs inside the try as well, so a failure while collecting paths or processes
    // is handled like a failed write. A false result from append_to_log is thrown to reach the
    // same handler.
    try {
        const std::string block = format();
        const auto file = active_data_folder(v) / v.guard.report.file;
        // A block every 30 seconds adds up: the report rotates like the other logs.
        if (!append_to_log(file, block, v.diagnostics.rotation))
            throw std::runtime_error("could not append to " + file.string());
    } catch (const std::exception& e) {
        write_diagnostic("Could not write JAWS guard report. " + describe_error(e), true);
    }
}

GuardVerdict check_startup_guard(const ShellVariant& v) {
    const GuardReportVariant& report = v.guard.report;
    // One walk of the process list serves the check and both of its blocks: on a busy
    // machine each walk is a good part of the start.
    std::vector<platform::ProcessInfo> snapshot;
    // A failed listing leaves the snapshot empty, and the guard then finds no name running: it
    // refuses if the variant requires a process and allows the start otherwise.
    try {
        snapshot = platform::list_processes();
    } catch (...) {
    }
    std::vector<ProcessMatch> watched;
    if (!report.file.empty())
        watched = enumerate_processes_by_name(report.watched_processes, snapshot);
    // Capturing by reference works here because write_report_block calls the formatter before it
    // returns and does not keep it.
    auto block = [&](std::string_view context, std::string_view reason) {
        if (report.file.empty()) return;
        write_report_block(
            v, [&] { return format_report_block(v, context, reason, json(), watched); });
    };
    // Written before the guard runs, so the begin block comes ahead of the verdict's block in the
    // file.
    block(report.begin_context, {});
    GuardVerdict verdict = check_screen_reader_guard(v.guard, snapshot);
    if (verdict.allowed)
        block(report.passed_context, {});
    else
        block(report.blocked_context, verdict.reason);
    return verdict;
}

}  // namespace quilmo::shell
