// The machine report: the sections in their fixed order from the collectors,
// written twice into the report folder, as an accessible web page with a table of
// contents and as plain text, both named by the time of the run.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utilities/machine_summary/collectors.h"

namespace quilmo::machine_summary {

struct Section {
    std::string title;
    std::string fragment;  ///< HTML placed into the section unchanged
};

/// The run's local time and the zone's name ("CET").
struct ReportTime {
    std::tm local{};
    std::string zone;
};
ReportTime report_time_now();
/// "2025-05-04_09-07-03".
std::string report_stamp(const ReportTime& time);
/// "Sunday 04 May 2025, 09:07:03 CET", in English whatever the locale.
std::string generated_text(const ReportTime& time);

/// Where each section's material comes from; tests put stubs in.
struct Collectors {
    std::function<Fields(const ReportTime&)> summary;
    std::function<Fields()> identity;
    std::function<std::vector<Record>()> drives;
    std::function<std::string()> temperature;
    std::function<std::string(const std::filesystem::path&, const std::string&)> battery;
    std::function<std::vector<Record>()> installed_apps;
    /// A section's command by argv with its limit in seconds.
    std::function<std::string(const std::vector<std::string>&, int)> command;
    std::function<std::string()> startup_commands;
    std::function<std::string()> bios;
    std::function<std::string()> computer_system;
    std::function<std::string()> memory_chips;
    std::function<std::string()> hotfixes;
    std::function<std::string()> dxdiag;
};

/// This machine's collectors.
Collectors machine_collectors();
/// The summary record: computer and user name, the time, the system, the bit
/// width, the processor and the run-time libraries.
Fields machine_summary_record(const ReportTime& time);
/// The system's identity from os-release: product name, version, build, install time.
Fields system_identity_record();

/// The items as one table under the caption; "<p>None found.</p>" without items.
std::string table_rows(const std::vector<Record>& items, const std::vector<std::string>& columns,
                       const std::string& caption);
/// A fragment's text: block tags as line breaks, cells after tabs, references decoded.
std::string html_to_text(std::string_view content);
/// The section's anchor: letters and digits in lower case, the rest hyphens.
std::string slug(std::string_view title);

/// The sections in the report's order, each collector run as its turn comes.
std::vector<Section> build_sections(const Collectors& collectors,
                                    const std::filesystem::path& report_dir,
                                    const std::string& stamp, const Fields& summary,
                                    const Fields& identity);

struct ReportHeader {
    std::string computer_name;
    std::string generated;
};
std::string build_html_report(const ReportHeader& header, const std::vector<Section>& sections);
std::string build_text_report(const ReportHeader& header, const std::vector<Section>& sections);

struct ReportPaths {
    std::filesystem::path html;
    std::filesystem::path text;
};
/// Builds both documents into the folder (made when missing). Throws
/// std::runtime_error with the reason when the folder cannot be made or a file
/// cannot be written; the web page may then exist without the text.
ReportPaths build_report(const std::filesystem::path& report_dir,
                         const Collectors& collectors = machine_collectors(),
                         std::optional<ReportTime> time = std::nullopt);

}  // namespace quilmo::machine_summary
