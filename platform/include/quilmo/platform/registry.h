#pragma once
// The registry the programs' Windows integration writes to: keys and values
// under a root, key paths with backslashes, names compared case-insensitively
// (the case first written is kept). Here it is a per-user file store; the
// freedesktop forms (.desktop files, mimeapps.list) are written beside it by the
// features that need them. The machine root has a 32-bit view of its own; the
// user's root is one store in both views.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryType { String, ExpandString, None, DWord };

/// Which view of the registry a 64-bit program asks for: its own, or the one
/// 32-bit programs see (KEY_WOW64_32KEY).
enum class RegistryView { Default, Bits32 };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string data;    ///< String, ExpandString
    uint32_t dword = 0;  ///< DWord
    bool operator==(const RegistryValue&) const = default;
};

/// The swappable part of the registry area (see testing.h). Key paths look like
/// `Software\Classes\.mp3`; the empty value name is a key's (default) value.
class RegistryBackend {
  public:
    virtual ~RegistryBackend() = default;
    /// Creates the key (and its parents) as needed. Throws std::runtime_error
    /// with a readable message when the write is refused.
    virtual void set_value(RegistryRoot root, std::string_view key, std::string_view name,
                           const RegistryValue& value) = 0;
    virtual void create_key(RegistryRoot root, std::string_view key) = 0;
    virtual std::optional<RegistryValue> get_value(RegistryRoot root, std::string_view key,
                                                   std::string_view name) = 0;
    virtual bool key_exists(RegistryRoot root, std::string_view key) = 0;
    virtual std::vector<std::string> subkey_names(RegistryRoot root, std::string_view key) = 0;
    virtual std::vector<std::string> value_names(RegistryRoot root, std::string_view key) = 0;
    /// True when the value is gone afterwards (also when it never existed).
    virtual bool delete_value(RegistryRoot root, std::string_view key, std::string_view name) = 0;
    /// Deletes a key without subkeys: false when it has some or the write is refused.
    virtual bool delete_key(RegistryRoot root, std::string_view key) = 0;
    /// Deletes a key with everything below it.
    virtual bool delete_tree(RegistryRoot root, std::string_view key) = 0;
    /// The store seen in `view`; a backend without views serves both itself.
    virtual RegistryBackend& view(RegistryView) { return *this; }
};

/// The Linux backend: one JSON file per root in known_folder(AppData)/quilmo/registry
/// (HKCU.json, HKLM.json, and HKLM32.json for the machine's 32-bit view), read and
/// rewritten atomically under a file lock. The machine root takes writes only from
/// an administrator (is_elevated); anyone else is refused with a permission error.
std::shared_ptr<RegistryBackend> make_file_registry_backend();
/// The same store in another folder (tests, tools); its machine root takes writes
/// only when `machine_writable`.
std::shared_ptr<RegistryBackend> make_file_registry_backend(const std::filesystem::path& folder,
                                                            bool machine_writable = false);

// The current backend's operations.
void registry_set_value(RegistryRoot root, std::string_view key, std::string_view name,
                        const RegistryValue& value);
void registry_set_string(RegistryRoot root, std::string_view key, std::string_view name,
                         std::string_view data);
void registry_create_key(RegistryRoot root, std::string_view key);
std::optional<RegistryValue> registry_get_value(RegistryRoot root, std::string_view key,
                                                std::string_view name);
/// A string value's text; empty when missing, of another type or unreadable.
std::string registry_query_string(RegistryRoot root, std::string_view key, std::string_view name);
bool registry_key_exists(RegistryRoot root, std::string_view key);
std::vector<std::string> registry_subkey_names(RegistryRoot root, std::string_view key);
std::vector<std::string> registry_value_names(RegistryRoot root, std::string_view key);
bool registry_delete_value(RegistryRoot root, std::string_view key, std::string_view name);
bool registry_delete_key(RegistryRoot root, std::string_view key);
bool registry_delete_tree(RegistryRoot root, std::string_view key);

// The same in a chosen view. Writes and deletions throw std::system_error (with
// std::errc::permission_denied when refused) instead of answering false.
std::optional<RegistryValue> registry_get_value(RegistryRoot root, RegistryView view,
                                                std::string_view key, std::string_view name);
bool registry_key_exists(RegistryRoot root, RegistryView view, std::string_view key);
std::vector<std::string> registry_subkey_names(RegistryRoot root, RegistryView view,
                                               std::string_view key);
std::vector<std::string> registry_value_names(RegistryRoot root, RegistryView view,
                                              std::string_view key);
void registry_set_value(RegistryRoot root, RegistryView view, std::string_view key,
                        std::string_view name, const RegistryValue& value);
/// Removes the value; throws when it cannot be removed, also when it is missing
/// (std::errc::no_such_file_or_directory).
void registry_remove_value(RegistryRoot root, RegistryView view, std::string_view key,
                           std::string_view name);

}  // namespace quilmo::platform
