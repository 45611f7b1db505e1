/*
 * Emulates the Windows registry on Linux by keeping each root as a JSON tree in a file. The free
 * functions at the end pass each call to the backend held in one shared slot, by default a
 * FileRegistry. A read loads the whole file under a shared lock and searches that copy; a write
 * loads it under an exclusive lock, edits the tree and stores it again before the lock goes. The
 * 32-bit view is a second FileRegistry owned by the first, differing only in the file used for the
 * machine root. Setters let errors reach the caller, while lookups and deletions turn exceptions
 * into an empty result or false.
 */
#include <quilmo/platform/elevation.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/registry.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "backend_slot.h"
#include "base/files.h"
#include "base/json.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::platform {
namespace {

// File form: a key is {"name", "values": [{"name", "type", "data"}], "keys": [...]};
// arrays rather than objects so that names keep their case and compare without it.

bool same_name(std::string_view a, std::string_view b) {
    // Works byte by byte: "Run" matches "RUN", but in the default C locale accented UTF-8 letters
    // match only in the same case. The casts matter because tolower is undefined for negative char
    // values.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> split_key(std::string_view key) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : key) {
        if (c == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // part is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Also serves as the root of a new store, so the root and its subkeys have the same shape and one
// walk handles both.
ordered_json empty_key(const std::string& name) {
    ordered_json key;
    key["name"] = name;
    key["values"] = ordered_json::array();
    key["keys"] = ordered_json::array();
    return key;
}

// Finds a direct subkey, or null; with duplicate names the first wins. A missing or malformed
// "keys" is replaced by an empty array in the loaded tree, which lets make_key append without
// checking. The pointer leads into that array and is good only until the array changes.
ordered_json* child(ordered_json& node, std::string_view name) {
    auto& keys = node["keys"];
    if (!keys.is_array()) keys = ordered_json::array();
    for (auto& k : keys)
        if (k.is_object() && k.contains("name") && k["name"].is_string() &&
            same_name(k["name"].get_ref<const std::string&>(), name))
            return &k;
    return nullptr;
}

// Walks one level per part and stops with null at the first that is missing. An empty key returns
// the root.
ordered_json* find_key(ordered_json& root, std::string_view key) {
    ordered_json* node = &root;
    for (const auto& part : split_key(key)) {
        node = child(*node, part);
        if (!node) return nullptr;
    }
    return node;
}

// Like find_key, but creates each missing level. Levels that exist keep their stored spelling; new
// ones take the caller's.
ordered_json& make_key(ordered_json& root, std::string_view key) {
    ordered_json* node = &root;
    for (const auto& part : split_key(key)) {
        ordered_json* next = child(*node, part);
        if (!next) {
            (*node)["keys"].push_back(empty_key(part));
            // The pointer is taken after the append, since push_back may move the array's
            // elements. Later appends happen only inside this new element, so it stays valid for
            // the rest of the walk.
            next = &(*node)["keys"].back();
        }
        node = next;
    }
    return *node;
}

// Same rules as child: first match wins, malformed entries are skipped, and "values" is an array
// afterwards, ready for set_value to append to.
ordered_json* find_value(ordered_json& key, std::string_view name) {
    auto& values = key["values"];
    if (!values.is_array()) values = ordered_json::array();
    for (auto& v : values)
        if (v.is_object() && v.contains("name") && v["name"].is_string() &&
            same_name(v["name"].get_ref<const std::string&>(), name))
            return &v;
    return nullptr;
}

// These names go into the file and decode_value must recognise them, so a new type has to be added
// in both places.
const char* type_text(RegistryType type) {
    switch (type) {
        case RegistryType::String:
            return "REG_SZ";
        case RegistryType::ExpandString:
            return "REG_EXPAND_SZ";
        case RegistryType::None:
            return "REG_NONE";
        case RegistryType::DWord:
            return "REG_DWORD";
    }
    // Reached only by an enum value outside the four named ones.
    return "REG_SZ";
}

// An unknown type name gives nullopt, so such an entry reads as absent through get_value although
// value_names still lists it.
std::optional<RegistryValue> decode_value(const ordered_json& stored) {
    std::string type = base::json_string(stored, "type", "REG_SZ");
    RegistryValue value;
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
        value.type = type == "REG_SZ" ? RegistryType::String : RegistryType::ExpandString;
        value.data = base::json_string(stored, "data");
    } else if (type == "REG_NONE") {
        value.type = RegistryType::None;
    } else if (type == "REG_DWORD") {
        value.type = RegistryType::DWord;
        // The conversion wraps modulo 2^32, so a stored -1 would read as 4294967295.
        value.dword = uint32_t(base::json_int(stored, "data"));
    } else {
        return std::nullopt;
    }
    return value;
}

// A write to the machine root without administrator rights, as Windows refuses it.
struct AccessDenied : std::system_error {
    AccessDenied() : std::system_error(std::make_error_code(std::errc::permission_denied)) {}
    const char* what() const noexcept override { return "Access is denied."; }
};

// Governs the machine root only; writable lets writes to the user's root through under all three
// settings.
enum class MachineWrites { Never, Always, WhenElevated };

// One view of the store. It holds no registry data between calls: each operation loads the file
// afresh, so changes made by other programs show up at the next call.
class FileRegistry final : public RegistryBackend {
  public:
    FileRegistry(std::optional<fs::path> folder, MachineWrites machine_writes)
        : folder_(std::move(folder)), machine_writes_(machine_writes) {
        // Uses new because make_unique cannot reach the private constructor. It passes the
        // members, as the folder parameter has already been moved from. The private constructor
        // leaves bits32_ null, which ends the nesting at one level.
        bits32_.reset(new FileRegistry(folder_, machine_writes_, this));
    }

    // Works from either object: the 32-bit one returns itself for Bits32 and its parent otherwise,
    // so switching views repeatedly still lands on the right one.
    RegistryBackend& view(RegistryView view) override {
        if (view == RegistryView::Bits32) return bits32_ ? *bits32_ : *this;
        return parent_ ? *parent_ : *this;
    }

    /// Takes the value out; throws when it is missing or the write is refused.
    void remove_value(RegistryRoot root, std::string_view key, std::string_view name) {
        // update returns nothing, so the lambda reports through this flag. A refused write throws
        // inside update, before the search, and therefore takes precedence over a missing value.
        bool found = false;
        update(root, [&](ordered_json& store) {
            ordered_json* node = find_key(store, key);
            if (!node) return false;
            auto& values = (*node)["values"];
            for (auto it = values.begin(); it != values.end(); ++it) {
                if (it->is_object() && same_name(base::json_string(*it, "name"), name)) {
                    values.erase(it);
                    found = true;
                    // Must leave the loop here, because erase has invalidated the iterator.
                    return true;
                }
            }
            return false;
        });
        if (!found)
            throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                    "The system cannot find the file specified");
    }

    void set_value(RegistryRoot root, std::string_view key, std::string_view name,
                   const RegistryValue& value) override {
        update(root, [&](ordered_json& store) {
            ordered_json& node = make_key(store, key);
            ordered_json stored;
            ordered_json* existing = find_value(node, name);
            // An existing value keeps its stored spelling: setting "PATH" over "Path" changes the
            // data but leaves the name "Path".
            stored["name"] = existing ? (*existing)["name"] : ordered_json(std::string(name));
            stored["type"] = type_text(value.type);
            if (value.type == RegistryType::DWord)
                stored["data"] = value.dword;
            else if (value.type != RegistryType::None)
                stored["data"] = value.data;
            // The whole entry is replaced, not merged, so changing a REG_DWORD to REG_NONE leaves
            // no old "data" behind.
            if (existing)
                *existing = stored;
            else
                node["values"].push_back(stored);
            return true;
        });
    }

    void create_key(RegistryRoot root, std::string_view key) override {
        update(root, [&](ordered_json& store) {
            make_key(store, key);
            return true;
        });
    }

    std::optional<RegistryValue> get_value(RegistryRoot root, std::string_view key,
                                           std::string_view name) override {
        ordered_json store = read(root);
        ordered_json* node = find_key(store, key);
        if (!node) return std::nullopt;
        ordered_json* value = find_value(*node, name);
        return value ? decode_value(*value) : std::nullopt;
    }

    bool key_exists(RegistryRoot root, std::string_view key) override {
        ordered_json store = read(root);
        return find_key(store, key) != nullptr;
    }

    // Lists direct children only, in stored order and spelling; a missing key and a key without
    // subkeys both give an empty list.
    std::vector<std::string> subkey_names(RegistryRoot root, std::string_view key) override {
        ordered_json store = read(root);
        std::vector<std::string> names;
        if (ordered_json* node = find_key(store, key))
            for (const auto& k : (*node)["keys"]) names.push_back(base::json_string(k, "name"));
        return names;
    }

    std::vector<std::string> value_names(RegistryRoot root, std::string_view key) override {
        ordered_json store = read(root);
        std::vector<std::string> names;
        if (ordered_json* node = find_key(store, key))
            for (const auto& v : (*node)["values"]) names.push_back(base::json_string(v, "name"));
        return names;
    }

    // True means the update went through without an exception, which includes finding nothing to
    // delete. remove_value is the variant that tells a missing value apart.
    bool delete_value(RegistryRoot root, std::string_view key, std::string_view name) override {
        return try_update(root, [&](ordered_json& store) {
            ordered_json* node = find_key(store, key);
            if (!node) return false;
            auto& values = (*node)["values"];
            for (auto it = values.begin(); it != values.end(); ++it) {
                if (it->is_object() && same_name(base::json_string(*it, "name"), name)) {
                    values.erase(it);
                    return true;
                }
            }
            return false;
        });
    }

    bool delete_key(RegistryRoot root, std::string_view key) override {
        return delete_key_if(root, key, /*with_subkeys=*/false);
    }

    bool delete_tree(RegistryRoot root, std::string_view key) override {
        return delete_key_if(root, key, /*with_subkeys=*/true);
    }

  private:
    // The machine root's 32-bit view; the user's root is shared by both views.
    FileRegistry(std::optional<fs::path> folder, MachineWrites machine_writes, FileRegistry* parent)
        : folder_(std::move(folder)), machine_writes_(machine_writes), parent_(parent) {}

    // Without an explicit folder the location is looked up again on each call.
    fs::path folder() const {
        return folder_ ? *folder_ : known_folder(KnownFolder::AppData) / "quilmo" / "registry";
    }
    // Both views map the user's root to HKCU.json; parent_ is set only in the 32-bit object, which
    // sends its machine root to HKLM32.json.
    fs::path file(RegistryRoot root) const {
        if (root == RegistryRoot::CurrentUser) return folder() / "HKCU.json";
        return folder() / (parent_ ? "HKLM32.json" : "HKLM.json");
    }
    bool writable(RegistryRoot root) const {
        if (root == RegistryRoot::CurrentUser) return true;
        switch (machine_writes_) {
            case MachineWrites::Never:
                return false;
            case MachineWrites::Always:
                return true;
            case MachineWrites::WhenElevated:
                // Asked again for each write, not remembered from construction.
                return is_elevated();
        }
        return false;
    }

    // Several programs share the store: a lock file orders their read-modify-writes.
    class StoreLock {
      public:
        StoreLock(const fs::path& folder, bool exclusive) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which
            // would hold the lock past the close in the destructor.
            fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
        }
        ~StoreLock() {
            if (fd_ >= 0) ::close(fd_);
        }

      private:
        int fd_ = -1;
    };

    // Takes no lock itself, so the caller must hold one; update could not call read here without
    // blocking on its own lock. A missing or unreadable file yields an empty root.
    ordered_json load_unlocked(RegistryRoot root, bool for_write) {
        fs::path path = file(root);
        std::error_code ec;
        if (fs::exists(path, ec)) {
            if (auto loaded = base::read_json_file(path); loaded && loaded->is_object())
                return *loaded;
            // Only the writing path touches a damaged file, as it holds the exclusive lock.
            // Readers share theirs and simply see an empty root.
            if (for_write) base::set_aside_damaged(path);
        }
        return empty_key(root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER"
                                                           : "HKEY_LOCAL_MACHINE");
    }

    ordered_json read(RegistryRoot root) {
        StoreLock lock(folder(), false);
        return load_unlocked(root, false);
    }

    // Runs `change`; writes the store back when it reports a change.
    template <class Change>
    void update(RegistryRoot root, Change change) {
        // Checked before the lock is taken, so a refused write neither creates the folder nor
        // waits for other programs.
        if (!writable(root)) throw AccessDenied();
        StoreLock lock(folder(), true);
        ordered_json store = load_unlocked(root, true);
        // Returning false drops all edits to the loaded tree, including the arrays that child and
        // find_value may have filled in.
        if (!change(store)) return;
        base::JsonWriteOptions options;
        options.indent = 2;
        options.ensure_ascii = false;
        options.final_newline = true;
        base::write_json_file(file(root), store, options);
    }

    // Reports whether update ran without throwing, not whether anything changed: a change that
    // returns false still gives true here. Callers that need the difference must carry it out
    // themselves, as delete_key_if does.
    template <class Change>
    bool try_update(RegistryRoot root, Change change) {
        try {
            update(root, change);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Finds the parent of the last part and erases the matching entry from its "keys", which takes
    // everything below it along. A key that is already gone counts as success.
    bool delete_key_if(RegistryRoot root, std::string_view key, bool with_subkeys) {
        std::vector<std::string> parts = split_key(key);
        if (parts.empty()) return false;  // never the root itself
        bool refused = false;
        bool written = try_update(root, [&](ordered_json& store) {
            std::string leaf = parts.back();
            std::string parent_path;
            // For A\B\C this builds "A\B\" and leaves C as the leaf; split_key ignores the
            // trailing separator. For a single part the path is empty and find_key returns the
            // root.
            for (size_t i = 0; i + 1 < parts.size(); ++i) parent_path += parts[i] + "\\";
            ordered_json* parent = find_key(store, parent_path);
            if (!parent) return false;
            auto& keys = (*parent)["keys"];
            for (auto it = keys.begin(); it != keys.end(); ++it) {
                if (!same_name(base::json_string(*it, "name"), leaf)) continue;
                if (!with_subkeys && (*it)["keys"].is_array() && !(*it)["keys"].empty()) {
                    // try_update would answer true for an unchanged store, so the refusal to
                    // delete a key that has subkeys needs its own flag.
                    refused = true;
                    return false;
                }
                keys.erase(it);
                return true;
            }
            return false;
        });
        return written && !refused;
    }

    std::optional<fs::path> folder_;
    MachineWrites machine_writes_;
    // Not owning: the parent owns this object through bits32_ and so outlives it. Null marks the
    // main view.
    FileRegistry* parent_ = nullptr;
    std::unique_ptr<FileRegistry> bits32_;
};

// A local static is built on first use, so callers running during static initialisation still find
// it ready. The cast picks the overload without arguments, as the bare function name would be
// ambiguous.
detail::BackendSlot<RegistryBackend>& registry_slot() {
    static detail::BackendSlot<RegistryBackend> slot(
        static_cast<std::shared_ptr<RegistryBackend> (*)()>(&make_file_registry_backend));
    return slot;
}

RegistryBackend& current() { return *registry_slot().get(); }

}  // namespace

std::shared_ptr<RegistryBackend> make_file_registry_backend() {
    return std::make_shared<FileRegistry>(std::nullopt, MachineWrites::WhenElevated);
}

// Elevation plays no part here: machine_writable alone decides whether writes to the machine root
// pass or throw AccessDenied.
std::shared_ptr<RegistryBackend> make_file_registry_backend(const fs::path& folder,
                                                            bool machine_writable) {
    return std::make_shared<FileRegistry>(
        folder, machine_writable ? MachineWrites::Always : MachineWrites::Never);
}

void set_registry_for_testing(std::shared_ptr<RegistryBackend> backend) {
    registry_slot().set(std::move(backend));
}

// Has no catch, unlike the lookups: a caller must be ready for an exception such as AccessDenied
// when the machine root is not writable.
void registry_set_value(RegistryRoot root, std::string_view key, std::string_view name,
                        const RegistryValue& value) {
    current().set_value(root, key, name, value);
}

void registry_set_string(RegistryRoot root, std::string_view key, std::string_view name,
                         std::string_view data) {
    current().set_value(root, key, name, RegistryValue{RegistryType::String, std::string(data), 0});
}

void registry_create_key(RegistryRoot root, std::string_view key) {
    current().create_key(root, key);
}

// nullopt covers a missing key, a missing value and a failed read alike.
std::optional<RegistryValue> registry_get_value(RegistryRoot root, std::string_view key,
                                                std::string_view name) {
    try {
        return current().get_value(root, key, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Gives "" for a missing value and for types other than the two string ones, so use
// registry_get_value to tell these from a stored empty string. REG_EXPAND_SZ data is returned
// without expanding its variables.
std::string registry_query_string(RegistryRoot root, std::string_view key, std::string_view name) {
    auto value = registry_get_value(root, key, name);
    if (!value ||
        (value->type != RegistryType::String && value->type != RegistryType::ExpandString))
        return "";
    return value->data;
}

bool registry_key_exists(RegistryRoot root, std::string_view key) {
    try {
        return current().key_exists(root, key);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> registry_subkey_names(RegistryRoot root, std::string_view key) {
    try {
        return current().subkey_names(root, key);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> registry_value_names(RegistryRoot root, std::string_view key) {
    try {
        return current().value_names(root, key);
    } catch (const std::exception&) {
        return {};
    }
}

bool registry_delete_value(RegistryRoot root, std::string_view key, std::string_view name) {
    try {
        return current().delete_value(root, key, name);
    } catch (const std::exception&) {
        return false;
    }
}

// With the file backend a key that still has subkeys is left alone and gives false;
// registry_delete_tree removes it with its contents.
bool registry_delete_key(RegistryRoot root, std::string_view key) {
    try {
        return current().delete_key(root, key);
    } catch (const std::exception&) {
        return false;
    }
}

bool registry_delete_tree(RegistryRoot root, std::string_view key) {
    try {
        return current().delete_tree(root, key);
    } catch (const std::exception&) {
        return false;
    }
}

// The view overloads differ from the plain ones only in choosing the backend through view first.
// In the file backend that matters for the machine root alone, since both views share the user's.
std::optional<RegistryValue> registry_get_value(RegistryRoot root, RegistryView view,
                                                std::string_view key, std::string_view name) {
    try {
        return current().view(view).get_value(root, key, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool registry_key_exists(RegistryRoot root, RegistryView view, std::string_view key) {
    try {
        return current().view(view).key_exists(root, key);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> registry_subkey_names(RegistryRoot root, RegistryView view,
                                               std::string_view key) {
    try {
        return current().view(view).subkey_names(root, key);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> registry_value_names(RegistryRoot root, RegistryView view,
                                              std::string_view key) {
    try {
        return current().view(view).value_names(root, key);
    } catch (const std::exception&) {
        return {};
    }
}

void registry_set_value(RegistryRoot root, RegistryView view, std::string_view key,
                        std::string_view name, const RegistryValue& value) {
    current().view(view).set_value(root, key, name, value);
}

void registry_remove_value(RegistryRoot root, RegistryView view, std::string_view key,
                           std::string_view name) {
    RegistryBackend& backend = current().view(view);
    // The file backend searches and erases under a single lock, so no other program can remove the
    // value between the check and the deletion. Both of its views are FileRegistry objects, so the
    // cast succeeds for either.
    if (auto* file = dynamic_cast<FileRegistry*>(&backend)) {
        file->remove_value(root, key, name);
        return;
    }
    // Other backends answer false for a missing value and for a refusal alike.
    if (!backend.get_value(root, key, name))
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "The system cannot find the file specified");
    // The value was found just above, so a false here is reported as a refusal.
    if (!backend.delete_value(root, key, name)) throw AccessDenied();
}

}  // namespace quilmo::platform
