/*
 * Keeps the settings as one JSON object in memory, which callers change through references and
 * then write with save or one of two delayed saves. The delayed ones end in timed_save, which runs
 * the same save but passes a failure to a callback, since no caller is left to receive the result.
 * A successful save then asks the backup schedule whether a copy is due. Both timers write the
 * whole object, so whichever fires first also stores what the other was waiting for.
 */
#include "social/timeline/settings_file.h"

#include "social/core/diagnostic_log.h"
#include "social/core/storage.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

// Top-level keys that account_settings_block may copy into an account's block. It expects an array
// under timeline_order and an object under the others.
constexpr const char* LEGACY_BLOCK_KEYS[] = {"timeline_order", "dynamic_timelines",
                                             "timeline_positions", "speech_timelines",
                                             "last_seen_startup_items"};

}  // namespace

Json default_settings() {
    return {{"reverse_timelines", false},
            {"condense_mentions", false},
            {"quick_navigation_enabled", false}};
}

// The returned reference points into the settings themselves. ordered_json keeps members in a
// vector, so adding another account can move the blocks; fetch the block again after that instead
// of holding on to it.
Json& account_settings_block(Json& settings, std::string_view key) {
    if (!settings.is_object()) settings = default_settings();
    auto accounts = settings.find("accounts");
    if (accounts == settings.end() || !accounts->is_object()) {
        settings["accounts"] = Json::object();
        accounts = settings.find("accounts");
    }
    const std::string name = key.empty() ? "default" : std::string(key);
    // Must be read before the next line, because operator[] inserts the missing name.
    const bool created = !accounts->contains(name);
    Json& block = (*accounts)[name];
    if (!block.is_object()) block = Json::object();
    // Example: with a top-level timeline_order and no accounts, the first call for "a" makes the
    // count 1 and copies the order. A later call for "b" makes it 2 and copies nothing, so "b"
    // starts empty.
    if (created && accounts->size() == 1) {
        for (const char* legacy : LEGACY_BLOCK_KEYS) {
            const auto top = settings.find(legacy);
            if (top == settings.end() || block.contains(legacy)) continue;
            const bool array_key = std::string_view(legacy) == "timeline_order";
            if (array_key ? top->is_array() : top->is_object()) block[legacy] = *top;
        }
    }
    return block;
}

std::string initial_active_account_key(const Json& settings, const std::vector<Account>& accounts) {
    if (settings.is_object()) {
        const auto stored = settings.find("active_account");
        if (stored != settings.end() && stored->is_string()) {
            for (const auto& account : accounts)
                if (account_key(account) == stored->get<std::string>()) return account_key(account);
        }
    }
    return accounts.empty() ? "" : account_key(accounts.front());
}

// path_ is built from the member data_folder_, as the parameter has already been moved from; this
// relies on data_folder_ being declared before path_.
SettingsFile::SettingsFile(std::filesystem::path data_folder, Services services)
    : data_folder_(std::move(data_folder)),
      path_(data_folder_ / "Settings" / "settings.json"),
      services_(std::move(services)),
      settings_(default_settings()) {
    if (!services_.clock) services_.clock = system_clock_source();
}

// The timer callbacks capture this, so they are stopped first. A change still waiting for its
// delay is not written here.
SettingsFile::~SettingsFile() { cancel_pending_saves(); }

std::string SettingsFile::load() {
    const auto read = read_json(path_, shell::JsonShape::Object);
    // A file that was read replaces the defaults entirely and is not merged with them, so code
    // reading a setting must cope with a missing key.
    settings_ = read.read() ? read.value : default_settings();
    return shell::set_aside_notice(read);
}

shell::SaveResult SettingsFile::save() {
    auto result = save_json_file(path_, settings_);
    if (result) create_backup(false, "settings_saved");
    return result;
}

void SettingsFile::timed_save() {
    auto result = save();
    if (!result && services_.on_timed_save_failed) services_.on_timed_save_failed(result);
}

void SettingsFile::save_soon(int delay_ms) {
    if (!settings_timer_ && services_.scheduler)
        settings_timer_ = services_.scheduler->make_timer([this] { timed_save(); });
    // Without a scheduler there is no timer, and the save happens before this call returns.
    if (!settings_timer_) {
        timed_save();
        return;
    }
    settings_timer_->start(shell::Milliseconds(delay_ms));
}

void SettingsFile::save_position_soon() {
    if (!position_timer_ && services_.scheduler)
        position_timer_ = services_.scheduler->make_timer([this] { timed_save(); });
    if (!position_timer_) {
        timed_save();
        return;
    }
    position_timer_->start(shell::Milliseconds(POSITION_SAVE_DELAY_MS));
}

void SettingsFile::cancel_pending_saves() {
    if (settings_timer_) settings_timer_->stop();
    if (position_timer_) position_timer_->stop();
}

bool SettingsFile::save_pending() const {
    return (settings_timer_ && settings_timer_->is_running()) ||
           (position_timer_ && position_timer_->is_running());
}

void SettingsFile::create_backup(bool force, std::string_view reason) {
    const auto now = services_.clock->monotonic();
    if (!backups_.should_attempt(force, now)) return;
    try {
        const auto made = create_settings_backup(data_folder_, services_.clock->now());
        // If this throws, attempt_finished is not reached and the failed try is not recorded as
        // finished. The exception ends here, so a failed backup does not turn a successful save
        // into a failure.
        backups_.attempt_finished(now);
        if (made && services_.diagnostics)
            services_.diagnostics->log(
                "settings_backup_created",
                {{"reason", std::string(reason)}, {"folder", made->filename().string()}});
    } catch (const std::exception& error) {
        if (services_.diagnostics)
            services_.diagnostics->log("settings_backup_failed",
                                       {{"reason", std::string(reason)}, {"error", error.what()}});
    }
}

}  // namespace quilmo::social
