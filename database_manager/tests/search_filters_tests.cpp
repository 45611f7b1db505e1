// The search text, the date range and the filter conditions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "database_manager/database_store.h"
#include "database_manager/search_filters.h"

using namespace quilmo::database;

namespace {

// Later tests pick fields by position, fields[1] for the whole number and fields[2] for the date,
// so the order here matters.
const Json fields =
    Json::array({starter_field("t", "Street", "edit"), starter_field("n", "Pages", "integer"),
                 starter_field("d", "Read", "date"), starter_field("c", "Done", "checkbox"),
                 starter_field("g", "Genre", "combo", {"Fiction", "Poetry"})});

// The id also fills the second member, which is why the display test can pass "Read on" and get it
// back at the start of the sentence.
FilterCondition on(const char* id, const char* operation, const char* value,
                   const char* second = "") {
    return {id, id, "", operation, value, second};
}

}  // namespace

TEST(SearchFilters, SearchLowerCasesWhereTheFilterFoldsCase) {
    // The stored "ß" tells the two matchers apart: lower-casing leaves it as it is, so "strasse"
    // misses, while case folding turns it into "ss", so "STRASSE" matches.
    const Json values = {{"t", "Hauptstraße 5"}};
    EXPECT_FALSE(entry_matches_text(fields, values, "strasse", {}));
    EXPECT_TRUE(entry_matches_text(fields, values, "straße", {}));
    EXPECT_TRUE(entry_matches_advanced_filter(fields, values, {on("t", "contains", "STRASSE")}));
    // "is" compares the whole value, and "STRASSE" is just a part of it.
    EXPECT_FALSE(entry_matches_advanced_filter(fields, values, {on("t", "is", "STRASSE")}));
    // Only the searched fields count; a cleared check box reads "no".
    EXPECT_FALSE(entry_matches_text(fields, values, "5", {"n"}));
    EXPECT_TRUE(entry_matches_text(fields, {{"c", false}}, "no", {}));
}

TEST(SearchFilters, ConditionTable) {
    setenv("LC_ALL", "", 1);
    setenv("LC_TIME", "", 1);
    // British English makes 30/06/2020 read day first. LC_ALL and LC_TIME are set as well because
    // both take precedence over LANG.
    setenv("LANG", "en_GB.UTF-8", 1);
    struct Case {
        Json value;
        FilterCondition condition;
        bool holds;
    };
    // A year alone stands for all its days: 15/06/2024 "is" 2024, and 2021-01-01 is not on or
    // before 2020. Numbers compare by value, so "4.0" is 4. "bad" is no date but still counts as
    // not blank.
    const std::vector<Case> cases = {
        {"4.0", on("n", "is", "4"), true},
        {"", on("n", "is at least", "4"), false},
        {"5", on("n", "is greater than", "4"), true},
        {"4", on("n", "is less than", "4"), false},
        {"15/06/2024", on("d", "is", "2024"), true},
        {"2020-06-30", on("d", "is between", "2020", "30/06/2020"), true},
        {"2020-07-01", on("d", "is between", "2020", "30/06/2020"), false},
        {"2021-01-01", on("d", "is on or before", "2020"), false},
        {"bad", on("d", "is not blank", ""), true},
        {"fiction", on("g", "is", "Fiction"), true},
        {"false", on("c", "is", "No"), true},
        {true, on("c", "is", "yes"), true},
        {"", on("t", "is blank", ""), true},
        {"x", on("gone", "is not blank", ""), false},
    };
    for (const auto& c : cases) {
        // The value is filed under the condition's own id, so the "gone" case has a value and
        // fails because no field has that id.
        const Json values = {{c.condition.field_id, c.value}};
        EXPECT_EQ(entry_matches_advanced_filter(fields, values, {c.condition}), c.holds)
            << c.condition.field_id << " " << c.condition.operation << " " << c.condition.value
            << " on " << c.value.dump();
    }
    EXPECT_EQ(validate_filter_condition(fields[2], "is between", "2021", "2020")->message,
              "The first date must not be later than the second date.");
    EXPECT_EQ(validate_filter_condition(fields[1], "is", "12.5", "")->message,
              "Value must be a whole number.");
    EXPECT_FALSE(validate_filter_condition(fields[1], "is blank", "", ""));
    EXPECT_EQ(filter_condition_display(on("Read on", "is between", "2020", "2021")),
              "Read on is between 2020 and 2021");
}

// Kept keys never outlive their entry's value: after each change the kept order is
// the order made afresh.
TEST(SearchFilters, KeptSortKeysFollowEachChangeOfTheEntries) {
    // i % 3 gives n the values 0, 1, 2, 0, 1, 2, so the first sort already has ties, and t runs
    // backwards from s5 to s0.
    Json db = {{"fields", fields}, {"entries", Json::array()}, {"sort", {{"field_id", "n"}}}};
    for (int i = 0; i < 6; ++i)
        db["entries"].push_back(
            {{"values", {{"n", std::to_string(i % 3)}, {"t", "s" + std::to_string(5 - i)}}}});
    const auto titles = [](const std::vector<Json*>& rows) {
        std::string out;
        for (const Json* e : rows) out += e->at("values").value("t", "-") + " ";
        return out;
    };
    // Every entry, or only the first few (a search's results).
    const auto sorted = [&](SortKeyCache* cache, size_t count = SIZE_MAX) {
        std::vector<Json*> rows;
        for (auto& e : db["entries"])
            if (rows.size() < count) rows.push_back(&e);
        apply_saved_sort(db, rows, cache);
        return titles(rows);
    };
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The changes build on one another. After the erase each later entry sits one place lower, so
    // a key kept by position or address would belong to its neighbour.
    const Change changes[] = {
        {"a value edited", [&] { db["entries"][0]["values"]["n"] = "9"; }},
        {"a value made blank", [&] { db["entries"][4]["values"].erase("n"); }},
        {"an entry deleted before others", [&] { db["entries"].erase(db["entries"].begin() + 1); }},
        {"entries added past the storage",
         [&] {
             for (int i = 0; i < 40; ++i)
                 db["entries"].push_back(
                     {{"values", {{"n", std::to_string(40 - i)}, {"t", "a" + std::to_string(i)}}}});
         }},
        {"the sort moved to another field", [&] { db["sort"]["field_id"] = "t"; }},
        {"the field's type changed",
         [&] {
             // Sorting returns to n first, so that the type change touches the field being sorted.
             // The values stay the same, so the kept keys must follow the type too.
             db["sort"]["field_id"] = "n";
             db["fields"][1]["type"] = "edit";
         }},
        {"descending", [&] { db["sort"]["descending"] = true; }},
    };
    SortKeyCache cache;
    // This first sort fills the cache, giving the changes old keys to make stale.
    ASSERT_EQ(sorted(&cache), sorted(nullptr));
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        // Three rows are sorted before all of them, so the full sort meets a cache last used for a
        // part of the entries.
        EXPECT_EQ(sorted(&cache, 3), sorted(nullptr, 3));
        EXPECT_EQ(sorted(&cache), sorted(nullptr));
    }
}
