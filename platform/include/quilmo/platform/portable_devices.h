#pragma once
// Phones, cameras and players reached without a mount point: listing their folders
// and copying, moving, deleting, renaming and making folders on them. Real devices
// speak MTP (libmtp). For tests, $QUILMO_FAKE_PORTABLE_DEVICES names a folder whose
// sub-folders stand in for devices, and then no real device is looked for.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quilmo::platform {

/// Names an item on a device: the device's identity, then one id per level below it.
using PortableId = std::vector<std::string>;

struct PortableDevice {
    std::string name;      // as the user knows it ("Pixel 7")
    std::string identity;  // stable while it is attached
    PortableId root;
};

struct PortableEntry {
    std::string name;
    bool is_dir = false;
    std::optional<std::uint64_t> size;
    double created = 0;  // seconds since the epoch, 0 when unknown
    double modified = 0;
    std::string type_text;  // "File folder", "MP3 file", ...
    PortableId id;
    std::string parsing_name;  // a stable text key of the item
};

/// A local path or a device item; the path wins when both are set.
struct PortableReference {
    std::optional<std::filesystem::path> path;
    std::optional<PortableId> id;
};

/// Device access itself is missing or failed: the text says which. `code`, when
/// set, is the system's reason, for the caller to put in the user's words.
struct PortableDeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
    PortableDeviceError(const std::string& what, std::error_code why)
        : std::runtime_error(what), code(why) {}
    std::error_code code;
};

/// The attached devices; empty when there are none or listing fails.
std::vector<PortableDevice> portable_devices();

/// The entries of one folder on a device, in the device's order. Throws
/// PortableDeviceError.
std::vector<PortableEntry> portable_entries(const PortableId& folder);

/// Copies or moves each source (device items or local files and folders) into the
/// destination folder (a device folder or a local one) under its own name; an item
/// of the same name there is replaced. Files arrive whole or not at all. True when
/// the cancel flag stopped it. Throws PortableDeviceError.
bool portable_transfer(const std::vector<PortableReference>& sources,
                       const PortableReference& destination, bool move,
                       const std::atomic<bool>* cancel = nullptr);

/// Deletes the items for good; throws PortableDeviceError.
void portable_delete(const std::vector<PortableId>& items);
void portable_rename(const PortableId& item, const std::string& new_name);
void portable_new_folder(const PortableId& folder, const std::string& name);

}  // namespace quilmo::platform
