// QuilmoMainMenu's main_menu.json: its entries, cleaned on every load (power
// entries in their standard form, duplicates dropped), the defaults seeded the
// first time and the suite's programs whenever the required set is newer; the
// readers and appenders of the other programs, and the locked, merging writes
// that keep every program's entries.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/json_text.h"

namespace quilmo::shell::main_menu {

using Json = JsonText;

inline constexpr int REQUIRED_DEFAULTS_VERSION = 1;

struct MenuItem {
    std::string name;
    std::string target;
    std::string args;
    std::string confirm;
    /// Lower-cased target, NUL, lower-cased arguments.
    std::string key() const;
    bool operator==(const MenuItem&) const = default;
};

/// The duplicate key of an entry object (texts `target` and `args`, empty when absent).
std::string main_menu_item_key(const Json& entry);
std::string item_key(const std::string& target, const std::string& args);

Json empty_list_object();
Json item_json(const MenuItem& item);
std::vector<MenuItem> items_of(const Json& data);

/// The entry to keep (none: drop it) and whether any field changed.
struct PowerResult {
    std::optional<MenuItem> item;
    bool changed = false;
};
PowerResult normalise_power_menu_item(const MenuItem& item);
/// `<Windows folder>\System32\shutdown.exe`, as the file stores it.
std::string get_shutdown_executable();
/// Whether an entry's target is a power entry (`shutdown.exe` in any folder).
bool is_power_target(const std::string& target);

/// The cleaned list object; rewrites the file when cleaning changed anything. A
/// damaged file is set aside first, and `notice` (when given) receives the
/// sentence that says so.
Json load_data(const std::filesystem::path& path, std::string* notice = nullptr);
/// Writes the object whole; throws on a file-system failure.
void save_data(const std::filesystem::path& path, const Json& data);

/// The other programs' reading: entries validated, nothing else changed.
Json load_main_menu(const std::filesystem::path& path);

enum class AppendResult { Added, AlreadyPresent };
/// Reads the file, appends the entry (name and target, empty args and confirm)
/// when its key is new and writes it back, all under the file's lock, so that
/// simultaneous appenders and QuilmoMainMenu's saves lose nothing. Throws on a
/// failure to write.
AppendResult append_main_menu_entry(const std::filesystem::path& path, const MenuItem& item);

/// QuilmoMainMenu's save: under the lock, entries that other programs appended
/// since `loaded_keys` was read are added at the end, then the whole object is
/// written. Returns what was written.
Json save_merged(const std::filesystem::path& path, Json data,
                 const std::set<std::string>& loaded_keys);

/// The keys of an object's entries.
std::set<std::string> keys_of(const Json& data);

/// Start Menu lookups the defaults need: the first target whose name is one of
/// the candidates; empty when none.
using FindStartMenuTarget = std::function<std::string(const std::vector<std::string>& names)>;

std::vector<MenuItem> required_quilmo_items();
std::vector<MenuItem> build_default_items(const FindStartMenuTarget& find);
/// Adds what is due and writes the file when it changed (a failed write is ignored).
Json seed_default_items(Json data, const std::filesystem::path& path,
                        const FindStartMenuTarget& find);

/// Load, then seed: what every load of QuilmoMainMenu does.
Json load_and_seed(const std::filesystem::path& path, const FindStartMenuTarget& find,
                   std::string* notice = nullptr);

/// The web address to store, or empty text when it is not acceptable.
std::string clean_url(const std::string& typed);

/// Copies the first older list into place when there is none yet.
void migrate_main_menu_data(const std::filesystem::path& data_file,
                            const std::vector<std::filesystem::path>& sources);

}  // namespace quilmo::shell::main_menu
