// The benchmarks' database: one database of 12 fields of every kind (a date in
// field-2, the saved sort) and `entries` generated entries, the same every run.
#pragma once

#include <random>
#include <string>

#include "database_manager/database_store.h"

namespace quilmo::database::bench {

inline Json generated_database(int entry_count) {
    // The fixed seed starts the same number sequence at every call.
    std::mt19937 random(20261215);
    // The position is the field number, and the loops below read twelve of them. The date must
    // stay third, because the saved sort names field-2.
    const char* types[] = {"edit",     "edit",      "date", "integer", "decimal", "combo",
                           "checkbox", "multiline", "link", "edit",    "radio",   "edit"};
    Json fields = Json::array();
    for (int f = 0; f < 12; ++f)
        fields.push_back(starter_field("field-" + std::to_string(f), "Field " + std::to_string(f),
                                       types[f], {"Fiction", "Poetry", "Caf\xc3\xa9"}, false, "",
                                       f < 3));
    // Starting from an explicit array keeps an entry count of 0 an empty list rather than null.
    Json entries = Json::array();
    for (int e = 0; e < entry_count; ++e) {
        Json values = Json::object();
        for (int f = 0; f < 12; ++f) {
            const std::string t = types[f];
            const std::string id = "field-" + std::to_string(f);
            // Days run from 1 to 28, so each date exists in every month. Months run from 1 to 12
            // and years from 1950 to 2024. Nothing is padded with zeros: remainders 4, 2 and 10
            // give 5/3/1960.
            if (t == "date")
                values[id] = std::to_string(1 + random() % 28) + "/" +
                             std::to_string(1 + random() % 12) + "/" +
                             std::to_string(1950 + random() % 75);
            else if (t == "integer")
                values[id] = std::to_string(random() % 100000);
            else if (t == "decimal")
                values[id] = std::to_string(random() % 1000) + "." + std::to_string(random() % 100);
            else if (t == "checkbox")
                values[id] = random() % 2 == 0;
            else if (t == "combo" || t == "radio")
                values[id] = "Poetry";
            else
                values[id] = "Entry " + std::to_string(e) + " text for field " + std::to_string(f) +
                             " m\xc3\xbcnchen";
        }
        // The values are moved, which spares a copy for each entry; the next round declares a
        // fresh object.
        entries.push_back({{"id", new_id()}, {"values", std::move(values)}});
    }
    Json db = {{"id", "bench"},
               {"name", "Bench"},
               {"fields", fields},
               {"entries", std::move(entries)},
               {"sort", {{"field_id", "field-2"}, {"descending", false}}}};
    // The list is spelled out with Json::array, as a braced list alone can be read in more than
    // one way.
    return {{"version", 1}, {"default_database_id", "bench"}, {"databases", Json::array({db})}};
}

}  // namespace quilmo::database::bench
