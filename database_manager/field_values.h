// The value rules every part of the database manager shares: choices typed for
// a field, field descriptions, how a stored value reads as text, numbers and
// dates as the user types them, sort keys, the saved sort and export names.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/dates.h"
#include "base/decimal.h"

namespace quilmo::database {

using Json = nlohmann::ordered_json;

/// The nine field types in the order the field editor offers them, with their labels.
struct FieldTypeLabel {
    const char* type;
    const char* label;
};
const std::vector<FieldTypeLabel>& field_type_labels();
/// The label of a type; "Edit Field" for a missing or unknown one.
std::string field_type_label(std::string_view type);
/// The type of a label; empty when no type has it.
std::string field_label_type(std::string_view label);
bool is_field_type(std::string_view type);

/// A field's `type`, `edit` when it is missing or not text.
std::string field_type(const Json& field);
std::string field_name(const Json& field);

/// Semicolons and line breaks separate choices; pieces trimmed, empty ones dropped.
std::vector<std::string> choices_from_text(std::string_view text);
/// "<name>, <type label>[, <n> choices]".
std::string field_display_name(const Json& field);
std::string entry_field_accessible_name(const Json& field);

/// Whether a check box value counts as set: true, a non-zero number, or text
/// other than empty, "false", "no", "0" and "off" (any case).
bool checkbox_value_set(const Json& value);
/// A stored value as the user reads it.
std::string value_display_text(const Json& field, const Json& value);
/// The display text trimmed, or "Blank" when nothing is left: how a record reads it.
std::string value_reading_text(const Json& field, const Json& value);
/// A stored value's text form for reading it as a number or date (null is empty).
std::string value_text(const Json& value);

/// A whole number (`whole`) or an exact decimal; commas anywhere are ignored.
std::optional<base::Decimal> parse_number(const Json& value, bool whole);
std::optional<base::Decimal> parse_number_text(std::string_view text, bool whole);

/// "MDY", "YMD" or "DMY" from the user's locale, read anew on every call.
std::string user_date_order();
std::vector<std::string> date_formats_for_user();
std::optional<base::CivilDate> parse_date_text(std::string_view text);
/// With the formats already read for the user (a whole list's worth of values).
std::optional<base::CivilDate> parse_date_text(std::string_view text,
                                               const std::vector<std::string>& formats);
std::optional<base::CivilDate> parse_date(const Json& value);
/// A range end: four digits alone are a year (1 January, or 31 December for an end).
std::optional<base::CivilDate> parse_date_bound(std::string_view text, bool end = false);

/// Values that cannot be read as their type sort after all others.
struct SortKey {
    bool missing = false;
    std::variant<bool, base::Decimal, std::string> value;
    friend std::strong_ordering operator<=>(const SortKey& a, const SortKey& b);
    friend bool operator==(const SortKey& a, const SortKey& b) { return (a <=> b) == 0; }
};
SortKey sort_value(const Json& field, const Json& value);
/// As above, a date read with `date_formats` (date_formats_for_user, read once).
SortKey sort_value(const Json& field, const Json& value,
                   const std::vector<std::string>& date_formats);

/// Puts the database's `sort` in its normal form; true when it changed.
bool normalize_sort_settings(Json& database);

/// The database name made safe as a file name, with `extension` (".csv").
std::string safe_export_filename(std::string_view database_name, std::string_view extension);

}  // namespace quilmo::database
