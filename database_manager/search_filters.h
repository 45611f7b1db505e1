// The tests that decide which entries the results list shows: the search text,
// the date range and the advanced filter's conditions.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database_manager/field_values.h"

namespace quilmo::database {

/// One condition of the advanced filter, held in memory only.
struct FilterCondition {
    std::string field_id;
    std::string field_name;  // for display
    std::string field_type;  // when added; the test uses the type at test time
    std::string operation;
    std::string value;
    std::string second_value;
};

std::vector<std::string> filter_conditions_for_field(const Json& field);
bool condition_needs_value(const std::string& operation);
std::string filter_condition_display(const FilterCondition& condition);

/// What is wrong with a condition: the box's text, the spoken word and
/// whether the Second value box is the one to fix.
struct ConditionProblem {
    std::string message;
    std::string spoken;
    bool second = false;
};
std::optional<ConditionProblem> validate_filter_condition(const Json& field,
                                                          const std::string& operation,
                                                          const std::string& value,
                                                          const std::string& second_value);

/// `query` already trimmed and lower-cased; `field_ids` empty means every field.
bool entry_matches_text(const Json& fields, const Json& values, const std::string& query,
                        const std::set<std::string>& field_ids);
bool entry_matches_date_range(const Json& fields, const Json& values,
                              const std::optional<base::CivilDate>& start,
                              const std::optional<base::CivilDate>& end,
                              const std::set<std::string>& field_ids);
bool entry_matches_filter_condition(const Json& field, const Json& value,
                                    const FilterCondition& condition);
bool entry_matches_advanced_filter(const Json& fields, const Json& values,
                                   const std::vector<FilterCondition>& conditions);

/// The saved sort's key of each entry of one database, kept between its refreshes:
/// a key is made again only where the entry's sorted value, the sort's field or the
/// user's date formats changed since it was made.
class SortKeyCache {
  public:
    struct Kept {
        Json value;
        SortKey key;
    };

  private:
    friend void apply_saved_sort(const Json&, std::vector<Json*>&, SortKeyCache*);
    Json field_;
    std::vector<std::string> formats_;
    std::vector<std::optional<Kept>> kept_;  // by the entry's place in the database
    std::vector<uint32_t> whole_order_;      // the whole database's order, while it stands
    bool whole_descending_ = false;
};

/// Orders `entries` by the database's saved sort, stably; the stored order
/// stands without a sort or when its field is gone. With `cache`, the keys of
/// entries unchanged since its last use are taken from it.
void apply_saved_sort(const Json& database, std::vector<Json*>& entries,
                      SortKeyCache* cache = nullptr);

}  // namespace quilmo::database
