#include "utilities/quilmo_data_manager/suite_data.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <quilmo/platform/processes.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/data_location.h"
#include "utilities/quilmo_data_manager/jaws_settings.h"
#include "utilities/quilmo_data_manager/manager_settings.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

namespace {

// Files are compared, copied and flushed a batch at a time by a few threads at once:
// a tree of small files is held up neither by one wait for the disk per file nor by
// one comparison after another. They are put in place in walk order afterwards.
constexpr size_t BATCH_FILES = 256;

unsigned worker_count() { return std::max(1u, std::min(4u, std::thread::hardware_concurrency())); }

// Runs `work` on every index below `count`, on a few threads.
void for_each_index(size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> threads;
    const unsigned extra = std::min<size_t>(worker_count(), count) - (count > 0 ? 1 : 0);
    for (unsigned t = 0; t < extra; ++t) threads.emplace_back(run);
    run();
    for (std::thread& t : threads) t.join();
}

class TreeCopier {
  public:
    explicit TreeCopier(const Clock& clock) : clock_(clock) {}

    void add(const fs::path& source, const fs::path& destination) {
        Item& item = items_.emplace_back();
        item.source = source;
        item.destination = destination;
        if (items_.size() >= BATCH_FILES) hand_over();
    }

    // Puts the last batches in place; throws the first failure.
    void commit() {
        hand_over();
        wait_and_place();
    }

  private:
    struct Item;

    // The batch just filled is compared, copied and flushed on the workers while the
    // one before it, ready by then, is put in place here: the renames wait for no copy.
    void hand_over() {
        std::vector<Item> ready;
        if (preparing_.valid()) {
            preparing_.get();
            ready = std::move(pending_);
        }
        pending_ = std::move(items_);
        items_.clear();
        if (!pending_.empty())
            preparing_ = std::async(std::launch::async, [this] { prepare(pending_); });
        place(ready);
    }

    void wait_and_place() {
        if (!preparing_.valid()) return;
        preparing_.get();
        std::vector<Item> ready = std::move(pending_);
        pending_.clear();
        place(ready);
    }

    // Every file of the batch is compared and, where it differs, copied beside its
    // destination and flushed. Never throws: each item keeps its own failure.
    static void prepare(std::vector<Item>& items) {
        // All of the batch goes to the disk before anything waits for it.
        for_each_index(items.size(), [&items](size_t i) { items[i].stage(); });
        for_each_index(items.size(), [&items](size_t i) { items[i].flush(); });
    }

    // Only after the flush are the older files set aside and the copies put in place,
    // in walk order. The first failure stops there: what came before it in the walk
    // is in place, nothing after it is (copies not placed are removed with their items).
    void place(std::vector<Item>& items) {
        for (Item& item : items) {
            if (item.error) std::rethrow_exception(item.error);
            if (!item.copy) continue;
            if (item.replaces) backup_existing_destination(item.destination, clock_);
            item.copy->place();
        }
    }

    struct Item {
        fs::path source, destination;
        bool replaces = false;  // a differing file is there to set aside
        std::optional<base::StagedCopy> copy;
        std::exception_ptr error;

        void stage() {
            try {
                std::error_code ec;
                const fs::file_status status = fs::symlink_status(destination, ec);
                replaces = fs::exists(status);
                if (fs::is_regular_file(status) && equal_files(source, destination)) return;
                copy.emplace(source, destination);
            } catch (...) {
                error = std::current_exception();
            }
        }

        void flush() {
            if (!copy || error) return;
            try {
                copy->flush();
            } catch (...) {
                error = std::current_exception();
                copy.reset();
            }
        }
    };

    static bool equal_files(const fs::path& a, const fs::path& b) {
        try {
            return base::same_file_contents(a, b);
        } catch (const std::exception&) {
            return false;  // a comparison that fails counts as a difference
        }
    }

    const Clock& clock_;
    std::vector<Item> items_;    // being gathered from the walk
    std::vector<Item> pending_;  // being prepared on the workers
    // Last, so that it is waited for before the items it works on go.
    std::future<void> preparing_;
};

bool has_entries(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) &&
           fs::directory_iterator(folder, ec) != fs::directory_iterator();
}

}  // namespace

const std::vector<std::string>& quilmo_process_names() {
    static const std::vector<std::string> names = {
        "QuilmoCuts.exe",           "QuilmoWord.exe",       "QuilmoDiary.exe",
        "QuilmoNotes.exe",          "QuilmoTexts.exe",      "QuilmoSocial.exe",
        "QuilmoConnect.exe",        "QuilmoSpellCheck.exe", "QuilmoMediaCentre.exe",
        "QuilmoDatabaseManager.exe"};
    return names;
}

Clock system_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

fs::path backup_existing_destination(const fs::path& path, const Clock& clock) {
    const fs::path moved = shell::set_aside_dated(path, SET_ASIDE_INFIX, clock());
    if (moved.empty())
        throw fs::filesystem_error("Could not set aside", path,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    return moved;
}

CopyResult copy_file_safely(const fs::path& source, const fs::path& destination,
                            const Clock& clock) {
    fs::create_directories(destination.parent_path());
    std::error_code ec;
    const bool there = fs::exists(fs::symlink_status(destination, ec));
    if (there && fs::is_regular_file(fs::symlink_status(destination, ec))) {
        try {
            if (base::same_file_contents(source, destination)) return CopyResult::Unchanged;
        } catch (const std::exception&) {
        }
    }
    base::StagedCopy copy(source, destination);
    copy.flush();
    if (there) backup_existing_destination(destination, clock);
    copy.place();
    return CopyResult::Copied;
}

namespace {

// What a copy between two roots is limited to and what it tells: only the files a
// finished backup recorded (when `only` is set), and every file the copy leaves in
// the destination (when `held` is set), by their path below the roots.
struct RootCopy {
    fs::path source_root, destination_root;
    const std::set<std::string>* only = nullptr;
    std::vector<std::string>* held = nullptr;
};

std::string below(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

void copy_tree(const fs::path& source, const fs::path& destination, const Clock& clock,
               const RootCopy* roots) {
    if (same_path(source, destination)) return;
    std::error_code ec;
    if (!fs::exists(source, ec)) throw std::runtime_error(source.string() + " does not exist.");
    shell::refuse_nested_folders(source, destination);
    fs::create_directories(destination);
    TreeCopier copier(clock);
    for (auto it = fs::recursive_directory_iterator(source);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        const fs::path target = destination / it->path().lexically_relative(source);
        if (fs::is_directory(status)) {
            fs::create_directories(target);
        } else if (fs::is_regular_file(status)) {
            if (roots && roots->only && !roots->only->count(below(it->path(), roots->source_root)))
                continue;
            if (roots && roots->held)
                roots->held->push_back(below(target, roots->destination_root));
            copier.add(it->path(), target);
        }
    }
    copier.commit();
}

// The files a folder the user kept as it was holds, for the backup's record.
void note_kept_folder(const fs::path& folder, const RootCopy& roots) {
    if (!roots.held) return;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it)
        if (fs::is_regular_file(it->symlink_status()))
            roots.held->push_back(below(it->path(), roots.destination_root));
}

void copy_program_folders(const UseExisting& use_existing, const Clock& clock,
                          const RootCopy& roots) {
    for (const AppPointer& row : app_pointers()) {
        const fs::path source = row.target_data_dir(roots.source_root);
        const fs::path destination = row.target_data_dir(roots.destination_root);
        std::error_code ec;
        if (!fs::exists(source, ec)) {
            fs::create_directories(destination);
            continue;
        }
        if (has_entries(destination) && use_existing(row, destination)) {
            note_kept_folder(destination, roots);
            continue;
        }
        copy_tree(source, destination, clock, &roots);
    }
}

void copy_settings(const UseExisting& use_existing, const Clock& clock, const RootCopy& roots) {
    copy_program_folders(use_existing, clock, roots);
    for (const char* name : SHARED_FOLDERS_TO_COPY) {
        std::error_code ec;
        if (fs::exists(roots.source_root / name, ec))
            copy_tree(roots.source_root / name, roots.destination_root / name, clock, &roots);
    }
}

}  // namespace

void copy_tree_safely(const fs::path& source, const fs::path& destination, const Clock& clock) {
    copy_tree(source, destination, clock, nullptr);
}

void copy_modern_app_data(const fs::path& source_root, const fs::path& destination_root,
                          const UseExisting& use_existing, const Clock& clock) {
    copy_program_folders(use_existing, clock, {source_root, destination_root});
}

void copy_selected_quilmo_data(const fs::path& source_root, const fs::path& destination_root,
                               const UseExisting& use_existing, const Clock& clock) {
    copy_settings(use_existing, clock, {source_root, destination_root});
}

std::vector<fs::path> modern_app_data_sources(const fs::path& source_root) {
    std::vector<fs::path> out;
    for (const AppPointer& row : app_pointers()) {
        std::error_code ec;
        if (fs::exists(row.target_data_dir(source_root), ec))
            out.push_back(row.target_data_dir(source_root));
    }
    return out;
}

std::vector<std::string> running_quilmo_processes() {
    std::vector<platform::ProcessInfo> processes;
    try {
        processes = platform::list_processes();
    } catch (const std::exception&) {
        return {};  // a snapshot that cannot be taken: nothing counts as running
    }
    std::vector<std::string> running;
    for (const platform::ProcessInfo& process : processes) {
        if (!platform::process_in_this_session(process)) continue;
        for (const std::string& name : quilmo_process_names()) {
            const std::string built = fs::path(name).stem().string();
            if (platform::process_has_name(process, name) ||
                platform::process_has_name(process, built))
                running.push_back(name);
        }
    }
    std::sort(running.begin(), running.end());
    running.erase(std::unique(running.begin(), running.end()), running.end());
    return running;
}

std::vector<ElsewhereProgram> programs_pointing_elsewhere(const fs::path& root_a,
                                                          const fs::path& root_b) {
    std::vector<ElsewhereProgram> out;
    static const shell::DataLocationVariant plain_paths;
    for (const AppPointer& row : app_pointers()) {
        for (const fs::path& file : row.pointer_files()) {
            std::optional<nlohmann::ordered_json> json;
            try {
                json = base::read_json_file(file, base::BomPolicy::Skip);
            } catch (const std::exception&) {
                continue;  // the program itself falls back to its default folder
            }
            if (!json) continue;
            const std::string value = base::json_string(*json, row.key);
            const fs::path folder = shell::clean_typed_path(plain_paths, value);
            if (folder.empty() || !folder.is_absolute()) continue;
            if (!same_path(folder, row.target_data_dir(root_a)) &&
                !same_path(folder, row.target_data_dir(root_b)))
                out.push_back({row.name, folder});
            break;  // the first pointer file there is the one the program reads
        }
    }
    return out;
}

bool confirm_no_running_apps(ActionHost& host) {
    const std::vector<std::string> running = running_quilmo_processes();
    if (running.empty()) return true;
    std::string text = "The following Quilmo apps appear to be running:\n\n";
    for (const std::string& name : running) text += name + "\n";
    text += "\nClose them before continuing if possible. Continue anyway?";
    return host.ask(text, false, true);
}

bool ask_use_existing_app_data(ActionHost& host, const AppPointer& pointer,
                               const fs::path& destination) {
    return host.ask(std::string("Existing data was found for ") + pointer.name + " at:\n\n" +
                        destination.string() +
                        "\n\nUse this existing data as the active data for this app?\n\n"
                        "Choose Yes if this location already contains the data you want this "
                        "app to use. Choose No to back up the existing files there and copy the "
                        "local " +
                        standard_root().string() + " version over them.",
                    true);
}

std::string failure_text(const std::exception& error) {
    if (const auto* file_error = dynamic_cast<const fs::filesystem_error*>(&error)) {
        std::string text = file_error->code().message();
        if (!file_error->path1().empty()) text += ": " + file_error->path1().string();
        if (!file_error->path2().empty()) text += " (" + file_error->path2().string() + ")";
        return text;
    }
    return error.what();
}

namespace {

struct ActionWords {
    const char* cancel;
    const char* success;
    const char* failure_word;
    const char* failure_text;
};

const ActionWords BACKUP{"Backup cancelled.", "Backup complete. Quilmo settings were copied only.",
                         "Backup failed", "Backup could not be completed."};
const ActionWords RESTORE{
    "Restore cancelled.",
    "Restore complete. Quilmo settings were copied to the standard data folder.", "Restore failed",
    "Restore could not be completed."};
const ActionWords USE_LOCATION{"Modern application location change cancelled.",
                               "Modern Quilmo applications now use the selected location.",
                               "Modern application location change failed",
                               "Modern application locations could not be changed."};
const ActionWords BACK_TO_C{
    "Modern application restore cancelled.",
    "Modern Quilmo applications now use the standard data folder.",
    "Modern application restore failed",
    "Modern applications could not be restored to the standard data folder."};

const char* const ALREADY_STANDARD = "That is already the standard QuilmoData location.";
const char* const SELECTED_IS_STANDARD =
    "The selected location is already the standard QuilmoData location.";

// Runs an action inside its failure path: anything thrown speaks the failure word
// and shows the failure text with the reason.
void run_action(ActionHost& host, const ActionWords& words, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        host.say(words.failure_word);
        host.error(std::string(words.failure_text) + "\n\n" + failure_text(error));
    }
}

// The programs a move would leave pointing at a third folder, for the question.
std::string elsewhere_note(const std::vector<ElsewhereProgram>& programs) {
    if (programs.empty()) return {};
    std::string note = "\n\nThese applications use another folder now, whose data is not copied:\n";
    for (const ElsewhereProgram& p : programs) note += "\n" + p.name + ": " + p.folder.string();
    return note;
}

}  // namespace

void sweep_killed_copies() {
    // Only copies no live copier holds go: a restore running in another copy keeps its own.
    base::sweep_write_leftovers(standard_root());
    // The remembered backup location, read as it is (the window sets a damaged file aside).
    try {
        if (const auto json =
                base::read_json_file(manager_settings_path(), base::BomPolicy::Skip)) {
            const std::string location = base::json_string(*json, "backup_location");
            if (!base::trim(location).empty())
                base::sweep_write_leftovers(resolve_quilmo_data_root(clean_path_text(location)));
        }
    } catch (const std::exception&) {
    }
    // The live JAWS folders a JAWS restore writes into.
    try {
        for (const fs::path& folder : jaws_settings_folders(read_jaws_settings_path()))
            base::sweep_write_leftovers(folder);
    } catch (const std::exception&) {
    }
}

namespace {

nlohmann::ordered_json read_backup_record(const fs::path& root) {
    const fs::path file = root / BACKUP_RECORD_FILE;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return nullptr;
    try {
        if (auto json = base::read_json_file(file, base::BomPolicy::Skip)) return *json;
    } catch (const std::exception&) {
    }
    return nlohmann::ordered_json::object();  // unreadable: no finished backup wrote it
}

// The files a finished backup recorded; nothing for an older backup, which wrote no
// record. Throws the sentence for a backup that did not finish.
std::optional<std::set<std::string>> backup_contents(const fs::path& root) {
    const nlohmann::ordered_json record = read_backup_record(root);
    if (record.is_null()) return std::nullopt;
    const auto finished = record.find("finished");
    const auto files = record.find("files");
    if (finished == record.end() || *finished != true || files == record.end() ||
        !files->is_array())
        throw std::runtime_error(
            "The backup in " + root.string() +
            " did not finish, so it is incomplete and nothing was restored from it. Make the "
            "backup again, then restore it.");
    std::set<std::string> out;
    for (const auto& name : *files)
        if (name.is_string()) out.insert(name.get<std::string>());
    return out;
}

void write_backup_record(const fs::path& root, const std::vector<std::string>* files) {
    nlohmann::ordered_json record = {{"finished", files != nullptr}};
    if (files) record["files"] = *files;
    base::atomic_write_file(root / BACKUP_RECORD_FILE, record.dump(1) + "\n");
}

}  // namespace

void backup_quilmo_settings(ActionHost& host, const Clock& clock) {
    run_action(host, BACKUP, [&] {
        const fs::path root = host.selected_quilmo_data_root();
        const fs::path standard = standard_root();
        if (same_path(root, standard)) return host.information(ALREADY_STANDARD);
        shell::refuse_nested_folders(standard, root);
        if (!confirm_no_running_apps(host)) return host.say(BACKUP.cancel);
        if (!host.ask("Make a backup copy of Quilmo settings from " + standard.string() + " to " +
                          root.string() +
                          "?\n\nThis does not make modern Quilmo applications use that location.",
                      false))
            return host.say(BACKUP.cancel);
        write_test(root);
        base::sweep_write_leftovers(root);
        // Marked unfinished before the first copy, recorded only at the end: a backup
        // killed on the way is never taken for a whole one.
        write_backup_record(root, nullptr);
        std::vector<std::string> held;
        RootCopy roots{standard, root, nullptr, &held};
        copy_settings([&](const AppPointer& p,
                          const fs::path& d) { return ask_use_existing_app_data(host, p, d); },
                      clock, roots);
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        write_backup_record(root, &held);
        host.say(BACKUP.success);
    });
}

void restore_quilmo_settings(ActionHost& host, const Clock& clock) {
    run_action(host, RESTORE, [&] {
        const fs::path root = host.selected_quilmo_data_root();
        const fs::path standard = standard_root();
        if (same_path(root, standard)) return host.information(SELECTED_IS_STANDARD);
        std::error_code ec;
        if (!fs::exists(root, ec))
            return host.error("The selected QuilmoData location does not exist:\n" + root.string());
        shell::refuse_nested_folders(root, standard);
        // What a killed copy left there is never restored as data.
        base::sweep_write_leftovers(root);
        const std::optional<std::set<std::string>> contents = backup_contents(root);
        if (!confirm_no_running_apps(host)) return host.say(RESTORE.cancel);
        if (!host.ask("Restore a backup copy of Quilmo settings from " + root.string() + " to " +
                          standard.string() +
                          "?\n\nThis copies the backed-up settings to the standard data folder "
                          "and does not change modern application locations.",
                      false))
            return host.say(RESTORE.cancel);
        write_test(standard);
        RootCopy roots{root, standard, contents ? &*contents : nullptr};
        copy_settings(never_use_existing_app_data, clock, roots);
        host.say(RESTORE.success);
    });
}

void use_location_for_modern_apps(ActionHost& host, const Clock& clock) {
    run_action(host, USE_LOCATION, [&] {
        const fs::path root = host.selected_quilmo_data_root();
        const fs::path standard = standard_root();
        if (same_path(root, standard)) return host.information(ALREADY_STANDARD);
        shell::refuse_nested_folders(standard, root);
        if (!confirm_no_running_apps(host)) return host.say(USE_LOCATION.cancel);
        if (!host.ask("Use " + root.string() +
                          " for modern Quilmo applications?\n\nModern application data will be "
                          "copied there if needed, and those applications will use that location." +
                          elsewhere_note(programs_pointing_elsewhere(standard, root)),
                      false))
            return host.say(USE_LOCATION.cancel);
        write_test(root);
        base::sweep_write_leftovers(root);
        copy_modern_app_data(
            standard, root,
            [&](const AppPointer& p, const fs::path& d) {
                return ask_use_existing_app_data(host, p, d);
            },
            clock);
        // Only once every copy is whole: a pointer must never name a half-copied folder.
        for (const AppPointer& row : app_pointers()) write_pointer(row, row.target_data_dir(root));
        host.say(USE_LOCATION.success);
    });
}

void restore_modern_apps(ActionHost& host, const Clock& clock) {
    run_action(host, BACK_TO_C, [&] {
        const fs::path root = host.selected_quilmo_data_root();
        const fs::path standard = standard_root();
        if (same_path(root, standard)) return host.information(SELECTED_IS_STANDARD);
        shell::refuse_nested_folders(root, standard);
        const std::vector<fs::path> sources = modern_app_data_sources(root);
        if (!confirm_no_running_apps(host)) return host.say(BACK_TO_C.cancel);
        std::error_code ec;
        const bool root_exists = fs::exists(root, ec);
        std::string question;
        if (root_exists && !sources.empty()) {
            question = "Restore modern Quilmo application data from " + root.string() + " to " +
                       standard.string() + "?\n\nThe modern applications will then use it again.";
        } else {
            question = std::string(root_exists
                                       ? "No supported modern Quilmo application data was found in:"
                                       : "The selected QuilmoData location does not exist:") +
                       "\n" + root.string() + "\n\nThere is no data to copy back to " +
                       standard.string() +
                       ".\n\nDo you still want to make modern Quilmo applications use it again?";
        }
        question += elsewhere_note(programs_pointing_elsewhere(standard, root));
        if (!host.ask(question, false)) return host.say(BACK_TO_C.cancel);
        write_test(standard);
        base::sweep_write_leftovers(root);
        copy_modern_app_data(root, standard, never_use_existing_app_data, clock);
        for (const AppPointer& row : app_pointers()) clear_pointer(row);
        host.say(BACK_TO_C.success);
    });
}

}  // namespace quilmo::datamanager
