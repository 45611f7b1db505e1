/*
 * Gathers facts about a Linux machine and turns them into text, HTML or records for a report.
 * Hardware facts come from small files under /sys, where an absent file is an empty value; the
 * rest comes from package data, mounts, start-up folders, logs and outside tools. Rows pass
 * through two plain-text layouts, a table and a label list, and missing data is usually reported
 * as a sentence in the result. The temperature and battery collectors return escaped HTML, while
 * the other collectors return plain text or records that the caller must escape for a page.
 */
#include "utilities/machine_summary/collectors.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include <quilmo/platform/drives.h>
#include <quilmo/platform/packages.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/shell_links.h>
#include <quilmo/platform/system_info.h>

#include "base/text.h"
#include "base/url.h"

namespace quilmo::machine_summary {

namespace {

// A file that cannot be read and one that holds only white space both give an empty string, which
// callers treat as not reported. Stripping also drops the final line break of a sysfs value,
// without which comparisons such as kind == "critical" would fail.
std::string system_value(const std::string& path) {
    auto text = platform::read_system_file(path);
    return text ? base::python_strip(base::sanitize_utf8(*text)) : std::string();
}

// The error_code form makes a failed lookup count as absent instead of throwing.
bool system_file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(platform::system_file_path(path), ec);
}

// Returns the first match in PATH order, as a shell would pick it, or an empty path that callers
// test for.
std::filesystem::path find_on_path(const std::string& name) {
    for (const auto& folder : base::split(base::env("PATH"), ':')) {
        // A shell reads an empty PATH entry as the current folder; here it is passed over.
        if (folder.empty()) continue;
        auto candidate = std::filesystem::path(folder) / name;
        // The execute permission on a folder means it may be entered, so access alone would accept
        // a folder with the tool's name.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return candidate;
    }
    return {};
}

// A sysfs figure in thousandths ("45000" millidegrees) as one decimal; empty when
// missing, not a number or 0, which firmware reports for "not measured".
std::string thousandths(const std::string& text, bool zero_is_empty) {
    if (text.empty()) return {};
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll leaves the end pointer at the start when it read no number, as with "N/A".
    if (end == text.c_str()) return {};
    // The caller decides what 0 means: thermal zones pass true and leave the cell blank, hwmon
    // probes pass false and print 0.0.
    if (value == 0 && zero_is_empty) return {};
    char out[32];
    std::snprintf(out, sizeof out, "%.1f", static_cast<double>(value) / 1000.0);
    return out;
}

// Builds one row for each thermal zone from its own temperature and its trip points. A zone
// without a readable temperature still gets a row, with an empty cell.
std::string thermal_zones() {
    const std::string base_dir = "/sys/class/thermal";
    std::vector<std::vector<std::string>> rows;
    for (const auto& name : platform::list_system_folder(base_dir)) {
        if (!base::istarts_with(name, "thermal_zone")) continue;
        const auto zone = base_dir + "/" + name;
        std::string critical, passive;
        for (const auto& file : platform::list_system_folder(zone)) {
            constexpr std::string_view prefix = "trip_point_";
            if (!file.starts_with(prefix) || !file.ends_with("_type")) continue;
            // The 5 is the length of "_type": "trip_point_0_type" has 17 characters, less 11 for
            // the prefix and 5 for the ending, which leaves "0". The matching temperature is then
            // in trip_point_0_temp.
            auto index = file.substr(prefix.size(), file.size() - prefix.size() - 5);
            auto kind = system_value(zone + "/" + file);
            auto temp = system_value(zone + "/trip_point_" + index + "_temp");
            // The first trip point of a kind that has a usable figure wins; an empty or zero one
            // leaves the cell open for a later point.
            if (kind == "critical" && critical.empty()) critical = thousandths(temp, true);
            if (kind == "passive" && passive.empty()) passive = thousandths(temp, true);
        }
        auto type = system_value(zone + "/type");
        rows.push_back({type.empty() ? name : name + " (" + type + ")",
                        thousandths(system_value(zone + "/temp"), true), critical, passive});
    }
    if (rows.empty()) return "No ACPI thermal zone information returned.";
    return format_table(
        {"InstanceName", "CurrentCelsius", "CriticalTripCelsius", "PassiveTripCelsius"}, rows);
}

// hwmon inputs named `<kind><n>_input` ("fan1_input", "temp2_input").
struct SensorInput {
    std::string device;  // "hwmon0"
    std::string chip;    // the chip's name file
    // Full path of the device's folder, such as /sys/class/hwmon/hwmon0, to which the file names
    // are added.
    std::string folder;
    std::string channel;  // "fan1"
};

// Finds the channels of one kind on every hwmon device. Only the names are collected here; the
// callers read the values, building each file name from the channel plus an ending such as
// "_label".
std::vector<SensorInput> sensor_inputs(std::string_view kind) {
    const std::string base_dir = "/sys/class/hwmon";
    std::vector<SensorInput> inputs;
    for (const auto& device : platform::list_system_folder(base_dir)) {
        const auto folder = base_dir + "/" + device;
        const auto chip = system_value(folder + "/name");
        for (const auto& file : platform::list_system_folder(folder)) {
            if (!file.starts_with(kind) || !file.ends_with("_input")) continue;
            // Drops the six characters of "_input", so "fan1_input" becomes "fan1".
            auto channel = file.substr(0, file.size() - 6);
            // Needs at least one digit and nothing but digits after the kind. This turns away
            // "fan_input", and the cast keeps the iterator offset signed.
            if (channel.size() == kind.size() ||
                !std::all_of(channel.begin() + static_cast<long>(kind.size()), channel.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            inputs.push_back({device, chip, folder, channel});
        }
    }
    return inputs;
}

// A fault outranks an alarm. A missing file reads as empty, so a channel with neither file is
// reported as OK.
std::string sensor_status(const SensorInput& input) {
    auto fault = system_value(input.folder + "/" + input.channel + "_fault");
    auto alarm = system_value(input.folder + "/" + input.channel + "_alarm");
    if (fault == "1") return "Error";
    if (alarm == "1") return "Degraded";
    return "OK";
}

// One row for each fan input, with the channel name standing in when the driver gives no label.
std::string fan_devices() {
    std::vector<std::vector<std::string>> rows;
    for (const auto& fan : sensor_inputs("fan")) {
        auto at = [&](const std::string& suffix) {
            return system_value(fan.folder + "/" + fan.channel + suffix);
        };
        auto label = at("_label");
        // The speed control shares the fan's number: "fan1" without its first three characters is
        // "1", giving "pwm1". Only the existence of that file is used, as the sign of a
        // variable-speed fan.
        auto pwm = "pwm" + fan.channel.substr(3);
        rows.push_back({label.empty() ? fan.channel : label, fan.chip,
                        fan.device + "/" + fan.channel, sensor_status(fan), at("_input"),
                        at("_target"),
                        system_file_exists(fan.folder + "/" + pwm) ? "True" : "False"});
    }
    if (rows.empty()) return "No fan device information returned.";
    return format_table({"Name", "Description", "DeviceID", "Status", "CurrentSpeed",
                         "DesiredSpeed", "VariableSpeed"},
                        rows);
}

// Works like the fan table, but readings are in thousandths of a degree, and a zero is kept
// because 0 degrees is a possible reading here.
std::string temperature_probes() {
    std::vector<std::vector<std::string>> rows;
    for (const auto& probe : sensor_inputs("temp")) {
        auto at = [&](const std::string& suffix) {
            return system_value(probe.folder + "/" + probe.channel + suffix);
        };
        auto label = at("_label");
        rows.push_back({label.empty() ? probe.channel : label, probe.chip,
                        probe.device + "/" + probe.channel, sensor_status(probe),
                        thousandths(at("_input"), false), thousandths(at("_lcrit"), false),
                        thousandths(at("_crit"), false)});
    }
    if (rows.empty()) return "No temperature probe information returned.";
    return format_table({"Name", "Description", "DeviceID", "Status", "CurrentReading",
                         "LowerThresholdCritical", "UpperThresholdCritical"},
                        rows);
}

// The power-supply attributes worth a support person's look, by their file names.
const std::vector<std::pair<std::string, std::string>>& battery_fields() {
    // Pairs of printed label and file name. The order here is the order in the report, and a new
    // attribute needs only a new pair.
    static const std::vector<std::pair<std::string, std::string>> fields = {
        {"Status", "status"},
        {"Capacity", "capacity"},
        {"CapacityLevel", "capacity_level"},
        {"Technology", "technology"},
        {"Manufacturer", "manufacturer"},
        {"ModelName", "model_name"},
        {"SerialNumber", "serial_number"},
        {"EnergyFullDesign", "energy_full_design"},
        {"EnergyFull", "energy_full"},
        {"EnergyNow", "energy_now"},
        {"ChargeFullDesign", "charge_full_design"},
        {"ChargeFull", "charge_full"},
        {"ChargeNow", "charge_now"},
        {"CycleCount", "cycle_count"},
        {"VoltageNow", "voltage_now"},
        {"PowerNow", "power_now"},
        {"Online", "online"},
        {"Present", "present"},
    };
    return fields;
}

// Reads every supply with the same field list and sorts it by its type file into batteries and
// everything else, such as mains adapters. Both headings are printed even when a group is empty.
std::string power_supplies() {
    const std::string base_dir = "/sys/class/power_supply";
    std::vector<Fields> batteries, others;
    for (const auto& name : platform::list_system_folder(base_dir)) {
        const auto folder = base_dir + "/" + name;
        auto type = system_value(folder + "/type");
        Fields fields = {{"Name", name}, {"Type", type}};
        for (const auto& [label, file] : battery_fields()) {
            auto value = system_value(folder + "/" + file);
            // A battery usually has either the energy or the charge files, so absent attributes
            // are left out instead of printed blank.
            if (!value.empty()) fields.emplace_back(label, value);
        }
        (type == "Battery" ? batteries : others).push_back(std::move(fields));
    }
    std::string out;
    auto section = [&](const char* title, const std::vector<Fields>& items) {
        // Each section starts with a line break to part it from the one before; the caller strips
        // the first one.
        out += std::string("\n=== ") + title + " ===\n";
        out += items.empty() ? std::string("No information returned.") : format_list(items);
        out += "\n";
    };
    section("Batteries", batteries);
    section("Power Supplies", others);
    return out;
}

// Reads the named firmware files in the order given and drops those that are absent, empty or
// closed to this user.
Fields dmi_fields(const std::vector<std::pair<std::string, std::string>>& files) {
    Fields fields;
    for (const auto& [label, file] : files) {
        auto value = system_value("/sys/class/dmi/id/" + file);
        if (!value.empty()) fields.emplace_back(label, value);
    }
    return fields;
}

// Treats the fields as a single item, so their labels share one column width.
std::string dmi_report(const std::vector<std::pair<std::string, std::string>>& files) {
    auto fields = dmi_fields(files);
    if (fields.empty()) return "No information returned.";
    return format_list({fields});
}

std::string local_date(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    // Room for the eight digits of a date and the closing zero.
    char out[16];
    std::strftime(out, sizeof out, "%Y%m%d", &local);
    return out;
}

// When dpkg last wrote the package's file list: its install or upgrade.
std::string package_install_date(const platform::InstalledPackage& package) {
    // A time of zero or less means there is no known date; without this test it would print as a
    // day around the start of 1970.
    if (package.files_written <= 0) return {};
    return local_date(std::time_t(package.files_written));
}

// Makes a command line that shows where each argument begins and ends. An empty argument becomes a
// pair of quotes, since it would otherwise vanish when the arguments are joined.
std::string quote_argument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"'\\") == std::string::npos)
        return argument;
    // Backslashes are doubled before quotes are escaped. In the other order, the backslash added
    // in front of a quote would be doubled as well.
    return "\"" + base::replace_all(base::replace_all(argument, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

// Characters, not bytes, so a name with accents lines up with the rest.
size_t text_width(std::string_view text) {
    size_t width = 0;
    // The decoder moves i past a whole code point, while the loop header counts one, so "é" in
    // UTF-8 adds 1 and not 2.
    for (size_t i = 0; i < text.size(); ++width) base::next_code_point(text, i);
    return width;
}

}  // namespace

// Always gives text fit to print: the output, with any error output under its own heading, or a
// sentence saying why there is none. The exit code of a program that did run is not shown.
std::string run_command(const std::vector<std::string>& arguments, int timeout_seconds) {
    auto result = platform::run_and_capture(arguments, std::chrono::seconds(timeout_seconds));
    // Tested first, so output captured before the time ran out is not returned.
    if (result.timed_out) return "Timed out after " + std::to_string(timeout_seconds) + " seconds.";
    if (result.exit_code < 0 && !result.error.empty()) {
        // The start failure reads "Could not start <program>: <reason>".
        auto reason = result.error;
        // Keeps only the reason, as the sentence below brings its own opening: "Could not start
        // foo: No such file" becomes "No such file". An error in another form is kept whole.
        if (auto colon = reason.find(": ");
            reason.starts_with("Could not start ") && colon != std::string::npos)
            reason = reason.substr(colon + 2);
        return "Could not run command: " + reason;
    }
    auto text = base::python_strip(base::sanitize_utf8(result.stdout_text));
    auto errors = base::python_strip(base::sanitize_utf8(result.stderr_text));
    if (!errors.empty()) text += "\n\nErrors:\n" + errors;
    // Stripped again because a command with error output alone would otherwise begin with the two
    // line breaks added above.
    text = base::python_strip(text);
    return text.empty() ? "No output returned." : text;
}

// Escapes the text before wrapping it, so callers must pass plain text; text that is already HTML
// would show its tags.
std::string pre_block(std::string_view text) {
    return "<pre>" + base::escape_markup(text) + "</pre>";
}

// Units are steps of 1024 with one decimal: 1536 bytes is divided once and gives "1.5 KB".
std::string format_bytes(std::uint64_t value) {
    if (value < 1024) return std::to_string(value) + " bytes";
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double size = static_cast<double>(value);
    // Starts one below the first unit because the loop divides before it counts; values under 1024
    // have already returned, so at least one division is due.
    int unit = -1;
    do {
        size /= 1024.0;
        ++unit;
    } while (size >= 1024.0 && unit < 3);
    // TB is the last unit, so larger values keep growing in it: 2048 TB prints as "2048.0 TB".
    char out[64];
    std::snprintf(out, sizeof out, "%.1f %s", size, units[unit]);
    return out;
}

// Lays out a header, a line of dashes and the rows, with columns as wide as their widest cell and
// one space between them. A short row is filled with empty cells, and cells beyond the last column
// are ignored.
std::string format_table(const std::vector<std::string>& columns,
                         const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& column : columns) widths.push_back(text_width(column));
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], text_width(row[i]));
    auto line = [&](auto cell) {
        std::string text;
        for (size_t i = 0; i < columns.size(); ++i) {
            auto value = cell(i);
            text += value;
            // The subtraction cannot go below zero, because the widths were taken over the header
            // and these same cells. The last column gets no padding.
            if (i + 1 < columns.size()) text += std::string(widths[i] - text_width(value) + 1, ' ');
        }
        // Empty cells at the end of a row would otherwise leave a tail of spaces.
        return base::python_rstrip(text);
    };
    std::string out = line([&](size_t i) { return columns[i]; }) + "\n";
    // Counts bytes, which equals the characters as long as the column titles are plain ASCII.
    out += line([&](size_t i) { return std::string(columns[i].size(), '-'); });
    for (const auto& row : rows)
        out += "\n" + line([&](size_t i) { return i < row.size() ? row[i] : std::string(); });
    return out;
}

// Prints one "name : value" line for each field and a blank line between items. Labels line up
// within an item only, as the width is worked out anew for each one.
std::string format_list(const std::vector<Fields>& items) {
    std::string out;
    for (const auto& fields : items) {
        size_t width = 0;
        for (const auto& field : fields) width = std::max(width, text_width(field.first));
        if (!out.empty()) out += "\n\n";
        bool first = true;
        for (const auto& [name, value] : fields) {
            if (!first) out += "\n";
            first = false;
            // The strip acts on the whole line, so a field with an empty value ends at its colon.
            out += base::python_rstrip(name + std::string(width - text_width(name), ' ') + " : " +
                                       value);
        }
    }
    return out;
}

// Turns the installed packages into records, merges repeats and sorts by name without regard to
// case.
std::vector<Record> collect_installed_apps() {
    std::vector<Record> apps;
    for (const auto& package : platform::installed_packages()) {
        Record app = {{"Name", base::python_strip(package.name)},
                      {"Version", package.version},
                      {"Publisher", package.maintainer},
                      {"Install date", package_install_date(package)},
                      {"Install location", ""},
                      {"Scope", "Machine"}};
        // A package without a name could not be sorted or recognised in the list.
        if (app["Name"].empty()) continue;
        // Two records are the same program when name, version and publisher agree apart from case;
        // a second version of a program therefore keeps its own entry. The lambda refers to app,
        // so the search must finish before app is moved.
        auto same = [&](const Record& other) {
            return base::casefold(other.at("Name")) == base::casefold(app["Name"]) &&
                   base::casefold(other.at("Version")) == base::casefold(app["Version"]) &&
                   base::casefold(other.at("Publisher")) == base::casefold(app["Publisher"]);
        };
        // A later record of the same program replaces the earlier in its place.
        if (auto it = std::find_if(apps.begin(), apps.end(), same); it != apps.end())
            *it = std::move(app);
        else
            apps.push_back(std::move(app));
    }
    // The stable sort leaves programs with equal names in the order the package list gave them.
    std::stable_sort(apps.begin(), apps.end(), [](const Record& a, const Record& b) {
        return base::casefold(a.at("Name")) < base::casefold(b.at("Name"));
    });
    return apps;
}

namespace {

// One mount point per file system, as df lists them: a bind mount shows the disk
// it comes from again, so only the shortest mount point of each device stays.
std::vector<platform::Drive> one_mount_per_device(std::vector<platform::Drive> all) {
    std::map<dev_t, std::size_t> kept;  // device, index in `out`
    std::vector<platform::Drive> out;
    for (platform::Drive& drive : all) {
        struct stat info {};
        // A mount that cannot be examined has no device number to compare, so it is kept as it is.
        if (::stat(drive.root.c_str(), &info) != 0) {
            out.push_back(std::move(drive));
            continue;
        }
        // The index is taken before the drive is added, so it is the place the drive is about to
        // fill. For a device already seen, emplace changes nothing and returns the earlier entry.
        const auto [at, fresh] = kept.emplace(info.st_dev, out.size());
        if (fresh) {
            out.push_back(std::move(drive));
        } else if (drive.root.native().size() < out[at->second].root.native().size()) {
            // Replacing in place keeps the stored index right. With /mnt/data and /data on one
            // device, /data stays; at equal length the first one does.
            out[at->second] = std::move(drive);
        }
    }
    std::sort(out.begin(), out.end(), [](const platform::Drive& a, const platform::Drive& b) {
        return a.root.native() < b.root.native();
    });
    return out;
}

}  // namespace

// Gives one record for each file system. A drive whose space cannot be read stays in the list with
// "Unknown" in its three figures.
std::vector<Record> collect_drive_info() {
    std::vector<Record> drives;
    for (const auto& drive : one_mount_per_device(platform::drives())) {
        Record record = {{"Drive", drive.root.string()}};
        std::error_code ec;
        auto space = std::filesystem::space(drive.root, ec);
        // The standard library marks a figure it could not determine with the largest value, which
        // would otherwise print as an enormous disk.
        if (ec || space.capacity == static_cast<std::uintmax_t>(-1)) {
            record["Total"] = record["Used"] = record["Free"] = "Unknown";
        } else {
            record["Total"] = format_bytes(space.capacity);
            // As df counts: blocks reserved for root are neither used nor available.
            record["Used"] = format_bytes(space.capacity - std::min(space.capacity, space.free));
            // Used and Free need not add up to Total: with 100 GB in all, 10 free and 5 available
            // to ordinary users, they read 90 and 5.
            record["Free"] = format_bytes(space.available);
        }
        drives.push_back(std::move(record));
    }
    return drives;
}

// Joins the three sensor tables under their headings. The introduction is already HTML, so only
// the tables go through pre_block.
std::string collect_temperature_info() {
    std::string text = "=== ACPI Thermal Zones ===\n" + thermal_zones() +
                       "\n\n=== Fan Devices ===\n" + fan_devices() +
                       "\n\n=== Temperature Probe Devices ===\n" + temperature_probes();
    return "<p>This system does not usually expose a literal fan temperature through standard "
           "tools. This section reports ACPI thermal zones, fan devices and temperature probes "
           "when the computer makes them available.</p>" +
           pre_block(base::python_strip(text));
}

// Combines an optional report file, written by an outside tool, with the figures read from sysfs.
// The sysfs part is returned whether or not the tool is found or succeeds.
std::string collect_battery_info(const std::filesystem::path& report_dir,
                                 const std::string& stamp) {
    std::string report;
    auto tool = find_on_path("powercfg");
    if (tool.empty()) {
        report =
            "<p>The power report tool was not found, so the separate battery report "
            "could not be created.</p>";
    } else {
        auto path = report_dir / ("Battery_Report_" + stamp + ".html");
        auto result = run_command({tool.string(), "/batteryreport", "/output", path.string()},
                                  DEFAULT_COMMAND_TIMEOUT);
        std::error_code ec;
        // Success is judged by the file being there, since run_command returns only text. That
        // text is shown when the file is missing.
        if (std::filesystem::exists(path, ec)) {
            // The path is encoded once for the link and then escaped for HTML; the visible path is
            // escaped only.
            auto uri = "file://" + base::percent_encode(path.string(), "/");
            report = "<p>Battery report saved as <a href=\"" + base::escape_markup(uri) + "\">" +
                     base::escape_markup(path.string()) + "</a>.</p>";
        } else {
            report = "<p>The battery report was not created.</p>" + pre_block(result);
        }
    }
    return "<p>This system does not always expose a replacement part number. When available, this "
           "section may include manufacturer, device name, serial number, chemistry, design "
           "capacity, full charge capacity, cycle count, current charge and a separate battery "
           "report.</p>" +
           report + pre_block(base::python_strip(power_supplies()));
}

// Lists the desktop entries in the current user's start-up folder and then those in the shared
// one, each with its command line.
std::string collect_startup_commands() {
    std::vector<std::vector<std::string>> rows;
    const std::pair<platform::KnownFolder, std::string> folders[] = {
        {platform::KnownFolder::Startup, platform::user_name()},
        {platform::KnownFolder::AllUsersStartup, "All users"}};
    for (const auto& [known, user] : folders) {
        auto folder = platform::known_folder(known);
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // A missing folder sets the error code and gives no files. An error part way ends the
        // walk, and the files found so far are still listed.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        // Folders are read in no fixed order, so sorting keeps the report the same from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto entry = platform::read_desktop_entry(file);
            // Entries that cannot be read or are marked hidden are left out; a hidden entry counts
            // as deleted in the desktop entry rules.
            if (!entry || entry->hidden) continue;
            std::vector<std::string> quoted;
            for (const auto& argument : entry->argv) quoted.push_back(quote_argument(argument));
            rows.push_back({entry->name.empty() ? file.stem().string() : entry->name,
                            base::join(quoted, " "), folder.string(), user});
        }
    }
    if (rows.empty()) return "No output returned.";
    return format_table({"Name", "Command", "Location", "User"}, rows);
}

std::string collect_bios() {
    return dmi_report({{"Manufacturer", "bios_vendor"},
                       {"Version", "bios_version"},
                       {"ReleaseDate", "bios_date"},
                       {"Release", "bios_release"},
                       {"EmbeddedControllerRelease", "ec_firmware_release"}});
}

std::string collect_computer_system() {
    return dmi_report({{"Manufacturer", "sys_vendor"},
                       {"Model", "product_name"},
                       {"Version", "product_version"},
                       {"Family", "product_family"},
                       {"SKU", "product_sku"},
                       {"BoardManufacturer", "board_vendor"},
                       {"BoardName", "board_name"},
                       {"BoardVersion", "board_version"},
                       {"ChassisManufacturer", "chassis_vendor"},
                       {"ChassisType", "chassis_type"}});
}

// Shows the kernel's memory figures line by line, split at the first colon: "MemTotal: 16 kB"
// becomes the name "MemTotal" and the value "16 kB".
std::string collect_memory_chips() {
    auto text = platform::read_system_file("/proc/meminfo");
    if (!text) return "Could not read /proc/meminfo.";
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : base::split_lines(*text)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        rows.push_back({base::python_strip(line.substr(0, colon)),
                        base::python_strip(line.substr(colon + 1))});
    }
    if (rows.empty()) return "No output returned.";
    return format_table({"Name", "Value"}, rows);
}

// Reads package installs and upgrades from the current dpkg log, in log order. Changes that were
// moved to an older, rotated log are not included.
std::string collect_hotfixes() {
    auto text = platform::read_system_file("/var/log/dpkg.log");
    if (!text) return "Could not read the package log /var/log/dpkg.log.";
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : base::split_lines(base::sanitize_utf8(*text))) {
        // "<date> <time> install|upgrade <package> <old version> <new version>"
        std::istringstream words(line);
        std::string date, time, action, package, old_version, version;
        // Lines with fewer than six words, such as those that mark the start of a dpkg run, fail
        // here.
        if (!(words >> date >> time >> action >> package >> old_version >> version)) continue;
        // Status lines can also have six words, so the count alone is not enough to tell them
        // apart.
        if (action != "install" && action != "upgrade") continue;
        rows.push_back({date + " " + time, action, package, version});
    }
    if (rows.empty()) return "No output returned.";
    return format_table({"InstalledOn", "Action", "Package", "Version"}, rows);
}

// Returns an empty string when the tool is not installed, the report's text when it worked, and a
// sentence giving the reason when it could not be run.
std::string collect_dxdiag() {
    auto tool = find_on_path("dxdiag");
    if (tool.empty()) return {};
    // A private, unpredictable name: another user cannot plant or read the file.
    auto pattern =
        (std::filesystem::temp_directory_path() / "machine_summary_dxdiag_XXXXXX.txt").string();
    // The 4 is the length of ".txt", which must stay after the random part. mkstemps writes the
    // chosen name into pattern, so from here on pattern is the real path; the tool needs only the
    // name, and the descriptor is closed.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return "Could not collect DxDiag report: " + std::string(std::strerror(errno));
    ::close(fd);
    std::string result;
    auto run = platform::run_and_capture({tool.string(), "/t", pattern}, std::chrono::seconds(120));
    if (run.timed_out)
        result = "Could not collect DxDiag report: Timed out after 120 seconds.";
    else if (run.exit_code < 0 && !run.error.empty())
        result = "Could not collect DxDiag report: " + run.error;
    else if (std::ifstream in{pattern, std::ios::binary}) {
        std::ostringstream text;
        text << in.rdbuf();
        result = base::sanitize_utf8(text.str());
    }
    std::error_code ec;
    // Reached after a timeout, a failed start and a normal run alike, so the temporary file does
    // not stay behind. The error code keeps a failed removal from throwing.
    std::filesystem::remove(pattern, ec);
    return result;
}

// Reads NAME=value lines into a map. Blank lines, comments and lines without an equals sign are
// skipped, only the first equals sign splits, and a repeated name keeps its last value.
std::map<std::string, std::string> parse_os_release(std::string_view text) {
    std::map<std::string, std::string> fields;
    for (const auto& raw : base::split_lines(text)) {
        auto line = base::python_strip(raw);
        if (line.empty() || line[0] == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto value = line.substr(equals + 1);
        // At least two characters are needed, or a lone quote would count as both the opening and
        // the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            // Noted before the quotes are cut off, because backslash escapes count only inside
            // double quotes; single-quoted text is taken as it stands.
            bool double_quoted = value.front() == '"';
            value = value.substr(1, value.size() - 2);
            if (double_quoted) {
                std::string plain;
                for (size_t i = 0; i < value.size(); ++i) {
                    // Steps over a backslash only before a quote, backslash, dollar sign or
                    // backtick, and the next line then adds that character: a\$b becomes a$b,
                    // while a\nb keeps its backslash.
                    if (value[i] == '\\' && i + 1 < value.size() &&
                        std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos)
                        ++i;
                    plain += value[i];
                }
                value = plain;
            }
        }
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

}  // namespace quilmo::machine_summary
