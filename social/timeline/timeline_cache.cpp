/*
 * Keeps timeline items per account in memory and in one JSON file per timeline, and decides which
 * timelines may be stored at all. Loading tries memory first and then the checked file. A
 * scheduled save waits in pending_items_ until its timer moves it to queue_, from which a writer
 * thread saves it; direct saves write on the calling thread and discard older queued work for the
 * same file. The memory caches, pending items and timers have no lock, so their callers must share
 * one thread. queue_mutex_ guards the queue and its flags, and write_mutex_ lets one file
 * operation run at a time.
 */
#include "social/timeline/timeline_cache.h"

#include <algorithm>
#include <system_error>

#include "social/core/constants.h"
#include "social/core/diagnostic_log.h"
#include "social/core/storage.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Gives "" when the block, the timeline's entry or its kind is absent or of the wrong type, so
// callers compare the result without further checks.
std::string config_kind(const Json& block, std::string_view timeline) {
    if (!block.is_object()) return "";
    const auto dynamic = block.find("dynamic_timelines");
    if (dynamic == block.end() || !dynamic->is_object()) return "";
    const auto config = dynamic->find(std::string(timeline));
    if (config == dynamic->end() || !config->is_object()) return "";
    const auto kind = config->find("kind");
    return kind != config->end() && kind->is_string() ? kind->get<std::string>() : "";
}

// Compares whole path components, not characters: Cache/ab/home.json is not under Cache/a,
// although the text begins the same. A path equal to the folder counts as under it.
bool is_under(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

}  // namespace

// The version, account_key and area written here are what load_persistent_timeline_cache checks
// before it accepts a file, so the two must change together.
Json cache_file_json(std::string_view account_key, std::string_view timeline,
                     const TimelineItems& items) {
    Json file = Json::object();
    file["version"] = CACHE_FORMAT_VERSION;
    file["account_key"] = std::string(account_key);
    file["area"] = std::string(timeline);
    file["items"] = items_to_json(items);
    return file;
}

TimelineCache::TimelineCache(fs::path data_folder, Services services)
    : data_folder_(std::move(data_folder)), services_(std::move(services)) {
    // Started in the body, once the initializer list has run, because the thread uses the queue,
    // the mutexes and the services at once.
    writer_ = std::thread([this] { writer_loop(); });
}

// Timers stop first so that none adds a job during the shutdown. The writer empties the queue
// before it ends, so join waits for queued files to be handled. Items still waiting for a timer
// are not written; flush_pending_cache_saves does that and has to come earlier.
TimelineCache::~TimelineCache() {
    for (auto& [pair, timer] : pending_timers_)
        if (timer) timer->stop();
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_changed_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void TimelineCache::log(std::string_view event,
                        std::vector<std::pair<std::string, std::string>> details) {
    if (!services_.diagnostics) return;
    LogDetails converted;
    for (auto& [name, value] : details) converted.emplace_back(name, value);
    services_.diagnostics->log(event, converted);
}

// An unknown key gets an empty cache. The reference is to the live map, so changes made through it
// are seen by later loads.
TimelineCache::TimelineMap& TimelineCache::timeline_cache_for_account(const std::string& key) {
    return caches_by_account_[key];
}

fs::path TimelineCache::persistent_cache_path(std::string_view key,
                                              std::string_view timeline) const {
    return data_folder_ / "Cache" / safe_cache_name(key) / (safe_cache_name(timeline) + ".json");
}

// Builds the list from the account's settings: the stored order, with names normalized, followed
// by the dynamic timelines. A name may appear twice, which does not matter for the membership
// test. Every path returns a list, and should_cache_timeline relies on that when it dereferences
// the result.
std::optional<std::vector<std::string>> TimelineCache::other_account_timelines(
    const std::string& key) {
    const Json& block = services_.account_block(key);
    std::vector<std::string> names;
    if (const auto order = block.find("timeline_order"); order != block.end() && order->is_array())
        for (const auto& name : *order)
            if (name.is_string())
                names.push_back(normalize_united_view_name(name.get<std::string>()));
    if (const auto dynamic = block.find("dynamic_timelines");
        dynamic != block.end() && dynamic->is_object())
        for (const auto& [name, config] : dynamic->items()) names.push_back(name);
    return names;
}

// An empty key means the active account, whose order comes from the running services; other
// accounts are looked up in their settings. Loading and saving both ask here, so a timeline that
// has left the order is neither read nor written.
bool TimelineCache::should_cache_timeline(std::string_view timeline, std::string key) {
    if (key.empty()) key = services_.active_key();
    if (timeline.empty() || key.empty()) return false;
    // Conversations are refused even when the order lists them.
    if (config_kind(services_.account_block(key), timeline) == "conversation") return false;
    const std::vector<std::string> names =
        key == services_.active_key() ? services_.active_order() : *other_account_timelines(key);
    return std::find(names.begin(), names.end(), timeline) != names.end();
}

std::optional<TimelineItems> TimelineCache::load_persistent_timeline_cache(
    std::string_view timeline, std::string key) {
    if (key.empty()) key = services_.active_key();
    if (key.empty() || !should_cache_timeline(timeline, key)) return std::nullopt;
    auto& memory = timeline_cache_for_account(key);
    const std::string name(timeline);
    // A hit skips the file and its checks. The result is a copy of the list, so adding or removing
    // items in it leaves the memory cache alone.
    if (const auto it = memory.find(name); it != memory.end()) return it->second;

    const bool unified = timeline == UNIFIED_VIEW_NAME;
    fs::path file = persistent_cache_path(key, timeline);
    std::error_code error;
    // The unified view may still be stored under its legacy name. That file is used only while no
    // file with the present name exists, and saves go to the present name.
    if (unified && !fs::exists(file, error))
        file = persistent_cache_path(key, LEGACY_UNIFIED_VIEW_NAME);
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    // A bad cache is only a cache: it is not trusted and the next save replaces it.
    Json data = load_json(file, Json());
    if (!data.is_object()) return std::nullopt;
    const auto version = data.find("version");
    if (version == data.end() || !version->is_number_integer() ||
        version->get<long long>() != CACHE_FORMAT_VERSION)
        return std::nullopt;
    const auto owner = data.find("account_key");
    // The path holds only the safe_cache_name form of the key, so the full key inside the file is
    // compared as well.
    if (owner == data.end() || !owner->is_string() || *owner != key) return std::nullopt;
    const auto area = data.find("area");
    if (area == data.end() || !area->is_string()) return std::nullopt;
    const std::string area_name = area->get<std::string>();
    if (!(area_name == name || (unified && area_name == LEGACY_UNIFIED_VIEW_NAME)))
        return std::nullopt;

    const auto stored = data.find("items");
    auto [items, dropped] = clean_cache_items_for_area(
        timeline, stored != data.end() ? items_from_json(std::move(*stored)) : TimelineItems{});
    if (unified) items = sort_unified_items(items);
    if (dropped > 0)
        log("cache_items_dropped", {{"timeline", name},
                                    {"account", safe_cache_name(key)},
                                    {"dropped", std::to_string(dropped)}});
    // Stored after cleaning and sorting, so later calls get the finished list without repeating
    // either.
    memory[name] = items;
    return items;
}

// Adds the active account's saved reading position to the preferred keys, after those the caller
// gave and only if it is not among them. Both go to display_window with the display limit.
TimelineItems TimelineCache::display_window_for_timeline(
    std::string_view timeline, const TimelineItems& items,
    const std::vector<std::string>& preferred) {
    std::vector<std::string> keys = preferred;
    const std::string key = services_.active_key();
    if (!key.empty()) {
        const Json& block = services_.account_block(key);
        if (const auto positions = block.find("timeline_positions");
            positions != block.end() && positions->is_object()) {
            const auto saved = positions->find(std::string(timeline));
            if (saved != positions->end() && saved->is_string() &&
                !saved->get<std::string>().empty() &&
                std::find(keys.begin(), keys.end(), saved->get<std::string>()) == keys.end())
                keys.push_back(saved->get<std::string>());
        }
    }
    return display_window(items, keys, timeline_display_limit(services_.settings()));
}

// Builds the unified view from the other timelines' caches. Each source is cut to its display
// window before the merge, so the amount sorted grows with the number of sources and not with the
// full caches. The result is returned without being stored in memory or on disk.
TimelineItems TimelineCache::derive_unified_view_items_from_source_cache(std::string key) {
    if (key.empty()) key = services_.active_key();
    if (key.empty()) return {};
    const auto sources = services_.unified_sources(key);
    if (sources.empty()) return {};
    TimelineItems collected;
    int with_items = 0;
    for (const auto& source : sources) {
        // Skipping the unified view itself keeps its own cached items from being fed back into it.
        if (source.empty() || source == UNIFIED_VIEW_NAME) continue;
        std::optional<TimelineItems> items;
        auto& memory = timeline_cache_for_account(key);
        if (const auto it = memory.find(source); it != memory.end())
            items = it->second;
        else
            items = load_persistent_timeline_cache(source, key);
        // A source without a single record adds nothing and is left out of the logged
        // sources_with_items count.
        if (!items || std::none_of(items->begin(), items->end(), is_record)) continue;
        ++with_items;
        for (auto& item : display_window_for_timeline(source, *items)) collected.push_back(item);
    }
    TimelineItems sorted = sort_unified_items(collected);
    log("unified_derived_from_source_cache", {{"account", safe_cache_name(key)},
                                              {"sources", std::to_string(sources.size())},
                                              {"sources_with_items", std::to_string(with_items)},
                                              {"items", std::to_string(sorted.size())}});
    return sorted;
}

// Shared by the direct, timed and closing saves. Nothing is returned when the timeline may not be
// cached; the int is the number of items dropped. Timed saves come through here when they run, so
// a timeline removed during the delay is not written.
std::optional<std::pair<TimelineItems, int>> TimelineCache::cleaned_for_save(
    const std::string& key, const std::string& timeline, const TimelineItems& items) {
    if (key.empty() || !should_cache_timeline(timeline, key)) return std::nullopt;
    auto cleaned = clean_cache_items_for_area(timeline, items);
    if (cleaned.second > 0)
        log("cache_items_dropped_before_save", {{"timeline", timeline},
                                                {"account", safe_cache_name(key)},
                                                {"dropped", std::to_string(cleaned.second)}});
    return cleaned;
}

void TimelineCache::drop_queued(const std::function<bool(const fs::path&)>& which) {
    std::lock_guard lock(queue_mutex_);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [&](const Job& job) { return which(job.path); }),
                 queue_.end());
}

// Dropping queued jobs before taking write_mutex_ covers both cases. A job still in the queue is
// removed; one already taken by the writer holds write_mutex_, so this call waits and its newer
// items land last. An exception from save_json reaches the caller.
void TimelineCache::write_now(const std::string& key, const std::string& timeline,
                              const TimelineItems& items) {
    const fs::path path = persistent_cache_path(key, timeline);
    // What the writer still holds for this file is older than these items.
    drop_queued([&](const fs::path& queued) { return queued == path; });
    const Json file = cache_file_json(key, timeline, items);
    std::lock_guard write(write_mutex_);
    save_json(path, file);
}

void TimelineCache::save_persistent_timeline_cache(std::string_view timeline,
                                                   const TimelineItems& items, std::string key) {
    if (key.empty()) key = services_.active_key();
    const std::string name(timeline);
    const Pair pair{key, name};
    if (auto timer = pending_timers_.find(pair); timer != pending_timers_.end() && timer->second)
        timer->second->stop();
    // The waiting items are dropped before the cacheability check, so an older scheduled save
    // cannot follow this call even when it writes nothing itself.
    pending_items_.erase(pair);
    const auto cleaned = cleaned_for_save(key, name, items);
    if (!cleaned) return;
    write_now(key, name, cleaned->first);
}

void TimelineCache::schedule_persistent_timeline_cache_save(std::string_view timeline,
                                                            const TimelineItems& items,
                                                            std::string key, int delay_ms) {
    if (key.empty()) key = services_.active_key();
    if (key.empty() || !should_cache_timeline(timeline, key)) return;
    const Pair pair{key, std::string(timeline)};
    TimelineItems pending;
    for (const auto& item : items) {
        // The limit counts kept records, not positions. With a limit of 2, the list record,
        // non-record, record, record keeps the first and third entries and stops at the fourth.
        if (pending.size() >= size_t(MAX_CACHED_ITEMS_PER_TIMELINE)) break;
        if (is_record(item)) pending.push_back(item);
    }
    // Replaces what an earlier call left waiting, so a burst of changes ends in one write of the
    // latest items.
    pending_items_[pair] = std::move(pending);
    auto& timer = pending_timers_[pair];
    if (!timer && services_.scheduler)
        timer = services_.scheduler->make_timer(
            [this, pair] { flush_persistent_timeline_cache_save(pair.first, pair.second); });
    if (!timer) {
        flush_persistent_timeline_cache_save(pair.first, pair.second);
        return;
    }
    timer->start(shell::Milliseconds(delay_ms));
}

void TimelineCache::flush_persistent_timeline_cache_save(const std::string& key,
                                                         const std::string& timeline) {
    const Pair pair{key, timeline};
    const auto pending = pending_items_.find(pair);
    // Nothing is waiting if a direct save, a clear or a full flush came first.
    if (pending == pending_items_.end()) return;
    TimelineItems items = std::move(pending->second);
    pending_items_.erase(pending);
    const auto cleaned = cleaned_for_save(key, timeline, items);
    if (!cleaned) return;
    // The writer gets its own copy: later changes to the shared records stay out.
    Job job{persistent_cache_path(key, timeline), cache_file_json(key, timeline, cleaned->first)};
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(job));
    }
    queue_changed_.notify_all();
}

// Writes on the calling thread, so the waiting items have been handled when this returns. The swap
// empties pending_items_ at the start. A failed timeline is logged and the remaining ones are
// still written. Jobs queued for other files stay with the writer.
void TimelineCache::flush_pending_cache_saves() {
    std::map<Pair, TimelineItems> pending;
    pending.swap(pending_items_);
    for (auto& [pair, timer] : pending_timers_)
        if (timer) timer->stop();
    for (const auto& [pair, items] : pending) {
        const auto cleaned = cleaned_for_save(pair.first, pair.second, items);
        if (!cleaned) continue;
        try {
            write_now(pair.first, pair.second, cleaned->first);
        } catch (const std::exception& error) {
            log("cache_save_failed", {{"timeline", pair.second},
                                      {"account", safe_cache_name(pair.first)},
                                      {"error", error.what()}});
        }
    }
}

// True only while items wait for their timer. Once a job is queued this is false, although the
// file may not be written yet; wait_for_writer covers that stage.
bool TimelineCache::has_pending_save(const std::string& key, const std::string& timeline) const {
    return pending_items_.count({key, timeline}) > 0;
}

void TimelineCache::wait_for_writer() {
    std::unique_lock lock(queue_mutex_);
    // An empty queue is not enough, because the writer removes a job before saving it; writing_
    // covers that gap.
    queue_changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

// Removes what could bring the files back before the files themselves: waiting items, then memory,
// then queued jobs.
bool TimelineCache::clear_timeline_cache_for_account(const std::string& key) {
    if (key.empty()) return false;
    bool cleared = false;
    for (auto it = pending_items_.begin(); it != pending_items_.end();) {
        if (it->first.first == key) {
            if (auto timer = pending_timers_.find(it->first);
                timer != pending_timers_.end() && timer->second)
                timer->second->stop();
            it = pending_items_.erase(it);
            cleared = true;
        } else {
            ++it;
        }
    }
    auto& memory = timeline_cache_for_account(key);
    if (!memory.empty()) cleared = true;
    memory.clear();
    const fs::path folder = data_folder_ / "Cache" / safe_cache_name(key);
    drop_queued([&](const fs::path& path) { return is_under(path, folder); });
    {
        // Waits for a write in progress, which could otherwise recreate a file after the folder is
        // gone. The remove_all call takes no error code, so a failure to delete throws to the
        // caller.
        std::lock_guard write(write_mutex_);
        std::error_code error;
        if (fs::exists(folder, error)) {
            fs::remove_all(folder);
            cleared = true;
        }
    }
    log("timeline_cache_cleared",
        {{"account", safe_cache_name(key)}, {"cleared", cleared ? "true" : "false"}});
    return cleared;
}

void TimelineCache::writer_loop() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        queue_changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping alone does not end the loop: with two jobs queued at shutdown, both are taken
        // before this line returns.
        if (queue_.empty()) return;  // stopping, everything written
        Job job = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        // Taken while queue_mutex_ is still held, so no other thread can find the job gone from
        // the queue and write the file first. Code holding write_mutex_ must not wait for
        // queue_mutex_, or the two threads would block each other; the loop releases write_mutex_
        // before locking the queue again.
        std::unique_lock write(write_mutex_);
        lock.unlock();
        try {
            save_json(job.path, job.file);
        } catch (const std::exception& error) {
            // Runs on the writer thread with write_mutex_ held, so the callback must not save or
            // clear the cache directly.
            if (services_.on_write_failed) services_.on_write_failed(job.path, error.what());
        }
        write.unlock();
        lock.lock();
        writing_ = false;
        // Wakes wait_for_writer, whose condition can become true only after writing_ is reset.
        queue_changed_.notify_all();
    }
}

}  // namespace quilmo::social
