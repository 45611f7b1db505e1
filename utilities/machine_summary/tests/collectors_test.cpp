// The collectors against a fake system tree and stub commands, and against this
// machine's own tools where those are the reference.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <quilmo/platform/drives.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/system_info.h>

#include "base/text.h"
#include "utilities/machine_summary/collectors.h"
#include "utilities/machine_summary/report.h"

namespace {

using namespace quilmo;
using namespace quilmo::machine_summary;
namespace fs = std::filesystem;

// The process id keeps test runs that go on at once apart. A folder left under the same name is
// removed first, so the caller starts with an empty one; asking twice for one name in a process
// therefore wipes the first caller's files.
fs::path collectors_test_folder(const std::string& name) {
    auto folder =
        fs::temp_directory_path() / ("machine_summary_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Makes the parent folders first, so a test can write a deep path such as one below sys/class in
// one call. An existing file is replaced.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// command the test goes on with whatever output there was.
std::string shell_output(const std::vector<std::string>& argv) {
    auto run = platform::run_and_capture(argv, std::chrono::seconds(60));
    EXPECT_EQ(run.exit_code, 0) << run.error << run.stderr_text;
    return run.stdout_text;
}

// Points the platform's system files at a temporary tree for the life of the object. The
// destructor resets the root before it deletes the tree. Keep one alive at a time, since
// destroying either of two would reset the root for both.
struct FakeSystemRoot {
    fs::path root;
    explicit FakeSystemRoot(const std::string& name) : root(collectors_test_folder(name)) {
        platform::set_system_files_root_for_testing(root);
    }
    ~FakeSystemRoot() {
        platform::set_system_files_root_for_testing({});
        fs::remove_all(root);
    }
};

TEST(FormatBytes, UnitsAndRounding) {
    // The unit is chosen before rounding: 1024 * 1024 - 1 bytes is still below one MB, and its
    // 1023.999 KB rounds to "1024.0 KB". TB is the largest unit, so 3 * 2^50 bytes come out as
    // 3072.0 TB. The large values start from 1ULL because an int shifted by 40 bits is undefined.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1024 * 1024 - 1, "1024.0 KB"},
        {1024 * 1024, "1.0 MB"},
        {1ULL << 40, "1.0 TB"},
        {(1ULL << 50) * 3, "3072.0 TB"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_bytes(value), text) << value;
}

TEST(RunCommand, OutputErrorsLimitsAndStartFailures) {
    // Blanks are stripped from the ends of the whole output, not from every line: the indent
    // before "two" goes, the one before "lines" stays.
    EXPECT_EQ(run_command({"sh", "-c", "printf '  two\\n lines \\n\\n'"}), "two\n lines");
    EXPECT_EQ(run_command({"sh", "-c", "echo out; echo err >&2"}), "out\n\nErrors:\nerr");
    // With nothing on standard output the errors stand alone, without the blank line that
    // otherwise separates them. The exit code 3 leaves no trace in the text.
    EXPECT_EQ(run_command({"sh", "-c", "echo only >&2; exit 3"}), "Errors:\nonly");
    EXPECT_EQ(run_command({"true"}), "No output returned.");
    // Octal 377 is the byte 0xFF, which cannot occur in UTF-8. It is replaced by U+FFFD, the three
    // bytes EF BF BD, and the text around it survives.
    EXPECT_EQ(run_command({"sh", "-c", "printf 'bad \\377 byte'"}), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(run_command({"sleep", "30"}, 1), "Timed out after 1 seconds.");
    EXPECT_EQ(run_command({"no-such-tool-for-machine-summary"}),
              "Could not run command: No such file or directory");
    // The argument is one argument: nothing in it reaches a shell.
    EXPECT_EQ(run_command({"echo", "$(id); `id`"}), "$(id); `id`");
}

TEST(FormatTable, PadsColumnsAndTrimsTrailingBlanks) {
    // Widths count characters, not bytes: "café" has four characters in five bytes and gets two
    // blanks to reach the width of "longer", plus one between columns. The row with an empty last
    // cell ends right after "longer".
    EXPECT_EQ(format_table({"Name", "Value"}, {{"a", "1"}, {"longer", ""}, {"caf\xC3\xA9", "2"}}),
              "Name   Value\n----   -----\na      1\nlonger\ncaf\xC3\xA9   2");
    // Names are padded within their own record: "A" is widened to the four characters of "Léng",
    // while "B" in the next record stays one wide. Its empty value leaves no blank after the
    // colon.
    EXPECT_EQ(format_list({{{"A", "1"}, {"L\xC3\xA9ng", "x"}}, {{"B", ""}}}),
              "A    : 1\nL\xC3\xA9ng : x\n\nB :");
}

TEST(Temperature, ZonesFansAndProbesFromSysfs) {
    FakeSystemRoot fake("sysfs");
    // A reading of 0 and a critical trip point of 0 both count as not available, so this zone
    // keeps its row but has empty cells.
    auto zone0 = fake.root / "sys/class/thermal/thermal_zone0";
    put(zone0 / "type", "acpitz\n");
    put(zone0 / "temp", "0\n");  // not measured
    put(zone0 / "trip_point_0_type", "critical\n");
    put(zone0 / "trip_point_0_temp", "0\n");
    // Values are in thousandths of a degree, so 45260 becomes 45.26 and is shown as 45.3. The
    // column of a trip point follows from its type file, not its number: here point 0 is passive
    // and point 1 critical.
    auto zone10 = fake.root / "sys/class/thermal/thermal_zone10";
    put(zone10 / "type", "x86_pkg_temp\n");
    put(zone10 / "temp", "45260\n");
    put(zone10 / "trip_point_0_type", "passive\n");
    put(zone10 / "trip_point_0_temp", "95000\n");
    put(zone10 / "trip_point_1_type", "critical\n");
    put(zone10 / "trip_point_1_temp", "105000\n");
    // A zone without a type file is listed without brackets. It also fixes the order, since zone 2
    // must come before zone 10, which sorting the names as text would reverse.
    put(fake.root / "sys/class/thermal/thermal_zone2/temp", "30000\n");
    // This cooling device is a processor, not a fan, and must not turn up under the fan devices.
    put(fake.root / "sys/class/thermal/cooling_device0/type", "Processor\n");
    auto hwmon = fake.root / "sys/class/hwmon/hwmon1";
    put(hwmon / "name", "thinkpad\n");
    put(hwmon / "fan1_input", "2100\n");
    // The pwm1 file next to fan1_input is what makes VariableSpeed "True" for fan1.
    put(hwmon / "pwm1", "128\n");
    put(hwmon / "temp1_input", "51000\n");
    // The label replaces the file's own name in the Name column; fan1 has no label and keeps its
    // name. DeviceID is built from the hwmon folder and the sensor, as in "hwmon1/temp1".
    put(hwmon / "temp1_label", "CPU\n");
    put(hwmon / "temp1_crit", "100000\n");

    auto fragment = collect_temperature_info();
    EXPECT_EQ(
        fragment,
        "<p>This system does not usually expose a literal fan temperature through standard "
        "tools. This section reports ACPI thermal zones, fan devices and temperature "
        "probes when the computer makes them available.</p><pre>"
        "=== ACPI Thermal Zones ===\n"
        "InstanceName                  CurrentCelsius CriticalTripCelsius PassiveTripCelsius\n"
        "------------                  -------------- ------------------- ------------------\n"
        "thermal_zone0 (acpitz)\n"
        "thermal_zone2                 30.0\n"
        "thermal_zone10 (x86_pkg_temp) 45.3           105.0               95.0\n"
        "\n"
        "=== Fan Devices ===\n"
        "Name Description DeviceID    Status CurrentSpeed DesiredSpeed VariableSpeed\n"
        "---- ----------- --------    ------ ------------ ------------ -------------\n"
        "fan1 thinkpad    hwmon1/fan1 OK     2100                      True\n"
        "\n"
        "=== Temperature Probe Devices ===\n"
        "Name Description DeviceID     Status CurrentReading LowerThresholdCritical "
        "UpperThresholdCritical\n"
        "---- ----------- --------     ------ -------------- ---------------------- "
        "----------------------\n"
        "CPU  thinkpad    hwmon1/temp1 OK     51.0                                  100.0"
        "</pre>");
}

// With an empty tree the headings stay, and each of the three parts says that it found nothing
// instead of showing an empty table.
TEST(Temperature, NothingExposed) {
    FakeSystemRoot fake("empty_sysfs");
    auto fragment = collect_temperature_info();
    EXPECT_NE(fragment.find("No ACPI thermal zone information returned.\n\n=== Fan Devices ===\n"
                            "No fan device information returned.\n\n"
                            "=== Temperature Probe Devices ===\n"
                            "No temperature probe information returned.</pre>"),
              std::string::npos);
}

TEST(Battery, SuppliesAndTheMissingReportTool) {
    FakeSystemRoot fake("power");
    // The type file decides the group: BAT0 says "Battery" and goes under the batteries, AC says
    // "Mains" and goes under the power supplies. Files that do not exist give no line, and the "&"
    // in the manufacturer must arrive escaped, because the fragment is placed into the page
    // unchanged.
    auto bat = fake.root / "sys/class/power_supply/BAT0";
    put(bat / "type", "Battery\n");
    put(bat / "status", "Discharging\n");
    put(bat / "capacity", "87\n");
    put(bat / "manufacturer", "ACME & Sons\n");
    put(bat / "cycle_count", "12\n");
    put(fake.root / "sys/class/power_supply/AC/type", "Mains\n");
    put(fake.root / "sys/class/power_supply/AC/online", "1\n");
    auto fragment = collect_battery_info(fake.root, "2025-05-04_09-07-03");
    EXPECT_NE(fragment.find("<p>The power report tool was not found, so the separate "
                            "battery report could not be created.</p><pre>=== Batteries ===\n"
                            "Name         : BAT0\nType         : Battery\n"
                            "Status       : Discharging\nCapacity     : 87\n"
                            "Manufacturer : ACME &amp; Sons\nCycleCount   : 12\n\n"
                            "=== Power Supplies ===\nName   : AC\nType   : Mains\nOnline : 1"
                            "</pre>"),
              std::string::npos)
        << fragment;
    EXPECT_EQ(fragment.find("Windows"), std::string::npos) << fragment;
}

TEST(SystemFiles, DmiMemoryPackageLogAndOsRelease) {
    // One tree serves the whole test and fills up step by step, so each collector sees the files
    // put there before its call.
    FakeSystemRoot fake("dmi");
    put(fake.root / "sys/class/dmi/id/bios_vendor", "LENOVO\n");
    put(fake.root / "sys/class/dmi/id/bios_version", "N2HET77W (1.60 )\n");
    EXPECT_EQ(collect_bios(), "Manufacturer : LENOVO\nVersion      : N2HET77W (1.60 )");
    // The BIOS files already in the tree do not count here: without files of its own this
    // collector gives the plain message.
    EXPECT_EQ(collect_computer_system(), "No information returned.");
    put(fake.root / "proc/meminfo", "MemTotal:       16304512 kB\nMemFree:         1204 kB\n");
    EXPECT_EQ(collect_memory_chips(),
              "Name     Value\n----     -----\nMemTotal 16304512 kB\nMemFree  1204 kB");
    put(fake.root / "var/log/dpkg.log",
        "2024-01-15 10:00:00 startup archives unpack\n"
        "2024-01-15 10:00:01 install zsh:amd64 <none> 5.9-4\n"
        "2024-01-15 10:00:02 status unpacked zsh:amd64 5.9-4\n"
        "2024-02-01 08:30:00 upgrade curl:amd64 7.88.1-10 7.88.1-10+deb12u5\n");
    EXPECT_EQ(collect_hotfixes(),
              "InstalledOn         Action  Package    Version\n"
              "-----------         ------  -------    -------\n"
              "2024-01-15 10:00:01 install zsh:amd64  5.9-4\n"
              "2024-02-01 08:30:00 upgrade curl:amd64 7.88.1-10+deb12u5");
    // Mixes double quotes, single quotes, a comment line and a key the record does not use.
    put(fake.root / "etc/os-release",
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='Debian'\nVERSION_ID=\"12\"\n"
        "VERSION=\"12 (bookworm)\"\n# comment\nHOME_URL=\"https://www.debian.org/\"\n");
    put(fake.root / "etc/debian_version", "12.5\n");
    auto identity = system_identity_record();
    // An ASSERT, because the lines below index into the record.
    ASSERT_EQ(identity.size(), 4u);
    EXPECT_EQ(identity[0], std::make_pair(std::string("Product name"),
                                          std::string("Debian GNU/Linux 12 (bookworm)")));
    EXPECT_EQ(identity[1].second, "12 (bookworm)");
    EXPECT_EQ(identity[2].second, "12.5");
    // The file's text is "say \"hi\" \$x" in double quotes. The backslashes go, and the escaped
    // dollar sign stays a plain character.
    EXPECT_EQ(parse_os_release("A=\"say \\\"hi\\\" \\$x\"")["A"], "say \"hi\" $x");
}

// Sets environment variables for one test and puts the old values back.
struct CollectorsTestEnv {
    // An empty optional marks a variable that was not set, which has to be unset again rather than
    // set to an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv runs, since setenv may invalidate the pointer that
        // getenv returned.
        before.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~CollectorsTestEnv() {
        // Goes backwards so that a name set twice ends with its first saved value, the one from
        // before the test.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
};

TEST(InstalledApps, DpkgsPackagesOnceEachByNameWithTheirDates) {
    const auto admin = collectors_test_folder("dpkg");
    CollectorsTestEnv env;
    env.set("QUILMO_DPKG_ADMIN_DIR", admin.string());
    // Builds one record of dpkg's status file. The newline at the end makes the blank line that
    // separates records, so the extra fields in "more" must bring their own line ends.
    auto package = [](const std::string& name, const std::string& arch,
                      const std::string& more = "") {
        return "Package: " + name + "\nStatus: install ok installed\nArchitecture: " + arch +
               "\nMaintainer: Team <t@example.org>\nVersion: 1.0\n" + more + "\n";
    };
    // dpkg keeps a package of two architectures only when it says it may be.
    put(admin / "status", package("zsh", "amd64") + package("beta", "all") +
                              package("libfoo", "amd64", "Multi-Arch: same\n") +
                              package("alpha", "all") +
                              package("libfoo", "i386", "Multi-Arch: same\n") +
                              "Package: gone\nStatus: deinstall ok config-files\nVersion: 2\n");
    put(admin / "info" / "zsh.list", "/usr/bin/zsh\n");
    put(admin / "info" / "libfoo:i386.list", "/usr/lib/i386/libfoo.so\n");
    put(admin / "info" / "format", "1\n");  // list files named "name:arch"
    // tm_year counts from 1900 and tm_mon from 0, so this is 15 January 2024. Noon leaves room on
    // both sides: an hour's shift for summer time cannot move the date.
    std::tm day{};
    day.tm_year = 124;
    day.tm_mon = 0;
    day.tm_mday = 15;
    day.tm_hour = 12;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&day));
    // The file clock may have another epoch than the system clock. The date is therefore carried
    // over as a distance from now, measured on the system clock and added to the file clock's now.
    fs::last_write_time(admin / "info" / "zsh.list", fs::file_time_type::clock::now() +
                                                         (when - std::chrono::system_clock::now()));

    auto apps = collect_installed_apps();
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.at("Name"));
    // The status file holds the packages in another order, libfoo twice, and "gone" with only its
    // configuration left. The result is sorted, names libfoo once and leaves "gone" out. The
    // indexes below rely on this order.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "libfoo", "zsh"}));
    EXPECT_EQ(apps[3].at("Install date"), "20240115");
    EXPECT_EQ(apps[3].at("Publisher"), "Team <t@example.org>");
    EXPECT_EQ(apps[3].at("Scope"), "Machine");
    // No list file was written for alpha, so there is no time to take a date from.
    EXPECT_EQ(apps[0].at("Install date"), "");
    EXPECT_FALSE(apps[2].at("Install date").empty());  // the later, i386, record's list is dated
    fs::remove_all(admin);
}

TEST(StartupCommands, TheUsersAndAllUsersAutostartEntries) {
    const auto root = collectors_test_folder("autostart");
    CollectorsTestEnv env;
    // These variables lead the collector to the two test folders, and USER supplies the name
    // expected for the user's own entries.
    env.set("XDG_CONFIG_HOME", (root / "user").string());
    env.set("XDG_CONFIG_DIRS", (root / "system").string());
    env.set("USER", "ana");
    put(root / "user/autostart/notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Quick Notes\nExec=notes --start \"a b\"\n");
    // Hidden=true switches an entry off, so "Off" must not appear in the table.
    put(root / "user/autostart/off.desktop",
        "[Desktop Entry]\nType=Application\nName=Off\nExec=off\nHidden=true\n");
    put(root / "system/autostart/agent.desktop",
        "[Desktop Entry]\nType=Application\nName=Agent\nExec=/usr/bin/agent\n");
    const auto user = (root / "user/autostart").string();
    const auto system = (root / "system/autostart").string();
    // The user's entries come before those for all users, and Location is the autostart folder,
    // not the file. The expected text is built with format_table because the column widths depend
    // on the length of the temporary path.
    EXPECT_EQ(collect_startup_commands(),
              format_table({"Name", "Command", "Location", "User"},
                           {{"Quick Notes", "notes --start \"a b\"", user, "ana"},
                            {"Agent", "/usr/bin/agent", system, "All users"}}));
    fs::remove_all(root);
}

TEST(ThisMachine, DrivesEqualDfFigures) {
    // Other work writes to the same disks meanwhile: a few rounds find one where
    // nothing moved between the two readings.
    std::string mismatch = "no drives";
    // The starting text in mismatch lets the first round run. The loop ends at the first round
    // without a difference, and after five failed rounds the last one's differences are reported.
    for (int round = 0; round < 5 && !mismatch.empty(); ++round) {
        mismatch.clear();
        const auto drives = collect_drive_info();
        if (drives.empty()) mismatch = "no drives";
        for (const auto& drive : drives) {
            // -B1 makes df count in single bytes, so both sides go through the same rounding in
            // format_bytes. The first line of its output is the heading, the second holds the
            // figures.
            auto df = base::split_lines(
                shell_output({"df", "-B1", "--output=size,used,avail", drive.at("Drive")}));
            ASSERT_GE(df.size(), 2u) << drive.at("Drive");
            std::istringstream figures(df[1]);
            std::uint64_t size = 0, used = 0, avail = 0;
            figures >> size >> used >> avail;
            // Blocks reserved for root are neither used nor free to the user, as df counts.
            const std::string ours =
                drive.at("Total") + " / " + drive.at("Used") + " / " + drive.at("Free");
            const std::string theirs =
                format_bytes(size) + " / " + format_bytes(used) + " / " + format_bytes(avail);
            if (ours != theirs)
                mismatch += drive.at("Drive") + ": " + ours + " against df's " + theirs + "\n";
        }
    }
    EXPECT_EQ(mismatch, "");
}

TEST(ThisMachine, ABindMountOfADiskIsNoDriveOfItsOwnAsDfCounts) {
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    const fs::path dir =
        fs::temp_directory_path() / ("machine-summary-bind-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "mirror");
    // Mounted in a mount namespace of the child's own: nothing else sees it.
    const pid_t child = ::fork();
    // A failed expectation in the child would not reach the parent's test run, so the child
    // reports by exit code: 0 for agreement, 1 for a drive df does not list, 2 when the mounts
    // could not be set up. It leaves by _exit, which skips the exit handlers and buffered output
    // inherited from the parent.
    if (child == 0) {
        // The order matters: first a namespace of its own, then all mounts in it made private, and
        // only then the bind mount. Without the private step a shared root would pass the new
        // mount on to the parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((dir / "data").c_str(), (dir / "mirror").c_str(), nullptr, MS_BIND, nullptr) !=
                0)
            ::_exit(2);
        std::set<std::string> df;
        for (const std::string& line : base::split_lines(shell_output({"df", "--output=target"})))
            df.insert(base::trim(line));
        bool extra = false;
        // Checks one direction only: df also lists mounts that are no drives, and those are no
        // failure.
        for (const auto& drive : collect_drive_info())
            if (!df.count(drive.at("Drive"))) {
                std::fprintf(stderr, "%s is listed as a drive; df does not list it\n",
                             drive.at("Drive").c_str());
                extra = true;
            }
        ::_exit(extra ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // By now the child has ended, and its namespace and bind mount with it. In the parent "mirror"
    // was an ordinary empty folder throughout.
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the bind mount could not be made";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThisMachine, SectionCommandsNameWhatTheToolsName) {
    // Runs this machine's real collectors; just the summary and identity records are made up, as
    // they are passed in ready-made.
    auto sections = build_sections(machine_collectors(), fs::temp_directory_path(), "stamp",
                                   {{"Computer name", "x"}}, {{"Product name", "y"}});
    auto text_of = [&](const std::string& title) {
        for (const auto& section : sections)
            if (section.title == title) return html_to_text(section.fragment);
        // Records the failure and returns an empty text, since a lambda with a return value cannot
        // use ASSERT.
        ADD_FAILURE() << "no section " << title;
        return std::string();
    };
    ASSERT_EQ(sections.size(), 16u);

    for (const auto& line : base::split_lines(shell_output({"lscpu"}))) {
        if (line.starts_with("Model name:")) {
            // "Model name:" is 11 characters long, so the rest of the line is the value. Only that
            // is compared, not the padding around it.
            EXPECT_NE(text_of("System Information").find(base::python_strip(line.substr(11))),
                      std::string::npos);
        }
    }

    auto network = text_of("Network Configuration");
    int interfaces = 0;
    for (const auto& line : base::split_lines(shell_output({"ip", "-o", "link"}))) {
        // A line such as "2: eth0@if3: <UP>" splits into "2", " eth0@if3" and the rest. Stripped
        // and cut at the "@", the second part gives "eth0"; a name without "@" stays whole.
        auto parts = base::split(line, ':');
        ASSERT_GE(parts.size(), 2u);
        auto name = base::python_strip(parts[1]);
        name = name.substr(0, name.find('@'));
        EXPECT_NE(network.find(": " + name), std::string::npos) << name;
        ++interfaces;
    }
    // Guards against passing with nothing compared, as the loop above would on empty output.
    EXPECT_GT(interfaces, 0);

    auto apps = text_of("Installed Apps");
    std::set<std::string> listed;
    for (const auto& line : base::split_lines(apps)) {
        auto cells = base::split(line, '\t');
        // Cells come after tabs in the text, so the part before the first tab is no cell and the
        // name is at index 1.
        if (cells.size() > 1) listed.insert(cells[1]);
    }
    int packages = 0;
    for (const auto& line : base::split_lines(
             shell_output({"dpkg-query", "-W", "-f", "${db:Status-Status} ${Package}\n"}))) {
        // Packages that are removed but keep their configuration have another status and are
        // skipped. "installed " is 10 characters long, so substr(10) below leaves the name. A
        // package of two architectures is printed twice and finds the same entry in the set both
        // times.
        if (!line.starts_with("installed ")) continue;
        EXPECT_TRUE(listed.count(line.substr(10))) << line;
        ++packages;
    }
    EXPECT_GT(packages, 0);
}

}  // namespace
