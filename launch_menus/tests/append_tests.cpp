// Appending to main_menu.json from other programs while QuilmoMainMenu saves:
// every interleaving keeps every entry.
#include <quilmo/platform/launching.h>
#include <quilmo/platform/testing.h>

#include <thread>

#include <gtest/gtest.h>

#include "launch_menus/main_menu_file.h"
#include "launch_menus/tests/menu_test_support.h"

namespace fs = std::filesystem;
using namespace quilmo::launch_menus;
using namespace quilmo::launch_menus::testing;
using json = quilmo::launch_menus::Json;

namespace {

// Names come back in file order with duplicates kept, so a caller can check both the content and
// the number of entries.
std::vector<std::string> names_in(const fs::path& file) {
    std::vector<std::string> names;
    for (const auto& item : main_menu::items_of(main_menu::load_main_menu(file)))
        names.push_back(item.name);
    return names;
}

TEST(MainMenuAppend, AppendsOnceAndDropsInvalidEntries) {
    TempDir dir;
    const fs::path file = dir / "menu/main_menu.json";
    // The seed holds what the append must tidy: an entry without a target, the version as the
    // string "1" and an unknown key "extra". The expected bytes have none of these, and the
    // version is the number 1.
    write_bytes(file, R"({"items": [{"name": "No target"}, {"name": "A", "target": "/a",
        "args": "-x"}], "seeded_defaults": true, "required_defaults_version": "1", "extra": 2})");
    EXPECT_EQ(main_menu::append_main_menu_entry(file, {"A", "/a", "", ""}),
              main_menu::AppendResult::Added);  // other arguments: another entry
    // This matches the entry just added, although the name differs and the target is "/A" instead
    // of "/a": the name does not count for identity, and the target's case does not either.
    EXPECT_EQ(main_menu::append_main_menu_entry(file, {"A again", "/A", "", ""}),
              main_menu::AppendResult::AlreadyPresent);
    const json expected = {{"items",
                            {{{"args", "-x"}, {"confirm", ""}, {"name", "A"}, {"target", "/a"}},
                             {{"args", ""}, {"confirm", ""}, {"name", "A"}, {"target", "/a"}}}},
                           {"required_defaults_version", 1},
                           {"seeded_defaults", true}};
    EXPECT_EQ(read_bytes(file), python_item_file_bytes(expected));
}

// Main Menu loaded {Kept, Removed}; the user removes "Removed" and renames "Kept".
// Two appenders add X and Y; the steps run in each order of the table.
TEST(MainMenuAppend, InterleavingsLoseNoEntry) {
    // Three steps have 3! = 6 orders, and all six are listed. A appends X, B appends Y and M saves
    // the window's list.
    const std::vector<std::string> orders = {"ABM", "AMB", "MAB", "BMA", "MBA", "BAM"};
    for (const auto& order : orders) {
        TempDir dir;
        const fs::path file = dir / "main_menu.json";
        main_menu::save_data(file, {{"items",
                                     {main_menu::item_json({"Kept", "/kept", "", ""}),
                                      main_menu::item_json({"Removed", "/removed", "", ""})}},
                                    {"seeded_defaults", true},
                                    {"required_defaults_version", 1}});
        // Read before any step runs, so the window never knows of X or Y, whatever the order.
        json window = main_menu::load_data(file);
        // The keys must be taken before the edit below. They tell the merge that "/removed" was
        // once in the window, so its absence now is a removal, while X and Y, which are not among
        // the keys, are other programs' additions. In "ABM" the save finds four entries in the
        // file and must leave three.
        const auto loaded = main_menu::keys_of(window);
        // The target and arguments stay as they were, so this is the same entry under a new name
        // and must not end up beside the old one.
        window["items"] = json::array({main_menu::item_json({"Kept renamed", "/kept", "", ""})});
        for (char step : order) {
            if (step == 'A') main_menu::append_main_menu_entry(file, {"X", "/x", "", ""});
            if (step == 'B') main_menu::append_main_menu_entry(file, {"Y", "/y", "", ""});
            if (step == 'M') main_menu::save_merged(file, window, loaded);
        }
        auto names = names_in(file);
        // The file's order depends on which step ran first, so the names are sorted before
        // comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Kept renamed", "X", "Y"})) << order;
    }
}

TEST(MainMenuAppend, SimultaneousWritersKeepEveryEntry) {
    TempDir dir;
    const fs::path file = dir / "main_menu.json";
    main_menu::save_data(file, main_menu::empty_list_object());
    constexpr int per_writer = 40;
    // The prefix keeps the two writers' targets apart: "/a0" to "/a39" and "/b0" to "/b39", so no
    // append is turned down as already present.
    auto appender = [&](const std::string& prefix) {
        for (int i = 0; i < per_writer; ++i)
            main_menu::append_main_menu_entry(
                file, {prefix + std::to_string(i), "/" + prefix + std::to_string(i), "", ""});
    };
    std::thread a(appender, "a"), b(appender, "b");
    // The Main Menu keeps saving its own view of the list, read once at the start.
    std::thread m([&] {
        json window = main_menu::load_data(file);
        auto loaded = main_menu::keys_of(window);
        for (int i = 0; i < per_writer; ++i) {
            // The merged result becomes the window's new list, and the keys are then taken from
            // it. The two must move together: a key whose entry is not in the window would read as
            // a removal, and the next save could drop an appended entry.
            window = main_menu::save_merged(file, window, loaded);
            loaded = main_menu::keys_of(window);
        }
    });
    // All three threads use the locals by reference, so they must end before the count is read and
    // the folder goes.
    a.join();
    b.join();
    m.join();
    // Two appenders with 40 entries each make 80; the saving thread adds none of its own.
    EXPECT_EQ(names_in(file).size(), 2u * per_writer);
}

}  // namespace
