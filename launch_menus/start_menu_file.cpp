/*
 * Loads, repairs and saves the Start Menu's JSON object, and merges its custom items with scanned
 * ones into the ordered list. load_json begins with default_data and takes over only usable
 * values, so code that indexes the six keys finds each with its expected type. An item is
 * identified throughout by its lower-cased target, which is how removals, renames, order and
 * duplicates are matched. build_all_items joins, then renames, then orders, and leaves hidden
 * items in, since the window filters them out.
 */
#include "launch_menus/start_menu_file.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::launch_menus::start_menu {

namespace {

std::string lower(const std::string& text) { return base::to_lower_ascii(text); }

// The list's elements as lower-cased texts; a non-list gives none.
Json lowered_texts(const Json& value) {
    // Saved keys are compared with item_key(), which lower-cases, so a hand-edited
    // "C:\Apps\Tool.EXE" still matches its item.
    Json out = Json::array();
    if (!value.is_array()) return out;
    for (const auto& element : value) out.push_back(lower(as_text(element)));
    return out;
}

}  // namespace

std::string item_key(const std::string& target) { return lower(target); }
std::string MenuItem::key() const { return item_key(target); }

Json default_data() {
    Json data = Json::object();
    data["cached_items"] = Json::array();
    data["close_after_launch"] = false;
    data["custom"] = Json::array();
    data["hidden"] = Json::array();
    data["order"] = Json::array();
    data["renamed"] = Json::object();
    return data;
}

Json load_json(const fs::path& path, std::string* notice) {
    Json data = default_data();
    auto stored = read_object(path, notice);
    if (!stored) return data;
    const Json& file = *stored;
    // A missing key yields a null Json, which fails the type tests below, so the default stays.
    auto get = [&](const char* key) { return file.contains(key) ? file.at(key) : Json(); };
    data["hidden"] = lowered_texts(get("hidden"));
    data["order"] = lowered_texts(get("order"));
    if (Json custom = get("custom"); custom.is_array()) {
        for (const auto& entry : custom) {
            if (!entry.is_object()) continue;
            const std::string name =
                base::trim(entry.contains("name") ? as_text(entry.at("name")) : "");
            const std::string target =
                base::trim(entry.contains("target") ? as_text(entry.at("target")) : "");
            // Blank after trimming counts as missing: an entry needs both a name to show and a
            // target to launch.
            if (name.empty() || target.empty()) continue;
            Json kept = Json::object();
            kept["name"] = name;
            kept["target"] = target;
            data["custom"].push_back(kept);
        }
    }
    if (Json renamed = get("renamed"); renamed.is_object()) {
        for (auto it = renamed.begin(); it != renamed.end(); ++it) {
            const std::string value = base::trim(as_text(it.value()));
            // The key is lower-cased to match MenuItem::key(); a blank new name is dropped, so the
            // item keeps its own.
            if (!value.empty()) data["renamed"][lower(it.key())] = value;
        }
    }
    data["close_after_launch"] = truth(get("close_after_launch"));
    if (Json cached = get("cached_items"); cached.is_array()) data["cached_items"] = cached;
    return data;
}

shell::SaveResult save_json(const fs::path& path, const Json& data) {
    return shell::run_save(path, [&] { write_sorted_json(path, data); });
}

void migrate_start_menu_data(const fs::path& data_file, const fs::path& legacy_file) {
    std::error_code ec;
    if (fs::exists(data_file, ec) || !fs::exists(legacy_file, ec)) return;
    fs::create_directories(data_file.parent_path(), ec);
    // A rename may fail between volumes; the copy below covers that case and leaves the legacy
    // file where it is.
    fs::rename(legacy_file, data_file, ec);
    if (!ec) return;
    try {
        base::copy_file_keeping_times(legacy_file, data_file);
    } catch (...) {
        // Carry on without the old list.
    }
}

std::vector<MenuItem> menu_items_from_cache(const Json& data) {
    std::vector<MenuItem> items;
    if (!data.contains("cached_items") || !data.at("cached_items").is_array()) return items;
    std::set<std::string> taken;
    for (const auto& entry : data.at("cached_items")) {
        if (!entry.is_object()) continue;
        auto field = [&](const char* key) {
            return base::trim(entry.contains(key) ? as_text(entry.at(key)) : "");
        };
        MenuItem item{field("name"), field("target"), field("source")};
        if (item.name.empty() || item.target.empty()) continue;
        // Any other text becomes Start Menu, so a cached entry marked Custom is not taken for the
        // user's own item.
        if (item.source != SOURCE_WINDOWS_APP) item.source = SOURCE_START_MENU;
        // The first entry for a target wins, whatever the case of its letters.
        if (!taken.insert(item.key()).second) continue;
        items.push_back(std::move(item));
    }
    return items;
}

Json cached_menu_item_data(const std::vector<MenuItem>& items) {
    Json out = Json::array();
    std::set<std::string> taken;
    for (const auto& item : items) {
        // Custom items are left out because they are stored under "custom" and would otherwise be
        // listed twice.
        if (item.source != SOURCE_START_MENU && item.source != SOURCE_WINDOWS_APP) continue;
        if (!taken.insert(item.key()).second) continue;
        Json entry = Json::object();
        entry["name"] = item.name;
        entry["target"] = item.target;
        entry["source"] = item.source;
        out.push_back(entry);
    }
    return out;
}

// Order counts here, and so does the case of a target, but a name is folded first: "Mail" and
// "MAIL" give the same signature.
std::string menu_item_signature(const std::vector<MenuItem>& items) {
    std::string signature;
    for (const auto& item : items) {
        // NUL cannot occur in a name or a path, so the joins are unambiguous.
        signature += base::casefold(item.name);
        signature += '\0';
        signature += item.target;
        signature += '\0';
        signature += item.source;
        signature += '\1';
    }
    return signature;
}

std::vector<MenuItem> load_custom_items(const Json& data) {
    std::vector<MenuItem> items;
    std::set<std::string> taken;
    if (!data.contains("custom") || !data.at("custom").is_array()) return items;
    for (const auto& entry : data.at("custom")) {
        if (!entry.is_object()) continue;
        MenuItem item{base::trim(as_text(entry.value("name", Json("")))),
                      base::trim(as_text(entry.value("target", Json("")))), SOURCE_CUSTOM};
        if (item.name.empty() || item.target.empty()) continue;
        if (!taken.insert(item.key()).second) continue;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<MenuItem> apply_renamed_items(std::vector<MenuItem> items, const Json& renamed) {
    if (!renamed.is_object()) return items;
    for (auto& item : items) {
        auto it = renamed.find(item.key());
        // Only the shown name changes; the target, and with it the key, stays, so saved order and
        // removals still apply.
        if (it != renamed.end()) item.name = as_text(*it);
    }
    return items;
}

std::vector<MenuItem> order_items(std::vector<MenuItem> items, const Json& saved_order) {
    std::map<std::string, size_t> position;
    if (saved_order.is_array()) {
        size_t index = 0;
        // The index counts repeats too: ["a", "b", "a"] puts b at 1 and a at 2.
        for (const auto& key : saved_order) position[lower(as_text(key))] = index++;  // later wins
    }
    struct Ranked {
        bool ordered;
        size_t position;
        std::string folded;
        MenuItem item;
    };
    std::vector<Ranked> ranked;
    for (auto& item : items) {
        auto it = position.find(item.key());
        // Braces evaluate from left to right, so the name is folded before the item is moved away.
        ranked.push_back({it != position.end(), it != position.end() ? it->second : 0,
                          base::casefold(item.name), std::move(item)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // Placed items come first by position, the rest after them by folded name: order ["b",
        // "a"] turns d, a, c, b into b, a, c, d. Equal names keep their incoming order.
        if (a.ordered != b.ordered) return a.ordered;
        if (a.ordered) return a.position < b.position;
        return a.folded < b.folded;
    });
    std::vector<MenuItem> out;
    for (auto& r : ranked) out.push_back(std::move(r.item));
    return out;
}

std::vector<MenuItem> build_all_items(const Json& data, const std::vector<MenuItem>& discovered) {
    std::vector<MenuItem> items = load_custom_items(data);
    items.insert(items.end(), discovered.begin(), discovered.end());
    // Renaming comes before ordering because items without a saved place are sorted by the name
    // shown.
    items = apply_renamed_items(std::move(items), data.value("renamed", Json::object()));
    return order_items(std::move(items), data.value("order", Json::array()));
}

}  // namespace quilmo::launch_menus::start_menu
