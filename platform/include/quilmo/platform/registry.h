#pragma once
// The registry the programs' Windows integration writes to: keys and values
// under a root, key paths with backslashes, names compared case-insensitively
// (the case first written is kept). Here it is a per-user file store; the
// freedesktop forms (.desktop files, mimeapps.list) are written beside it by the
// features that need them.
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
};

/// The Linux backend: one JSON file per root in known_folder(AppData)/quilmo/registry
/// (HKCU.json, HKLM.json), read and rewritten atomically under a file lock. The
/// machine root is read-only to us, as for a user without administrator rights.
std::shared_ptr<RegistryBackend> make_file_registry_backend();
/// The same store in another folder (tests, tools).
std::shared_ptr<RegistryBackend> make_file_registry_backend(const std::filesystem::path& folder);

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

}  // namespace quilmo::platform
