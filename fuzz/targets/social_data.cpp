// QuilmoSocial's own files, read as at start: the settings (with each account's
// timeline order), the accounts, the outbox and a timeline's cache. The first
// byte picks the file.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/targets/data_folder.h"
#include "shell/scheduler.h"
#include "social/core/accounts.h"
#include "social/core/clock.h"
#include "social/core/outbox_rules.h"
#include "social/timeline/settings_file.h"
#include "social/timeline/timeline_cache.h"
#include "social/timeline/timeline_order.h"

namespace {

namespace fs = std::filesystem;
namespace social = quilmo::social;
using nlohmann::ordered_json;
using quilmo::fuzz::DataFolder;

const DataFolder& folder() {
    static const DataFolder f;
    return f;
}

// This one key names the account in the settings, the current account and the planted cache file,
// so the three must stay the same.
constexpr const char* KEY = "https://m.test|1";

// Builds a cache over settings held in memory, then asks that cache where its file for "Home"
// belongs, so the planted bytes lie where the load looks.
void read_cache(const fs::path& dir, std::string_view bytes) {
    // The scheduler and the settings are declared before the cache because it holds a pointer to
    // one and lambdas that refer to the other; they are destroyed after it.
    quilmo::shell::ManualScheduler scheduler;
    // The braces make one object: "accounts" holds KEY, whose "timeline_order" is the array of
    // "Home" and "Mentions".
    ordered_json settings = {{"accounts", {{KEY, {{"timeline_order", {"Home", "Mentions"}}}}}}};
    social::TimelineCache cache(
        dir, social::TimelineCache::Services{
                 &scheduler,
                 nullptr,
                 [&]() -> ordered_json& { return settings; },
                 [] { return std::string(KEY); },
                 [] {
                     return std::vector<std::string>{"Home", "Mentions"};
                 },
                 [&](const std::string& key) -> ordered_json& {
                     return social::account_settings_block(settings, key);
                 },
                 [](const std::string&) { return std::vector<std::string>{"Home"}; },
                 {}});
    DataFolder::plant(cache.persistent_cache_path(KEY, "Home"), bytes);
    (void)cache.load_persistent_timeline_cache("Home");
}

void read_one(unsigned choice, std::string_view bytes) {
    const fs::path dir = folder().root() / "social";
    switch (choice) {
        case 0: {
            quilmo::shell::ManualScheduler scheduler;
            // The store is made first because it supplies the path to plant at; load() then comes
            // after the planting.
            social::SettingsFile file(
                dir, {&scheduler, std::make_shared<social::ManualClock>(), nullptr, {}});
            DataFolder::plant(file.path(), bytes);
            (void)file.load();
            // Indexing adds a null "accounts" when the file had none, and the object test then
            // skips it. An account whose block is not an object is passed over too.
            auto& accounts = file.settings()["accounts"];
            if (accounts.is_object())
                for (auto& [key, block] : accounts.items()) {
                    (void)key;
                    if (block.is_object()) (void)social::load_timeline_order(block, nullptr);
                }
            break;
        }
        case 1:
            DataFolder::plant(dir / "accounts.json", bytes);
            (void)social::read_accounts(dir / "accounts.json");
            break;
        case 2:
            DataFolder::plant(social::outbox_file(dir), bytes);
            (void)social::read_outbox_jobs_unlocked(social::outbox_file(dir));
            break;
        default:
            read_cache(dir, bytes);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned choice = quilmo::fuzz::pick(data, size, 4);
    try {
        read_one(choice, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    // Runs after a refused input as well, before the next one plants its file.
    folder().clear();
    return 0;
}
