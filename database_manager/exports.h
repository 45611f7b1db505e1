// A database written out for other programs: CSV and plain text.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::database {

/// The header of field names, then every record in stored order; with the
/// UTF-8 byte-order mark, quoted only where needed, CR LF after every row.
std::string database_csv_text(const nlohmann::ordered_json& database);
/// The name, an empty line, then "Record <n>" blocks of "<field>: <value>"
/// lines (or "No records."); every line ends in CR LF.
std::string database_plain_text(const nlohmann::ordered_json& database);

}  // namespace quilmo::database
