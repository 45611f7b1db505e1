/*
 * Checks two sets of rules over the list of cuts: how numbered presets find their cut, and how
 * sorting and category renames change the list. Presets are stored as JSON and point to a cut by
 * id, with the name as a second chance, so they can outlive the cut they were made for. Sorting
 * and renaming work on the list in place.
 */
#include "cuts/presets_ordering.h"

#include <gtest/gtest.h>

using namespace quilmo::cuts;
using nlohmann::ordered_json;

namespace {

CutItem ordering_cut(std::string id, std::string name, std::string category = "") {
    return CutItem{std::move(id), std::move(name), "/t", "file", std::move(category), "", ""};
}

// Each name is followed by a space, the last one too, so the expected texts end with one.
std::string names(const std::vector<CutItem>& items) {
    std::string out;
    for (const CutItem& item : items)
        out += item.name + (item.category.empty() ? "" : ":" + item.category) + " ";
    return out;
}

}  // namespace

TEST(Presets, SlotsResolveByIdThenNameAndShowMissingCuts) {
    // The literal is split because a hex escape takes in all hex digits that follow, and e is one.
    const std::vector<CutItem> items = {ordering_cut("a", "Mail"), ordering_cut("b", "Maps"),
                                        ordering_cut("c",
                                                     "Stra\xC3\x9F"
                                                     "e")};
    // Slot 1 shows that the id is trimmed and outranks the stored name, slot 2 that the name is
    // matched without regard to case. Slot 10 needs full case folding, where the sharp s equals
    // ss. Slot 11 lies outside the ten places.
    const ordered_json presets = ordered_json::parse(R"({
        "1": {"id": " b ", "name": "Old name"},
        "2": {"id": "gone", "name": "mail"},
        "3": {"id": "gone", "name": "Deleted"},
        "4": "not an object",
        "10": {"name": "STRASSE"},
        "11": {"id": "a"}
    })");
    EXPECT_EQ(preset_item(items, presets["1"])->name, "Maps");
    EXPECT_EQ(preset_item(items, presets["2"])->name, "Mail");
    EXPECT_EQ(preset_item(items, presets["3"]), nullptr);
    EXPECT_EQ(preset_item(items, presets["10"])->id, "c");
    EXPECT_EQ(preset_names(items, presets),
              (std::vector<std::string>{"Maps", "Mail", "Deleted, missing", "", "", "", "", "", "",
                                        "Stra\xC3\x9F"
                                        "e"}));
    // Slots 4 and 11 are dropped, and a missing id becomes an empty one. Stored names stay as they
    // were, even where the cut now has another.
    EXPECT_EQ(
        normalized_presets(presets).dump(),
        R"({"1":{"id":"b","name":"Old name"},"2":{"id":"gone","name":"mail"},"3":{"id":"gone","name":"Deleted"},"10":{"id":"","name":"STRASSE"}})");
    EXPECT_EQ(presets_of(ordered_json{{"presets", 3}}), ordered_json::object());
    EXPECT_EQ(preset_display_name(4, ""), "Preset 4, empty");
    EXPECT_EQ(preset_display_name(10, "Mail"), "Preset 10, Mail");
}

TEST(Ordering, SortFillsOnlyTheVisiblePlacesAndRenamesFollowTheirChain) {
    std::vector<CutItem> items = {ordering_cut("1", "c"), ordering_cut("2", "hidden"),
                                  ordering_cut("3", "B"), ordering_cut("4", "a"),
                                  ordering_cut("5", "b")};
    // Index 1 is not listed, so hidden keeps its place. The sorted names fill places 0, 2, 3 and
    // 4, whatever the order of the indices given.
    sort_visible_items(items, {4, 0, 2, 3});
    EXPECT_EQ(names(items), "a hidden B b c ");

    std::vector<CutItem> cuts = {ordering_cut("1", "x", "Work"), ordering_cut("2", "y", "work"),
                                 ordering_cut("3", "z", "Home"), ordering_cut("4", "w", "Old"),
                                 ordering_cut("5", "v")};
    // Changes apply in order and ignore case: Work becomes Jobs and then Tasks, and Old becomes
    // Gone and then none. An item changed twice is reported once.
    const auto changed = apply_category_changes(
        cuts,
        {{"Work", "Jobs"}, {"Jobs", "Tasks"}, {"Old", "Gone"}, {"gone", ""}, {"New", "Newer"}});
    EXPECT_EQ(names(cuts), "x:Tasks y:Tasks z:Home w v ");
    EXPECT_EQ(changed, (std::vector<size_t>{0, 1, 3}));
}
