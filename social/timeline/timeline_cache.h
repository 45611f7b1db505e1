// The timeline caches: every account's items in memory, one cache file per
// account and timeline with the rules for trusting it, the United View put
// together from its sources, debounced writes on a writer thread that keeps
// the order of each file's writes, and clearing an account's cache.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/scheduler.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

class DiagnosticLogger;

inline constexpr int CACHE_SAVE_DELAY_MS = 1800;
inline constexpr int CACHE_SAVE_AFTER_LOAD_MS = 100;

/// The cache file object of a timeline.
nlohmann::ordered_json cache_file_json(std::string_view account_key, std::string_view timeline,
                                       const TimelineItems& items);

class TimelineCache {
  public:
    struct Services {
        shell::Scheduler* scheduler = nullptr;
        DiagnosticLogger* diagnostics = nullptr;  // may be null
        /// The settings object (for the blocks of other accounts and the limits).
        std::function<nlohmann::ordered_json&()> settings;
        /// The active account's key ("" without one) and its Timelines list.
        std::function<std::string()> active_key;
        std::function<std::vector<std::string>()> active_order;
        /// The account's block (made on demand).
        std::function<nlohmann::ordered_json&(const std::string& key)> account_block;
        /// The United View's sources for an account.
        std::function<std::vector<std::string>(const std::string& key)> unified_sources;
        /// A background write failed (called on the writer thread).
        std::function<void(const std::filesystem::path&, const std::string&)> on_write_failed;
    };

    TimelineCache(std::filesystem::path data_folder, Services services);
    /// Waits for the writes already handed to the writer.
    ~TimelineCache();
    TimelineCache(const TimelineCache&) = delete;
    TimelineCache& operator=(const TimelineCache&) = delete;

    void set_data_folder(std::filesystem::path data_folder) {
        data_folder_ = std::move(data_folder);
    }

    using TimelineMap = std::map<std::string, TimelineItems>;
    /// The account's items per timeline, made empty on first use; the map
    /// stays the same object for the run.
    TimelineMap& timeline_cache_for_account(const std::string& key);
    /// The active account's map.
    TimelineMap& timeline_cache() { return timeline_cache_for_account(services_.active_key()); }

    std::filesystem::path persistent_cache_path(std::string_view key,
                                                std::string_view timeline) const;
    /// Empty `key`: the active account.
    bool should_cache_timeline(std::string_view timeline, std::string key = {});

    /// From memory when there, else from a trusted file (which then fills the
    /// memory); nothing when there is no usable cache.
    std::optional<TimelineItems> load_persistent_timeline_cache(std::string_view timeline,
                                                                std::string key = {});
    TimelineItems derive_unified_view_items_from_source_cache(std::string key = {});
    /// The display window of a timeline of the active account: around the
    /// preferred keys, else around its saved position.
    TimelineItems display_window_for_timeline(std::string_view timeline, const TimelineItems& items,
                                              const std::vector<std::string>& preferred_keys = {});

    /// Writes now on this thread; the timeline's pending save, whose items are
    /// older, is dropped. A failure is thrown.
    void save_persistent_timeline_cache(std::string_view timeline, const TimelineItems& items,
                                        std::string key = {});
    void schedule_persistent_timeline_cache_save(std::string_view timeline,
                                                 const TimelineItems& items, std::string key = {},
                                                 int delay_ms = CACHE_SAVE_DELAY_MS);
    void flush_persistent_timeline_cache_save(const std::string& key, const std::string& timeline);
    /// Every pending save written now, on this thread. Failures are logged and
    /// the others still written.
    void flush_pending_cache_saves();
    bool has_pending_save(const std::string& key, const std::string& timeline) const;
    /// Blocks until the writer has written what it was handed (tests, close).
    void wait_for_writer();

    /// Pending saves dropped, memory emptied and the account's cache folder
    /// deleted; true when any of them found something. A failure to delete the
    /// folder is thrown.
    bool clear_timeline_cache_for_account(const std::string& key);

  private:
    struct Job {
        std::filesystem::path path;
        nlohmann::ordered_json file;
    };
    using Pair = std::pair<std::string, std::string>;
    std::optional<std::vector<std::string>> other_account_timelines(const std::string& key);
    std::optional<std::pair<TimelineItems, int>> cleaned_for_save(const std::string& key,
                                                                  const std::string& timeline,
                                                                  const TimelineItems& items);
    void log(std::string_view event, std::vector<std::pair<std::string, std::string>> details);
    void write_now(const std::string& key, const std::string& timeline, const TimelineItems& items);
    void drop_queued(const std::function<bool(const std::filesystem::path&)>& which);
    void writer_loop();

    std::filesystem::path data_folder_;
    Services services_;
    std::map<std::string, TimelineMap> caches_by_account_;
    std::map<Pair, std::unique_ptr<shell::OneShotTimer>> pending_timers_;
    std::map<Pair, TimelineItems> pending_items_;

    // The writer: jobs in the order they were handed over; `write_mutex_` is
    // held while a file is written, so a direct write waits for it.
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<Job> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    std::mutex write_mutex_;
    std::thread writer_;
};

}  // namespace quilmo::social
