/*
 * Holds the diary's appointments, tasks and settings in memory and keeps them in step with one
 * JSON file. On the way in, the bytes are checked and parsed into a separate Content, which then
 * replaces the lists, is sorted and has its task mirrors rebuilt. On the way out, a change edits
 * the lists, sorts them and either saves at once or hands back a PendingWrite with its own copy of
 * the content. Both routes end in write_in_order, where a number drawn from a shared counter when
 * the content was captured decides whether the text may still replace what is on disk.
 */
#include "diary/data_store.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "base/uuid.h"
#include "diary/dates.h"
#include "diary/recurrence.h"
#include "diary/task_rules.h"
#include "shell/data_files.h"

namespace quilmo::diary {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Held through a shared_ptr by the store and by each PendingWrite it gives, so a worker can still
// finish its write after the store is gone. `issued` is atomic because a number is drawn without
// taking `writing`.
struct PendingWrite::Order {
    std::atomic<std::uint64_t> issued{0};
    std::mutex writing;
    // The number of the newest content that reached the disk. It starts at 0 and the first number
    // issued is 1, so a first write is not turned away.
    std::uint64_t written = 0;  // under `writing`
};

// Full copies, so that a worker reads nothing the store may be changing meanwhile. The stamp is
// taken with them: `saved_at` tells when the content was captured, not when the worker got round
// to writing it.
struct PendingWrite::Snapshot {
    std::vector<Appointment> appointments;
    std::vector<TaskItem> tasks;
    AppSettings settings;
    std::string stamp;
};

namespace {

// Takes all it needs as arguments, so a direct save and a worker's write give the same form of
// text. The ordered JSON type keeps the keys in the order they are set here.
std::string content_text(const std::vector<Appointment>& appointments,
                         const std::vector<TaskItem>& tasks, const AppSettings& settings,
                         const std::string& stamp) {
    Json root = Json::object();
    root["appointments"] = Json::array();
    for (const auto& a : appointments) root["appointments"].push_back(to_dict(a));
    root["tasks"] = Json::array();
    for (const auto& t : tasks) root["tasks"].push_back(to_dict(t));
    root["settings"] = to_dict(settings);
    root["saved_at"] = stamp;
    return diary_json_text(root);
}

// Carries the same limit read_file gives its reader, so the two ends agree on size. The static is
// made on first use, which the language guards when the store's thread and a worker arrive
// together.
const shell::DataFileBound& diary_file_bound() {
    static const shell::DataFileBound bound{DIARY_FILE_MAX_BYTES,
                                            "Delete appointments and tasks you no longer need."};
    return bound;
}

// The text is made before the lock: only the rename order is kept under it.
void write_in_order(PendingWrite::Order& order, std::uint64_t generation, const fs::path& file,
                    const std::string& text) {
    // Held through the check, the write and the update of `written`; otherwise two threads could
    // both pass the check and the older text could land last.
    std::lock_guard<std::mutex> lock(order.writing);
    // Say a worker holds number 4 and a later save drew 5. If 5 is written first, `written` is 5
    // and 4 returns without an error, since its content is already superseded. An equal number
    // goes through, so one PendingWrite may be run again after a failure.
    if (order.written > generation) return;
    // The error code is dropped on purpose: the result of write_data_file alone decides whether
    // the save failed.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (const shell::SaveResult saved = shell::write_data_file(file, text, diary_file_bound());
        !saved)
        throw DataSaveError(saved.reason());
    // Set after success alone. If number 5 fails, an older number 4 still waiting can reach the
    // disk, which is better than neither.
    order.written = generation;
}

}  // namespace

// A default-made PendingWrite has neither snapshot nor order, so the test also keeps the null
// order_ from being followed. The JSON text is built here, on the calling thread, which takes that
// cost off the thread that made the change.
void PendingWrite::run() const {
    if (!snapshot_) return;
    const Snapshot& s = *snapshot_;
    write_in_order(*order_, generation_, file_path_,
                   content_text(s.appointments, s.tasks, s.settings, s.stamp));
}

// order_ must exist before load(), which may write through it. The clock is kept by reference, so
// it has to outlive the store.
DataStore::DataStore(fs::path file_path, const Clock& clock)
    : file_path_(std::move(file_path)),
      clock_(clock),
      order_(std::make_shared<PendingWrite::Order>()) {
    load();
}

// Draw a number at the moment the content is captured: the order of the numbers is what
// write_in_order takes for the age of the content.
std::uint64_t DataStore::next_generation() { return ++order_->issued; }

// Fills a Content of its own and leaves the store alone, so an exception half way through costs
// neither the lists nor the path in use.
DataStore::Content DataStore::read_file(const fs::path& path) const {
    Content content;
    std::error_code ec;
    // A file that is plainly missing gives empty content, which is how a new diary starts. A
    // failed check is an error instead: were an unreachable file taken as missing, an empty diary
    // could later be saved over it.
    if (!fs::exists(path, ec)) {
        if (ec)
            throw DataFileError("The diary file " + path.string() +
                                " cannot be reached: " + ec.message());
        return content;
    }
    std::string bytes;
    try {
        // Larger than the diary ever writes: damage, refused before it is read whole.
        bytes = base::read_file_bytes(path, DIARY_FILE_MAX_BYTES);
    } catch (const std::exception& e) {
        // Turned into the one type load() catches to mark the store as not loaded.
        throw DataFileError(e.what());
    }
    if (!base::is_valid_utf8(bytes)) throw DataFileError("The diary file is not UTF-8 text.");
    Json root;
    try {
        root = base::parse_json(bytes, base::BomPolicy::Reject);
    } catch (const std::exception& e) {
        throw DataFileError(std::string("The diary file is not valid JSON: ") + e.what());
    }
    if (!root.is_object()) throw DataFileError("The diary file does not hold a JSON object.");
    // One stamp for the whole read, so the records that are given it share the same moment.
    const std::string stamp = clock_.stamp();
    // A list that is absent or null counts as empty. One of another kind, such as an object, is
    // refused: read as empty, its content would be lost at the next save.
    auto list = [&](const char* name) -> const Json* {
        const auto it = root.find(name);
        if (it == root.end() || it->is_null()) return nullptr;
        if (!it->is_array())
            throw DataFileError(std::string("The diary's ") + name + " are not a list.");
        return &*it;
    };
    if (const Json* items = list("appointments"))
        for (const auto& item : *items)
            content.appointments.push_back(appointment_from_dict(item, stamp));
    if (const Json* items = list("tasks"))
        for (const auto& item : *items)
            content.tasks.push_back(
                task_from_dict(item, stamp, [] { return base::random_uuid(); }));
    // Without this key the default AppSettings stay. Unlike the two lists, a null is not filtered
    // out here but passed to settings_from_dict.
    if (const auto it = root.find("settings"); it != root.end())
        content.settings = settings_from_dict(*it);
    return content;
}

// Replaces the content and lets the mirrors follow from the tasks: a task that lacks a due or
// reminder mirror gets one, and a completed task loses its own. Nothing is written here; load()
// and reload_from() each decide that.
void DataStore::take(Content content) {
    appointments_ = std::move(content.appointments);
    tasks_ = std::move(content.tasks);
    settings_ = std::move(content.settings);
    loaded_ = true;
    sort_appointments();
    sort_tasks();
    for (const auto& task : std::vector<TaskItem>(tasks_)) {
        sync_due_mirror(task);
        sync_reminder_mirror(task);
    }
}

void DataStore::load() {
    Content content;
    try {
        content = read_file(file_path_);
    } catch (const DataFileError&) {
        // From here save() refuses, which keeps the unreadable file from being overwritten. The
        // lists are as they were, since take() has not run.
        loaded_ = false;
        throw;
    }
    const bool existed = fs::exists(file_path_);
    take(std::move(content));
    // Cleared before the trial write below, which settles it afresh for this load.
    read_only_ = false;
    // A missing file stays missing until the first change. One that cannot be
    // written back (a read-only folder) is still worth reading. One that would grow
    // past the bound in full stays as it is: the first change says why it cannot
    // be saved.
    if (!existed) return;
    // Writes directly instead of through save(), so the trial happens even while saves are held,
    // and its failure can be turned into the read-only state instead of an exception.
    const std::string text = file_text();
    if (text.size() > DIARY_FILE_MAX_BYTES) return;
    try {
        write_in_order(*order_, next_generation(), file_path_, text);
    } catch (const DataSaveError&) {
        read_only_ = true;
    }
}

// The new file is read in full before the path changes, so a failure leaves the store on its old
// file with its old content. A path with no file yet is accepted and not created until something
// is saved.
void DataStore::reload_from(const fs::path& file_path) {
    Content content = read_file(file_path);
    const bool existed = fs::exists(file_path);
    file_path_ = file_path;
    take(std::move(content));
    if (existed) save();
}

std::string DataStore::file_text() const {
    return content_text(appointments_, tasks_, settings_, clock_.stamp());
}

namespace {

std::string refused_save_text(const fs::path& file) {
    return "The diary was not saved: its data file " + file.string() +
           " could not be read, and it is left as it is.";
}

}  // namespace

// Both refusals come before the test for held saves, so a change that cannot be saved is reported
// to its caller at once and not later by a worker. The callers in this class that edit the lists
// first keep their edit in memory when this throws.
void DataStore::save() {
    if (!loaded_) throw DataSaveError(refused_save_text(file_path_));
    if (read_only_) throw DataReadOnlyError(READ_ONLY_NOTICE);
    if (hold_) {
        // Just a mark, with no number drawn: held_write() captures the content later and numbers
        // it then, so many held changes end in one write.
        held_changed_ = true;
        return;
    }
    const std::uint64_t generation = next_generation();
    write_in_order(*order_, generation, file_path_, file_text());
}

// The refusals come first so that nothing is added when saving is impossible. Calling add() for
// each appointment would sort and write the whole diary every time. The write handed back ignores
// hold_, and the caller must run it for the addition to reach the disk.
PendingWrite DataStore::add_all(std::vector<Appointment> appointments) {
    if (!loaded_) throw DataSaveError(refused_save_text(file_path_));
    if (read_only_) throw DataReadOnlyError(READ_ONLY_NOTICE);
    appointments_.reserve(appointments_.size() + appointments.size());
    for (auto& a : appointments) appointments_.push_back(std::move(a));
    sort_appointments();
    return pending_write();
}

// Checks before it sets, whereas update_settings() sets first and leaves the refusal to save(), by
// which time the settings have changed.
PendingWrite DataStore::change_settings(const std::vector<std::pair<std::string, Json>>& pairs) {
    if (!loaded_) throw DataSaveError(refused_save_text(file_path_));
    if (read_only_) throw DataReadOnlyError(READ_ONLY_NOTICE);
    for (const auto& [name, value] : pairs) set_setting(settings_, name, value);
    return pending_write();
}

// Reads and clears the mark in one step, so a second call with no change between them gives
// nothing. It does not look at hold_.
std::optional<PendingWrite> DataStore::held_write() {
    if (!std::exchange(held_changed_, false)) return std::nullopt;
    return pending_write();
}

// Copies the whole content and numbers it together. If this snapshot gets 7 and a save follows
// with 8, the worker's 7 is skipped once 8 is on disk, however late it runs. Copies of the
// PendingWrite share the one snapshot.
PendingWrite DataStore::pending_write() {
    PendingWrite write;
    write.file_path_ = file_path_;
    write.snapshot_ = std::make_shared<const PendingWrite::Snapshot>(
        PendingWrite::Snapshot{appointments_, tasks_, settings_, clock_.stamp()});
    write.order_ = order_;
    write.generation_ = next_generation();
    return write;
}

// Sorts pairs of key and position, then rebuilds the list in that order. References and iterators
// into appointments_ are no longer valid afterwards.
void DataStore::sort_appointments() {
    // Each key made once: a comparison that built both keys made a large diary slow.
    using Key = decltype(appointment_sort_key(std::declval<const Appointment&>()));
    std::vector<std::pair<Key, size_t>> keyed;
    keyed.reserve(appointments_.size());
    for (size_t i = 0; i < appointments_.size(); ++i)
        keyed.emplace_back(appointment_sort_key(appointments_[i]), i);
    // Compares the keys alone; with a stable sort, appointments with equal keys keep their present
    // order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Appointment> sorted;
    sorted.reserve(appointments_.size());
    // Each position occurs once in `keyed`, so no appointment is moved from twice.
    for (const auto& [key, i] : keyed) sorted.push_back(std::move(appointments_[i]));
    appointments_ = std::move(sorted);
}

// ISO dates sort correctly as text. A task without a due date is given the last calendar day, so
// it comes after one due on 2026-05-24; tasks on the same day go by subject, whatever its case.
void DataStore::sort_tasks() {
    auto key = [](const TaskItem& t) {
        return std::pair(t.due_date.empty() ? std::string("9999-12-31") : t.due_date,
                         base::to_lower_unicode(t.subject));
    };
    std::stable_sort(tasks_.begin(), tasks_.end(),
                     [&](const TaskItem& a, const TaskItem& b) { return key(a) < key(b); });
}

namespace {

// Any kind other than "reminder" counts as the due mirror, so an appointment linked to a task is
// always exactly one of the two.
bool is_mirror(const Appointment& a, const std::string& task_id, bool reminder) {
    return a.linked_task_id == task_id && (a.linked_task_kind == "reminder") == reminder;
}

}  // namespace

// Makes the one due or reminder appointment of a task match the task: removed, replaced or added
// as needed. It works on memory alone, so the caller must save.
void DataStore::sync_mirror(const TaskItem& task, bool reminder) {
    const auto it =
        std::find_if(appointments_.begin(), appointments_.end(),
                     [&](const Appointment& a) { return is_mirror(a, task.task_id, reminder); });
    // A completed task keeps no mirror. A reminder needs to be enabled and to have both its date
    // and its time; a due mirror needs a due date.
    const bool wanted = task.status != "completed" &&
                        (reminder ? task.reminder.enabled && !task.reminder.reminder_date.empty() &&
                                        !task.reminder.reminder_time.empty()
                                  : !task.due_date.empty());
    if (!wanted) {
        if (it != appointments_.end()) appointments_.erase(it);
        sort_appointments();
        return;
    }
    // The old mirror's id and creation time are handed to the maker of the new one, so that
    // replacing it need not give the appointment a new identity.
    std::optional<std::string> id, created;
    if (it != appointments_.end()) {
        id = it->appointment_id;
        created = it->created_at;
    }
    const std::string now = clock_.stamp();
    Appointment mirror = reminder ? create_task_reminder_appointment(task, now, id, created)
                                  : create_task_due_appointment(task, now, id, created);
    // `it` is still good because nothing has been added or sorted since the search; the sort has
    // to stay last.
    if (it != appointments_.end())
        *it = std::move(mirror);
    else
        appointments_.push_back(std::move(mirror));
    sort_appointments();
}

void DataStore::sync_due_mirror(const TaskItem& task) { sync_mirror(task, false); }
void DataStore::sync_reminder_mirror(const TaskItem& task) { sync_mirror(task, true); }

// The list changes before save() can refuse, so after an exception the appointment is still in
// memory.
void DataStore::add(const Appointment& appointment) {
    appointments_.push_back(appointment);
    sort_appointments();
    save();
}

// An unknown id changes no appointment but still leads to a save. The sort is needed because the
// new version may have a different sort key.
void DataStore::update(const Appointment& appointment) {
    const auto it = std::find_if(
        appointments_.begin(), appointments_.end(),
        [&](const Appointment& a) { return a.appointment_id == appointment.appointment_id; });
    if (it != appointments_.end()) *it = appointment;
    sort_appointments();
    save();
}

void DataStore::remove(const std::string& appointment_id_ref) {
    // The caller's reference may point into an appointment in this very list. Erasing moves
    // elements about, which would change the text being compared half way through.
    const std::string appointment_id = appointment_id_ref;
    std::erase_if(appointments_,
                  [&](const Appointment& a) { return a.appointment_id == appointment_id; });
    save();
}

// Gives a copy, so the result stays good when the list is sorted or changed later.
std::optional<Appointment> DataStore::find_task_due_appointment(const std::string& task_id) const {
    for (const auto& a : appointments_)
        if (is_mirror(a, task_id, false)) return a;
    return std::nullopt;
}

std::optional<Appointment> DataStore::find_task_reminder_appointment(
    const std::string& task_id) const {
    for (const auto& a : appointments_)
        if (is_mirror(a, task_id, true)) return a;
    return std::nullopt;
}

void DataStore::update_settings(const std::vector<std::pair<std::string, Json>>& pairs) {
    for (const auto& [name, value] : pairs) set_setting(settings_, name, value);
    save();
}

// Task and mirrors are all in place before the single save, so they reach the file together.
void DataStore::add_task(const TaskItem& task) {
    tasks_.push_back(task);
    sort_tasks();
    sync_due_mirror(task);
    sync_reminder_mirror(task);
    save();
}

// Replaces the stored task and, when a recurring one has just been completed, adds its successor.
// An unknown id returns without saving.
void DataStore::update_task(const TaskItem& incoming_task) {
    const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const TaskItem& t) {
        return t.task_id == incoming_task.task_id;
    });
    if (it == tasks_.end()) return;
    TaskItem incoming = incoming_task;
    const TaskItem stored = *it;
    // A caller that sends no successor id, perhaps from an older copy of the task, must not wipe
    // out the stored one, which is what prevents a second successor.
    if (incoming.generated_next_task_id.empty())
        incoming.generated_next_task_id = stored.generated_next_task_id;
    std::optional<TaskItem> next;
    // Asks for the step from open to completed, not merely for a completed task. After the first
    // time the successor id is filled, so reopening the task and completing it again adds nothing.
    // A due date that cannot be parsed still lets the task be completed, just without a successor.
    if (stored.status != "completed" && incoming.status == "completed" &&
        incoming.recurrence.pattern != "none" && !incoming.due_date.empty() &&
        stored.generated_next_task_id.empty() && incoming.generated_next_task_id.empty()) {
        if (const auto due = parse_iso_date(incoming.due_date)) {
            const Date next_due = next_task_due_day(*due, incoming.recurrence);
            // Fields not set here keep their defaults. Among them is the successor id, which stays
            // empty so that this task can bring forth its own successor in turn.
            TaskItem n;
            n.task_id = base::random_uuid();
            n.subject = incoming.subject;
            n.category = incoming.category;
            n.priority = incoming.priority;
            n.attachment_path = incoming.attachment_path;
            n.notes = incoming.notes;
            n.due_date = iso_date(next_due);
            n.status = "not_started";
            n.percent_complete = 0;
            n.reminder = shift_task_reminder(incoming.reminder, *due, next_due);
            n.recurrence.pattern = incoming.recurrence.pattern;
            // An interval of 0 or below becomes 1.
            n.recurrence.interval = std::max(1, incoming.recurrence.interval);
            n.created_at = n.updated_at = clock_.stamp();
            // Has to come before `incoming` is stored below, or the link would not reach the list.
            incoming.generated_next_task_id = n.task_id;
            next = std::move(n);
        }
    }
    *it = incoming;
    // Adding may move the whole list and leave `it` dangling, so the stored task is replaced first
    // and the local copies are used from here on.
    if (next) tasks_.push_back(*next);
    sort_tasks();
    // A task now completed loses its mirrors here; its successor gets its own below.
    sync_due_mirror(incoming);
    sync_reminder_mirror(incoming);
    if (next) {
        sync_due_mirror(*next);
        sync_reminder_mirror(*next);
    }
    save();
}

void DataStore::delete_task(const std::string& task_id_ref) {
    const std::string task_id = task_id_ref;  // the caller's text may live in the list
    std::erase_if(tasks_, [&](const TaskItem& t) { return t.task_id == task_id; });
    // Matches on the task id whatever the kind, so the due and the reminder mirror both go.
    std::erase_if(appointments_, [&](const Appointment& a) { return a.linked_task_id == task_id; });
    sort_appointments();
    save();
}

// Blanks the reminder and removes its mirror, leaving the due mirror alone. The result tells
// whether anything changed, and without a change there is no save.
bool DataStore::clear_task_reminder(const std::string& task_id) {
    bool changed = false;
    const auto it = std::find_if(tasks_.begin(), tasks_.end(),
                                 [&](const TaskItem& t) { return t.task_id == task_id; });
    if (it == tasks_.end()) return false;
    // Looks beyond `enabled`, so the date or message left in a reminder that is switched off is
    // cleared too.
    const auto& r = it->reminder;
    if (r.enabled || !r.reminder_date.empty() || !r.reminder_time.empty() || !r.message.empty() ||
        !r.sound_path.empty()) {
        it->reminder = TaskReminderSettings{};
        it->updated_at = clock_.stamp();
        changed = true;
    }
    // Looked for even when the settings were already blank, so a mirror left over by itself is
    // removed and counts as a change.
    const auto mirror =
        std::find_if(appointments_.begin(), appointments_.end(),
                     [&](const Appointment& a) { return is_mirror(a, task_id, true); });
    if (mirror != appointments_.end()) {
        appointments_.erase(mirror);
        sort_appointments();
        changed = true;
    }
    if (changed) save();
    return changed;
}

}  // namespace quilmo::diary
