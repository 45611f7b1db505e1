// A database written out for other programs: CSV and plain text.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::database {

/// The header of field names, then every record in stored order; with the
/// UTF-8 byte-order mark, quoted only where needed, CR LF after every row.
std::string database_csv_text(const nlohmann::ordered_json& database);
/// The name, an empty line, then "Record <n>" blocks of "<field>: <value>"
/// lines (or "No records."); every line ends in CR LF.
std::string database_plain_text(const nlohmann::ordered_json& database);

}  // namespace quilmo::database

namespace quilmo::database {

inline constexpr int TEMPLATE_FILE_VERSION = 1;
/// The most fields a template may bring: each one is a control of the entry form
/// (some 45 KB of toolkit state), so a few thousand would take hundreds of
/// megabytes and minutes to show.
inline constexpr size_t MAX_TEMPLATE_FIELDS = 500;

/// A database's field layout (no ids, no records) as a template document.
nlohmann::ordered_json database_template(const nlohmann::ordered_json& database);

struct TemplateContent {
    std::string database_name;
    std::vector<nlohmann::ordered_json> fields;  // normalised, with new ids
};
/// The checked name and fields of a template; throws std::runtime_error with the
/// message to show.
TemplateContent template_to_fields(const nlohmann::ordered_json& document);

}  // namespace quilmo::database
