/*
 * Decides whether an entry passes the search text, the date range or the advanced filter, and puts
 * entries in the database's saved order. The text and date tests pass when one chosen field
 * matches, while the advanced filter needs all its conditions to hold. Operations travel as their
 * display strings: they are offered to the user, checked with the typed value and later compared
 * by the matching code, so a changed wording has to change in all those places. Sorting rearranges
 * pointers, not the entries, and can reuse keys and a whole order kept in a SortKeyCache.
 */
#include "database_manager/search_filters.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace quilmo::database {

namespace {

// A missing value, or `values` that is no object, gives a shared null that outlives the call, so
// callers can hold the reference without a test of their own.
const Json& value_in(const Json& values, const Json& field) {
    static const Json none;
    if (!values.is_object()) return none;
    auto it = values.find(base::json_string(field, "id"));
    return it == values.end() ? none : *it;
}

bool four_digits(const std::string& t) {
    if (t.size() != 4) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The first string is the one the filter screen selects by default. A type not named here gets the
// text operations.
std::vector<std::string> filter_conditions_for_field(const Json& field) {
    const std::string type = field_type(field);
    if (type == "combo" || type == "radio") return {"is", "is not", "is blank", "is not blank"};
    if (type == "checkbox") return {"is"};
    if (type == "integer" || type == "decimal")
        return {"is",           "is at least", "is at most",  "is greater than",
                "is less than", "is blank",    "is not blank"};
    if (type == "date")
        return {"is",         "is on or after", "is on or before",
                "is between", "is blank",       "is not blank"};
    return {"contains", "is", "is not", "is blank", "is not blank"};
}

// Any other string counts as needing a value, the empty string of an unselected list included.
bool condition_needs_value(const std::string& operation) {
    return operation != "is blank" && operation != "is not blank";
}

// Gives, for example, "Read on is between 2020 and 2026", or "Read on is blank" with the value
// left out.
std::string filter_condition_display(const FilterCondition& c) {
    if (!condition_needs_value(c.operation)) return c.field_name + " " + c.operation;
    if (c.operation == "is between")
        return c.field_name + " " + c.operation + " " + c.value + " and " + c.second_value;
    return c.field_name + " " + c.operation + " " + c.value;
}

// Returns nothing when the condition can be used. Text and choice fields have no format to check,
// and an empty value for them is not refused here but by the filter screen beforehand.
std::optional<ConditionProblem> validate_filter_condition(const Json& field,
                                                          const std::string& operation,
                                                          const std::string& value,
                                                          const std::string& second_value) {
    if (!condition_needs_value(operation)) return std::nullopt;
    const std::string type = field_type(field);
    if (type == "integer" && !parse_number_text(value, true))
        return ConditionProblem{"Value must be a whole number.", "Number error"};
    if (type == "decimal" && !parse_number_text(value, false))
        return ConditionProblem{"Value must be a decimal number.", "Number error"};
    if (type == "date") {
        // The same end of a year is taken here as in entry_matches_filter_condition, so a value
        // accepted here is read alike when entries are tested.
        auto first = parse_date_bound(value, operation == "is on or before");
        if (!first)
            return ConditionProblem{"Value must be a date or a year, such as 2026.", "Date error"};
        if (operation == "is between") {
            // Taking the upper end makes 2026 to 2026 a range of one whole year.
            auto second = parse_date_bound(second_value, true);
            if (!second)
                return ConditionProblem{"Second value must be a date or a year, such as 2026.",
                                        "Date error", true};
            if (*first > *second)
                return ConditionProblem{"The first date must not be later than the second date.",
                                        "Date range error"};
        }
    }
    return std::nullopt;
}

// Looks for the query anywhere in a field's display text and stops at the first field that has it.
// An empty query passes even an entry without values.
bool entry_matches_text(const Json& fields, const Json& values, const std::string& query,
                        const std::set<std::string>& field_ids) {
    if (query.empty()) return true;
    for (const auto& field : fields) {
        if (!field_ids.empty() && !field_ids.count(base::json_string(field, "id"))) continue;
        if (base::to_lower_unicode(value_display_text(field, value_in(values, field)))
                .find(query) != std::string::npos)
            return true;
    }
    return false;
}

// Unlike in the text search, an empty `field_ids` matches nothing once a bound is set, so the
// caller must name the date fields to look at.
bool entry_matches_date_range(const Json& fields, const Json& values,
                              const std::optional<base::CivilDate>& start,
                              const std::optional<base::CivilDate>& end,
                              const std::set<std::string>& field_ids) {
    if (!start && !end) return true;
    for (const auto& field : fields) {
        if (field_type(field) != "date" || !field_ids.count(base::json_string(field, "id")))
            continue;
        auto d = parse_date(value_in(values, field));
        // One date has to meet both bounds, which are inclusive; two fields cannot each satisfy
        // one of them. A value that is no date is passed over.
        if (d && (!start || *d >= *start) && (!end || *d <= *end)) return true;
    }
    return false;
}

// An operation that does not belong to the field's present type gives false. If a text field
// becomes an integer field, an earlier "contains" condition then matches no entry.
bool entry_matches_filter_condition(const Json& field, const Json& value,
                                    const FilterCondition& c) {
    const std::string text = base::python_strip(value_display_text(field, value));
    // The blank tests come before the types, so they work for any field. A date field holding
    // unreadable text counts as not blank, though it fails the date comparisons below.
    if (c.operation == "is blank") return text.empty();
    if (c.operation == "is not blank") return !text.empty();
    const std::string type = field_type(field);
    if (type == "edit" || type == "multiline" || type == "link") {
        const std::string t = base::casefold(text), v = base::casefold(c.value);
        if (c.operation == "contains") return t.find(v) != std::string::npos;
        if (c.operation == "is") return t == v;
        // An entry without a value passes "is not", since its empty text differs from the
        // condition's.
        if (c.operation == "is not") return t != v;
        return false;
    }
    if (type == "combo" || type == "radio") {
        const bool equal = base::casefold(text) == base::casefold(c.value);
        if (c.operation == "is") return equal;
        if (c.operation == "is not") return !equal;
        return false;
    }
    if (type == "checkbox") {
        if (c.operation != "is") return false;
        // Any value other than "yes", whatever its case, asks for an unticked box. The stored
        // value is tested here, not its display text.
        return checkbox_value_set(value) == (base::casefold(c.value) == "yes");
    }
    if (type == "integer" || type == "decimal") {
        auto n = parse_number_text(text, type == "integer");
        auto v = parse_number_text(c.value, type == "integer");
        // A blank or unreadable number fails all the comparisons and is never taken as 0.
        if (!n || !v) return false;
        if (c.operation == "is") return *n == *v;
        if (c.operation == "is at least") return *n >= *v;
        if (c.operation == "is at most") return *n <= *v;
        if (c.operation == "is greater than") return *n > *v;
        if (c.operation == "is less than") return *n < *v;
        return false;
    }
    if (type == "date") {
        auto d = parse_date_text(text);
        if (!d) return false;
        if (c.operation == "is") {
            // A bare year stands for a span: "is 2026" accepts 3 May 2026. Anything else must be
            // the same day.
            if (four_digits(c.value)) {
                auto from = parse_date_bound(c.value), to = parse_date_bound(c.value, true);
                return from && to && *d >= *from && *d <= *to;
            }
            auto v = parse_date_text(c.value);
            return v && *d == *v;
        }
        if (c.operation == "is on or after") {
            auto v = parse_date_bound(c.value);
            return v && *d >= *v;
        }
        if (c.operation == "is on or before") {
            auto v = parse_date_bound(c.value, true);
            return v && *d <= *v;
        }
        if (c.operation == "is between") {
            auto from = parse_date_bound(c.value), to = parse_date_bound(c.second_value, true);
            return from && to && *d >= *from && *d <= *to;
        }
    }
    return false;
}

// No conditions means every entry passes. A condition whose field is gone fails, so no entry
// passes until it is removed.
bool entry_matches_advanced_filter(const Json& fields, const Json& values,
                                   const std::vector<FilterCondition>& conditions) {
    for (const auto& c : conditions) {
        const Json* field = nullptr;
        for (const auto& f : fields)
            if (base::json_string(f, "id") == c.field_id) field = &f;
        if (!field || !entry_matches_filter_condition(*field, value_in(values, *field), c))
            return false;
    }
    return true;
}

// Changes the order of the pointers alone; the database's own array is not touched. The pointers
// may be a filtered part of the database, or lead outside it, in which case their keys are made
// for this call and not kept.
void apply_saved_sort(const Json& database, std::vector<Json*>& entries, SortKeyCache* cache) {
    auto sort = database.find("sort");
    if (sort == database.end() || !sort->is_object() || !sort->contains("field_id")) return;
    const Json* field = nullptr;
    for (const auto& f : database["fields"])
        if (f.contains("id") && f["id"] == (*sort)["field_id"]) field = &f;
    if (!field) return;
    const bool descending = sort->value("descending", false) == true;
    // One key per entry, read once; the user's date formats once for the whole list.
    const std::vector<std::string> formats =
        field_type(*field) == "date" ? date_formats_for_user() : std::vector<std::string>{};
    // A key is a function of the field, the value and the formats alone: a kept key
    // whose value is still the entry's is its key, whichever entry sits there now.
    const Json* stored = nullptr;
    size_t stored_count = 0;
    if (cache) {
        // The whole field definition is compared, not just its id, because a change of type, for
        // instance, would change the keys. The saved order rests on those keys and goes with them.
        if (cache->field_ != *field || cache->formats_ != formats) {
            cache->kept_.clear();
            cache->whole_order_.clear();
            cache->field_ = *field;
            cache->formats_ = formats;
        }
        const auto all = database.find("entries");
        if (all != database.end() && all->is_array() && !all->empty()) {
            // A JSON array keeps its elements side by side, so an entry's distance from this
            // pointer is its place in the database and its slot in kept_.
            stored = &(*all)[0];
            stored_count = all->size();
            cache->kept_.resize(stored_count);
        }
    }
    static const Json none;
    const std::string field_id = base::json_string(*field, "id");
    // A deque, because adding at its end leaves the earlier elements where they are. `keys` holds
    // pointers to them, which a growing vector would break.
    std::deque<SortKey> made;  // keys of entries outside the cache
    std::vector<const SortKey*> keys;
    keys.reserve(entries.size());
    // The whole database in its stored order, no key made afresh: last order stands.
    bool whole = stored && entries.size() == stored_count;
    bool remade = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        Json* e = entries[i];
        whole = whole && e == stored + i;
        const auto values = e->find("values");
        const Json* value = &none;
        if (values != e->end() && values->is_object())
            if (auto it = values->find(field_id); it != values->end()) value = &*it;
        // std::less orders unrelated pointers reliably, which the plain < operator does not
        // promise.
        const bool inside = stored && !std::less<const Json*>{}(e, stored) &&
                            std::less<const Json*>{}(e, stored + stored_count);
        if (!inside) {
            keys.push_back(&made.emplace_back(sort_value(*field, *value, formats)));
            continue;
        }
        auto& kept = cache->kept_[size_t(e - stored)];
        // The slot may have been filled by another entry: once entry 0 is deleted, slot 0 faces
        // the old entry 1. Comparing values catches this, and equal values can share the key.
        if (!kept || kept->value != *value) {
            kept = {*value, sort_value(*field, *value, formats)};
            remade = true;
        }
        keys.push_back(&kept->key);
    }
    std::vector<uint32_t> order;
    if (whole && !remade && cache->whole_descending_ == descending &&
        cache->whole_order_.size() == stored_count) {
        order = cache->whole_order_;
    } else {
        // The places are sorted, not the keys: a key is large to move.
        order.resize(entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            // Descending swaps the operands instead of reversing the result, so entries with equal
            // keys keep their incoming order in both directions.
            return descending ? *keys[b] < *keys[a] : *keys[a] < *keys[b];
        });
    }
    // Needed even when a filtered list was sorted. The new keys are kept, so a later sort of the
    // whole database would find nothing remade and reuse an order that no longer holds.
    if (cache && remade) cache->whole_order_.clear();
    // `whole` can be true only with a cache, as `stored` is set from nothing else.
    if (whole) {
        cache->whole_order_ = order;
        cache->whole_descending_ = descending;
    }
    std::vector<Json*> sorted(entries.size());
    // An order of {2, 0, 1} puts entries[2] first, then entries[0] and entries[1].
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = entries[order[i]];
    entries = std::move(sorted);
}

}  // namespace quilmo::database
