// Folders and items on portable devices as the file manager holds them: locations
// with their keys, the device list for the drive box, the rows of a device folder,
// the operations the workers run, and the staging folder for opened device files.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filemanager/file_item.h"

namespace quilmo::filemanager {

struct PortableLocation {
    std::string device_name;
    std::string device_identity;
    std::vector<std::string> names;  // from the device down to this folder
    ItemIdList pidl;
    std::shared_ptr<const PortableLocation> parent;
    std::string item_key;

    /// The names joined with "\".
    std::string display_path() const;
    /// "portable-location:<identity>:<display path>": the same for every route to a folder.
    std::string key() const;
    bool operator==(const PortableLocation& other) const;
};

/// A location opened from one of `parent`'s rows.
PortableLocation child_location(const std::shared_ptr<const PortableLocation>& parent,
                                const FileItem& row);

/// The device roots, in natural order of their names; empty when there are none.
std::vector<PortableLocation> portable_device_locations();

/// The rows of a device folder in the device's order. Throws with "Windows
/// portable-device support is unavailable." when devices cannot be reached.
std::vector<FileItem> portable_location_items(const PortableLocation& location);

/// Copies ("copy") or moves ("cut") into the destination under their own names;
/// true when cancelled. Throws on failure.
bool shell_namespace_file_operation(const std::vector<ShellItemReference>& sources,
                                    const ShellItemReference& destination,
                                    const std::string& operation,
                                    const std::atomic<bool>* cancel = nullptr);
bool shell_namespace_delete_operation(const std::vector<ShellItemReference>& items);
bool shell_namespace_rename_operation(const ShellItemReference& item, const std::string& new_name);
bool shell_namespace_new_folder_operation(const ShellItemReference& destination,
                                          const std::string& folder_name);

/// Purges staging entries older than seven days (never following a link out) and
/// makes a new, empty staging folder. Throws when it cannot.
std::filesystem::path new_portable_open_folder(
    const std::filesystem::path& staging_root,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quilmo::filemanager
