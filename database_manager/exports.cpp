#include "database_manager/exports.h"

#include <nlohmann/json.hpp>

#include "base/csv.h"
#include "base/json.h"
#include "base/text.h"
#include "database_manager/field_values.h"

namespace quilmo::database {

namespace {

const Json& record_value(const Json& entry, const Json& field) {
    static const Json none;
    auto values = entry.find("values");
    if (values == entry.end() || !values->is_object()) return none;
    auto it = values->find(base::json_string(field, "id"));
    return it == values->end() ? none : *it;
}

}  // namespace

std::string database_csv_text(const Json& database) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    for (const auto& f : database["fields"]) header.push_back(field_name(f));
    rows.push_back(std::move(header));
    for (const auto& entry : database["entries"]) {
        std::vector<std::string> row;
        for (const auto& f : database["fields"])
            row.push_back(value_display_text(f, record_value(entry, f)));
        rows.push_back(std::move(row));
    }
    return base::csv_document(rows, true);
}

std::string database_plain_text(const Json& database) {
    std::vector<std::string> lines = {base::json_string(database, "name"), ""};
    if (database["entries"].empty()) lines.push_back("No records.");
    int n = 0;
    for (const auto& entry : database["entries"]) {
        if (n > 0) lines.push_back("");
        lines.push_back("Record " + std::to_string(++n));
        for (const auto& f : database["fields"]) {
            std::string value = base::python_strip(value_display_text(f, record_value(entry, f)));
            lines.push_back(field_name(f) + ": " + (value.empty() ? "Blank" : value));
        }
    }
    std::string text = base::join(lines, "\n") + "\n";
    // A stored CR LF or lone CR would otherwise become CR CR LF.
    base::unify_line_breaks(text);
    return base::replace_all(text, "\n", "\r\n");
}

}  // namespace quilmo::database
