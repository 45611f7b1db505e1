/*
 * Interprets loosely typed JSON values according to their field's type. `field_type` settles the
 * type and `value_text` gives the raw text, from which display, number and date reading and most
 * sort keys are built. Values that cannot be read give an empty optional or a key marked missing
 * rather than an exception. Only normalize_sort_settings changes the JSON it is given; the other
 * functions return new values.
 */
#include "database_manager/field_values.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace quilmo::database {

// The single table behind the label lookups and `is_field_type`. A type absent from it is read as
// "edit" by `field_type`, so a new type has to be added here first.
const std::vector<FieldTypeLabel>& field_type_labels() {
    static const std::vector<FieldTypeLabel> labels = {{"edit", "Edit Field"},
                                                       {"multiline", "Multi-line Edit Field"},
                                                       {"link", "Link"},
                                                       {"integer", "Whole Number"},
                                                       {"decimal", "Decimal Number"},
                                                       {"date", "Date"},
                                                       {"combo", "Combo Box"},
                                                       {"radio", "Radio Buttons"},
                                                       {"checkbox", "Check Box"}};
    return labels;
}

std::string field_type_label(std::string_view type) {
    for (const auto& t : field_type_labels())
        if (type == t.type) return t.label;
    return "Edit Field";
}

std::string field_label_type(std::string_view label) {
    for (const auto& t : field_type_labels())
        if (label == t.label) return t.type;
    return {};
}

bool is_field_type(std::string_view type) {
    for (const auto& t : field_type_labels())
        if (type == t.type) return true;
    return false;
}

// A type that is text but not in the table also reads as "edit", so callers can compare the result
// with the known names without a check of their own. The stored field is not altered.
std::string field_type(const Json& field) {
    if (!field.is_object()) return "edit";
    auto it = field.find("type");
    return it != field.end() && it->is_string() && is_field_type(it->get<std::string>())
               ? it->get<std::string>()
               : "edit";
}

std::string field_name(const Json& field) { return base::json_string(field, "name"); }

// Each separator ends a piece, and empty pieces vanish. "Red; Blue\r\nGreen" gives three choices,
// because the empty piece between the CR and the LF is dropped.
std::vector<std::string> choices_from_text(std::string_view text) {
    std::vector<std::string> out;
    std::string piece;
    auto flush = [&] {
        std::string trimmed = base::python_strip(piece);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
        piece.clear();
    };
    for (size_t i = 0; i < text.size();) {
        // `next_code_point` moves `i` past the character, so the bytes from `at` to `i` copy it
        // whole even when it is several bytes long.
        const size_t at = i;
        const char32_t cp = base::next_code_point(text, i);
        // Python's line boundaries, and the semicolon.
        if (cp == ';' || cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0x1C ||
            cp == 0x1D || cp == 0x1E || cp == 0x85 || cp == 0x2028 || cp == 0x2029)
            flush();
        else
            piece.append(text.substr(at, i - at));
    }
    // The last piece has no separator after it to end it.
    flush();
    return out;
}

std::string field_display_name(const Json& field) {
    std::string text = field_name(field) + ", " + field_type_label(field_type(field));
    const std::string type = field_type(field);
    if (type == "combo" || type == "radio") {
        auto it = field.find("choices");
        if (it != field.end() && it->is_array() && !it->empty())
            text += ", " + std::to_string(it->size()) + " choices";
    }
    return text;
}

// Only a multi-line field adds its type and help to the name, as in "Notes, Multi-line Edit Field,
// help: Keep it short". The others give the name alone, or "Field" when the key is missing.
std::string entry_field_accessible_name(const Json& field) {
    std::string name = field.is_object() && field.contains("name") ? field_name(field) : "Field";
    if (field_type(field) != "multiline") return name;
    name += ", Multi-line Edit Field";
    const std::string help = base::json_string(field, "help");
    if (!help.empty()) name += ", help: " + help;
    return name;
}

bool checkbox_value_set(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value != Json(0) && value != Json(0.0);
    if (value.is_string()) {
        // Text a hand-edited or imported file holds for "unchecked" reads as unset.
        const std::string t = base::to_lower_unicode(base::python_strip(value.get<std::string>()));
        return !(t.empty() || t == "false" || t == "no" || t == "0" || t == "off");
    }
    if (value.is_array() || value.is_object()) return !value.empty();
    return base::is_big_integer(value);  // beyond 64 bits, so never zero
}

// Text is returned before the JSON writer is reached, which would put it in quotes. Booleans take
// Python's spelling, and integers beyond 64 bits give their digits.
std::string value_text(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (base::is_big_integer(value)) return base::big_integer_digits(value);
    base::JsonWriteOptions compact;
    compact.indent = -1;
    return base::to_python_json(value, compact);
}

// A check box with no stored value shows "No", so value_reading_text never gives "Blank" for one.
std::string value_display_text(const Json& field, const Json& value) {
    if (field_type(field) == "checkbox") return checkbox_value_set(value) ? "Yes" : "No";
    return value_text(value);
}

std::string value_reading_text(const Json& field, const Json& value) {
    std::string text = base::python_strip(value_display_text(field, value));
    return text.empty() ? "Blank" : text;
}

// Commas are dropped wherever they stand, so "1,234" reads as 1234. With `whole`, "12.5" is
// refused rather than rounded.
std::optional<base::Decimal> parse_number_text(std::string_view text, bool whole) {
    std::string t = base::python_strip(text);
    if (t.empty()) return std::nullopt;
    t = base::replace_all(t, ",", "");
    auto d = base::parse_decimal(t);
    if (!d || (whole && !d->is_integral())) return std::nullopt;
    return d;
}

std::optional<base::Decimal> parse_number(const Json& value, bool whole) {
    return parse_number_text(value_text(value), whole);
}

std::string user_date_order() { return base::date_order_for_locale(base::user_locale_name()); }

// The order decides ambiguous dates, as the first pattern that fits wins: "03/04/2024" is 4 March
// for an "MDY" user and 3 April for the others. Both groups are always included, so "13/04/2024"
// still reads as 13 April for an "MDY" user.
std::vector<std::string> date_formats_for_user() {
    static const std::vector<std::string> year_first = {"%Y-%m-%d", "%Y/%m/%d", "%Y.%m.%d"};
    static const std::vector<std::string> day_first = {"%d/%m/%Y", "%d-%m-%Y", "%d.%m.%Y",
                                                       "%d/%m/%y", "%d-%m-%y", "%d.%m.%y",
                                                       "%d %B %Y", "%d %b %Y"};
    static const std::vector<std::string> month_first = {
        "%m/%d/%Y", "%m-%d-%Y", "%m.%d.%Y", "%m/%d/%y",  "%m-%d-%y",
        "%m.%d.%y", "%B %d %Y", "%b %d %Y", "%B %d, %Y", "%b %d, %Y"};
    std::vector<std::string> out = year_first;
    const bool mdy = user_date_order() == "MDY";
    for (const auto* group :
         mdy ? std::vector{&month_first, &day_first} : std::vector{&day_first, &month_first})
        out.insert(out.end(), group->begin(), group->end());
    return out;
}

std::optional<base::CivilDate> parse_date_text(std::string_view text,
                                               const std::vector<std::string>& formats) {
    const std::string t = base::python_strip(text);
    if (t.empty()) return std::nullopt;
    for (const auto& pattern : formats)
        if (auto d = base::parse_date_with_pattern(t, pattern)) return d;
    return std::nullopt;
}

std::optional<base::CivilDate> parse_date_text(std::string_view text) {
    return parse_date_text(text, date_formats_for_user());
}

std::optional<base::CivilDate> parse_date(const Json& value) {
    return parse_date_text(value_text(value));
}

std::optional<base::CivilDate> parse_date_bound(std::string_view text, bool end) {
    const std::string t = base::python_strip(text);
    if (t.empty()) return std::nullopt;
    // Four ASCII digits are required, so `stoi` below cannot throw. "1999" becomes 1 January 1999,
    // or 31 December 1999 for an end, while "0000" is refused. Anything else goes through the
    // user's date formats.
    bool four_digits = t.size() == 4;
    for (char c : t) four_digits = four_digits && c >= '0' && c <= '9';
    if (four_digits) {
        const int year = std::stoi(t);
        if (year < 1) return std::nullopt;
        return end ? base::CivilDate{year, 12, 31} : base::CivilDate{year, 1, 1};
    }
    return parse_date_text(t);
}

std::strong_ordering operator<=>(const SortKey& a, const SortKey& b) {
    // False orders before true, which puts readable values first.
    if (a.missing != b.missing) return a.missing <=> b.missing;
    // Keys of different kinds are ordered by their position in the variant. This also guards the
    // `std::get` calls below, which throw when the other key holds a different kind.
    if (a.value.index() != b.value.index()) return a.value.index() <=> b.value.index();
    if (auto* x = std::get_if<bool>(&a.value)) return *x <=> std::get<bool>(b.value);
    if (auto* x = std::get_if<base::Decimal>(&a.value))
        return *x <=> std::get<base::Decimal>(b.value);
    // UTF-8 byte order is code point order.
    return std::get<std::string>(a.value).compare(std::get<std::string>(b.value)) <=> 0;
}

// Reads the user's locale on every call for a date field. To sort many values, read the formats
// once and use the other overload.
SortKey sort_value(const Json& field, const Json& value) {
    return sort_value(
        field, value,
        field_type(field) == "date" ? date_formats_for_user() : std::vector<std::string>{});
}

SortKey sort_value(const Json& field, const Json& value,
                   const std::vector<std::string>& date_formats) {
    const std::string type = field_type(field);
    if (type == "integer" || type == "decimal") {
        auto n = parse_number(value, type == "integer");
        // The placeholder in a missing key has the same kind as the column's readable keys, so all
        // unreadable values compare equal.
        return n ? SortKey{false, *n} : SortKey{true, base::Decimal{}};
    }
    if (type == "date") {
        auto d = parse_date_text(value_text(value), date_formats);
        // ISO text puts the year first, then month and day, so comparing it as text gives date
        // order.
        return d ? SortKey{false, d->iso()} : SortKey{true, std::string()};
    }
    if (type == "checkbox") return SortKey{false, checkbox_value_set(value)};
    // Case is folded, so "apple" and "Apple" get equal keys. Empty text is not marked missing and
    // sorts first.
    return SortKey{false, base::casefold(value_display_text(field, value))};
}

namespace {
// Python truthiness of a JSON value.
bool truthy(const Json& v) {
    // Unlike checkbox_value_set, any text that is not empty counts as true here, even "false" or
    // "0".
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v != Json(0) && v != Json(0.0);
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return true;
}
}  // namespace

// The normal form is either an empty object or exactly `field_id` and a boolean `descending`. For
// example, {"field_id": "a", "descending": 1, "x": 2} becomes {"field_id": "a", "descending":
// true}, provided a field has the id "a".
bool normalize_sort_settings(Json& database) {
    auto it = database.find("sort");
    const bool has_id = it != database.end() && it->is_object() && it->contains("field_id") &&
                        truthy((*it)["field_id"]);
    if (!has_id) {
        // A sort that is missing, null or already empty is left as it is and reported as
        // unchanged.
        if (it != database.end() && truthy(*it)) {
            *it = Json::object();
            return true;
        }
        return false;
    }
    const Json& id = (*it)["field_id"];
    bool found = false;
    if (auto f = database.find("fields"); f != database.end() && f->is_array())
        for (const auto& field : *f)
            found = found || (field.is_object() && field.contains("id") && field["id"] == id);
    // The sort names a field that the database does not have, so it is cleared.
    if (!found) {
        *it = Json::object();
        return true;
    }
    const bool descending = it->contains("descending") && truthy((*it)["descending"]);
    const bool normal =
        it->size() == 2 && it->contains("descending") && (*it)["descending"].is_boolean();
    if (normal) return false;
    // Built apart from the old sort because `id` refers into it; assigning over the old object
    // first would destroy the id before it was copied.
    Json fresh = Json::object();
    fresh["field_id"] = id;
    fresh["descending"] = descending;
    *it = std::move(fresh);
    return true;
}

// "Sales: 2024/25" with ".csv" gives "Sales 2024 25.csv". The extension is appended as given, so
// it must bring its own dot.
std::string safe_export_filename(std::string_view database_name, std::string_view extension) {
    std::string name = database_name.empty() ? "Database" : std::string(database_name);
    std::string replaced;
    bool in_run = false;
    // Going byte by byte is enough here: the forbidden characters are ASCII, and no byte of a
    // longer UTF-8 character is.
    for (char c : name) {
        const bool bad = std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
        if (bad && !in_run) replaced += ' ';
        if (!bad) replaced += c;
        in_run = bad;
    }
    // Trim, then each run of white space becomes one blank.
    std::string out;
    bool space = false;
    const std::string trimmed = base::python_strip(replaced);
    for (size_t i = 0; i < trimmed.size();) {
        const size_t at = i;
        // A blank is only noted here and written before the next visible character, so a run of
        // any length gives one.
        if (base::is_python_space(base::next_code_point(trimmed, i))) {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out.append(trimmed, at, i - at);
    }
    if (out.empty()) out = "Database";
    return out + std::string(extension);
}

}  // namespace quilmo::database
