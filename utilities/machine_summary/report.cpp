/*
 * Turns what the collectors return into one list of titled HTML fragments and writes it as two
 * files. build_report makes the folder, fixes one time for names and texts, and has build_sections
 * call each source once. build_html_report then puts the fragments into a page, while
 * build_text_report passes the same fragments through html_to_text, so both files show the same
 * data. Fragments must already be escaped markup when they enter a Section. A failure to make the
 * folder or write a file leaves as an exception.
 */
#include "utilities/machine_summary/report.h"

#include <gnu/libc-version.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <quilmo/platform/system_info.h>

#include "base/html.h"
#include "base/text.h"
#include "shell/data_files.h"

namespace quilmo::machine_summary {

namespace {

// Indexed by tm_wday, where Sunday is 0. Fixed names keep the report in English whatever the
// locale.
const char* const WEEKDAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
// Indexed by tm_mon, where January is 0.
const char* const MONTHS[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

// Pads to two digits: 7 gives "07". Longer numbers keep all their digits.
std::string two(int value) {
    char out[12];  // any int, so the compiler sees nothing cut
    std::snprintf(out, sizeof out, "%02d", value);
    return out;
}

// Tries the keys in order of preference over the whole file, so a "model name" line anywhere wins
// over an earlier "Hardware" line. The value is what follows the first colon, trimmed.
std::string processor_name() {
    auto text = platform::read_system_file("/proc/cpuinfo");
    if (text) {
        for (const char* key : {"model name", "Hardware", "cpu model", "Processor"}) {
            for (const auto& line : base::split_lines(*text)) {
                auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                if (base::python_strip(line.substr(0, colon)) == key)
                    return base::python_strip(line.substr(colon + 1));
            }
        }
    }
    // Reached when the file cannot be read or has none of the keys; the kernel's machine name
    // stands in.
    return platform::kernel_identity().machine;
}

// The glibc version is asked of the library loaded at run time, while the other two parts are
// fixed when the program is compiled. A newer glibc on the machine therefore changes only the
// first part.
std::string run_time_environment() {
    std::string text = "glibc " + std::string(gnu_get_libc_version());
#ifdef _GLIBCXX_RELEASE
    text += ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE);
#endif
#ifdef __VERSION__
    text += " (compiler " + std::string(__VERSION__) + ")";
#endif
    return text;
}

// The map sorts by name and keeps the first of two equal names. The order of the fields is lost
// here, which is why columns_of supplies it separately to table_rows.
Record record_of(const Fields& fields) { return Record(fields.begin(), fields.end()); }

std::vector<std::string> columns_of(const Fields& fields) {
    std::vector<std::string> columns;
    for (const auto& field : fields) columns.push_back(field.first);
    return columns;
}

// Counts code points, not bytes, so the rule under a title with accented letters is not too long:
// "é" is two bytes in UTF-8 but gets one hyphen. next_code_point moves `i` forward.
std::string code_point_hyphens(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        base::next_code_point(text, i);
        ++count;
    }
    return std::string(count, '-');
}

// Tags whose opening puts a line break into the text. "br" is only here, as it has no closing tag.
bool is_block_start(std::string_view tag) {
    for (const char* name : {"p", "br", "h1", "h2", "h3", "li", "tr", "div", "section"})
        if (tag == name) return true;
    return false;
}

// Tags whose closing puts a line break into the text. "pre" and "table" are only here, so their
// opening adds none.
bool is_block_end(std::string_view tag) {
    for (const char* name : {"p", "h1", "h2", "h3", "li", "tr", "div", "pre", "table", "section"})
        if (tag == name) return true;
    return false;
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name of a tag starting at `from` (just past "<" or "</"), in lower case.
std::string tag_name(std::string_view html, size_t from) {
    // The name stops at a blank, "/" or ">": both "br>" and "br/>" give "br", and an h2 tag with
    // an id gives "h2".
    size_t end = from;
    while (end < html.size() && html[end] != '>' && html[end] != '/' &&
           !base::is_python_space(static_cast<unsigned char>(html[end])))
        ++end;
    return base::to_lower_ascii(html.substr(from, end - from));
}

// The end of a tag: past its ">", skipping quoted attribute values.
size_t tag_end(std::string_view html, size_t from) {
    // Holds the quote character that opened the current attribute value, or 0 outside one. A ">"
    // inside quotes does not end the tag, and a single quote inside double quotes does not close
    // them.
    char quote = 0;
    for (size_t i = from; i < html.size(); ++i) {
        char c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    // An unclosed tag takes the rest of the text, which also ends the caller's loop.
    return html.size();
}

// Text uses "\n" until this point, and the line ends are changed only on the way to the disk. A
// failed write becomes an exception carrying the reason, which build_report lets through to its
// caller.
void write_report_file(const std::filesystem::path& path, const std::string& text) {
    // The documents keep Windows line ends, as those who read them elsewhere expect.
    auto saved = shell::write_data_file(path, base::replace_all(text, "\n", "\r\n"),
                                        shell::unbounded_file());
    if (!saved) throw std::runtime_error(saved.reason());
}

}  // namespace

ReportTime report_time_now() {
    std::time_t now = std::time(nullptr);
    ReportTime time;
    // localtime_r fills the caller's own structure instead of a shared static one, which matters
    // because reports are built on a worker thread.
    localtime_r(&now, &time.local);
    time.zone = time.local.tm_zone ? time.local.tm_zone : "";
    return time;
}

// tm_year counts from 1900 and tm_mon from 0, so tm_year 124 and tm_mon 2 on the 5th at 09:07:02
// give "2024-03-05_09-07-02". Fixed widths make file names sort by time.
std::string report_stamp(const ReportTime& time) {
    const auto& t = time.local;
    return std::to_string(t.tm_year + 1900) + "-" + two(t.tm_mon + 1) + "-" + two(t.tm_mday) + "_" +
           two(t.tm_hour) + "-" + two(t.tm_min) + "-" + two(t.tm_sec);
}

// Gives, for example, "Tuesday 05 March 2024, 09:07:02 CET"; without a zone the text ends after
// the seconds.
std::string generated_text(const ReportTime& time) {
    const auto& t = time.local;
    // The time can come from a caller of build_report, so the weekday and month are clamped to
    // keep the array indexes in range.
    std::string text = std::string(WEEKDAYS[std::clamp(t.tm_wday, 0, 6)]) + " " + two(t.tm_mday) +
                       " " + MONTHS[std::clamp(t.tm_mon, 0, 11)] + " " +
                       std::to_string(t.tm_year + 1900) + ", " + two(t.tm_hour) + ":" +
                       two(t.tm_min) + ":" + two(t.tm_sec);
    if (!time.zone.empty()) text += " " + time.zone;
    return text;
}

// build_report looks up "Computer name" and "Generated" by these exact names for the report's
// header; a renamed field would leave its place there empty. The architecture is the pointer width
// of this program: 8 bytes give "64bit".
Fields machine_summary_record(const ReportTime& time) {
    auto kernel = platform::kernel_identity();
    return {{"Computer name", platform::host_name()},
            {"User name", platform::user_name()},
            {"Generated", generated_text(time)},
            {"System version",
             kernel.name + "-" + kernel.release + "-" + kernel.version + "-" + kernel.machine},
            {"Architecture", std::to_string(sizeof(void*) * 8) + "bit"},
            {"Processor", processor_name()},
            {"Run-time environment", run_time_environment()}};
}

Fields system_identity_record() {
    // The second file counts only when the first cannot be read, not when it is empty. With
    // neither readable the map is empty and the fields taken from it stay blank.
    auto os = parse_os_release(
        platform::read_system_file("/etc/os-release")
            .value_or(platform::read_system_file("/usr/lib/os-release").value_or("")));
    // A missing key gives empty text, the same as an empty value, so the fallbacks below need only
    // test for empty.
    auto field = [&](const char* key) {
        auto it = os.find(key);
        return it == os.end() ? std::string() : it->second;
    };
    auto product = field("PRETTY_NAME");
    if (product.empty()) product = field("NAME");
    // Debian's point release names the build; elsewhere the version number does.
    auto build = base::python_strip(platform::read_system_file("/etc/debian_version").value_or(""));
    if (build.empty()) build = field("BUILD_ID");
    if (build.empty()) build = field("VERSION_ID");
    auto installed = platform::system_install_time();
    // An unknown install time leaves its value empty, but the field stays, so the table keeps its
    // four columns.
    return {{"Product name", product},
            {"Display version", field("VERSION").empty() ? field("VERSION_ID") : field("VERSION")},
            {"Current build", build},
            {"Install date", installed ? std::to_string(*installed) : std::string()}};
}

// The real sources behind each entry. build_report knows only this structure, so a caller can
// replace any entry with a stub.
Collectors machine_collectors() {
    Collectors c;
    c.summary = machine_summary_record;
    c.identity = system_identity_record;
    c.drives = collect_drive_info;
    c.temperature = collect_temperature_info;
    c.battery = collect_battery_info;
    c.installed_apps = collect_installed_apps;
    // The limit is passed through from build_sections, which names one for each tool, so the
    // default limit of run_command does not apply here.
    c.command = [](const std::vector<std::string>& argv, int limit) {
        return run_command(argv, limit);
    };
    c.startup_commands = collect_startup_commands;
    c.bios = collect_bios;
    c.computer_system = collect_computer_system;
    c.memory_chips = collect_memory_chips;
    c.hotfixes = collect_hotfixes;
    c.dxdiag = collect_dxdiag;
    return c;
}

// `columns` decides which values appear and in what order: a value under another name is left out,
// and a missing one gives an empty cell so that the row keeps its width. Names, values and caption
// are escaped here, so callers pass plain text.
std::string table_rows(const std::vector<Record>& items, const std::vector<std::string>& columns,
                       const std::string& caption) {
    if (items.empty()) return "<p>None found.</p>";
    std::string html = "<table><caption>" + base::escape_markup(caption) + "</caption><thead><tr>";
    for (const auto& column : columns)
        html += "<th scope=\"col\">" + base::escape_markup(column) + "</th>";
    html += "</tr></thead><tbody>";
    for (const auto& item : items) {
        html += "<tr>";
        for (const auto& column : columns) {
            auto it = item.find(column);
            html += "<td>" + (it == item.end() ? std::string() : base::escape_markup(it->second)) +
                    "</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

// Walks the markup once, gathering text in `pending` and writing line breaks and tabs for tags. A
// header row followed by a body row gets a break from the closing tr and another from the next
// opening tr, which leaves one empty line between them.
std::string html_to_text(std::string_view content) {
    std::string out, pending;
    // Entities are decoded only after the tags around the text have been found. An escaped
    // "&lt;b&gt;" in a command's output therefore ends up as visible text and is not taken for a
    // tag.
    auto flush = [&] {
        out += base::html_unescape(pending);
        pending.clear();
    };
    for (size_t i = 0; i < content.size();) {
        if (content[i] != '<') {
            pending += content[i++];
            continue;
        }
        if (content.substr(i, 4) == "<!--") {
            flush();
            // A comment ends at its own "-->", not at the first ">". One that is never closed
            // drops the rest.
            auto end = content.find("-->", i + 4);
            i = end == std::string_view::npos ? content.size() : end + 3;
        } else if (i + 1 < content.size() && (content[i + 1] == '!' || content[i + 1] == '?')) {
            flush();
            i = tag_end(content, i + 2);
        } else if (i + 2 < content.size() && content[i + 1] == '/' && ascii_alpha(content[i + 2])) {
            flush();
            if (is_block_end(tag_name(content, i + 2))) out += "\n";
            i = tag_end(content, i + 2);
        } else if (i + 1 < content.size() && ascii_alpha(content[i + 1])) {
            flush();
            auto name = tag_name(content, i + 1);
            if (is_block_start(name)) out += "\n";
            // Each cell starts with a tab, so a row of cells becomes one line of tab-separated
            // values.
            if (name == "td" || name == "th") out += "\t";
            i = tag_end(content, i + 1);
        } else {
            // A "<" that starts no tag, as in "a < b", is kept as text.
            pending += content[i++];
        }
    }
    flush();
    base::unify_line_breaks(out);
    std::vector<std::string> lines;
    for (const auto& line : base::split(out, '\n')) {
        auto trimmed = base::python_rstrip(line);
        // Keeps at most one empty line in a row and none at the start. Trailing blanks are cut
        // first, so a line holding only tabs counts as empty.
        if (trimmed.empty() && (lines.empty() || lines.back().empty())) continue;
        lines.push_back(std::move(trimmed));
    }
    return base::python_strip(base::join(lines, "\n"));
}

// Makes the anchor for a title: "Temperature and Fans" gives "temperature-and-fans". Runs of other
// characters are not merged, so "A & B" gives "a---b".
std::string slug(std::string_view title) {
    std::string out;
    for (size_t i = 0; i < title.size();) {
        char32_t cp = base::next_code_point(title, i);
        // The test for ASCII comes first because std::isalnum is defined only for unsigned char
        // values and EOF.
        if (cp < 128 && std::isalnum(static_cast<int>(cp)))
            out += static_cast<char>(std::tolower(static_cast<int>(cp)));
        else
            out += '-';
    }
    auto first = out.find_first_not_of('-');
    // Only hyphens, or an empty title: there is nothing to name, and the result is empty.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of('-') - first + 1);
}

// Runs the collectors one after another; the order of the calls is the order of the sections in
// both reports. The summary and identity come in ready-made, because build_report also needs the
// summary for the header.
std::vector<Section> build_sections(const Collectors& c, const std::filesystem::path& report_dir,
                                    const std::string& stamp, const Fields& summary,
                                    const Fields& identity) {
    std::vector<Section> sections;
    sections.push_back(
        {"Summary", table_rows({record_of(summary)}, columns_of(summary), "Summary")});
    sections.push_back({"System Identity", table_rows({record_of(identity)}, columns_of(identity),
                                                      "System Identity")});
    sections.push_back(
        {"Drives", table_rows(c.drives(), {"Drive", "Total", "Used", "Free"}, "Drives")});
    // The temperature and battery texts go in as they are, so those two collectors must return
    // finished markup. Plain text sources are wrapped by pre_block, which escapes them.
    sections.push_back({"Temperature and Fans", c.temperature()});
    // The folder and stamp let a separate battery report be placed beside the main files under the
    // same stamp.
    sections.push_back({"Battery", c.battery(report_dir, stamp)});
    sections.push_back({"Installed Apps", table_rows(c.installed_apps(),
                                                     {"Name", "Version", "Publisher",
                                                      "Install date", "Scope", "Install location"},
                                                     "Installed Apps")});
    sections.push_back({"System Information", pre_block(c.command({"lscpu"}, 120))});
    sections.push_back(
        {"Network Configuration", pre_block(c.command({"ip", "-details", "address"}, 60))});
    sections.push_back({"Drivers", pre_block(c.command({"lsmod"}, 120))});
    sections.push_back({"Services", pre_block(c.command(
                                        {"systemctl", "list-units", "--all", "--no-pager"}, 120))});
    sections.push_back({"Startup Commands", pre_block(c.startup_commands())});
    sections.push_back({"BIOS", pre_block(c.bios())});
    sections.push_back({"Computer System", pre_block(c.computer_system())});
    sections.push_back({"Memory Chips", pre_block(c.memory_chips())});
    sections.push_back({"Logical Disks", pre_block(c.command({"lsblk", "-b"}, 60))});
    sections.push_back({"Hotfixes", pre_block(c.hotfixes())});
    // Empty text means no section at all. Otherwise it goes in at index 4, between "Temperature
    // and Fans" and "Battery", so adding a section near the start of the list shifts that place.
    if (auto dxdiag = c.dxdiag(); !dxdiag.empty())
        sections.insert(sections.begin() + 4, Section{"DxDiag", pre_block(dxdiag)});
    return sections;
}

// Builds the contents list and the body in one pass over the sections. Titles and header values
// are escaped here, but fragments are inserted unchanged.
std::string build_html_report(const ReportHeader& header, const std::vector<Section>& sections) {
    std::vector<std::string> lines = {
        "<!doctype html>",
        "<html lang=\"en\">",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<title>Machine Summary</title>",
        "<style>",
        "body { font-family: Segoe UI, Arial, sans-serif; line-height: 1.5; margin: 2rem; "
        "color: #111; background: #fff; }",
        "h1 { font-size: 1.8rem; }",
        "h2 { border-top: 1px solid #999; padding-top: 1rem; margin-top: 2rem; }",
        "table { border-collapse: collapse; width: 100%; margin: 0.75rem 0 1.5rem; }",
        "caption { font-weight: 700; text-align: left; margin-bottom: 0.35rem; }",
        "th, td { border: 1px solid #777; padding: 0.35rem 0.5rem; text-align: left; "
        "vertical-align: top; }",
        "th { background: #f0f0f0; }",
        "pre { white-space: pre-wrap; border: 1px solid #777; padding: 1rem; overflow-wrap: "
        "anywhere; }",
        "a:focus, button:focus { outline: 3px solid #005fcc; }",
        "</style>",
        "</head>",
        "<body>",
        "<h1>Machine Summary</h1>",
        "<p>Generated on " + base::escape_markup(header.computer_name) + " at " +
            base::escape_markup(header.generated) + ".</p>",
        "<h2>Contents</h2>",
    };
    std::string nav = "<nav aria-label=\"Report sections\"><ul>";
    std::string body;
    for (const auto& section : sections) {
        // The same anchor serves the link and the heading's id, so they always match. Titles must
        // differ in their slugs, or two links would lead to the same heading.
        auto anchor = base::escape_markup(slug(section.title));
        auto title = base::escape_markup(section.title);
        nav += "<li><a href=\"#" + anchor + "\">" + title + "</a></li>";
        body += "<section><h2 id=\"" + anchor + "\">" + title + "</h2>" + section.fragment +
                "</section>";
    }
    lines.push_back(nav + "</ul></nav>");
    lines.push_back(body);
    lines.push_back("</body>");
    lines.push_back("</html>");
    return base::join(lines, "\n") + "\n";
}

// Works from the fragments already collected, so no command runs a second time. The header values
// go in unescaped, as this is plain text.
std::string build_text_report(const ReportHeader& header, const std::vector<Section>& sections) {
    std::vector<std::string> lines = {
        "Machine Summary",
        "===============",
        "",
        "Generated on " + header.computer_name + " at " + header.generated + ".",
        "",
        "Contents",
        "--------"};
    for (const auto& section : sections) lines.push_back(section.title);
    for (const auto& section : sections) {
        lines.push_back("");
        lines.push_back(section.title);
        lines.push_back(code_point_hyphens(section.title));
        lines.push_back(html_to_text(section.fragment));
    }
    // Cuts blanks left by an empty last section and ends the file with exactly one line break.
    return base::python_rstrip(base::join(lines, "\n")) + "\n";
}

// Throws std::runtime_error when the folder or a file cannot be made. With `time` given, the names
// and the "Generated" text come from it instead of the clock.
ReportPaths build_report(const std::filesystem::path& report_dir, const Collectors& collectors,
                         std::optional<ReportTime> time) {
    std::error_code ec;
    // The folder is made before any collector runs, so an unusable path fails at once and not
    // after minutes of work. An existing folder is no error.
    std::filesystem::create_directories(report_dir, ec);
    if (ec || !std::filesystem::is_directory(report_dir))
        throw std::runtime_error("The folder " + report_dir.string() + " could not be created: " +
                                 (ec ? ec.message() : std::string("it is not a folder")));
    // One time is used for the file names, the battery report and the "Generated" text, so they
    // agree although collecting takes a while.
    const auto when = time ? *time : report_time_now();
    const auto stamp = report_stamp(when);
    ReportPaths paths{report_dir / ("Machine_Summary_" + stamp + ".html"),
                      report_dir / ("Machine_Summary_" + stamp + ".txt")};
    const auto summary = collectors.summary(when);
    const auto sections =
        build_sections(collectors, report_dir, stamp, summary, collectors.identity());
    ReportHeader header;
    // The header repeats values from the summary record, so the top of the report and the Summary
    // section cannot differ.
    for (const auto& [key, value] : summary) {
        if (key == "Computer name") header.computer_name = value;
        if (key == "Generated") header.generated = value;
    }
    // Both files are written only after all sections are complete. If the second write throws, the
    // HTML file is already on the disk but the caller receives no paths.
    write_report_file(paths.html, build_html_report(header, sections));
    write_report_file(paths.text, build_text_report(header, sections));
    return paths;
}

}  // namespace quilmo::machine_summary
