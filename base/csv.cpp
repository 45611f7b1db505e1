/*
 * Builds CSV text in layers: csv_document appends the rows of csv_row, which joins the fields that
 * csv_field has quoted where needed and ends the line.
 */
#include "base/csv.h"

namespace quilmo::base {

std::string csv_field(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        // Doubles a quote inside the field, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csv_row(const std::vector<std::string>& fields) {
    if (fields.size() == 1 && fields[0].empty()) return "\"\"\r\n";
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csv_field(fields[i]);
    }
    out += "\r\n";
    return out;
}

std::string csv_document(const std::vector<std::vector<std::string>>& rows, bool bom) {
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    for (const auto& row : rows) out += csv_row(row);
    return out;
}

}  // namespace quilmo::base
