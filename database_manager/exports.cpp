/*
 * Writes a database as CSV, as a plain-text listing or as a template document, and turns a
 * template back into a name and fields. Both listings walk the entries in stored order and look up
 * each value by its field's id, so a value keeps its place even when an entry lacks others.
 * Templates carry no ids. Reading one checks it step by step, throws at the first problem, and
 * passes what it accepted through the store's `starter_field` and `normalize_field`.
 */
#include "database_manager/exports.h"

#include <nlohmann/json.hpp>

#include "base/csv.h"
#include "base/json.h"
#include "base/text.h"
#include "database_manager/database_store.h"
#include "database_manager/field_values.h"

namespace quilmo::database {

namespace {

// The shared null is static because the result is a reference that must outlive the call. An entry
// without a `values` object, or without this field's id in it, yields that null, which later reads
// as empty text, or as "No" for a check box.
const Json& record_value(const Json& entry, const Json& field) {
    static const Json none;
    auto values = entry.find("values");
    if (values == entry.end() || !values->is_object()) return none;
    auto it = values->find(base::json_string(field, "id"));
    return it == values->end() ? none : *it;
}

}  // namespace

// `fields` and `entries` must both be present: `[]` on a const JSON object does not insert a
// missing key.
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
        // The blank line goes before each record but the first, so none trails the last.
        if (n > 0) lines.push_back("");
        lines.push_back("Record " + std::to_string(++n));
        for (const auto& f : database["fields"]) {
            lines.push_back(field_name(f) + ": " + value_reading_text(f, record_value(entry, f)));
        }
    }
    std::string text = base::join(lines, "\n") + "\n";
    // A stored CR LF or lone CR would otherwise become CR CR LF.
    base::unify_line_breaks(text);
    return base::replace_all(text, "\n", "\r\n");
}

}  // namespace quilmo::database

namespace quilmo::database {

Json database_template(const Json& database) {
    Json fields = Json::array();
    for (const auto& f : database["fields"]) {
        Json t = Json::object();
        t["name"] = field_name(f);
        // Any text is copied as the type, known or not; template_to_fields is where an unknown one
        // is refused.
        t["type"] = f.contains("type") && f["type"].is_string() ? f["type"] : Json("edit");
        t["choices"] =
            f.contains("choices") && f["choices"].is_array() ? f["choices"] : Json::array();
        // A missing flag counts as false. One that is present must be a boolean, since `value`
        // throws a type error on anything else.
        t["required"] = f.value("required", false) == true;
        t["help"] = base::json_string(f, "help");
        t["show_in_results"] = f.value("show_in_results", false) == true;
        t["preserve_edit"] = f.value("preserve_edit", false) == true;
        fields.push_back(std::move(t));
    }
    Json doc = Json::object();
    doc["template_type"] = "QuilmoDatabaseTemplate";
    doc["version"] = TEMPLATE_FILE_VERSION;
    doc["database_name"] = base::json_string(database, "name");
    doc["fields"] = std::move(fields);
    return doc;
}

namespace {
// A missing key and a null both give empty text, which callers treat as "not given". A number is
// accepted as its digits.
std::string text_of(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : base::python_strip(value_text(*it));
}
// Values that are not booleans follow the check box rules, so the text "no" is false and "yes" is
// true.
bool truth(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return false;
    return it->is_boolean() ? it->get<bool>() : checkbox_value_set(*it);
}
}  // namespace

TemplateContent template_to_fields(const Json& doc) {
    if (!doc.is_object()) throw std::runtime_error("The template file is not valid.");
    TemplateContent out;
    out.database_name = text_of(doc, "database_name");
    if (out.database_name.empty())
        throw std::runtime_error("The template does not contain a database name.");
    auto fields = doc.find("fields");
    if (fields == doc.end() || !fields->is_array() || fields->empty())
        throw std::runtime_error("The template does not contain any fields.");
    // Checked before the loop, so an oversized template is refused before any field is built.
    if (fields->size() > MAX_TEMPLATE_FIELDS)
        throw std::runtime_error("The template has " + std::to_string(fields->size()) +
                                 " fields; a database can take at most " +
                                 std::to_string(MAX_TEMPLATE_FIELDS) + ".");
    int n = 0;
    for (const auto& f : *fields) {
        const std::string number = std::to_string(++n);
        if (!f.is_object()) throw std::runtime_error("Field " + number + " is not valid.");
        const std::string name = text_of(f, "name");
        if (name.empty()) throw std::runtime_error("Field " + number + " does not have a name.");
        std::string type = text_of(f, "type");
        if (type.empty()) type = "edit";
        if (!is_field_type(type)) throw std::runtime_error(name + " has an unknown field type.");
        // Choices are trimmed and empty ones dropped before the check below, so a radio field with
        // only " " and null counts as having none. Repeated choices are kept.
        std::vector<std::string> choices;
        if (auto c = f.find("choices"); c != f.end() && c->is_array())
            for (const auto& item : *c)
                if (std::string t = base::python_strip(value_text(item)); !t.empty())
                    choices.push_back(t);
        if ((type == "combo" || type == "radio") && choices.empty())
            throw std::runtime_error(name + " needs at least one choice.");
        out.fields.push_back(normalize_field(
            starter_field("", name, type, choices, truth(f, "required"), text_of(f, "help"),
                          truth(f, "show_in_results"), truth(f, "preserve_edit"))));
    }
    return out;
}

}  // namespace quilmo::database
