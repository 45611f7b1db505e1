// The diary's data file and everything held from it: appointments (task
// mirrors among them), tasks and settings. Every change rewrites the whole file
// through a temporary file and a rename; a file that failed to load is never
// written over, so saving is refused until a load succeeds. A large change may
// leave its write to a worker: saves are numbered, and an older one never
// replaces a newer one on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

inline constexpr const char* DATA_FILE_NAME = "quilmo_diary_data.json";
/// The most the data file may hold, for its reader and its writers alike: a life's
/// appointments written in full (60,000 of them are some 56 MB) pass the general
/// bound of a data file, and a file the diary wrote must open again.
inline constexpr std::size_t DIARY_FILE_MAX_BYTES = std::size_t(160) << 20;
inline constexpr const char* READ_ONLY_NOTICE =
    "The diary is open read only: its data folder cannot be written.";

/// A save that did not happen; the store's lists already hold the change.
struct DataSaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A change refused because the data file cannot be written.
struct DataReadOnlyError : DataSaveError {
    using DataSaveError::DataSaveError;
};

class DataStore;

/// The file as the store held it at one moment, to be written on another
/// thread. A save the store makes later wins, whichever reaches the disk first.
class PendingWrite {
  public:
    /// Writes the file unless a newer save already has; throws DataSaveError.
    void run() const;
    struct Order;
    struct Snapshot;

  private:
    friend class DataStore;
    std::filesystem::path file_path_;
    std::shared_ptr<const Snapshot> snapshot_;
    std::shared_ptr<Order> order_;
    std::uint64_t generation_ = 0;
};

class DataStore {
  public:
    /// Sets the path and loads it; an unreadable file throws DataFileError and
    /// leaves the store empty and refusing to save.
    explicit DataStore(std::filesystem::path file_path, const Clock& clock = system_clock());

    const std::filesystem::path& file_path() const { return file_path_; }
    const std::vector<Appointment>& appointments() const { return appointments_; }
    const std::vector<TaskItem>& tasks() const { return tasks_; }
    const AppSettings& settings() const { return settings_; }
    AppSettings& mutable_settings() { return settings_; }
    /// Whether the file in use was read whole (or was missing).
    bool loaded() const { return loaded_; }
    /// Whether the file was read but could not be written back: every save is
    /// then refused with DataReadOnlyError and the file stays as it is.
    bool read_only() const { return read_only_; }

    /// Reads the file, brings the mirrors in step and writes it back; when it
    /// cannot be written back, the store is read only. Throws DataFileError
    /// (nothing changed, on disk or here).
    void load();
    /// Writes the whole file; throws DataSaveError. While saves are held, a save
    /// that may happen only marks the content changed, for held_write to give.
    void save();
    /// Holds the changes' writes (true) or lets them write again (false).
    void hold_saves(bool held) { hold_ = held; }
    /// The write of the content changed while saves were held, for a worker to run;
    /// nothing when no change asked for one.
    std::optional<PendingWrite> held_write();
    /// Loads another file and works on it from then on; when it cannot be read,
    /// the store keeps its file and content and throws DataFileError.
    void reload_from(const std::filesystem::path& file_path);

    void add(const Appointment& appointment);
    /// Adds them all with one sort and gives the write of the result, for a
    /// worker to run; throws DataSaveError (nothing added) when saving is refused.
    PendingWrite add_all(std::vector<Appointment> appointments);
    void update(const Appointment& appointment);
    void remove(const std::string& appointment_id);  // the Part's `delete`
    std::optional<Appointment> find_task_due_appointment(const std::string& task_id) const;
    std::optional<Appointment> find_task_reminder_appointment(const std::string& task_id) const;
    void update_settings(const std::vector<std::pair<std::string, nlohmann::ordered_json>>& pairs);
    /// Sets them and gives the write of the result, for a worker to run; throws
    /// DataSaveError (nothing set) when saving is refused.
    PendingWrite change_settings(
        const std::vector<std::pair<std::string, nlohmann::ordered_json>>& pairs);
    void add_task(const TaskItem& task);
    void update_task(const TaskItem& task);
    void delete_task(const std::string& task_id);
    bool clear_task_reminder(const std::string& task_id);

    /// The text the file gets for the present content (with `saved_at`).
    std::string file_text() const;

  private:
    struct Content {
        std::vector<Appointment> appointments;
        std::vector<TaskItem> tasks;
        AppSettings settings;
    };
    Content read_file(const std::filesystem::path& path) const;
    void take(Content content);
    void sort_appointments();
    std::uint64_t next_generation();
    PendingWrite pending_write();
    void sort_tasks();
    void sync_due_mirror(const TaskItem& task);
    void sync_reminder_mirror(const TaskItem& task);
    void sync_mirror(const TaskItem& task, bool reminder);

    std::filesystem::path file_path_;
    const Clock& clock_;
    std::vector<Appointment> appointments_;
    std::vector<TaskItem> tasks_;
    AppSettings settings_;
    bool loaded_ = false;
    bool read_only_ = false;
    bool hold_ = false;
    bool held_changed_ = false;
    std::shared_ptr<PendingWrite::Order> order_;
};

}  // namespace quilmo::diary
